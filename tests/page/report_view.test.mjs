// The report view in Chromium: opened from the header in place of the month
// view and back, its figures for a small journal worked out by hand, the
// range picker, the best and worst day opening in the month view, the news
// effect, and the equity curve's points and tip.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { journalReady, pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, options, (app) => fn(app.page, app));

// Today is 2026-06-15. Nets by range, worked out by hand (start balance 1000):
// 2025-12-10 +50; 2026-02-05 +100 (P&L 120); 2026-04-14 Tue -45 (P&L -40);
// 2026-05-20 Wed +76 (P&L 80) with a deposit of 500; 2026-06-01 Mon +200
// (P&L 210); 2026-06-02 Tue -50.5 (P&L only); 2026-06-03 Wed breakeven; 2026-06-04 text only.
const JOURNAL = {
  '2025-12-10': { text: 'first', result: 'win', pnl: null, net: 50, imgs: [] },
  '2026-02-05': { text: '', result: 'win', pnl: 120, net: 100, imgs: [] },
  '2026-04-14': { text: 'stop too tight', result: 'loss', pnl: -40, net: -45, imgs: [] },
  '2026-05-20': { text: '', result: 'win', pnl: 80, net: 76, cash: 500, imgs: [] },
  '2026-06-01': { text: 'good day', result: 'win', pnl: 210, net: 200, imgs: [] },
  '2026-06-02': { text: '', result: 'loss', pnl: -50.5, net: null, imgs: [] },
  '2026-06-03': { text: '', result: 'be', pnl: 0, net: null, imgs: [] },
  '2026-06-04': { text: 'only text', result: '', pnl: null, net: null, imgs: [] },
};

/** The page with `journal` and a start balance of 1000, drawn. */
async function showJournal(page, journal) {
  await journalReady(page);
  await page.evaluate((j) => {
    const p = window.__page;
    p.st.journal = j;
    p.st.startBal = 1000;
    p.renderCal();
  }, journal);
}

/** The page with the journal above, the start balance and the month view on May, 2026-05-20 selected. */
async function setUp(page) {
  await showJournal(page, JOURNAL);
  await page.click('#prev');
  await page.click('#grid [data-k="2026-05-20"]');
}

const shownFigures = (page, names) => page.evaluate((list) => {
  const out = {};
  for (const n of list) {
    const node = document.querySelector('#report [data-f="' + n + '"]');
    out[n] = node ? node.textContent : null;
  }
  return out;
}, names);

/** What the month view shows and holds, to compare before and after the report. */
const monthView = (page) => page.evaluate(() => {
  const p = window.__page;
  return {
    view: p.st.view, sel: p.st.sel, title: document.getElementById('mTitle').textContent,
    dTitle: document.getElementById('dTitle').textContent, txt: document.getElementById('txt').value,
    pnl: document.getElementById('pnl').value, mainShown: !document.querySelector('.wrap > .main').hidden,
    // The same grid buttons: the month view was not drawn again.
    kept: Boolean(document.querySelector('#grid [data-k="2026-05-20"]').__kept),
  };
});

describe('opening and going back', () => {
  const ways = [
    { name: 'the header button', back: (page) => page.click('#reportBtn') },
    { name: 'Escape', back: (page) => page.keyboard.press('Escape') },
    { name: 'the report\'s own back button', back: (page) => page.click('#report [data-act="back"]') },
  ];
  for (const way of ways) {
    test(`${way.name} leaves the month view as it was`, () => withPage({}, async (page) => {
      await setUp(page);
      await page.click('#txt');
      await page.keyboard.type('half a thought');
      await page.fill('#pnl', '12,');
      await page.evaluate(() => { document.querySelector('#grid [data-k="2026-05-20"]').__kept = true; });
      const before = await monthView(page);
      assert.equal(before.txt, 'half a thought');

      await page.click('#reportBtn');
      const open = await page.evaluate(() => ({
        report: !document.getElementById('report').hidden, main: !document.querySelector('.wrap > .main').hidden,
        pressed: document.getElementById('reportBtn').getAttribute('aria-pressed'),
        focusIn: document.getElementById('report').contains(document.activeElement),
      }));
      assert.deepEqual(open, { report: true, main: false, pressed: 'true', focusIn: true });

      await way.back(page);
      assert.deepEqual(await monthView(page), before);
      const after = await page.evaluate(() => ({
        report: !document.getElementById('report').hidden, focus: document.activeElement.id,
        pressed: document.getElementById('reportBtn').getAttribute('aria-pressed'),
      }));
      assert.deepEqual(after, { report: false, focus: 'reportBtn', pressed: 'false' });
    }));
  }
});

