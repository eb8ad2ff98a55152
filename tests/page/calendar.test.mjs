// The month calendar in Chromium: the built document's first render, the grid
// and its marks, navigation with the stored view, `select`, and the month
// strip's centring rule.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { documentHtml, pageWithInsides, useBrowser, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, options, (app) => fn(app.page, app));

/** What the calendar shows now. */
const calendar = (page) => page.evaluate(() => {
  const text = (id) => document.getElementById(id).textContent;
  const days = [...document.querySelectorAll('#grid button.day')];
  return {
    title: text('mTitle'),
    range: text('mJal'),
    heads: [...document.querySelectorAll('#grid .wd')].map((c) => c.textContent + '/' + c.title),
    blanks: document.querySelectorAll('#grid .day.out').length,
    first: days[0] && days[0].dataset.k,
    count: days.length,
    sel: [...document.querySelectorAll('#grid .sel')].map((b) => b.dataset.k),
    today: [...document.querySelectorAll('#grid .today')].map((b) => b.dataset.k),
    strip: [...document.querySelectorAll('#months button')].map((b) => b.textContent + (b.classList.contains('on') ? '*' : '')),
    view: localStorage.getItem('gj-view'),
    dTitleKey: text('dGreg').slice(0, 10),
  };
});

describe('first render', () => {
  test('the built document draws the month and the day panel at start, without a page error', async () => {
    // The app's own document, not the one with the test's hook.
    await withApp(shared.browser, documentHtml(), { time: '2026-02-10T09:00:00Z' }, async ({ page }) => {
      const c = await calendar(page);
      assert.equal(c.title, 'فوریه 2026');
      assert.match(c.range, / – /);
      assert.deepEqual(c.heads, ['د/دوشنبه', 'س/سه‌شنبه', 'چ/چهارشنبه', 'پ/پنج‌شنبه', 'ج/جمعه', 'ش/شنبه', 'ی/یکشنبه']);
      assert.equal(c.blanks, 6);               // 1 February 2026 is a Sunday
      assert.equal(c.count, 28);
      assert.deepEqual(c.sel, ['2026-02-10']);
      assert.deepEqual(c.today, ['2026-02-10']);
      assert.equal(c.dTitleKey, '2026-02-10');
      assert.equal(c.strip[1], 'فوریه*');
      assert.equal(await page.locator('#news .empty').textContent(), 'برای این ماه داده‌ای از فارکس فکتوری ثبت نشده.');
      assert.equal(await page.locator('#next').isHidden(), true);
      assert.equal(await page.locator('#txt').isDisabled(), true);
      assert.equal(await page.locator('#jst').textContent(), 'در حال آماده‌سازی…');
    });
  });
});

describe('grid', () => {
  test('a month starting on a Monday has no blank cell; leap February has 29 days', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      let c = await calendar(page);
      assert.equal(c.blanks, 0);
      assert.equal(c.first, '2026-06-01');
      assert.equal(c.count, 30);
      await page.evaluate(() => { window.__page.st.view = { y: 2028, m: 1 }; window.__page.renderCal(); });
      c = await calendar(page);
      assert.equal(c.count, 29);
      assert.equal(c.blanks, 1);
    }));

  test('news and journal marks are drawn from the state; feed text never becomes markup', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      const cells = await page.evaluate(() => {
        const p = window.__page;
        const ev = (d, n, t, i) => ({ d, n, t, i, a: null, f: null, p: null, u: null });
        const events = [];
        for (let i = 0; i < 7; i++) events.push(ev('2026-06-10', '<img src=x onerror="window.__pwned=1">' + i, '08:30', 'h'));
        events.push(ev('2026-06-10', 'ISM', '10:00', 'm'), ev('2026-06-19', 'Juneteenth', null, 'x'),
          ev('2026-06-19', 'Holiday two', null, 'x'), ev('2026-06-22', 'Low', '10:00', 'l'));
        p.st.news = { '2026-06': { month: '2026-06', events, updated: 'x' } };
        p.st.journal = {
          '2026-06-03': { text: 'ok', result: 'win', pnl: 10, net: null, imgs: [] },
          '2026-06-04': { text: '', result: 'loss', pnl: -5, net: null, imgs: [] },
          '2026-06-05': { text: '', result: '', pnl: null, net: 7, imgs: [] },
          '2026-09-01': { text: '', result: '', pnl: null, net: 7, imgs: [] },
        };
        p.renderCal();
        const cell = (k) => {
          const b = document.querySelector(`#grid [data-k="${k}"]`);
          return {
            cls: b.className,
            pen: !!b.querySelector('.pen'),
            dots: [...b.querySelectorAll('.dots b')].map((d) => d.className || 'm'),
            label: b.getAttribute('aria-label'),
            kids: [...b.children].map((c) => c.className),
          };
        };
        return {
          d10: cell('2026-06-10'), d19: cell('2026-06-19'), d22: cell('2026-06-22'),
          d03: cell('2026-06-03'), d04: cell('2026-06-04'), d05: cell('2026-06-05'), d13: cell('2026-06-13'),
          stripDots: [...document.querySelectorAll('#months button')].map((b) => !!b.querySelector('.dot')),
          injected: document.querySelectorAll('#grid img').length + (window.__pwned ? 1 : 0),
        };
      });
      assert.deepEqual(cells.d10, { cls: 'day', pen: false, dots: ['h', 'h', 'h', 'h', 'h', 'h', 'm'],
        label: '10 ژوئن، 7 خبر مهم', kids: ['g', 'j', 'dots'] });
      assert.deepEqual(cells.d19.dots, ['x']);
      assert.deepEqual(cells.d22.dots, []);
      assert.equal(cells.d03.cls, 'day win');
      assert.deepEqual(cells.d03.kids, ['g', 'j', 'pen', 'dots']);
      assert.equal(cells.d04.cls, 'day loss');
      assert.deepEqual({ pen: cells.d05.pen, label: cells.d05.label }, { pen: false, label: '5 ژوئن، ژورنال دارد' });
      assert.equal(cells.d13.cls, 'day we');
      assert.deepEqual(cells.stripDots.map((d, i) => d && i).filter((i) => i !== false), [5, 8]);
      assert.equal(cells.injected, 0);
    }));
});

