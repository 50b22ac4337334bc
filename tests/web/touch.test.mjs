// The page on a 390 x 844 phone at three device pixels per CSS pixel, played by touch alone, read
// from the UI's own rectangles (Module._fusebox_publish_ui): every control of the menu, the
// settings box, the pause box and the result panel is at least 48 CSS pixels tall and 8 apart,
// with no key named; the player's mark, the maniac's hat and the kid's arrow to the nearest
// generator show; a Russian browser gets Russian words and the settings switch them; the screen
// is kept awake during a match, and again after the tab comes back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { launch, sleep } from './browser.mjs';
import { serve } from './serve.mjs';

const site = process.env.FUSEBOX_SITE;
const out = process.env.FUSEBOX_WEB_OUT || join(tmpdir(), 'fusebox-web-out');
const PHONE = { width: 390, height: 844, scale: 3 };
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

async function openGame(query, options = {}) {
  const page = await browser.open(server.url + query, { ...PHONE, ...options });
  await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 120000, what: 'the page loading' });
  assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
  return page;
}

// What the screen shows now, as the game itself lays it out.
async function ui(page) {
  return page.eval('(Module._fusebox_publish_ui(), window.fuseboxState.ui)');
}
const named = (s, name) => s.ui.find((e) => e.name === name);
const centre = (r) => [r.x + r.w / 2, r.y + r.h / 2];

// Every rectangle at least 48 tall, every two at least 8 apart; a box's own controls also on the
// screen (where the scene's buttons stand on each screen shape is the layout's own test).
function assertThumbSized(rects, what, { onScreen = true } = {}) {
  assert.ok(rects.length > 0, `no ${what} to check`);
  for (const r of rects) {
    assert.ok(r.h >= 48 - 0.01, `${what}: ${r.id || r.name} is ${r.h.toFixed(1)} CSS px tall`);
    if (onScreen)
      assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.w <= PHONE.width + 0.01 && r.y + r.h <= PHONE.height + 0.01,
        `${what}: ${r.id || r.name} leaves the screen: ${JSON.stringify(r)}`);
  }
  for (let i = 0; i < rects.length; ++i)
    for (let j = i + 1; j < rects.length; ++j) {
      const a = rects[i], b = rects[j];
      const gap = Math.max(a.x - (b.x + b.w), b.x - (a.x + a.w), a.y - (b.y + b.h), b.y - (a.y + a.h));
      assert.ok(gap >= 8 - 0.01, `${what}: ${a.id || a.name} and ${b.id || b.name} are ${gap.toFixed(1)} CSS px apart`);
    }
}

function assertNoKeysNamed(controls) {
  for (const c of controls) assert.doesNotMatch(c.caption, /\((Esc|M)\)/, `a key named on a touch screen: ${c.caption}`);
}

async function hideAndShow(page) {
  await page.eval(`(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('blur'));
  })()`);
  await sleep(400);
  await page.eval(`(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('focus'));
  })()`);
  await sleep(400);
}

