// The match's frame on a phone in Debian's headless Chromium (SwiftShader, software GL): at the
// phone's full resolution (390 x 844 CSS pixels at 3 device pixels each, a 1170 x 2532 drawing
// buffer) with the automatic render scale, and at 1 device pixel per CSS pixel (drawn at full
// size), in turn in the same run, optionally with the machine kept busy.
//
//   node bench/web/phone_frames.mjs [--site build/web/site] [--seconds 10] [--runs 3] [--seed 3]
//                                   [--busy N] [--width 390] [--height 844] [--dpr 3] [--pin S]
//
// Both play the same match: Game2, the kid side on autopilot, every frame 1/60 s of game time,
// measured from 10 s of game time on. A frame is the time from one animation frame's start to
// the next one's (what the player sees: a frame that misses the display's refresh waits for the
// next), and the share of frames over 20 ms. The render scale in use is sampled through the run.
// --busy N keeps N processes spinning on the CPU through every run (the shared machine's load
// made worse on purpose). Medians with their range over all runs.
import { fork } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, sleep } from '../../tests/web/browser.mjs';
import { serve } from '../../tests/web/serve.mjs';

const usage = `usage: node bench/web/phone_frames.mjs [--site DIR] [--seconds S] [--runs N] [--seed K]
                                       [--busy N] [--width W] [--height H] [--dpr D]
  --site DIR        the built page (build/web/site)
  --seconds S       wall seconds measured per run (10)
  --runs N          runs of each of the two resolutions, in turn (3)
  --seed K          the match's seed (3)
  --busy N          processes kept spinning on the CPU during the runs (0)
  --width, --height the phone's screen in CSS pixels (390 x 844)
  --dpr D           its device pixels per CSS pixel (3)
  --pin S           the phone's render scale pinned at S instead of automatic (0.25 to 1)`;

if (process.argv[2] === '--spin') {
  // One of the busy processes: spins until killed.
  for (;;) Math.sqrt(Math.random());
}

function flag(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined || v.startsWith('--')) fail(`--${name} needs a value`);
  return v;
}
function fail(message) {
  console.error(`phone_frames: ${message}`);
  process.exit(2);
}
if (process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log(usage);
  process.exit(0);
}
const known = new Set(['site', 'seconds', 'runs', 'seed', 'busy', 'width', 'height', 'dpr', 'pin']);
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (!a.startsWith('--')) continue;
  if (!known.has(a.slice(2))) fail(`unknown option ${a} (try --help)`);
}
const site = flag('site', 'build/web/site');
const seconds = Number(flag('seconds', 10));
const runs = Number(flag('runs', 3));
const seed = Number(flag('seed', 3));
const busy = Number(flag('busy', 0));
const width = Number(flag('width', 390));
const height = Number(flag('height', 844));
const dpr = Number(flag('dpr', 3));
const pin = flag('pin', null);
if (pin !== null && !(Number(pin) >= 0.25 && Number(pin) <= 1)) fail('--pin takes a scale from 0.25 to 1');
if (![seconds, runs, width, height, dpr].every((n) => Number.isFinite(n) && n > 0)) fail('seconds, runs and sizes must be positive numbers');
if (!Number.isInteger(seed)) fail('--seed takes a whole number');
if (!Number.isInteger(busy) || busy < 0 || busy > 64) fail('--busy takes a whole number from 0 to 64');
if (!existsSync(join(site, 'index.html'))) fail(`no page in ${site}: build the web preset first`);

const kDt = 1 / 60;
const kWarmSeconds = 10;

// The start of every animation frame the page gets, from its first script on.
const probe = `(() => {
  const raf = window.requestAnimationFrame.bind(window);
  window.__starts = [];
  window.requestAnimationFrame = (cb) => raf((t) => { window.__starts.push(performance.now()); cb(t); });
})()`;
const gameClock = `(() => { const l = window.fuseboxState.log; for (let i = l.length - 1; i >= 0; --i) { const m = /^[IWE] +(\\d+\\.\\d+)  /.exec(l[i]); if (m) return Number(m[1]); } return -1; })()`;

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const range = (xs) => `${quantile(xs, 0.5).toFixed(2)} (${Math.min(...xs).toFixed(2)} to ${Math.max(...xs).toFixed(2)})`;

const spinners = [];
for (let i = 0; i < busy; ++i) spinners.push(fork(fileURLToPath(import.meta.url), ['--spin'], { stdio: 'ignore' }));

const configs = [
  { name: `${width}x${height}x${dpr} (${pin === null ? 'automatic scale' : `scale ${pin}`})`, scale: dpr, query: pin === null ? '' : `&render-scale=${pin}` },
  // One device pixel per CSS pixel, drawn at full size: the frame the phone's should match.
  { name: `${width}x${height}x1 (scale 1)`, scale: 1, query: '&render-scale=1' },
];
const results = configs.map(() => ({ medians: [], p95s: [], late: [], scales: [] }));
const server = await serve(site);
const browser = await launch();
try {
  for (let run = 0; run < runs; ++run)
    for (let c = 0; c < configs.length; ++c) {
      // The two in turn, so that a busy spell of the shared machine falls on both.
      const cfg = configs[c];
      const page = await browser.open(null, { width, height, scale: cfg.scale });
      await page.client.Page.addScriptToEvaluateOnNewDocument({ source: probe });
      await page.goto(`${server.url}?seed=${seed}&start=kid&autopilot=1&dt=${kDt}${cfg.query}`);
      await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 180000, what: 'the page loading' });
      if ((await page.eval('window.fuseboxState.phase')) !== 'running') throw new Error(`the page did not run: ${await page.eval('window.fuseboxState.errors.join("; ")')}`);
      await page.waitFor(`${gameClock} >= ${kWarmSeconds}`, { timeout: 600000, every: 250, what: `${kWarmSeconds} s of game time` });
      const from = await page.eval('window.__starts.length');
      const scales = [];
      const end = Date.now() + seconds * 1000;
      while (Date.now() < end) {
        scales.push(await page.eval('window.Module._fusebox_render_scale()'));
        await sleep(250);
      }
      const starts = await page.eval(`window.__starts.slice(${from})`);
      const frames = [];
      for (let i = 1; i < starts.length; ++i) frames.push(starts[i] - starts[i - 1]);
      const r = results[c];
      r.medians.push(quantile(frames, 0.5));
      r.p95s.push(quantile(frames, 0.95));
      r.late.push((100 * frames.filter((f) => f > 20).length) / frames.length);
      r.scales.push(quantile(scales, 0.5));
      console.log(`run ${run + 1} ${cfg.name}: median ${quantile(frames, 0.5).toFixed(2)} ms, p95 ${quantile(frames, 0.95).toFixed(2)} ms, ` +
        `${r.late.at(-1).toFixed(1)} % over 20 ms, ${frames.length} frames, render scale ${Math.min(...scales).toFixed(2)} to ${Math.max(...scales).toFixed(2)}`);
      await page.close();
    }
} finally {
  await browser.close();
  await server.close();
  for (const s of spinners) s.kill();
}

console.log(`\nGame2, seed ${seed}, kid on autopilot, dt 1/60 s, ${runs} runs of ${seconds} s from ${kWarmSeconds} s of game time, ${busy} busy processes`);
console.log('medians over the runs, with their range (ms; scale: the render scale sampled every 250 ms)');
for (let c = 0; c < configs.length; ++c) {
  const r = results[c];
  console.log(`${configs[c].name.padEnd(34)} frame median ${range(r.medians)}  p95 ${range(r.p95s)}  over 20 ms ${range(r.late)} %  scale ${range(r.scales)}`);
}
