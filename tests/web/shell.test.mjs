// The page in headless Chromium around a stand-in for the game's script: it loads the game only
// where it can run, shows a full loading bar, keeps the browser's gestures off the canvas, keeps
// the drawing buffer when asked, and says in words why it cannot start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { launch } from './browser.mjs';
import { serve } from './serve.mjs';
import { standInSite } from './site.mjs';

const out = process.env.FUSEBOX_WEB_OUT || join(tmpdir(), 'fusebox-web-out');
let browser, site, server;

before(async () => {
  browser = await launch();
  site = standInSite();
  server = await serve(site.dir);
});
after(async () => {
  await server?.close();
  site?.remove();
  await browser?.close();
});

const running = 'window.fuseboxState && window.fuseboxState.phase === "running" && window.standIn && window.standIn.frames > 2';
// What the page fetched besides what the browser asks for of any page (its icon, the
// installable game's manifest and icons).
const gameRequests = (server) =>
  server.requests.map((r) => r.path).filter((p) => p !== '/favicon.ico' && p !== '/manifest.webmanifest' && !/^\/icon-\d+(\.[0-9a-f]+)?\.png$/.test(p));
const shown = (id) => `!document.getElementById(${JSON.stringify(id)}).hidden`;

test('the page loads the game, fills its bar, then shows only the canvas, full window', async () => {
  const page = await browser.open(server.url + '?seed=7&start=kid&autopilot=1&scene=Game2', { width: 390, height: 844, scale: 2 });
  try {
    await page.waitFor(running, { what: 'the stand-in game running' });
    assert.deepEqual(await page.eval('window.standIn.args'), ['--seed', '7', '--start', 'kid', '--autopilot', '--scene', 'Game2']);
    assert.equal(await page.eval('window.standIn.instance'), true);
    assert.equal(await page.eval('document.getElementById("loading-fill").style.width'), '100%');
    assert.equal(await page.eval('document.getElementById("loading").hidden'), true);
    assert.equal(await page.eval('document.getElementById("error").hidden'), true);
    const box = await page.eval('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height, innerWidth, innerHeight]; })()');
    assert.deepEqual(box, [0, 0, 390, 844, 390, 844]);
    // Landscape: the same canvas follows the window.
    await page.resize(844, 390, 2);
    await page.waitFor('document.getElementById("canvas").getBoundingClientRect().width === 844');
    assert.equal(await page.eval('document.getElementById("canvas").getBoundingClientRect().height'), 390);
    assert.deepEqual(page.exceptions, []);
  } finally {
    await page.close();
  }
});

test('touches reach the canvas and the browser makes no gesture of them', async () => {
  const page = await browser.open(server.url, { width: 390, height: 844, scale: 1 });
  try {
    await page.waitFor(running);
    assert.equal(await page.eval('getComputedStyle(document.getElementById("canvas")).touchAction'), 'none');
    assert.equal(await page.eval('getComputedStyle(document.body).overscrollBehaviorY'), 'none');
    // A long downward swipe from the top (pull-to-refresh, scrolling) and a long press.
    await page.drag([195, 100], [195, 700], { steps: 12, ms: 400 });
    await page.drag([100, 400], [101, 401], { steps: 2, ms: 50, holdMs: 900 });
    const touches = await page.eval('window.standIn.touches');
    assert.equal(touches[0], 'touchstart:1');
    assert.ok(touches.filter((t) => t === 'touchmove:1').length >= 10, touches.join(' '));
    assert.ok(touches.includes('touchend:0'), touches.join(' '));
    assert.equal(await page.eval('scrollY + document.scrollingElement.scrollTop'), 0);
    assert.equal(await page.eval('visualViewport.scale'), 1);
    // The long-press menu and text selection are refused.
    assert.equal(await page.eval(`(() => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById('canvas').dispatchEvent(e);
      return e.defaultPrevented; })()`), true);
    assert.equal(await page.eval('getComputedStyle(document.body).userSelect'), 'none');
  } finally {
    await page.close();
  }
});

test('a new seed in the # part starts a new match in the running page; a bad one is said and ignored', async () => {
  const page = await browser.open(server.url + '?seed=3&start=kid#seed=9', { width: 390, height: 844, scale: 1 });
  try {
    await page.waitFor(running);
    assert.deepEqual(await page.eval('window.standIn.args'), ['--seed', '9', '--start', 'kid']);
    const href = await page.eval('location.href');
    await page.eval('window.sameDocument = true; location.hash = "#seed=11"');
    await page.waitFor('window.standIn.newMatches.length === 1', { what: 'the new match' });
    assert.deepEqual(await page.eval('window.standIn.newMatches'), [11]);
    assert.deepEqual(await page.eval('window.fuseboxState.matches.map((m) => m.seed)'), [11]);
    for (const [hash, pattern] of [['#seed=abc', /32-bit whole number, not "abc"/], ['#start=maniac', /takes only seed/]]) {
      await page.eval(`location.hash = ${JSON.stringify(hash)}`);
      await page.waitFor(shown('notice'), { what: `the notice for ${hash}` });
      assert.match(await page.eval('document.getElementById("notice").textContent'), pattern);
      await page.eval('document.getElementById("notice").hidden = true');
    }
    // The page did not reload and the game was not asked again.
    assert.equal(await page.eval('window.sameDocument'), true);
    assert.deepEqual(await page.eval('window.standIn.newMatches'), [11]);
    assert.equal(await page.eval('window.fuseboxState.phase'), 'running');
    assert.ok(href.endsWith('#seed=9'));
    assert.deepEqual(page.exceptions, []);
  } finally {
    await page.close();
  }
});

