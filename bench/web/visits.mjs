// A phone's first and repeat visit to the site as `fusebox serve` sends it: the time until the
// start menu is drawn and takes a tap, and the bytes that came over the network, in Debian's
// headless Chromium throttled the way Lighthouse models a phone (150 ms round trip, 1.6 Mbit/s
// down, 750 kbit/s up, the CPU slowed 4 times), on a 390 x 844 screen at 3 device pixels per
// CSS pixel, touch only.
//
//   node bench/web/visits.mjs [--site build/web/site] [--program build/release/app/fusebox]
//                             [--runs 5] [--latency 150] [--down 1600] [--cpu 4] [--against DIR]
//                             [--detail]
//
// --against DIR measures another site (an older build's) in turn with --site, run by run, both
// served by the same program: A and B in the same conditions. A page without the ready mark
// counts as ready when its loading screen is gone (read every 50 ms).
// Each run is a new browser with an empty profile (a cold cache): the first visit, then, once
// the service worker has the site, a second visit in the same browser. "Ready" is the moment
// the program tells the page it has drawn its first frame, the start menu, and the page hides its
// loading screen: the buttons answer from then on (window.fuseboxState.readyAt, from the
// navigation's start). Medians with their range over the runs. --detail prints, per visit, when each file
// began, when its first and last bytes came and its bytes as sent (the page's resource timing),
// and the page's own marks of its start-up (fusebox:program-compiled, fusebox:downloads,
// fusebox:instantiated, fusebox:runtime, fusebox:menu), all from the navigation's start.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../../tests/web/browser.mjs';

const usage = `usage: node bench/web/visits.mjs [--site DIR] [--program FUSEBOX] [--runs N]
                                  [--latency MS] [--down KBIT] [--cpu RATE]
  --site DIR        the built site (build/web/site)
  --program PATH    the desktop fusebox that serves it (build/release/app/fusebox)
  --runs N          browsers started anew, each a first and a repeat visit (5)
  --latency MS      round trip added to every request (150)
  --down KBIT       download speed in kbit/s (1600; upload is 750)
  --cpu RATE        CPU slow-down (4)
  --against DIR     another site measured in turn with --site (an older build's)
  --detail          each visit's files and start-up moments, as they came`;

function fail(message) {
  console.error(`visits: ${message}`);
  process.exit(2);
}
const args = process.argv.slice(2);
const detail = args.includes('--detail');
if (detail) args.splice(args.indexOf('--detail'), 1);
if (args.includes('--help') || args.includes('-h')) {
  console.log(usage);
  process.exit(0);
}
const options = { site: 'build/web/site', program: 'build/release/app/fusebox', runs: '5', latency: '150', down: '1600', cpu: '4', against: '' };
for (let i = 0; i < args.length; i += 2) {
  const name = args[i].replace(/^--/, '');
  if (!args[i].startsWith('--') || !(name in options)) fail(`unknown option ${args[i]} (try --help)`);
  if (args[i + 1] === undefined || args[i + 1].startsWith('--')) fail(`${args[i]} needs a value`);
  options[name] = args[i + 1];
}
const runs = Number(options.runs), latency = Number(options.latency), down = Number(options.down), cpu = Number(options.cpu);
if (!Number.isInteger(runs) || runs < 1) fail('--runs takes a whole number >= 1');
if (![latency, down, cpu].every((n) => Number.isFinite(n) && n >= 0) || down === 0 || cpu < 1) fail('--latency, --down and --cpu take positive numbers (--cpu >= 1)');
if (!existsSync(join(options.site, 'index.html'))) fail(`no site in ${options.site}: build the web preset first`);
if (options.against && !existsSync(join(options.against, 'index.html'))) fail(`no site in ${options.against}`);
if (!existsSync(options.program)) fail(`no ${options.program}: build the release preset first`);

async function startServer(dir) {
  const child = spawn(options.program, ['serve', '--port', '0', '--dir', dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok, bad) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
      if (m) ok(m[1]);
    });
    child.once('exit', (code) => bad(new Error(`fusebox serve exited (${code})`)));
  });
  child.stdout.resume();
  return { url, close: () => new Promise((ok) => { child.once('exit', ok); child.kill('SIGTERM'); }) };
}

// One visit in `page`: navigates, waits for the menu, returns the time and the bytes.
async function visit(page, url) {
  const { Network } = page.client;
  let bytes = 0, requests = 0;
  const counted = (e) => { bytes += e.encodedDataLength; ++requests; };
  Network.loadingFinished(counted);
  await page.client.Page.navigate({ url });
  const menu = 'window.fuseboxState && (window.fuseboxState.readyAt > 0 || window.fuseboxState.phase === "failed" || ' +
    '(window.fuseboxState.phase === "running" && document.getElementById("loading").hidden))';
  await page.waitFor(menu, { timeout: 300000, every: 50, what: 'the start menu' });
  const result = await page.eval('({ readyAt: window.fuseboxState.readyAt || (window.fuseboxState.phase === "running" ? performance.now() : 0), errors: window.fuseboxState.errors })');
  if (!(result.readyAt > 0)) throw new Error(`the page failed: ${result.errors.join('; ')}`);
  Network.loadingFinished(() => {});
  // Requests still finishing after the menu (the service worker's copy) are not the visit's.
  const out = { ms: result.readyAt, bytes, requests };
  if (detail) out.timeline = await page.eval(timeline);
  return out;
}

