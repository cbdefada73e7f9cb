// The page as a game players keep, in Debian's chromium: served over HTTP it
// is an installable app whose worker starts it offline and takes a new page
// when one is served; it goes on after a reload or a closed tab frame for
// frame as an unbroken run; a kept game that fails its checks is one line
// and a fresh start; its saves go on identically in the headless runner and
// the runner's in the page; "Copy link" replays the session; on phones
// nothing sits under a safe-area inset, a missing Fullscreen API is no
// error, and at every device pixel ratio each console pixel is the same
// whole square of device pixels; and its size is within bounds, as the
// README says.
//   VORAN=.../voran VORAN_PAGE=.../index.html VORAN_README=README.md VORAN_WEB_FIGURES=.../readme-figures.md \
//     VORAN_CORE=.../voran_libretro.so VORAN_CORE_DRIVER=tests/web/core.py node --test app.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { after, before, test } from 'node:test';
import { gzipSync } from 'node:zlib';
import {
  FRAME_BYTES, HEIGHT, RAW_FRAME_BYTES, WIDTH, decodePng, headlessError, headlessFrames, launch, pageUrl,
} from './browser.mjs';
import { assertSameFrames, canvasRgba, openHooked, pageFrames } from './pagetest.mjs';

for (const name of ['VORAN', 'VORAN_PAGE', 'VORAN_README', 'VORAN_WEB_FIGURES', 'VORAN_CORE', 'VORAN_CORE_DRIVER'])
  if (!process.env[name]) throw new Error(`set ${name} (see the top of this file)`);
const voran = process.env.VORAN;
const pagePath = resolve(process.env.VORAN_PAGE);
const webDir = dirname(pagePath);

let browser;
let scratch;
before(async () => {
  browser = await launch();
  scratch = mkdtempSync(join(tmpdir(), 'voran-app-test-'));
});
after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const LETTERS = 'LURDABC';
const letters = (mask) => (mask ? [...LETTERS].filter((_, i) => mask & (1 << i)).join('') : '-');
let scripts = 0;
// The buttons of frames first, first + 1, ... as an input script file.
function scriptFile(masks, first = 0, seed = null) {
  const lines = seed === null ? [] : [`seed ${seed}`];
  masks.forEach((m, k) => { if (k === 0 || m !== masks[k - 1]) lines.push(`${first + k} ${letters(m)}`); });
  const file = join(scratch, `script-${scripts++}.txt`);
  writeFileSync(file, `${lines.join('\n')}\n`);
  return file;
}

const hookReady = (page) => page.waitForFunction(() => window.voranTestHook.host, { timeout: 10000 });
const step = (page, n) => page.evaluate((count) => window.voranTestHook.host.step(count), n);
const samples = (page) => page.evaluate(() => window.voranTestHook.host.samples.slice());
const frameCount = (page) => page.evaluate(() => window.voranTestHook.frames.length);
// A key held for one frame, then `frames` frames more.
async function tapKey(page, code, frames) {
  await page.keyboard.down(code);
  await step(page, 1);
  await page.keyboard.up(code);
  await step(page, frames);
}
// A on the title, the level's shuffle, then a few moves.
async function playSome(page) {
  await step(page, 2);
  await tapKey(page, 'Enter', 45);
  for (const key of ['ArrowRight', 'ArrowDown', 'ArrowLeft']) await tapKey(page, key, 6);
}
const kept = (page) => page.evaluate(() => localStorage.getItem('voran.game'));
// The game's snapshot now, as the page keeps it (base64).
const stateNow = (page) => page.evaluate(() => {
  let text = '';
  for (const b of window.voranTestHook.host.takeState()) text += String.fromCharCode(b);
  return btoa(text);
});
const noticeText = (page) => page.evaluate(() => {
  const n = document.getElementById('notice');
  return n.hidden ? null : n.textContent;
});

// Loads `file` through the Load button and plays on with `keys` ([code,
// frames after it]): the page's frame numbers where it went on and where it
// stopped, and the buttons of the frames between.
async function loadAndPlay(page, file, keys) {
  const loads = await page.evaluate(() => window.voranTestHook.loads ?? 0);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#load')]);
  await chooser.accept([file]);
  await page.waitForFunction((n) => window.voranTestHook.loads === n, { timeout: 5000 }, loads + 1);
  const from = await frameCount(page);
  await step(page, 1);
  for (const [code, frames] of keys) await tapKey(page, code, frames);
  const to = await frameCount(page);
  return { from, to, buttons: (await samples(page)).slice(from, to) };
}

