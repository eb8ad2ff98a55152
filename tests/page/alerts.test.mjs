// The news alerts' plan in node: which alerts are due and when (leads, the
// release, the actual figure after it), what they say, and what is never
// planned: an event past at start, an alert more than a minute late, a key
// already shown (across a refresh that moves the event, and a restart).
// New York's clock changes and the user's own zone (Tehran) included, and a
// plan that stays within what the host takes, whatever the feed holds.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { loadPageScript } from './page_script.mjs';

const L = loadPageScript({ zone: 'Asia/Tehran', now: '2026-06-15T09:00:00Z' });
const ms = (iso) => new Date(iso).getTime();
const hm = (t) => new Date(t).toISOString().slice(11, 19);
// Values made in the page script's own context, as plain data of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));
const ev = (d, n, t, extra = {}) => ({ d, n, t, i: 'h', a: null, f: null, p: null, u: null, ...extra });

/** The events as news months, each event in the month of its New York day. */
function newsOf(events) {
  const out = {};
  for (const e of events) {
    const key = e.d.slice(0, 7);
    (out[key] ||= { month: key, events: [], updated: '2026-06-15T00:00:00Z' }).events.push(e);
  }
  return out;
}

const settings = (alerts) => L.alertSettings({ alerts: { ...alerts } });
/** The plan as [time of day (UTC), keys] pairs. */
function plan(events, { now, alerts = {}, shown = [], since = 0 }) {
  return plain(L.planAlerts(newsOf(events), settings(alerts), ms(now), new Set(shown), since)
    .map((a) => [hm(a.at), a.keys.join(' ')]));
}

// 08:30 in New York on 16 June 2026 is 12:30 UTC (16:00 in Tehran).
const CPI = ev('2026-06-16', 'CPI m/m', '08:30', { f: '0.3%', p: '0.2%' });
const K = (e, lead) => e.d + '|' + e.n + '|' + lead;

describe('what is planned', () => {
  test('leads, the release, importance, families and grouping', () => {
    const core = ev('2026-06-16', 'Core CPI m/m', '08:30');
    const sales = ev('2026-06-16', 'Retail Sales m/m', '08:30', { i: 'm' });
    const nfp = ev('2026-06-16', 'Non-Farm Employment Change', '10:00');
    const cases = [
      { what: 'the defaults: 5 minutes before and at the release', events: [CPI],
        want: [['12:25:00', K(CPI, 5)], ['12:30:00', K(CPI, 0)]] },
      { what: 'every lead; the 30-minute one due right now', events: [CPI], alerts: { leads: [1, 5, 15, 30] },
        want: [['12:00:00', K(CPI, 30)], ['12:15:00', K(CPI, 15)], ['12:25:00', K(CPI, 5)], ['12:29:00', K(CPI, 1)],
          ['12:30:00', K(CPI, 0)]] },
      { what: 'no release alert when it is turned off', events: [CPI], alerts: { release: false }, want: [['12:25:00', K(CPI, 5)]] },
      { what: 'turned off: nothing', events: [CPI], alerts: { on: false }, want: [] },
      { what: 'no lead and no release: nothing', events: [CPI], alerts: { leads: [], release: false }, want: [] },
      { what: 'events at one instant share one alert per lead; medium ones only when asked',
        events: [CPI, core, sales], want: [['12:25:00', K(CPI, 5) + ' ' + K(core, 5)], ['12:30:00', K(CPI, 0) + ' ' + K(core, 0)]] },
      { what: 'medium ones when asked', events: [CPI, sales], alerts: { medium: true, release: false },
        want: [['12:25:00', K(CPI, 5) + ' ' + K(sales, 5)]] },
      { what: 'a muted family', events: [CPI, nfp], alerts: { muted: ['cpi'], release: false }, want: [['13:55:00', K(nfp, 5)]] },
      { what: 'low importance, holidays, untimed events and a time that does not read: never',
        events: [ev('2026-06-16', 'A', '08:30', { i: 'l' }), ev('2026-06-16', 'B', null, { i: 'x' }),
          ev('2026-06-16', 'Fed Chair Speaks', null), ev('2026-06-16', 'C', 'soon'), ev('2026-06-16', 'D', '25:70'),
          ev('2026-06-16', 'E', '24:00'), ev('2026-06-16', 'F', '08:60')], want: [] },
      { what: 'the same day and name twice: one event', events: [CPI, { ...CPI, t: '10:00' }],
        want: [['12:25:00', K(CPI, 5)], ['12:30:00', K(CPI, 0)]] },
    ];
    for (const c of cases) assert.deepEqual(plan(c.events, { now: '2026-06-16T12:00:00Z', alerts: c.alerts }), c.want, c.what);
  });

  test('nothing late by more than a minute, nothing for an event past at start, a day ahead at most', () => {
    const cases = [
      { what: 'a minute late: still due', now: '2026-06-16T12:26:00Z', want: [['12:25:00', K(CPI, 5)], ['12:30:00', K(CPI, 0)]] },
      { what: 'a minute and a second late: dropped', now: '2026-06-16T12:26:01Z', want: [['12:30:00', K(CPI, 0)]] },
      { what: 'a start half a minute after the alert was due, before the event: it comes',
        now: '2026-06-16T12:25:30Z', since: '2026-06-16T12:25:30Z', want: [['12:25:00', K(CPI, 5)], ['12:30:00', K(CPI, 0)]] },
      { what: 'a start 20 s after the release: no release alert for an event already past',
        now: '2026-06-16T12:30:20Z', since: '2026-06-16T12:30:20Z', want: [] },
      { what: 'the same moment without a start since then: the release, 20 s late, comes', now: '2026-06-16T12:30:20Z',
        want: [['12:30:00', K(CPI, 0)]] },
      { what: 'the clock put forward past the event: nothing stale', now: '2026-06-16T14:00:00Z', want: [] },
      { what: 'the clock put back an hour after the start: the event is ahead again, and comes',
        now: '2026-06-16T11:50:00Z', since: '2026-06-16T12:50:00Z', want: [['12:25:00', K(CPI, 5)], ['12:30:00', K(CPI, 0)]] },
      { what: 'a day and ten minutes ahead: nothing yet', now: '2026-06-15T12:20:00Z', want: [] },
      { what: 'a day ahead: the 5-minute alert', now: '2026-06-15T12:25:00Z', want: [['12:25:00', K(CPI, 5)]] },
    ];
    for (const c of cases) {
      assert.deepEqual(plan([CPI], { now: c.now, since: c.since ? ms(c.since) : 0 }), c.want, c.what);
    }
  });
});

