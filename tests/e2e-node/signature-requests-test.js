// Signature help, semantic tokens, folding and selection ranges over the real
// executable, with a PHP tree as the workspace.
//
// usage: node signature-requests-test.js <server executable> <workspace folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const url = require('url');
const { startServer } = require('./server-process');

const [exe, root] = process.argv.slice(2);
if (!exe || !root) {
  console.error('usage: node signature-requests-test.js <server executable> <workspace folder>');
  process.exit(2);
}
const uriOf = (file) => url.pathToFileURL(file).href;

// The protocol's relative encoding back to absolute tokens.
function decode(data) {
  const tokens = [];
  let line = 0;
  let character = 0;
  for (let i = 0; i + 4 < data.length; i += 5) {
    if (data[i] !== 0) character = 0;
    line += data[i];
    character += data[i + 1];
    tokens.push([line, character, data[i + 2], data[i + 3], data[i + 4]]);
  }
  return tokens;
}

async function main() {
  const { child, exited, connection } = startServer(exe);
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  connection.listen();

  const init = await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: uriOf(root),
    capabilities: {},
    workspaceFolders: [{ uri: uriOf(root), name: 'wordpress' }],
  });
  const caps = init.capabilities;
  assert.deepStrictEqual(caps.signatureHelpProvider, { triggerCharacters: ['(', ','] });
  assert.strictEqual(caps.semanticTokensProvider.legend.tokenTypes.length, 23);
  assert.strictEqual(caps.semanticTokensProvider.legend.tokenModifiers[8], 'documentation');
  assert.strictEqual(caps.foldingRangeProvider, true);
  assert.strictEqual(caps.selectionRangeProvider, true);
  connection.sendNotification('initialized', {});
  const open = (file) => {
    const uri = uriOf(path.join(root, file));
    connection.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'php', version: 1, text: fs.readFileSync(path.join(root, file), 'utf8') },
    });
    return uri;
  };

  const formatting = open('wp-includes/formatting.php');
  const help = await connection.sendRequest('textDocument/signatureHelp',
    { textDocument: { uri: formatting }, position: { line: 2261, character: 33 } });
  assert.ok(help && help.signatures.length >= 1, JSON.stringify(help));
  const replace = help.signatures[0];
  assert.ok(replace.label.startsWith('str_replace('), replace.label);
  assert.strictEqual(replace.parameters.length, 4, JSON.stringify(replace));
  assert.strictEqual(help.activeParameter, 2);
  assert.ok(replace.parameters[2].documentation.value.startsWith(
    '__`$subject`__: The string or array being searched and replaced on'), replace.parameters[2].documentation.value);

  // A built-in whose variadic list stands before a callback: the form
  // without the list first, then the full one.
  const scratch = uriOf(path.join(root, 'quillon-scratch.php'));
  connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri: scratch, languageId: 'php', version: 1, text: '<?php\narray_diff_ukey($a, ' },
  });
  const forms = await connection.sendRequest('textDocument/signatureHelp',
    { textDocument: { uri: scratch }, position: { line: 1, character: 20 } });
  assert.ok(forms && forms.signatures.length >= 2, JSON.stringify(forms));
  assert.ok(!forms.signatures[0].label.includes('$arrays'), forms.signatures[0].label);
  assert.ok(forms.signatures[forms.signatures.length - 1].label.includes('$arrays'), JSON.stringify(forms.signatures));
  assert.strictEqual(forms.activeParameter, 1);

  const error = open('wp-includes/class-wp-error.php');
  const tokens = decode((await connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: error } })).data);
  const has = (t) => tokens.some((x) => x.every((v, i) => v === t[i]));
  for (const t of [[277, 4, 6, 15, 0], [277, 11, 8, 1, 256], [277, 20, 6, 8, 256], [279, 29, 8, 1, 0]])
    assert.ok(has(t), `${JSON.stringify(t)} in ${JSON.stringify(tokens.filter((x) => x[0] >= 277 && x[0] <= 279))}`);
  const request = open('wp-includes/rest-api/class-wp-rest-request.php');
  const requestTokens = decode((await connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri: request } })).data);
  assert.ok(requestTokens.some((x) => [29, 33, 11, 4, 0].every((v, i) => v === x[i])),
    JSON.stringify(requestTokens.filter((x) => x[0] === 29)));

  const folds = await connection.sendRequest('textDocument/foldingRange', { textDocument: { uri: error } });
  assert.ok(folds.some((f) => f.startLine === 1 && f.startCharacter === 0 && f.endLine === 16 && f.endCharacter === 3 &&
    f.kind === 'comment'), JSON.stringify(folds.slice(0, 5)));
  assert.ok(folds.some((f) => f.startLine === 18 && f.startCharacter === 14 && f.endLine === 312 && f.endCharacter === 0 &&
    f.kind === undefined), JSON.stringify(folds.filter((f) => f.startLine === 18)));

  const [selection] = await connection.sendRequest('textDocument/selectionRange',
    { textDocument: { uri: error }, positions: [{ line: 279, character: 35 }] });
  const levels = [];
  for (let level = selection; level; level = level.parent) levels.push(level.range);
  const method = levels.findIndex((r) => r.start.line === 279 && r.start.character === 1);
  assert.ok(method > 0, JSON.stringify(levels));
  assert.deepStrictEqual(levels[method + 1].start, { line: 272, character: 1 });
  for (let i = 1; i < levels.length; i++) {
    const [inner, outer] = [levels[i - 1], levels[i]];
    const before = (a, b) => a.line < b.line || (a.line === b.line && a.character <= b.character);
    assert.ok(before(outer.start, inner.start) && before(inner.end, outer.end), JSON.stringify(levels));
  }

  // Closed documents: null.
  assert.strictEqual(await connection.sendRequest('textDocument/signatureHelp',
    { textDocument: { uri: uriOf(path.join(root, 'none.php')) }, position: { line: 0, character: 0 } }), null);

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const { code } = await exited;
  assert.strictEqual(code, 0);
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
