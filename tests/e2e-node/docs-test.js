// Doc comments, to-do notes and test discovery over the real executable,
// with a PHP tree as the workspace: a star typed to make "/**" above a
// method brings the doc comment as a snippet, the to-do request finds the
// notes of one document and of the whole workspace, and the test request
// lists the tests of a small fixture's phpunit.xml.
//
// usage: node docs-test.js <server executable> <workspace folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');
const { startServer } = require('./server-process');

const [exe, root] = process.argv.slice(2);
if (!exe || !root) {
  console.error('usage: node docs-test.js <server executable> <workspace folder>');
  process.exit(2);
}
const uriOf = (file) => url.pathToFileURL(file).href;

// A phpunit.xml with one suite over tests/, outside the workspace.
function writeFixture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-docs-e2e-'));
  fs.mkdirSync(path.join(dir, 'tests', 'Unit'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'phpunit.xml'),
    '<phpunit><testsuites><testsuite name="unit"><directory>tests</directory></testsuite></testsuites></phpunit>');
  fs.writeFileSync(path.join(dir, 'tests', 'Unit', 'MathTest.php'),
    '<?php\nnamespace Tests\\Unit;\nuse PHPUnit\\Framework\\TestCase;\nclass MathTest extends TestCase {\n' +
    '  public function testAdd() {}\n  /** @test */\n  public function subtracts() {}\n  private function testNot() {}\n}\n');
  return dir;
}

async function main() {
  const fixture = writeFixture();
  const { child, exited, connection } = startServer(exe);
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  let snippet;
  const snippetArrived = new Promise((resolve) => {
    connection.onRequest('workspace/applySnippet', (params) => {
      snippet = params;
      resolve();
      return { applied: true };
    });
  });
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
  const at = (line, character) => ({ start: { line, character }, end: { line, character } });

  // A new line "\t/*" above add(), then the star that makes it "\t/**".
  const error = open('wp-includes/class-wp-error.php');
  connection.sendNotification('textDocument/didChange', {
    textDocument: { uri: error, version: 2 }, contentChanges: [{ range: at(189, 0), text: '\t/*\n' }],
  });
  connection.sendNotification('textDocument/didChange', {
    textDocument: { uri: error, version: 3 }, contentChanges: [{ range: at(189, 3), text: '*' }],
  });
  await Promise.race([snippetArrived, new Promise((_, reject) => setTimeout(() => reject(new Error('no snippet')), 30000))]);
  assert.deepStrictEqual(snippet.edit.changes[error], [{
    range: { start: { line: 189, character: 0 }, end: { line: 190, character: 0 } },
    newText: '\t/**\n\t * ${1:Summary of add}\n\t * @param ${2:mixed} \\$code\n\t * @param ${3:mixed} \\$message\n' +
      '\t * @param ${4:mixed} \\$data\n\t * @return ${5:void}\n\t */$0\n',
  }], JSON.stringify(snippet));

  // Discovery waits for the workspace's indexing, so the to-dos of the whole
  // workspace asked after it see every file.
  const tests = await connection.sendRequest('quillon/discoverTests', { phpunitxml: path.join(fixture, 'phpunit.xml') });
  const testFile = uriOf(path.join(fixture, 'tests', 'Unit', 'MathTest.php'));
  assert.deepStrictEqual(tests, [
    { suitename: 'unit', classname: 'Tests\\Unit\\MathTest', classfile: testFile, fnname: 'testAdd', file: testFile, line: 5, groups: [] },
    { suitename: 'unit', classname: 'Tests\\Unit\\MathTest', classfile: testFile, fnname: 'subtracts', file: testFile, line: 7, groups: [] },
  ]);

  const po = open('wp-includes/pomo/po.php');
  const todos = await connection.sendRequest('quillon/discoverTodos', { textDocument: { uri: po } });
  assert.ok(todos.some((t) => t.tag === 'TODO:' && t.content === 'Sorting.' &&
    JSON.stringify(t.tagRange) === JSON.stringify({ start: { line: 58, character: 6 }, end: { line: 58, character: 11 } }) &&
    t.location.uri === po &&
    JSON.stringify(t.location.range) === JSON.stringify({ start: { line: 58, character: 3 }, end: { line: 58, character: 20 } })),
  JSON.stringify(todos));
  const all = await connection.sendRequest('quillon/discoverTodos', {});
  const category = uriOf(path.join(root, 'wp-includes/category-template.php'));
  assert.ok(all.some((t) => t.tag === '@todo' && t.content === 'Complete functionality.' && t.location.uri === category &&
    t.tagRange.start.line === 801), JSON.stringify(all.filter((t) => t.location.uri === category)));
  assert.ok(all.length > todos.length);

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const { code } = await exited;
  fs.rmSync(fixture, { recursive: true, force: true });
  assert.strictEqual(code, 0);
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