describe('what was shown is not planned again', () => {
  test('keys shown, a refresh that moves the event, a restart', () => {
    const moved = { ...CPI, t: '10:00', f: '0.4%' };
    const cases = [
      { what: 'the 5-minute alert shown', events: [CPI], now: '2026-06-16T12:25:10Z', shown: [K(CPI, 5)],
        want: [['12:30:00', K(CPI, 0)]] },
      { what: 'a refresh moves the event after its 5-minute alert: the release follows it, the 5-minute alert is not repeated',
        events: [moved], now: '2026-06-16T12:26:00Z', shown: [K(CPI, 5)], want: [['14:00:00', K(CPI, 0)]] },
      { what: 'moved before any alert: every alert at the new time', events: [moved], now: '2026-06-16T12:00:00Z',
        want: [['13:55:00', K(CPI, 5)], ['14:00:00', K(CPI, 0)]] },
      { what: 'a restart 20 s after the 5-minute alert, its record kept: not again', events: [CPI], now: '2026-06-16T12:25:20Z',
        since: '2026-06-16T12:25:20Z', shown: [K(CPI, 5)], want: [['12:30:00', K(CPI, 0)]] },
    ];
    for (const c of cases) {
      assert.deepEqual(plan(c.events, { now: c.now, shown: c.shown, since: c.since ? ms(c.since) : 0 }), c.want, c.what);
    }
  });

  test('the actual figure: in the release alert when known, else once a refresh brings it', () => {
    const withActual = { ...CPI, a: '0.5%' };
    const cases = [
      { what: 'known at the release: the release alert says it and takes its key', events: [withActual],
        now: '2026-06-16T12:30:00Z', shown: [K(CPI, 5)], want: [['12:30:00', K(CPI, 0) + ' ' + K(CPI, 'a')]] },
      { what: 'brought 40 minutes after a release alert without it: sent at once', events: [withActual],
        now: '2026-06-16T13:10:00Z', shown: [K(CPI, 5), K(CPI, 0)], want: [['13:10:00', K(CPI, 'a')]] },
      { what: 'already sent', events: [withActual], now: '2026-06-16T13:10:00Z', shown: [K(CPI, 0), K(CPI, 'a')], want: [] },
      { what: 'no release alert was shown (the app was closed then)', events: [withActual], now: '2026-06-16T13:10:00Z',
        shown: [], want: [] },
      { what: 'more than three hours after the release', events: [withActual], now: '2026-06-16T15:30:01Z',
        shown: [K(CPI, 0)], want: [] },
      { what: 'no actual figure yet', events: [CPI], now: '2026-06-16T13:10:00Z', shown: [K(CPI, 0)], want: [] },
      { what: 'release alerts turned off since', events: [withActual], now: '2026-06-16T13:10:00Z', shown: [K(CPI, 0)],
        alerts: { release: false }, want: [] },
    ];
    for (const c of cases) assert.deepEqual(plan(c.events, c), c.want, c.what);
  });
});

