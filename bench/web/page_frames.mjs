// The page's cost in Debian's headless Chromium (SwiftShader, software GL): time to the first
// game frame, and the frame time during an autopiloted match, against the native window's frame
// under llvmpipe (bench/bench_render, BM_Game2Frame at the game's default 1024-texel shadows) on
// the same machine, the two run in turn. Also the download: wasm, js and data, raw and gzipped.
//
//   node bench/web/page_frames.mjs [--site build/web/site] [--native build/release/bench/bench_render]
//                                  [--width 1280] [--height 720] [--seconds 10] [--runs 3] [--seed 3]
//
// Both play the same match: Game2, seed 3, the kid side on autopilot, every frame 1/60 s of game
// time, measured from 10 s of game time on (bench_render plays its first 600 frames undrawn).
// The page's frame is the time spent in one animation-frame callback (the game's whole frame:
// input, simulation, drawing calls) up to a WebGL finish(), so that it covers the drawing too,
// as bench_render's glFinish does; the interval between callbacks is printed beside it. Medians
// with their range over all runs. Without --native only the page is measured.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { launch, sleep } from '../../tests/web/browser.mjs';
import { serve } from '../../tests/web/serve.mjs';

const usage = `usage: node bench/web/page_frames.mjs [--site DIR] [--native BENCH_RENDER] [--width W] [--height H]
                                      [--seconds S] [--runs N] [--seed K]
  --site DIR        the built page (build/web/site)
  --native PATH     bench_render of a desktop build, run in turn with the page (needs xvfb-run)
  --width, --height the page's and the native window's size in pixels (1280 x 720; bench_render
                    is fixed at 1280 x 720, so --native needs those)
  --seconds S       wall seconds measured per page run (10)
  --runs N          runs of each (3)
  --seed K          the match's seed (3, as bench_render's)`;

function flag(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined || v.startsWith('--')) fail(`--${name} needs a value`);
  return v;
}
function fail(message) {
  console.error(`page_frames: ${message}`);
  process.exit(2);
}
if (process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log(usage);
  process.exit(0);
}
const known = new Set(['site', 'native', 'width', 'height', 'seconds', 'runs', 'seed']);
for (const a of process.argv.slice(2)) {
  if (a.startsWith('--') && !known.has(a.slice(2))) fail(`unknown option ${a} (try --help)`);
}
const site = flag('site', 'build/web/site');
const native = flag('native', null);
const width = Number(flag('width', 1280));
const height = Number(flag('height', 720));
const seconds = Number(flag('seconds', 10));
const runs = Number(flag('runs', 3));
const seed = Number(flag('seed', 3));
if (![width, height, seconds, runs].every((n) => Number.isFinite(n) && n > 0)) fail('sizes, seconds and runs must be positive numbers');
if (!Number.isInteger(seed)) fail('--seed takes a whole number');
if (!existsSync(join(site, 'index.html'))) fail(`no page in ${site}: build the web preset first`);
if (native && !existsSync(native)) fail(`no ${native}: build the release preset first`);
if (native && (width !== 1280 || height !== 720)) fail('--native measures 1280 x 720 only');

const kDt = 1 / 60;
const kWarmSeconds = 10;  // bench_render's 600 undrawn frames

// Times every animation-frame callback of the page from its first script on, up to a finish()
// of the game's WebGL context.
const probe = `(() => {
  const raf = window.requestAnimationFrame.bind(window);
  window.__frames = [];
  let gl = null;
  window.requestAnimationFrame = (cb) => raf((t) => {
    const a = performance.now();
    cb(t);
    if (!gl) { const c = document.getElementById('canvas'); gl = c && c.width > 0 ? c.getContext('webgl2') : null; }
    if (gl) gl.finish();
    window.__frames.push([a, performance.now() - a]);
  });
})()`;
// The game clock of the last log line ("I    12.35  text").
const gameClock = `(() => { const l = window.fuseboxState.log; for (let i = l.length - 1; i >= 0; --i) { const m = /^[IWE] +(\\d+\\.\\d+)  /.exec(l[i]); if (m) return Number(m[1]); } return -1; })()`;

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

