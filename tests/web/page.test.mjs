// The browser page in Debian's chromium: it plays the whole recorded game
// frame for frame as the headless runner does, opened from disk as one file
// with no other request, refuses bad parameters with
// one line and no game, and the keyboard (Enter and Space as A too), a game
// controller and the on-screen buttons (two fingers at once, one sliding
// from button to button; shown after a touch, hidden when keys are used)
// reach the game, shown by replaying the buttons each frame was given in the
// headless runner. The app's own tests are in app.test.mjs.
//   VORAN=.../voran VORAN_PAGE=.../index.html VORAN_FULL_GAME=.../full-game.txt node --test page.test.mjs
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  HEIGHT, RAW_FRAME_BYTES, WIDTH, decodePng, firstRgbaDifference, headlessError, headlessFrames, launch, pageUrl,
  rawToRgba,
} from './browser.mjs';
import { assertSameFrames, canvasRgba, openHooked, pageFrames } from './pagetest.mjs';

for (const name of ['VORAN', 'VORAN_PAGE', 'VORAN_FULL_GAME'])
  if (!process.env[name]) throw new Error(`set ${name} (see the top of this file)`);
const voran = process.env.VORAN;
const pagePath = process.env.VORAN_PAGE;
const fullGame = process.env.VORAN_FULL_GAME;
const FULL_GAME_FRAMES = 1789;

let browser;
let scratch;
before(async () => {
  browser = await launch();
  scratch = mkdtempSync(join(tmpdir(), 'voran-page-test-'));
});
after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function openPage(params, options = {}) {
  const query = typeof params === 'string' ? params : null;
  return openHooked(browser, query !== null ? `${pageUrl(pagePath)}?${query}` : pageUrl(pagePath, params), options);
}

test('the page plays the whole recorded game frame for frame as the headless runner', async () => {
  const script = readFileSync(fullGame, 'utf8');
  const want = headlessFrames(voran, ['--frames', String(FULL_GAME_FRAMES), '--input', fullGame]);
  // Opened from disk the page is one file: it asks for nothing else, and
  // nothing on it fails.
  const requests = [];
  const errors = [];
  const page = await openPage({ input: script }, {
    manualClock: true,
    before: (p) => {
      p.on('request', (r) => requests.push(r.url()));
      p.on('pageerror', (e) => errors.push(e.message));
      // (Warnings are left out: the test's own reading of the canvas earns one.)
      p.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    },
  });
  await page.waitForFunction(() => window.voranTestHook.host, { timeout: 10000 });
  // The canvas is compared with the runner's frame, coloured, every so often.
  const batch = 60;
  for (let shown = 1; shown < FULL_GAME_FRAMES;) {
    const n = Math.min(batch, FULL_GAME_FRAMES - shown);
    await page.evaluate((count) => window.voranTestHook.host.step(count), n);
    shown += n;
    const last = want.subarray((shown - 1) * RAW_FRAME_BYTES, shown * RAW_FRAME_BYTES);
    const difference = firstRgbaDifference(await canvasRgba(page), rawToRgba(last));
    assert.equal(difference, null, `seed 2026, frame ${shown - 1}: the canvas differs from the runner's frame at ${difference}`);
  }
  const got = Buffer.alloc(want.length);
  for (let k = 0; k < FULL_GAME_FRAMES; k += 200)
    (await pageFrames(page, k, Math.min(k + 200, FULL_GAME_FRAMES))).copy(got, k * RAW_FRAME_BYTES);
  assertSameFrames(got, want, 2026);
  assert.deepEqual(requests.map((u) => new URL(u).pathname), [new URL(pageUrl(pagePath)).pathname], 'the page asked for more than itself');
  assert.deepEqual(errors, [], 'errors on the page');

  // The screenshot button saves the frame on the screen as a 220 x 176 PNG.
  const downloads = join(scratch, 'downloads');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#screenshot');
  let files = [];
  for (let tries = 0; tries < 100 && !files.some((f) => f.endsWith('.png')); ++tries) {
    await new Promise((r) => setTimeout(r, 100));
    try { files = readdirSync(downloads); } catch { files = []; }
  }
  const png = files.find((f) => /^voran-\d{8}-\d{6}\.png$/.test(f));
  assert.ok(png, `no screenshot saved (found: ${files.join(', ') || 'nothing'})`);
  const shot = decodePng(readFileSync(join(downloads, png)));
  assert.deepEqual([shot.width, shot.height], [WIDTH, HEIGHT]);
  const lastFrame = want.subarray((FULL_GAME_FRAMES - 1) * RAW_FRAME_BYTES);
  assert.equal(firstRgbaDifference(shot.rgba, rawToRgba(lastFrame)), null, 'the screenshot is not the last frame');
  await page.close();
});