// The libretro core, played by core.py: from power-on, or from a state
// file, one frame for each mask; its frames as RGB565, and its state at the
// end saved to `save` if given.
function coreFrames(masks, { load, save } = {}) {
  const out = join(scratch, `core-${scripts++}.rgb565`);
  execFileSync('/usr/bin/python3', [process.env.VORAN_CORE_DRIVER, process.env.VORAN_CORE, out, masks.join(','),
    ...(load ? ['--load', load] : []), ...(save ? ['--save', save] : [])], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readFileSync(out);
}

// The page's raw frames (4-bit pixels and palette) as the core gives them.
function asRgb565(raw) {
  const frames = raw.length / RAW_FRAME_BYTES;
  const out = Buffer.alloc(frames * WIDTH * HEIGHT * 2);
  for (let k = 0; k < frames; ++k) {
    const frame = raw.subarray(k * RAW_FRAME_BYTES, (k + 1) * RAW_FRAME_BYTES);
    for (let i = 0; i < WIDTH * HEIGHT; ++i) {
      const index = i & 1 ? frame[i >> 1] & 15 : frame[i >> 1] >> 4;
      out.writeUInt16LE(frame.readUInt16LE(FRAME_BYTES + 2 * index), 2 * (k * WIDTH * HEIGHT + i));
    }
  }
  return out;
}

function assertSameAsCore(pageRaw, core, what) {
  const bytes = WIDTH * HEIGHT * 2;
  const got = asRgb565(pageRaw);
  assert.equal(core.length, got.length, `${what}: the core showed ${core.length / bytes} frames, the page ${got.length / bytes}`);
  for (let k = 0; k * bytes < got.length; ++k) {
    const a = got.subarray(k * bytes, (k + 1) * bytes), b = core.subarray(k * bytes, (k + 1) * bytes);
    if (a.equals(b)) continue;
    let i = 0;
    while (a[i] === b[i]) ++i;
    const p = i >> 1;
    assert.fail(`${what}, frame ${k}: pixel ${p % WIDTH},${Math.floor(p / WIDTH)} differs (page 0x${a.readUInt16LE(2 * p).toString(16)}, core 0x${b.readUInt16LE(2 * p).toString(16)})`);
  }
}

// A static server of a directory on this machine, as any host would be.
async function serve(dir) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json' };
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(path);
    const file = resolve(dir, `.${path.endsWith('/') ? `${path}index.html` : path}`);
    let body;
    try {
      if (!file.startsWith(dir + sep)) throw new Error('outside');
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { requests, url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

test('served over HTTP the page is an installable app: its worker starts it offline and takes a new page', async () => {
  const dir = join(scratch, 'site');
  cpSync(webDir, dir, { recursive: true });
  const served = ['/', ...readdirSync(dir, { recursive: true }).filter((f) => f.includes('.')).map((f) => `/${f}`)];
  const host = await serve(dir);
  try {
    const script = '2 A\n3 -\n40 R\n41 -\n';
    const query = `?seed=11&input=${encodeURIComponent(script)}`;
    const errors = [];
    const page = await openHooked(browser, `${host.url}${query}`, {
      manualClock: true,
      before: (p) => {
        p.on('pageerror', (e) => errors.push(e.message));
        p.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') errors.push(m.text()); });
      },
    });
    await hookReady(page);
    await step(page, 59);
    const scriptPath = join(scratch, 'served.txt');
    writeFileSync(scriptPath, script);
    const want = headlessFrames(voran, ['--seed', '11', '--frames', '60', '--input', scriptPath]);
    assertSameFrames(await pageFrames(page, 0, 60), want, 11);

    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'the page is not installable');
    const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
    assert.equal(manifest.display, 'standalone');
    assert.deepEqual(manifest.icons.map((i) => `${i.sizes} ${i.purpose}`), ['192x192 any', '512x512 any', '512x512 maskable']);
    assert.deepEqual(host.requests.filter((r) => !served.includes(r)), [], 'the app asked for a file that build/web/ lacks');
    assert.deepEqual(errors, [], 'errors on the page');

    // Another page served: the worker takes it and the next visit opens it.
    const worker = readFileSync(join(dir, 'sw.js'), 'utf8');
    writeFileSync(join(dir, 'index.html'), `${readFileSync(join(dir, 'index.html'), 'utf8')}<!-- the next one -->\n`);
    writeFileSync(join(dir, 'sw.js'), worker.replace(/const VERSION = '[^']*'/, "const VERSION = 'next'"));
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      for (let tries = 0; tries < 100 && (await caches.keys()).join() !== 'voran-next'; ++tries)
        await new Promise((r) => setTimeout(r, 100));
    });
    assert.deepEqual(await page.evaluate(() => caches.keys()), ['voran-next'], 'the old files are still kept, or the new not');

    // The server gone and the network off: a reload still starts the game.
    await host.close();
    await page.setOfflineMode(true);
    await page.reload();
    await hookReady(page);
    assert.ok((await page.content()).includes('<!-- the next one -->'), 'offline, the page is not the new one');
    assertSameFrames(await pageFrames(page, 0, 1), want.subarray(0, RAW_FRAME_BYTES), 11);
    await page.close();
  } finally {
    await host.close().catch(() => {});
  }
});

test('a reload and a closed tab go on with the kept game as an unbroken run; the link replays it; New game discards it', async () => {
  const url = pageUrl(pagePath);
  let page = await openHooked(browser, url, { manualClock: true });
  await hookReady(page);
  const seed = await page.evaluate(() => window.voranTestHook.host.record.seed);
  const masks = [];
  const frames = [];
  // One part of the session: the page's frames and buttons since it opened.
  async function collect() {
    const n = await frameCount(page);
    frames.push(await pageFrames(page, 0, n));
    masks.push(...(await samples(page)).slice(0, n));
  }
  await playSome(page);
  await collect();
  await page.reload();  // keeps the game as the page goes
  await hookReady(page);
  await tapKey(page, 'ArrowUp', 8);
  await collect();
  // Hidden, the page keeps its game: a tab closed by the browser then
  // (without the page hearing of it) comes back with it.
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.equal(JSON.parse(await kept(page)).state, await stateNow(page), 'hiding the page did not keep the game as it is');
  await page.close({ runBeforeUnload: false });
  page = await openHooked(browser, url, { manualClock: true });
  await hookReady(page);
  await tapKey(page, 'ArrowLeft', 8);
  await collect();
  const want = headlessFrames(voran, ['--frames', String(masks.length), '--input', scriptFile(masks, 0, seed)]);
  assertSameFrames(Buffer.concat(frames), want, seed);

  // The link replays the whole session, across the reload and the tab.
  await page.click('#copy-link');
  const link = await page.evaluate(() => window.voranTestHook.link);
  assert.ok(link.startsWith(`${url}?seed=${seed}&input=`), `the link is ${link}`);
  const replay = await openHooked(browser, link, { manualClock: true });
  await hookReady(replay);
  await step(replay, masks.length - 1);
  assertSameFrames(await pageFrames(replay, 0, masks.length), want, seed);
  await replay.close();

  // New game is a fresh game of another seed, and the kept one is gone.
  await Promise.all([page.waitForNavigation(), page.click('#new-game')]);
  await hookReady(page);
  assert.equal(await kept(page), null, 'New game left the kept game');
  const fresh = await page.evaluate(() => window.voranTestHook.host.record.seed);
  assertSameFrames(await pageFrames(page, 0, 1), headlessFrames(voran, ['--seed', fresh, '--frames', '1']), fresh);
  await page.close();
});

test('a kept game that fails its checks is one line on the page and a new game starts', async () => {
  const url = pageUrl(pagePath);
  let page = await openHooked(browser, url, { manualClock: true });
  await hookReady(page);
  await step(page, 3);
  const bytes = Buffer.from(await stateNow(page), 'base64');
  const otherLayout = Buffer.from(bytes);
  otherLayout[12] ^= 1;  // the layout the snapshot was written in
  const cases = [
    { kept: JSON.stringify({ state: otherLayout.toString('base64') }), why: 'is a snapshot of a different build of Voran, which holds other state' },
    { kept: JSON.stringify({ state: bytes.subarray(0, 100).toString('base64') }), why: 'is a truncated snapshot' },
    { kept: '{"state"\n\u001b]0;x\u0007', why: null },
    { kept: JSON.stringify({ state: '%%%' }), why: null },
  ];
  await page.close();
  for (const c of cases) {
    page = await openHooked(browser, url, {
      manualClock: true,
      before: (p) => p.evaluateOnNewDocument((text) => localStorage.setItem('voran.game', text), c.kept),
    });
    await hookReady(page);
    const line = await noticeText(page);
    if (c.why) assert.equal(line, `voran: the kept game ${c.why}; a new game starts`);
    else assert.equal(line, 'voran: the kept game cannot be read (it is no game this page kept); a new game starts');
    assert.ok(!line.includes('\n'), `more than one line: ${line}`);
    // The game starts afresh, from its title.
    const seed = await page.evaluate(() => window.voranTestHook.host.record.seed);
    await step(page, 4);
    assertSameFrames(await pageFrames(page, 0, 5), headlessFrames(voran, ['--seed', seed, '--frames', '5']), seed);
    await page.close();
  }
});

test('a state saved on the page goes on identically in the headless runner and the libretro core, and theirs on the page', async () => {
  const downloads = join(scratch, 'saves');
  // Page to runner: Save, then the page plays on; the runner from the file.
  let page = await openHooked(browser, pageUrl(pagePath, { seed: '21' }), { manualClock: true });
  await hookReady(page);
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await playSome(page);
  const savedAt = await frameCount(page);
  await page.click('#save');
  let name;
  for (let tries = 0; tries < 100 && !name; ++tries) {
    await new Promise((r) => setTimeout(r, 100));
    try { name = readdirSync(downloads).find((f) => /^voran-\d{8}-\d{6}\.state$/.test(f)); } catch { /* not yet */ }
  }
  assert.ok(name, 'Save downloaded no voran-YYYYMMDD-HHMMSS.state');
  const saved = join(downloads, name);
  await tapKey(page, 'ArrowUp', 6);
  await tapKey(page, 'KeyX', 6);
  const after = (await samples(page)).slice(savedAt);
  const total = await frameCount(page);
  const want = headlessFrames(voran, ['--load-state', saved, '--frames', String(total - savedAt),
    '--input', scriptFile(after, savedAt)]);
  const pageAfterSave = await pageFrames(page, savedAt, total);
  assertSameFrames(pageAfterSave, want, 21);
  // The libretro core goes on from the same file as identically.
  assertSameAsCore(pageAfterSave, coreFrames(after, { load: saved }), 'the core from the page\'s state');
  await page.close();

  // Runner to page: the runner saves where its script ends; the page loads
  // the file and plays on with the buttons the runner is given.
  const played = scriptFile([0, 0, 16, 0, ...Array(45).fill(0), 4, 0, 0, 0, 0, 8, 0, 0], 0, 5);
  const state = join(scratch, 'runner.state');
  headlessFrames(voran, ['--frames', '57', '--input', played, '--save-state', state]);
  page = await openHooked(browser, pageUrl(pagePath, { seed: '9' }), { manualClock: true });
  await hookReady(page);
  const fromRunner = await loadAndPlay(page, state, [['ArrowRight', 6], ['ArrowDown', 6]]);
  const want2 = headlessFrames(voran, ['--load-state', state, '--frames', String(fromRunner.to - fromRunner.from),
    '--input', scriptFile(fromRunner.buttons, 57)]);
  assertSameFrames(await pageFrames(page, fromRunner.from, fromRunner.to), want2, 5);

  // The core's state, after a game of its own, goes on identically in the
  // page, the core's own frames after it for the same buttons.
  const coreState = join(scratch, 'core.state');
  coreFrames([0, 0, 16, 0, ...Array(45).fill(0), 4, 0, 0, 0, 8, 0, 0, 0], { save: coreState });
  const fromCore = await loadAndPlay(page, coreState, [['ArrowUp', 6], ['KeyX', 4]]);
  assertSameAsCore(await pageFrames(page, fromCore.from, fromCore.to), coreFrames(fromCore.buttons, { load: coreState }),
    'the page from the core\'s state');

  // A file that is no snapshot is one line, the runner's about the same
  // file, and the game goes on.
  const junk = join(scratch, 'junk\u0007\u00e9.state');
  writeFileSync(junk, 'not a state\n');
  const [chooser2] = await Promise.all([page.waitForFileChooser(), page.click('#load')]);
  await chooser2.accept([junk]);
  await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: 5000 });
  // (The name's bytes shown as the page's other lines show them.)
  const runnerLine = headlessError(voran, ['--frames', '1', '--load-state', junk]);
  const reason = runnerLine.slice(runnerLine.lastIndexOf("' ") + 2);
  assert.equal(await noticeText(page), `voran: Load: 'junk\\x07\\xc3\\xa9.state' ${reason}`);
  const before = await frameCount(page);
  await step(page, 2);
  assert.equal(await frameCount(page), before + 2, 'the game stopped after a refused file');
  await page.close();
});

