// The balance and the month summary in Chromium, and the start-balance input
// writing the "settings" document through the facade to the real host.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pageWithInsides, useBrowser, waitFor, withApp, journalReady } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, options, (app) => fn(app.page, app));

const figures = (page) => page.evaluate(() => {
  const t = (id) => document.getElementById(id).textContent;
  const c = (id) => document.getElementById(id).className;
  return {
    now: t('balNow'), delta: t('balDelta') + '|' + c('balDelta'), day: t('dayBal'),
    title: t('sTitle'), total: t('sP') + '|' + c('sP'), wl: t('sW'), days: t('sJ'),
  };
});


const saves = (app) => app.bridge.methods().filter((m) => m === 'hjSave').length;
const settingsOnDisk = (app) => {
  const file = path.join(app.dataDir, 'journal.json');
  if (!fs.existsSync(file)) return undefined;
  return JSON.parse(fs.readFileSync(file, 'utf8')).settings;
};

describe('balance and summary', () => {
  test('follow the journal, the selected day and the shown month', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      assert.deepEqual(await figures(page), {
        now: '—', delta: 'موجودی اولیه را وارد کن|', day: '—', title: 'خلاصه ژوئن', total: '—|v', wl: '—', days: '—',
      });
      await page.evaluate(() => {
        const p = window.__page;
        p.st.journal = {
          '2026-05-20': { text: '', result: 'loss', pnl: -20, net: -25, imgs: [] },
          '2026-06-01': { text: 'good day', result: 'win', pnl: 210, net: 200, imgs: [] },
          '2026-06-02': { text: '', result: 'loss', pnl: -50.5, net: null, imgs: [] },
          '2026-06-03': { text: 'only text', result: '', pnl: null, net: null, imgs: [] },
          '2026-06-20': { text: '', result: '', pnl: null, net: 0, imgs: [] },
        };
        p.st.startBal = 1000;
        p.renderCal();
      });
      assert.deepEqual(await figures(page), {
        now: '1,124.50$', delta: '+124.50$|pos', day: '1,124.50$',
        title: 'خلاصه ژوئن', total: '+149.5$|v pos', wl: '1 / 1', days: '3',
      });

      // The summary follows the shown month; the day's closing balance the selected day.
      await page.click('#prev');
      assert.deepEqual(await figures(page), {
        now: '1,124.50$', delta: '+124.50$|pos', day: '1,124.50$',
        title: 'خلاصه مه', total: '-25$|v neg', wl: '0 / 1', days: '1',
      });
      await page.click('#grid [data-k="2026-05-19"]');
      assert.equal((await figures(page)).day, '1,000.00$');
      await page.click('#grid [data-k="2026-05-20"]');
      assert.equal((await figures(page)).day, '975.00$');
    }));
});

describe('typed figures', () => {
  test('the balances and the month card follow what is typed at once, before the autosave; a redraw keeps them', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page, app) => {
      await journalReady(page);
      await page.evaluate(() => {
        const p = window.__page;
        p.st.journal = {
          '2026-06-01': { text: '', result: 'win', pnl: 210, net: 200, imgs: [] },
          '2026-06-20': { text: '', result: 'loss', pnl: -30, net: null, imgs: [] },
        };
        p.st.startBal = 1000;
        p.renderCal();
      });
      const shown = async () => {
        const f = await figures(page);
        return [f.now, f.day, f.total, f.wl];
      };
      assert.deepEqual(await shown(), ['1,170.00$', '1,200.00$', '+170$|v pos', '1 / 1']);
      // Each row: what is typed on 2026-06-15, then the balance, the day's closing balance, the month's total and days.
      const steps = [
        ['pnl', '120', ['1,290.00$', '1,320.00$', '+290$|v pos', '2 / 1']],
        ['net', '115', ['1,285.00$', '1,315.00$', '+285$|v pos', '2 / 1']],
        ['cash', '(500)', ['785.00$', '815.00$', '+285$|v pos', '2 / 1']],
        // The P&L chose "win": the day stays a win whatever its net; cleared with the P&L, the net's sign counts.
        ['net', '-6.5', ['663.50$', '693.50$', '+163.5$|v pos', '2 / 1']],
        ['pnl', '', ['663.50$', '693.50$', '+163.5$|v pos', '1 / 2']],
      ];
      for (const [id, typed, want] of steps) {
        await page.fill('#' + id, typed);
        assert.deepEqual(await shown(), want, id + ' ' + typed);
      }
      assert.equal(saves(app), 0, 'nothing is written before the autosave');
      // A redraw while the edit waits (news, a month step) shows the typed figures too.
      await page.evaluate(() => window.__page.renderCal());
      assert.deepEqual(await shown(), ['663.50$', '693.50$', '+163.5$|v pos', '1 / 2']);
      await page.clock.runFor(900);
      await waitFor(() => saves(app) === 1, { what: 'the autosave' });
      assert.deepEqual(await shown(), ['663.50$', '693.50$', '+163.5$|v pos', '1 / 2']);
    }));
});

