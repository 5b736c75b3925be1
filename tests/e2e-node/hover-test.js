// Hover and the outline over the real executable, with a PHP tree as the
// workspace and a client that takes "phpx" marked strings: the hover over a
// call of a function of the workspace shows its signature and summary, and
// the outline of a class lists its methods, then its properties.
//
// usage: node hover-test.js <server executable> <workspace folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const url = require('url');
const { startServer } = require('./server-process');

const [exe, root] = process.argv.slice(2);
if (!exe || !root) {
  console.error('usage: node hover-test.js <server executable> <workspace folder>');
  process.exit(2);
}
const uriOf = (file) => url.pathToFileURL(file).href;

async function main() {
  const { child, exited, connection } = startServer(exe);
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  connection.listen();

  const init = await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: uriOf(root),
    capabilities: {},
    initializationOptions: { clientFeatures: ['phpx'] },
    workspaceFolders: [{ uri: uriOf(root), name: 'wordpress' }],
  });
  assert.strictEqual(init.capabilities.hoverProvider, true);
  assert.strictEqual(init.capabilities.documentSymbolProvider, true);
  connection.sendNotification('initialized', {});
  const open = (file) => {
    const uri = uriOf(path.join(root, file));
    connection.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'php', version: 1, text: fs.readFileSync(path.join(root, file), 'utf8') },
    });
    return uri;
  };

  // esc_html( called in formatting.php, declared there too.
  const formatting = open('wp-includes/formatting.php');
  const hover = await connection.sendRequest('textDocument/hover',
    { textDocument: { uri: formatting }, position: { line: 4833, character: 15 } });
  assert.ok(hover && Array.isArray(hover.contents), JSON.stringify(hover));
  const header = hover.contents.find((c) => typeof c === 'object' && c.language === 'phpx');
  assert.ok(header && header.value.includes('function esc_html('), JSON.stringify(hover));
  assert.ok(hover.contents.some((c) => typeof c === 'string' && c.includes('Escaping for HTML blocks.')), JSON.stringify(hover));
  assert.deepStrictEqual(hover.range, { start: { line: 4833, character: 13 }, end: { line: 4833, character: 21 } });

  const error = open('wp-includes/class-wp-error.php');
  const symbols = await connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri: error } });
  assert.strictEqual(symbols.length, 1, JSON.stringify(symbols));
  const [wpError] = symbols;
  assert.strictEqual(wpError.name, 'WP_Error');
  assert.strictEqual(wpError.kind, 5);
  assert.deepStrictEqual(wpError.selectionRange, { start: { line: 18, character: 6 }, end: { line: 18, character: 14 } });
  const names = wpError.children.map((c) => c.name);
  assert.strictEqual(names.length, 17, JSON.stringify(names));
  assert.strictEqual(names[0], '__construct()');
  assert.strictEqual(names[13], 'copy_errors()');
  assert.deepStrictEqual(names.slice(14), ['errors', 'error_data', 'additional_data']);
  assert.ok(wpError.children.slice(0, 14).every((c) => c.kind === 6));
  assert.strictEqual(wpError.children[13].detail, 'protected');
  assert.ok(wpError.children.slice(14).every((c) => c.kind === 8));

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const { code } = await exited;
  assert.strictEqual(code, 0);
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
