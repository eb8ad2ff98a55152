// The journal's text box in Chromium with the real host: what is typed and
// emptied reads back as the box shows it, line for line, and a refill from the
// stored text shows the same lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { journalReady, pageWithInsides, useBrowser, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (fn) => withApp(shared.browser, shared.html, { time: '2026-06-15T09:00:00Z' }, (app) => fn(app.page, app));

/** The lines the box lays out: its content height over its line height. */
const linesShown = (page) => page.evaluate(() => {
  const t = document.getElementById('txt');
  t.style.height = 'auto';
  t.style.minHeight = '0';
  const cs = getComputedStyle(t);
  const n = Math.round((t.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom)) / parseFloat(cs.lineHeight));
  t.style.height = '';
  t.style.minHeight = '';
  return n;
});
const box = (page) => page.$eval('#txt', (el) => ({ value: el.value, blank: el.classList.contains('blank') }));

test('typed lines read back as shown, and a refill from the stored text shows the same lines', () =>
  withPage(async (page) => {
    await journalReady(page);
    // Each row: the stored text to start from (or none), where the caret goes, the keys, and the value then.
    const cases = [
      { keys: ['abc', 'Enter'], want: 'abc\n' },
      { keys: ['abc', 'Enter', 'Enter', 'd'], want: 'abc\n\nd' },
      { start: 'one\ntwo', at: 3, keys: ['Enter'], want: 'one\n\ntwo' },
      { start: 'one\ntwo', at: 0, keys: ['Enter'], want: '\none\ntwo' },
      { start: 'one\n\ntwo', end: true, keys: ['Enter', 'x'], want: 'one\n\ntwo\nx' },
    ];
    for (const c of cases) {
      await page.evaluate((text) => { document.getElementById('txt').value = text; }, c.start || '');
      await page.focus('#txt');
      await page.evaluate(({ at, end }) => {
        const t = document.getElementById('txt');
        if (end) t.setSelectionRange();
        else if (t.firstChild) getSelection().collapse(t.firstChild.firstChild, at);
      }, { at: c.at || 0, end: Boolean(c.end) });
      for (const k of c.keys) {
        if (k.length > 1 && /^[A-Z]/.test(k)) await page.keyboard.press(k);
        else await page.keyboard.type(k);
      }
      const what = JSON.stringify(c);
      assert.equal((await box(page)).value, c.want, what);
      const shown = await linesShown(page);
      assert.equal(c.want.split('\n').length, shown, 'as many lines as the box shows: ' + what);
      // Filled again from the text: the same lines.
      await page.evaluate((text) => { document.getElementById('txt').value = text; }, c.want);
      assert.equal(await linesShown(page), shown, 'a refill shows the same lines: ' + what);
      assert.equal((await box(page)).value, c.want, 'a refill reads back the same text: ' + what);
    }
  }));

test('a note emptied with select-all and Delete is stored empty and shows the placeholder', () =>
  withPage(async (page) => {
    await journalReady(page);
    await page.click('#txt');
    await page.keyboard.type('abc');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    assert.deepEqual(await box(page), { value: '', blank: true });
    await page.click('#saveBtn');
    await page.evaluate(() => window.__hjBeforeClose());
    const s = await page.evaluate(() => ({
      stored: window.__page.st.journal['2026-06-15'].text,
      pen: Boolean(document.querySelector('#grid button.day[data-k="2026-06-15"] .pen')),
    }));
    assert.deepEqual(s, { stored: '', pen: false });
    // A box holding only a line break is not empty: no placeholder over it.
    await page.evaluate(() => { document.getElementById('txt').value = '\n'; });
    assert.deepEqual(await box(page), { value: '\n', blank: false });
  }));

test('text filled whole (as a paste over a selection is) reads back as filled, one fill after another', () =>
  withPage(async (page) => {
    await journalReady(page);
    // Each row fills the box in turn; a leading or trailing line feed is where engines lay out extra breaks.
    const fills = ['\nΏ╹ᙉ', '\nΏ╹ᙉ"ستاپ خوب', 'a\n\n', '\n\nb\n', 'سطر یک\nسطر دو', ''];
    await page.focus('#txt');
    for (const text of fills) {
      await page.fill('#txt', text);
      assert.equal((await box(page)).value, text, JSON.stringify(text));
    }
  }));
