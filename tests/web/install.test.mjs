// The site as an installed game, in headless Chromium on a 390 x 844 phone at 3 device pixels,
// touch only, served by `fusebox serve` (FUSEBOX_PROGRAM) from a copy of the built site
// (FUSEBOX_SITE): Chromium finds nothing against installing it, the manifest says what an
// installed game needs and its icons load; once the service worker has the site, a reload with
// the network off plays; a new build waits through a match and is taken at the next menu; and
// the page loads and plays with the network and the CPU throttled like a phone's, on a first
// visit and, from the worker's copy, on the next.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { launch, sleep } from './browser.mjs';

const site = process.env.FUSEBOX_SITE;
const program = process.env.FUSEBOX_PROGRAM;
const phone = { width: 390, height: 844, scale: 3 };
const missing = !program || !existsSync(program) ? `no desktop fusebox at FUSEBOX_PROGRAM=${program} (build the release preset)` : false;
let browser, server, copy;

async function startServer(dir) {
  const child = spawn(program, ['serve', '--port', '0', '--dir', dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  const url = await new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error('fusebox serve did not start')), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
    child.once('exit', (code) => fail(new Error(`fusebox serve exited (${code})`)));
  });
  child.stdout.on('data', (d) => lines.push(...String(d).split('\n').filter(Boolean)));
  return {
    url,
    lines,
    close: () => new Promise((ok) => {
      if (child.exitCode !== null) return ok();
      child.once('exit', ok);
      child.kill('SIGTERM');
    }),
  };
}

before(async () => {
  if (missing) return;
  assert.ok(site && existsSync(join(site, 'index.html')), `no site at FUSEBOX_SITE=${site}: build the web preset first`);
  // A copy, so that a test can put a new build in its place.
  copy = mkdtempSync(join(tmpdir(), 'fusebox-site-copy-'));
  cpSync(site, copy, { recursive: true });
  server = await startServer(copy);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (copy) rmSync(copy, { recursive: true, force: true });
});

const ready = 'window.fuseboxState && (window.fuseboxState.readyAt > 0 || window.fuseboxState.phase === "failed")';
const logHas = (text) => `window.fuseboxState.log.some((l) => l.includes(${JSON.stringify(text)}))`;
const controlled = 'navigator.serviceWorker.controller !== null && window.fuseboxUpdates.worker === "registered"';

async function openReady(url, size = phone) {
  const page = await browser.open(url, size);
  await page.waitFor(ready, { timeout: 180000, what: 'the start menu' });
  assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
  return page;
}

// The middle of the turntable's blue side button in the bottom half, in CSS pixels.
async function sideButton(page) {
  const picture = await page.screenshot();
  const s = picture.width / page.size.width;
  let x0 = Infinity, x1 = -1, y0 = Infinity, y1 = -1, n = 0;
  for (let y = Math.floor(picture.height / 2); y < picture.height; y += 2)
    for (let x = 0; x < picture.width; x += 2) {
      const [r, g, b] = picture.pixel(x, y);
      if (Math.abs(r - 41) <= 30 && Math.abs(g - 107) <= 30 && Math.abs(b - 199) <= 30) {
        ++n;
        x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
      }
    }
  assert.ok(n > 100, 'the side button is drawn');
  return [(x0 + x1) / 2 / s, (y0 + y1) / 2 / s];
}

