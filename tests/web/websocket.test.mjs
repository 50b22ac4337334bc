// The browser's WebSocket client (engine/net/web/WebSocketClient.cpp) under Node's WebSocket,
// the browser's own interface, against servers this test runs on loopback: binary messages both
// ways in order, the closes it reports (its own, the server's with its code, a text message, a
// message over its cap, a refused connection, an upgrade that never comes), and what the server
// sees of them. The probe (tests/web/probes/WebSocketProbe.cpp) prints what its handlers saw.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync } from 'node:fs';
import ws from 'ws';

const { Server: WebSocketServer } = ws;  // ws 7, which the DevTools client brings

const probe = process.env.FUSEBOX_WEBSOCKET_PROBE;
const node = process.env.FUSEBOX_NODE || process.execPath;
let wss, port;
// What the server saw of each connection, by the path it asked for.
const seen = new Map();
// How the server treats a connection, by path.
const behaviours = {
  '/echo': (ws) => ws.on('message', (data) => ws.send(data)),
  '/text': (ws) => ws.send('hello', { binary: false }),
  '/big': (ws) => ws.send(Buffer.alloc(2000, 7)),
  '/bye': (ws) => {
    ws.send(Buffer.from([1, 2, 3]));
    ws.close(4000, 'bye');
  },
};

before(async () => {
  assert.ok(probe && existsSync(probe), `no probe at FUSEBOX_WEBSOCKET_PROBE=${probe}`);
  wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((ok) => wss.once('listening', ok));
  port = wss.address().port;
  wss.on('connection', (ws, req) => {
    const record = { messages: [], closeCode: null, closeText: null };
    seen.set(req.url, record);
    ws.on('message', (data) => record.messages.push(Buffer.from(data).toString('hex')));
    ws.on('close', (code, text) => {
      record.closeCode = code;
      record.closeText = String(text);
    });
    behaviours[req.url]?.(ws);
  });
});
after(async () => {
  await new Promise((ok) => wss.close(ok));
});

// Runs the probe to its end; its lines.
function run(args) {
  return new Promise((ok, fail) => {
    const child = spawn(node, ['--experimental-websocket', '--no-experimental-fetch', '--no-warnings', probe, ...args], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '', err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`the probe did not finish in 20 s:\n${out}${err}`));
    }, 20000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0) return fail(new Error(`the probe exited with ${code}:\n${out}${err.slice(-2000)}`));
      ok(out.trim().split('\n'));
    });
  });
}

// Waits until the server has seen the connection close.
async function closedOnServer(path) {
  for (let i = 0; i < 100; ++i) {
    if (seen.get(path)?.closeCode !== null && seen.get(path)?.closeCode !== undefined) return seen.get(path);
    await new Promise((ok) => setTimeout(ok, 20));
  }
  throw new Error(`the server never saw ${path} close`);
}

test('binary messages go both ways whole and in order, and its own close reads as dropped', async () => {
  const sent = ['00', '0102030405', 'ff'.repeat(1000)];
  const lines = await run(['--url', '127.0.0.1', String(port), '/echo',
    ...sent.flatMap((m) => ['--send', m]), '--close-after', String(sent.length)]);
  assert.deepEqual(lines, ['opened', ...sent.map((m) => `message ${m}`), 'closed dropped: closed']);
  const server = await closedOnServer('/echo');
  assert.deepEqual(server.messages, sent);
  assert.equal(server.closeCode, 1000);
});

test('each way the server ends a connection is reported once, with its reason', async () => {
  const cases = [
    // [path, extra flags, the probe's lines after "opened", the close the server saw]. A page
    // may send only 1000 or codes of its own, so the client's reason is in the close's text.
    ['/bye', [], ['message 010203', 'closed closed by peer: close code 4000 (bye)'], [4000, '']],
    ['/text', [], ['closed text message: the server sent text'], [1000, 'text message']],
    ['/big', ['--max', '1024'], ['closed message too big: a message of 2000 bytes'], [1000, 'message too big']],
  ];
  for (const [path, flags, after, [code, text]] of cases) {
    const lines = await run(['--url', '127.0.0.1', String(port), path, ...flags]);
    assert.deepEqual(lines, ['opened', ...after], path);
    const server = await closedOnServer(path);
    assert.equal(server.closeCode, code, path);
    if (text) assert.equal(server.closeText, text, path);
  }
  // Under its cap the same message arrives.
  const big = await run(['--url', '127.0.0.1', String(port), '/big', '--max', '2000', '--close-after', '1']);
  assert.deepEqual(big, ['opened', `message ${'07'.repeat(2000)}`, 'closed dropped: closed']);
});

test('a connection that never opens fails once: refused, or no upgrade in time', async () => {
  // A port nothing listens on: one taken and let go.
  const free = createServer();
  await new Promise((ok) => free.listen(0, '127.0.0.1', ok));
  const freePort = free.address().port;
  await new Promise((ok) => free.close(ok));
  const refused = await run(['--url', '127.0.0.1', String(freePort), '/']);
  assert.equal(refused.length, 1, refused.join('\n'));
  assert.match(refused[0], new RegExp(`^closed failed: cannot connect to ws://127\\.0\\.0\\.1:${freePort}/`));

  // A server that takes the connection and never answers the upgrade.
  const held = [];
  const silent = createServer((socket) => {
    held.push(socket);
    socket.on('error', () => {});
  });
  await new Promise((ok) => silent.listen(0, '127.0.0.1', ok));
  const lines = await run(['--url', '127.0.0.1', String(silent.address().port), '/', '--timeout', '300']);
  assert.deepEqual(lines, [`closed failed: cannot connect to ws://127.0.0.1:${silent.address().port}/: timed out`]);
  for (const socket of held) socket.destroy();
  await new Promise((ok) => silent.close(ok));
});
