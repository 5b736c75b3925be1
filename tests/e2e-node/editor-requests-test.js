// The editor extension's own requests over the real executable, with a PHP
// tree as the workspace: the PHP regions of a template, the token under the
// caret, and the validation of a watch expression.
//
// usage: node editor-requests-test.js <server executable> <workspace folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const url = require('url');
const { startServer } = require('./server-process');

const [exe, root] = process.argv.slice(2);
if (!exe || !root) {
  console.error('usage: node editor-requests-test.js <server executable> <workspace folder>');
  process.exit(2);
}
const uriOf = (file) => url.pathToFileURL(file).href;

async function main() {
  const { child, exited, connection } = startServer(exe);
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  connection.listen();

  await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: uriOf(root),
    capabilities: {},
    workspaceFolders: [{ uri: uriOf(root), name: 'wordpress' }],
  });
  connection.sendNotification('initialized', {});
  const open = (file) => {
    const uri = uriOf(path.join(root, file));
    connection.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'php', version: 1, text: fs.readFileSync(path.join(root, file), 'utf8') },
    });
    return uri;
  };

  const footer = open('wp-includes/theme-compat/footer.php');
  const artifacts = await connection.sendRequest('quillon/phpArtifacts', { textDocument: { uri: footer } });
  assert.strictEqual(artifacts.length, 4, JSON.stringify(artifacts));
  for (const a of artifacts) {
    assert.strictEqual(a.language, 1);
    assert.strictEqual(a.locationKind, 1);
    assert.strictEqual(a.leftSeparatorLength, 5);
    assert.strictEqual(a.rightSeparatorLength, 2);
    assert.deepStrictEqual(Object.keys(a),
      ['language', 'outerSpan', 'range', 'leftSeparatorLength', 'rightSeparatorLength', 'locationKind']);
  }
  assert.deepStrictEqual(artifacts[0].range, { start: { line: 0, character: 0 }, end: { line: 16, character: 2 } });

  const formatting = open('wp-includes/formatting.php');
  const token = await connection.sendRequest('quillon/resolveToken',
    { textDocument: { uri: formatting }, position: { line: 4833, character: 15 } });
  assert.strictEqual(token.Token, 319, JSON.stringify(token));
  assert.strictEqual(token.Category, 2);
  assert.strictEqual(token.Line, 4833);
  assert.strictEqual(token.Span.length, 8);

  await assert.rejects(connection.sendRequest('quillon/validateExpression', { expression: '$a +' }),
    (error) => typeof error.message === 'string' && error.message.length > 0 && !error.message.startsWith('Error processing'));
  assert.strictEqual(await connection.sendRequest('quillon/validateExpression', { expression: '$a + 1' }), '$a + 1');
  // Bad parameters are answered with errors, and the server carries on.
  await assert.rejects(connection.sendRequest('quillon/resolveToken', null));
  await assert.rejects(connection.sendRequest('quillon/pharContent', { uri: 'phar:///etc/passwd.phar/x' }));

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const { code } = await exited;
  assert.strictEqual(code, 0);
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