test('Chromium finds the site installable; the manifest says what an installed game needs and its icons load', { skip: missing }, async () => {
  const page = await openReady(server.url);
  try {
    await page.waitFor(controlled, { timeout: 120000, what: 'the service worker' });
    const { installabilityErrors } = await page.client.Page.getInstallabilityErrors();
    assert.deepEqual(installabilityErrors, [], JSON.stringify(installabilityErrors));
    const { url, data, errors: manifestErrors } = await page.client.Page.getAppManifest();
    assert.deepEqual(manifestErrors, []);
    assert.ok(url.endsWith('/manifest.webmanifest'), url);
    const m = JSON.parse(data);
    assert.equal(m.name, 'Fusebox');
    assert.equal(m.short_name, 'Fusebox');
    assert.equal(new URL(m.start_url, url).href, server.url);
    assert.equal(m.display, 'fullscreen');
    assert.deepEqual(m.display_override, ['fullscreen', 'standalone']);
    assert.match(m.theme_color, /^#[0-9a-f]{6}$/);
    assert.match(m.background_color, /^#[0-9a-f]{6}$/);
    assert.deepEqual(m.icons.map((i) => i.sizes).sort(), ['192x192', '512x512']);
    for (const icon of m.icons) {
      const size = await page.eval(`fetch(${JSON.stringify(new URL(icon.src, url).href)}).then((r) => r.blob())
        .then((b) => createImageBitmap(b)).then((i) => [i.width, i.height])`);
      assert.deepEqual(size, icon.sizes.split('x').map(Number), icon.src);
    }
  } finally {
    await page.close();
  }
});

test('once the service worker has the site, a reload with the network off plays', { skip: missing }, async () => {
  const page = await openReady(server.url);
  try {
    await page.waitFor(controlled, { timeout: 120000, what: 'the service worker' });
    await page.eval('navigator.serviceWorker.ready.then(() => true)');
    const { Network, Page } = page.client;
    await Network.enable();
    await Network.emulateNetworkConditions({ offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    const served = server.lines.length;
    const loaded = Page.loadEventFired();
    await Page.reload({ ignoreCache: false });
    await loaded;
    await page.waitFor(ready, { timeout: 180000, what: 'the start menu offline' });
    assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
    assert.equal(await page.eval('navigator.onLine'), false);
    await sleep(500);
    const [x, y] = await sideButton(page);
    await page.tap(x, y);
    await page.waitFor(logHas('Analytics: match started'), { timeout: 60000, what: 'the match to start offline' });
    assert.deepEqual(server.lines.slice(served), [], 'nothing reached the server');
    await Network.emulateNetworkConditions({ offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  } finally {
    await page.close();
  }
});

test('the program draws in the context the page made when it checked for WebGL 2', { skip: missing }, async () => {
  // Every context asked of a canvas, with what was asked, and whether it was the window
  // canvas's first.
  const init = `window.askedContexts = [];
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes) {
      const made = getContext.call(this, type, attributes);
      window.askedContexts.push({ id: this.id, type, attributes: attributes || null, same: !!made && made === window.firstContext });
      if (made && this.id === 'canvas' && !window.firstContext) window.firstContext = made;
      return made;
    };`;
  const page = await browser.open(server.url, { ...phone, init });
  try {
    await page.waitFor(ready, { timeout: 180000, what: 'the start menu' });
    assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
    // The window's canvas: the page's check first, then the program's request, which came back
    // with the page's context. (The scene's canvas under it is the program's own.)
    const asked = (await page.eval('window.askedContexts')).filter((a) => a.id === 'canvas');
    assert.ok(asked.length >= 2, JSON.stringify(asked));
    assert.ok(asked.every((a) => a.type === 'webgl2'), JSON.stringify(asked));
    assert.ok(asked.slice(1).every((a) => a.same), JSON.stringify(asked));
    // And the page asked for what the program asks for, so the program draws as it would in a
    // context of its own.
    const keys = ['alpha', 'depth', 'stencil', 'antialias', 'premultipliedAlpha', 'preserveDrawingBuffer'];
    const pick = (a) => Object.fromEntries(keys.filter((k) => a && k in a).map((k) => [k, a[k]]));
    for (const a of asked.slice(1)) assert.deepEqual(pick(a.attributes), pick(asked[0].attributes));
    // No other canvas was made for the check.
    assert.deepEqual((await page.eval('window.askedContexts')).filter((a) => a.id !== 'canvas' && a.id !== 'scene'), []);
  } finally {
    await page.close();
  }
});

// Puts a new build of the copy in place: another page (a mark in it) and another worker
// (another build name), with their compressed twins, as the build writes them.
function deployNewBuild() {
  const put = (name, text) => {
    writeFileSync(join(copy, name), text);
    writeFileSync(join(copy, name + '.br'), brotliCompressSync(Buffer.from(text)));
    writeFileSync(join(copy, name + '.gz'), gzipSync(Buffer.from(text)));
  };
  const html = readFileSync(join(copy, 'index.html'), 'utf8');
  put('index.html', html.replace('<title>', '<meta name="fusebox-build" content="next"><title>'));
  const sw = readFileSync(join(copy, 'sw.js'), 'utf8');
  const renamed = sw.replace(/const BUILD = "([0-9a-f]+)"/, 'const BUILD = "$1next"');
  assert.notEqual(renamed, sw, 'the worker names its build');
  put('sw.js', renamed);
}

test('a new build waits through a match and is taken at the next menu', { skip: missing }, async () => {
  // A quick match on autopilot: every frame a quarter of a second of game time.
  const page = await openReady(`${server.url}?seed=5&start=kid&autopilot=1&dt=0.25`);
  try {
    await page.waitFor(controlled, { timeout: 120000, what: 'the service worker' });
    await page.waitFor(logHas('Analytics: match started'), { timeout: 60000, what: 'the match' });
    await page.eval('window.oldPage = true');
    deployNewBuild();
    await page.eval('window.fuseboxUpdates.registration.update().then(() => true)');
    await page.waitFor('window.fuseboxUpdates.waiting', { timeout: 120000, what: 'the new build to install' });
    assert.match(await page.eval('document.getElementById("notice").textContent'), /new version/);
    // Not in the match: it plays on in the old page to its end.
    await page.waitFor(logHas('Analytics: match finished'), { timeout: 900000, every: 500, what: 'the end of the match' });
    await sleep(1000);
    assert.equal(await page.eval('window.oldPage === true && !document.querySelector("meta[name=fusebox-build]")'), true,
      'the old build until the match ended');
    // The tap that leaves the result panel for the menu takes the new build.
    await page.tap(page.size.width / 2, page.size.height * 0.6);
    await page.waitFor('!window.oldPage && !!document.querySelector("meta[name=fusebox-build]")', { timeout: 60000, what: 'the new build' });
    await page.waitFor(ready, { timeout: 180000, what: 'the new build running' });
    assert.equal(await page.eval('window.fuseboxState.phase'), 'running');
  } finally {
    await page.close();
  }
});

// The start-up's moments as the page marks them (web/page.js), in the order they came.
const startMarks = 'performance.getEntriesByType("mark").filter((m) => m.name.startsWith("fusebox:")).map((m) => m.name.slice(8))';

// Loads `url` in `page` to the start menu: the loading bar only grows, is full only when the
// menu shows, and the menu shows only once the program has drawn its first frame.
async function visitToMenu(page, url) {
  const widths = [];
  await page.goto(url);
  for (;;) {
    const s = await page.eval('({ w: parseFloat(document.getElementById("loading-fill").style.width) || 0, ready: window.fuseboxState.readyAt > 0, failed: window.fuseboxState.phase === "failed" })');
    assert.equal(s.failed, false, await page.eval('window.fuseboxState.errors.join("; ")'));
    widths.push(s.w);
    if (s.ready) break;
    await sleep(100);
  }
  for (let i = 1; i < widths.length; ++i) assert.ok(widths[i] >= widths[i - 1], `the bar went back: ${widths.join(' ')}`);
  assert.ok(widths.slice(0, -1).every((w) => w < 100), `full before the game was ready: ${widths.join(' ')}`);
  assert.equal(widths.at(-1), 100);
  assert.equal(await page.eval('document.getElementById("loading").hidden'), true);
  // The program compiled as it came and its files were here before it started; the navigation
  // library came after them, and before the program drew the menu (the map needs it).
  const marks = await page.eval(startMarks);
  const at = (name) => marks.indexOf(name);
  assert.deepEqual([...marks].sort(), ['downloads', 'instantiated', 'menu', 'navigation', 'program-compiled', 'runtime'], marks.join(' '));
  assert.ok(at('program-compiled') < at('instantiated') && at('downloads') < at('instantiated'), marks.join(' '));
  assert.ok(at('instantiated') < at('runtime') && at('runtime') < at('menu'), marks.join(' '));
  assert.ok(at('downloads') < at('navigation') && at('navigation') < at('menu'), marks.join(' '));
  // The navigation library's files were asked for only once the program's were in.
  const started = await page.eval(`(() => {
    const first = new Map();
    for (const e of performance.getEntriesByType('resource')) if (!first.has(e.name)) first.set(e.name, e);
    const all = [...first.values()];
    return { program: Math.max(...all.filter((e) => /\\/index\\.[0-9a-f]+\\.(js|wasm|data)$/.test(e.name)).map((e) => e.responseEnd)),
             recast: Math.min(...all.filter((e) => /\\/recast-/.test(e.name)).map((e) => e.startTime)) };
  })()`);
  assert.ok(started.recast >= started.program, JSON.stringify(started));
}

test('the page loads and plays on a throttled phone network and CPU, first and again', { skip: missing }, async () => {
  // A browser of its own: an empty cache, as on a first visit.
  const fresh = await launch();
  try {
    const page = await fresh.open(null, phone);
    const { Network, Emulation } = page.client;
    await Network.enable();
    await Network.emulateNetworkConditions({ offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 93750 });
    await Emulation.setCPUThrottlingRate({ rate: 4 });
    let bytes = 0;
    const fromNetwork = [];
    Network.responseReceived((e) => {
      if (!e.response.fromServiceWorker && !e.response.fromDiskCache) fromNetwork.push(new URL(e.response.url).pathname);
    });
    Network.loadingFinished((e) => { bytes += e.encodedDataLength; });
    await visitToMenu(page, server.url);
    // Everything came compressed: far less than the site's plain bytes.
    assert.ok(bytes > 0 && bytes < 1500000, `${bytes} bytes over the network`);

    // Again, once the service worker has the site: the page and every file come from its copy,
    // and the server hears nothing but the browser's check for a new worker.
    await page.waitFor(controlled, { timeout: 120000, what: 'the service worker' });
    await page.eval('navigator.serviceWorker.ready.then(() => true)');
    const served = server.lines.length;
    fromNetwork.length = 0;
    bytes = 0;
    await visitToMenu(page, server.url);
    assert.deepEqual(fromNetwork.filter((p) => p !== '/sw.js'), [], 'the repeat visit went to the network');
    assert.ok(server.lines.slice(served).every((l) => /^GET \/sw\.js /.test(l)), server.lines.slice(served).join('\n'));
    assert.ok(bytes < 5000, `${bytes} bytes over the network on the repeat visit`);
    await Emulation.setCPUThrottlingRate({ rate: 1 });
    await sleep(500);
    const [x, y] = await sideButton(page);
    await page.tap(x, y);
    await page.waitFor(logHas('Analytics: match started'), { timeout: 60000, what: 'the match to start' });
    await page.close();
  } finally {
    await fresh.close();
  }
});