describe('start balance', () => {
  test('800 ms after the last keystroke it is shown and written to journal.json through the host', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page, app) => {
      await journalReady(page);
      // The calendar is not redrawn by the start balance: its cells stay the same nodes.
      await page.evaluate(() => { document.querySelector('#grid .day:not(.out)').__kept = true; });

      await page.type('#startBal', '۱۲۳۴,۵');
      await page.clock.runFor(799);
      assert.equal(saves(app), 0);
      assert.equal((await figures(page)).now, '—');
      await page.clock.runFor(1);
      await waitFor(() => settingsOnDisk(app) !== undefined, { what: 'the settings document on disk' });
      assert.deepEqual(settingsOnDisk(app), { startBal: 1234.5 });
      assert.deepEqual(await figures(page), {
        now: '1,234.50$', delta: '0.00$|', day: '1,234.50$', title: 'خلاصه ژوئن', total: '—|v', wl: '—', days: '—',
      });

      // Each keystroke restarts the wait.
      await page.fill('#startBal', '');
      await page.type('#startBal', '2');
      await page.clock.runFor(500);
      await page.type('#startBal', '0');
      await page.clock.runFor(500);
      assert.equal(saves(app), 1);
      await page.clock.runFor(300);
      await waitFor(() => settingsOnDisk(app).startBal === 20, { what: 'the second value on disk' });
      assert.equal(saves(app), 2);

      // An empty input stores null and brings the prompt back.
      await page.fill('#startBal', '');
      await page.clock.runFor(800);
      await waitFor(() => settingsOnDisk(app).startBal === null, { what: 'null on disk' });
      assert.equal((await figures(page)).delta, 'موجودی اولیه را وارد کن|');

      const after = await page.evaluate(() => ({
        kept: document.querySelector('#grid .day:not(.out)').__kept === true,
        status: document.getElementById('jst').textContent,
        dirty: window.__page.dirtyKey,
      }));
      assert.deepEqual(after, { kept: true, status: '', dirty: null });
    }));

  test('a start-balance write keeps the settings document\'s other members, known or not', () =>
    withPage({
      time: '2026-06-15T09:00:00Z',
      boot: true,
      journal: JSON.stringify({ settings: { startBal: 5, serverClock: 'ny7', alerts: { on: true, leads: [5] } } }),
    }, async (page, app) => {
      await journalReady(page);
      await page.fill('#startBal', '750');
      await page.clock.runFor(800);
      await waitFor(() => settingsOnDisk(app).startBal === 750, { what: 'the new start balance on disk' });
      assert.deepEqual(settingsOnDisk(app), { startBal: 750, serverClock: 'ny7', alerts: { on: true, leads: [5] } });
    }));

  test('a setting changed before the journal was read waits for it, then goes over the stored document', () =>
    withPage({
      time: '2026-06-15T09:00:00Z',
      journal: JSON.stringify({ settings: { startBal: 5, alerts: { on: false } } }),
    }, async (page, app) => {
      await page.evaluate(async () => {
        const p = window.__page;
        p.st.db = await window.claude.use('db');
        p.st.uid = 'local';
        p.saveSettings({ serverClock: 'utc' });
      });
      await page.clock.runFor(1000);
      assert.equal(saves(app), 0, 'nothing written before the stored settings are known');
      await page.evaluate(() => window.__page.st.db.collection('data/users/local').onSnapshot(window.__page.onJournal));
      await waitFor(() => settingsOnDisk(app).serverClock === 'utc', { what: 'the early setting on disk' });
      assert.deepEqual(settingsOnDisk(app), { startBal: 5, alerts: { on: false }, serverClock: 'utc' });
      assert.equal(saves(app), 1);
    }));

  test('before the facade is known nothing is written and the text stays', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page, app) => {
      await page.evaluate(() => { document.getElementById('startBal').disabled = false; });
      await page.type('#startBal', '500');
      await page.clock.runFor(2000);
      assert.equal(saves(app), 0);
      assert.equal(await page.inputValue('#startBal'), '500');
      assert.equal((await figures(page)).now, '—');
      assert.equal(await page.evaluate(() => window.__page.st.startBal), undefined);
    }));

  test('a failed write is swallowed and does not stop later writes', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page, app) => {
      await journalReady(page);
      await page.evaluate(() => {
        const p = window.__page;
        window.__realDb = p.st.db;
        p.st.db = { collection: () => ({ doc: () => ({ set: () => Promise.reject(new Error('disk full')) }) }) };
      });
      await page.type('#startBal', '300');
      await page.clock.runFor(800);
      await page.evaluate(() => window.__page.saving);
      assert.equal((await figures(page)).now, '300.00$');   // the new value stays shown
      assert.equal(await page.locator('#jst').textContent(), '');

      await page.evaluate(() => { window.__page.st.db = window.__realDb; });
      await page.type('#startBal', '0');
      await page.clock.runFor(800);
      await waitFor(() => settingsOnDisk(app) !== undefined, { what: 'the settings document on disk' });
      assert.deepEqual(settingsOnDisk(app), { startBal: 3000 });
    }));
});

