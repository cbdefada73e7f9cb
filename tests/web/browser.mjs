// Shared by the page's test and its measurements: starts Debian's chromium
// (found on PATH, or named by VORAN_CHROMIUM) headless with a fresh profile,
// runs the headless runner, and reads raw frame files and PNGs.
import { execFileSync, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const WIDTH = 220;
export const HEIGHT = 176;
export const FRAME_BYTES = 110 * 176;
export const RAW_FRAME_BYTES = FRAME_BYTES + 32;  // the frame, then 16 little-endian RGB565 words

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return null;
}

export function chromiumPath() {
  const path = process.env.VORAN_CHROMIUM || findOnPath('chromium');
  if (!path) throw new Error('chromium not found: install Debian\'s chromium or set VORAN_CHROMIUM');
  return path;
}

// A browser of its own for each caller, with a profile that is thrown away.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'voran-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), args, ignoreDefaultArgs: true, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

export function pageUrl(page, params = {}) {
  const url = pathToFileURL(resolve(page));
  for (const [name, value] of Object.entries(params)) url.searchParams.append(name, value);
  return url.href;
}

// Runs the headless runner; its raw frames as one buffer.
export function headlessFrames(voran, args) {
  const dir = mkdtempSync(join(tmpdir(), 'voran-raw-'));
  const raw = join(dir, 'frames.raw');
  try {
    execFileSync(voran, ['--headless', ...args, '--raw-frames', raw], { stdio: ['ignore', 'ignore', 'inherit'] });
    return readFileSync(raw);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The headless runner's one line of complaint about `args`.
export function headlessError(voran, args) {
  const run = spawnSync(voran, ['--headless', ...args], { encoding: 'utf8' });
  return run.stderr.trim();
}

// RGB565 widened by bit replication, as the page, the window and the dumps do.
export function expand565(c) {
  const r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
  return [(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)];
}

// One raw frame (4-bit pixels and palette) as RGBA bytes.
export function rawToRgba(raw) {
  const rgba = Buffer.alloc(WIDTH * HEIGHT * 4);
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    const two = raw[i >> 1];
    const index = i & 1 ? two & 15 : two >> 4;
    const [r, g, b] = expand565(raw.readUInt16LE(FRAME_BYTES + 2 * index));
    rgba.set([r, g, b, 255], 4 * i);
  }
  return rgba;
}

// An 8-bit RGB or RGBA PNG, as a browser writes it: { width, height, rgba }.
export function decodePng(file) {
  if (file.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG depth or interlace');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`unexpected PNG colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const rows = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = rows[y * (stride + 1)];
    const line = Buffer.from(rows.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? line[x - channels] : 0, b = previous[x], c = x >= channels ? previous[x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[x] = (line[x] + predictor) & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) out[4 * (y * width + x) + k] = line[x * channels + k];
      out[4 * (y * width + x) + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    previous = line;
  }
  return { width, height, rgba: out };
}

// The first pixel where two RGBA images differ, as "x,y: got r,g,b want r,g,b".
export function firstRgbaDifference(got, want) {
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    for (let k = 0; k < 4; ++k) {
      if (got[4 * i + k] !== want[4 * i + k]) {
        const at = (b) => [...b.subarray(4 * i, 4 * i + 3)].join(',');
        return `pixel ${i % WIDTH},${Math.floor(i / WIDTH)}: page ${at(got)}, runner ${at(want)}`;
      }
    }
  }
  return null;
}

