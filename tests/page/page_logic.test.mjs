// The page script's pure logic in node: the calendar's cell model, the day
// panel's rows, the countdown's choice and text, money and month figures.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScript } from './page_script.mjs';

const ev = (d, n, t, i, extra = {}) => ({ d, n, t, i, a: null, f: null, p: null, u: null, ...extra });

describe('calendar cells', () => {
  const page = loadPageScript();

  test('month shape: blank cells before the first day and the number of days', () => {
    const cases = [
      { y: 2026, m: 5, lead: 0, days: 30, what: 'June 2026 starts on a Monday' },
      { y: 2026, m: 1, lead: 6, days: 28, what: 'February 2026 starts on a Sunday' },
      { y: 2028, m: 1, lead: 1, days: 29, what: 'leap February' },
      { y: 2100, m: 1, lead: 0, days: 28, what: 'a century year is no leap year' },
      { y: 2026, m: 11, lead: 1, days: 31, what: 'December' },
    ];
    for (const c of cases) assert.deepEqual({ ...page.monthShape(c.y, c.m) }, { lead: c.lead, days: c.days }, c.what);
  });

  test('day buttons: classes, pen, dots and label', () => {
    const key = '2026-06-10';
    const h = (n) => ev(key, 'H' + n, '08:30', 'h');
    const base = { key, wd: 2, events: [], entry: undefined, today: '2026-06-15', sel: '2026-06-01' };
    const cases = [
      { what: 'a plain weekday', day: {},
        want: { cls: 'day', pen: false, dots: [], label: '10 ژوئن' } },
      { what: 'seven high events: six dots, the label counts all seven',
        day: { events: [1, 2, 3, 4, 5, 6, 7].map(h) },
        want: { cls: 'day', pen: false, dots: ['h', 'h', 'h', 'h', 'h', 'h'], label: '10 ژوئن، 7 خبر مهم' } },
      { what: 'five medium events: four dots, after the high ones, no count in the label',
        day: { events: [ev(key, 'M', '10:00', 'm'), h(1), ev(key, 'M2', null, 'm'), ev(key, 'M3', '10:00', 'm'),
          ev(key, 'M4', '10:00', 'm'), ev(key, 'M5', '10:00', 'm')] },
        want: { cls: 'day', pen: false, dots: ['h', '', '', '', ''], label: '10 ژوئن، 1 خبر مهم' } },
      { what: 'two holidays give one dot, low events none',
        day: { events: [ev(key, 'Bank Holiday', null, 'x'), ev(key, 'Other', null, 'x'), ev(key, 'L', '08:30', 'l')] },
        want: { cls: 'day', pen: false, dots: ['x'], label: '10 ژوئن' } },
      { what: 'low events only: no dot',
        day: { events: [ev(key, 'L1', '08:30', 'l'), ev(key, 'L2', '10:00', 'l')] },
        want: { cls: 'day', pen: false, dots: [], label: '10 ژوئن' } },
      { what: 'an entry with only a net figure: no pen, but the journal clause, and the colour of its sign',
        day: { entry: { text: '', result: '', pnl: null, net: 40, imgs: [] } },
        want: { cls: 'day win', pen: false, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'breakeven with a negative net: not coloured, as the month card and the report count it',
        day: { entry: { result: 'be', pnl: 0, net: -6.5 } },
        want: { cls: 'day', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'a win whose net fell below zero keeps the win\'s colour',
        day: { entry: { result: 'win', pnl: 12, net: -3 } },
        want: { cls: 'day win', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'result "none": pen, neither win nor loss',
        day: { entry: { result: 'none' } },
        want: { cls: 'day', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'a P&L of zero counts as content', day: { entry: { pnl: 0 } },
        want: { cls: 'day', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'screenshots alone count as content', day: { entry: { imgs: ['2026-06-10-1.jpg'] } },
        want: { cls: 'day', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'a win on the selected day that is today, on a Saturday',
        day: { wd: 5, today: key, sel: key, entry: { result: 'win', text: 'x' }, events: [h(1)] },
        want: { cls: 'day we today sel win', pen: true, dots: ['h'], label: '10 ژوئن، 1 خبر مهم، ژورنال دارد' } },
      { what: 'a loss on a Sunday', day: { wd: 6, entry: { result: 'loss' } },
        want: { cls: 'day we loss', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      // A cash flow is no trading day: its own mark and clause, never the pen or the journal clause by itself.
      { what: 'a deposit alone: the cash mark, no pen, not called a journal day',
        day: { entry: { text: '', result: '', pnl: null, net: null, imgs: [], cash: 500 } },
        want: { cls: 'day', pen: false, cash: true, dots: [], label: '10 ژوئن، واریز یا برداشت' } },
      { what: 'a withdrawal alone, in a document that has only it', day: { entry: { cash: -250.5 } },
        want: { cls: 'day', pen: false, cash: true, dots: [], label: '10 ژوئن، واریز یا برداشت' } },
      { what: 'a withdrawal on a traded day: pen, result and cash mark',
        day: { entry: { text: 'x', result: 'win', pnl: 30, cash: -100 }, events: [h(1)] },
        want: { cls: 'day win', pen: true, cash: true, dots: ['h'], label: '10 ژوئن، 1 خبر مهم، ژورنال دارد، واریز یا برداشت' } },
      { what: 'a net figure with a deposit: still a journal day, without a pen',
        day: { entry: { net: 40, cash: 100 } },
        want: { cls: 'day win', pen: false, cash: true, dots: [], label: '10 ژوئن، ژورنال دارد، واریز یا برداشت' } },
      { what: 'a cash flow of zero is a figure too', day: { entry: { cash: 0 } },
        want: { cls: 'day', pen: false, cash: true, dots: [], label: '10 ژوئن، واریز یا برداشت' } },
      { what: 'an emptied cash field leaves an emptied day', day: { entry: { text: '', pnl: null, cash: null } },
        want: { cls: 'day', pen: false, dots: [], label: '10 ژوئن، ژورنال دارد' } },
      { what: 'a cash flow that is no number is none', day: { entry: { text: 'x', cash: '500' } },
        want: { cls: 'day', pen: true, dots: [], label: '10 ژوئن، ژورنال دارد' } },
    ];
    for (const c of cases) {
      const got = page.dayCell({ ...base, ...c.day });
      assert.deepEqual({ ...got, dots: [...got.dots] }, { cash: false, ...c.want }, c.what);
    }
  });

  test('the strip marks the months of the shown year that hold any entry', () => {
    const journal = {
      '2026-01-31': { net: 5 },          // a figure that gives no pen still marks the month
      '2026-06-15': { text: 'x' },
      '2025-06-15': { text: 'other year' },
      '2027-12-01': { text: 'other year' },
    };
    const months = (j) => [...page.journalTotals(j, '2026-06-15', 2026, 5).months].sort((a, b) => a - b);
    assert.deepEqual(months(journal), [0, 5]);
    assert.deepEqual(months({}), []);
  });

  test('a month whose only entries are cash flows gets no strip dot', () => {
    const months = (j) => [...page.journalTotals(j, '2026-06-15', 2026, 5).months].sort((a, b) => a - b);
    const cases = [
      { what: 'deposits and withdrawals alone', journal: { '2026-03-02': { cash: 500 }, '2026-03-20': { cash: -50, net: null } }, want: [] },
      { what: 'a cash flow beside text', journal: { '2026-03-02': { cash: 500, text: 'x' } }, want: [2] },
      { what: 'a cash flow beside a net figure', journal: { '2026-03-02': { cash: 500, net: 5 } }, want: [2] },
      { what: 'a cash-only day beside a journal day', journal: { '2026-03-02': { cash: 500 }, '2026-03-03': { result: 'none' } }, want: [2] },
      { what: 'an emptied cash field is an emptied day', journal: { '2026-03-02': { text: '', cash: null } }, want: [2] },
    ];
    for (const c of cases) assert.deepEqual(months(c.journal), c.want, c.what);
  });

  test('the month\'s events grouped by day, in display order, passing over what is no event', () => {
    const news = { '2026-06': { month: '2026-06', updated: 'x', events: [
      ev('2026-06-02', 'B', '10:00', 'h'), null, ev('2026-06-01', 'A', '08:30', 'm'), ev('2026-06-02', 'C', null, 'x'),
      { n: 'no day' },
    ] } };
    const byDay = page.eventsByDay(news, 2026, 5);
    assert.deepEqual([...byDay].map(([k, list]) => k + ':' + list.map((e) => e.n).join('')), ['2026-06-01:A', '2026-06-02:BC']);
    assert.equal(page.eventsByDay(news, 2026, 6).size, 0);
    assert.equal(page.eventsByDay({ '2026-07': { month: '2026-07' } }, 2026, 6).size, 0);
  });

  test('the title range names one Persian month, or two joined by an en dash', () => {
    // March 2026 runs from Esfand 1404 into Farvardin 1405: two months and two years.
    const first = page.jalMY.format(new Date(Date.UTC(2026, 2, 1)));
    const last = page.jalMY.format(new Date(Date.UTC(2026, 2, 31)));
    assert.notEqual(first, last);
    assert.equal(page.monthRange(2026, 2), first + ' – ' + last);
  });
});

describe('news rows', () => {
  const page = loadPageScript({ zone: 'Asia/Tehran' });

  test('the empty day says what is known: nothing before the news, not yet published, or published with no news', () => {
    const T = page.TX;
    const news = {
      // From the feed: the whole month is known.
      '2026-11': { month: '2026-11', events: [], updated: 'x' },
      // From the weekly export alone: only the week it covered.
      '2026-12': { month: '2026-12', events: [], updated: 'x', covers: [['2026-12-13', '2026-12-19']] },
      // A damaged cache: no ranges that read.
      '2027-01': { month: '2027-01', events: [], updated: 'x', covers: [null, ['2027-01-01'], [1, 2]] },
    };
    const cases = [
      ['2026-05-04', 0, 0, T.noNewsBefore],
      ['2026-10-05', 0, 0, T.noNewsYet],
      ['2026-11-04', 2, 0, T.noEvents],
      ['2026-11-07', 5, 0, T.weekend],
      ['2026-12-16', 2, 0, T.noEvents],
      ['2026-12-13', 6, 0, T.weekend],
      ['2026-12-21', 0, 0, T.dayNotPublished],
      ['2026-12-12', 5, 0, T.dayNotPublished],
      ['2026-12-21', 0, 1, null],
      ['2027-01-01', 4, 0, T.dayNotPublished],
    ];
    for (const [key, dow, count, want] of cases) {
      const got = page.emptyText(key, dow, Boolean(news[key.slice(0, 7)]), count, page.dayCovered(news, key));
      assert.equal(got, want, key);
    }
    assert.equal(new Set([T.dayNotPublished, T.noEvents, T.noNewsYet, T.noNewsBefore]).size, 4);
  });

  test('chip labels: the holiday rule, the importance labels, unknown codes', () => {
    const cases = [
      [ev('2026-06-19', 'Juneteenth Bank Holiday', null, 'x'), 'تعطیل'],
      [ev('2026-07-03', 'US HOLIDAY', null, 'x'), 'تعطیل'],
      [ev('2026-11-01', 'Daylight Saving Time Shift', null, 'x'), 'یادآور'],
      [ev('2026-06-05', 'Non-Farm Employment Change', '08:30', 'h'), 'مهم'],
      [ev('2026-06-05', 'ISM', '10:00', 'm'), 'متوسط'],
      [ev('2026-06-05', 'Bond Auction', null, 'l'), 'کم'],
      [ev('2026-06-05', 'odd', null, 'constructor'), ''],
    ];
    for (const [e, want] of cases) assert.equal(page.chipLabel(e), want, e.n);
  });

  test('values line: the parts present, in order', () => {
    const cases = [
      [{ a: '1.2%', f: '1.0%', p: '0.9%' }, 'Actual 1.2% · Fcst 1.0% · Prev 0.9%'],
      [{ p: '0.9%' }, 'Prev 0.9%'],
      [{ a: '0', f: '' }, 'Actual 0'],
      [{}, ''],
    ];
    for (const [values, want] of cases) assert.equal(page.valuesLine(ev('2026-06-05', 'X', null, 'h', values)), want);
  });

  test('a name links only to a secure address on the calendar site', () => {
    const cases = [
      ['https://www.forexfactory.com/calendar/1-us-cpi', true],
      ['http://www.forexfactory.com/calendar/1-us-cpi', false],
      ['https://forexfactory.com/calendar', false],
      ['https://www.forexfactory.com.evil.example/calendar', false],
      ['https://www.forexfactory.com', false],
      ['javascript:alert(1)//https://www.forexfactory.com/', false],
      [null, false],
      [{ toString: () => 'https://www.forexfactory.com/x' }, false],
    ];
    for (const [u, link] of cases) assert.equal(page.eventLink(ev('2026-06-05', 'X', null, 'h', { u })) !== null, link, String(u));
  });

  test('time column: local time, or the untimed text by code', () => {
    const [timed] = [ev('2026-06-05', 'CPI', '08:30', 'h')].map((e) => ({ ...e, at: page.nyToDate(e.d, e.t) }));
    assert.deepEqual({ ...page.timeText(timed) }, { text: '16:00', untimed: false });
    assert.deepEqual({ ...page.timeText({ ...ev('2026-06-19', 'Holiday', null, 'x'), at: null }) },
      { text: 'تمام روز', untimed: true });
    assert.deepEqual({ ...page.timeText({ ...ev('2026-06-19', 'Speaks', null, 'h'), at: null }) },
      { text: 'ساعت متغیر', untimed: true });
  });
});

describe('next event', () => {
  const at = (iso) => new Date(iso).getTime();

  test('countdown text: a day part only from one day on, whole seconds rounded down', () => {
    const { countdownText } = loadPageScript();
    const cases = [
      [86400000, '1d 00:00:00'],
      [86399999, '23:59:59'],
      [59000, '00:00:59'],
      [59999, '00:00:59'],
      [1, '00:00:00'],
      [(12 * 86400 + 3 * 3600 + 4 * 60 + 5) * 1000, '12d 03:04:05'],
    ];
    for (const [ms, want] of cases) assert.equal(countdownText(ms), want, String(ms));
  });

  test('the choice: the first timed high event after now, in any held month; ties go to the first met', () => {
    const { st, nextHigh } = loadPageScript();
    st.news = {
      '2026-06': { month: '2026-06', updated: 'x', events: [
        ev('2026-06-05', 'Past', '08:30', 'h'),
        ev('2026-06-10', 'Untimed', null, 'h'),
        ev('2026-06-10', 'Medium', '08:30', 'm'),
        ev('2026-06-10', 'Empty time', '', 'h'),
        null, ev('2026-06-10', 'Unreadable time', 'soon', 'h'), ev('06/10/2026', 'Unreadable day', '08:00', 'h'),
        ev('2026-06-10', 'CPI', '08:30', 'h'),
        ev('2026-06-10', 'Core CPI', '08:30', 'h'),
      ] },
      '2026-07': { month: '2026-07', updated: 'x', events: [ev('2026-07-02', 'NFP', '08:30', 'h')] },
      '2026-08': { month: '2026-08', updated: 'x' },   // no events list
    };
    const name = (now) => { const n = nextHigh(st.news, now); return n && n.ev.n; };
    assert.equal(name(at('2026-06-06T00:00:00Z')), 'CPI');              // not Medium, not Untimed; CPI before Core CPI
    assert.equal(nextHigh(st.news, at('2026-06-06T00:00:00Z')).at, at('2026-06-10T12:30:00Z'));
    assert.equal(name(at('2026-06-10T12:30:00Z')), 'NFP');              // an event at now has begun: the next month's counts
    assert.equal(name(at('2026-06-10T12:29:59Z')), 'CPI');
    assert.equal(name(at('2026-07-02T12:30:00Z')), null);               // nothing after: the box hides

    // A snapshot replaces st.news whole, or a month in place: the choice follows either.
    st.news = { '2026-07': { month: '2026-07', updated: 'y', events: [ev('2026-07-01', 'JOLTS', '10:00', 'h')] } };
    assert.equal(name(at('2026-06-06T00:00:00Z')), 'JOLTS');
    st.news['2026-07'] = { month: '2026-07', updated: 'z', events: [ev('2026-07-03', 'ISM', '10:00', 'h')] };
    assert.equal(name(at('2026-06-06T00:00:00Z')), 'ISM');
    st.news['2026-06'] = { month: '2026-06', updated: 'z', events: [ev('2026-06-30', 'CB', '10:00', 'h')] };
    assert.equal(name(at('2026-06-06T00:00:00Z')), 'CB');
  });

  test('the choice equals a plain scan of every month at every tick', () => {
    const { st, nextHigh, nyToDate } = loadPageScript();
    // A plain scan: every timed "h" event, earliest after now, the first met wins a tie.
    const scan = (news, now) => {
      let best = null;
      for (const key of Object.keys(news)) {
        for (const e of news[key].events || []) {
          if (e.i !== 'h' || !e.t) continue;
          const t = nyToDate(e.d, e.t).getTime();
          if (t > now && (!best || t < best.at)) best = { at: t, ev: e };
        }
      }
      return best;
    };
    let seed = 7;
    const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
    const times = ['08:15', '08:30', '10:00', '14:00', null];
    const news = {};
    for (const month of ['2026-06', '2026-07', '2026-08']) {
      const events = [];
      for (let i = 0; i < 60; i++) {
        const d = month + '-' + String(1 + rand(28)).padStart(2, '0');
        events.push(ev(d, 'E' + i, times[rand(times.length)], 'hhml'[rand(4)]));
      }
      news[month] = { month, updated: 'x', events };
    }
    st.news = news;
    for (let now = at('2026-05-31T00:00:00Z'); now < at('2026-09-01T00:00:00Z'); now += 3 * 3600000 + 17 * 60000) {
      const want = scan(news, now);
      const got = nextHigh(news, now);
      assert.equal(got && got.ev, want && want.ev, new Date(now).toISOString());
      if (want) assert.equal(got.at, want.at);
    }
  });

  test('the "when" line: weekday and Persian date of the local day, local time', () => {
    const page = loadPageScript({ zone: 'Asia/Tehran' });
    const e = ev('2026-06-05', 'Non-Farm', '08:30', 'h');
    const text = page.nextWhenText(e, page.nyToDate(e.d, e.t).getTime());
    assert.equal(text, 'جمعه ' + page.jalFull.format(page.utcOf('2026-06-05')) + '، ساعت 16:00');
    // Late in the New York day the local date is already the next one, and the line names it.
    const late = ev('2026-06-05', 'Late', '20:00', 'h');
    assert.equal(page.nextWhenText(late, page.nyToDate(late.d, late.t).getTime()),
      'شنبه ' + page.jalFull.format(page.utcOf('2026-06-06')) + '، ساعت 03:30');
  });
});

describe('money', () => {
  const page = loadPageScript();

  test('num: typed figures', () => {
    const cases = [
      ['12,5', 12.5],
      ['۰۱۲۳۴۵۶۷۸۹', 123456789],
      ['٠١٢٣٤٥٦٧٨٩', 123456789],
      ['1,234.5', 1234.5],        // a comma before whole three-digit groups groups them
      ['12\u066B5', 12.5],        // the Arabic decimal separator
      ['1e3', 1000],
      ['Infinity', null],
      ['   ', null],
      ['', null],
      [null, null],
      [undefined, null],
      [' -20 ', -20],
      ['1,2,3', null],
      ['abc', null],
    ];
    for (const [s, want] of cases) assert.equal(page.num(s), want, JSON.stringify(s));
  });

  test('netOf: net over pnl, numbers only', () => {
    const cases = [
      [{ pnl: 100, net: 95 }, 95],
      [{ pnl: 100, net: 0 }, 0],
      [{ pnl: -50.5, net: null }, -50.5],
      [{ pnl: 100 }, 100],
      [{ pnl: '100', net: '95' }, null],
      [{ text: 'only text', result: 'win' }, null],
      [{ pnl: Infinity }, null],
      [undefined, null],
    ];
    for (const [j, want] of cases) assert.equal(page.netOf(j), want, JSON.stringify(j));
  });

  test('dayClass: the result when there is one, else the net\'s sign to the cent; "none" and nothing are no trading', () => {
    const cases = [
      [{ result: 'be', pnl: 0, net: -6.5 }, 'be'],
      [{ result: 'be', pnl: -1250 }, 'be'],
      [{ result: 'win', pnl: 12, net: -3 }, 'win'],
      [{ result: 'loss', pnl: 40 }, 'loss'],
      [{ result: 'win' }, 'win'],
      [{ result: 'none', pnl: 50 }, 'none'],
      [{ result: '', pnl: 10, net: -2 }, 'loss'],
      [{ pnl: 10 }, 'win'],
      [{ pnl: 0 }, 'be'],
      [{ net: 0.004 }, 'be'],
      [{ net: -0.005 }, 'loss'],
      [{ result: 'odd', net: -1 }, 'loss'],
      [{ result: 7, pnl: '100' }, null],
      [{ text: 'only text' }, null],
      [{ cash: 500 }, null],
      [null, null],
      [undefined, null],
      ['win', null],
    ];
    for (const [j, want] of cases) assert.equal(page.dayClass(j), want, JSON.stringify(j));
  });

  test('cashOf: finite numbers only, zero included', () => {
    const cases = [
      [{ cash: 500 }, 500],
      [{ cash: -120.5, pnl: 10, net: 9 }, -120.5],
      [{ cash: 0 }, 0],
      [{ cash: null }, null],
      [{ cash: '500' }, null],
      [{ cash: Infinity }, null],
      [{ pnl: 100, net: 95 }, null],
      [undefined, null],
    ];
    for (const [j, want] of cases) assert.equal(page.cashOf(j), want, JSON.stringify(j));
  });

  test('balance figures', () => {
    const three = { '2026-06-01': { net: 200 }, '2026-06-02': { pnl: -50.5 }, '2026-06-03': { text: 'only text' } };
    const cases = [
      { what: 'no start balance', journal: three, sel: '2026-06-03', start: null,
        want: { now: '—', day: '—', delta: 'موجودی اولیه را وارد کن', cls: '' } },
      { what: 'start balance absent', journal: three, sel: '2026-06-03', start: undefined,
        want: { now: '—', day: '—', delta: 'موجودی اولیه را وارد کن', cls: '' } },
      { what: 'start 1000 with three days', journal: three, sel: '2026-06-03', start: 1000,
        want: { now: '1,149.50$', day: '1,149.50$', delta: '+149.50$', cls: 'pos' } },
      { what: 'a day before every entry closes at the start balance', journal: three, sel: '2026-05-31', start: 1000,
        want: { now: '1,149.50$', day: '1,000.00$', delta: '+149.50$', cls: 'pos' } },
      { what: 'the day balance counts up to and including the day, over months',
        journal: { '2026-05-31': { pnl: 10 }, '2026-06-01': { pnl: 20 }, '2026-07-01': { pnl: 40 } }, sel: '2026-06-01', start: 0,
        want: { now: '70.00$', day: '30.00$', delta: '+70.00$', cls: 'pos' } },
      { what: 'a total of exactly zero', journal: { '2026-06-01': { pnl: 12 }, '2026-06-02': { pnl: -12 } }, sel: '2026-06-02', start: 5,
        want: { now: '5.00$', day: '5.00$', delta: '0.00$', cls: '' } },
      { what: 'a negative total', journal: { '2026-06-01': { pnl: -12 } }, sel: '2026-06-02', start: 1000000,
        want: { now: '999,988.00$', day: '999,988.00$', delta: '-12.00$', cls: 'neg' } },
      { what: 'binary fractions that cancel show zero, unsigned and uncoloured',
        journal: { '2026-06-01': { pnl: 0.1 }, '2026-06-02': { pnl: 0.2 }, '2026-06-03': { pnl: -0.3 } }, sel: '2026-06-03', start: 0,
        want: { now: '0.00$', day: '0.00$', delta: '0.00$', cls: '' } },
      { what: 'a loss under half a cent is shown as zero', journal: { '2026-06-01': { pnl: -0.004 } }, sel: '2026-06-03', start: 0,
        want: { now: '0.00$', day: '0.00$', delta: '0.00$', cls: '' } },
    ];
    for (const c of cases) {
      const totals = page.journalTotals(c.journal, c.sel, 2026, 5);
      assert.deepEqual({ ...page.balanceFigures(totals, c.start) }, c.want, c.what);
    }
  });

  test('cash flows move the balances and the cash line, and no performance figure', () => {
    // Start 500. Performance: -25 + 200 - 50 = +125. Cash flows: 1000 - 300 + 250.5 + 0.25 - 100 = +850.75.
    const journal = {
      '2026-05-04': { cash: 1000 },                                               // deposit before the month, no trading
      '2026-05-20': { result: 'loss', pnl: -20, net: -25 },
      '2026-06-01': { text: 'good', result: 'win', pnl: 210, net: 200, cash: -300 }, // withdrawal on a traded day
      '2026-06-10': { text: '', result: '', pnl: null, net: null, imgs: [], cash: 250.5 }, // deposit, no trading
      '2026-06-12': { result: 'loss', pnl: -50, cash: 0.25 },                      // deposit on a traded day
      '2026-07-01': { cash: -100 },                                                // withdrawal after the month
    };
    const now = '1,475.75$';
    const cases = [
      { sel: '2026-05-03', day: '500.00$', what: 'before every entry' },
      { sel: '2026-05-04', day: '1,500.00$', what: 'a deposit counts on its own day' },
      { sel: '2026-05-31', day: '1,475.00$', what: 'the month before, closed' },
      { sel: '2026-06-01', day: '1,375.00$', what: 'a win and a withdrawal on one day' },
      { sel: '2026-06-10', day: '1,625.50$', what: 'a deposit on a day without trading' },
      { sel: '2026-06-30', day: '1,575.75$', what: 'the shown month closed' },
      { sel: '2026-07-01', day: now, what: 'a withdrawal after the shown month' },
    ];
    const withoutCash = (j) => Object.fromEntries(Object.entries(j).map(([k, { cash, ...rest }]) => [k, rest]));
    for (const c of cases) {
      const totals = page.journalTotals(journal, c.sel, 2026, 5);
      assert.deepEqual({ ...page.balanceFigures(totals, 500) }, { now, day: c.day, delta: '+125.00$', cls: 'pos' }, c.what);
      assert.equal(page.cashFlowsFigure(totals), '+850.75$', c.what);
      // The performance figures are those of the same journal without its cash flows.
      const bare = page.journalTotals(withoutCash(journal), c.sel, 2026, 5);
      const month = { ...page.monthFigures(totals, 5) };
      assert.deepEqual(month, { ...page.monthFigures(bare, 5) }, c.what);
      assert.deepEqual(month, { title: 'خلاصه ژوئن', total: '+150$', totalCls: 'v pos', wl: '1 / 1', days: '2' }, c.what);
      const perf = page.balanceFigures(bare, 500);
      assert.deepEqual([perf.delta, perf.cls], ['+125.00$', 'pos'], c.what);
    }
  });

  test('the cash line: the signed sum of every cash flow, shown once any day has one', () => {
    const cases = [
      { what: 'no cash flow', journal: { '2026-06-01': { pnl: 5 } }, start: 100, line: null, now: '105.00$' },
      { what: 'an emptied cash field', journal: { '2026-06-01': { pnl: 5, cash: null } }, start: 100, line: null, now: '105.00$' },
      { what: 'a cash flow stored as text counts for nothing', journal: { '2026-06-01': { cash: '500' } }, start: 100, line: null, now: '100.00$' },
      { what: 'withdrawals only', journal: { '2026-06-01': { cash: -40 }, '2027-01-01': { cash: -60 } }, start: 100, line: '-100.00$', now: '0.00$' },
      { what: 'a deposit taken out again', journal: { '2026-06-01': { cash: 500 }, '2026-06-02': { cash: -500 } }, start: 100, line: '0.00$', now: '100.00$' },
      { what: 'binary fractions that cancel', journal: { '2026-06-01': { cash: 0.1 }, '2026-06-02': { cash: 0.2 }, '2026-06-03': { cash: -0.3 } },
        start: 0, line: '0.00$', now: '0.00$' },
      { what: 'without a start balance the line still shows', journal: { '2026-06-01': { cash: 1234.5 } }, start: null, line: '+1,234.50$', now: '—' },
    ];
    for (const c of cases) {
      const totals = page.journalTotals(c.journal, '2026-06-30', 2026, 5);
      assert.equal(page.cashFlowsFigure(totals), c.line, c.what);
      assert.equal(page.balanceFigures(totals, c.start).now, c.now, c.what);
    }
  });

  test('month figures', () => {
    const cases = [
      { what: 'entries without figures: no total', journal: { '2026-06-01': { text: 'a' }, '2026-06-02': { imgs: ['x.jpg'] } },
        want: { total: '—', totalCls: 'v', wl: '—', days: '1' } },
      { what: 'the only figure is zero', journal: { '2026-06-01': { pnl: 0 } },
        want: { total: '0$', totalCls: 'v', wl: '—', days: '—' } },
      { what: 'three wins, no loss; at most two decimals, no trailing zeros',
        journal: { '2026-06-01': { result: 'win', pnl: 10 }, '2026-06-02': { result: 'win', pnl: 2.5 },
          '2026-06-03': { result: 'win', pnl: 0.004 }, '2026-07-01': { result: 'loss', pnl: -1000 } },
        want: { total: '+12.5$', totalCls: 'v pos', wl: '3 / 0', days: '3' } },
      { what: 'a losing month with thousands', journal: { '2026-06-01': { result: 'loss', pnl: -1234.567 }, '2026-06-02': { result: 'be' } },
        want: { total: '-1,234.57$', totalCls: 'v neg', wl: '0 / 1', days: '2' } },
      { what: '"none" with no text counts as a journal day; a P&L alone does not, but wins by its sign',
        journal: { '2026-06-01': { result: 'none' }, '2026-06-02': { pnl: 5 } },
        want: { total: '+5$', totalCls: 'v pos', wl: '1 / 0', days: '1' } },
      { what: 'the result decides where there is one, the net\'s sign only where there is none',
        journal: { '2026-06-01': { result: 'be', pnl: 0, net: -6.5 }, '2026-06-02': { result: 'win', pnl: 10, net: -2 },
          '2026-06-03': { pnl: -5 }, '2026-06-04': { result: 'none', pnl: 20 } },
        want: { total: '+6.5$', totalCls: 'v pos', wl: '1 / 1', days: '3' } },
      { what: 'other months only', journal: { '2026-05-31': { result: 'win', pnl: 5 } },
        want: { total: '—', totalCls: 'v', wl: '—', days: '—' } },
    ];
    for (const c of cases) {
      const got = page.monthFigures(page.journalTotals(c.journal, '2026-06-30', 2026, 5), 5);
      assert.equal(got.title, 'خلاصه ژوئن');
      assert.deepEqual({ total: got.total, totalCls: got.totalCls, wl: got.wl, days: got.days }, c.want, c.what);
    }
  });
});

describe('journal entries', () => {
  const page = loadPageScript();

  test('the stored document: date first, then the fixed field order, defaults for missing fields', () => {
    const full = { imgs: ['a.jpg'], updated: '2026-06-15T09:00:00.000Z', net: -1, pnl: 2.5, result: 'win', text: 'x' };
    const doc = page.entryDoc('2026-06-15', full);
    assert.deepEqual(Object.keys(doc), ['date', 'text', 'result', 'pnl', 'net', 'imgs', 'updated']);
    assert.equal(JSON.stringify(doc),
      '{"date":"2026-06-15","text":"x","result":"win","pnl":2.5,"net":-1,"imgs":["a.jpg"],"updated":"2026-06-15T09:00:00.000Z"}');
    assert.notEqual(doc.imgs, full.imgs, 'the image list is a copy');
    // An entry from an older file, with fields missing or of another kind.
    assert.equal(JSON.stringify(page.entryDoc('2026-06-16', { text: 5, imgs: 'a.jpg', updated: 'u' })),
      '{"date":"2026-06-16","text":"","result":"","pnl":null,"net":null,"imgs":[],"updated":"u"}');
  });

  test('a cash flow is stored last, only for a day that has had one; older documents are written back byte for byte', () => {
    const keys = (rec) => Object.keys(page.entryDoc('2026-06-15', { text: '', updated: 'u', ...rec })).join();
    const cases = [
      [{ pnl: 5 }, 'date,text,result,pnl,net,imgs,updated'],
      [{ pnl: 5, cash: undefined }, 'date,text,result,pnl,net,imgs,updated'],
      [{ cash: 500 }, 'date,text,result,pnl,net,imgs,updated,cash'],
      [{ result: 'win', resultBy: 'pnl', pnl: 5, cash: -20 }, 'date,text,result,resultBy,pnl,net,imgs,updated,cash'],
      // Emptied, it stays as null, as an emptied P&L does.
      [{ cash: null }, 'date,text,result,pnl,net,imgs,updated,cash'],
    ];
    for (const [rec, want] of cases) assert.equal(keys(rec), want, JSON.stringify(rec));

    // Documents as the journal holds them, each written back from what it reads as.
    const stored = [
      '{"date":"2026-06-15","text":"x","result":"win","resultBy":"pnl","pnl":2.5,"net":null,"imgs":["a.jpg"],"updated":"2026-06-15T09:00:00.000Z"}',
      '{"date":"2026-06-16","text":"","result":"","pnl":null,"net":7,"imgs":[],"updated":"u"}',
      '{"date":"2026-06-17","text":"t","result":"none","pnl":"12 دلار","net":null,"imgs":[],"updated":"u"}',
      '{"date":"2026-06-18","text":"","result":"","pnl":null,"net":null,"imgs":[],"updated":"u","cash":-300}',
      '{"date":"2026-06-19","text":"","result":"","pnl":null,"net":null,"imgs":[],"updated":"u","cash":null}',
      '{"date":"2026-06-20","text":"","result":"","pnl":null,"net":null,"imgs":[],"updated":"u","cash":"۵۰۰"}',
    ];
    for (const text of stored) {
      const doc = JSON.parse(text);
      assert.equal(JSON.stringify(page.entryDoc(doc.date, doc)), text);
    }
  });

  test('who chose the result is stored after it, only with a result, and read back for older entries', () => {
    const base = { text: '', pnl: -2, updated: 'u' };
    const keys = (rec) => Object.keys(page.entryDoc('2026-06-15', { ...base, ...rec })).join();
    assert.equal(keys({ result: 'loss', resultBy: 'pnl' }), 'date,text,result,resultBy,pnl,net,imgs,updated');
    assert.equal(keys({ result: 'loss', resultBy: 'user' }), 'date,text,result,resultBy,pnl,net,imgs,updated');
    assert.equal(keys({ result: '', resultBy: 'pnl' }), 'date,text,result,pnl,net,imgs,updated');
    assert.equal(keys({ result: 'loss', resultBy: 'x' }), 'date,text,result,pnl,net,imgs,updated');
    const cases = [
      [{ result: 'loss', resultBy: 'pnl', pnl: 5 }, true],
      [{ result: 'win', resultBy: 'user', pnl: 5 }, false],
      [{ result: 'win', pnl: 5 }, true],
      [{ result: 'be', pnl: 0 }, true],
      [{ result: 'none', pnl: 5 }, false],
      [{ result: 'loss', pnl: 5 }, false],
      [{ result: 'win', pnl: null }, false],
      [{ result: '', pnl: 5 }, false],
      [undefined, false],
    ];
    for (const [entry, want] of cases) assert.equal(page.resultFollowsPnl(entry), want, JSON.stringify(entry));
  });

  test('a prompt goes at the end, after exactly one line feed unless the text is empty or ends with one', () => {
    const cases = [
      ['', 'ستاپ: ', 'ستاپ: '],
      ['سود', 'ورود: ', 'سود\nورود: '],
      ['سود\n', 'ورود: ', 'سود\nورود: '],
      ['سود\n\n', 'ورود: ', 'سود\n\nورود: '],
      [' ', 'ورود: ', ' \nورود: '],
    ];
    for (const [text, prompt, want] of cases) assert.equal(page.withPrompt(text, prompt), want, JSON.stringify(text));
  });
});
