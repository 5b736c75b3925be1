// Drives the server with a standard LSP client library rather than our own
// framing: initialize, open a document, edit it incrementally many times,
// check that the server's copy of the text equals ours, close, shut down.
//
// usage: node client-test.js <server executable>
'use strict';

const assert = require('assert');
const cp = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const protocol = require('vscode-languageserver-protocol');

const exe = process.argv[2];
if (!exe) {
  console.error('usage: node client-test.js <server executable>');
  process.exit(2);
}

// A small deterministic generator, so that a failure can be replayed.
let seed = 12345;
function random(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}

// Offsets and positions in UTF-16 code units, lines ended by CR, LF or CR LF.
function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) i++;
      starts.push(i + 1);
    } else if (c === 10) {
      starts.push(i + 1);
    }
  }
  return starts;
}

function positionAt(text, offset) {
  const starts = lineStarts(text);
  let line = 0;
  while (line + 1 < starts.length && starts[line + 1] <= offset) line++;
  return { line, character: offset - starts[line] };
}

// Never split a CR LF pair or a surrogate pair: the edit would not be one a real editor makes.
function safeOffset(text, offset) {
  while (offset > 0 && offset < text.length) {
    const prev = text.charCodeAt(offset - 1);
    const next = text.charCodeAt(offset);
    if ((prev === 13 && next === 10) || (prev >= 0xd800 && prev <= 0xdbff && next >= 0xdc00 && next <= 0xdfff)) {
      offset--;
    } else {
      break;
    }
  }
  return offset;
}

const pieces = ['<?php ', 'echo $x;', '\n', '\r\n', 'function f() {}', '  ', 'é', '😀', '"str"', '// c', '', '$'];

function randomEdit(text) {
  let a = safeOffset(text, random(text.length + 1));
  let b = safeOffset(text, Math.min(text.length, a + random(12)));
  if (b < a) [a, b] = [b, a];
  let insert = '';
  for (let n = random(3); n > 0; n--) insert += pieces[random(pieces.length)];
  return { a, b, insert };
}

async function main() {
  const child = cp.spawn(exe, ['-debug'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  // The server waits for "exit" after "shutdown": a write error here is a fault.
  const writeErrors = [];
  child.stdin.on('error', (error) => writeErrors.push(error));
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin));
  const logs = [];
  connection.onNotification('window/logMessage', (params) => logs.push(params));
  const telemetry = [];
  connection.onNotification('telemetry/event', (params) => telemetry.push(params));
  const registrations = [];
  connection.onRequest('client/registerCapability', (params) => {
    registrations.push(...params.registrations);
    return null;
  });
  connection.listen();

  const init = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid,
    rootUri: 'file:///work/site',
    capabilities: {
      workspace: {
        didChangeWatchedFiles: { dynamicRegistration: true },
        didChangeConfiguration: { dynamicRegistration: true },
      },
    },
    workspaceFolders: null,
  });
  assert.strictEqual(init.capabilities.textDocumentSync.openClose, true);
  assert.strictEqual(init.capabilities.textDocumentSync.change, protocol.TextDocumentSyncKind.Incremental);
  // Only what is answered is announced: hover and completion, no formatting yet.
  assert.deepStrictEqual(init.capabilities.executeCommandProvider, { commands: [] });
  assert.deepStrictEqual(init.capabilities.workspace, { workspaceFolders: { supported: true, changeNotifications: true } });
  assert.strictEqual(init.capabilities.hoverProvider, true);
  assert.strictEqual(init.capabilities.completionProvider.resolveProvider, true);
  assert.strictEqual(init.capabilities.documentFormattingProvider, undefined);
  assert.ok(logs.some((l) => l.type === 3 && /^Language Server Started \(Build .+\)$/.test(l.message)), JSON.stringify(logs));
  await connection.sendNotification(protocol.InitializedNotification.type, {});

  const uri = 'file:///work/site/Edited%20File.php';
  let text = '<?php\r\nclass A {\n  public $x = "é";\n}\n';
  let version = 1;
  await connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'php', version, text },
  });

  // The watchers were registered in reply to "initialized", before any answer
  // to a later request.
  assert.strictEqual(await connection.sendRequest('quillon/debug/documentText', { uri }), text);
  assert.deepStrictEqual(registrations, [
    {
      id: 'file-watcher-1',
      method: 'workspace/didChangeWatchedFiles',
      registerOptions: { watchers: [{ globPattern: '**', kind: 7 }] },
    },
    { id: 'config-watcher-1', method: 'workspace/didChangeConfiguration' },
  ]);

  for (let round = 0; round < 200; round++) {
    // One to three changes per notification, each given against the text
    // that the changes before it made.
    const contentChanges = [];
    for (let n = 1 + random(3); n > 0; n--) {
      const { a, b, insert } = randomEdit(text);
      contentChanges.push({ range: { start: positionAt(text, a), end: positionAt(text, b) }, text: insert });
      text = text.slice(0, a) + insert + text.slice(b);
    }
    if (round % 50 === 49) {
      text = text + '\n// whole ' + round;
      contentChanges.push({ text });
    }
    version++;
    await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: { uri, version }, contentChanges,
    });
    if (round % 40 === 0 || round === 199) {
      const server = await connection.sendRequest('quillon/debug/documentText', { uri: uri.toUpperCase() });
      assert.strictEqual(server, text, 'server text differs after round ' + round);
    }
  }

  await connection.sendNotification(protocol.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
  assert.strictEqual(await connection.sendRequest('quillon/debug/documentText', { uri }), null);

  assert.strictEqual(await connection.sendRequest(protocol.ShutdownRequest.type), null);
  await connection.sendNotification(protocol.ExitNotification.type);
  const { code, signal } = await exited;
  connection.dispose();
  assert.deepStrictEqual(writeErrors, []);
  assert.deepStrictEqual(telemetry, []);
  assert.strictEqual(signal, null);
  assert.strictEqual(code, 0);
  console.log('ok: 200 rounds of edits, texts equal');
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
