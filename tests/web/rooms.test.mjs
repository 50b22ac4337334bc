// Two phones (390 x 844, touch) in one room of `fusebox serve` (FUSEBOX_PROGRAM, the desktop
// build, serving the browser build's site and its rooms): one makes the room from "Play
// online", the other types its code into the code field and joins, each takes a seat and says
// ready, the host sets the difficulty and starts; both hear the same match begin, and the server
// plays it (at --time-scale) to its end, which both hear alike. A ?room= link opens straight
// into the room, and a code that names no room, or a link that holds none, is told in the
// game's words. Everything is pressed by touch at the rectangles the game reports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { launch, sleep } from './browser.mjs';

const site = process.env.FUSEBOX_SITE;
const program = process.env.FUSEBOX_PROGRAM;
const PHONE = { width: 390, height: 844, scale: 1 };
const missing = !program || !existsSync(program) ? `no desktop fusebox at FUSEBOX_PROGRAM=${program} (build the release preset)` : false;
let browser, server, serverOut = '';

before(async () => {
  if (missing) return;
  assert.ok(site && existsSync(`${site}/index.html`), `no site at FUSEBOX_SITE=${site}: build the web preset first`);
  // Matches at 20 times real time, so that one ends in seconds.
  server = spawn(program, ['serve', '--port', '0', '--dir', site, '--time-scale', '20'], { stdio: ['ignore', 'pipe', 'pipe'] });
  server.url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`fusebox serve did not start:\n${serverOut}`)), 20000);
    const take = (d) => {
      serverOut += d;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(serverOut);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    };
    server.stdout.on('data', take);
    server.stderr.on('data', take);
    server.once('exit', (code) => fail(new Error(`fusebox serve exited (${code}):\n${serverOut}`)));
  });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  if (server && server.exitCode === null) {
    const exited = new Promise((ok) => server.once('exit', ok));
    server.kill('SIGTERM');
    await exited;
  }
});

// Two phones, two tabs of one browser: each tab keeps its focus (a page that loses it pauses
// its match, as a phone's does), and is brought to the front before it is touched.
async function openPage(query = '') {
  const page = await browser.open(server.url + query, PHONE);
  await page.client.Emulation.setFocusEmulationEnabled({ enabled: true });
  await page.waitFor('window.fuseboxState && window.fuseboxState.phase !== "loading"', { timeout: 120000, what: 'the page loading' });
  assert.equal(await page.eval('window.fuseboxState.phase'), 'running', await page.eval('window.fuseboxState.errors.join("; ")'));
  return page;
}

const controls = (page) => page.eval('(Module._fusebox_publish_ui(), window.fuseboxState.ui.controls)');
const room = (page) => page.eval('window.fuseboxState.room || null');

