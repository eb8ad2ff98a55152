// The page's records, state and date functions, run in node.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { loadPageScript } from './page_script.mjs';

describe('dates', () => {
  test('nyToDate gives the instant New York shows the time, across both change days', () => {
    const { nyToDate } = loadPageScript();
    const cases = [
      ['2026-07-01', '08:30', '2026-07-01T12:30:00.000Z'],
      ['2026-01-15', '08:30', '2026-01-15T13:30:00.000Z'],
      ['2026-03-08', '08:30', '2026-03-08T12:30:00.000Z'],  // spring change day, after the change
      ['2026-03-08', '01:30', '2026-03-08T06:30:00.000Z'],  // spring change day, before the change
      ['2026-11-01', '08:30', '2026-11-01T13:30:00.000Z'],  // autumn change day, after the change
      ['2026-11-01', '00:30', '2026-11-01T04:30:00.000Z'],  // autumn change day, before the change
      ['2026-11-01', '01:30', '2026-11-01T06:30:00.000Z'],  // the repeated hour: the later, standard-time one
      ['2026-03-08', '02:30', '2026-03-08T07:30:00.000Z'],  // the skipped hour: shown as 03:30 daylight time
      ['2026-03-08', '23:30', '2026-03-09T03:30:00.000Z'],  // the correction crosses midnight
      ['2026-12-31', '23:59', '2027-01-01T04:59:00.000Z'],
    ];
    for (const [key, hm, iso] of cases) assert.equal(nyToDate(key, hm).toISOString(), iso, `${key} ${hm}`);
  });

  test('nyToDate does not depend on the page time zone', () => {
    for (const zone of ['Asia/Tehran', 'America/Los_Angeles', 'Pacific/Kiritimati', 'UTC']) {
      const { nyToDate } = loadPageScript({ zone });
      assert.equal(nyToDate('2026-11-01', '08:30').toISOString(), '2026-11-01T13:30:00.000Z', zone);
    }
  });

  // Where each event lands, by the system's own time-zone database (not the
  // browser's): a timed event on the local day of its instant, an untimed one
  // on its New York date, around month and year ends and both clock changes.
  describe('events on the user\'s own day', () => {
    const sh = (zone, args) => execFileSync('date', args, { env: { ...process.env, TZ: zone } }).toString().trim();
    const epochOfNy = (d, t) => Number(sh('America/New_York', ['-d', `${d} ${t}`, '+%s']));
    const events = [
      { d: '2026-06-30', t: '19:00', n: 'Fed speech at the month end' },
      { d: '2026-07-01', t: '08:30', n: 'Morning release' },
      { d: '2026-03-07', t: '20:00', n: 'Evening before the spring change' },
      { d: '2026-03-08', t: '03:30', n: 'Just after the spring change' },
      { d: '2026-10-31', t: '23:00', n: 'Month end before the autumn change' },
      // The repeated hour: the first 01:30 (daylight time) and the second (standard time), as the export gives them.
      { d: '2026-11-01', t: '01:30', z: '2026-11-01T05:30:00Z', n: 'First 01:30' },
      { d: '2026-11-01', t: '01:30', z: '2026-11-01T06:30:00Z', n: 'Second 01:30' },
      { d: '2026-12-31', t: '21:00', n: 'Year end evening' },
      { d: '2026-06-30', t: null, n: 'Untimed at the month end' },
    ].map((e) => ({ i: 'h', a: null, f: null, p: null, u: null, ...e }));
    const news = {};
    for (const ev of events) {
      const key = ev.d.slice(0, 7);
      news[key] = news[key] || { month: key, events: [], updated: 'x' };
      news[key].events.push(ev);
    }
    const zones = ['Asia/Tehran', 'Asia/Kathmandu', 'America/New_York', 'Pacific/Kiritimati', 'Pacific/Pago_Pago'];

    for (const zone of zones) {
      test(zone, () => {
        const page = loadPageScript({ zone, now: '2026-01-01T00:00:00Z' });
        page.st.news = news;
        for (const ev of events) {
          const epoch = ev.z ? Date.parse(ev.z) / 1000 : ev.t ? epochOfNy(ev.d, ev.t) : null;
          const day = epoch === null ? ev.d : sh(zone, ['-d', '@' + epoch, '+%F']);
          const what = `${ev.n} in ${zone}`;
          const listed = page.eventsFor(day).filter((e) => e.n === ev.n);
          assert.equal(listed.length, 1, what + ' on ' + day);
          if (epoch !== null) assert.equal(listed[0].at.getTime(), epoch * 1000, what);
          // On no other day of the days around it.
          for (const other of [-2, -1, 1, 2]) {
            const near = new Date(Date.parse(day + 'T12:00:00Z') + other * 86400000).toISOString().slice(0, 10);
            assert.equal(page.eventsFor(near).filter((e) => e.n === ev.n).length, 0, what + ' also on ' + near);
          }
          // The calendar's month of that day counts it, whichever month's document holds it.
          const [y, m] = day.split('-').map(Number);
          assert.ok((page.eventsByDay(news, y, m - 1).get(day) || []).some((e) => e.n === ev.n), what + ' in the grid');
          if (epoch === null) continue;
          // The countdown's line names the local weekday and date.
          const dayAt = page.utcOf(day);
          const want = page.WD[(dayAt.getUTCDay() + 6) % 7] + ' ' + page.jalFull.format(dayAt) + '، ساعت ' +
            sh(zone, ['-d', '@' + epoch, '+%H:%M']);
          assert.equal(page.nextWhenText(listed[0], epoch * 1000), want, what);
        }
      });
    }

    test('a day that only the neighbouring month\'s evening reaches is not shown as a month without news', () => {
      const page = loadPageScript({ zone: 'Asia/Tehran', now: '2026-06-30T12:00:00Z' });
      page.st.news = { '2026-06': news['2026-06'] };
      assert.deepEqual([...page.eventsFor('2026-07-01')].map((e) => e.n), ['Fed speech at the month end']);
      assert.equal(page.emptyText('2026-07-01', 2, false, 1), null);
    });
  });

  test('eventsFor orders by instant, keeps document order for ties and untimed events', () => {
    const page = loadPageScript();
    const ev = (n, t, d = '2026-06-05') => ({ d, n, t, i: 'h', a: null, f: null, p: null, u: null });
    const month = {
      month: '2026-06',
      events: [ev('B late', '10:00'), ev('untimed one', null), ev('A early', '08:30'), ev('other day', '08:30', '2026-06-06'),
        ev('untimed two', ''), ev('C same', '10:00')],
      updated: 'x',
    };
    page.st.news['2026-06'] = month;
    const got = page.eventsFor('2026-06-05');
    assert.deepEqual([...got].map((e) => e.n), ['A early', 'B late', 'C same', 'untimed one', 'untimed two']);
    assert.equal(got[0].at.toISOString(), '2026-06-05T12:30:00.000Z');
    assert.equal(got[3].at, null);
    assert.equal(got[4].at, null);
    // Copies: the month document is left untouched.
    assert.ok(!('at' in month.events[0]));
    assert.notEqual(got[0], month.events[2]);

    // Entries a damaged cache file could hold: no event, a time that is no text, a time that does not read.
    page.st.news['2026-06'] = { month: '2026-06', updated: 'x', events: [
      null, 7, ev('Bad time', 'ab:cd'), ev('Number time', 830), ev('Good', '08:30'),
    ] };
    assert.deepEqual([...page.eventsFor('2026-06-05')].map((e) => [e.n, e.at && e.at.toISOString()]),
      [['Good', '2026-06-05T12:30:00.000Z'], ['Bad time', null], ['Number time', null]]);

    page.st.news['2026-07'] = { month: '2026-07', updated: 'x' };
    page.st.news['2026-08'] = { month: '2026-08', events: 'not a list' };
    for (const key of ['2026-05-01', '2026-07-01', '2026-08-01']) assert.equal(page.eventsFor(key).length, 0, key);
  });

  test('todayKey is the local date at 23:30, whatever the date in UTC', () => {
    // 23:30 in Tehran (+03:30) is 20:00 UTC the same day; 23:30 in Los Angeles is the next day in UTC.
    assert.equal(loadPageScript({ zone: 'Asia/Tehran', now: '2026-06-15T20:00:00Z' }).todayKey(), '2026-06-15');
    assert.equal(loadPageScript({ zone: 'America/Los_Angeles', now: '2026-06-16T06:30:00Z' }).todayKey(), '2026-06-15');
    // 00:30 in Tehran is still the previous day in UTC.
    assert.equal(loadPageScript({ zone: 'Asia/Tehran', now: '2026-06-15T21:00:00Z' }).todayKey(), '2026-06-16');
  });

  test('ymd, pad and utcOf', () => {
    const { ymd, pad, utcOf } = loadPageScript();
    assert.equal(ymd(2026, 0, 5), '2026-01-05');
    assert.equal(ymd(2026, 11, 31), '2026-12-31');
    assert.equal(pad(7), '07');
    assert.equal(pad(123), '123');
    assert.equal(utcOf('2026-03-08').toISOString(), '2026-03-08T12:00:00.000Z');
  });

  test('the time zone is the browser\'s, else Europe/Istanbul', () => {
    assert.equal(loadPageScript({ zone: 'Asia/Tehran' }).TZ, 'Asia/Tehran');
    assert.equal(loadPageScript({ zone: null }).TZ, 'Europe/Istanbul');
  });
});