test('on a touch phone every control is thumb-sized and names no key: menu, settings, pause, result', async () => {
  const page = await openGame('?seed=7');
  try {
    await sleep(1000);
    let s = await ui(page);
    // The menu: the side button, the turntable's arrows, the difficulty and the settings button.
    const menu = ['btnKid', 'btnLeft', 'btnRight', 'btnDifficulty'].map((n) => named(s, n));
    assert.ok(menu.every((e) => e && e.shown), JSON.stringify(menu));
    const settingsButton = s.controls.find((c) => c.id === 'menu.settings');
    assertThumbSized([...menu, settingsButton], 'the menu', { onScreen: false });
    // The result panel's button, laid out while the panel waits hidden.
    assertThumbSized([named(s, 'restart')], 'the result panel', { onScreen: false });

    await page.tap(...centre(settingsButton));
    await page.waitFor('(Module._fusebox_publish_ui(), window.fuseboxState.ui.controls.some((c) => c.id === "settings.close"))',
      { what: 'the settings box' });
    s = await ui(page);
    assert.equal(s.keyboard, false, 'a finger has touched and no key was pressed');
    const settings = s.controls.filter((c) => c.id.startsWith('settings.'));
    assert.ok(settings.length >= 12, settings.map((c) => c.id).join(', '));
    assertThumbSized(settings, 'the settings box');
    assertNoKeysNamed(settings);
    await page.screenshot(join(out, 'phone-settings.png'));
    await page.tap(...centre(settings.find((c) => c.id === 'settings.close')));
    await sleep(500);
    s = await ui(page);
    assert.ok(!s.controls.some((c) => c.id.startsWith('settings.')), 'the box closed');

    await page.tap(...centre(named(s, 'btnKid')));
    await page.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
    await sleep(1000);
    // A phone pauses when it goes away; the pause box comes back with it.
    await hideAndShow(page);
    s = await ui(page);
    const pause = s.controls.filter((c) => c.id.startsWith('pause.'));
    assert.deepEqual(pause.map((c) => c.id), ['pause.continue', 'pause.settings', 'pause.menu', 'pause.quit']);
    assertThumbSized(pause, 'the pause box');
    assertNoKeysNamed(pause);
    await page.screenshot(join(out, 'phone-pause.png'));
    await page.tap(...centre(pause.find((c) => c.id === 'pause.continue')));
    await sleep(500);
    // The match's own pause button (a touch screen has no Escape): thumb-sized, clear of the
    // match display, and it brings the pause box.
    s = await ui(page);
    assert.ok(!s.controls.some((c) => c.id.startsWith('pause.')), 'the pause box closed');
    const pauseButton = s.controls.find((c) => c.id === 'hud.pause');
    assert.ok(pauseButton, `no pause button over the match: ${s.controls.map((c) => c.id).join(', ')}`);
    const hud = ['clockBack', 'lblNumKids', 'lblNumRepaired', 'lblScore', 'stageText'].map((n) => named(s, n));
    assert.ok(hud.every((e) => e && e.shown), JSON.stringify(hud));
    assertThumbSized([pauseButton], 'the pause button');
    for (const e of hud) {
      const gap = Math.max(e.x - (pauseButton.x + pauseButton.w), pauseButton.x - (e.x + e.w), e.y - (pauseButton.y + pauseButton.h), pauseButton.y - (e.y + e.h));
      assert.ok(gap >= 8 - 0.01, `the pause button is ${gap.toFixed(1)} CSS px from ${e.name}`);
    }
    await page.tap(...centre(pauseButton));
    await page.waitFor('(Module._fusebox_publish_ui(), window.fuseboxState.ui.controls.some((c) => c.id === "pause.menu"))',
      { what: 'the pause box after its button' });
    s = await ui(page);
    assert.ok(!s.controls.some((c) => c.id === 'hud.pause'), 'no pause button over the pause box');
    // Its way back to the menu: the turntable and its side button again.
    await page.tap(...centre(s.controls.find((c) => c.id === 'pause.menu')));
    await page.waitFor('(Module._fusebox_publish_ui(), window.fuseboxState.ui.ui.some((e) => e.name === "btnKid" && e.shown))',
      { timeout: 20000, what: 'the menu after the pause box' });
    assert.deepEqual(page.exceptions, []);
  } finally {
    await page.close();
  }
});

test('a first match marks the player, crowns the maniac and points a kid to the nearest generator', async () => {
  const kid = await openGame('?keepbuffer=1&seed=7&start=kid');
  try {
    await kid.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
    await sleep(2000);
    const s = await ui(kid);
    await kid.screenshot(join(out, 'phone-kid-match.png'));
    const player = s.characters.find((c) => c.player);
    assert.ok(player && !player.maniac, JSON.stringify(s.characters));
    const mark = named(s, 'PlayerMark');
    assert.ok(mark && mark.shown && mark.follows === player.name, `the player's mark: ${JSON.stringify(mark)}`);
    assert.ok(Math.abs(mark.x + mark.w / 2 - player.head.x) < mark.w && mark.y + mark.h <= player.head.y,
      `the mark stands over the player's head: ${JSON.stringify(mark)} ${JSON.stringify(player.head)}`);
    // The arrow shows exactly while no unrepaired generator is on screen, and points at the
    // nearest one.
    const onScreen = (p) => p.front && p.x >= 0 && p.x <= s.screen.w && p.y >= 0 && p.y <= s.screen.h;
    const open = s.generators.map((g, i) => ({ ...g, i })).filter((g) => !g.repaired);
    const inSight = open.some((g) => onScreen(g.screen));
    const dist = (g) => Math.hypot(g.world[0] - player.world[0], g.world[1] - player.world[1], g.world[2] - player.world[2]);
    const nearest = open.reduce((a, b) => (dist(b) < dist(a) ? b : a));
    assert.equal(s.guide.shown, !inSight, `the guide ${JSON.stringify(s.guide)} with a generator in sight: ${inSight}`);
    assert.ok(!inSight, 'this seed starts the kid with no generator in sight');
    assert.equal(s.guide.index, nearest.i, `the arrow points at generator ${s.guide.index}, the nearest is ${nearest.i}`);
    const arrow = named(s, 'guideInd');
    assert.ok(arrow && arrow.shown, JSON.stringify(arrow));
  } finally {
    await kid.close();
  }

  const maniac = await openGame('?keepbuffer=1&seed=7&start=maniac');
  try {
    await maniac.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
    await sleep(2000);
    const s = await ui(maniac);
    const picture = await maniac.screenshot(join(out, 'phone-maniac-match.png'));
    const me = s.characters.find((c) => c.player);
    assert.ok(me && me.maniac && me.hat, `the player's maniac wears its hat: ${JSON.stringify(me)}`);
    assert.ok(s.characters.filter((c) => !c.maniac).every((c) => !c.hat), 'no kid wears one');
    assert.equal(named(s, 'PlayerMark').follows, me.name);
    assert.equal(s.guide.shown, false, 'the maniac needs no way to work');
    // The hat is drawn: dark grey where its point falls, on the maniac's red.
    const k = picture.width / s.screen.w;
    let dark = 0;
    for (let dy = -4; dy <= 4; ++dy)
      for (let dx = -4; dx <= 4; ++dx) {
        const [r, g, b] = picture.pixel(Math.round((me.hatPoint.x + dx) * k), Math.round((me.hatPoint.y + dy) * k));
        if (Math.max(r, g, b) < 90 && Math.abs(r - g) < 25) ++dark;
      }
    assert.ok(dark > 20, `the hat's dark grey at its point: ${dark} of 81 pixels`);
  } finally {
    await maniac.close();
  }
});

