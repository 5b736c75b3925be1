// Inlay hints and debugger inline values over the real executable, with a
// PHP tree as the workspace: the parameter name before an argument of a
// method reached through a global, and the values shown on a stopped line.
//
// usage: node inlay-hints-test.js <server executable> <workspace folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const url = require('url');
const { startServer } = require('./server-process');

const [exe, root] = process.argv.slice(2);
if (!exe || !root) {
  console.error('usage: node inlay-hints-test.js <server executable> <workspace folder>');
  process.exit(2);
}
const uriOf = (file) => url.pathToFileURL(file).href;

async function main() {
  const { child, exited, connection } = startServer(exe);
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  let refreshes = 0;
  connection.onRequest('workspace/inlayHint/refresh', () => { refreshes++; return null; });
  connection.listen();

  const initialized = await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: uriOf(root),
    capabilities: {},
    workspaceFolders: [{ uri: uriOf(root), name: 'wordpress' }],
  });
  assert.deepStrictEqual(initialized.capabilities.inlayHintProvider, { resolveProvider: true });
  connection.sendNotification('initialized', {});

  const file = path.join(root, 'wp-includes/formatting.php');
  const uri = uriOf(file);
  connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri, languageId: 'php', version: 1, text: fs.readFileSync(file, 'utf8') },
  });

  // esc_sql: "return $wpdb->_escape( $data );" on line 4374. The method is
  // known once the workspace's declarations are read: ask until it is.
  const range = { start: { line: 4370, character: 0 }, end: { line: 4377, character: 0 } };
  let hint;
  let hints = [];
  for (let attempt = 0; attempt < 120 && !hint; attempt++) {
    hints = await connection.sendRequest('textDocument/inlayHint', { textDocument: { uri }, range });
    hint = hints.find((h) => h.label === 'data: ');
    if (!hint) await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  assert.ok(hint, JSON.stringify(hints));
  assert.deepStrictEqual(hint.position, { line: 4374, character: 24 });
  assert.strictEqual(hint.kind, 2);
  for (const h of hints) {
    // Every hint lies in the range; one without a protocol kind has no "kind".
    assert.ok(h.position.line >= range.start.line && h.position.line < range.end.line, JSON.stringify(h));
    assert.ok(!('kind' in h) || h.kind === 1 || h.kind === 2, JSON.stringify(h));
  }
  // Resolving changes nothing.
  assert.deepStrictEqual(await connection.sendRequest('inlayHint/resolve', hint), hint);

  // Stopped in zeroise: the parameters, then what the statement reads.
  const values = await connection.sendRequest('quillon/resolveAutos', { uri, position: { line: 2759, character: 0 } });
  assert.deepStrictEqual(values.map((v) => v.expression), ['$number', '$threshold', '$threshold', '$number'], JSON.stringify(values));
  assert.deepStrictEqual(values[2].range, { start: { line: 2759, character: 24 }, end: { line: 2759, character: 34 } });

  // Every PHP file of the tree, a few at a time: no request fails, every hint
  // lies in its file, and a label is never empty.
  const php = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && entry.name.toLowerCase().endsWith('.php') && full !== file) php.push(full);
    }
  };
  walk(root);
  let total = 0;
  const whole = { start: { line: 0, character: 0 }, end: { line: 1000000, character: 0 } };
  for (let i = 0; i < php.length; i += 24) {
    await Promise.all(php.slice(i, i + 24).map(async (other) => {
      const text = fs.readFileSync(other, 'utf8');
      const lines = text.split('\n').length;
      const otherUri = uriOf(other);
      connection.sendNotification('textDocument/didOpen', { textDocument: { uri: otherUri, languageId: 'php', version: 1, text } });
      const found = await connection.sendRequest('textDocument/inlayHint', { textDocument: { uri: otherUri }, range: whole });
      for (const h of found) {
        assert.ok(h.position.line >= 0 && h.position.line < lines && typeof h.label === 'string' && h.label.length > 0,
          other + ' ' + JSON.stringify(h));
      }
      total += found.length;
      connection.sendNotification('textDocument/didClose', { textDocument: { uri: otherUri } });
    }));
  }
  assert.ok(total > 10000, String(total));

  // A client that asked for hints is asked to refresh them when the settings change.
  connection.sendNotification('workspace/didChangeConfiguration', { settings: { 'php.inlayHints.types.variable': true } });
  for (let attempt = 0; attempt < 50 && refreshes === 0; attempt++) await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(refreshes > 0);

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const { code } = await exited;
  assert.strictEqual(code, 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
