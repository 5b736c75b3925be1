// Completion over the real executable: after "$x->" on an object of a class
// with a method, the list offers the method, and resolving it keeps its label.
//
// usage: node completion-test.js <server executable> <work folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const url = require('url');
const { startServer } = require('./server-process');

const [exe, work] = process.argv.slice(2);
if (!exe || !work) {
  console.error('usage: node completion-test.js <server executable> <work folder>');
  process.exit(2);
}
const uriOf = (file) => url.pathToFileURL(file).href;

async function main() {
  const root = fs.mkdtempSync(path.join(work, 'completion-'));
  const file = path.join(root, 'index.php');
  const text = '<?php\nclass Greeter {\n  public function greet(string $name): string { return $name; }\n' +
    '  private function hidden() {}\n}\n$x = new Greeter();\n$x->';
  fs.writeFileSync(file, text);

  const { child, exited, connection } = startServer(exe);
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  connection.listen();

  const init = await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: uriOf(root),
    capabilities: {},
    workspaceFolders: [{ uri: uriOf(root), name: 'completion' }],
  });
  const provider = init.capabilities.completionProvider;
  assert.deepStrictEqual(provider.triggerCharacters, ['>', ':', '$', '\\', '@', ' ', "'", '/', '[', '<']);
  assert.strictEqual(provider.resolveProvider, true);
  connection.sendNotification('initialized', {});
  const uri = uriOf(file);
  connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'php', version: 1, text } });

  const list = await connection.sendRequest('textDocument/completion', {
    textDocument: { uri },
    position: { line: 6, character: 4 },
    context: { triggerKind: 2, triggerCharacter: '>' },
  });
  const labels = list.items.map((item) => item.label);
  assert.ok(labels.includes('greet'), JSON.stringify(labels));
  assert.ok(!labels.includes('hidden'), JSON.stringify(labels));
  const greet = list.items.find((item) => item.label === 'greet');
  assert.strictEqual(greet.kind, 2);
  const resolved = await connection.sendRequest('completionItem/resolve', greet);
  assert.strictEqual(resolved.label, 'greet');

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const { code } = await exited;
  assert.strictEqual(code, 0);
  fs.rmSync(root, { recursive: true, force: true });
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