describe('New York clock changes and the user\'s day', () => {
  test('alerts at the instants of New York wall times around both changes', () => {
    const cases = [
      { what: 'the spring night: 01:45 is standard time, 03:30 daylight time, 45 minutes apart',
        events: [ev('2026-03-08', 'Early', '01:45'), ev('2026-03-08', 'Late', '03:30')], now: '2026-03-08T06:00:00Z',
        alerts: { leads: [30], release: false },
        want: [['06:15:00', '2026-03-08|Early|30'], ['07:00:00', '2026-03-08|Late|30']] },
      { what: 'the Friday before and the Monday after the spring change', now: '2026-03-06T13:00:00Z',
        events: [ev('2026-03-06', 'Friday', '08:30'), ev('2026-03-09', 'Monday', '08:30')], alerts: { leads: [5], release: false },
        want: [['13:25:00', '2026-03-06|Friday|5']] },
      { what: 'the Monday after, once the plan reaches it', now: '2026-03-08T12:30:00Z',
        events: [ev('2026-03-06', 'Friday', '08:30'), ev('2026-03-09', 'Monday', '08:30')], alerts: { leads: [5], release: false },
        want: [['12:25:00', '2026-03-09|Monday|5']] },
      { what: 'the repeated autumn hour: two rows at 01:30 an hour apart by their exact instants',
        events: [ev('2026-11-01', 'First', '01:30', { z: '2026-11-01T05:30:00.000Z' }),
          ev('2026-11-01', 'Second', '01:30', { z: '2026-11-01T06:30:00.000Z' })], now: '2026-11-01T05:00:00Z',
        alerts: { leads: [], release: true },
        want: [['05:30:00', '2026-11-01|First|0'], ['06:30:00', '2026-11-01|Second|0']] },
      { what: 'the repeated hour without an exact instant: the later one',
        events: [ev('2026-11-01', 'Plain', '01:30')], now: '2026-11-01T05:00:00Z', alerts: { leads: [5], release: false },
        want: [['06:25:00', '2026-11-01|Plain|5']] },
    ];
    for (const c of cases) assert.deepEqual(plan(c.events, c), c.want, c.what);
  });

  test('a click opens the event\'s day on the user\'s clock, and the time is the user\'s', () => {
    // 20:00 in New York is 03:30 the next morning in Tehran.
    const evening = ev('2026-06-16', 'FOMC Statement', '20:00');
    const [alert] = L.planAlerts(newsOf([evening]), settings({ release: false }), ms('2026-06-16T23:00:00Z'), new Set(), 0);
    assert.equal(alert.day, '2026-06-17');
    assert.equal(alert.body, 'ساعت 03:30');
  });
});

