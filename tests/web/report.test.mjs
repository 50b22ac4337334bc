// The balance report's page (`fusebox sim --report DIR`, then DIR/index.html) as a designer
// opens it: straight from the disk in Chromium, every picture drawn, a table per cell, the
// build, seeds and command said, and nothing fetched from anywhere.
// FUSEBOX_REPORT_SHOTS=folder also saves the page's screenshots there (docs/ takes them).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const program = process.env.FUSEBOX_BIN;
let browser, dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'fusebox-report-'));
  for (const side of ['kid', 'maniac'])
    execFileSync(program, ['sim', '--matches', '12', '--jobs', '3', '--seed', '500', '--side', side,
      '--report', join(dir, 'r')], { stdio: 'ignore' });
  execFileSync(program, ['sim', '--matches', '12', '--jobs', '3', '--seed', '500', '--side', 'kid',
    '--difficulty', 'hard', '--json', join(dir, 'hard.jsonl')], { stdio: 'ignore' });
  execFileSync(program, ['sim', '--compare', join(dir, 'r', 'results-kid-normal.jsonl'),
    join(dir, 'hard.jsonl'), '--report', join(dir, 'r')], { stdio: 'ignore' });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function open(file, width = 1400, height = 900) {
  const page = await browser.open(null, { width, height });
  const requests = [];
  await page.client.Network.enable();
  page.client.Network.requestWillBeSent((e) => requests.push(e.request.url));
  const consoleErrors = [];
  page.client.Runtime.consoleAPICalled((e) => { if (e.type === 'error') consoleErrors.push(e.args.map((a) => a.value).join(' ')); });
  await page.goto(pathToFileURL(file).href);
  return { page, requests, consoleErrors };
}

// Every picture decoded at its own size; nothing asked of a network.
async function checkLoaded({ page, requests, consoleErrors }) {
  const images = await page.eval(`[...document.images].map((i) => [i.complete, i.naturalWidth, i.naturalHeight])`);
  assert.ok(images.length > 0);
  for (const [complete, w, h] of images) {
    assert.ok(complete, 'an image did not load');
    assert.ok(w > 300 && h > 200, `an image is ${w} x ${h}`);
  }
  const fetched = requests.filter((u) => !u.startsWith('file:') && !u.startsWith('data:'));
  assert.deepEqual(fetched, []);
  assert.deepEqual(page.exceptions, []);
  assert.deepEqual(consoleErrors, []);
  return images.length;
}

test('the report page shows the chart, both sides\' heatmaps and a table with where they came from', async () => {
  const opened = await open(join(dir, 'r', 'index.html'));
  const { page } = opened;
  assert.equal(await checkLoaded(opened), 7, 'the chart and three maps per side');
  assert.equal(await page.eval(`document.querySelectorAll('table').length`), 1, 'one table for Normal');
  const text = await page.eval('document.body.innerText');
  for (const words of ['Win rate', 'Normal', 'The player as the kid', 'The player as the maniac',
    'Re-catches within 5 s of a release', 'Kids escaped per match', 'seeds 500..511', 'scene Game2',
    '--side maniac', 'events per match', 'Maniac\'s longest still spell'])
    assert.ok(text.includes(words), `the page says "${words}"`);
  // The two heatmaps stand side by side on a wide screen.
  const tops = await page.eval(`[...document.querySelectorAll('.cells img')].map((i) => Math.round(i.getBoundingClientRect().top))`);
  assert.equal(tops.length, 6);
  assert.equal(tops[0], tops[1]);
  const shots = process.env.FUSEBOX_REPORT_SHOTS;
  if (shots) {
    mkdirSync(shots, { recursive: true });
    await page.screenshot(join(shots, 'balance-page.png'));
  }
  await page.close();
});

test('the compare page shows the differences and a difference map', async () => {
  assert.ok(existsSync(join(dir, 'r', 'compare.html')));
  const opened = await open(join(dir, 'r', 'compare.html'));
  assert.equal(await checkLoaded(opened), 1);
  const text = await opened.page.eval('document.body.innerText');
  assert.ok(text.includes("player's win rate"), text.slice(0, 400));
  assert.ok(text.includes('B - A'));
  await opened.page.close();
});
