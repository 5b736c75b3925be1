// Measures signature help, semantic tokens, folding and selection ranges
// through the executable on an indexed WordPress tree, beside a request that
// does no work and the parse of the file after an edit: signature help at
// every call of the file, the others repeated. Prints one JSON line.
//
// usage: node signature-requests.js <server executable> <workspace folder> [file]
'use strict';

const cp = require('child_process');
const fs = require('fs');
const path = require('path');
const url = require('url');
const rpc = require('vscode-jsonrpc/node');

const [exe, root, fileArg] = process.argv.slice(2);
const file = path.join(root, fileArg || 'wp-includes/formatting.php');

function peakRssKiB(pid) {
  const match = /VmHWM:\s+(\d+)/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
  return match ? Number(match[1]) : -1;
}
const stats = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
  return { n: sorted.length, medianMs: at(0.5), p95Ms: at(0.95), maxMs: sorted[sorted.length - 1] };
};

async function main() {
  const child = cp.spawn(exe, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  connection.onRequest('client/registerCapability', () => null);
  connection.onRequest('workspace/configuration', () => []);
  connection.listen();
  await connection.sendRequest('initialize', { processId: process.pid, rootUri: url.pathToFileURL(root).href, capabilities: {} });
  connection.sendNotification('initialized', {});
  await connection.sendRequest('workspace/diagnostics', {});
  const uri = url.pathToFileURL(file).href;
  const text = fs.readFileSync(file, 'utf8');
  connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'php', version: 1, text } });
  const time = async (method, params) => {
    const start = process.hrtime.bigint();
    const result = await connection.sendRequest(method, params);
    return [Number(process.hrtime.bigint() - start) / 1e6, result];
  };
  const doc = { textDocument: { uri } };
  await time('textDocument/foldingRange', doc);
  const repeat = async (n, method, params) => {
    const times = [];
    for (let i = 0; i < n; i++) times.push((await time(method, params))[0]);
    return stats(times);
  };
  const noWork = await repeat(50, 'quillon/stubs', {});
  // The parse of the file after an edit, through a request that parses and does little else.
  const parse = [];
  const lines = text.split('\n');
  for (let i = 0; i < 10; i++) {
    connection.sendNotification('textDocument/didChange', {
      textDocument: { uri, version: i + 2 },
      contentChanges: [{ range: { start: { line: lines.length - 1, character: 0 }, end: { line: lines.length - 1, character: 0 } }, text: i % 2 ? '' : ' ' }],
    });
    parse.push((await time('quillon/phpArtifacts', doc))[0]);
  }
  const before = peakRssKiB(child.pid);
  const tokens = await repeat(10, 'textDocument/semanticTokens/full', doc);
  const tokensPeak = peakRssKiB(child.pid);
  const folding = await repeat(20, 'textDocument/foldingRange', doc);
  // Selection at 200 spread positions per request.
  const positions = [];
  for (let i = 0; i < lines.length; i += Math.max(1, Math.floor(lines.length / 200))) positions.push({ line: i, character: 2 });
  const selection = await repeat(10, 'textDocument/selectionRange', { textDocument: { uri }, positions: [positions[0]] });
  const selectionMany = await repeat(5, 'textDocument/selectionRange', { textDocument: { uri }, positions });
  // Signature help just after the "(" of every call of the file.
  const help = [];
  const current = fs.readFileSync(file, 'utf8').split('\n');
  current.forEach((line, n) => {
    for (const m of line.matchAll(/\b[A-Za-z_][A-Za-z0-9_]*\s*\(/g)) help.push({ line: n, character: m.index + m[0].length });
  });
  const helpTimes = [];
  let answered = 0;
  for (const position of help) {
    const [ms, result] = await time('textDocument/signatureHelp', { textDocument: { uri }, position });
    helpTimes.push(ms);
    if (result) answered++;
  }
  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  await exited;
  console.log(JSON.stringify({
    noWork, parse: stats(parse), semanticTokensFull: tokens, peakRssKiBBeforeTokens: before, peakRssKiBAfterTokens: tokensPeak,
    foldingRange: folding, selectionRangeOne: selection, selectionRange200: selectionMany,
    signatureHelp: { ...stats(helpTimes), answered },
  }));
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