describe('figures', () => {
  const NAMES = ['net', 'tradingDays', 'winLoss', 'winRate', 'profitFactor', 'fees', 'feesShare', 'best', 'worst', 'drawdown'];
  // The calendar's month is May (set up above).
  const cases = [
    { range: 'shown', want: { net: '+76.00$', tradingDays: '1', winLoss: '1 / 0 / 0', winRate: '100.0%', profitFactor: '—',
      fees: '4.00$', feesShare: '5.0%', best: '+76.00$2026-05-20', worst: '+76.00$2026-05-20', drawdown: '0.00$' } },
    { range: 'month', want: { net: '+149.50$', tradingDays: '3', winLoss: '1 / 1 / 1', winRate: '50.0%', profitFactor: '3.96',
      fees: '10.00$', feesShare: '4.8%', best: '+200.00$2026-06-01', worst: '-50.50$2026-06-02', drawdown: '-50.50$' } },
    { range: '3m', want: { net: '+180.50$', tradingDays: '5', winLoss: '2 / 2 / 1', winRate: '50.0%', profitFactor: '2.89',
      fees: '19.00$', feesShare: '7.6%', best: '+200.00$2026-06-01', worst: '-50.50$2026-06-02', drawdown: '-50.50$' } },
    { range: 'year', want: { net: '+280.50$', tradingDays: '6', winLoss: '3 / 2 / 1', winRate: '60.0%', profitFactor: '3.94',
      fees: '39.00$', feesShare: '10.5%', best: '+200.00$2026-06-01', worst: '-50.50$2026-06-02', drawdown: '-50.50$' } },
    { range: 'all', want: { net: '+330.50$', tradingDays: '7', winLoss: '4 / 2 / 1', winRate: '66.7%', profitFactor: '4.46',
      fees: '39.00$', feesShare: '10.5%', best: '+200.00$2026-06-01', worst: '-50.50$2026-06-02', drawdown: '-50.50$' } },
  ];

  test('each range shows its own figures, the ones report.js gives', () => withPage({}, async (page) => {
    await setUp(page);
    await page.click('#reportBtn');
    for (const c of cases) {
      await page.click(`#report [data-r="${c.range}"]`);
      const shown = await shownFigures(page, NAMES);
      // The best and worst day: the figure, then the date's Gregorian key (its Persian date is checked below).
      for (const k of ['best', 'worst']) shown[k] = shown[k] && shown[k].replace(/^(\S+\$).*?(\d{4}-\d\d-\d\d)$/, '$1$2');
      assert.deepEqual(shown, c.want, c.range);
      const pressed = await page.$$eval('#report .rrange [aria-pressed="true"]', (bs) => bs.map((b) => b.dataset.r));
      assert.deepEqual(pressed, [c.range]);
      // The same numbers as the pure module's for the range the view chose.
      const f = await page.evaluate((id) => {
        const p = window.__page;
        const r = p.reportFigures(p.st.journal, p.rangeOf(id), p.st.startBal);
        return { net: r.net, pf: r.profitFactor, days: r.tradingDays };
      }, c.range);
      assert.equal(Number(shown.net.replace(/[$,+]/g, '')), f.net, c.range);
      assert.equal(shown.profitFactor, f.pf === null ? '—' : f.pf.toFixed(2), c.range);
      assert.equal(Number(shown.tradingDays), f.days, c.range);
    }
  }));

  test('weekdays, streaks and discipline of the whole journal', () => withPage({}, async (page) => {
    await setUp(page);
    await page.click('#reportBtn');
    await page.click('#report [data-r="all"]');
    assert.deepEqual(await shownFigures(page, ['wd0.days', 'wd1.days', 'wd1.net', 'wd2.days', 'wd2.net', 'wd3.days',
      'streakWin', 'streakLoss', 'streakNow', 'journalDays', 'textDays', 'untold', 'recovered']), {
      'wd0.days': '1', 'wd1.days': '2', 'wd1.net': '-95.50$', 'wd2.days': '3', 'wd2.net': '+126.00$', 'wd3.days': '1',
      // +50 +100 | -45 | +76 +200 | -50.5 | even: two wins in a row, first met; the breakeven day ends the last run.
      streakWin: '2', streakLoss: '1', streakNow: '0', journalDays: '8', textDays: '4', untold: '4',
      recovered: 'هنوز جبران نشده',
    });
  }));
});

