// `fusebox serve` over real sockets: the encoding it picks from Accept-Encoding, the types and
// cache headers of the site's files, HEAD and revalidation, and what it refuses (other methods,
// anything outside the folder, links out of it, hidden names, malformed requests). The program
// is FUSEBOX_PROGRAM (the desktop build's fusebox).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync, existsSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, brotliDecompressSync, gzipSync, gunzipSync } from 'node:zlib';

const program = process.env.FUSEBOX_PROGRAM;
let dir, outside, server, port;

// The folder as the build makes it: twins beside the compressible files, hashed names.
const plain = {
  'index.html': '<!doctype html><title>Fusebox</title>' + 'x'.repeat(2000),
  'index.0123456789ab.wasm': '\0asm' + 'w'.repeat(3000),
  'sw.js': 'self.addEventListener("fetch", () => {});' + ' '.repeat(500),
  'manifest.webmanifest': JSON.stringify({ name: 'Fusebox' }),
  'notes.txt': 'no twins here',
  'sub/index.html': '<p>sub</p>',
};

before(async () => {
  assert.ok(program && existsSync(program), `no program at FUSEBOX_PROGRAM=${program}`);
  dir = mkdtempSync(join(tmpdir(), 'fusebox-serve-'));
  outside = mkdtempSync(join(tmpdir(), 'fusebox-outside-'));
  writeFileSync(join(outside, 'secret'), 'not for the browser');
  mkdirSync(join(dir, 'sub'));
  for (const [name, text] of Object.entries(plain)) {
    writeFileSync(join(dir, name), text);
    if (name === 'notes.txt' || name.startsWith('sub/')) continue;
    writeFileSync(join(dir, name + '.br'), brotliCompressSync(Buffer.from(text)));
    writeFileSync(join(dir, name + '.gz'), gzipSync(Buffer.from(text)));
  }
  writeFileSync(join(dir, '.hidden'), 'dot file');
  symlinkSync(join(outside, 'secret'), join(dir, 'link-out'));
  symlinkSync(outside, join(dir, 'folder-out'));
  symlinkSync(join(dir, 'notes.txt'), join(dir, 'link-in.txt'));
  server = spawn(program, ['serve', '--port', '0', '--dir', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
  port = await new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`fusebox serve did not start:\n${out}`)), 20000);
    server.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(Number(m[1]));
      }
    });
    server.stderr.on('data', (d) => { out += d; });
    server.once('exit', (code) => fail(new Error(`fusebox serve exited (${code}):\n${out}`)));
  });
  server.stdout.resume();
});

after(async () => {
  if (server && server.exitCode === null) {
    const exited = new Promise((ok) => server.once('exit', ok));
    server.kill('SIGTERM');
    await exited;
  }
  rmSync(dir, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

// One request exactly as written (no client tidies the path), on its own connection; the
// parsed answer.
function raw(text) {
  return new Promise((ok, fail) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', fail);
    socket.on('end', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split).toString('latin1').split('\r\n');
      const status = Number(head[0].split(' ')[1]);
      const headers = {};
      for (const line of head.slice(1)) {
        const at = line.indexOf(':');
        headers[line.slice(0, at).toLowerCase()] = line.slice(at + 1).trim();
      }
      ok({ status, headers, body: all.subarray(split + 4) });
    });
    socket.write(text);
    setTimeout(() => socket.destroy(new Error('no answer in 10 s')), 10000).unref();
  });
}
function request(method, target, headers = {}) {
  const lines = [`${method} ${target} HTTP/1.1`, 'Host: 127.0.0.1', 'Connection: close'];
  for (const [k, v] of Object.entries(headers)) lines.push(`${k}: ${v}`);
  return raw(lines.join('\r\n') + '\r\n\r\n');
}
function decoded(res) {
  const e = res.headers['content-encoding'];
  return (e === 'br' ? brotliDecompressSync(res.body) : e === 'gzip' ? gunzipSync(res.body) : res.body).toString();
}

const IMMUTABLE = 'public, max-age=31536000, immutable';

