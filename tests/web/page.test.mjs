// The page's own logic, under Node: the address options it hands the program, and the loading sums.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { sourceDir } from './site.mjs';

const page = createRequire(import.meta.url)(join(sourceDir, 'web', 'page.js'));

test('address options become the command line, and only the known ones', () => {
  const cases = [
    // [query, arguments, keepBuffer, error fragments]
    ['', [], false, []],
    ['?seed=7&start=kid&autopilot=1&scene=Game2', ['--seed', '7', '--start', 'kid', '--autopilot', '--scene', 'Game2'], false, []],
    ['?autopilot', ['--autopilot'], false, []],
    ['?autopilot=0&shuffle-order=true', ['--shuffle-order'], false, []],
    ['?keepbuffer=1&seed=-3', ['--seed', '-3'], true, []],
    // The program judges values itself: they pass through untouched, one argument each.
    ['?seed=7%20--log-file%20x', ['--seed', '7 --log-file x'], false, []],
    ['?start=nobody', ['--start', 'nobody'], false, []],
    // File options never come from an address.
    ['?log-file=/tmp/x', [], false, ['unknown option "log-file"']],
    ['?input=swipes.json', [], false, ['unknown option "input"']],
    ['?seed=', [], false, ['"seed" in the address needs a value']],
    ['?seed=1&seed=2', ['--seed', '1'], false, ['gives "seed" twice']],
    ['?autopilot=maybe', [], false, ['"autopilot" in the address takes 1 or 0']],
    ['?SEED=5', ['--seed', '5'], false, []],
  ];
  for (const [query, args, keepBuffer, errors] of cases) {
    const r = page.optionsFromQuery(query);
    assert.deepEqual(r.args, args, query);
    assert.equal(r.page.keepBuffer, keepBuffer, query);
    assert.equal(r.errors.length, errors.length, `${query}: ${r.errors.join('; ')}`);
    errors.forEach((fragment, i) => assert.ok(r.errors[i].includes(fragment), `${query}: ${r.errors[i]}`));
  }
});

test('the seed in the # part wins over the query, and the # part holds nothing else', () => {
  const cases = [
    // [query, hash, arguments, error fragment]
    ['?seed=5&start=kid', '', ['--seed', '5', '--start', 'kid'], null],
    ['?seed=5&start=kid', '#seed=9', ['--seed', '9', '--start', 'kid'], null],
    ['?start=kid', '#seed=-2', ['--start', 'kid', '--seed', '-2'], null],
    ['', '#SEED=4', ['--seed', '4'], null],
    ['', '#', [], null],
    // The program judges the value at load, as with the query's.
    ['', '#seed=abc', ['--seed', 'abc'], null],
    ['', '#seed=', [], '"seed" in the address needs a value'],
    ['?seed=5', '#seed=1&seed=2', ['--seed', '5'], 'gives "seed" twice'],
    ['?seed=5', '#start=maniac', ['--seed', '5'], 'takes only seed, not "start"'],
    ['', '#log-file=/tmp/x', [], 'takes only seed'],
  ];
  for (const [query, hash, args, error] of cases) {
    const r = page.optionsFromAddress(query, hash);
    assert.deepEqual(r.args, args, query + hash);
    if (error === null) assert.deepEqual(r.errors, [], query + hash);
    else assert.ok(r.errors.length === 1 && r.errors[0].includes(error), `${query}${hash}: ${r.errors.join('; ')}`);
  }
  // A running page takes the seed only as the program's --seed would.
  const values = [['7', 7], ['-2147483648', -2147483648], ['2147483647', 2147483647], ['2147483648', null],
    ['+7', null], ['7.5', null], ['1e3', null], [' 7', null], ['', null], ['12345678901', null]];
  for (const [text, value] of values) assert.equal(page.seedValue(text), value, JSON.stringify(text));
});

test('the loading bar sums the program and the data and never leaves 0..1', () => {
  assert.deepEqual(page.parseStatusProgress('Downloading data... (250/1000)'), { loaded: 250, total: 1000 });
  assert.equal(page.parseStatusProgress('Running...'), null);
  assert.equal(page.parseStatusProgress(''), null);
  const cases = [
    [[null, null], 0],
    [[{ loaded: 50, total: 100 }, null], 0.5],
    [[{ loaded: 100, total: 100 }, { loaded: 0, total: 300 }], 0.25],
    [[{ loaded: 400, total: 100 }, { loaded: 300, total: 300 }], 1],  // a server that sent more than it said
    [[{ loaded: 10, total: 0 }, { loaded: 1, total: 4 }], 0.25],      // an unknown size counts for nothing
  ];
  for (const [parts, fraction] of cases) assert.equal(page.loadingFraction(parts), fraction, JSON.stringify(parts));
});

test('the loading bar counts each download in the bytes it travels as', () => {
  // A file of 1000 plain bytes sent as 250 brotli bytes: its decoded bytes count for their share.
  const cases = [
    // [decoded so far, plain size, sent size, sent bytes counted]
    [0, 1000, 250, 0],
    [500, 1000, 250, 125],
    [1000, 1000, 250, 250],
    [1200, 1000, 250, 250],  // more than the table said: never past what is sent
    [10, 0, 250, 250],       // no plain size known: anything decoded means it came
    [0, 0, 250, 0],
    [500, 1000, 0, 0],       // nothing to send counts for nothing
  ];
  for (const [decoded, plain, sent, want] of cases)
    assert.equal(page.sentBytes(decoded, plain, sent), want, JSON.stringify([decoded, plain, sent]));
  // What a file travels as: the server's length first, else the table's size for its encoding.
  const file = { size: 1000, br: 250, gzip: 300 };
  const sizes = [
    // [Content-Encoding, Content-Length, size]
    ['br', 0, 250], ['gzip', 0, 300], ['', 0, 1000], ['br', 260, 260], ['deflate', 0, 1000],
  ];
  for (const [encoding, length, want] of sizes) assert.equal(page.sentSize(file, encoding, length), want, `${encoding} ${length}`);
  assert.equal(page.sentSize({}, 'br', 0), 0);
  assert.ok(page.DOWNLOAD_SHARE > 0 && page.DOWNLOAD_SHARE < 1, 'starting the program keeps a share of the bar');
});
