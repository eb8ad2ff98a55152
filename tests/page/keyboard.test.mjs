// The keyboard path through the calendar: the day grid and the month strip
// are one tab stop each, the arrows, Home / End and the Page keys move within
// them in the right-to-left sense the reader sees, the focus survives every
// redraw, and the focus ring shows in both themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { journalReady, pageWithInsides, useBrowser, withApp } from './harness.mjs';
import { gridMove, stripMove } from '../../page/js/grid_keys.js';

describe('where a key leads', () => {
  const page = { gridMove, stripMove };

  test('in the day grid', () => {
    // 2026-06-15 is a Monday; June 2026 starts on a Monday, July on a Wednesday.
    const cases = [
      ['2026-06-15', 'ArrowRight', '2026-06-14'],
      ['2026-06-15', 'ArrowLeft', '2026-06-16'],
      ['2026-06-15', 'ArrowUp', '2026-06-08'],
      ['2026-06-15', 'ArrowDown', '2026-06-22'],
      // Across months and years.
      ['2026-06-01', 'ArrowRight', '2026-05-31'],
      ['2026-06-30', 'ArrowLeft', '2026-07-01'],
      ['2026-12-29', 'ArrowDown', '2027-01-05'],
      ['2026-01-03', 'ArrowUp', '2025-12-27'],
      // The row runs Monday (right) to Sunday (left), only the month's own days.
      ['2026-06-17', 'Home', '2026-06-15'],
      ['2026-06-17', 'End', '2026-06-21'],
      ['2026-06-15', 'Home', '2026-06-15'],
      ['2026-06-21', 'End', '2026-06-21'],
      ['2026-07-02', 'Home', '2026-07-01'],
      ['2026-06-30', 'End', '2026-06-30'],
      // The same day number, clamped to the shorter month.
      ['2026-03-31', 'PageUp', '2026-02-28'],
      ['2028-01-31', 'PageDown', '2028-02-29'],
      ['2026-12-15', 'PageDown', '2027-01-15'],
      ['2026-01-15', 'PageUp', '2025-12-15'],
      // The calendar's years have four digits: past either end a key stays.
      ['9999-12-31', 'ArrowLeft', '9999-12-31'],
      ['9999-12-15', 'PageDown', '9999-12-15'],
      ['1000-01-01', 'ArrowRight', '1000-01-01'],
      ['1000-01-03', 'ArrowUp', '1000-01-03'],
      // Keys that do not move.
      ['2026-06-15', 'Enter', null],
      ['2026-06-15', ' ', null],
      ['2026-06-15', 'Tab', null],
      ['2026-06-15', 'a', null],
    ];
    for (const [from, key, want] of cases) assert.equal(page.gridMove(from, key), want, from + ' ' + key);
  });

  test('in the month strip, which does not wrap', () => {
    const cases = [
      [5, 'ArrowRight', 4], [5, 'ArrowLeft', 6], [0, 'ArrowRight', 0], [11, 'ArrowLeft', 11],
      [5, 'Home', 0], [5, 'End', 11], [5, 'ArrowUp', null], [5, 'PageDown', null], [5, 'Enter', null],
    ];
    for (const [from, key, want] of cases) assert.equal(page.stripMove(from, key), want, from + ' ' + key);
  });
});

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, options, (app) => fn(app.page, app));

/** Presses Tab until the focus is on an element matching `selector`; the elements passed on the way. */
async function tabTo(page, selector, most = 60) {
  const passed = [];
  for (let i = 0; i < most; i++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate((sel) => {
      const a = document.activeElement;
      return { hit: a.matches(sel), name: a.id || (a.dataset.k ? 'day ' + a.dataset.k : a.dataset.m ? 'month ' + a.dataset.m : a.tagName) };
    }, selector);
    passed.push(at.name);
    if (at.hit) return passed;
  }
  throw new Error(selector + ' not reached in ' + most + ' Tabs: ' + passed.join(', '));
}

/** The focus, the selection and the tab stops after a key. `before` is the date key or month that had the focus. */
const focusState = (page, before) => page.evaluate((was) => {
  const p = window.__page;
  const a = document.activeElement;
  const box = (el) => el && el.getBoundingClientRect();
  const days = [...document.querySelectorAll('#grid button.day')];
  const months = [...document.querySelectorAll('#months button')];
  const row = (el) => days.filter((d) => Math.abs(box(d).top - box(el).top) < 1).map((d) => box(d).left);
  const prev = document.querySelector(`#grid [data-k="${was}"]`) || document.querySelector(`#months [data-m="${was}"]`);
  const now = box(a);
  const then = box(prev);
  return {
    k: a.dataset.k || null,
    m: a.dataset.m === undefined ? null : Number(a.dataset.m),
    visible: a.matches(':focus-visible'),
    sel: p.st.sel,
    view: p.st.view.y + '-' + p.st.view.m,
    title: document.getElementById('mTitle').textContent,
    greg: document.getElementById('dGreg').textContent.slice(0, 10),
    selButton: [...document.querySelectorAll('#grid .sel')].map((b) => b.dataset.k),
    gridStops: days.filter((b) => b.tabIndex === 0).map((b) => b.dataset.k),
    stripStops: months.filter((b) => b.tabIndex === 0).map((b) => Number(b.dataset.m)),
    others: days.concat(months).filter((b) => b.tabIndex !== 0 && b.tabIndex !== -1).length,
    // Where the focused button stands against the one focused before, when both are drawn now.
    dx: then && prev !== a ? Math.sign(Math.round(now.left - then.left)) : null,
    dy: then && prev !== a ? Math.sign(Math.round(now.top - then.top)) : null,
    rowStart: a.dataset.k ? now.left === Math.max(...row(a)) : a === months.reduce((x, y) => (box(y).left > box(x).left ? y : x)),
    rowEnd: a.dataset.k ? now.left === Math.min(...row(a)) : a === months.reduce((x, y) => (box(y).left < box(x).left ? y : x)),
  };
}, before);

