// Measures the browser page in Debian's chromium: its size (and the
// module's), raw and gzip'd; the time from navigation to the first frame
// drawn (median of 10 loads); and the CPU share of the browser's processes
// over some seconds on the title, on a still play screen, hidden, and on the
// plain page that keeps its game every few seconds, from
// chromium's own process figures (SystemInfo.getProcessInfo) and the page's
// main-thread task time (Performance.getMetrics).
//   node tests/web/measure.mjs PAGE WASM [SECONDS]
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { launch, pageUrl } from './browser.mjs';

const [pagePath, wasmPath, secondsText = '20'] = process.argv.slice(2);
if (!pagePath || !wasmPath || !/^[1-9][0-9]*$/.test(secondsText)) {
  console.error('usage: node tests/web/measure.mjs PAGE WASM [SECONDS]');
  process.exit(2);
}
const seconds = Number(secondsText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

for (const [what, path] of [['module', wasmPath], ['page', pagePath]]) {
  const bytes = readFileSync(path);
  console.log(`${what}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip'd (-9)  ${path}`);
}

const browser = await launch();
try {
  const starts = [];
  for (let i = 0; i < 10; ++i) {
    const page = await browser.newPage();
    await page.goto(pageUrl(pagePath, { seed: '3' }));
    await page.waitForFunction(() => performance.getEntriesByName('voran-first-frame').length > 0, { timeout: 10000 });
    starts.push(await page.evaluate(() => performance.getEntriesByName('voran-first-frame')[0].startTime));
    await page.close();
  }
  console.log(`navigation to first frame: median ${median(starts).toFixed(1)} ms of 10 (${starts.map((t) => t.toFixed(0)).join(' ')})`);

  const system = await browser.target().createCDPSession();
  const cpuTimes = async () => {
    const { processInfo } = await system.send('SystemInfo.getProcessInfo');
    return new Map(processInfo.map((p) => [`${p.type} ${p.id}`, p.cpuTime]));
  };
  const screens = [
    ['title', { seed: '3' }],
    // A started, then nothing: the first level after its shuffle, still.
    ['still play screen', { seed: '3', input: '2 A\n3 -\n' }],
    ['a page that shows only a message (?seed=x)', { seed: 'x' }],
    // Another tab in front: the game's tab is hidden.
    ['the title in a hidden tab', { seed: '3' }, true],
    // The plain page, which keeps its game in the browser's storage.
    ['the title of the plain page, keeping its game', {}],
  ];
  for (const [name, params, hidden] of screens) {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await page.goto(pageUrl(pagePath, params));
    const other = hidden ? await browser.newPage() : null;
    if (other) await other.bringToFront();
    await sleep(3000);
    if (other && await page.evaluate(() => document.visibilityState) !== 'hidden') throw new Error('the tab is not hidden');
    const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const [cpu0, task0] = [await cpuTimes(), await task()];
    await sleep(seconds * 1000);
    const [cpu1, task1] = [await cpuTimes(), await task()];
    let total = 0;
    const parts = [];
    for (const [key, t] of cpu1) {
      const share = (100 * (t - (cpu0.get(key) ?? 0))) / seconds;
      total += share;
      parts.push(`${key.split(' ')[0]} ${share.toFixed(2)} %`);
    }
    console.log(`${name}: ${total.toFixed(2)} % of one core over ${seconds} s, all of chromium (${parts.join(', ')}); ` +
      `the page's main thread ${((100 * (task1 - task0)) / seconds).toFixed(2)} % (Performance.getMetrics TaskDuration)`);
    await other?.close();
    await page.close();
  }
} finally {
  await browser.close();
}
