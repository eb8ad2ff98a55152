// What a snapshot becomes, in node: the sync status of a news snapshot, the
// journal and start balance of a journal snapshot, and which of the page's
// own records a journal snapshot must not replace.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageScript } from './page_script.mjs';

const page = loadPageScript({ zone: 'Asia/Tehran' });
// Objects made in the page's context, copied into this one for deepEqual.
const plain = (v) => JSON.parse(JSON.stringify(v));
const UPDATED = '\u0628\u0647\u200c\u0631\u0648\u0632\u0631\u0633\u0627\u0646\u06cc: ';
const NO_NEWS = '\u0647\u0646\u0648\u0632 \u062e\u0628\u0631\u06cc \u062b\u0628\u062a \u0646\u0634\u062f\u0647';

const HOUR = 3600000;
const NOW = Date.parse('2026-06-15T09:00:00.000Z');
const iso = (ms) => new Date(ms).toISOString();
const stamp = (ms) => new Intl.DateTimeFormat('fa-IR', { dateStyle: 'short', timeStyle: 'short', timeZone: 'Asia/Tehran' })
  .format(new Date(ms));
const months = (...stamps) => Object.fromEntries(stamps.map((s, i) => [`2026-0${i + 1}`, { month: `2026-0${i + 1}`, events: [], updated: s }]));
const doc = (id, data, exists = true) => ({ id, exists, data: () => data });

describe('sync status of a news snapshot', () => {
  const cases = [
    { what: 'exactly 72 hours old is fresh', news: months(iso(NOW - 72 * HOUR)),
      want: { cls: 'ok', at: NOW - 72 * HOUR } },
    { what: 'a minute older is stale', news: months(iso(NOW - 72 * HOUR - 60000)),
      want: { cls: 'warn', at: NOW - 72 * HOUR - 60000 } },
    { what: 'the newest of the months counts, whatever their order', news: months(iso(NOW - 100 * HOUR), iso(NOW - HOUR), iso(NOW - 5 * HOUR)),
      want: { cls: 'ok', at: NOW - HOUR } },
    { what: 'a cached snapshot with a stamp shows it too', news: months(iso(NOW - 2 * HOUR)), fromCache: true,
      want: { cls: 'ok', at: NOW - 2 * HOUR } },
    { what: 'stamps that read as no time are passed over (cache file)', news: months('x', 5, iso(NOW - 80 * HOUR), {}, ''),
      want: { cls: 'warn', at: NOW - 80 * HOUR } },
    { what: 'a month without a record is passed over', news: { '2026-01': null, ...months(iso(NOW - 3 * HOUR)) },
      want: { cls: 'ok', at: NOW - 3 * HOUR } },
    { what: 'fresh news without any stamp', news: months('', 'old'), want: { cls: 'warn', txt: NO_NEWS } },
    { what: 'fresh news without any month', news: {}, want: { cls: 'warn', txt: NO_NEWS } },
    { what: 'cached news without a stamp leaves the status', news: months(''), fromCache: true, want: null },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const got = page.newsSync(c.news, Boolean(c.fromCache), NOW);
      const want = c.want && (c.want.txt ? c.want : { cls: c.want.cls, txt: UPDATED + stamp(c.want.at) });
      assert.deepEqual(plain(got), want);
    });
  }

  test('the stamp is a Persian-calendar date with the local time', () => {
    const { txt } = page.newsSync(months('2026-06-12T09:00:00.000Z'), false, NOW);
    // 12 June 2026, 12:30 in Tehran, is 22 Khordad 1405.
    assert.match(txt, /^به‌روزرسانی: ۱۴۰۵\/۳\/۲۲.*۱۲:۳۰$/);
  });
});