// Each bad parameter: the page's line, or for a script the headless
// runner's line about the same text with ?input= for the file's name.
const refusals = [
  { query: 'seed=abc', line: "voran: ?seed=: 'abc' is not a number from 0 to 4294967295" },
  { query: 'seed=4294967296', line: "voran: ?seed=: '4294967296' is not a number from 0 to 4294967295" },
  { query: 'seed=-1', line: "voran: ?seed=: '-1' is not a number from 0 to 4294967295" },
  { query: 'seed=', line: "voran: ?seed=: '' is not a number from 0 to 4294967295" },
  { query: 'seed=1&seed=2', line: 'voran: ?seed= is given 2 times; give it once' },
  { script: '0 -\n7 Q\n' },
  { script: '5 A\n5 -\n' },
  { script: 'seed 4294967296\n' },
  // A fault on the last line of a long script: nothing of it is played.
  { script: Array.from({ length: 3000 }, (_, i) => `${i} ${i % 2 ? '-' : 'R'}\n`).join('') + '3000 RR\n' },
  { script: 'seed 1\n0 A\n3 -\n', query: 'seed=x', line: "voran: ?seed=: 'x' is not a number from 0 to 4294967295" },
  // Line breaks, an escape sequence and other bytes, shown as the command line shows them.
  { seed: '\n1\nvoran: forged' },
  { seed: '\x1b]0;title\x07\t\u00e9' },
];

