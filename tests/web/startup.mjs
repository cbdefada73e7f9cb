// Compares the start-up of pages (say, a build before and after a change):
// the time from navigation to the first frame drawn, 30 loads of each in
// turn in one chromium, so that the machine's load falls on all alike.
//   node tests/web/startup.mjs PAGE...
import { launch, pageUrl } from './browser.mjs';
const pages = process.argv.slice(2);
if (pages.length === 0) {
  console.error('usage: node tests/web/startup.mjs PAGE...');
  process.exit(2);
}
const browser = await launch();
const times = pages.map(() => []);
for (let round = 0; round < 30; ++round) {
  for (const [i, path] of pages.entries()) {
    const page = await browser.newPage();
    await page.goto(pageUrl(path, { seed: '3' }));
    await page.waitForFunction(() => performance.getEntriesByName('voran-first-frame').length > 0, { timeout: 10000 });
    times[i].push(await page.evaluate(() => performance.getEntriesByName('voran-first-frame')[0].startTime));
    await page.close();
  }
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
pages.forEach((p, i) => console.log(`${p}: median ${median(times[i]).toFixed(1)} ms of 30, min ${Math.min(...times[i]).toFixed(1)}`));
await browser.close();