// The visit as the page saw it: its files (the navigation, then each resource: start, first
// byte, end, bytes as sent, from the navigation's start) and its start-up marks.
const timeline = `(() => {
  const short = (u) => new URL(u).pathname.replace(/^.*\\//, '') || '/';
  const lines = [];
  for (const e of [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')])
    lines.push({ at: e.startTime, text: short(e.name).padEnd(34) + ' ' + [e.startTime, e.responseStart, e.responseEnd].map((t) => (t / 1000).toFixed(2).padStart(6)).join(' ') +
      ' s ' + (e.transferSize / 1000).toFixed(1).padStart(7) + ' KB' + (e.deliveryType ? ' (' + e.deliveryType + ')' : '') });
  for (const m of performance.getEntriesByType('mark'))
    if (m.name.startsWith('fusebox:')) lines.push({ at: m.startTime, text: m.name.padEnd(34) + ' ' + (m.startTime / 1000).toFixed(2).padStart(6) + ' s' });
  lines.sort((a, b) => a.at - b.at);
  return ['file or mark                       start  first    end (s)   sent', ...lines.map((l) => l.text)].join('\\n');
})()`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (xs) => `${(median(xs) / 1000).toFixed(2)} s (range ${(Math.min(...xs) / 1000).toFixed(2)} to ${(Math.max(...xs) / 1000).toFixed(2)})`;
const kb = (xs) => `${(median(xs) / 1000).toFixed(0)} KB (range ${(Math.min(...xs) / 1000).toFixed(0)} to ${(Math.max(...xs) / 1000).toFixed(0)})`;

// One run on `url`: a new browser, the first visit, then the repeat once the service worker
// (where the site has one) holds the site.
async function run(url) {
  const browser = await launch();
  try {
    const page = await browser.open(null, { width: 390, height: 844, scale: 3 });
    const { Network, Emulation } = page.client;
    await Network.enable();
    await Network.emulateNetworkConditions({ offline: false, latency, downloadThroughput: (down * 1000) / 8, uploadThroughput: (750 * 1000) / 8 });
    await Emulation.setCPUThrottlingRate({ rate: cpu });
    const a = await visit(page, url);
    if (await page.eval('"serviceWorker" in navigator && !!document.querySelector("link[rel=manifest]")')) {
      await page.waitFor('navigator.serviceWorker.controller !== null && window.fuseboxUpdates && window.fuseboxUpdates.worker === "registered"',
        { timeout: 300000, what: 'the service worker' });
      await page.eval('navigator.serviceWorker.ready.then(() => true)');
    }
    const b = await visit(page, url);
    await page.close();
    return [a, b];
  } finally {
    await browser.close();
  }
}

const line = (name, a, b) => `${name}: first visit ${(a.ms / 1000).toFixed(2)} s, ${(a.bytes / 1000).toFixed(0)} KB in ${a.requests} requests; ` +
  `repeat ${(b.ms / 1000).toFixed(2)} s, ${(b.bytes / 1000).toFixed(1)} KB in ${b.requests} requests`;
const sites = [['site', options.site]];
if (options.against) sites.push(['against', options.against]);
const servers = [];
for (const [, dir] of sites) servers.push(await startServer(dir));
const results = sites.map(() => ({ first: [], repeat: [] }));
try {
  for (let r = 1; r <= runs; ++r) {
    for (let i = 0; i < sites.length; ++i) {
      const [a, b] = await run(servers[i].url);
      results[i].first.push(a);
      results[i].repeat.push(b);
      console.log(`run ${r}, ${line(sites[i][0] === 'site' ? options.site : options.against, a, b)}`);
      if (detail) console.log(`first visit:\n${a.timeline}\nrepeat visit:\n${b.timeline}\n`);
    }
  }
} finally {
  for (const s of servers) await s.close();
}
console.log(`\n${runs} runs, ${latency} ms round trip, ${down} kbit/s down, CPU / ${cpu}, 390 x 844 x 3, cold cache each run:`);
sites.forEach(([, dir], i) => {
  const { first, repeat } = results[i];
  console.log(`${dir}:`);
  console.log(`  first visit to the menu:  ${ms(first.map((x) => x.ms))}, ${kb(first.map((x) => x.bytes))} over the network`);
  console.log(`  repeat visit to the menu: ${ms(repeat.map((x) => x.ms))}, ${kb(repeat.map((x) => x.bytes))} over the network`);
});
