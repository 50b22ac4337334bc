import { writeFileSync } from 'node:fs';
import { shellWith } from './site.mjs';
import { launch, sleep } from './browser.mjs';
import { serve } from './serve.mjs';
const dir = '/tmp/page_scratch/site';
writeFileSync(dir + '/index.html', shellWith('<script async type="text/javascript" src="index.js"></script>'));
const server = await serve(dir);
const b = await launch();
const t0 = Date.now();
const p = await b.open(server.url + '?keepbuffer=1', { width: 390, height: 844, scale: 2 });
try {
  await p.waitFor('window.fuseboxState.phase !== "loading"', { timeout: 60000 });
  console.log('phase', await p.eval('window.fuseboxState.phase'), Date.now() - t0, 'ms');
  await sleep(3000);
  console.log(await p.eval('JSON.stringify({c:[canvas.width, canvas.height, canvas.clientWidth], e: fuseboxState.errors, log: fuseboxState.log.slice(-8)})'));
  await p.screenshot('/tmp/page_scratch/menu.png');
} catch (e) { console.log('ERR', e.message, p.console.slice(-10), p.exceptions); }
console.log(p.console.slice(-10), p.exceptions);
await p.close(); await b.close(); await server.close();
