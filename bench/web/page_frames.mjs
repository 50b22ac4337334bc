// The page's cost in Debian's headless Chromium (SwiftShader, software GL): time to the first
// game frame, and the frame time during an autopiloted match, against the native window's frame
// under llvmpipe (bench/bench_render) on the same machine. Also the download: wasm, js and data
// sizes, raw and gzipped.
//
//   node bench/web/page_frames.mjs [--site build/web/site] [--width 1280] [--height 720]
//                                  [--seconds 10] [--runs 3]
//
// Frame time here is the time the page spends in each animation-frame callback (the game's
// whole frame: input, simulation, drawing calls) and the interval between callbacks; medians
// with their range over all runs.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { launch, sleep } from '../../tests/web/browser.mjs';
import { serve } from '../../tests/web/serve.mjs';

function flag(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined) throw new Error(`--${name} needs a value`);
  return v;
}
if (process.argv.includes('--help')) {
  console.log('usage: node bench/web/page_frames.mjs [--site DIR] [--width W] [--height H] [--seconds S] [--runs N]');
  process.exit(0);
}
const site = flag('site', 'build/web/site');
const width = Number(flag('width', 1280));
const height = Number(flag('height', 720));
const seconds = Number(flag('seconds', 10));
const runs = Number(flag('runs', 3));
if (![width, height, seconds, runs].every((n) => Number.isFinite(n) && n > 0)) throw new Error('sizes, seconds and runs must be positive numbers');

// Times every animation-frame callback of the page from its first script on.
const probe = `(() => {
  const raf = window.requestAnimationFrame.bind(window);
  window.__frames = [];
  window.__start = performance.timeOrigin;
  window.requestAnimationFrame = (cb) => raf((t) => {
    const a = performance.now();
    cb(t);
    window.__frames.push([a, performance.now() - a]);
  });
})()`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const fmt = (xs) => `${median(xs).toFixed(2)} ms (range ${Math.min(...xs).toFixed(2)} to ${Math.max(...xs).toFixed(2)})`;

const sizes = {};
for (const f of readdirSync(site)) {
  const p = join(site, f);
  if (!statSync(p).isFile()) continue;
  const bytes = readFileSync(p);
  sizes[f] = { raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
}

const server = await serve(site);
const browser = await launch();
const firstFrames = [], costs = [], intervals = [];
try {
  for (let run = 0; run < runs; ++run) {
    const page = await browser.open(null, { width, height, scale: 1 });
    await page.client.Page.addScriptToEvaluateOnNewDocument({ source: probe });
    await page.goto(`${server.url}?seed=${run + 1}&start=kid&autopilot=1`);
    await page.waitFor('window.fuseboxState && window.fuseboxState.phase === "running" && window.__frames.length > 0', { timeout: 120000 });
    // The first frame the game drew, from the start of the navigation.
    firstFrames.push(await page.eval('window.__frames[0][0]'));
    await page.waitFor('window.fuseboxState.log.some((l) => l.includes("Analytics: match started"))', { timeout: 60000 });
    await sleep(1000);
    const from = await page.eval('window.__frames.length');
    await sleep(seconds * 1000);
    const frames = await page.eval(`window.__frames.slice(${from})`);
    for (let i = 0; i < frames.length; ++i) {
      costs.push(frames[i][1]);
      if (i > 0) intervals.push(frames[i][0] - frames[i - 1][0]);
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}

console.log(`page ${width}x${height}, ${runs} runs of ${seconds} s of an autopiloted match (seeds 1..${runs})`);
console.log(`time to first frame: ${fmt(firstFrames)}`);
console.log(`frame callback:      ${fmt(costs)}  over ${costs.length} frames`);
console.log(`frame interval:      ${fmt(intervals)}`);
for (const [f, s] of Object.entries(sizes))
  console.log(`${f.padEnd(12)} ${(s.raw / 1048576).toFixed(2)} MB, ${(s.gzip / 1048576).toFixed(2)} MB gzipped`);
