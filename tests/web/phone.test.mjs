// The real page on a phone: 390 x 844 CSS pixels at 3 device pixels each (a 1170 x 2532 drawing
// buffer), touch only, in headless Chromium. The 3D scene's automatic render scale: pixels made
// expensive (the program's test-only pixel cost) lower it, the frames then keep to the budget,
// and the scale climbs back once the cost goes; a pinned scale holds and the page plays at it.
// The layout from the program's own UI rectangles, upright and sideways with a notch's safe area:
// the menu's title banner, buttons, arrows and the Settings button apart and on the screen, the
// HUD and its pause button inside the safe area. Screenshots go to FUSEBOX_WEB_OUT.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { launch, sleep } from './browser.mjs';
import { serve } from './serve.mjs';

const site = process.env.FUSEBOX_SITE;
const out = process.env.FUSEBOX_WEB_OUT || join(tmpdir(), 'fusebox-web-out');
const phone = { width: 390, height: 844, scale: 3 };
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

const logHas = (text) => `window.fuseboxState.log.some((l) => l.includes(${JSON.stringify(text)}))`;

async function openGame(query, size = phone) {
  const page = await browser.open(server.url + query, size);
  await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 180000, what: 'the page loading' });
  assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
  return page;
}

// The program's UI rectangles now (drawing-buffer pixels, origin bottom left), by name.
async function layout(page) {
  const from = await page.eval('window.fuseboxState.log.length');
  await page.eval('window.Module._fusebox_print_layout()');
  const line = await page.waitFor(`window.fuseboxState.log.slice(${from}).find((l) => l.startsWith('UI layout: '))`, { what: 'the layout line' });
  const l = JSON.parse(line.slice('UI layout: '.length));
  l.byName = Object.fromEntries(l.rects.map((r) => [r.name, r.rect]));
  return l;
}

const overlap = (a, b) => a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5;
const inside = (a, b) => a[0] >= b[0] - 0.5 && a[1] >= b[1] - 0.5 && a[2] <= b[2] + 0.5 && a[3] <= b[3] + 0.5;
const scale = (page) => page.eval('window.Module._fusebox_render_scale()');

// Every pair of `names` apart, and each inside `area`.
function expectApartInside(l, names, area, what) {
  for (const n of names) assert.ok(l.byName[n], `${what}: ${n} is shown (${Object.keys(l.byName).join(', ')})`);
  for (let i = 0; i < names.length; ++i) {
    assert.ok(inside(l.byName[names[i]], area), `${what}: ${names[i]} ${l.byName[names[i]]} lies outside ${area}`);
    for (let j = i + 1; j < names.length; ++j)
      assert.ok(!overlap(l.byName[names[i]], l.byName[names[j]]), `${what}: ${names[i]} ${l.byName[names[i]]} overlaps ${names[j]} ${l.byName[names[j]]}`);
  }
}

// The intervals between the next n animation frames' starts, milliseconds, in increasing order.
const frames = (page, n) => page.eval(`new Promise((done) => { const t = []; const step = (now) => { t.push(now); if (t.length < ${n + 1}) requestAnimationFrame(step); else done(t.slice(1).map((x, i) => x - t[i]).sort((a, b) => a - b)); }; requestAnimationFrame(step); })`);
const median = (sorted) => sorted[Math.floor(sorted.length / 2)];