// Phones with a notch (insets in CSS pixels), upright and on their side.
const PHONES = [
  { name: '390 x 844 upright', viewport: { width: 390, height: 844, deviceScaleFactor: 3 }, insets: { top: 47, bottom: 34 } },
  { name: '844 x 390 on its side', viewport: { width: 844, height: 390, deviceScaleFactor: 3 }, insets: { left: 47, right: 47, bottom: 21 } },
  { name: '844 x 390 on its side at ratio 1', viewport: { width: 844, height: 390, deviceScaleFactor: 1 }, insets: { left: 47, right: 47, bottom: 21 } },
  { name: '412 x 915 upright', viewport: { width: 412, height: 915, deviceScaleFactor: 2.625 }, insets: { top: 24, bottom: 16 } },
  { name: '915 x 412 on its side', viewport: { width: 915, height: 412, deviceScaleFactor: 2.625 }, insets: { left: 24, right: 16 } },
];

test('on phones no control sits under a safe-area inset or on the picture, How to play is in the first screenful, and without the Fullscreen API nothing fails', async () => {
  for (const phone of PHONES) {
    const errors = [];
    const insets = { top: 0, left: 0, bottom: 0, right: 0, ...phone.insets };
    const page = await openHooked(browser, pageUrl(pagePath, { seed: '3' }), {
      viewport: { ...phone.viewport, isMobile: true, hasTouch: true },
      before: async (p) => {
        p.on('pageerror', (e) => errors.push(e.message));
        p.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
        await (await p.createCDPSession()).send('Emulation.setSafeAreaInsetsOverride', { insets });
        // As on an iPhone: no Fullscreen API at all.
        await p.evaluateOnNewDocument(() => {
          delete Element.prototype.requestFullscreen;
          delete Element.prototype.webkitRequestFullscreen;
          delete Document.prototype.exitFullscreen;
          delete Document.prototype.webkitExitFullscreen;
        });
      },
    });
    await hookReady(page);
    const cdp = await page.createCDPSession();
    const box = await (await page.$('#screen')).boundingBox();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: box.x + 5, y: box.y + 5 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await new Promise((r) => setTimeout(r, 200));
    const layout = await page.evaluate(() => {
      const scroll = [window.scrollX, window.scrollY];
      const controls = [...document.querySelectorAll('button, a')].filter((e) => e.getClientRects().length > 0).map((e) => {
        const r = e.getBoundingClientRect();
        return { what: e.id || e.getAttribute('aria-label') || e.textContent, left: r.left + scroll[0], top: r.top + scroll[1], right: r.right + scroll[0], bottom: r.bottom + scroll[1] };
      });
      const picture = document.getElementById('screen').getBoundingClientRect();
      return { controls, width: innerWidth, height: innerHeight, page: document.documentElement.scrollHeight,
        picture: { left: picture.left + scroll[0], top: picture.top + scroll[1], right: picture.right + scroll[0], bottom: picture.bottom + scroll[1] },
        fullscreenShown: !document.getElementById('fullscreen').hidden, pad: document.body.classList.contains('touch') };
    });
    const name = `${phone.name}, insets ${JSON.stringify(phone.insets)}`;
    assert.ok(layout.pad, `${name}: no pad after a touch`);
    assert.equal(layout.fullscreenShown, false, `${name}: a Fullscreen button without the Fullscreen API`);
    for (const c of layout.controls) {
      const inside = c.left >= insets.left - 0.01 && c.right <= layout.width - insets.right + 0.01 &&
        c.top >= insets.top - 0.01 && c.bottom <= layout.page - insets.bottom + 1 &&
        // The first screenful's controls also keep clear of its bottom inset.
        (c.top >= layout.height || c.bottom <= layout.height - insets.bottom + 0.01);
      assert.ok(inside, `${name}: '${c.what}' at ${c.left},${c.top}-${c.right},${c.bottom} is under an inset (page ${layout.width} x ${layout.page})`);
    }
    const howto = layout.controls.find((c) => c.what === 'howto');
    assert.ok(howto && howto.bottom <= layout.height, `${name}: How to play is not in the first screenful`);
    const p = layout.picture;
    for (const c of layout.controls)
      assert.ok(c.right <= p.left || c.left >= p.right || c.bottom <= p.top || c.top >= p.bottom, `${name}: '${c.what}' covers the picture`);
    await page.click('#howto');
    assert.ok(await page.evaluate(() => document.getElementById('help').getBoundingClientRect().top < innerHeight), `${name}: How to play does not bring the help into view`);
    assert.deepEqual(errors, [], `${name}: errors on the page`);
    await page.close();
  }
});