describe('one count of days everywhere', () => {
  // June 2026, start balance 1000: days whose result and net disagree, as commissions and misclicks leave them.
  const MIXED = {
    '2026-06-01': { text: '', result: 'win', pnl: 100, net: 95, imgs: [] },
    '2026-06-02': { text: '', result: 'win', pnl: 50, net: 48, imgs: [] },
    '2026-06-03': { text: '', result: 'loss', pnl: -40, net: -42, imgs: [] },
    '2026-06-04': { text: '', result: 'be', pnl: 0, net: -6.5, imgs: [] },     // a flat day's commission
    '2026-06-05': { text: '', result: 'win', pnl: 4, net: -3, imgs: [] },      // a win the commission ate
    '2026-06-08': { text: '', result: '', pnl: -20, net: null, imgs: [] },     // no result: the P&L's sign
    '2026-06-09': { text: '', result: 'loss', pnl: 10, net: null, imgs: [] },  // a loss clicked on a profit
    '2026-06-10': { text: 'watched', result: 'none', pnl: 15, net: null, imgs: [] },
  };

  test('the report\'s winning, losing and breakeven days and win rate are the month card\'s and the calendar\'s', () =>
    withPage({}, async (page) => {
      await showJournal(page, MIXED);
      const card = await page.evaluate(() => ({
        wl: document.getElementById('sW').textContent, total: document.getElementById('sP').textContent,
        colours: [...document.querySelectorAll('#grid button.day')].filter((b) => b.dataset.k <= '2026-06-10')
          .map((b) => b.dataset.k.slice(8) + (b.classList.contains('win') ? '+' : b.classList.contains('loss') ? '-' : '')),
      }));
      assert.deepEqual(card, {
        wl: '3 / 3', total: '+96.5$',
        colours: ['01+', '02+', '03-', '04', '05+', '06', '07', '08-', '09-', '10'],
      });

      await page.click('#reportBtn');
      await page.click('#report [data-r="shown"]');
      const label = await page.locator('#report [data-f="winLoss"]').evaluate((n) => n.parentElement.textContent);
      assert.equal(label, 'روز سود / روز ضرر / سربه\u200cسر: 3 / 3 / 1');
      assert.deepEqual(await shownFigures(page, ['net', 'tradingDays', 'winRate', 'streakWin', 'streakLoss', 'streakNow',
        'wd3.days', 'wd3.net']), {
        net: '+96.50$', tradingDays: '7', winRate: '50.0%', streakWin: '2', streakLoss: '2', streakNow: '2',
        // Thursday 2026-06-04: breakeven, its net counted.
        'wd3.days': '1', 'wd3.net': '-6.50$',
      });
    }));

  test('the commissions\' share says which days it is of', () => withPage({}, async (page) => {
    await setUp(page);
    await page.click('#reportBtn');
    await page.click('#report [data-r="month"]');
    const lines = await page.locator('#report [data-f="fees"]').evaluate((n) =>
      [...n.closest('.rcard').querySelectorAll('.sub')].map((s) => s.textContent));
    // This month only 2026-06-01 has both figures (P&L 210, net 200): 10$ of its 210$.
    assert.deepEqual(lines, ['سهم از سود/ضرر همین روزها 4.8%', '1 روز با سود/ضرر و خالص']);
  }));
});