test('a Russian browser gets Russian words, and the settings switch them', async () => {
  const page = await openGame('?seed=7', { language: 'ru-RU,ru' });
  try {
    await sleep(1000);
    let s = await ui(page);
    assert.equal(s.language, 'ru');
    assert.equal(named(s, 'btnKid_label').words, 'Играть за ребёнка');
    assert.equal(named(s, 'btnKid_label').text, 'Play as a kid', 'the game holds its own words');
    const settingsButton = s.controls.find((c) => c.id === 'menu.settings');
    assert.equal(settingsButton.caption, 'Настройки');
    await page.tap(...centre(settingsButton));
    await page.waitFor('(Module._fusebox_publish_ui(), window.fuseboxState.ui.controls.some((c) => c.id === "settings.language"))',
      { what: 'the settings box' });
    s = await ui(page);
    const language = s.controls.find((c) => c.id === 'settings.language');
    assert.equal(language.caption, 'Язык: Русский');
    await page.tap(...centre(language));
    // The box's captions are those of the last frame drawn: wait for one drawn after the switch.
    await page.waitFor('(Module._fusebox_publish_ui(), window.fuseboxState.ui.controls.some((c) => c.id === "settings.language" && c.caption === "Language: English"))',
      { what: 'the settings box in English' });
    s = await ui(page);
    assert.equal(s.language, 'en');
    assert.equal(named(s, 'btnKid_label').words, 'Play as a kid');
    assert.equal(s.controls.find((c) => c.id === 'settings.language').caption, 'Language: English');
    await page.screenshot(join(out, 'phone-language.png'));
  } finally {
    await page.close();
  }
});

// A stand-in for the device's wake lock that counts what the page asks of it.
const fakeWakeLock = `(() => {
  window.wakeLog = [];
  const sentinel = () => {
    const s = new EventTarget();
    s.released = false;
    s.release = async () => { if (!s.released) { s.released = true; window.wakeLog.push('release'); s.dispatchEvent(new Event('release')); } };
    document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') s.release(); });
    return s;
  };
  Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
    request: async (type) => { window.wakeLog.push('request ' + type); return sentinel(); } } });
})()`;

test('the screen is kept awake during a match, and again after the tab comes back', async () => {
  const page = await openGame('?seed=7', { init: fakeWakeLock });
  try {
    await sleep(500);
    assert.equal(await page.eval('Module.fuseboxAwakeState()'), 'off', 'the menu lets the screen sleep');
    assert.deepEqual(await page.eval('window.wakeLog'), []);
    const s = await ui(page);
    await page.tap(...centre(named(s, 'btnKid')));
    await page.waitFor(logHas('Analytics: match started'), { timeout: 30000, what: 'the match to start' });
    await page.waitFor('Module.fuseboxAwakeState() === "held"', { what: 'the wake lock' });
    assert.deepEqual(await page.eval('window.wakeLog'), ['request screen']);
    await hideAndShow(page);
    await page.waitFor('Module.fuseboxAwakeState() === "held"', { what: 'the wake lock again' });
    assert.deepEqual(await page.eval('window.wakeLog'), ['request screen', 'release', 'request screen']);
  } finally {
    await page.close();
  }
});