describe('what an alert says', () => {
  const texts = (kind, lead, evs) => L.alertTexts(kind, lead, evs, ms('2026-06-16T12:30:00Z'));
  const many = (n) => Array.from({ length: n }, (_, i) => ev('2026-06-16', 'Event ' + (i + 1), '08:30', i === 0 ? { f: '1%' } : {}));

  test('each kind, one event and several', () => {
    const cases = [
      { what: 'lead, figures known', got: texts('lead', 5, [CPI]),
        want: { title: '۵ دقیقه تا CPI m/m', body: 'ساعت 16:00\nپیش‌بینی: 0.3%، قبلی: 0.2%' } },
      { what: 'lead, no figures', got: texts('lead', 30, [ev('2026-06-16', 'GDP q/q', '08:30')]),
        want: { title: '۳۰ دقیقه تا GDP q/q', body: 'ساعت 16:00' } },
      { what: 'lead, three events', got: texts('lead', 1, many(3)),
        want: { title: '۱ دقیقه تا Event 1 و ۲ خبر دیگر', body: 'ساعت 16:00\nEvent 1 — پیش‌بینی: 1%\nEvent 2\nEvent 3' } },
      { what: 'lead, seven events: five listed, the rest counted', got: texts('lead', 5, many(7)),
        want: { title: '۵ دقیقه تا Event 1 و ۶ خبر دیگر',
          body: 'ساعت 16:00\nEvent 1 — پیش‌بینی: 1%\nEvent 2\nEvent 3\nEvent 4\nEvent 5\nو ۲ خبر دیگر' } },
      { what: 'release, no actual yet', got: texts('release', 0, [CPI]),
        want: { title: 'منتشر شد: CPI m/m', body: 'رقم واقعی هنوز نرسیده؛ با به‌روزرسانی بعدی اخبار اعلام می‌شود.' } },
      { what: 'release with the actual', got: texts('release', 0, [{ ...CPI, a: '0.5%' }]),
        want: { title: 'منتشر شد: CPI m/m', body: 'واقعی: 0.5%، پیش‌بینی: 0.3%، قبلی: 0.2%' } },
      { what: 'release of two, one actual known', got: texts('release', 0, [{ ...CPI, a: '0.5%' }, ev('2026-06-16', 'Core CPI m/m', '08:30')]),
        want: { title: 'منتشر شد: CPI m/m و ۱ خبر دیگر', body: 'CPI m/m — واقعی: 0.5%\nCore CPI m/m' } },
      { what: 'the actual afterwards', got: texts('actual', 0, [{ ...CPI, a: '0.5%' }]),
        want: { title: 'رقم واقعی CPI m/m: 0.5%', body: 'پیش‌بینی: 0.3%، قبلی: 0.2%' } },
      { what: 'the actuals of two afterwards', got: texts('actual', 0, [{ ...CPI, a: '0.5%' }, ev('2026-06-16', 'Core CPI m/m', '08:30', { a: '0.1%' })]),
        want: { title: 'رقم‌های واقعی رسید: CPI m/m و ۱ خبر دیگر',
          body: 'CPI m/m — واقعی: 0.5%، پیش‌بینی: 0.3%، قبلی: 0.2%\nCore CPI m/m — واقعی: 0.1%' } },
    ];
    for (const c of cases) assert.deepEqual(plain(c.got), c.want, c.what);
  });

  test('the release of an event that never has a figure promises none', () => {
    const NO_ACTUAL = 'رقم واقعی هنوز نرسیده؛ با به‌روزرسانی بعدی اخبار اعلام می‌شود.';
    const at = (n, extra) => ev('2026-06-16', n, '08:30', extra);
    const rate = at('Federal Funds Rate', { f: '4.50%', p: '4.50%' });
    const cases = [
      { what: 'a speech', evs: [at('Fed Chair Powell Speaks')], body: '' },
      { what: 'a speech, lower case', evs: [at('FOMC member waller speech')], body: '' },
      { what: 'a testimony', evs: [at('Fed Chair Powell Testifies')], body: '' },
      { what: 'a testimony by name', evs: [at('Powell Testimony')], body: '' },
      { what: 'minutes', evs: [at('FOMC Meeting Minutes')], body: '' },
      { what: 'a press conference', evs: [at('FOMC Press Conference')], body: '' },
      { what: 'a holiday', evs: [at('Juneteenth Bank Holiday', { i: 'x' })], body: '' },
      { what: 'the statement and the projections: their names, no promise',
        evs: [at('FOMC Statement'), at('FOMC Economic Projections')], body: 'FOMC Statement\nFOMC Economic Projections' },
      { what: 'a hearing', evs: [at('Fed Monetary Policy Report Hearings')], body: '' },
      { what: 'the Fed\'s report', evs: [at('Fed Monetary Policy Report')], body: '' },
      { what: 'an announcement', evs: [at('Fed Announcement')], body: '' },
      { what: 'stress test results', evs: [at('Bank Stress Test Results')], body: '' },
      { what: 'an election', evs: [at('Presidential Election')], body: '' },
      { what: 'a release with figures, none in the feed yet', evs: [at('GDP q/q')], body: NO_ACTUAL },
      { what: 'holiday sales are a figure', evs: [at('Holiday Retail Sales')], body: NO_ACTUAL },
      { what: 'a speech\'s name with a forecast: the figure is waited for', evs: [at('Treasury Secretary Speaks', { f: '1%' })],
        body: NO_ACTUAL },
      { what: 'a name that only holds a word ("Speakship")', evs: [at('Speakship Index')], body: NO_ACTUAL },
      { what: 'the rate and the statement at one instant: the rate\'s figure is still to come',
        evs: [rate, at('FOMC Statement')], body: NO_ACTUAL },
      { what: 'the rate known, the statement beside it', evs: [{ ...rate, a: '4.25%' }, at('FOMC Statement')],
        body: 'Federal Funds Rate — واقعی: 4.25%\nFOMC Statement' },
    ];
    for (const c of cases) assert.equal(texts('release', 0, c.evs).body, c.body, c.what);
    // Its lead alert says when, as any other.
    assert.equal(texts('lead', 5, [at('Fed Chair Powell Speaks')]).body, 'ساعت 16:00');
  });

  test('feed text stays plain text, cut to size between characters, and always strict JSON', () => {
    const markup = texts('lead', 5, [ev('2026-06-16', 'S&P <b>x</b> "q"', '08:30', { f: '</script>' })]);
    assert.equal(markup.title, '۵ دقیقه تا S&P <b>x</b> "q"');
    assert.equal(markup.body, 'ساعت 16:00\nپیش‌بینی: </script>');

    const long = texts('lead', 5, [ev('2026-06-16', 'x'.repeat(118) + '😀😀', '08:30')]);
    assert.equal(Array.from(long.title).length, 120);
    assert.ok(long.title.endsWith('…') && !/[\ud800-\udbff]…$/.test(long.title), long.title.slice(-4));

    // Control and direction characters: an override left open would turn the words after the name around.
    const controls = texts('lead', 5, [ev('2026-06-16', '\u202eCPI\u0000m/m\nx\u2066', '08:30', { f: '\u202d1%\r' }),
      ev('2026-06-16', 'B\u2028C', '08:30')]);
    assert.equal(controls.title, '۵ دقیقه تا CPI m/m x و ۱ خبر دیگر');
    assert.equal(controls.body, 'ساعت 16:00\nCPI m/m x — پیش‌بینی: 1% \nB C');

    // A lone surrogate in a name: U+FFFD in the texts and in the keys.
    const lone = ev('2026-06-16', 'Bad\ud800name', '08:30');
    const planned = L.planAlerts(newsOf([lone]), settings({}), ms('2026-06-16T12:00:00Z'), new Set(), 0);
    const json = JSON.stringify(planned);
    assert.doesNotMatch(json, /\\ud[89a-f]/i);
    assert.equal(planned[0].keys[0], '2026-06-16|Bad\ufffdname|5');
    // The key shown comes back as the host got it and stops the same alert.
    assert.equal(L.planAlerts(newsOf([lone]), settings({ release: false }), ms('2026-06-16T12:00:00Z'),
      new Set([planned[0].keys[0]]), 0).length, 0);
  });
});

