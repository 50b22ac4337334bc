// The real page (build/<preset>/site) in headless Chromium, played by touch: it opens at the
// turntable, a tap on the side button starts a match, a held drag moves the player's character,
// the HUD is drawn in portrait and in landscape, hiding the tab pauses the match, a scripted
// match reaches its result panel and the restart brings the turntable back; the same seed plays
// the same match again in the same page and on every load. Screenshots go to FUSEBOX_WEB_OUT.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { launch, sleep } from './browser.mjs';
import { serve } from './serve.mjs';

const site = process.env.FUSEBOX_SITE;
const out = process.env.FUSEBOX_WEB_OUT || join(tmpdir(), 'fusebox-web-out');
let browser, server;

before(async () => {
  assert.ok(site && existsSync(join(site, 'index.html')), `no page at FUSEBOX_SITE=${site}: build the web preset first`);
  browser = await launch();
  server = await serve(site);
});
after(async () => {
  await server?.close();
  await browser?.close();
});

// The scene's button blue, and the result panel's outcome gold.
const near = (c, [r, g, b], d) => Math.abs(c[0] - r) <= d && Math.abs(c[1] - g) <= d && Math.abs(c[2] - b) <= d;
const isButtonBlue = (r, g, b) => near([r, g, b], [41, 107, 199], 30);
const isGold = (r, g, b) => near([r, g, b], [255, 230, 89], 40);
const isWhite = (r, g, b) => r > 225 && g > 225 && b > 225;

// The box around the pixels that pass `test` in `region` (fractions), in CSS pixels of `page`.
function boxOf(picture, test, page, region = [0, 0, 1, 1]) {
  let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1, n = 0;
  const xa = Math.floor(region[0] * picture.width), xb = Math.floor(region[2] * picture.width);
  const ya = Math.floor(region[1] * picture.height), yb = Math.floor(region[3] * picture.height);
  for (let y = ya; y < yb; ++y)
    for (let x = xa; x < xb; ++x)
      if (test(...picture.pixel(x, y))) {
        ++n;
        x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
      }
  if (!n) return null;
  const s = picture.width / page.size.width;
  return { n, x: (x0 + x1) / 2 / s, y: (y0 + y1) / 2 / s, w: (x1 - x0) / s, h: (y1 - y0) / s };
}

const logHas = (text) => `window.fuseboxState.log.some((l) => l.includes(${JSON.stringify(text)}))`;
// The console log's lines read "I     0.03  text" (level, game clock, text).
const gameTime = `(() => { const l = window.fuseboxState.log; for (let i = l.length - 1; i >= 0; --i) { const m = /^[IWE] +(\\d+\\.\\d+)  /.exec(l[i]); if (m) return Number(m[1]); } return -1; })()`;

async function openGame(query, size) {
  const page = await browser.open(server.url + query, size);
  await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 120000, what: 'the page loading' });
  assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
  return page;
}

// The match's own lines of the log from line `from` on (the window's sound line is the
// browser's business).
async function matchLog(page, from = 0) {
  const log = await page.eval(`window.fuseboxState.log.slice(${from})`);
  return log.filter((l) => /^[IWE] +\d+\.\d+  /.test(l) && !l.includes('  no sound: '));
}

test('portrait: the turntable, a tap on the side button, a held drag moves the view, the HUD', async () => {
  const page = await openGame('?keepbuffer=1&seed=7', { width: 390, height: 844, scale: 2 });
  try {
    // The drawing buffer is the window at the device's pixel ratio.
    await page.waitFor('document.getElementById("canvas").width === 780 && document.getElementById("canvas").height === 1688',
      { what: 'a 780 x 1688 drawing buffer' });
    await sleep(1500);
    const menu = await page.screenshot(join(out, 'page-portrait-menu.png'));
    assert.ok(menu.colours() > 20, 'the turntable is drawn');
    const side = boxOf(menu, isButtonBlue, page, [0, 0.5, 1, 1]);
    assert.ok(side && side.w > 100 && side.h > 25, `a side button at the bottom: ${JSON.stringify(side)}`);
    await page.tap(side.x, side.y);
    await page.waitFor(logHas('Analytics: match started'), { timeout: 20000, what: 'the match to start' });
    await sleep(1500);
    const still = await page.screenshot(join(out, 'page-portrait-match.png'));
    assert.equal(boxOf(still, isButtonBlue, page, [0, 0.5, 1, 1]), null, 'the menu is gone');
    // The clock at the top: white figures on its dark panel.
    assert.ok(still.count(isWhite, [0.3, 0, 0.7, 0.12]) > 200, 'the clock is drawn');
    const again = await page.screenshot();
    const idle = again.differenceFrom(still, [0, 0.15, 1, 0.9]);
    // A finger held off to the right: the character runs, and the follow camera with it.
    await page.drag([195, 500], [330, 500], { steps: 8, ms: 200, holdMs: 1500 });
    const moved = await page.screenshot(join(out, 'page-portrait-moved.png'));
    const change = moved.differenceFrom(again, [0, 0.15, 1, 0.9]);
    assert.ok(change > 0.03 && change > idle * 5, `the view moved with the drag: ${change.toFixed(3)} of the pixels changed, ${idle.toFixed(3)} while idle`);
    assert.deepEqual(page.exceptions, []);
  } finally {
    await page.close();
  }
});

