// The README's pictures of the page on a phone: the menu and a match, upright (390 x 844) and
// sideways (844 x 390), in Debian's headless Chromium at 2 device pixels per CSS pixel, with a
// notch's safe area (47 CSS pixels at the top upright, at the sides sideways).
//
//   node tools/docs/phone_pictures.mjs [--site build/web/site] [--out docs] [--seed 7]
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launch, sleep } from '../../tests/web/browser.mjs';
import { serve } from '../../tests/web/serve.mjs';

const usage = 'usage: node tools/docs/phone_pictures.mjs [--site DIR] [--out DIR] [--seed K]';
function flag(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined || v.startsWith('--')) fail(`--${name} needs a value`);
  return v;
}
function fail(message) {
  console.error(`phone_pictures: ${message}`);
  process.exit(2);
}
if (process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log(usage);
  process.exit(0);
}
for (const a of process.argv.slice(2))
  if (a.startsWith('--') && !['--site', '--out', '--seed'].includes(a)) fail(`unknown option ${a} (try --help)`);
const site = flag('site', 'build/web/site');
const out = flag('out', 'docs');
const seed = Number(flag('seed', 7));
if (!Number.isInteger(seed)) fail('--seed takes a whole number');
if (!existsSync(join(site, 'index.html'))) fail(`no page in ${site}: build the web preset first`);

const shapes = [
  { name: 'portrait', width: 390, height: 844, safe: [0, 34 / 844, 1, 1 - 47 / 844] },
  { name: 'landscape', width: 844, height: 390, safe: [47 / 844, 21 / 390, 1 - 47 / 844, 1] },
];
const server = await serve(site);
const browser = await launch();
try {
  for (const shape of shapes) {
    const page = await browser.open(`${server.url}?keepbuffer=1&seed=${seed}`, { width: shape.width, height: shape.height, scale: 2 });
    await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 180000, what: 'the page loading' });
    if ((await page.eval('window.fuseboxState.phase')) !== 'running') fail(`the page did not run: ${await page.eval('window.fuseboxState.errors.join("; ")')}`);
    await page.eval(`window.Module._fusebox_set_safe_area(${shape.safe.join(', ')})`);
    await sleep(2500);
    await page.screenshot(join(out, `phone-menu-${shape.name}.png`));
    // The side button, where the program's layout puts it.
    const from = await page.eval('window.fuseboxState.log.length');
    await page.eval('window.Module._fusebox_print_layout()');
    const line = await page.waitFor(`window.fuseboxState.log.slice(${from}).find((l) => l.startsWith('UI layout: '))`, { what: 'the layout' });
    const l = JSON.parse(line.slice('UI layout: '.length));
    const b = l.rects.find((r) => r.name === 'btnKid').rect;
    await page.tap((b[0] + b[2]) / 4, (l.screen[1] - (b[1] + b[3]) / 2) / 2);
    await page.waitFor('window.fuseboxState.log.some((l) => l.includes("Analytics: match started"))', { timeout: 30000, what: 'the match' });
    await sleep(4000);
    await page.screenshot(join(out, `phone-match-${shape.name}.png`));
    console.log(`wrote ${join(out, `phone-menu-${shape.name}.png`)} and ${join(out, `phone-match-${shape.name}.png`)}`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