describe('cash-flow mark', () => {
  // A quiet ring in the theme's faint colour: no fill, no larger than the pen, where the pen
  // stands on a day without one and beside it on a day with one, never over the day's number.
  const cases = [
    { colorScheme: 'light', width: 1440, faint: 'rgb(154, 160, 172)' },
    { colorScheme: 'dark', width: 1440, faint: 'rgb(100, 108, 120)' },
    { colorScheme: 'light', width: 420, faint: 'rgb(154, 160, 172)' },
  ];
  for (const c of cases) {
    test(`in the ${c.colorScheme} theme at ${c.width} px`, () =>
      withPage({ time: '2026-06-15T09:00:00Z', colorScheme: c.colorScheme, viewport: { width: c.width, height: 900 } }, async (page) => {
        const look = await page.evaluate(() => {
          const p = window.__page;
          p.st.journal = {
            '2026-06-03': { text: 'x', result: 'win', pnl: 10, net: null, imgs: [], cash: -100 },
            '2026-06-04': { text: '', result: '', pnl: null, net: null, imgs: [], cash: 500 },
            '2026-06-05': { text: 'x', result: '', pnl: null, net: null, imgs: [] },
          };
          p.renderCal();
          const cell = (k) => document.querySelector(`#grid [data-k="${k}"]`);
          const at = (el, from) => {
            const b = el.getBoundingClientRect();
            const o = from.getBoundingClientRect();
            return { top: b.top - o.top, right: o.right - b.right, width: b.width, height: b.height, left: b.left, bottom: b.bottom };
          };
          const digits = (k) => {
            const r = document.createRange();
            r.selectNodeContents(cell(k).querySelector('.g'));
            return r.getBoundingClientRect();
          };
          const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
          const both = cell('2026-06-03');
          const ring = both.querySelector('.cash');
          const alone = cell('2026-06-04').querySelector('.cash');
          const cs = getComputedStyle(ring);
          return {
            kids: [...both.children].map((k) => k.className),
            aloneKids: [...cell('2026-06-04').children].map((k) => k.className),
            colour: cs.borderTopColor,
            fill: cs.backgroundColor,
            size: [ring.getBoundingClientRect().width, ring.getBoundingClientRect().height],
            pen: [both.querySelector('.pen').getBoundingClientRect().width, both.querySelector('.pen').getBoundingClientRect().height],
            besidePen: apart(ring.getBoundingClientRect(), both.querySelector('.pen').getBoundingClientRect()),
            clearOfNumber: apart(ring.getBoundingClientRect(), digits('2026-06-03')) && apart(alone.getBoundingClientRect(), digits('2026-06-04')),
            inside: [ring, alone].every((m) => {
              const b = m.getBoundingClientRect();
              const o = m.parentElement.getBoundingClientRect();
              return b.left >= o.left && b.right <= o.right && b.top >= o.top && b.bottom <= o.bottom;
            }),
            // Where the pen stands on a day with one.
            inPensPlace: ((a, b) => a.top === b.top && a.right === b.right)(at(alone, cell('2026-06-04')),
              at(cell('2026-06-05').querySelector('.pen'), cell('2026-06-05'))),
          };
        });
        assert.deepEqual(look.kids, ['g', 'j', 'pen', 'cash', 'dots']);
        assert.deepEqual(look.aloneKids, ['g', 'j', 'cash', 'dots']);
        assert.equal(look.colour, c.faint);
        assert.equal(look.fill, 'rgba(0, 0, 0, 0)');
        assert.ok(look.size[0] <= look.pen[0] && look.size[1] <= look.pen[1], JSON.stringify(look));
        assert.deepEqual([look.besidePen, look.clearOfNumber, look.inside, look.inPensPlace], [true, true, true, true]);
      }));
  }
});

