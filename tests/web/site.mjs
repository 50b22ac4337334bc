// Puts together a page from web/shell.html and web/page.js the way web/CMakeLists.txt and
// emscripten do, around any game script: the page's tests run it around a stand-in.
import { readFileSync, writeFileSync, mkdtempSync, copyFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export function shellWith(scriptTag) {
  const shell = readFileSync(join(sourceDir, 'web', 'shell.html'), 'utf8');
  const pageJs = readFileSync(join(sourceDir, 'web', 'page.js'), 'utf8');
  if (!shell.includes('/*PAGE_JS*/') || !shell.includes('{{{ SCRIPT }}}')) throw new Error('web/shell.html lost a mark');
  return shell.replace('/*PAGE_JS*/', () => pageJs).replace('{{{ SCRIPT }}}', () => scriptTag);
}

// A folder with index.html around the stand-in game (game.js, game.wasm); `remove()` deletes it.
export function standInSite({ withWasm = true } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'fusebox-site-'));
  writeFileSync(join(dir, 'index.html'), shellWith('<script async type="text/javascript" src="game.js"></script>'));
  copyFileSync(join(sourceDir, 'tests', 'web', 'fixtures', 'stand-in-game.js'), join(dir, 'game.js'));
  // The smallest valid program (magic and version), padded with a custom section so that it
  // arrives in several pieces.
  if (withWasm) {
    const pad = Buffer.alloc(300000, 0);
    const name = Buffer.from('pad');
    const sectionSize = 1 + name.length + pad.length;
    const leb = [];
    for (let v = sectionSize; ; ) {
      const b = v & 0x7f;
      v >>>= 7;
      if (v) leb.push(b | 0x80);
      else { leb.push(b); break; }
    }
    writeFileSync(join(dir, 'game.wasm'), Buffer.concat([
      Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 0]), Buffer.from(leb), Buffer.from([name.length]), name, pad]));
  }
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