// The canvas in a screenshot at the device's pixels: every console pixel a
// factor x factor square of its own colour, and the factor the largest
// that fits. The number of device pixels that are off, and the first.
async function devicePixelsOff(page) {
  const place = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const box = document.getElementById('stage-screen');
    return { x: r.left, y: r.top, w: r.width, boxW: box.clientWidth, boxH: box.clientHeight, ratio: devicePixelRatio };
  });
  const { ratio } = place;
  const factor = Math.round((place.w * ratio) / WIDTH);
  const fits = Math.max(1, Math.floor(Math.min((place.boxW * ratio) / WIDTH, (place.boxH * ratio) / HEIGHT)));
  const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
  const want = await canvasRgba(page);
  const x0 = Math.round(place.x * ratio), y0 = Math.round(place.y * ratio);
  let off = 0, first = null;
  for (let y = 0; y < factor * HEIGHT; ++y) {
    for (let x = 0; x < factor * WIDTH; ++x) {
      const s = 4 * ((y0 + y) * shot.width + x0 + x), w = 4 * (Math.floor(y / factor) * WIDTH + Math.floor(x / factor));
      if (shot.rgba[s] !== want[w] || shot.rgba[s + 1] !== want[w + 1] || shot.rgba[s + 2] !== want[w + 2]) {
        ++off;
        first ??= `device pixel ${x0 + x},${y0 + y}`;
      }
    }
  }
  return { factor, fits, off, first, width: place.w * ratio };
}