// One run of the native frame: bench_render's BM_Game2Frame/1024 under Xvfb; ms per frame.
function nativeRun() {
  const out = execFileSync('xvfb-run', ['-a', '-s', `-screen 0 ${width}x${height}x24`, native,
    '--benchmark_filter=^BM_Game2Frame/1024/', '--benchmark_format=json'],
  { encoding: 'utf8', env: { ...process.env, LP_NUM_THREADS: process.env.LP_NUM_THREADS || '2' }, stdio: ['ignore', 'pipe', 'inherit'] });
  const row = JSON.parse(out).benchmarks.find((b) => b.name.startsWith('BM_Game2Frame/1024/'));
  if (!row || row.error_occurred) throw new Error(`bench_render gave no frame time: ${row ? row.error_message : out}`);
  return row.real_time;  // its unit is ms
}

const server = await serve(site);
const browser = await launch();
const firstFrames = [], costs = [], intervals = [], runMedians = [], nativeMs = [];
try {
  for (let run = 0; run < runs; ++run) {
    // A and B in turn, so that a busy spell of the shared machine falls on both.
    if (native) {
      nativeMs.push(nativeRun());
      console.log(`run ${run + 1}: native ${nativeMs.at(-1).toFixed(2)} ms per frame`);
    }
    const page = await browser.open(null, { width, height, scale: 1 });
    await page.client.Page.addScriptToEvaluateOnNewDocument({ source: probe });
    await page.goto(`${server.url}?seed=${seed}&start=kid&autopilot=1&dt=${kDt}`);
    await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading" && window.__frames.length > 0', { timeout: 180000, what: 'the first frame' });
    if ((await page.eval('window.fuseboxState.phase')) !== 'running') throw new Error(`the page did not run: ${await page.eval('window.fuseboxState.errors.join("; ")')}`);
    // The first frame the game drew, from the start of the navigation.
    firstFrames.push(await page.eval('window.__frames[0][0]'));
    await page.waitFor(`${gameClock} >= ${kWarmSeconds}`, { timeout: 600000, every: 250, what: `${kWarmSeconds} s of game time` });
    const from = await page.eval('window.__frames.length');
    await sleep(seconds * 1000);
    const frames = await page.eval(`window.__frames.slice(${from})`);
    const mine = frames.map((f) => f[1]);
    costs.push(...mine);
    for (let i = 1; i < frames.length; ++i) intervals.push(frames[i][0] - frames[i - 1][0]);
    runMedians.push(median(mine));
    console.log(`run ${run + 1}: page ${median(mine).toFixed(2)} ms per frame (median of ${frames.length})`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}

console.log(`\npage ${width}x${height}, seed ${seed}, kid on autopilot, dt 1/60 s, ${runs} runs of ${seconds} s from ${kWarmSeconds} s of game time`);
console.log(`time to first frame:  ${fmt(firstFrames)}  (from navigation)`);
console.log(`page frame:           ${fmt(costs)}  over ${costs.length} frames; run medians ${fmt(runMedians)}`);
console.log(`page frame interval:  ${fmt(intervals)}`);
if (native) {
  console.log(`native frame:         ${fmt(nativeMs)}  (bench_render BM_Game2Frame/1024, ${runs} runs)`);
  const ratios = runMedians.map((p, i) => p / nativeMs[i]);
  console.log(`page / native:        ${median(ratios).toFixed(2)}x (range ${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)}, run by run)`);
}
for (const [f, s] of Object.entries(sizes))
  console.log(`${f.padEnd(12)} ${s.raw.toLocaleString('en')} B (${(s.raw / 1048576).toFixed(2)} MiB), ${s.gzip.toLocaleString('en')} B gzipped (${(s.gzip / 1048576).toFixed(2)} MiB)`);
