// Measures the server through a standard LSP client library, for
// bench/workspace_client_bench.cpp: the time from "initialize" to the answer
// of "workspace/diagnostics" (which waits for indexing), the peak resident
// memory after indexing, and the time from a didChange of one file to its
// published diagnostics with a 10 ms heartbeat. Prints one JSON line.
//
// usage: node workspace-client.js <server executable> <workspace folder> <edited file> <edits>
'use strict';

const cp = require('child_process');
const fs = require('fs');
const url = require('url');
const rpc = require('vscode-jsonrpc/node');
const protocol = require('vscode-languageserver-protocol');

const [exe, root, edited, editsText] = process.argv.slice(2);
const edits = Number(editsText || 30);

function peakRssKiB(pid) {
  const status = fs.readFileSync('/proc/' + pid + '/status', 'utf8');
  const match = /VmHWM:\s+(\d+)/.exec(status);
  return match ? Number(match[1]) : -1;
}

async function main() {
  const child = cp.spawn(exe, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin));
  let waiter = null;
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
    if (waiter && params.uri === waiter.uri) {
      const w = waiter;
      waiter = null;
      w.resolve();
    }
  });
  connection.listen();
  const started = process.hrtime.bigint();
  await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid, rootUri: url.pathToFileURL(root).href, capabilities: {},
    initializationOptions: { 'tarnwick.heartBeatInterval': 10 },
  });
  await connection.sendNotification(protocol.InitializedNotification.type, {});
  await connection.sendRequest('workspace/diagnostics', {});
  const indexMs = Number(process.hrtime.bigint() - started) / 1e6;
  const peakKiB = peakRssKiB(child.pid);

  const uri = url.pathToFileURL(edited).href;
  const text = fs.readFileSync(edited, 'utf8');
  const published = () => new Promise((resolve) => { waiter = { uri, resolve }; });
  let wait = published();
  await connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'php', version: 1, text },
  });
  await Promise.race([wait, new Promise((r) => setTimeout(r, 3000))]);
  const latencies = [];
  const lines = text.split('\n');
  const end = { line: lines.length - 1, character: lines[lines.length - 1].length };
  for (let i = 0; i < edits; i++) {
    // Alternately broken and fixed, so that every edit changes the diagnostics.
    const change = i % 2 === 0 ? { range: { start: end, end }, text: '\n$x = ;' }
      : { range: { start: end, end: { line: end.line + 1, character: 6 } }, text: '' };
    wait = published();
    const sent = process.hrtime.bigint();
    await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
      textDocument: { uri, version: i + 2 }, contentChanges: [change],
    });
    await wait;
    latencies.push(Number(process.hrtime.bigint() - sent) / 1e6);
  }
  latencies.sort((a, b) => a - b);
  const p95 = latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * 0.95))];
  await connection.sendRequest(protocol.ShutdownRequest.type);
  await connection.sendNotification(protocol.ExitNotification.type);
  await exited;
  connection.dispose();
  console.log(JSON.stringify({ indexMs, peakKiB, p95Ms: p95, medianMs: latencies[Math.floor(latencies.length / 2)] }));
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