test('at device pixel ratios 1 to 3 every console pixel is the same whole square of device pixels, refitted when the ratio changes', async () => {
  const script = '2 A\n3 -\n40 R\n41 -\n';
  for (const size of [{ width: 390, height: 844 }, { width: 412, height: 915 }, { width: 1100, height: 640 }]) {
    // On its own clock: the script's moves, then the still play screen.
    const page = await openHooked(browser, pageUrl(pagePath, { seed: '3', input: script }), {
      viewport: { ...size, deviceScaleFactor: 1 } });
    await page.waitForFunction(() => window.voranTestHook.frames.length > 50, { timeout: 10000 });
    for (const ratio of [1, 1.25, 1.5, 2, 2.625, 3]) {
      // The ratio alone changes, as on a move to another monitor.
      await page.setViewport({ ...size, deviceScaleFactor: ratio });
      await new Promise((r) => setTimeout(r, 300));
      const got = await devicePixelsOff(page);
      const name = `${size.width} x ${size.height} at ${ratio}`;
      assert.equal(got.factor, got.fits, `${name}: the picture is ${got.width} device pixels wide where ${got.fits * WIDTH} fit`);
      assert.ok(Math.abs(got.width - got.factor * WIDTH) < 0.05, `${name}: the picture is ${got.width} device pixels wide`);
      assert.equal(got.off, 0, `${name}: ${got.off} device pixels off, the first at ${got.first}`);
    }
    await page.close();
  }
});

test('the page is at most 220 KB and 75 KB gzip\'d, and the README gives the build\'s figures', () => {
  const page = readFileSync(pagePath);
  const packed = gzipSync(page, { level: 9 }).length;
  assert.ok(page.length <= 220000, `the page is ${page.length} bytes`);
  assert.ok(packed <= 75000, `the page is ${packed} bytes gzip'd`);
  const readme = readFileSync(process.env.VORAN_README, 'utf8');
  const begin = '<!-- figures of the web build: begin -->\n', end = '<!-- figures of the web build: end -->';
  const at = readme.indexOf(begin), to = readme.indexOf(end);
  assert.ok(at >= 0 && to > at, `README.md needs the lines '${begin.trim()}' and '${end}'`);
  assert.equal(readme.slice(at + begin.length, to), readFileSync(process.env.VORAN_WEB_FIGURES, 'utf8'),
    "the README's figures are not the build's (cmake --build --preset web --target web-readme writes them)");
});
