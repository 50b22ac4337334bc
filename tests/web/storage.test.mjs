// The browser build's own page (build/<preset>/site) in headless Chromium: the sound starts with
// the player's first tap and not before (the browser's rule, enforced here with
// --autoplay-policy=document-user-activation-required, Chromium's own default), and the player's files (the settings, a match's
// replay) live in the browser's persistent storage: a changed setting is still changed after a
// reload, and a finished match's replay is there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launch, sleep } from './browser.mjs';
import { serve } from './serve.mjs';

const site = process.env.FUSEBOX_SITE;
let browser, server;

before(async () => {
  assert.ok(site && existsSync(join(site, 'index.html')), `no page at FUSEBOX_SITE=${site}: build the web preset first`);
  browser = await launch({ extraFlags: ['--autoplay-policy=document-user-activation-required'] });
  server = await serve(site);
});
after(async () => {
  await server?.close();
  await browser?.close();
});

const logHas = (text) => `window.fuseboxState.log.some((l) => l.includes(${JSON.stringify(text)}))`;

async function openGame(page, query) {
  await page.goto(server.url + query);
  await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 120000, what: 'the page loading' });
  assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
  await page.waitFor('window.Module.fuseboxStorage && (window.Module.fuseboxStorage.loaded || window.Module.fuseboxStorage.error)',
    { timeout: 30000, what: 'the storage' });
  assert.equal(await page.eval('window.Module.fuseboxStorage.error'), '');
}

// The player's folder as IDBFS keeps it in IndexedDB: the file names under it, or one file's text.
const folder = '/libsdl/Fusebox/fusebox';
const storedFiles = `new Promise((ok, fail) => {
  const r = indexedDB.open(${JSON.stringify(folder)});
  r.onerror = () => fail(r.error);
  r.onsuccess = () => {
    const db = r.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); ok({}); return; }
    const all = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').openCursor();
    const files = {};
    all.onsuccess = () => {
      const c = all.result;
      if (!c) { db.close(); ok(files); return; }
      if (c.value.contents) files[c.key] = new TextDecoder().decode(c.value.contents);
      c.continue();
    };
    all.onerror = () => fail(all.error);
  };
})`;

async function storedSettings(page) {
  const files = await page.eval(storedFiles);
  const text = files[`${folder}/settings.json`];
  return text ? JSON.parse(text) : null;
}

async function pressM(page) {
  const key = { key: 'm', code: 'KeyM', windowsVirtualKeyCode: 77, nativeVirtualKeyCode: 77 };
  await page.client.Input.dispatchKeyEvent({ type: 'keyDown', text: 'm', ...key });
  await sleep(80);
  await page.client.Input.dispatchKeyEvent({ type: 'keyUp', ...key });
}

test('the sound starts with the first tap and not before', async () => {
  const page = await browser.open();
  try {
    await openGame(page, '?seed=3');
    await page.waitFor('window.Module.fuseboxAudioState && window.Module.fuseboxAudioState() !== "none"',
      { timeout: 30000, what: 'the game to open its sound' });
    await sleep(1500);
    assert.equal(await page.eval('window.Module.fuseboxAudioState()'), 'suspended', 'sound before any gesture');
    // A tap on the turntable's sky, away from every button.
    await page.tap(195, 150);
    await page.waitFor('window.Module.fuseboxAudioState() === "running"', { timeout: 10000, what: 'the sound to start after a tap' });
  } finally {
    await page.close();
  }
});

test('a changed setting is still changed after a reload, and a match leaves its replay', async () => {
  const page = await browser.open();
  try {
    await openGame(page, '?seed=3');
    const before = await storedSettings(page);
    const mutedBefore = before ? before.muted : false;
    await pressM(page);
    await page.waitFor(`(${storedFiles}).then((f) => { const t = f[${JSON.stringify(folder + '/settings.json')}]; return t && JSON.parse(t).muted === ${!mutedBefore}; })`,
      { timeout: 10000, what: 'the muted setting in the storage' });

    // After a reload the game reads the stored file before it starts: a second M turns it back.
    await page.reload();
    await page.waitFor('window.fuseboxState && window.fuseboxState.phase === "running"', { timeout: 120000 });
    await page.waitFor('window.Module.fuseboxStorage && window.Module.fuseboxStorage.loaded', { timeout: 30000 });
    await sleep(500);
    await pressM(page);
    await page.waitFor(`(${storedFiles}).then((f) => { const t = f[${JSON.stringify(folder + '/settings.json')}]; return t && JSON.parse(t).muted === ${mutedBefore}; })`,
      { timeout: 10000, what: 'the muted setting turned back after the reload' });

    // A whole match at coarse frames on autopilot: its replay is written to the storage.
    await openGame(page, '?seed=4&start=kid&autopilot=1&dt=0.25');
    await page.waitFor(logHas('Analytics: match finished'), { timeout: 600000, every: 500, what: 'the end of the match' });
    const replays = await page.waitFor(`(${storedFiles}).then((f) => Object.keys(f).filter((k) => k.startsWith(${JSON.stringify(folder + '/replays/replay-')}) && k.endsWith('.json')).map((k) => f[k]))
      .then((l) => l.length ? l : null)`, { timeout: 10000, what: 'a replay in the storage' });
    const replay = JSON.parse(replays[replays.length - 1]);
    assert.equal(replay.side, 'kid');
    assert.equal(replay.seed, 4);
    assert.ok(replay.result.outcome.length > 0, `a finished match: ${JSON.stringify(replay.result)}`);
  } finally {
    await page.close();
  }
});