describe('snapshots while the report is open', () => {
  test('a journal snapshot draws the report again, the focus staying on its control', () => withPage({}, async (page) => {
    await setUp(page);
    await page.click('#reportBtn');
    await page.click('#report [data-r="month"]');
    assert.deepEqual(await shownFigures(page, ['net', 'tradingDays']), { net: '+149.50$', tradingDays: '3' });
    await page.evaluate((journal) => {
      const days = Object.assign({}, journal, { '2026-06-05': { text: '', result: 'win', pnl: 20, net: 20, imgs: [] } });
      const docs = Object.keys(days).map((k) => ({ id: 'j-' + k, exists: true, data: () => Object.assign({ date: k }, days[k]) }));
      window.__page.onJournal({ docs: docs, metadata: { fromCache: false } });
    }, JOURNAL);
    assert.deepEqual(await shownFigures(page, ['net', 'tradingDays']), { net: '+169.50$', tradingDays: '4' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.r), 'month');
  }));
});

describe('the best and worst day open in the month view', () => {
  const cases = [
    { range: 'shown', which: 'best', key: '2026-05-20', title: 'مه 2026' },
    { range: 'year', which: 'worst', key: '2026-06-02', title: 'ژوئن 2026' },
  ];
  for (const c of cases) {
    test(`${c.which} day of "${c.range}"`, () => withPage({}, async (page) => {
      await setUp(page);
      await page.click('#reportBtn');
      await page.click(`#report [data-r="${c.range}"]`);
      await page.click(`#report [data-f="${c.which}"]`);
      const got = await page.evaluate(() => ({
        sel: window.__page.st.sel, title: document.getElementById('mTitle').textContent,
        report: !document.getElementById('report').hidden, main: !document.querySelector('.wrap > .main').hidden,
        selected: document.querySelector('#grid .day.sel').dataset.k,
      }));
      assert.deepEqual(got, { sel: c.key, title: c.title, report: false, main: true, selected: c.key });
    }));
  }
});

describe('news effect', () => {
  // A high-importance CPI release on 2026-06-01 and a medium event on 06-02; only June has news.
  const NEWS = {
    '2026-06': { month: '2026-06', updated: '2026-06-10T00:00:00Z', events: [
      { d: '2026-06-01', n: 'CPI m/m', t: '08:30', i: 'h', a: null, f: '0.2%', p: '0.1%' },
      { d: '2026-06-02', n: 'Retail Sales m/m', t: '08:30', i: 'm', a: null, f: '0.2%', p: '0.1%' },
    ] },
  };
  const cases = [
    { range: 'month', want: { 'withHigh.days': '1', 'withHigh.net': '+200.00$', 'withoutHigh.days': '2',
      'withoutHigh.net': '-50.50$', noData: '0', 'fam.cpi.days': '1', 'fam.retail.avg': '-50.50$' } },
    // April's and May's days have no news: counted apart, on neither side.
    { range: '3m', want: { 'withHigh.days': '1', 'withHigh.net': '+200.00$', 'withoutHigh.days': '2',
      'withoutHigh.net': '-50.50$', noData: '2', 'fam.cpi.days': '1', 'fam.retail.avg': '-50.50$' } },
  ];
  test('days with and without high-importance news, by family, and the days without news data', () =>
    withPage({}, async (page) => {
      await setUp(page);
      await page.evaluate((news) => { window.__page.st.news = news; }, NEWS);
      await page.click('#reportBtn');
      for (const c of cases) {
        await page.click(`#report [data-r="${c.range}"]`);
        assert.deepEqual(await shownFigures(page, Object.keys(c.want)), c.want, c.range);
        // Ten days on each side are needed for a finding.
        assert.equal(await page.locator('#report .rfinding').count(), 0);
      }
    }));
});

