// The server executable as a child process and a JSON-RPC connection over its
// standard input and output, for the end-to-end scripts.
'use strict';

const cp = require('child_process');
const rpc = require('vscode-jsonrpc/node');

// The connection is not listening yet: the script adds its handlers first.
function startServer(exe, args = []) {
  const child = cp.spawn(exe, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin));
  return { child, exited, connection };
}

module.exports = { startServer };
