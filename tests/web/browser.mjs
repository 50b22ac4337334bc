// Debian's headless Chromium, driven through the DevTools protocol: a phone-sized page, touch
// input, screenshots decoded for pixel checks. Never downloads a browser: it runs the chromium on
// PATH (or FUSEBOX_CHROMIUM).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import CDP from 'chrome-remote-interface';
import { PNG } from 'pngjs';

export function findChromium() {
  if (process.env.FUSEBOX_CHROMIUM) return process.env.FUSEBOX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH: run tools/setup.sh web');
}

// Flags for a quiet, repeatable browser that draws WebGL in software.
export function chromiumFlags(userDataDir, extra = []) {
  const flags = [
    '--headless',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-quic',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-extensions',
    '--disable-default-apps',
    '--mute-audio',
    // A hidden headless tab must keep its animation frames and timers.
    '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows',
    `--user-data-dir=${userDataDir}`,
    '--remote-debugging-address=127.0.0.1',
    '--remote-debugging-port=0',
  ];
  // The sandbox cannot start as root; anyone else keeps it.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return flags.concat(extra);
}

export async function launch({ extraFlags = [] } = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'fusebox-chromium-'));
  const child = spawn(findChromium(), chromiumFlags(userDataDir, extraFlags).concat(['about:blank']), {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  const port = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`chromium did not start in 30 s:\n${stderr}`)), 30000);
    child.stderr.on('data', (d) => {
      stderr += d;
      const m = /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//.exec(stderr);
      if (m) {
        clearTimeout(timer);
        ok(Number(m[1]));
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`chromium exited (${code}) before it listened:\n${stderr}`));
    });
  });
  child.stderr.resume();
  const browser = {
    port,
    async close() {
      if (child.exitCode === null) {
        const exited = new Promise((ok) => child.once('exit', ok));
        // Asked first, so that it shuts its helper processes down before it goes.
        try {
          const c = await CDP({ port });
          await c.Browser.close();
          await c.close().catch(() => {});
        } catch {
          child.kill('SIGTERM');
        }
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      // Its helper processes may still be writing the profile for a moment.
      try {
        rmSync(userDataDir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch (e) {
        console.warn(`left ${userDataDir} behind: ${e.message}`);
      }
    },
    // A new tab the size of a phone screen (CSS pixels) at `scale` device pixels each, with touch.
    // `language` is the browser's language list ("ru-RU,ru"); `init` a script run in every
    // document before the page's own (to stand in for a device's API).
    async open(url, { width = 390, height = 844, scale = 1, language = null, init = null } = {}) {
      const target = await CDP.New({ port, url: 'about:blank' });
      const client = await CDP({ port, target });
      return makePage(client, target, port, url, { width, height, scale }, { language, init });
    },
  };
  return browser;
}

async function makePage(client, target, port, url, size, { language = null, init = null } = {}) {
  const { Page, Runtime, Emulation, Input } = client;
  const console_ = [];
  const exceptions = [];
  Runtime.consoleAPICalled((e) => console_.push(e.args.map((a) => a.value ?? a.description ?? '').join(' ')));
  Runtime.exceptionThrown((e) => exceptions.push(e.exceptionDetails.exception?.description || e.exceptionDetails.text));
  await Promise.all([Page.enable(), Runtime.enable()]);
  const page = {
    client,
    console: console_,
    exceptions,
    size,
    async resize(width, height, scale = size.scale) {
      size = page.size = { width, height, scale };
      await Emulation.setDeviceMetricsOverride({ width, height, deviceScaleFactor: scale, mobile: true });
    },
    async goto(address) {
      const loaded = Page.loadEventFired();
      await Page.navigate({ url: address });
      await loaded;
    },
    async reload() {
      const loaded = Page.loadEventFired();
      await Page.reload({ ignoreCache: true });
      await loaded;
    },
    // The value of a page expression (awaited when it is a promise).
    async eval(expression) {
      const r = await Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    },
    // Polls `expression` until it is truthy; returns its value.
    async waitFor(expression, { timeout = 60000, every = 100, what = expression } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const v = await page.eval(expression);
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
        await sleep(every);
      }
    },
    // One finger: down at (x, y) in CSS pixels, held for `holdMs`, up.
    async tap(x, y, holdMs = 120) {
      await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
      await sleep(holdMs);
      await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    },
    // One finger from `from` to `to` in `steps` moves over `ms`, then held there for `holdMs`
    // before it lifts (a held finger keeps steering).
    async drag(from, to, { steps = 10, ms = 300, holdMs = 0 } = {}) {
      await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [{ x: from[0], y: from[1], id: 1 }] });
      for (let i = 1; i <= steps; ++i) {
        const t = i / steps;
        const x = from[0] + (to[0] - from[0]) * t;
        const y = from[1] + (to[1] - from[1]) * t;
        await sleep(ms / steps);
        await Input.dispatchTouchEvent({ type: 'touchMove', touchPoints: [{ x, y, id: 1 }] });
      }
      if (holdMs) await sleep(holdMs);
      await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    },
    // A screenshot of the viewport, written to `file` (a PNG) and decoded.
    async screenshot(file) {
      const { data } = await Page.captureScreenshot({ format: 'png' });
      const bytes = Buffer.from(data, 'base64');
      if (file) {
        mkdirSync(dirname(file), { recursive: true });
        writeFileSync(file, bytes);
      }
      return new Picture(PNG.sync.read(bytes));
    },
    async close() {
      await client.close();
      await CDP.Close({ port, id: target.id });
    },
  };
  await page.resize(size.width, size.height, size.scale);
  await Emulation.setTouchEmulationEnabled({ enabled: true, maxTouchPoints: 5 });
  if (language) {
    const { userAgent } = await client.Browser.getVersion();
    await Emulation.setUserAgentOverride({ userAgent, acceptLanguage: language });
  }
  if (init) await Page.addScriptToEvaluateOnNewDocument({ source: init });
  if (url) await page.goto(url);
  return page;
}

