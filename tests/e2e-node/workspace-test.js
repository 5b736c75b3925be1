// A whole workspace through a standard LSP client library: the server
// indexes a copy of a large PHP tree in the background, reports its load
// status, publishes the syntax errors of its files and of an open document as
// the user types, and follows files created and deleted on disk.
//
// usage: node workspace-test.js <server executable> <workspace folder> <number of PHP files>
'use strict';

const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const path = require('path');
const url = require('url');
const rpc = require('vscode-jsonrpc/node');
const protocol = require('vscode-languageserver-protocol');

const [exe, root, countText] = process.argv.slice(2);
if (!exe || !root || !countText) {
  console.error('usage: node workspace-test.js <server executable> <workspace folder> <number of PHP files>');
  process.exit(2);
}
const fileCount = Number(countText);
const uriOf = (file) => url.pathToFileURL(file).href;

async function main() {
  const child = cp.spawn(exe, ['-debug'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin));
  const statuses = [];
  connection.onNotification('quillon/loadStatus', (params) => statuses.push(params));
  const registrations = [];
  connection.onRequest('client/registerCapability', (params) => {
    registrations.push(...params.registrations);
    return null;
  });
  // The newest diagnostics of each file, and who waits for the next ones.
  const latest = new Map();
  const waiting = [];
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
    latest.set(params.uri, params.diagnostics);
    for (const w of waiting.slice()) {
      if (w.uri === params.uri && w.test(params.diagnostics)) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve(params.diagnostics);
      }
    }
  });
  const next = (uri, test, ms) => new Promise((resolve, reject) => {
    const known = latest.get(uri);
    if (known && test(known)) return resolve(known);
    const timer = setTimeout(() => reject(new Error('no diagnostics for ' + uri + ' within ' + ms + ' ms')), ms);
    waiting.push({ uri, test, resolve: (d) => { clearTimeout(timer); resolve(d); } });
  });
  const hasSyntaxError = (d) => d.some((x) => x.code === 'PHP2014');
  const isEmpty = (d) => d.length === 0;
  connection.listen();

  const started = Date.now();
  await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid,
    rootUri: uriOf(root),
    capabilities: { workspace: { didChangeWatchedFiles: { dynamicRegistration: true } } },
    initializationOptions: { clientFeatures: ['quillon/loadStatus'], 'tarnwick.heartBeatInterval': 100 },
  });
  await connection.sendNotification(protocol.InitializedNotification.type, {});

  // The pull answers once indexing is done.
  const pulled = await connection.sendRequest('workspace/diagnostics', {});
  console.log('indexed in ' + (Date.now() - started) + ' ms');
  assert.ok(registrations.some((r) => r.method === 'workspace/didChangeWatchedFiles'), 'watcher registered');
  const broken = uriOf(path.join(root, 'broken-by-test.php'));
  const reported = pulled.find((p) => p.uri === broken);
  assert.ok(reported && hasSyntaxError(reported.diagnostics), 'the broken file has its syntax error');
  assert.strictEqual(reported.diagnostics.find((x) => x.code === 'PHP2014').range.start.line, 2);
  // Reports come at most once a second: wait for the one of the end of loading.
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline && !(statuses.length && !statuses[statuses.length - 1].isLoadPending))
    await new Promise((r) => setTimeout(r, 100));
  assert.ok(statuses.length >= 1, 'at least one load status');
  const last = statuses[statuses.length - 1];
  assert.strictEqual(last.isLoadPending, false);
  assert.strictEqual(last.pendingParse, 0);
  assert.strictEqual(last.totalFiles, fileCount);

  // Typing an error into an open file, then fixing it.
  const opened = path.join(root, 'index.php');
  const uri = uriOf(opened);
  const text = fs.readFileSync(opened, 'utf8');
  await connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'php', version: 1, text },
  });
  const end = { line: text.split('\n').length - 1, character: text.split('\n').pop().length };
  const typed = Date.now();
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: end, end }, text: '\nfunction broken( {\n' }],
  });
  await next(uri, hasSyntaxError, 250 + 100 + 2000);
  console.log('typed error shown after ' + (Date.now() - typed) + ' ms');
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 3 },
    contentChanges: [{ text }],
  });
  await next(uri, isEmpty, 5000);

  // A storm of small edits, with the empty change lists and repeated
  // versions some editors send: the server's text stays the client's, and
  // the last diagnostics are those of the last text.
  const stormUri = uriOf(path.join(root, 'storm-by-test.php'));
  let stormText = '<?php\n' + 'function f() { return 1; }\n'.repeat(50);
  await connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri: stormUri, languageId: 'php', version: 1, text: stormText },
  });
  let seed = 7;
  const random = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
  const positionAt = (t, offset) => {
    const before = t.slice(0, offset).split('\n');
    return { line: before.length - 1, character: before[before.length - 1].length };
  };
  let version = 1;
  for (let i = 0; i < 3000; i++) {
    if (i % 97 === 0) {
      await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
        textDocument: { uri: stormUri, version }, contentChanges: [],
      });
      continue;
    }
    if (i % 89 !== 0) version++;
    const start = random(stormText.length + 1);
    const end = Math.min(stormText.length, start + random(3));
    const insert = ['', 'x', '$a', ' ', '\n', ';'][random(6)];
    const change = { range: { start: positionAt(stormText, start), end: positionAt(stormText, end) }, text: insert };
    stormText = stormText.slice(0, start) + insert + stormText.slice(end);
    await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: stormUri, version }, contentChanges: [change],
    });
  }
  assert.strictEqual(await connection.sendRequest('quillon/debug/documentText', { uri: stormUri }), stormText);
  // The last text: valid code, then one error on a known line.
  const finalText = '<?php\nfunction ok() {}\n$x = ;\n';
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: stormUri, version: version + 1 }, contentChanges: [{ text: finalText }],
  });
  const finalDiagnostics = await next(stormUri, (d) => d.length > 0 && d.every((x) => x.range.start.line === 2), 5000);
  assert.ok(finalDiagnostics.length > 0);
  assert.strictEqual(await connection.sendRequest('quillon/debug/documentText', { uri: stormUri }), finalText);

  // Created on disk with an error, then deleted.
  const created = path.join(root, 'created-by-test.php');
  fs.writeFileSync(created, '<?php\n$a = ;\n');
  await connection.sendNotification(protocol.DidChangeWatchedFilesNotification.type, {
    changes: [{ uri: uriOf(created), type: protocol.FileChangeType.Created }],
  });
  await next(uriOf(created), hasSyntaxError, 10000);
  fs.unlinkSync(created);
  await connection.sendNotification(protocol.DidChangeWatchedFilesNotification.type, {
    changes: [{ uri: uriOf(created), type: protocol.FileChangeType.Deleted }],
  });
  await next(uriOf(created), isEmpty, 10000);

  // A folder whose name looks like a file's, announced as one event.
  const folder = path.join(root, 'lib-1.2');
  fs.mkdirSync(folder);
  const nested = path.join(folder, 'nested.php');
  fs.writeFileSync(nested, '<?php\nclass {\n');
  await connection.sendNotification(protocol.DidChangeWatchedFilesNotification.type, {
    changes: [{ uri: uriOf(folder), type: protocol.FileChangeType.Created }],
  });
  await next(uriOf(nested), hasSyntaxError, 10000);

  assert.strictEqual(await connection.sendRequest(protocol.ShutdownRequest.type), null);
  await connection.sendNotification(protocol.ExitNotification.type);
  const { code, signal } = await exited;
  connection.dispose();
  assert.strictEqual(signal, null);
  assert.strictEqual(code, 0);
  console.log('ok: workspace indexed, typed, created and deleted files followed');
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