describe('the plan fits what the host takes', () => {
  // The host's limits (host/alerts.hpp): a schedule past any of them is refused whole, every alert with it.
  const HOST = {};
  for (const [, name, value] of fs.readFileSync(new URL('../../host/alerts.hpp', import.meta.url), 'utf8')
    .matchAll(/constexpr std::size_t (kAlert\w+) = ([^;]+);/g)) {
    const shift = /^(\d+) << (\d+)$/.exec(value);
    HOST[name] = shift ? Number(shift[1]) * 2 ** Number(shift[2]) : Number(value);
  }
  const bytes = (text) => Buffer.byteLength(text, 'utf8');
  // From 09:00 in New York (13:00 UTC), a minute apart.
  const at = (i) => String(9 + Math.floor(i / 60)).padStart(2, '0') + ':' + String(i % 60).padStart(2, '0');
  const long = (i, chars) => String(i).padEnd(chars, 'ش');

  test('a long name, many events at one instant, many in a day: within every limit, the earliest kept', () => {
    const ALL = { leads: [30, 15, 5, 1] };
    const cases = [
      { what: 'a name of 10,000 characters', events: [ev('2026-06-16', 'x'.repeat(10000), '08:30'), CPI], first: ['12:25:00', 2] },
      { what: 'a Persian name of 300 characters', events: [ev('2026-06-16', long(0, 300), '08:30')], first: ['12:25:00', 1] },
      { what: 'two long names alike in their first thousand characters', first: ['12:25:00', 2],
        events: [ev('2026-06-16', 'y'.repeat(1000) + 'A', '08:30'), ev('2026-06-16', 'y'.repeat(1000) + 'B', '08:30')] },
      { what: '60 events at one instant, their actual figures known', alerts: { leads: [] }, now: '2026-06-16T12:30:00Z',
        events: Array.from({ length: 60 }, (_, i) => ev('2026-06-16', 'E' + i, '08:30', { a: '1%' })), first: ['12:30:00', 60] },
      { what: 'an event a minute for 15 hours', alerts: ALL, first: ['12:30:00', 1],
        events: Array.from({ length: 900 }, (_, i) => ev('2026-06-16', 'E' + i, at(i))) },
      { what: '20 instants of 50 long-named events', alerts: ALL, first: ['12:30:00', 50],
        events: Array.from({ length: 1000 }, (_, i) => ev('2026-06-16', long(i, 150), at(Math.floor(i / 50) * 5))) },
    ];
    for (const c of cases) {
      const got = plain(L.planAlerts(newsOf(c.events), settings(c.alerts), ms(c.now || '2026-06-16T12:00:00Z'), new Set(), 0));
      assert.ok(got.length > 0 && got.length <= HOST.kAlertsMax, c.what + ': ' + got.length + ' alerts');
      assert.ok(bytes(JSON.stringify(got)) <= HOST.kAlertsTextLimit, c.what + ': ' + bytes(JSON.stringify(got)) + ' bytes');
      for (const a of got) {
        assert.ok(a.keys.length <= HOST.kAlertKeysMax, c.what + ': ' + a.keys.length + ' keys');
        assert.ok(a.keys.every((k) => k !== '' && bytes(k) <= HOST.kAlertKeyLimit), c.what + ': a key too long');
        assert.ok(bytes(a.title) <= HOST.kAlertTitleLimit && bytes(a.body) <= HOST.kAlertBodyLimit, c.what + ': texts');
      }
      // The earliest moment comes, naming each of its events once (beside the key of its actual figure).
      const first = got.filter((a) => a.at === got[0].at).flatMap((a) => a.keys).filter((k) => !k.endsWith('|a'));
      assert.deepEqual([hm(got[0].at), new Set(first).size], c.first, c.what);
      assert.equal(first.length, c.first[1], c.what + ': an event named twice');
    }
  });
});

