// The typed figures in Chromium with the real host behind the facade: what a
// figure is read as reaches journal.json, and the hint under each figure input
// says what will be stored, or warns, with the input marked invalid, that an
// unreadable figure will not be.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pageWithInsides, useBrowser, waitFor, withApp, journalReady } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, { time: '2026-06-15T09:00:00Z', ...options },
  (app) => fn(app.page, app));

const STORED = 'ثبت می\u200cشود: ';
const UNREADABLE = 'عدد خوانده نشد؛ ذخیره نمی\u200cشود';

const onDisk = (app) => {
  const file = path.join(app.dataDir, 'journal.json');
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
};

/** The hint of one figure input as the user meets it. */
const hint = (page, id) => page.evaluate((id) => {
  const input = document.getElementById(id);
  const box = document.getElementById(id + 'Hint');
  const bdi = box.querySelector('bdi');
  return {
    shown: !box.hidden && box.getBoundingClientRect().height > 0,
    text: box.textContent,
    bad: box.classList.contains('bad'),
    invalid: input.getAttribute('aria-invalid'),
    figure: bdi ? bdi.textContent + '|' + getComputedStyle(bdi).direction : null,
    elements: box.querySelectorAll('*').length,
  };
}, id);

const NONE = { shown: false, text: '', bad: false, invalid: null, figure: null, elements: 0 };
const stored = (figure) => ({ shown: true, text: STORED + figure, bad: false, invalid: null, figure: figure + '|ltr', elements: 1 });
const WARNING = { shown: true, text: UNREADABLE, bad: true, invalid: 'true', figure: null, elements: 0 };

describe('figure hints', () => {
  test('1,250 in the P&L is stored as 1250 and the hint says so; an unreadable figure warns until it is replaced', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      assert.deepEqual(await hint(page, 'pnl'), NONE);
      await page.type('#pnl', '1,250');
      assert.deepEqual(await hint(page, 'pnl'), stored('1,250'));
      await page.clock.runFor(900);
      await waitFor(() => onDisk(app)['j-2026-06-15'], { what: 'the day on disk' });
      assert.equal(onDisk(app)['j-2026-06-15'].pnl, 1250);
      assert.equal(onDisk(app)['j-2026-06-15'].result, 'win');

      // Unreadable: the warning stays beside the field after the save, which stores null.
      await page.fill('#pnl', '12abc');
      assert.deepEqual(await hint(page, 'pnl'), WARNING);
      await page.clock.runFor(900);
      await waitFor(() => onDisk(app)['j-2026-06-15'].pnl === null, { what: 'null on disk' });
      await waitFor(async () => (await page.locator('#jst').textContent()) === 'ذخیره شد', { what: 'the saved text' });
      assert.deepEqual(await hint(page, 'pnl'), WARNING);

      // A plain figure needs no hint.
      await page.fill('#pnl', '-40');
      assert.deepEqual(await hint(page, 'pnl'), NONE);
      // The form refilled for another day shows that day's figures, without the old hint.
      await page.fill('#pnl', '--1');
      assert.deepEqual(await hint(page, 'pnl'), WARNING);
      await page.click('#grid [data-k="2026-06-16"]');
      assert.equal(await page.inputValue('#pnl'), '');
      assert.deepEqual(await hint(page, 'pnl'), NONE);
    }));

  test('the net figure, the cash flow and the start balance get the same hints; 5,000 is stored as a start balance of 5000', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      for (const id of ['net', 'cash', 'startBal']) {
        const cases = [
          ['(120)', stored('-120')],
          ['۱٬۲۵۰ دلار', stored('1,250')],
          ['1.250,50', WARNING],
          ['12.5', NONE],
          ['', NONE],
        ];
        for (const [typed, want] of cases) {
          await page.fill('#' + id, typed);
          assert.deepEqual(await hint(page, id), want, id + ' ' + JSON.stringify(typed));
        }
      }
      await page.fill('#startBal', '5,000');
      assert.deepEqual(await hint(page, 'startBal'), stored('5,000'));
      await page.clock.runFor(800);
      await waitFor(() => onDisk(app).settings, { what: 'the settings on disk' });
      assert.deepEqual(onDisk(app).settings, { startBal: 5000 });
      assert.equal(await page.locator('#balNow').textContent(), '5,000.00$');
    }));

  test('a cash flow typed as a trader writes it is stored as the number the hint shows; an unreadable one as null', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      const cases = [
        ['۱٬۲۵۰-', stored('-1,250'), -1250],
        ['$ 300', stored('300'), 300],
        ['۳۴۵/۵', stored('345.5'), 345.5],
        ['12abc', WARNING, null],
      ];
      for (const [typed, want, value] of cases) {
        await page.fill('#cash', typed);
        assert.deepEqual(await hint(page, 'cash'), want, typed);
        await page.clock.runFor(900);
        await waitFor(() => onDisk(app)['j-2026-06-15'] && onDisk(app)['j-2026-06-15'].cash === value, { what: typed + ' on disk' });
        // The hint stays beside the field after the save.
        assert.deepEqual(await hint(page, 'cash'), want, typed + ' after the save');
      }
    }));

  // The warning's colour and the invalid input's border: the theme's loss colour.
  const themes = [
    { colorScheme: 'light', loss: 'rgb(194, 57, 47)' },
    { colorScheme: 'dark', loss: 'rgb(240, 106, 94)' },
  ];
  for (const theme of themes) {
    test(`at 900 px in the ${theme.colorScheme} theme the warning fits its panel in the loss colour`, () =>
      withPage({ colorScheme: theme.colorScheme, viewport: { width: 900, height: 900 } }, async (page) => {
        await journalReady(page);
        const width = () => page.locator('#net').evaluate((el) => el.getBoundingClientRect().width);
        const before = await width();
        await page.fill('#net', 'abc');
        const look = await page.evaluate(() => {
          const box = document.getElementById('netHint');
          const panel = document.getElementById('jForm').getBoundingClientRect();
          const b = box.getBoundingClientRect();
          const input = document.getElementById('net');
          return {
            inside: b.left >= panel.left && b.right <= panel.right && b.top > input.getBoundingClientRect().bottom,
            oneLine: b.height < 2 * parseFloat(getComputedStyle(box).lineHeight),
            colour: getComputedStyle(box).color,
            border: getComputedStyle(input).borderTopColor,
          };
        });
        assert.deepEqual(look, { inside: true, oneLine: true, colour: theme.loss, border: theme.loss });
        // The hint takes a line of its own: the input keeps its width.
        assert.equal(await width(), before);
      }));
  }
});
