// The page around the game: reads the options from the address, checks for WebGL 2, shows a
// loading bar while the program and its files arrive, keeps the browser's own gestures off the
// canvas, offers fullscreen, and puts any failure on the page in words.
//
// Runs as a plain script before the game's own script, which it loads itself once the browser
// can run it. The pure parts (the address options, the loading sums) are exported for Node's
// test runner.
'use strict';

(function (root) {
  // Address options the page passes on to the program, as `--flag value` or a bare `--flag`.
  // Only these: the address must not reach the program's file options (--log-file, --input, ...).
  const OPTIONS = {
    seed: { flag: '--seed', value: true },
    start: { flag: '--start', value: true },
    scene: { flag: '--scene', value: true },
    autopilot: { flag: '--autopilot', value: false },
    'log-level': { flag: '--log-level', value: true },
    'shuffle-order': { flag: '--shuffle-order', value: false },
    // Each frame played as this many seconds instead of the real frame time: a match that plays
    // the same way on every run, for tests and benchmarks.
    dt: { flag: '--dt', value: true },
    frames: { flag: '--frames', value: true },
    // The 3D scene's resolution pinned (a fraction of the screen's, or auto), and the test-only
    // cost per pixel that the automatic scale is tried against.
    'render-scale': { flag: '--render-scale', value: true },
    'pixel-cost': { flag: '--pixel-cost', value: true },
  };
  // Options that belong to the page itself.
  const PAGE_OPTIONS = {
    // Keep the WebGL drawing buffer after each frame, so that a screenshot of a headless browser
    // shows the picture and not black (costs a copy per frame: tests only).
    keepbuffer: true,
  };
  const TRUE_WORDS = ['', '1', 'true', 'yes', 'on'];
  const FALSE_WORDS = ['0', 'false', 'no', 'off'];

  // `search` is the address's query ("?seed=7&start=kid"). Returns the program's arguments, the
  // page's own options, and one message per option it cannot use.
  function optionsFromQuery(search) {
    const params = new URLSearchParams(search || '');
    const args = [];
    const page = { keepBuffer: false };
    const errors = [];
    const seen = new Set();
    for (const [rawKey, value] of params) {
      const key = rawKey.toLowerCase();
      if (seen.has(key)) {
        errors.push(`the address gives "${rawKey}" twice`);
        continue;
      }
      seen.add(key);
      if (PAGE_OPTIONS[key]) {
        const on = parseSwitch(key, value, errors);
        if (on !== null) page.keepBuffer = on;
        continue;
      }
      const option = OPTIONS[key];
      if (!option) {
        errors.push(`unknown option "${rawKey}" in the address (known: ${Object.keys(OPTIONS).concat(Object.keys(PAGE_OPTIONS)).join(', ')})`);
        continue;
      }
      if (option.value) {
        if (value === '') {
          errors.push(`"${rawKey}" in the address needs a value`);
          continue;
        }
        // The program checks the value itself (ranges, names) and says what is wrong.
        args.push(option.flag, value);
      } else {
        const on = parseSwitch(rawKey, value, errors);
        if (on) args.push(option.flag);
      }
    }
    return { args, page, errors };
  }

  // The address's fragment ("#seed=7") names a seed too. It wins over the query's: it is what the
  // player changes in a running page to start a new match (see seedFromHash), so after a reload
  // the page plays the seed the address shows last.
  function optionsFromAddress(search, hash) {
    const r = optionsFromQuery(search);
    const h = seedFromHash(hash);
    if (h.error) r.errors.push(h.error);
    if (h.seed === null) return r;
    const at = r.args.indexOf('--seed');
    if (at >= 0) r.args[at + 1] = h.seed;
    else r.args.push('--seed', h.seed);
    return r;
  }

  // `hash` is the address's fragment ("#seed=7"). Returns the seed's text (null when the fragment
  // names none) and a message when the fragment holds anything else. The value is not judged
  // here: at load the program judges it like any --seed; a running page uses seedValue.
  function seedFromHash(hash) {
    const text = (hash || '').replace(/^#/, '');
    if (text === '') return { seed: null, error: null };
    const params = new URLSearchParams(text);
    let seed = null;
    const errors = [];
    for (const [rawKey, value] of params) {
      const key = rawKey.toLowerCase();
      if (key !== 'seed') errors.push(`"${rawKey}"`);
      else if (seed !== null) return { seed: null, error: 'the address\'s # part gives "seed" twice' };
      else seed = value;
    }
    if (errors.length) return { seed: null, error: `the address's # part takes only seed, not ${errors.join(', ')}` };
    if (seed === '') return { seed: null, error: '"seed" in the address needs a value' };
    return { seed, error: null };
  }

  // The seed as the program's --seed takes it (a 32-bit whole number), or null.
  function seedValue(text) {
    if (!/^-?\d{1,10}$/.test(text)) return null;
    const n = Number(text);
    return n >= -2147483648 && n <= 2147483647 ? n : null;
  }

  function parseSwitch(key, value, errors) {
    const v = value.toLowerCase();
    if (TRUE_WORDS.includes(v)) return true;
    if (FALSE_WORDS.includes(v)) return false;
    errors.push(`"${key}" in the address takes 1 or 0, not "${value}"`);
    return null;
  }

  // The emscripten loader reports the data file as "Downloading data... (3/10)"; the page fetches
  // the program itself. Both count towards one bar.
  function parseStatusProgress(text) {
    const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (!m) return null;
    return { loaded: Number(m[1]), total: Number(m[2]) };
  }

  // Fraction of the bar for the parts seen so far; an unknown total counts as half done.
  function loadingFraction(parts) {
    let loaded = 0;
    let total = 0;
    for (const p of parts) {
      if (!p) continue;
      if (p.total > 0) {
        loaded += Math.min(p.loaded, p.total);
        total += p.total;
      }
    }
    if (total <= 0) return 0;
    return Math.max(0, Math.min(1, loaded / total));
  }

  const api = { optionsFromQuery, optionsFromAddress, seedFromHash, seedValue, parseStatusProgress, loadingFraction, OPTIONS };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  root.FuseboxPage = api;

  if (typeof document === 'undefined') return;  // under Node: the functions only

  // ---- the page ----
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const bar = document.getElementById('loading-fill');
  const statusLine = document.getElementById('loading-status');
  const errorBox = document.getElementById('error');
  const errorText = document.getElementById('error-message');
  const fullscreenButton = document.getElementById('fullscreen');
  const notice = document.getElementById('notice');
  // What the page knows about the run, for the player's eyes and for tests.
  // `matches` holds, per match the page started anew in the running program, the seed and where
  // its lines begin in `log`.
  const state = (root.fuseboxState = { phase: 'loading', errors: [], log: [], exitCode: null, matches: [] });
  document.getElementById('reload').addEventListener('click', () => root.location.reload());

  const errorTitle = document.getElementById('error-title');
  function showMessage(title, message) {
    loading.hidden = true;
    errorTitle.textContent = title;
    errorText.textContent = message;
    errorBox.hidden = false;
    fullscreenButton.hidden = true;
  }
  function showError(message) {
    state.errors.push(message);
    if (state.phase === 'failed') return;  // the first fault is the one to read
    state.phase = 'failed';
    showMessage('Fusebox cannot run', message);
  }

  const options = optionsFromAddress(root.location.search, root.location.hash);
  if (options.errors.length) {
    showError(`Cannot start with this address: ${options.errors.join('; ')}.`);
    return;
  }

  function hasWebGL2() {
    try {
      const probe = document.createElement('canvas');
      return !!(root.WebGL2RenderingContext && probe.getContext('webgl2'));
    } catch (e) {
      return false;
    }
  }
  if (!hasWebGL2()) {
    showError('This browser cannot show Fusebox: it has no WebGL 2. Try a current Chrome, Firefox or Safari, ' +
      'or turn on hardware acceleration in the browser settings.');
    return;
  }

  if (options.page.keepBuffer) {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes) {
      if (this === canvas && (type === 'webgl2' || type === 'webgl'))
        attributes = Object.assign({}, attributes, { preserveDrawingBuffer: true });
      return getContext.call(this, type, attributes);
    };
  }

  // Browser gestures (scroll, pinch, pull-to-refresh, the long-press menu, double-tap zoom) stay
  // off the game: the canvas takes every touch itself. The style sheet says touch-action: none;
  // these cover browsers that ignore it.
  const stop = (e) => { if (e.cancelable) e.preventDefault(); };
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
    canvas.addEventListener(type, stop, { passive: false });
  for (const type of ['contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'gesturechange', 'gestureend'])
    document.addEventListener(type, stop, { passive: false });
  document.addEventListener('touchmove', stop, { passive: false });  // no pull-to-refresh past the canvas
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();
    showError('The graphics card stopped drawing for this page (the WebGL context was lost). Reload the page to play on.');
  });

  // Fullscreen on request: the button hides where the browser has no fullscreen for pages.
  const root_ = document.documentElement;
  const requestFullscreen = root_.requestFullscreen || root_.webkitRequestFullscreen;
  function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }
  function updateFullscreenButton() {
    fullscreenButton.hidden = !requestFullscreen || !!fullscreenElement() || state.phase !== 'running';
  }
  fullscreenButton.addEventListener('click', () => {
    if (!requestFullscreen) return;
    const done = requestFullscreen.call(root_, { navigationUI: 'hide' });
    if (done && done.catch) done.catch(() => {});
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', updateFullscreenButton);
  document.addEventListener('webkitfullscreenchange', updateFullscreenButton);

  // Loading: the program (fetched here, so its bytes count) and the data file (counted by the loader).
  const parts = { program: null, data: null };
  function showProgress() {
    const f = loadingFraction([parts.program, parts.data]);
    bar.style.width = `${(f * 100).toFixed(1)}%`;
    loading.setAttribute('aria-valuenow', String(Math.round(f * 100)));
  }

  async function fetchWithProgress(url, part) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const total = Number(response.headers.get('Content-Length')) || 0;
    parts[part] = { loaded: 0, total };
    if (!response.body || !total) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      parts[part] = { loaded: bytes.length, total: bytes.length };
      showProgress();
      return bytes;
    }
    const reader = response.body.getReader();
    const chunks = [];
    let loaded = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      loaded += value.length;
      parts[part] = { loaded, total: Math.max(total, loaded) };
      showProgress();
    }
    const bytes = new Uint8Array(loaded);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    return bytes;
  }

  // The page keeps the last few thousand lines of the program's output.
  function keep(line) {
    state.log.push(line);
    if (state.log.length <= 5000) return;
    state.log.splice(0, 1000);
    for (const m of state.matches) m.from = Math.max(0, m.from - 1000);
  }
  function printed(line) {
    keep(line);
    console.log(line);
  }
  function printedError(line) {
    keep(line);
    console.error(line);
    // The program writes "fusebox: ..." only when it cannot go on (a bad option, a scene that
    // does not load, no renderer); in the browser its exit is not seen, so say it here.
    if (/^fusebox: /.test(line)) showError(`Fusebox stopped: ${line.replace(/^fusebox: /, '')}.`.replace(/\.\.$/, '.'));
  }

  root.Module = {
    canvas,
    arguments: options.args,
    print: printed,
    printErr: printedError,
    setStatus(text) {
      const p = parseStatusProgress(text);
      if (p) {
        parts.data = p;
        showProgress();
      }
      if (text && state.phase === 'loading') statusLine.textContent = text.replace(/\s*\(.*\)\s*$/, '') || 'Loading…';
    },
    monitorRunDependencies() {},
    locateFile(path) { return path; },
    instantiateWasm(imports, receive) {
      const wasmFile = (source.getAttribute('src') || 'index.js').replace(/\.js$/, '.wasm');
      statusLine.textContent = 'Loading the game…';
      fetchWithProgress(wasmFile, 'program')
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((result) => receive(result.instance, result.module))
        .catch((e) => showError(`Could not load the game (${e && e.message ? e.message : e}). Check the connection and reload.`));
      return {};
    },
    preRun: [],
    postRun: [],
    onRuntimeInitialized() {
      state.phase = 'running';
      loading.hidden = true;
      updateFullscreenButton();
      sendSafeArea();
      canvas.focus();
    },
    onAbort(what) {
      showError(`The game stopped with an internal error: ${what}. Reload the page to play again.`);
    },
    onExit(code) {
      state.exitCode = code;
      if (code !== 0) {
        showError(`The game could not go on (exit code ${code}). Reload the page to play again.`);
      } else if (state.phase !== 'failed') {
        state.phase = 'ended';
        showMessage('Thanks for playing', 'The game has ended. Reload the page for another match.');
      }
    },
  };

  // The safe area (clear of a notch, rounded corners and the system's bars) as the browser gives
  // it in CSS, measured on an invisible box padded by it, handed to the program as fractions of
  // the screen: the HUD and the menu stay inside it.
  const safeProbe = document.createElement('div');
  safeProbe.setAttribute('aria-hidden', 'true');
  safeProbe.style.cssText = 'position:fixed;inset:0;visibility:hidden;pointer-events:none;box-sizing:border-box;' +
    'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.body.appendChild(safeProbe);
  function sendSafeArea() {
    if (typeof root.Module._fusebox_set_safe_area !== 'function') return;
    const style = root.getComputedStyle(safeProbe);
    const w = Math.max(1, root.innerWidth), h = Math.max(1, root.innerHeight);
    const px = (v) => parseFloat(v) || 0;
    root.Module._fusebox_set_safe_area(px(style.paddingLeft) / w, px(style.paddingBottom) / h,
      1 - px(style.paddingRight) / w, 1 - px(style.paddingTop) / h);
  }
  root.addEventListener('resize', sendSafeArea);
  root.addEventListener('orientationchange', sendSafeArea);

  // A short word over the game that goes by itself (the game runs on under it).
  let noticeTimer = 0;
  function showNotice(message) {
    notice.textContent = message;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.hidden = true; }, 5000);
  }

  // A new seed in the address's # part starts a new match with it, without loading the page
  // again: the map from its start, as the page's address would start it. The same seed twice
  // plays the same match. "Play again" on the result panel keeps the desktop's way (the next
  // match of the running generator).
  root.addEventListener('hashchange', () => {
    const h = seedFromHash(root.location.hash);
    if (h.seed === null) {
      if (h.error) showNotice(`Cannot use this address: ${h.error}. The match goes on.`);
      return;
    }
    const seed = seedValue(h.seed);
    if (seed === null) {
      showNotice(`Cannot use this address: the seed must be a 32-bit whole number, not "${h.seed}". The match goes on.`);
      return;
    }
    if (state.phase !== 'running' || typeof root.Module._fusebox_new_match !== 'function') return;
    state.matches.push({ seed, from: state.log.length });
    root.Module._fusebox_new_match(seed);
    canvas.focus();
  });

  root.addEventListener('error', (e) => {
    if (state.phase === 'loading' || state.phase === 'running')
      showError(`The game stopped with an error: ${e.message || e}. Reload the page to play again.`);
  });
  root.addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    if (state.phase === 'loading') showError(`Could not load the game (${r && r.message ? r.message : r}). Check the connection and reload.`);
  });

  // The game's own script, from the template the build filled in: loaded only now, after the
  // checks above, so a browser that cannot run it does not fetch megabytes for nothing.
  const template = document.getElementById('game-script');
  const source = template && template.content.querySelector('script');
  if (!source) {
    showError('This page was built without the game in it.');
    return;
  }
  const script = document.createElement('script');
  for (const a of source.attributes) script.setAttribute(a.name, a.value);
  if (!source.src) script.textContent = source.textContent;
  script.addEventListener('error', () => showError(`Could not load the game (${source.getAttribute('src')}). Check the connection and reload.`));
  document.body.appendChild(script);
})(typeof window !== 'undefined' ? window : globalThis);