// The machine is shared (and CI may have two cores), so the budget comes from what this machine
// does: the frame measured at full scale without the cost and with it, and the budget put between
// that and what the cost leaves at the floor, with room on both sides. Then only the cost decides.
test('the phone at full resolution: a pixel cost lowers the render scale, the frames keep to the budget, it climbs back when the cost goes', async () => {
  const page = await openGame('?keepbuffer=1&seed=7&start=kid&autopilot=1');
  try {
    await page.waitFor('document.getElementById("canvas").width === 1170 && document.getElementById("canvas").height === 2532',
      { what: 'a 1170 x 2532 drawing buffer' });
    await page.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
    // A second's budget: nothing this machine does without the cost misses it.
    await page.eval('window.Module._fusebox_set_frame_budget(1000)');
    await page.waitFor('window.Module._fusebox_render_scale() === 1', { timeout: 90000, every: 250, what: 'the full scale without the cost' });
    const bareFrames = await frames(page, 30);
    const bare = median(bareFrames);
    // Climbing back takes windows in which all but one frame keep to the budget.
    const bareHigh = bareFrames[Math.floor(0.9 * bareFrames.length)];
    await page.eval('window.Module._fusebox_set_pixel_cost(64)');
    // The first frames under the cost, still at full scale (a frame over the second's budget
    // would only make the cost look smaller).
    const costly = median(await frames(page, 5));
    // At the floor (0.31) the cost keeps a tenth of its pixels; with room for the machine's noise.
    const atFloor = bare + 0.15 * (costly - bare);
    const budget = Math.max(Math.sqrt(atFloor * costly), 1.3 * bareHigh);
    assert.ok(costly > 1.5 * budget, `the pixel cost must make the frame clearly slower: ${bare.toFixed(1)} ms without (${bareHigh.toFixed(1)} ms at the 90th percentile), ${costly.toFixed(1)} ms with`);
    await page.eval(`window.Module._fusebox_set_frame_budget(${budget})`);
    await page.waitFor('window.Module._fusebox_render_scale() < 0.7', { timeout: 90000, every: 250,
      what: `the scale to drop under the cost (frames ${bare.toFixed(1)} ms without it, ${costly.toFixed(1)} ms with it, budget ${budget.toFixed(1)} ms)` });
    // Settled under the cost: the frames keep to the budget again.
    await sleep(4000);
    const low = await scale(page);
    const settled = await frames(page, 30);
    assert.ok(median(settled) <= budget * 1.15, `frames over the budget of ${budget.toFixed(1)} ms at scale ${low}: ${settled.map((f) => f.toFixed(1)).join(', ')}`);
    await page.screenshot(join(out, 'phone-scaled.png'));
    assert.equal(await page.eval('document.getElementById("canvas").width'), 1170, 'the drawing buffer (and the HUD) stays at full size');
    // The scene on its own canvas under the HUD's, drawn at the scale's size.
    // Read together: no frame runs within one evaluation, so both are the same frame's.
    const [sceneWidth, drawnAt] = await page.eval('[document.getElementById("scene").width, window.Module._fusebox_render_scale()]');
    assert.ok(Math.abs(sceneWidth - 1170 * drawnAt) <= 1, `the scene's canvas is ${sceneWidth} pixels wide at scale ${drawnAt}`);
    await page.eval('window.Module._fusebox_set_pixel_cost(0)');
    await page.waitFor(`window.Module._fusebox_render_scale() >= Math.min(1, ${low} + 0.25)`, { timeout: 120000, every: 250, what: `the scale to climb back from ${low}` });
    assert.deepEqual(page.exceptions, []);
  } finally {
    await page.close();
  }
});

test('a pinned render scale holds whatever the cost, and the match plays at it by touch', async () => {
  const page = await openGame('?keepbuffer=1&seed=7&render-scale=0.5');
  try {
    await sleep(1500);
    const l = await layout(page);
    const [x0, y0, x1, y1] = l.byName.btnKid;
    // The side button, tapped where the program says it is (CSS pixels, origin top left).
    await page.tap((x0 + x1) / 2 / 3, (l.screen[1] - (y0 + y1) / 2) / 3);
    await page.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
    await page.eval('window.Module._fusebox_set_pixel_cost(32)');
    await sleep(3000);
    assert.equal(await scale(page), 0.5);
    const shot = await page.screenshot(join(out, 'phone-pinned-half.png'));
    assert.ok(shot.colours() > 30, 'the scene and the HUD are drawn');
    assert.deepEqual(page.exceptions, []);
  } finally {
    await page.close();
  }
});

test('the layout on the phone upright and sideways, with a notch: menu apart and on screen, the HUD in the safe area', async () => {
  for (const [w, h, insets] of [[390, 844, [0, 34 / 844, 1, 1 - 47 / 844]], [844, 390, [47 / 844, 21 / 390, 1 - 47 / 844, 1]]]) {
    const page = await openGame('?keepbuffer=1&seed=7', { width: w, height: h, scale: 3 });
    try {
      await page.eval(`window.Module._fusebox_set_safe_area(${insets.join(', ')})`);
      await sleep(1500);
      const l = await layout(page);
      const [sw, sh] = l.screen;
      const safe = [insets[0] * sw, insets[1] * sh, insets[2] * sw, insets[3] * sh];
      const what = `${w}x${h} menu`;
      assert.ok(inside(l.byName.title, l.byName.titleBack), `${what}: the title on its banner`);
      expectApartInside(l, ['titleBack', 'btnKid', 'btnDifficulty', 'btnLeft', 'btnRight', 'Settings'], safe, what);
      await page.screenshot(join(out, `phone-menu-${w}x${h}.png`));
      const [x0, y0, x1, y1] = l.byName.btnKid;
      await page.tap((x0 + x1) / 2 / 3, (sh - (y0 + y1) / 2) / 3);
      await page.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
      await sleep(1500);
      const hud = await layout(page);
      // The pause button of a touch screen too, clear of the rest.
      expectApartInside(hud, ['clockBack', 'stageText', 'lblNumKids', 'lblNumRepaired', 'lblScore', 'Pause'], safe, `${w}x${h} HUD`);
      const [px0, py0, px1, py1] = hud.byName.Pause;
      assert.ok(px1 - px0 >= 48 * 3 - 0.5 && py1 - py0 >= 48 * 3 - 0.5, `${w}x${h}: the pause button is ${(px1 - px0) / 3} x ${(py1 - py0) / 3} CSS px`);
      assert.ok(!hud.byName.Settings, 'no Settings button over the match');
      await page.screenshot(join(out, `phone-match-${w}x${h}.png`));
      assert.deepEqual(page.exceptions, []);
    } finally {
      await page.close();
    }
  }
});
