// What the page's tests share: the hook the page looks for (installed before
// its own script), opening the page with it, reading the frames it showed
// and comparing them with the headless runner's.
import assert from 'node:assert/strict';
import { FRAME_BYTES, RAW_FRAME_BYTES } from './browser.mjs';

// Runs in the page before its own script: the hook the page looks for, a
// copy of every frame it shows, and a game controller the test moves, read
// by the page through navigator.getGamepads like a real one.
export function installHook(options) {
  const hook = {
    manualClock: options.manualClock,
    frames: [],
    pads: [],
    onFrame(frame, palette) {
      const copy = new Uint8Array(frame.length + 32);
      copy.set(frame);
      copy.set(new Uint8Array(palette.buffer, palette.byteOffset, 32), frame.length);
      hook.frames.push(copy);
    },
  };
  window.voranTestHook = hook;
  navigator.getGamepads = () => hook.pads;
}

// A new tab with the hook, at `url`.
export async function openHooked(browser, url, options = {}) {
  const page = await browser.newPage();
  if (options.viewport) await page.setViewport(options.viewport);
  await page.evaluateOnNewDocument(installHook, { manualClock: !!options.manualClock });
  if (options.before) await options.before(page);
  await page.goto(url);
  return page;
}

// Frames from..to - 1 that the page showed, as raw frames.
export async function pageFrames(page, from, to) {
  const base64 = await page.evaluate((a, b) => {
    let text = '';
    for (const frame of window.voranTestHook.frames.slice(a, b))
      for (let i = 0; i < frame.length; i += 0x8000) text += String.fromCharCode(...frame.subarray(i, i + 0x8000));
    return btoa(text);
  }, from, to);
  return Buffer.from(base64, 'base64');
}

export async function canvasRgba(page) {
  const base64 = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 220, 176).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// A row of a raw frame as hex palette indices, one digit a pixel.
const row = (frame, y) => frame.subarray(y * 110, (y + 1) * 110).toString('hex');

// Fails on the first frame that differs, showing the row where it does.
export function assertSameFrames(got, want, seed) {
  assert.equal(got.length, want.length, `seed ${seed}: the page showed ${got.length / RAW_FRAME_BYTES} frames, the runner ${want.length / RAW_FRAME_BYTES}`);
  for (let k = 0; k * RAW_FRAME_BYTES < want.length; ++k) {
    const a = got.subarray(k * RAW_FRAME_BYTES, (k + 1) * RAW_FRAME_BYTES);
    const b = want.subarray(k * RAW_FRAME_BYTES, (k + 1) * RAW_FRAME_BYTES);
    if (a.equals(b)) continue;
    let i = 0;
    while (a[i] === b[i]) ++i;
    if (i >= FRAME_BYTES) assert.fail(`seed ${seed}, frame ${k}: palette differs:\n page   ${a.subarray(FRAME_BYTES).toString('hex')}\n runner ${b.subarray(FRAME_BYTES).toString('hex')}`);
    const y = Math.floor(i / 110);
    assert.fail(`seed ${seed}, frame ${k}: pixel ${2 * (i % 110)},${y} differs; row ${y}:\n page   ${row(a, y)}\n runner ${row(b, y)}`);
  }
}