describe('the news finding', () => {
  test('ten days and more on each side give one sentence with both averages', () => withPage({}, async (page) => {
    await journalReady(page);
    await page.evaluate(() => {
      // May 2026's 21 weekdays: the first ten with a CPI release, each +30; the other eleven -10.
      const p = window.__page;
      const journal = {};
      const events = [];
      let n = 0;
      for (let d = 1; d <= 31; d++) {
        const key = '2026-05-' + String(d).padStart(2, '0');
        const wd = new Date(key + 'T12:00:00Z').getUTCDay();
        if (wd === 0 || wd === 6) continue;
        const high = n++ < 10;
        journal[key] = { text: '', result: high ? 'win' : 'loss', pnl: high ? 30 : -10, net: null, imgs: [] };
        events.push(high ? { d: key, n: 'CPI m/m', t: '08:30', i: 'h', a: null, f: null, p: null }
          : { d: key, n: 'Crude Oil Inventories', t: '10:30', i: 'm', a: null, f: null, p: null });
      }
      p.st.journal = journal;
      p.st.news = { '2026-05': { month: '2026-05', updated: '2026-05-31T00:00:00Z', events: events } };
      p.st.view = { y: 2026, m: 4 };
      p.renderCal();
    });
    await page.click('#reportBtn');
    assert.equal(await page.textContent('#report .rfinding'),
      'در روزهای دارای خبر مهم میانگین سود/ضرر شما \u200e+30$ است و در روزهای بدون خبر مهم \u200e-10$.');
    assert.deepEqual(await shownFigures(page, ['withHigh.days', 'withoutHigh.days', 'noData', 'fam.cpi.days', 'fam.cpi.avg']),
      { 'withHigh.days': '10', 'withoutHigh.days': '11', noData: '0', 'fam.cpi.days': '10', 'fam.cpi.avg': '+30.00$' });
  }));
});

describe('equity curve', () => {
  /** The chart's day points (one dot each in the dots path), in page pixels. */
  const dots = (page) => page.$eval('#rChart svg', (svg) => {
    const box = svg.getBoundingClientRect();
    return [...svg.querySelector('path.dots').getAttribute('d').matchAll(/M([\d.]+) ([\d.]+)h0/g)]
      .map((m) => ({ x: box.left + Number(m[1]), y: box.top + Number(m[2]) }));
  });
  // The three months' curve: 04-14, 05-20 (with the deposit), 06-01, 06-02, 06-03 and 06-04.
  const cases = [
    { how: 'pointer', go: async (page) => {
      const d = (await dots(page))[1];
      await page.mouse.move(d.x, d.y);
    }, key: '2026-05-20', net: '+76.00$', cash: '+500.00$', balance: '1,681.00$' },
    { how: 'focus', go: (page) => page.focus('#rChart svg'),
      key: '2026-06-04', net: '—', cash: null, balance: '1,830.50$' },
    { how: 'ArrowLeft', go: async (page) => {
      await page.focus('#rChart svg');
      await page.keyboard.press('ArrowLeft');
    }, key: '2026-06-03', net: '0.00$', cash: null, balance: '1,830.50$' },
    { how: 'Home', go: async (page) => {
      await page.focus('#rChart svg');
      await page.keyboard.press('Home');
    }, key: '2026-04-14', net: '-45.00$', cash: null, balance: '1,105.00$' },
  ];
  for (const c of cases) {
    test(`one point per curve day, and the tip of a day by ${c.how}`, () => withPage({}, async (page) => {
      await setUp(page);
      await page.click('#reportBtn');
      await page.click('#report [data-r="3m"]');
      const points = await dots(page);
      const curve = await page.evaluate(() => {
        const p = window.__page;
        return p.reportFigures(p.st.journal, p.rangeOf('3m'), p.st.startBal).curve.map((q) => q.key);
      });
      assert.equal(points.length, curve.length);
      assert.equal(points.length, 6);
      // Time runs left to right in the right-to-left page.
      const xs = points.map((d) => d.x);
      assert.deepEqual([...xs].sort((a, b) => a - b), xs);
      assert.ok(xs[0] < xs[5] - 100, 'the days are spread over the width');

      await c.go(page);
      const tip = await page.evaluate(() => {
        const t = document.getElementById('rTip');
        const mark = document.querySelector('#rChart circle.cur');
        return { shown: !t.hidden, key: t.dataset.k, title: t.querySelector('.tt').textContent,
          greg: t.querySelector('.tg').textContent, figures: [...t.querySelectorAll('.tl')].map((l) => l.textContent),
          mark: [Number(mark.getAttribute('cx')), Number(mark.getAttribute('cy'))] };
      });
      const want = await page.evaluate((key) => {
        const p = window.__page;
        const dt = p.utcOf(key);
        return p.WD[(dt.getUTCDay() + 6) % 7] + ' ' + p.jalFull.format(dt);
      }, c.key);
      assert.equal(tip.shown, true);
      assert.equal(tip.title, want);
      assert.ok(tip.greg.startsWith(c.key), tip.greg);
      const figures = ['خالص: ' + c.net];
      if (c.cash) figures.push('واریز / برداشت: ' + c.cash);
      figures.push('موجودی: ' + c.balance);
      assert.deepEqual(tip.figures, figures);
      // The mark stands on the day's dot (the focus may have scrolled the page since).
      const d = (await dots(page))[curve.indexOf(c.key)];
      const box = await page.$eval('#rChart svg', (svg) => svg.getBoundingClientRect().toJSON());
      assert.deepEqual(tip.mark.map((v) => v.toFixed(1)), [(d.x - box.left).toFixed(1), (d.y - box.top).toFixed(1)]);
    }));
  }

  test('drawn again at the new width when the window is resized', () =>
    withPage({ viewport: { width: 1280, height: 800 } }, async (page) => {
      await setUp(page);
      await page.click('#reportBtn');
      const width = () => page.$eval('#rChart svg', (s) => Number(s.getAttribute('width')));
      const wide = await width();
      await page.setViewportSize({ width: 900, height: 800 });
      // The redraw waits for the next frame, and the page's clock is the test's:
      // it is moved on until the resize has reached the page (a busy machine
      // delivers it later) and the chart has been drawn again.
      await waitFor(async () => {
        await page.clock.runFor(50);
        return (await width()) < wide;
      }, { what: `the chart redrawn narrower than ${wide} px` });
      const narrow = await width();
      assert.ok(narrow <= 900 - 32, `${narrow} px fits a 900 px window`);
      assert.equal((await dots(page)).length, 1);
    }));
});

