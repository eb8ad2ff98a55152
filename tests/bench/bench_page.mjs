// The built document in Chromium for the page benchmarks, with the tests'
// window.__page insides, a fixed zone and window size, and the page's boot
// held so that no snapshot replaces the state a benchmark sets.
import { documentHtml, holdBoot, launchBrowser, ORIGIN, pageWithInsides } from '../page/harness.mjs';

/** @returns {Promise<{browser: *, page: *, errors: string[]}>} errors: the page's uncaught errors so far */
export async function openBenchPage() {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ timezoneId: 'Asia/Tehran', locale: 'fa-IR', viewport: { width: 1440, height: 900 } });
    const html = documentHtml(pageWithInsides());
    await context.route(ORIGIN + '**', (route) => route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' }));
    const page = await context.newPage();
    await page.addInitScript(holdBoot);
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(ORIGIN);
    await page.evaluate(() => document.fonts.ready);
    return { browser, page, errors };
  } catch (e) {
    await browser.close();
    throw e;
  }
}