// Waits for the control `id` to be drawn (and, when asked, to say `caption`); its rectangle.
async function control(page, id, caption = null) {
  await page.client.Page.bringToFront();
  const end = Date.now() + 30000;
  for (;;) {
    const c = (await controls(page)).find((e) => e.id === id);
    if (c && (!caption || caption.test(c.caption))) return c;
    if (Date.now() > end) throw new Error(`no control ${id}${caption ? ` saying ${caption}` : ''}: ${JSON.stringify(await controls(page))}`);
    await sleep(100);
  }
}
async function press(page, id, caption = null) {
  const c = await control(page, id, caption);
  await page.tap(c.x + c.w / 2, c.y + c.h / 2);
  return c;
}
async function roomSays(page, test, what) {
  const end = Date.now() + 60000;
  for (;;) {
    const r = await room(page);
    if (r && test(r)) return r;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(r)}\n${serverOut.slice(-2000)}`);
    await sleep(100);
  }
}

test('two phones join one room by its code, take seats, and start its match', { skip: missing, timeout: 240000 }, async (t) => {
  const host = await openPage();
  const guest = await openPage();
  try {
    // The host makes the room.
    await press(host, 'menu.online');
    await press(host, 'online.create');
    // Its maker is the room's host.
    const made = await roomSays(host, (r) => r.phase === 'lobby' && r.code && r.host, 'the host in its room');
    // The lobby's controls are thumb-sized, like every box of the game.
    for (const c of (await controls(host)).filter((e) => e.id.startsWith('room.')))
      assert.ok(c.h >= 48 - 0.01 && c.x >= 0 && c.x + c.w <= PHONE.width + 0.01, `${c.id}: ${JSON.stringify(c)}`);
    // Its link: ?room=CODE (copied, as headless Chromium has no share sheet).
    await press(host, 'room.share');
    const link = await host.waitFor('window.fuseboxState.roomLink', { what: 'the room link' });
    assert.equal(new URL(link).searchParams.get('room'), made.code);

    // The guest types the code, as a person would (lower case, with a dash), and joins.
    await press(guest, 'menu.online');
    const join = await control(guest, 'online.join');
    assert.ok(await guest.eval('document.activeElement?.id !== "fusebox-room-code"'));
    await press(guest, 'online.code');
    await guest.waitFor('document.activeElement?.id === "fusebox-room-code"', { what: 'the code field taking the keyboard' });
    const typed = `${made.code.slice(0, 5).toLowerCase()}-${made.code.slice(5).toLowerCase()}!`;
    await guest.client.Input.insertText({ text: typed });
    await control(guest, 'online.code', new RegExp(`^${made.code}$`));
    await guest.tap(join.x + join.w / 2, join.y + join.h / 2);
    const joined = await roomSays(guest, (r) => r.phase === 'lobby' && r.seat > 0, 'the guest in the room');
    assert.equal(joined.code, made.code);
    assert.equal(joined.host, false);

    // Seats: the guest moves to the fourth kid's; both see who sits where.
    await press(guest, 'room.seat4', /Computer/);
    await roomSays(guest, (r) => r.seat === 4, 'the guest in seat 4');
    await control(host, 'room.seat4', /Player 2/);
    await control(guest, 'room.seat4', /You/);
    // A guest cannot start or set the difficulty: those are the host's.
    assert.doesNotMatch((await control(guest, 'room.start')).caption, /Start the match/);

    // The room's link opens straight into the room; that player leaves again.
    const third = await openPage(`?room=${made.code}`);
    try {
      const r = await roomSays(third, (x) => x.phase === 'lobby' && x.seat >= 0, 'the link opening the room');
      assert.equal(r.code, made.code);
      await press(third, 'room.leave');
      await roomSays(third, (x) => !x.open && x.phase === 'closed', 'the third player gone');
      await control(host, `room.seat${r.seat}`, /Computer/);
    } finally {
      await third.close();
    }

    // The host picks the difficulty (Normal -> Hard), both say ready, the host starts.
    await press(host, 'room.difficulty', /Normal/);
    await control(guest, 'room.difficulty', /Hard/);
    await press(guest, 'room.ready', /Off/);
    await control(host, `room.seat4`, /ready/);
    await press(host, 'room.ready', /Off/);
    await control(host, `room.seat${made.seat}`, /ready/);
    await press(host, 'room.start');
    // Both hear the same match begin: one seed, the two people's seats, the host's level.
    const hostStart = (await roomSays(host, (r) => r.start, 'the match starting for the host')).start;
    const guestStart = (await roomSays(guest, (r) => r.start, 'the match starting for the guest')).start;
    assert.equal(guestStart.seed, hostStart.seed);
    assert.deepEqual(hostStart.human, [true, false, false, false, true]);
    assert.deepEqual(guestStart.human, hostStart.human);
    assert.equal(hostStart.difficulty, 'hard');
    assert.deepEqual([hostStart.seat, guestStart.seat], [made.seat, 4]);

    await t.test('the server plays the match to its end, and both hear the same result', async () => {
      const ended = (r) => (r.matches === 1 && r.phase === 'lobby') || (r.problem && r.told);
      const hostEnd = await roomSays(host, ended, 'the match ending for the host');
      const guestEnd = await roomSays(guest, ended, 'the match ending for the guest');
      assert.equal(hostEnd.problem, '');
      assert.deepEqual(guestEnd.results, hostEnd.results);
      assert.deepEqual(guestEnd.winners, hostEnd.winners);
      assert.ok(hostEnd.results[0].matchCentis > 0, JSON.stringify(hostEnd.results));
    });

  } finally {
    await host.close();
    await guest.close();
  }
});

test('a code that names no room, and a link that holds no code, are told in the game\'s words', { skip: missing, timeout: 300000 }, async () => {
  const page = await openPage('?room=00000-00000');
  try {
    const r = await roomSays(page, (x) => x.phase === 'closed' && x.problem && x.told, 'the refusal told');
    assert.equal(r.problem, 'No room has that code');
    assert.equal(r.told, r.problem);
    // The entry box stays up to try another.
    await control(page, 'online.create');
  } finally {
    await page.close();
  }
  const broken = await openPage('?room=<script>');
  try {
    // The entry box, with the words over it, and no connection tried.
    await control(broken, 'online.create');
    const r = await roomSays(broken, (x) => x.told, 'the words for a broken link');
    assert.equal(r.told, 'That is not a room code');
    assert.equal(r.open, true);
    assert.equal(r.phase, 'closed');
    assert.deepEqual(await broken.eval('window.fuseboxState.errors'), []);
  } finally {
    await broken.close();
  }
});