describe('"all" over a journal holding a date that is no real day', () => {
  // The key has the date's shape; the range still runs from the first real day.
  const cases = ['9999-99-99', '0000-00-00', '2026-13-01', '2026-02-30'];
  for (const bad of cases) {
    test(`${bad} is left out of the range`, () => withPage({}, async (page) => {
      await journalReady(page);
      await page.evaluate((badKey) => {
        const days = {
          '2026-06-01': { text: '', result: 'win', pnl: 100, net: 100, imgs: [] },
          '2026-06-02': { text: '', result: 'loss', pnl: -40, net: -40, imgs: [] },
          [badKey]: { text: 'stray', result: 'win', pnl: 5, net: 5, imgs: [] },
        };
        const docs = Object.keys(days).map((k) => ({ id: 'j-' + k, exists: true, data: () => Object.assign({ date: k }, days[k]) }));
        window.__page.onJournal({ docs: docs, metadata: { fromCache: false } });
      }, bad);
      await page.click('#reportBtn');
      await page.click('#report [data-r="all"]');
      assert.deepEqual(await shownFigures(page, ['net', 'tradingDays']), { net: '+60.00$', tradingDays: '2' });
      assert.deepEqual(await page.evaluate(() => window.__page.rangeOf('all')), { from: '2026-06-01', to: '2026-06-15' });
    }));
  }
});

describe('a journal snapshot while the chart has the focus', () => {
  // The three months' curve: 04-14, 05-20, 06-01, 06-02, 06-03, 06-04; the focus is on 06-02.
  const cases = [
    { what: 'a day added before the focused one', change: { '2026-05-25': { text: '', result: 'win', pnl: 10, net: 10, imgs: [] } },
      remove: null, key: '2026-06-02' },
    { what: 'a day added after it', change: { '2026-06-10': { text: '', result: 'win', pnl: 10, net: 10, imgs: [] } },
      remove: null, key: '2026-06-02' },
    { what: 'the focused day removed (the day before it)', change: {}, remove: '2026-06-02', key: '2026-06-01' },
    { what: 'an earlier day removed', change: {}, remove: '2026-04-14', key: '2026-06-02' },
  ];
  for (const c of cases) {
    test(`${c.what}: the focus stays on its date`, () => withPage({}, async (page) => {
      await setUp(page);
      await page.click('#reportBtn');
      await page.click('#report [data-r="3m"]');
      await page.focus('#rChart svg');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.$eval('#rTip', (t) => t.dataset.k), '2026-06-02');
      await page.evaluate(({ journal, change, remove }) => {
        const days = Object.assign({}, journal, change);
        if (remove) delete days[remove];
        const docs = Object.keys(days).map((k) => ({ id: 'j-' + k, exists: true, data: () => Object.assign({ date: k }, days[k]) }));
        window.__page.onJournal({ docs: docs, metadata: { fromCache: false } });
      }, { journal: JOURNAL, change: c.change, remove: c.remove });
      const after = await page.evaluate(() => ({
        chart: document.activeElement === document.querySelector('#rChart svg'),
        shown: !document.getElementById('rTip').hidden, key: document.getElementById('rTip').dataset.k,
      }));
      assert.deepEqual(after, { chart: true, shown: true, key: c.key });
      // The keys go on from that date.
      await page.keyboard.press('ArrowRight');
      const next = await page.evaluate((key) => {
        const p = window.__page;
        const curve = p.reportFigures(p.st.journal, p.rangeOf('3m'), p.st.startBal).curve.map((q) => q.key);
        return curve[curve.indexOf(key) + 1];
      }, c.key);
      assert.equal(await page.$eval('#rTip', (t) => t.dataset.k), next);
    }));
  }
});