test('a bad parameter shows one line on the page and the game does not start', async () => {
  for (const [n, c] of refusals.entries()) {
    let line = c.line;
    let query = c.query ?? '';
    if (c.seed !== undefined) {
      line = headlessError(voran, ['--frames', '1', '--seed', c.seed]).replace('--seed', '?seed=');
      query = `seed=${encodeURIComponent(c.seed)}`;
    }
    if (c.script !== undefined) {
      const file = join(scratch, `refusal-${n}.txt`);
      writeFileSync(file, c.script);
      line ??= headlessError(voran, ['--frames', '1', '--input', file]).replace(file, '?input=');
      query = [query, `input=${encodeURIComponent(c.script)}`].filter(Boolean).join('&');
    }
    const page = await openPage(query);
    await page.waitForSelector('#message:not([hidden])', { timeout: 10000 });
    const state = await page.evaluate(() => ({
      message: document.getElementById('message').textContent,
      started: window.voranTestHook.host !== undefined || window.voranTestHook.frames.length > 0,
      canvas: getComputedStyle(document.getElementById('screen')).visibility,
    }));
    const name = `case ${n} (${query.slice(0, 60)})`;
    assert.equal(state.message, line, name);
    assert.ok(!state.message.includes('\n'), `${name}: more than one line`);
    assert.equal(state.started, false, `${name}: the game started`);
    assert.equal(state.canvas, 'hidden', `${name}: the empty screen is still shown`);
    await page.close();
  }
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const LETTERS = 'LURDABC';
const letters = (mask) => (mask ? [...LETTERS].filter((_, i) => mask & (1 << i)).join('') : '-');

test('keys, a game controller and two fingers on the on-screen buttons reach the game', async () => {
  const seed = 7;
  const page = await openPage({ seed: String(seed) }, { viewport: { width: 800, height: 900, hasTouch: true, isMobile: true } });
  await page.waitForFunction(() => window.voranTestHook.frames.length >= 3, { timeout: 10000 });
  const samples = () => page.evaluate(() => window.voranTestHook.host.samples.length);
  const seen = async (from) => page.evaluate((a) => window.voranTestHook.host.samples.slice(a), from);
  // Holds an input for a few frames and expects exactly `mask` in them.
  async function expectButtons(what, mask, down, up) {
    const from = await samples();
    await down();
    await sleep(250);
    await up();
    await sleep(250);
    const masks = [...new Set(await seen(from))];
    assert.deepEqual(masks.filter((m) => m !== 0).map(letters), [letters(mask)], `${what}: buttons seen ${masks.map(letters)}`);
  }
  const pad = (buttons = [], axes = [0, 0, 0, 0]) => page.evaluate((b, a) => {
    window.voranTestHook.pads = [{
      id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: performance.now(), axes: a,
      buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: b.includes(i), touched: b.includes(i), value: b.includes(i) ? 1 : 0 })),
    }];
  }, buttons, axes);
  const fingers = async (type, selectors) => {
    const touchPoints = [];
    for (const [id, selector] of selectors.entries()) {
      const box = await (await page.$(selector)).boundingBox();
      touchPoints.push({ x: box.x + box.width / 2, y: box.y + box.height / 2, id });
    }
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : touchPoints });
  };
  const cdp = await page.createCDPSession();

  const padShown = () => page.evaluate(() => document.body.classList.contains('touch'));
  assert.equal(await padShown(), false, 'the on-screen buttons are shown before any touch');
  // Whole-factor scaling: each console pixel is a square of whole device pixels.
  const size = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return [c.getBoundingClientRect().width * devicePixelRatio, c.getBoundingClientRect().height * devicePixelRatio];
  });
  assert.ok(size[0] >= WIDTH && size[0] % WIDTH === 0 && size[1] / HEIGHT === size[0] / WIDTH, `screen drawn at ${size}`);

  await expectButtons('Z', 0x10, () => page.keyboard.down('KeyZ'), () => page.keyboard.up('KeyZ'));
  await sleep(1500);  // the level's shuffle
  // On the play screen A does nothing: Enter and Space can be pressed there.
  await expectButtons('Enter', 0x10, () => page.keyboard.down('Enter'), () => page.keyboard.up('Enter'));
  await expectButtons('Space', 0x10, () => page.keyboard.down('Space'), () => page.keyboard.up('Space'));
  await expectButtons('left arrow', 0x01, () => page.keyboard.down('ArrowLeft'), () => page.keyboard.up('ArrowLeft'));
  await expectButtons('X', 0x20, () => page.keyboard.down('KeyX'), () => page.keyboard.up('KeyX'));
  await expectButtons('controller D-pad down', 0x08, () => pad([13]), () => pad());
  await expectButtons('controller stick up', 0x02, () => pad([], [0.2, -0.8, 0, 0]), () => pad());
  await expectButtons('controller stick in its dead zone, then B', 0x20, () => pad([1], [0.3, 0.1, 0, 0]), () => pad());
  // A touch on the picture brings the pad.
  await fingers('touchStart', ['#screen']);
  await fingers('touchEnd', []);
  assert.equal(await padShown(), true, 'the on-screen buttons are not shown after a touch');
  await expectButtons('two fingers on right and B', 0x24,
    () => fingers('touchStart', ['[data-button="2"]', '[data-button="5"]']), () => fingers('touchEnd', []));
  await expectButtons('controller Start', 0x40, () => pad([9]), () => pad());
  await expectButtons('finger on A', 0x10, () => fingers('touchStart', ['[data-button="4"]']), () => fingers('touchEnd', []));
  // A finger sliding from one button onto another lets go of the first.
  const centre = async (selector) => {
    const box = await (await page.$(selector)).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 0 };
  };
  const slideFrom = await samples();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [await centre('[data-button="0"]')] });
  await sleep(250);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [await centre('[data-button="1"]')] });
  await sleep(250);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await sleep(250);
  const slid = [...new Set(await seen(slideFrom))].filter((m) => m !== 0).map(letters);
  assert.deepEqual(slid, ['L', 'U'], `a finger slid from left to up: buttons seen ${slid}`);
  await expectButtons('X after the pad', 0x20, () => page.keyboard.down('KeyX'), () => page.keyboard.up('KeyX'));
  assert.equal(await padShown(), false, 'the on-screen buttons stay after keys are used');

  // Hidden, the page runs no frames.
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  await sleep(100);
  const hiddenFrom = await samples();
  await sleep(600);
  assert.equal(await samples(), hiddenFrom, 'frames ran while the page was hidden');
  await hide(false);
  await sleep(300);
  assert.ok(await samples() > hiddenFrom, 'the game did not go on when the page was shown again');

  // The frames the page showed are the runner's for the buttons it was given.
  const masks = await page.evaluate(() => window.voranTestHook.host.samples.slice());
  const count = Math.min(masks.length, await page.evaluate(() => window.voranTestHook.frames.length));
  const lines = [`seed ${seed}`];
  masks.slice(0, count).forEach((m, k) => { if (k === 0 ? m !== 0 : m !== masks[k - 1]) lines.push(`${k} ${letters(m)}`); });
  const recorded = join(scratch, 'live.txt');
  writeFileSync(recorded, `${lines.join('\n')}\n`);
  const want = headlessFrames(voran, ['--frames', String(count), '--input', recorded]);
  assertSameFrames(await pageFrames(page, 0, count), want, seed);
  await page.close();
});