describe('stored view', () => {
  const cases = [
    { name: 'absent', storage: {}, view: { y: 2026, m: 5 } },
    { name: 'not JSON', storage: { 'gj-view': '{oops' }, view: { y: 2026, m: 5 } },
    { name: 'empty text', storage: { 'gj-view': '' }, view: { y: 2026, m: 5 } },
    { name: 'y of 0', storage: { 'gj-view': '{"y":0,"m":3}' }, view: { y: 2026, m: 5 } },
    { name: 'a stored month', storage: { 'gj-view': '{"y":2025,"m":11}' }, view: { y: 2025, m: 11 } },
    // A damaged entry would give the calendar impossible date keys.
    { name: 'month index 12', storage: { 'gj-view': '{"y":2025,"m":12}' }, view: { y: 2026, m: 5 } },
    { name: 'no month index', storage: { 'gj-view': '{"y":2025}' }, view: { y: 2026, m: 5 } },
    { name: 'year as text', storage: { 'gj-view': '{"y":"2025","m":3}' }, view: { y: 2026, m: 5 } },
    { name: 'a fractional month', storage: { 'gj-view': '{"y":2025,"m":2.5}' }, view: { y: 2026, m: 5 } },
    { name: 'no storage at all', storage: null, view: { y: 2026, m: 5 } },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const { st } = loadPageScript({ now: '2026-06-15T09:00:00Z', storage: c.storage });
      assert.deepEqual({ ...st.view }, c.view);
      assert.equal(st.sel, '2026-06-15');  // today stays selected
      assert.deepEqual(Object.keys(st), ['news', 'journal', 'sel', 'view', 'uid', 'db', 'jReady', 'settingsDoc']);
    });
  }
});

describe('saving the view', () => {
  test('writes the shown month as JSON that the next start reads back', () => {
    const storage = {};
    const page = loadPageScript({ storage });
    page.st.view = { y: 2027, m: 0 };
    page.saveView();
    assert.equal(storage['gj-view'], '{"y":2027,"m":0}');
    assert.deepEqual({ ...loadPageScript({ storage }).st.view }, { y: 2027, m: 0 });
  });

  test('a storage that throws is ignored', () => {
    const page = loadPageScript({ storage: null });
    page.st.view = { y: 2027, m: 0 };
    assert.doesNotThrow(() => page.saveView());
  });
});

describe('tables', () => {
  test('weekdays Monday first, months January first, four importance labels', () => {
    const { WD, WDS, GM, IMP } = loadPageScript();
    assert.equal(WD.length, 7);
    assert.equal(WDS.length, 7);
    assert.equal(GM.length, 12);
    assert.deepEqual(Object.keys(IMP), ['h', 'm', 'l', 'x']);
    assert.equal(WDS.join(''), WD.map((w) => w.slice(0, 1)).join(''));
  });
});