describe('a start balance typed just before the report opens', () => {
  const cases = [
    { before: 1000, typed: '5000', startBal: 5000 },
    // Without a start balance the report says so; the typed one takes the note away.
    { before: null, typed: '250,5', startBal: 250.5 },
  ];
  for (const c of cases) {
    test(`"${c.typed}" after ${c.before} reaches the open report when its wait ends`, () => withPage({}, async (page) => {
      await setUp(page);
      await page.evaluate((v) => {
        window.__page.st.startBal = v;
      }, c.before);
      await page.fill('#startBal', c.typed);
      await page.click('#reportBtn');
      await page.click('#report [data-r="month"]');
      await page.clock.runFor(1000);
      const shown = await page.evaluate(() => {
        const p = window.__page;
        const f = p.reportFigures(p.st.journal, p.rangeOf('month'), p.st.startBal);
        return {
          startBal: p.st.startBal, note: [...document.querySelectorAll('#report .rnote')].some((n) => n.textContent === p.TX.rNoStart),
          share: document.querySelector('#report [data-f="drawdownShare"]').textContent,
          want: f.drawdown.share === null ? '' : (f.drawdown.share * 100).toFixed(1) + '%',
        };
      });
      assert.equal(shown.startBal, c.startBal);
      assert.equal(shown.note, false);
      assert.equal(shown.share, shown.want);
    }));
  }
});

describe('the chart\'s balance labels', () => {
  // Start balances whose labels are wider than the chart's least left margin.
  const cases = [
    { startBal: 253000.06, range: 'all' },
    { startBal: 1e9, range: 'all' },
    { startBal: 1e9, range: 'shown' },
  ];
  for (const c of cases) {
    test(`whole inside the chart for a start balance of ${c.startBal} (${c.range})`, () =>
      withPage({ viewport: { width: 900, height: 800 } }, async (page) => {
        await setUp(page);
        await page.evaluate((v) => {
          window.__page.st.startBal = v;
        }, c.startBal);
        await page.click('#reportBtn');
        await page.click(`#report [data-r="${c.range}"]`);
        // The balance labels, not the last day's date under the plot.
        const labels = await page.$$eval('#rChart svg .axis text[text-anchor="end"]', (ts) => ts.filter((t) => t.textContent.endsWith('$')).map((t) => {
          const b = t.getBBox();
          return { text: t.textContent, left: b.x, right: b.x + b.width, plot: Number(t.getAttribute('x')) };
        }));
        assert.ok(labels.length >= 2);
        for (const l of labels) {
          assert.ok(l.left >= 0, `${l.text} starts at ${l.left}`);
          assert.ok(l.right <= l.plot + 0.5, `${l.text} ends at ${l.right}, past ${l.plot}`);
          assert.match(l.text, /^-?\d{1,3}(,\d{3})*(\.\d\d?)?\$$/);
        }
        // The plot starts after the labels.
        const zeroX = await page.$eval('#rChart svg line.zero', (z) => Number(z.getAttribute('x1')));
        assert.ok(Math.max(...labels.map((l) => l.right)) < zeroX);
      }));
  }
});