test('with keepbuffer the screenshot shows what WebGL drew; without it the buffer is not kept', async () => {
  const kept = await browser.open(server.url + '?keepbuffer=1', { width: 360, height: 640, scale: 1 });
  try {
    await kept.waitFor(running);
    assert.equal(await kept.eval('window.standIn.context.preserveDrawingBuffer'), true);
    const picture = await kept.screenshot(join(out, 'stand-in-keepbuffer.png'));
    const green = picture.count((r, g, b) => g > 130 && r < 60 && b > 50 && b < 110, [0.1, 0.1, 0.7, 0.7]);
    assert.ok(green > picture.area([0.1, 0.1, 0.7, 0.7]) * 0.95, `green pixels: ${green}`);
  } finally {
    await kept.close();
  }
  const plain = await browser.open(server.url, { width: 360, height: 640, scale: 1 });
  try {
    await plain.waitFor(running);
    assert.equal(await plain.eval('window.standIn.context.preserveDrawingBuffer'), false);
  } finally {
    await plain.close();
  }
});

test('the fullscreen button shows once the game runs and takes the page fullscreen', async () => {
  const page = await browser.open(server.url, { width: 390, height: 844, scale: 1 });
  try {
    await page.waitFor(running);
    await page.waitFor(shown('fullscreen'), { what: 'the fullscreen button' });
    const [x, y] = await page.eval('(() => { const r = document.getElementById("fullscreen").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()');
    assert.ok(x > 390 * 0.8 && y > 844 * 0.85, `button at ${x}, ${y}: bottom right, clear of the HUD`);
    await page.tap(x, y);
    await page.waitFor('!!document.fullscreenElement', { timeout: 10000, what: 'fullscreen' });
    await page.waitFor(`document.getElementById("fullscreen").hidden`, { what: 'the button hiding in fullscreen' });
  } finally {
    await page.close();
  }
});

test('a bad address is refused on the page before the game is fetched', async () => {
  const fresh = await serve(site.dir);
  const page = await browser.open(fresh.url + '?seed=7&log-file=/tmp/x', { width: 390, height: 844 });
  try {
    await page.waitFor(shown('error'));
    const message = await page.eval('document.getElementById("error-message").textContent');
    assert.match(message, /unknown option "log-file"/);
    assert.equal(await page.eval('document.getElementById("loading").hidden'), true);
    assert.deepEqual(gameRequests(fresh), ['/index.html']);
    assert.equal(await page.eval('typeof window.standIn'), 'undefined');
  } finally {
    await page.close();
    await fresh.close();
  }
});

// A bad address of ten thousand characters is named, wrapped within the phone's width.
test('a very long bad address is said within the screen', async () => {
  const fresh = await serve(site.dir);
  const page = await browser.open(fresh.url + '?' + 'x'.repeat(10000) + '=1', { width: 390, height: 844 });
  try {
    await page.waitFor(shown('error'));
    const box = await page.eval(`(() => {
      const r = document.getElementById("error-message").getBoundingClientRect();
      return { left: r.left, right: r.right, scroll: document.documentElement.scrollWidth,
               text: document.getElementById("error-message").textContent.length };
    })()`);
    assert.ok(box.text > 10000, `the message names the option: ${box.text} characters`);
    assert.ok(box.left >= 0 && box.right <= 390, `the message stays within the screen: ${JSON.stringify(box)}`);
    assert.ok(box.scroll <= 390, `nothing runs off the side: ${box.scroll} CSS px wide`);
  } finally {
    await page.close();
    await fresh.close();
  }
});

test('a program that fails to download is named on the page', async () => {
  const broken = standInSite({ withWasm: false });
  const brokenServer = await serve(broken.dir);
  const page = await browser.open(brokenServer.url, { width: 390, height: 844 });
  try {
    await page.waitFor(shown('error'));
    const message = await page.eval('document.getElementById("error-message").textContent');
    assert.match(message, /Could not load the game \(game\.wasm: 404/);
    assert.ok(brokenServer.requests.some((r) => r.path === '/game.wasm' && r.status === 404));
    assert.equal(await page.eval('window.fuseboxState.phase'), 'failed');
  } finally {
    await page.close();
    await brokenServer.close();
    broken.remove();
  }
});

test('a browser without WebGL 2 gets a message and no download', async () => {
  const noGL = await launch({ extraFlags: ['--disable-3d-apis'] });
  const fresh = await serve(site.dir);
  try {
    const page = await noGL.open(fresh.url, { width: 390, height: 844 });
    await page.waitFor(shown('error'));
    assert.match(await page.eval('document.getElementById("error-message").textContent'), /no WebGL 2/);
    assert.deepEqual(gameRequests(fresh), ['/index.html']);
    await page.close();
  } finally {
    await fresh.close();
    await noGL.close();
  }
});
