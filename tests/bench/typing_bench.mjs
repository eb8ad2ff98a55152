// Typing benchmark in Chromium: the page's work per keystroke at the end of a
// 100,000-character note (twenty paragraphs a page, as a long journal is
// written), against the same keystroke in a bare textarea holding the same
// note. The work is the browser's own accounting of one key: script, style
// and layout, from the key's dispatch to the next frame. Goal: at most 2 ms.
//   TOVRA_BUILD_DIR=build node tests/bench/typing_bench.mjs
import { documentHtml, holdBoot, launchBrowser, ORIGIN, pageWithInsides } from '../page/harness.mjs';

const LENGTH = 100000;
const KEYS = 40;
const GOAL_MS = 2;

const note = (() => {
  const line = 'امروز طلا بعد از خبر CPI اول ریخت و بعد برگشت؛ ورود من دیر بود و حد ضرر را جابه‌جا کردم. ';
  const paragraphs = [];
  let length = 0;
  while (length < LENGTH) {
    paragraphs.push(line.repeat(5));
    length += line.length * 5 + 1;
  }
  return paragraphs.join('\n').slice(0, LENGTH);
})();

const BARE = '<!doctype html><html dir="rtl" lang="fa"><body>' +
  '<textarea id="txt" style="width:560px;height:170px;font-size:15px;line-height:1.75"></textarea></body></html>';

/** Script, style and layout time per key, in ms, over KEYS keys typed at the note's end. */
async function perKey(browser, html, ready) {
  const context = await browser.newContext({ timezoneId: 'Asia/Tehran', locale: 'fa-IR', viewport: { width: 1440, height: 900 } });
  await context.route(ORIGIN + '**', (route) => route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' }));
  const page = await context.newPage();
  await page.addInitScript(holdBoot);
  await page.goto(ORIGIN);
  await page.evaluate(async ([text, journal]) => {
    await document.fonts.ready;
    const box = document.getElementById('txt');
    if (journal) {
      // The page's own path: the day's entry fills the form.
      window.__page.st.jReady = true;
      window.__page.st.journal[window.__page.st.sel] = { text, result: '', pnl: null, net: null, imgs: [] };
      window.__page.loadJournalForm();
    } else {
      box.value = text;
    }
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
  }, [note, ready]);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const frame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('KeyX');
    await frame();
  }
  const before = await metrics();
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('KeyY');
    await frame();
  }
  const after = await metrics();
  const ms = (name) => ((after[name] - before[name]) * 1000) / KEYS;
  const length = await page.evaluate(() => document.getElementById('txt').value.length);
  await context.close();
  if (length !== note.length + 5 + KEYS) throw new Error(`the keys did not all land: ${length} characters`);
  return { script: ms('ScriptDuration'), style: ms('RecalcStyleDuration'), layout: ms('LayoutDuration') };
}

const browser = await launchBrowser();
try {
  const app = await perKey(browser, documentHtml(pageWithInsides()), true);
  const bare = await perKey(browser, BARE, false);
  const total = (r) => r.script + r.style + r.layout;
  const show = (r) => `${total(r).toFixed(2)} ms (script ${r.script.toFixed(2)}, style ${r.style.toFixed(2)}, layout ${r.layout.toFixed(2)})`;
  console.log(`keystroke at the end of a ${LENGTH.toLocaleString('en-US')}-character note:`);
  console.log(`  the page's text box: ${show(app)}  goal <= ${GOAL_MS} ms: ${total(app) <= GOAL_MS ? 'met' : 'NOT met'}`);
  console.log(`  a bare textarea:     ${show(bare)}`);
} finally {
  await browser.close();
}
