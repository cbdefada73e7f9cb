// Takes the README's picture of the page: the page in chromium at a laptop's
// window size, a few moves into the first level.
//   node tests/web/screenshot.mjs PAGE OUT.png
import { launch, pageUrl } from './browser.mjs';

const [pagePath, out] = process.argv.slice(2);
if (!pagePath || !out) {
  console.error('usage: node tests/web/screenshot.mjs PAGE OUT.png');
  process.exit(2);
}
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 640 });
  // A on the title, then after the shuffle two moves.
  await page.goto(pageUrl(pagePath, { seed: '3', input: '2 A\n3 -\n40 R\n41 -\n44 D\n45 -\n' }));
  await new Promise((r) => setTimeout(r, 3000));
  await page.screenshot({ path: out });
} finally {
  await browser.close();
}