describe('navigation', () => {
  test('prev and nxt cross years, write "gj-view" and leave the selected day alone', () =>
    withPage({ time: '2027-01-15T09:00:00Z' }, async (page, app) => {
      await page.click('#prev');
      let c = await calendar(page);
      assert.equal(c.title, 'دسامبر 2026');
      assert.equal(c.view, '{"y":2026,"m":11}');
      assert.deepEqual(c.sel, []);                 // the selected day is in another month
      assert.equal(c.dTitleKey, '2027-01-15');
      assert.equal(c.strip[11], 'دسامبر*');
      await page.click('#nxt');
      c = await calendar(page);
      assert.equal(c.title, 'ژانویه 2027');
      assert.equal(c.view, '{"y":2027,"m":0}');
      assert.deepEqual(c.sel, ['2027-01-15']);
      await page.click('#nxt');
      await page.click('#months button:nth-child(6)');  // June, same year
      c = await calendar(page);
      assert.equal(c.title, 'ژوئن 2027');
      assert.equal(c.view, '{"y":2027,"m":5}');
      assert.equal(c.dTitleKey, '2027-01-15');
      assert.ok(!app.bridge.methods().includes('hjSave'));
    }));

  test('a day click selects it; a day of another month switches the grid; the today button comes back', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      // Selecting within the shown month does not write the view.
      await page.click('#grid [data-k="2026-06-03"]');
      let c = await calendar(page);
      assert.deepEqual(c.sel, ['2026-06-03']);
      assert.equal(c.dTitleKey, '2026-06-03');
      assert.equal(c.view, null);

      await page.evaluate(() => window.__page.select('2025-12-31'));
      c = await calendar(page);
      assert.equal(c.title, 'دسامبر 2025');
      assert.deepEqual(c.sel, ['2025-12-31']);
      assert.equal(c.view, '{"y":2025,"m":11}');

      await page.click('#toToday');
      c = await calendar(page);
      assert.equal(c.title, 'ژوئن 2026');
      assert.deepEqual(c.sel, ['2026-06-15']);
      assert.deepEqual(c.today, ['2026-06-15']);
      assert.equal(c.view, '{"y":2026,"m":5}');
    }));

  test('select stores a pending edit before the selected day changes', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      const seen = await page.evaluate(() => {
        const p = window.__page;
        const calls = [];
        p.flushSave = () => calls.push(p.st.sel + ' ' + document.getElementById('dGreg').textContent.slice(0, 10));
        document.querySelector('#grid [data-k="2026-06-20"]').click();
        return calls;
      });
      assert.deepEqual(seen, ['2026-06-15 2026-06-15']);
    }));

  test('the stored view shows its month at start while today stays selected', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await page.evaluate(() => localStorage.setItem('gj-view', '{"y":2025,"m":11}'));
      await page.reload();
      const c = await calendar(page);
      assert.equal(c.title, 'دسامبر 2025');
      assert.equal(c.dTitleKey, '2026-06-15');
    }));
});

describe('month strip', () => {
  // At 420 px the strip holds about four months; the rest scroll.
  const strip = (page) => page.evaluate(() => {
    const s = document.getElementById('months').getBoundingClientRect();
    const a = document.querySelector('#months .on').getBoundingClientRect();
    return {
      scroll: document.getElementById('months').scrollLeft,
      offCentre: Math.abs((a.left + a.width / 2) - (s.left + s.width / 2)),
      inside: a.left >= s.left && a.right <= s.right,
      pageScroll: window.scrollX + ',' + window.scrollY,
    };
  });
  const scrollBy = (page, dx) => page.evaluate((d) => { document.getElementById('months').scrollLeft += d; }, dx);
  const redraw = (page) => page.evaluate(() => window.__page.renderCal());

  test('a change of month centres it; a redraw of the same month keeps a scrolled strip unless the month is out of sight',
    () => withPage({ time: '2026-06-15T09:00:00Z', viewport: { width: 420, height: 900 } }, async (page) => {
      // Measured once the fonts have their final widths.
      await page.evaluate(() => document.fonts.ready);
      await page.click('#nxt');
      await page.click('#nxt');
      let s = await strip(page);
      assert.ok(s.offCentre < 1, 'August is centred: ' + JSON.stringify(s));

      // The user nudges the strip; August stays fully in sight. A redraw (a save, a snapshot) leaves it.
      await scrollBy(page, 20);
      const nudged = (await strip(page)).scroll;
      await redraw(page);
      s = await strip(page);
      assert.ok(s.inside);
      assert.equal(s.scroll, nudged);

      // Scrolled out of sight: the redraw brings August back to the centre.
      await scrollBy(page, 2000);
      assert.equal((await strip(page)).inside, false);
      await redraw(page);
      s = await strip(page);
      assert.ok(s.offCentre < 1, JSON.stringify(s));
      assert.equal(s.pageScroll, '0,0');
    }));
});