describe('cash flows', () => {
  const cashLine = (figure) => 'واریز و برداشت\u200cها ' + figure;
  /** The cash line (its label and figure; null while it is not drawn), the selected day's cell and result. */
  const state = (page) => page.evaluate(() => {
    const row = document.getElementById('balCashRow');
    const cell = document.querySelector(`#grid [data-k="${window.__page.st.sel}"]`);
    return {
      line: row.hidden || row.getBoundingClientRect().height === 0 ? null
        : row.firstElementChild.textContent + ' ' + document.getElementById('balCash').textContent,
      pen: Boolean(cell.querySelector('.pen')),
      mark: Boolean(cell.querySelector('.cash')),
      label: cell.getAttribute('aria-label'),
      result: [...document.querySelectorAll('#seg button.on')].map((b) => b.dataset.v).join(),
    };
  });

  test('typed in the form, a deposit or withdrawal moves the balances and the cash line; the performance and the summary stay', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await journalReady(page);
      await page.evaluate(() => {
        const p = window.__page;
        p.st.journal = {
          // A deposit on a traded day of the month before.
          '2026-05-20': { text: '', result: 'loss', pnl: -20, net: -25, imgs: [], cash: 1000 },
          '2026-06-01': { text: 'good day', result: 'win', pnl: 210, net: 200, imgs: [] },
        };
        p.st.startBal = 1000;
        p.renderCal();
      });
      // Whatever the cash flows, the performance and the month's summary read the same.
      const performance = { delta: '+175.00$|pos', title: 'خلاصه ژوئن', total: '+200$|v pos', wl: '1 / 0', days: '1' };
      const type = (text) => async () => {
        await page.fill('#cash', text);
        await page.clock.runFor(900);
      };
      const steps = [
        { what: 'the journal as it was', act: async () => {},
          now: '2,175.00$', day: '2,175.00$', line: cashLine('+1,000.00$'), mark: false, label: '15 ژوئن' },
        { what: 'a deposit on a day without trading', act: type('۲۵۰٫۵'),
          now: '2,425.50$', day: '2,425.50$', line: cashLine('+1,250.50$'), mark: true,
          label: '15 ژوئن، واریز یا برداشت' },
        { what: 'a withdrawal in its place, written in parentheses', act: type('(3,000)'),
          now: '-825.00$', day: '-825.00$', line: cashLine('-2,000.00$'), mark: true, label: '15 ژوئن، واریز یا برداشت' },
        { what: 'a day before it closes without it', act: () => page.click('#grid [data-k="2026-06-10"]'),
          now: '-825.00$', day: '2,175.00$', line: cashLine('-2,000.00$'), mark: false, label: '10 ژوئن' },
        { what: 'the field emptied: an emptied day, without mark', act: async () => {
          await page.click('#grid [data-k="2026-06-15"]');
          await type('')();
        }, now: '2,175.00$', day: '2,175.00$', line: cashLine('+1,000.00$'), mark: false, label: '15 ژوئن، ژورنال دارد' },
      ];
      for (const s of steps) {
        await s.act();
        const f = await figures(page);
        assert.deepEqual(f, { ...performance, now: s.now, day: s.day }, s.what);
        // No pen and no result: a cash flow is no trading day.
        assert.deepEqual(await state(page), { line: s.line, pen: false, mark: s.mark, label: s.label, result: '' }, s.what);
      }
    }));

  test('the cash line is drawn only while some day has a cash flow, with or without a start balance', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      const cases = [
        { journal: {}, start: 1000, line: null, now: '1,000.00$' },
        { journal: { '2026-06-01': { pnl: 5, cash: null } }, start: 1000, line: null, now: '1,005.00$' },
        { journal: { '2027-01-04': { cash: -40 } }, start: null, line: cashLine('-40.00$'), now: '—' },
        { journal: { '2026-06-01': { cash: 40 }, '2026-06-02': { cash: -40 } }, start: 10, line: cashLine('0.00$'), now: '10.00$' },
      ];
      for (const c of cases) {
        await page.evaluate(({ journal, start }) => {
          const p = window.__page;
          p.st.journal = journal;
          p.st.startBal = start;
          p.renderCal();
        }, c);
        assert.deepEqual({ line: (await state(page)).line, now: (await figures(page)).now }, { line: c.line, now: c.now },
          JSON.stringify(c.journal));
      }
    }));
});