describe('journal snapshot', () => {
  const entry = (date, text) => ({ date, text, result: '', pnl: null, net: null, imgs: [], updated: '2026-06-01T00:00:00.000Z' });

  test('entries are filed by their date; other documents are passed over', () => {
    const snap = { docs: [
      doc('j-2026-06-01', entry('2026-06-02', 'filed by date, not id')),
      doc('j-2026-06-03', entry('2026-06-03', 'gone'), false),
      doc('j-2026-06-04', null),
      doc('j-2026-06-05', 'text'),
      doc('j-2026-06-06', [entry('2026-06-06', 'in a list')]),
      doc('j-2026-06-07', { text: 'no date' }),
      doc('j-2026-06-08', entry('June 8', 'a date that is no date key')),
      doc('j-2026-06-09', entry({ toString: 1 }, 'a date that is no text')),
      doc('j-2026-06-10', entry('__proto__', 'a prototype name')),
      doc('other', { startBal: 5 }),
    ], metadata: { fromCache: false } };
    const got = page.journalFrom(snap);
    assert.deepEqual(plain(got.journal), { '2026-06-02': entry('2026-06-02', 'filed by date, not id') });
    assert.equal(Object.getPrototypeOf(got.journal), Object.getPrototypeOf(page.journalFrom({ docs: [] }).journal));
    assert.equal(got.settings, null);
  });

  test('"settings" gives the start balance; anything but a number is none', () => {
    const cases = [
      { data: { startBal: 1234.5 }, want: 1234.5 },
      { data: { startBal: 0 }, want: 0 },
      { data: { startBal: -20 }, want: -20 },
      { data: { startBal: null }, want: null },
      { data: { startBal: '1000' }, want: null },
      { data: {}, want: null },
    ];
    for (const c of cases) {
      const got = page.journalFrom({ docs: [doc('settings', c.data)] });
      assert.equal(got.settings.startBal, c.want, JSON.stringify(c.data));
      // The stored document itself comes along, for the preferences kept beside the start balance.
      assert.deepEqual(plain(got.settings.doc), c.data);
    }
    // A settings document that carries a date is an entry of that day.
    const dated = page.journalFrom({ docs: [doc('settings', { date: '2026-06-01', startBal: 5 })] });
    assert.equal(dated.settings, null);
    assert.deepEqual(Object.keys(dated.journal), ['2026-06-01']);
  });
});

describe('a journal snapshot and the page\'s own records', () => {
  const rec = (text, updated) => ({ text, result: '', pnl: null, net: null, imgs: [], updated });
  const older = '2026-06-10T00:00:00.000Z';
  const newer = '2026-06-11T00:00:00.000Z';
  const cases = [
    { what: 'a day not stored yet keeps the page\'s record, even an older one',
      fresh: { '2026-06-01': rec('disk', newer) }, held: { '2026-06-01': rec('page', older) }, pending: ['2026-06-01'],
      want: { '2026-06-01': 'page' } },
    { what: 'a record the page stamped later stays (its write is under way)',
      fresh: { '2026-06-01': rec('disk', older) }, held: { '2026-06-01': rec('page', newer) }, pending: [],
      want: { '2026-06-01': 'page' } },
    { what: 'an older or equal page record gives way',
      fresh: { '2026-06-01': rec('disk', newer), '2026-06-02': rec('disk2', older) },
      held: { '2026-06-01': rec('page', older), '2026-06-02': rec('page2', older) }, pending: [],
      want: { '2026-06-01': 'disk', '2026-06-02': 'disk2' } },
    { what: 'a pending day missing from the snapshot stays; days only on disk come in',
      fresh: { '2026-06-03': rec('disk', older) }, held: { '2026-06-01': rec('page', older) }, pending: ['2026-06-01'],
      want: { '2026-06-01': 'page', '2026-06-03': 'disk' } },
    { what: 'a pending day the page holds no record of adds nothing',
      fresh: {}, held: {}, pending: ['2026-06-05'], want: {} },
    { what: 'a page record without a stamp gives way',
      fresh: { '2026-06-01': rec('disk', older) }, held: { '2026-06-01': { text: 'page' } }, pending: [],
      want: { '2026-06-01': 'disk' } },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const got = page.mergeJournal(c.fresh, c.held, c.pending);
      assert.deepEqual(Object.fromEntries(Object.entries(got).map(([k, v]) => [k, v.text])), c.want);
    });
  }
});