describe('tab stops', () => {
  test('the grid and the strip are one stop each on the way from the top to the journal text', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await journalReady(page);
      const passed = await tabTo(page, '#txt');
      assert.deepEqual(passed.filter((n) => n.startsWith('day ')), ['day 2026-06-15']);
      assert.deepEqual(passed.filter((n) => n.startsWith('month ')), ['month 5']);
      // The rest are the header links, the month buttons, the form's controls.
      assert.ok(passed.length <= 25, passed.length + ' Tabs: ' + passed.join(', '));
    }));

  test('the grid\'s stop is the selected day, else today, else the 1st of the shown month', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      const cases = [
        { what: 'selected day shown', sel: '2026-06-20', view: [2026, 5], stop: '2026-06-20', month: 5 },
        { what: 'selected day in another month', sel: '2026-07-03', view: [2026, 5], stop: '2026-06-15', month: 5 },
        { what: 'neither shown', sel: '2026-07-03', view: [2026, 7], stop: '2026-08-01', month: 7 },
      ];
      for (const c of cases) {
        const s = await page.evaluate(({ sel, view }) => {
          const p = window.__page;
          p.select(sel);
          p.st.view = { y: view[0], m: view[1] };
          p.renderCal();
        }, c).then(() => focusState(page, null));
        assert.deepEqual({ grid: s.gridStops, strip: s.stripStops, others: s.others },
          { grid: [c.stop], strip: [c.month], others: 0 }, c.what);
      }
    }));
});

describe('keys in the day grid', () => {
  test('arrows, Home / End and the Page keys select the day they lead to and keep the focus on it', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await tabTo(page, '#grid button.day');
      // [key, selected day after it, where it stands against the day before: dx, dy (-1 left / up, 1 right / down),
      //  or 'start' / 'end' of its row]
      const steps = [
        ['ArrowLeft', '2026-06-16', -1, 0],
        ['ArrowRight', '2026-06-15', 1, 0],
        ['ArrowDown', '2026-06-22', 0, 1],
        ['ArrowUp', '2026-06-15', 0, -1],
        ['ArrowRight', '2026-06-14', 'end'],     // before Monday: Sunday, the left end of the row above
        ['Home', '2026-06-08', 'start'],         // Monday, at the right
        ['End', '2026-06-14', 'end'],
        ['PageDown', '2026-07-14'],
        ['PageUp', '2026-06-14'],
        ['ArrowDown', '2026-06-21'],
        ['ArrowDown', '2026-06-28'],
        ['ArrowDown', '2026-07-05'],             // into July
        ['Home', '2026-07-01', 'start'],         // a Wednesday: the row's first day of July
        ['ArrowRight', '2026-06-30'],            // back into June
        ['End', '2026-06-30', 'end'],            // a Tuesday: the month's last day ends the row
      ];
      let before = '2026-06-15';
      for (const [key, want, dx, dy] of steps) {
        await page.keyboard.press(key);
        const s = await focusState(page, before);
        const what = before + ' ' + key;
        const [y, m] = want.split('-').map(Number);
        assert.deepEqual({ k: s.k, sel: s.sel, selButton: s.selButton, stops: s.gridStops, view: s.view, greg: s.greg },
          { k: want, sel: want, selButton: [want], stops: [want], view: y + '-' + (m - 1), greg: want }, what);
        assert.ok(s.visible, what + ': the focus ring shows');
        if (dx === 'start') assert.ok(s.rowStart, what + ': the rightmost day of its row');
        else if (dx === 'end') assert.ok(s.rowEnd, what + ': the leftmost day of its row');
        else if (dx !== undefined) assert.deepEqual([s.dx, s.dy], [dx, dy], what + ': where it stands');
        before = want;
      }
    }));

  test('Enter, a redraw and a change of month keep the focus in the grid', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await tabTo(page, '#grid button.day');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Enter');        // a click: select redraws the grid
      let s = await focusState(page, null);
      assert.deepEqual([s.k, s.sel], ['2026-06-16', '2026-06-16']);

      // A redraw for arriving news, with the focus on a day that is not the selected one.
      await page.focus('#grid [data-k="2026-06-20"]');
      await page.evaluate(() => window.__page.renderCal());
      s = await focusState(page, null);
      assert.deepEqual([s.k, s.sel], ['2026-06-20', '2026-06-16']);

      // The focused day is no longer drawn: the new month's tab stop takes the focus.
      await page.evaluate(() => { window.__page.st.view = { y: 2026, m: 7 }; window.__page.renderCal(); });
      s = await focusState(page, null);
      assert.deepEqual([s.k, s.sel, s.gridStops], ['2026-08-01', '2026-06-16', ['2026-08-01']]);
    }));

  test('keys with a modifier are left to the browser', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await tabTo(page, '#grid button.day');
      for (const key of ['Shift+ArrowLeft', 'Control+ArrowLeft', 'Alt+PageDown', 'Control+Home']) {
        await page.keyboard.press(key);
        const s = await focusState(page, null);
        assert.deepEqual([s.k, s.sel, s.view], ['2026-06-15', '2026-06-15', '2026-5'], key);
      }
    }));
});