describe('settings and the record of shown keys', () => {
  test('the settings document, old or damaged, read with the defaults', () => {
    const DEFAULTS = { on: true, leads: [5], release: true, medium: false, muted: [] };
    const cases = [
      [undefined, DEFAULTS],
      [{ startBal: 1000 }, DEFAULTS],
      [{ alerts: 'on' }, DEFAULTS],
      [{ alerts: { on: false } }, { ...DEFAULTS, on: false }],
      [{ alerts: { on: 0 } }, DEFAULTS],
      [{ alerts: { leads: [1, 30, 7, '5'] } }, { ...DEFAULTS, leads: [30, 1] }],
      [{ alerts: { leads: [] } }, { ...DEFAULTS, leads: [] }],
      [{ alerts: { leads: 'all', release: false, medium: true } }, { ...DEFAULTS, release: false, medium: true }],
      [{ alerts: { medium: 'yes', muted: ['nfp', 'unknown', 3, 'cpi'] } }, { ...DEFAULTS, muted: ['cpi', 'nfp'] }],
    ];
    for (const [doc, want] of cases) assert.deepEqual(plain(L.alertSettings(doc)), want, JSON.stringify(doc));
  });

  test('the countdown\'s line', () => {
    const cpi = { n: 'CPI m/m' };
    const cases = [
      [{}, 'هشدار: ۵ دقیقه قبل و هنگام انتشار'],
      [{ leads: [15, 1], release: false }, 'هشدار: ۱۵ و ۱ دقیقه قبل'],
      [{ leads: [] }, 'هشدار: هنگام انتشار'],
      [{ leads: [], release: false }, 'هشدار: خاموش'],
      [{ on: false }, 'هشدار: خاموش'],
      [{ muted: ['cpi'] }, 'هشدار این نوع خبر: خاموش'],
    ];
    for (const [alerts, want] of cases) assert.equal(L.alertLine(settings(alerts), cpi), want, JSON.stringify(alerts));
  });

  test('shown keys are kept for a little more than a day', () => {
    const now = ms('2026-06-16T12:00:00Z');
    const shown = new Map([['recent', now - 3600000], ['yesterday', now - 26 * 3600000], ['old', now - 28 * 3600000],
      ['ahead', now + 3600000], ['damaged', 'x']]);
    assert.deepEqual(plain([...L.keptShown(shown, now).keys()]), ['recent', 'yesterday', 'ahead']);
  });
});