// A decoded screenshot with the counts the tests check.
export class Picture {
  constructor(png) {
    this.width = png.width;
    this.height = png.height;
    this.data = png.data;
  }
  pixel(x, y) {
    const i = (y * this.width + x) * 4;
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }
  // How many pixels of the rectangle [x0, x1) x [y0, y1) (fractions of the picture) pass `test`.
  count(test, [x0, y0, x1, y1] = [0, 0, 1, 1]) {
    let n = 0;
    const xa = Math.floor(x0 * this.width), xb = Math.floor(x1 * this.width);
    const ya = Math.floor(y0 * this.height), yb = Math.floor(y1 * this.height);
    for (let y = ya; y < yb; ++y) for (let x = xa; x < xb; ++x) if (test(...this.pixel(x, y))) ++n;
    return n;
  }
  area([x0, y0, x1, y1] = [0, 0, 1, 1]) {
    return (Math.floor(x1 * this.width) - Math.floor(x0 * this.width)) * (Math.floor(y1 * this.height) - Math.floor(y0 * this.height));
  }
  // Distinct colours, coarsely binned: a black or flat picture has one or two.
  colours(region) {
    const seen = new Set();
    this.count((r, g, b) => {
      seen.add(((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      return false;
    }, region);
    return seen.size;
  }
  // Fraction of pixels in `region` that differ from `other` by more than `threshold` in a channel.
  differenceFrom(other, region = [0, 0, 1, 1], threshold = 40) {
    let n = 0;
    const total = this.area(region);
    const xa = Math.floor(region[0] * this.width), xb = Math.floor(region[2] * this.width);
    const ya = Math.floor(region[1] * this.height), yb = Math.floor(region[3] * this.height);
    for (let y = ya; y < yb; ++y)
      for (let x = xa; x < xb; ++x) {
        const a = this.pixel(x, y), b = other.pixel(x, y);
        if (Math.abs(a[0] - b[0]) > threshold || Math.abs(a[1] - b[1]) > threshold || Math.abs(a[2] - b[2]) > threshold) ++n;
      }
    return n / total;
  }
}

export function sleep(ms) {
  return new Promise((ok) => setTimeout(ok, ms));
}