describe('keys in the month strip', () => {
  test('arrows and Home / End show the month they lead to, keep the focus on it and leave the selected day', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      await tabTo(page, '#months button');
      // [key, shown month after it, dx against the month before, or 'start' / 'end' of the strip]
      const steps = [
        ['ArrowLeft', 6, -1],
        ['ArrowRight', 5, 1],
        ['Home', 0, 'start'],                    // January, at the right
        ['ArrowRight', 0],                       // no wrap
        ['End', 11, 'end'],
        ['ArrowLeft', 11],
        ['ArrowUp', 11],                         // not a strip key
      ];
      let before = 5;
      for (const [key, want, dx] of steps) {
        await page.keyboard.press(key);
        const s = await focusState(page, before);
        const what = before + ' ' + key;
        assert.deepEqual({ m: s.m, view: s.view, stops: s.stripStops, sel: s.sel },
          { m: want, view: '2026-' + want, stops: [want], sel: '2026-06-15' }, what);
        assert.ok(s.visible, what + ': the focus ring shows');
        if (dx === 'start') assert.ok(s.rowStart, what + ': the strip\'s right end');
        else if (dx === 'end') assert.ok(s.rowEnd, what + ': the strip\'s left end');
        else if (dx !== undefined) assert.equal(s.dx, dx, what + ': where it stands');
        before = want;
      }
      assert.equal((await focusState(page, null)).title, 'دسامبر 2026');
    }));
});

describe('focus ring', () => {
  // The ring of the focused element: its colour, how far it reaches, and whether a
  // scrolling or clipping ancestor cuts it.
  const ring = (page) => page.evaluate(() => {
    const a = document.activeElement;
    const cs = getComputedStyle(a);
    const r = a.getBoundingClientRect();
    const out = parseFloat(cs.outlineOffset) + parseFloat(cs.outlineWidth);
    const clippedBy = [];
    for (let p = a.parentElement; p && p !== document.body; p = p.parentElement) {
      const pcs = getComputedStyle(p);
      if (pcs.overflowX === 'visible' && pcs.overflowY === 'visible') continue;
      const pr = p.getBoundingClientRect();
      const l = pr.left + p.clientLeft;
      const t = pr.top + p.clientTop;
      if (r.left - out < l - 0.01 || r.top - out < t - 0.01 || r.right + out > l + p.clientWidth + 0.01 ||
          r.bottom + out > t + p.clientHeight + 0.01) clippedBy.push(p.id || p.className);
    }
    return {
      visible: a.matches(':focus-visible'),
      style: cs.outlineStyle,
      width: cs.outlineWidth,
      colour: cs.outlineColor,
      opacity: cs.opacity,
      surface: getComputedStyle(document.querySelector('.cal')).backgroundColor,
      clippedBy,
    };
  });

  const luminance = (rgb) => {
    const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };

  for (const scheme of ['light', 'dark']) {
    test(`the ring shows, uncut, on a month, a day and a weekend day (${scheme})`, () =>
      // At 420 px the strip scrolls.
      withPage({ time: '2026-06-15T09:00:00Z', colorScheme: scheme, viewport: { width: 420, height: 900 } }, async (page) => {
        await page.evaluate(() => document.fonts.ready);
        const seen = [];
        await tabTo(page, '#months button');
        seen.push(['month', await ring(page)]);
        await page.keyboard.press('Home');
        seen.push(['first month', await ring(page)]);
        await page.keyboard.press('End');
        seen.push(['last month', await ring(page)]);
        await tabTo(page, '#grid button.day');
        seen.push(['day', await ring(page)]);
        await page.keyboard.press('End');        // 2026-06-21, a Sunday
        seen.push(['weekend day', await ring(page)]);
        for (const [what, r] of seen) {
          assert.deepEqual({ visible: r.visible, style: r.style, width: r.width, opacity: r.opacity, clippedBy: r.clippedBy },
            { visible: true, style: 'solid', width: '2px', opacity: '1', clippedBy: [] }, what);
          assert.ok(contrast(r.colour, r.surface) >= 3, `${what}: ring ${r.colour} on ${r.surface}`);
        }
      }));
  }
});