test('landscape: the HUD lays out across the wide screen', async () => {
  const page = await openGame('?keepbuffer=1&seed=7&start=kid', { width: 844, height: 390, scale: 1 });
  try {
    await page.waitFor(logHas('Analytics: match started'), { timeout: 30000 });
    await sleep(1500);
    const shot = await page.screenshot(join(out, 'page-landscape-match.png'));
    assert.equal(shot.width, 844);
    assert.ok(shot.count(isWhite, [0.3, 0, 0.7, 0.2]) > 150, 'the clock is drawn at the top');
    assert.ok(shot.colours() > 20);
  } finally {
    await page.close();
  }
});

test('hiding the tab pauses the match', async () => {
  const page = await openGame('?seed=3&start=kid', { width: 390, height: 844, scale: 1 });
  try {
    await page.waitFor(logHas('Analytics: match started'), { timeout: 30000 });
    await sleep(500);
    await page.eval(`(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
      window.dispatchEvent(new Event('blur'));
    })()`);
    await sleep(300);
    await page.eval(`(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange'));
    })()`);
    await sleep(300);
    const t0 = await page.eval(gameTime);
    const log0 = (await page.eval('window.fuseboxState.log.length'));
    await sleep(3000);
    // Paused: nothing more happens in the match (the computer players would log as they play).
    assert.equal(await page.eval('window.fuseboxState.log.length'), log0, 'the match went on while paused');
    assert.ok(t0 > 0, `the clock was read from the log: ${t0}`);
    assert.equal(await page.eval(gameTime), t0);
  } finally {
    await page.close();
  }
});

test('a bad option or scene in the address is said on the page', async () => {
  for (const [query, pattern] of [['?seed=abc', /--seed takes/], ['?scene=NoSuchScene', /NoSuchScene/]]) {
    const page = await browser.open(server.url + query, { width: 390, height: 844 });
    try {
      await page.waitFor('!document.getElementById("error").hidden', { timeout: 120000, what: `the message for ${query}` });
      assert.match(await page.eval('document.getElementById("error-message").textContent'), pattern);
    } finally {
      await page.close();
    }
  }
});

// A whole match at a fixed frame time on autopilot: it reaches the result panel, the restart
// brings the turntable back, and the same seed plays the very same match again, both in the same
// page (a new seed in the address's # part) and after a reload.
test('a scripted match ends on its result panel, restarts, and plays the same again in the page and on a reload', async () => {
  const query = '?keepbuffer=1&seed=5&start=kid&autopilot=1&dt=0.1';
  const page = await openGame(query, { width: 390, height: 844, scale: 1 });
  try {
    // The match is what the log holds up to its end: the frames under the result panel go on
    // logging for as long as the page happens to be read later.
    const untilFinished = (lines) => lines.slice(0, lines.findIndex((l) => l.includes('Analytics: match finished')) + 1);
    await page.waitFor(logHas('Analytics: match finished'), { timeout: 600000, every: 500, what: 'the end of the match' });
    const first = untilFinished(await matchLog(page));
    mkdirSync(out, { recursive: true });
    writeFileSync(join(out, 'page-match.log'), first.join('\n') + '\n');  // to set beside a desktop run's
    await sleep(1500);
    const panel = await page.screenshot(join(out, 'page-result.png'));
    const word = boxOf(panel, isGold, page, [0, 0.2, 1, 0.6]);
    assert.ok(word && word.n > 300 && word.w > 120, `the outcome word is drawn: ${JSON.stringify(word)}`);
    const restart = boxOf(panel, isButtonBlue, page, [0, 0.3, 1, 1]);
    assert.ok(restart && restart.y > word.y, `a restart button under the word: ${JSON.stringify(restart)}`);
    await page.tap(restart.x, restart.y);
    await sleep(2000);
    const menu = await page.screenshot(join(out, 'page-after-restart.png'));
    // The turntable's side button sits at the bottom of the screen, well below the panel's button.
    const side = boxOf(menu, isButtonBlue, page, [0, 0.5, 1, 1]);
    assert.ok(side && side.y > restart.y + 100, `the side button is back: ${JSON.stringify(side)}, restart was ${JSON.stringify(restart)}`);

    assert.ok(first.length > 20, `a whole match was logged (${first.length} lines)`);

    // The same seed again in the running page: the address's # part starts the match anew.
    await page.eval('window.samePage = true; location.hash = "#seed=5"');
    await page.waitFor('window.fuseboxState.matches.length === 1', { what: 'the page asking for the new match' });
    const from = await page.eval('window.fuseboxState.matches[0].from');
    const finishedSince = `window.fuseboxState.log.slice(${from}).some((l) => l.includes("Analytics: match finished"))`;
    await page.waitFor(finishedSince, { timeout: 600000, every: 500, what: 'the end of the match played again' });
    assert.equal(await page.eval('window.samePage'), true, 'the page was not loaded again');
    const again = untilFinished(await matchLog(page, from));
    assert.deepEqual(again, first);

    await page.reload();
    await page.waitFor('window.fuseboxState && window.fuseboxState.phase === "running"', { timeout: 120000 });
    await page.waitFor(logHas('Analytics: match finished'), { timeout: 600000, every: 500, what: 'the end of the match after the reload' });
    const reloaded = untilFinished(await matchLog(page));
    assert.deepEqual(reloaded, first);
  } finally {
    await page.close();
  }
});
