#!/usr/bin/env bash
# Remakes the balance report's pictures in docs/: 1,000 matches per side at Normal, seeds
# 1000..1999, into a scratch report folder; its kid-side heatmap is copied,
# and its page (index.html) is opened in headless Chromium and photographed twice (the top, and
# the table). Needs the release preset built and tools/setup.sh web (node, chromium, the npm
# packages). JOBS (default 4) plays that many matches at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/release/app/fusebox"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for side in kid maniac; do
  "$bin" sim --matches 1000 --seed 1000 --jobs "${JOBS:-4}" --side "$side" --difficulty normal \
    --report "$out/report" >/dev/null
done
cp "$out/report/heatmap-kid-normal.png" "$root/docs/balance-heatmap-kid-normal.png"
cd "$root/tests/web"
REPORT="$out/report/index.html" DOCS="$root/docs" node --input-type=module -e '
import { launch } from "./browser.mjs";
import { pathToFileURL } from "node:url";
const browser = await launch();
try {
  const page = await browser.open(pathToFileURL(process.env.REPORT).href, { width: 1400, height: 1250 });
  if (page.exceptions.length) throw new Error(page.exceptions.join("\n"));
  await page.screenshot(`${process.env.DOCS}/balance-page.png`);
  await page.eval(`document.querySelector("table").scrollIntoView()`);
  await page.resize(1400, 760);
  await page.screenshot(`${process.env.DOCS}/balance-table.png`);
  await page.close();
} finally {
  await browser.close();
}
'
echo docs/balance-heatmap-kid-normal.png docs/balance-page.png docs/balance-table.png
