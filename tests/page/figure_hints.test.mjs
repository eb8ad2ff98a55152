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

describe('what the figures say of one another', () => {
  const MISMATCH = 'نتیجه با سود/ضرر نمی\u200cخواند';

  /** The result shown, the line under it as shown, and where the P&L input stands. */
  const resultState = (page) => page.evaluate(() => {
    const line = document.getElementById('segHint');
    return {
      on: [...document.querySelectorAll('#seg button.on')].map((b) => b.dataset.v).join(),
      hint: line.getBoundingClientRect().height > 0 && getComputedStyle(line).visibility === 'visible' ? line.textContent : null,
      pnlTop: document.getElementById('pnl').getBoundingClientRect().top,
    };
  });

  test('a result clicked against the P&L stays, with a quiet line under it while they disagree; no field moves', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      const click = (v) => () => page.click(`#seg [data-v="${v}"]`);
      const pnl = (text) => () => page.fill('#pnl', text);
      const top = (await resultState(page)).pnlTop;
      // Each row: what is done, then the result shown and the line under it.
      const steps = [
        [pnl('-1,250'), 'loss', ''],
        [click('be'), 'be', MISMATCH],
        [pnl('0'), 'be', ''],
        [click('win'), 'win', MISMATCH],
        [pnl('-5'), 'win', MISMATCH],
        [pnl('12'), 'win', ''],
        [click('loss'), 'loss', MISMATCH],
        [pnl(''), 'loss', ''],
        [click('none'), 'none', ''],
        [pnl('20'), 'none', MISMATCH],
        [pnl('۰'), 'none', ''],
        // Cleared, the P&L chooses again, and a result it chose always agrees with it.
        [click('none'), '', ''],
        [pnl('-7'), 'loss', ''],
      ];
      for (const [i, [act, on, hint]] of steps.entries()) {
        await act();
        assert.deepEqual(await resultState(page), { on, hint, pnlTop: top }, 'step ' + i);
      }

      // The user's choice is stored as it is, and the line is there again when the day is shown again.
      await click('be')();
      await pnl('-1,250')();
      await page.clock.runFor(900);
      await waitFor(() => onDisk(app)['j-2026-06-15'] && onDisk(app)['j-2026-06-15'].pnl === -1250, { what: 'the day on disk' });
      const doc = onDisk(app)['j-2026-06-15'];
      assert.deepEqual([doc.result, doc.resultBy], ['be', 'user']);
      await page.click('#grid [data-k="2026-06-16"]');
      assert.deepEqual(await resultState(page), { on: '', hint: '', pnlTop: top });
      await page.click('#grid [data-k="2026-06-15"]');
      assert.deepEqual(await resultState(page), { on: 'be', hint: MISMATCH, pnlTop: top });
    }));

  /** The line under the net as shown, or null while it is hidden. */
  const netLine = (page) => page.evaluate(() => {
    const line = document.getElementById('netCheck');
    return !line.hidden && line.getBoundingClientRect().height > 0 ? line.textContent : null;
  });

  test('a P&L changed after the net shows what the net is measured against while the two are far apart', () =>
    withPage({
      journal: JSON.stringify({ 'j-2026-06-15': { date: '2026-06-15', text: '', result: 'win', resultBy: 'pnl', pnl: 600, net: 587,
        imgs: [], updated: '2026-06-14T10:00:00.000Z' } }),
      boot: true,
    }, async (page) => {
      await waitFor(() => page.evaluate(() => !document.getElementById('pnl').disabled), { what: 'the journal' });
      const fill = (id, text) => () => page.fill('#' + id, text);
      // Each row: what is typed, then the line under the net.
      const steps = [
        [async () => {}, null],
        [fill('pnl', '999'), 'خالص ۵۸۷ — کمیسیون ۴۱۲؟'],
        [fill('pnl', '605'), null],
        [fill('pnl', '-40'), 'خالص ۵۸۷ — کمیسیون \u200e\u2212۶۲۷؟'],
        // The net typed now is the user's for this P&L, however far.
        [fill('net', '12.5'), null],
        [fill('pnl', '1,250.5'), 'خالص ۱۲٫۵ — کمیسیون ۱٬۲۳۸؟'],
        [fill('pnl', ''), null],
        [fill('pnl', '13'), null],
        [fill('net', ''), null],
        [fill('pnl', '900'), null],
      ];
      for (const [i, [act, want]] of steps.entries()) {
        await act();
        assert.equal(await netLine(page), want, 'step ' + i);
      }
      // Another day, and this one shown again: each net is measured against its own P&L as stored.
      await page.fill('#net', '587');
      await page.fill('#pnl', '999');
      assert.equal(await netLine(page), 'خالص ۵۸۷ — کمیسیون ۴۱۲؟');
      await page.click('#grid [data-k="2026-06-16"]');
      assert.equal(await netLine(page), null);
      await page.click('#grid [data-k="2026-06-15"]');
      assert.equal(await page.inputValue('#pnl'), '999');
      assert.equal(await netLine(page), null);
    }));
});