test('files go out in the encoding the browser takes best, with their type and cache rule', async () => {
  const cases = [
    // [target, Accept-Encoding, encoding sent, file, type, cache]
    ['/', 'gzip, deflate, br', 'br', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html', 'gzip', 'gzip', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html', undefined, undefined, 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html', 'br;q=0, gzip;q=0.5', 'gzip', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html', 'identity', undefined, 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html', '*', 'br', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html', 'BR', 'br', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.html?seed=7&start=kid', 'br', 'br', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/index.0123456789ab.wasm', 'gzip, br', 'br', 'index.0123456789ab.wasm', 'application/wasm', IMMUTABLE],
    ['/sw.js', 'br', 'br', 'sw.js', 'text/javascript; charset=utf-8', 'no-cache'],
    ['/manifest.webmanifest', 'gzip', 'gzip', 'manifest.webmanifest', 'application/manifest+json', 'no-cache'],
    ['/notes.txt', 'br', undefined, 'notes.txt', 'text/plain; charset=utf-8', 'no-cache'],
    ['/link-in.txt', 'br', undefined, 'notes.txt', 'text/plain; charset=utf-8', 'no-cache'],
    ['/sub/', 'br', undefined, 'sub/index.html', 'text/html; charset=utf-8', 'no-cache'],
    ['/%69ndex.html', 'br', 'br', 'index.html', 'text/html; charset=utf-8', 'no-cache'],
  ];
  for (const [target, accept, encoding, file, type, cache] of cases) {
    const res = await request('GET', target, accept === undefined ? {} : { 'Accept-Encoding': accept });
    const what = `${target} (${accept})`;
    assert.equal(res.status, 200, what);
    assert.equal(res.headers['content-encoding'], encoding, what);
    assert.equal(res.headers['content-type'], type, what);
    assert.equal(res.headers['cache-control'], cache, what);
    assert.equal(Number(res.headers['content-length']), res.body.length, what);
    assert.equal(decoded(res), plain[file] ?? plain['notes.txt'], what);
    // Whoever caches the answer must key it by the encoding, where the file has twins.
    assert.equal(res.headers.vary, file === 'notes.txt' || file.startsWith('sub/') ? undefined : 'Accept-Encoding', what);
  }
});

test('HEAD says what GET would send, and a current copy is not sent again', async () => {
  const get = await request('GET', '/index.html', { 'Accept-Encoding': 'br' });
  const head = await request('HEAD', '/index.html', { 'Accept-Encoding': 'br' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(head.headers['content-length'], get.headers['content-length']);
  assert.equal(head.headers['content-encoding'], 'br');
  assert.ok(get.headers.etag, 'an ETag');
  const again = await request('GET', '/index.html', { 'Accept-Encoding': 'br', 'If-None-Match': get.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  // The gzip copy is another variant: the br copy's tag does not match it.
  const other = await request('GET', '/index.html', { 'Accept-Encoding': 'gzip', 'If-None-Match': get.headers.etag });
  assert.equal(other.status, 200);
});

test('only GET and HEAD, nothing outside the folder, no hidden names, no bad requests', async () => {
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'PATCH']) {
    const res = await request(method, '/index.html');
    assert.equal(res.status, 405, method);
    assert.equal(res.headers.allow, 'GET, HEAD', method);
  }
  const refused = [
    // [target, status]
    ['/../secret', 404],
    ['/%2e%2e/secret', 404],
    ['/sub/%2e%2e/%2e%2e/secret', 404],
    ['/sub/..%2f..%2fsecret', 404],
    ['/link-out', 404],            // a link to a file outside
    ['/folder-out/secret', 404],   // a link to a folder outside
    ['/.hidden', 404],
    ['/index.html.br/', 404],
    ['/missing.js', 404],
    ['/sub', 404],                 // a folder is not a file
    ['/index.html%00.png', 400],
    ['/a%5C..%5Csecret', 400],     // a backslash
    ['/%zz', 400],
    ['http://127.0.0.1/index.html', 400],
    ['*', 400],
    ['/' + 'a'.repeat(3000), 414],
  ];
  for (const [target, status] of refused) {
    const res = await request('GET', target);
    assert.equal(res.status, status, target);
    assert.ok(!res.body.toString().includes('not for the browser'), target);
  }
  // A request that is not HTTP, and one with a body the site does not take.
  assert.equal((await raw('HELLO\r\n\r\n')).status, 400);
  assert.equal((await raw('GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello')).status, 400);
  // The server is still there for the next one.
  assert.equal((await request('GET', '/')).status, 200);
});
