// The news pipeline: months wanted, the source race, rows to records, the
// cache, status texts and the refresh schedule, with the real host behind it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { deferred, fixture, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(fixture('shim-page.html'));

const NOT_UPDATED = '\u0627\u062e\u0628\u0627\u0631 \u0628\u0647\u200c\u0631\u0648\u0632 \u0646\u0634\u062f';
const NOT_RECEIVED = '\u0627\u062e\u0628\u0627\u0631 \u062f\u0631\u06cc\u0627\u0641\u062a \u0646\u0634\u062f';
const CHECK = ' \u2014 \u0627\u06cc\u0646\u062a\u0631\u0646\u062a \u0631\u0627 \u0628\u0631\u0631\u0633\u06cc \u06a9\u0646';

const ok = (rows) => ({ status: 200, body: JSON.stringify(rows) });
const row = (date, event, extra = {}) => ({ currency: 'USD', date, event, impact_level: 'high', ...extra });

/** Subscribes to the news in the page, keeping copies of every snapshot and status. */
async function subscribe(app, subscribers = 1) {
  await app.page.evaluate(async (n) => {
    window.__snaps = [];
    window.__status = [];
    window.__hjNewsStatus = (cls, txt) => window.__status.push([cls, txt]);
    const db = await window.claude.use('db');
    for (let i = 0; i < n; i++) {
      db.collection('news').onSnapshot((s) => {
        window.__snaps.push({
          sub: i,
          fromCache: s.metadata.fromCache,
          pending: s.metadata.hasPendingWrites,
          docs: JSON.parse(JSON.stringify(s.docs.map((d) => ({ id: d.id, data: d.data() })))),
        });
        if (i === 0 && window.__throwInFirst) throw new Error('subscriber fault');
      });
    }
  }, subscribers);
}

const snaps = (app) => app.page.evaluate(() => window.__snaps);
/** The host downloads the page asked for, by path (the weekly export's included). */
const hostFetches = (app) => app.bridge.requests.map((r) => JSON.parse(r))
  .filter((r) => r.method === 'hjFetch').map((r) => r.params[1]);
const feedFetches = (app) => hostFetches(app).filter((p) => p !== 'weekly-export');
const statuses = (app) => app.page.evaluate(() => window.__status);
const until = (app, fn, what, arg) => waitFor(async () => app.page.evaluate(fn, arg), { what });

/**
 * Moves the page's clock on a second at a time until `check` holds: a timer
 * that fires while a refresh runs finds it busy, and the next one comes a
 * second after that refresh ends.
 */
const advanceUntil = (app, check, what) => waitFor(async () => {
  if (await check()) return true;
  await app.settled();
  await app.page.clock.runFor(1000);
  return check();
}, { what, timeout: 20000 });

describe('months wanted', () => {
  const cases = [
    { time: '2026-04-20T12:00:00Z', want: [] },
    { time: '2026-05-20T12:00:00Z', want: ['2026-06'] },
    { time: '2026-06-15T12:00:00Z', want: ['2026-06', '2026-07'] },
    // 21:00 UTC on 31 May is already 1 June in Tehran: the local clock counts.
    { time: '2026-05-31T21:00:00Z', want: ['2026-06', '2026-07'] },
    { time: '2026-09-15T12:00:00Z', cache: ['2026-06', '2026-07'], want: ['2026-08', '2026-09', '2026-10'] },
    { time: '2026-09-15T12:00:00Z', cache: ['2026-06'], want: ['2026-07', '2026-08', '2026-09', '2026-10'] },
  ];
  for (const c of cases) {
    test(`${c.time} with ${c.cache ? c.cache.join(',') : 'no'} cached months`, async () => {
      const cache = c.cache ? Object.fromEntries(c.cache.map((m) => [m, { month: m, events: [], updated: 'x' }])) : undefined;
      await withApp(shared.browser, shared.html, { time: c.time, newsCache: cache && JSON.stringify(cache) }, async (app) => {
        await subscribe(app);
        // Files not published yet are no failure: the refresh ends with the news held, and no warning.
        await until(app, () => window.__snaps.some((s) => !s.fromCache), 'the refresh to end');
        assert.deepEqual(await statuses(app), []);
        assert.deepEqual(app.log.primary, [...c.want.map((m) => `monthly/${m}.json`), 'calendar.json']);
        assert.deepEqual(app.log.mirror, []);  // every 404 ends its file at once
        assert.deepEqual(app.log.host, []);
      });
    });
  }
});

describe('source race', () => {
  test('404 from the primary ends the file: no mirror, no host download', async () => {
    await withApp(shared.browser, shared.html, {
      primary: (p) => (p === 'calendar.json' ? ok([row('10/06/2026', 'CPI m/m')]) : null),
      mirror: () => ok([row('11/06/2026', 'from the mirror')]),
      host: () => ok([row('12/06/2026', 'from the host')]),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'a snapshot');
      await app.page.clock.runFor(5000);
      const [snap] = await snaps(app);
      assert.deepEqual(snap.docs.map((d) => d.data.events.map((e) => e.n)), [['CPI m/m']]);
      assert.deepEqual(app.log.mirror, []);
      assert.deepEqual(app.log.host, []);
      assert.deepEqual(feedFetches(app), []);
    });
  });

  test('a silent primary: the mirror starts after 4 s, wins, and the late primary answer is ignored', async () => {
    const held = deferred();
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: () => held.promise,
      mirror: (p) => (p === 'calendar.json' ? ok([row('02/06/2026', 'mirror row')]) : { status: 404, body: '' }),
    }, async (app) => {
      await subscribe(app);
      await waitFor(() => app.log.primary.length === 2, { what: 'the primary requests' });
      await app.page.clock.runFor(3999);
      assert.deepEqual(app.log.mirror, []);
      await app.page.clock.runFor(1);
      await until(app, () => window.__snaps.length === 1, 'the mirror snapshot');
      assert.deepEqual(app.log.mirror.sort(), ['calendar.json', 'monthly/2026-06.json']);
      held.resolve(ok([row('03/06/2026', 'late primary row')]));
      await app.page.waitForTimeout(300);
      const all = await snaps(app);
      assert.equal(all.length, 1);
      assert.deepEqual(all[0].docs[0].data.events.map((e) => e.n), ['mirror row']);
    });
  });

  test('both web sources failing make exactly one download through the host, whose text is used', async () => {
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: () => 'fail',
      mirror: () => ({ status: 503, body: '' }),
      host: (p) => (p === 'calendar.json' ? ok([row('04/06/2026', 'host row <b>&"')]) : { status: 500, body: '' }),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'the host snapshot');
      assert.deepEqual(app.log.host.sort(), ['calendar.json', 'monthly/2026-06.json']);
      assert.equal(feedFetches(app).length, 2);
      const [snap] = await snaps(app);
      assert.deepEqual(snap.docs[0].data.events.map((e) => e.n), ['host row <b>&"']);
    });
  });

  test('a host download with no completion gives up after 30 s; its late completion is ignored', async () => {
    const held = deferred();
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      newsCache: JSON.stringify({ '2026-06': { month: '2026-06', events: [], updated: 'x' } }),
      primary: () => 'fail',
      mirror: () => 'fail',
      host: () => held.promise,
    }, async (app) => {
      await subscribe(app);
      await waitFor(() => app.log.host.length === 2, { what: 'both host downloads to start' });
      await app.page.clock.runFor(29999);
      assert.deepEqual(await statuses(app), []);
      await app.page.clock.runFor(1);
      await until(app, () => window.__status.length === 1, 'the status');
      assert.deepEqual(await statuses(app), [['warn', NOT_UPDATED + CHECK + ' (timeout)']]);
      held.resolve(ok([row('05/06/2026', 'too late')]));
      // Three completions: the two held feed files and the weekly export's.
      await waitFor(() => app.bridge.scripts.filter((s) => s.startsWith('window.__hjFetchDone(')).length === 3,
        { what: 'the late completions' });
      await app.settled();
      const all = await snaps(app);
      assert.deepEqual(all.map((s) => s.fromCache), [true]);
      assert.deepEqual(app.pageErrors, []);
    });
  });
});

describe('rows to records', () => {
  test('conversion, merge, order, and months outside the wanted ones', async () => {
    const monthly = [
      row('05/06/2026', 'Non-Farm Employment Change', { impact_level: 'High', actual: '', forecast: '150K', previous: '0', detail: 'https://www.forexfactory.com/calendar?day=jun5.2026' }),
      row('05/06/2026', 'ADP Non-Farm Employment Change', { impact_level: 'medium', actual: '120K' }),
      row('05/06/2026', 'ISM Services PMI'),
      row('05/06/2026', 'Bank Holiday', { impact_level: 'holiday' }),
      row('05/06/2026', '  FOMC Press Conference  ', { impact_level: undefined }),
      row('05/06/2026', 'Zeta Speaks'),
      row('05/06/2026', 'Alpha Speaks', { impact_level: 'low' }),
      row('05/06/2026', 'CPI m/m', { forecast: 'first' }),
      row('05/06/2026', 'CPI m/m', { forecast: 'second' }),  // the later row wins
      row('05/06/2026', 'PPI m/m', { forecast: 'monthly' }),
      { currency: 'usd', date: '05/06/2026', event: 'lower-case currency' },
      { currency: 'USD', date: '2026-06-05', event: 'no slashes' },
      { currency: 'USD', date: '', event: 'empty date' },
      { currency: 'USD', event: 'no date' },
      { currency: 'EUR', date: '05/06/2026', event: 'euro' },
      null, 0, 'text', {},
      row('7/6/2026', 'Short Date Parts'),
    ];
    const calendar = [
      row('05/06/2026', 'PPI m/m', { forecast: 'calendar' }),  // replaces the monthly row
      row('15/12/2025', 'Old Month Row'),
    ];
    await withApp(shared.browser, shared.html, {
      time: '2026-06-15T12:00:00Z',
      primary: (p) => ({
        'monthly/2026-06.json': ok(monthly),
        'monthly/2026-07.json': { status: 200, body: 'not json' },
        'calendar.json': ok(calendar),
      })[p],
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'a snapshot');
      const [snap] = await snaps(app);
      assert.equal(snap.fromCache, false);
      assert.equal(snap.pending, false);
      // Date parts are taken as written, so 7/6/2026 makes the month key "2026-6-".
      assert.deepEqual(snap.docs.map((d) => d.id), ['2025-12', '2026-06', '2026-6-']);
      assert.deepEqual(snap.docs[2].data.events.map((e) => [e.d, e.n]), [['2026-6-7', 'Short Date Parts']]);
      const june = snap.docs[1].data;
      assert.equal(june.month, '2026-06');
      assert.match(june.updated, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.equal(snap.docs[0].data.updated, june.updated);
      assert.deepEqual(june.events.map((e) => [e.d, e.t, e.n]), [
        ['2026-06-05', '08:15', 'ADP Non-Farm Employment Change'],
        ['2026-06-05', '08:30', 'CPI m/m'],
        ['2026-06-05', '08:30', 'Non-Farm Employment Change'],
        ['2026-06-05', '08:30', 'PPI m/m'],
        ['2026-06-05', '10:00', 'ISM Services PMI'],
        ['2026-06-05', '14:30', 'FOMC Press Conference'],
        ['2026-06-05', null, 'Alpha Speaks'],
        ['2026-06-05', null, 'Bank Holiday'],
        ['2026-06-05', null, 'Zeta Speaks'],
      ]);
      const byName = Object.fromEntries(june.events.map((e) => [e.n, e]));
      assert.deepEqual(byName['Non-Farm Employment Change'], {
        d: '2026-06-05', n: 'Non-Farm Employment Change', t: '08:30', i: 'l', a: null, f: '150K', p: '0',
        u: 'https://www.forexfactory.com/calendar?day=jun5.2026',
      });
      assert.equal(byName['ADP Non-Farm Employment Change'].i, 'm');
      assert.equal(byName['ADP Non-Farm Employment Change'].a, '120K');
      assert.equal(byName['Bank Holiday'].i, 'x');
      assert.equal(byName['Alpha Speaks'].i, 'l');
      assert.equal(byName['ISM Services PMI'].i, 'h');
      assert.equal(byName['FOMC Press Conference'].i, 'l');
      assert.equal(byName['CPI m/m'].f, 'second');
      assert.equal(byName['PPI m/m'].f, 'calendar');
      assert.deepEqual(snap.docs[0].data.events.map((e) => e.n), ['Old Month Row']);
    });
  });
});

describe('untrusted rows', () => {
  test('members of unexpected types count as missing; no row stops the refresh', async () => {
    // Each row on its own day; `want` is the event it gives, or null when it is skipped.
    const O = { toString: 1 };
    const cases = [
      { row: { date: O }, want: null },
      { row: { date: 5 }, want: null },
      { row: { date: ['01', '06', '2026'] }, want: null },
      { row: { currency: O }, want: null },
      { raw: ['USD', '05/06/2026', 'a list, not a row'], want: null },
      { row: { event: O }, want: { n: '', t: null } },
      { row: { event: 42 }, want: { n: '', t: null } },
      { row: { impact_level: O }, want: { i: 'l' } },
      { row: { impact_level: 'toString' }, want: { i: 'l' } },
      { row: { actual: 1.5, forecast: O, previous: true }, want: { a: '1.5', f: null, p: null } },
      { row: { actual: 0, forecast: -2, previous: [] }, want: { a: null, f: '-2', p: null } },
      { row: { detail: 5 }, want: { u: null } },
      { row: { detail: O }, want: { u: null } },
    ];
    const day = (i) => String(i + 1).padStart(2, '0');
    const rows = cases.map((c, i) => c.raw ||
      ({ currency: 'USD', date: `${day(i)}/06/2026`, event: `Row ${i}`, impact_level: 'high', ...c.row }));
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: (p) => (p === 'calendar.json' ? ok(rows) : null),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'a snapshot');
      const [snap] = await snaps(app);
      const events = snap.docs[0].data.events;
      cases.forEach((c, i) => {
        const got = events.find((e) => e.d === `2026-06-${day(i)}`);
        if (c.want === null) return assert.equal(got, undefined, JSON.stringify(c.row || c.raw));
        const base = { d: `2026-06-${day(i)}`, n: `Row ${i}`, t: null, i: 'h', a: null, f: null, p: null, u: null };
        assert.deepEqual(got, { ...base, ...c.want }, JSON.stringify(c.row));
      });
      // Every field of every event is text or null.
      for (const e of events) for (const v of Object.values(e)) assert.ok(v === null || typeof v === 'string');
    });
  });

  test('a cached copy is read as months of events with text fields; the rest is passed over', async () => {
    const good = { d: '2026-06-01', n: 'Good', t: '08:30', i: 'h', a: '1', f: null, p: null, u: null };
    const cache = {
      '2026-06': { month: 'wrong', updated: '2026-06-01T00:00:00.000Z', events: [
        null, 5, 'text', [good], { n: 'no day' }, good,
        { d: '2026-06-02', n: { toString: 1 }, t: 5, i: {}, a: 3, f: {}, p: [], u: 7 },
      ] },
      '2026-07': 'not a month',
      '2026-08': { updated: 5, events: 'not a list' },
      '__proto__': { month: '__proto__', events: [good], updated: 'x' },
    };
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      newsCache: JSON.stringify(cache),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'the cached snapshot');
      const [snap] = await snaps(app);
      assert.equal(snap.fromCache, true);
      assert.deepEqual(snap.docs.map((d) => [d.id, d.data]), [
        ['2026-06', { month: '2026-06', updated: '2026-06-01T00:00:00.000Z', events: [
          good,
          { d: '2026-06-02', n: '', t: null, i: 'l', a: '3', f: null, p: null, u: null },
        ] }],
        ['2026-08', { month: '2026-08', updated: '', events: [] }],
      ]);
    });
  });
});

describe('cache', () => {
  test('loaded once, sent from cache first, then refreshed, replaced whole and saved through the host', async () => {
    const cached = {
      '2026-05': { month: '2026-05', events: [{ d: '2026-05-01', n: 'kept', t: null, i: 'h', a: null, f: null, p: null, u: null }], updated: 'old' },
      '2026-06': { month: '2026-06', events: [{ d: '2026-06-01', n: 'dropped', t: null, i: 'h', a: null, f: null, p: null, u: null }], updated: 'old' },
    };
    await withApp(shared.browser, shared.html, {
      time: '2026-06-15T12:00:00Z',
      newsCache: JSON.stringify(cached),
      primary: (p) => (p === 'monthly/2026-06.json' ? ok([row('02/06/2026', 'fresh')]) : null),
    }, async (app) => {
      await subscribe(app, 2);
      await until(app, () => window.__snaps.filter((s) => !s.fromCache).length === 2, 'the refreshed snapshots');
      const all = await snaps(app);
      // Each subscription sends the cached months to every subscriber and starts a
      // refresh; the second finds the first still running and does nothing.
      assert.deepEqual(all.map((s) => [s.sub, s.fromCache]), [[0, true], [1, true], [0, true], [1, true], [0, false], [1, false]]);
      assert.deepEqual(all[0].docs.map((d) => d.id), ['2026-05', '2026-06']);
      assert.equal(app.bridge.methods().filter((m) => m === 'hjLoadNews').length, 1);
      const last = all[all.length - 1];
      assert.deepEqual(last.docs.map((d) => [d.id, d.data.events.map((e) => e.n)]), [['2026-05', ['kept']], ['2026-06', ['fresh']]]);
      await waitFor(() => app.bridge.methods().includes('hjSaveNews'), { what: 'the cache save' });
      await app.settled();
      await waitFor(() => {
        const saved = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'news-cache.json'), 'utf8'));
        return saved['2026-06'].events[0].n === 'fresh' && saved['2026-05'].updated === 'old';
      }, { what: 'news-cache.json to hold the refresh' });
    });
  });

  test('a cache that cannot be loaded counts as empty: the refresh still runs', async () => {
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: (p) => (p === 'calendar.json' ? ok([row('01/06/2026', 'fresh')]) : null),
    }, async (app) => {
      await app.page.evaluate(() => { window.hjLoadNews = () => Promise.reject('no host'); });
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'the refreshed snapshot');
      const [snap] = await snaps(app);
      assert.equal(snap.fromCache, false);
      assert.deepEqual(snap.docs.map((d) => d.data.events.map((e) => e.n)), [['fresh']]);
    });
  });

  test('a cache that holds a list: the months of the next refresh are saved all the same', async () => {
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      newsCache: '[]',
      primary: (p) => (p === 'calendar.json' ? ok([row('01/06/2026', 'saved')]) : null),
    }, async (app) => {
      await subscribe(app);
      await waitFor(() => app.bridge.methods().includes('hjSaveNews'), { what: 'the cache save' });
      await app.settled();
      await waitFor(() => {
        const saved = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'news-cache.json'), 'utf8'));
        return !Array.isArray(saved) && saved['2026-06'] && saved['2026-06'].events[0].n === 'saved';
      }, { what: 'news-cache.json to hold the month' });
    });
  });
});

describe('status and schedule', () => {
  test('a refresh that brings nothing warns with the last failure and tries again after 60 s', async () => {
    let failures = 0;
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: () => 'fail',
      mirror: () => 'fail',
      host: () => { failures++; return { status: 500, body: '' }; },
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__status.length === 1, 'the first warning');
      assert.deepEqual(await statuses(app), [['warn', NOT_RECEIVED + CHECK + ' (http 500)']]);
      const before = app.log.primary.length;
      await app.page.clock.runFor(59999);
      assert.equal(app.log.primary.length, before);
      await app.page.clock.runFor(1);
      await until(app, () => window.__status.length === 2, 'the second warning');
      assert.equal(app.log.primary.length, before * 2);
      assert.ok(failures >= 4);
    });
  });

  test('one retry at a time: "online" while offline moves it, a throwing page cannot lose it, news clears it', async () => {
    let online = false;
    const source = (p) => (online && p === 'calendar.json' ? ok([row('01/06/2026', 'back')]) : 'fail');
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: source,
      mirror: source,
      host: () => ({ status: 500, body: '' }),
    }, async (app) => {
      const warnings = () => app.page.evaluate(() => window.__warnings);
      const waitWarnings = (n) => waitFor(async () => (await warnings()) === n, { what: `${n} warnings` });
      const refreshes = () => app.log.primary.filter((p) => p === 'calendar.json').length;
      await app.page.evaluate(async () => {
        window.__warnings = 0;
        // The page's status callback fails every time.
        window.__hjNewsStatus = () => {
          window.__warnings++;
          throw new Error('page fault');
        };
        const db = await window.claude.use('db');
        db.collection('news').onSnapshot(() => {});
      });
      await waitWarnings(1);
      // Three "online" events while offline, ten seconds apart: each failed
      // refresh moves the one retry to 60 s after it.
      for (let n = 2; n <= 4; n++) {
        await app.page.clock.runFor(10000);
        await app.page.evaluate(() => window.dispatchEvent(new Event('online')));
        await waitWarnings(n);
      }
      await app.page.clock.runFor(59999);
      await app.settled();
      assert.equal(await warnings(), 4);
      assert.equal(refreshes(), 4);
      await app.page.clock.runFor(1);
      await waitWarnings(5);
      await app.page.clock.runFor(60000);
      await waitWarnings(6);
      assert.equal(refreshes(), 6);

      // News arrives through "online": the pending retry is cleared.
      const saves = () => app.bridge.methods().filter((m) => m === 'hjSaveNews').length;
      const savedBefore = saves();
      online = true;
      await app.page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitFor(() => saves() === savedBefore + 1, { what: 'the news to be saved' });
      await app.page.clock.runFor(120000);
      await app.settled();
      assert.equal(refreshes(), 7);
      assert.equal(await warnings(), 6);
    });
  });

  test('404s are no failure: the copy held is sent again as the latest; a real failure warns that news was not updated', async () => {
    let down = false;
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      newsCache: JSON.stringify({ '2026-06': { month: '2026-06', events: [], updated: 'x' } }),
      primary: () => (down ? 'fail' : null),
      mirror: () => (down ? 'fail' : null),
      host: () => ({ status: 500, body: '' }),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.some((s) => !s.fromCache), 'the refreshed snapshot');
      assert.deepEqual(await statuses(app), []);
      assert.deepEqual((await snaps(app)).map((s) => [s.fromCache, s.docs.map((d) => d.id)]), [[true, ['2026-06']], [false, ['2026-06']]]);
      // A second quiet refresh sends nothing again: the page already holds the latest.
      const saves = () => app.bridge.methods().filter((m) => m === 'hjSaveNews').length;
      await waitFor(() => saves() >= 1, { what: 'the attempt on the export to be kept' });
      await app.page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitFor(() => app.log.primary.filter((p) => p === 'calendar.json').length === 2, { what: 'the second refresh' });
      await app.settled();
      down = true;
      await app.page.clock.runFor(5000);
      await app.page.evaluate(() => window.dispatchEvent(new Event('online')));
      await until(app, () => window.__status.length === 1, 'the warning');
      assert.deepEqual(await statuses(app), [['warn', NOT_UPDATED + CHECK + ' (http 500)']]);
      assert.equal((await snaps(app)).length, 2);
    });
  });

  test('refreshes come every hour, with or without subscribers, and on "online"', async () => {
    // The hour's tick lands somewhere inside the clock jump, which may pass the
    // mirror's head start too, so both sources answer alike.
    const source = (p) => (p === 'calendar.json' ? ok([row('01/06/2026', 'x')]) : null);
    await withApp(shared.browser, shared.html, { time: '2026-05-20T12:00:00Z', primary: source, mirror: source }, async (app) => {
      await app.page.clock.runFor(3600000);
      await waitFor(() => app.log.primary.length === 2, { what: 'the hourly refresh' });
      // A refresh that finds another still running does nothing, so let this one end first:
      // its saves are the attempt on the weekly export and the news.
      const saves = () => app.bridge.methods().filter((m) => m === 'hjSaveNews').length;
      await waitFor(() => saves() === 2, { what: 'the hourly saves' });
      await app.page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitFor(() => app.log.primary.length === 4, { what: 'the online refresh' });
      // The export is not due again within the hour: only the news is saved.
      await waitFor(() => saves() === 3, { what: 'the online save' });
      assert.equal(app.log.weekly.length, 1);
    });
  });

  test('a subscriber that throws does not keep the next from its snapshot', async () => {
    await withApp(shared.browser, shared.html, {
      time: '2026-05-20T12:00:00Z',
      primary: (p) => (p === 'calendar.json' ? ok([row('01/06/2026', 'x')]) : null),
    }, async (app) => {
      await app.page.evaluate(() => { window.__throwInFirst = true; });
      await subscribe(app, 2);
      await until(app, () => window.__snaps.some((s) => s.sub === 1), 'the second subscriber');
      assert.deepEqual((await snaps(app)).map((s) => s.sub).slice(0, 2), [0, 1]);
    });
  });
});

describe('weekly export', () => {
  const WEEK = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixtures', 'weekly-export');
  const file = (name) => ({ status: 200, body: fs.readFileSync(path.join(WEEK, name), 'utf8') });
  const ev = (d, t, n, i, more = {}) => ({ d, n, t, i, a: null, f: null, p: null, u: null, ...more });
  /** Month id -> its events, from a snapshot. */
  const months = (snap) => Object.fromEntries(snap.docs.map((d) => [d.id, d.data.events]));

  const cases = [
    {
      name: 'a normal week: US-dollar rows only, exact times, figures and links to the calendar site',
      file: 'week.json',
      want: { '2026-12': [
        ev('2026-12-15', '08:30', 'Empire State Manufacturing Index', 'm', { f: '4.2', p: '-2.3' }),
        ev('2026-12-15', '12:40', 'Fed Chair Powell Speaks', 'h'),
        ev('2026-12-16', '08:30', 'CPI m/m', 'h', { f: '0.3%', p: '0.2%', u: 'https://www.forexfactory.com/calendar/123-us-cpi-mm' }),
        ev('2026-12-16', '10:30', 'Crude Oil Inventories', 'l', { f: '-1.2M', p: '2.1M' }),
        ev('2026-12-16', '14:00', 'Federal Funds Rate', 'h', { f: '3.75%', p: '4.00%' }),
        ev('2026-12-17', '08:30', 'Unemployment Claims', 'h', { a: '219K', f: '225K', p: '231K' }),
        ev('2026-12-18', '19:15', 'FOMC Member Speaks', 'l'),
      ] },
    },
    {
      name: 'a week across the end of daylight saving: New York wall time whatever offset is written',
      file: 'dst-week.json',
      want: {
        '2026-10': [ev('2026-10-30', '08:30', 'Core PCE Price Index m/m', 'h', { f: '0.2%', p: '0.2%' })],
        '2026-11': [
          ev('2026-11-01', '01:30', 'After The Shift', 'l'),
          ev('2026-11-01', '01:30', 'Daylight Saving Time Shift', 'l'),
          ev('2026-11-02', '10:00', 'ISM Manufacturing PMI', 'h', { f: '49.5', p: '49.1' }),
          ev('2026-11-02', '10:30', 'Written In UTC', 'm'),
          // 02:00 UTC on the 4th is still the 3rd in New York.
          ev('2026-11-03', '21:00', 'Late Evening In UTC', 'm'),
        ],
      },
    },
    {
      name: 'holidays and all-day rows have no time and follow the timed rows of their day',
      file: 'holiday.json',
      want: { '2026-12': [
        ev('2026-12-23', '08:30', 'Durable Goods Orders m/m', 'h', { f: '0.5%', p: '-1.1%' }),
        ev('2026-12-23', null, 'Bond Auction', 'l'),
        ev('2026-12-23', null, 'OPEC Meetings', 'l'),
        ev('2026-12-24', null, 'Early Close', 'x'),
        ev('2026-12-25', null, 'Christmas Day', 'x'),
      ] },
    },
    {
      name: 'malformed rows are skipped, members of the wrong type count as missing',
      file: 'malformed.json',
      want: { '2026-12': [
        ev('2026-12-16', '09:00', '', 'l', { p: '1.5' }),
        ev('2026-12-16', '11:00', '__proto__', 'l'),
        ev('2026-12-16', '13:00', 'Still Read', 'l'),
      ] },
    },
    {
      name: 'odd timestamps: lower-case letters, long fractions, far offsets and the spring gap read; days of no 4-digit year do not',
      file: 'odd-dates.json',
      want: {
        '2026-12': [
          ev('2026-12-16', '10:00', 'Lower Case Letters', 'h'),
          ev('2026-12-16', '10:30', 'Furthest East Offset', 'h'),
          ev('2026-12-16', '14:00', 'Nine Fraction Digits', 'h'),
        ],
        // 07:30 UTC is 03:30 New York daylight time: no clock shows 02:30 that day.
        '2027-03': [ev('2027-03-14', '03:30', 'In The Spring Gap', 'h')],
        '2028-02': [ev('2028-02-29', '08:30', 'Leap Day', 'h')],
        // The leap day's week runs into March: those days are known, and quiet.
        '2028-03': [],
      },
    },
  ];
  /** Events without the exact instant, to compare with the tables. */
  const plain = (byMonth) => Object.fromEntries(Object.entries(byMonth).map(([k, list]) => [k, list.map(({ z, ...e }) => e)]));
  for (const c of cases) {
    test(c.name, async () => {
      await withApp(shared.browser, shared.html, { time: '2026-12-15T12:00:00Z', weekly: () => file(c.file) }, async (app) => {
        await subscribe(app);
        await until(app, () => window.__snaps.length === 1, 'a snapshot');
        const [snap] = await snaps(app);
        assert.deepEqual(plain(months(snap)), c.want);
        // A refresh that got only the export brought events: no warning, and
        // the cache keeps the export's rows apart from the feed's months.
        assert.deepEqual(await statuses(app), []);
        const saved = await waitFor(() => {
          const f = path.join(app.dataDir, 'news-cache.json');
          const value = fs.existsSync(f) && JSON.parse(fs.readFileSync(f, 'utf8'));
          return value && value['weekly-export'][0].weeks.length > 0 && value;
        }, { what: 'the news cache' });
        assert.deepEqual(Object.keys(saved), ['weekly-export']);
        const key = (e) => `${e.d} ${e.t} ${e.n}`;
        assert.deepEqual(saved['weekly-export'][0].weeks.flatMap((w) => w.events).map(key).sort(),
          Object.values(c.want).flat().map(key).sort());
        assert.deepEqual(hostFetches(app), ['weekly-export']);
        assert.deepEqual(app.log.weekly, ['/weekly/export.json']);
      });
    });
  }

  test('the exact instant is kept: the repeated hour of the autumn change shows each row at its own time', async () => {
    await withApp(shared.browser, shared.html, { time: '2026-10-29T12:00:00Z', weekly: () => file('dst-week.json') }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'a snapshot');
      const nov = months((await snaps(app))[0])['2026-11'];
      const z = (n) => nov.find((e) => e.n === n).z;
      // Both read 01:30 in New York; an hour apart.
      assert.equal(z('Daylight Saving Time Shift'), '2026-11-01T05:30:00.000Z');
      assert.equal(z('After The Shift'), '2026-11-01T06:30:00.000Z');
      assert.equal(z('Written In UTC'), '2026-11-02T15:30:00.000Z');
    });
  });

  test('a refused or unreadable export is noted like any failure and never stops the feed', async () => {
    const answers = [
      { answer: file('rate-limited.html'), note: 'weekly export: not a list of events' },
      { answer: { status: 429, body: 'slow down' }, note: 'http 429' },
      { answer: { status: 200, body: '{"title": "not a list"}' }, note: 'weekly export: not a list of events' },
    ];
    for (const { answer, note } of answers) {
      // Alone, it leaves the page warned with its failure.
      await withApp(shared.browser, shared.html, { time: '2026-12-15T12:00:00Z', weekly: () => answer }, async (app) => {
        await subscribe(app);
        await until(app, () => window.__status.length === 1, 'the warning');
        assert.deepEqual(await statuses(app), [['warn', NOT_RECEIVED + CHECK + ` (${note})`]]);
        assert.deepEqual(await snaps(app), []);
      });
      // Beside a working feed, the feed's rows still arrive.
      await withApp(shared.browser, shared.html, {
        time: '2026-12-15T12:00:00Z',
        weekly: () => answer,
        primary: (p) => (p === 'calendar.json' ? ok([row('16/12/2026', 'CPI m/m')]) : null),
      }, async (app) => {
        await subscribe(app);
        await until(app, () => window.__snaps.length === 1, 'a snapshot');
        assert.deepEqual(months((await snaps(app))[0]), { '2026-12': [ev('2026-12-16', '08:30', 'CPI m/m', 'h')] });
      });
    }
  });

  test('export rows replace the feed\'s rows of the same day and name; the month\'s other rows stay', async () => {
    const cached = { '2026-12': { month: '2026-12', updated: '2026-12-08T12:00:00.000Z', events: [
      ev('2026-12-09', '10:00', 'Seen Last Week', 'm'),
      ev('2026-12-15', null, 'Fed Chair Powell Speaks', 'l'),
    ] } };
    const monthly = [
      row('15/12/2026', 'Fed Chair Powell Speaks', { impact_level: 'low' }),
      row('16/12/2026', 'CPI m/m', { forecast: 'feed' }),
      row('30/12/2026', 'Pending Home Sales m/m', { impact_level: 'medium' }),
    ];
    // With the month in the feed: the feed's rows, the export's over them.
    await withApp(shared.browser, shared.html, {
      time: '2026-12-15T12:00:00Z',
      newsCache: JSON.stringify(cached),
      weekly: () => file('week.json'),
      primary: (p) => (p === 'monthly/2026-12.json' ? ok(monthly) : null),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.some((s) => !s.fromCache), 'the refreshed snapshot');
      const events = months((await snaps(app)).find((s) => !s.fromCache))['2026-12'];
      assert.deepEqual(events.map((e) => [e.d, e.t, e.n, e.i, e.f]), [
        ['2026-12-15', '08:30', 'Empire State Manufacturing Index', 'm', '4.2'],
        ['2026-12-15', '12:40', 'Fed Chair Powell Speaks', 'h', null],
        ['2026-12-16', '08:30', 'CPI m/m', 'h', '0.3%'],
        ['2026-12-16', '10:30', 'Crude Oil Inventories', 'l', '-1.2M'],
        ['2026-12-16', '14:00', 'Federal Funds Rate', 'h', '3.75%'],
        ['2026-12-17', '08:30', 'Unemployment Claims', 'h', '225K'],
        ['2026-12-18', '19:15', 'FOMC Member Speaks', 'l', null],
        ['2026-12-30', '10:00', 'Pending Home Sales m/m', 'm', null],
      ]);
    });
    // With no feed at all: the cached month's rows, the export's over them, so weeks accumulate.
    await withApp(shared.browser, shared.html, {
      time: '2026-12-15T12:00:00Z',
      newsCache: JSON.stringify(cached),
      weekly: () => file('week.json'),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.some((s) => !s.fromCache), 'the refreshed snapshot');
      const doc = (await snaps(app)).find((s) => !s.fromCache).docs[0].data;
      assert.notEqual(doc.updated, cached['2026-12'].updated);
      assert.deepEqual(doc.events.map((e) => [e.d, e.t, e.n]).slice(0, 3), [
        ['2026-12-09', '10:00', 'Seen Last Week'],
        ['2026-12-15', '08:30', 'Empire State Manufacturing Index'],
        ['2026-12-15', '12:40', 'Fed Chair Powell Speaks'],
      ]);
      assert.equal(doc.events.length, 8);
    });
  });

  test('asked for at most once an hour, across restarts; a refusal\'s Retry-After holds it back longer, and longer again', async () => {
    const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-export-'));
    let weekly = () => file('week.json');
    const run = (time, fn) => withApp(shared.browser, shared.html, { appData, time, weekly: () => weekly() }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__status.length > 0 || window.__snaps.some((s) => !s.fromCache), 'the first refresh');
      await app.settled();
      return fn(app);
    });
    const asked = [];
    const start = Date.parse('2026-12-15T12:00:00Z');
    const at = (minutes) => new Date(start + minutes * 60000).toISOString();
    try {
      for (const minutes of [0, 10, 59]) {
        await run(at(minutes), async (app) => {
          asked.push(app.log.weekly.length);
          // The cached week shows at every start.
          assert.ok(months((await snaps(app))[0])['2026-12'].some((e) => e.n === 'CPI m/m'));
        });
      }
      assert.deepEqual(asked, [1, 0, 0]);

      // An hour after the first attempt it is asked again, and refused for five minutes.
      weekly = () => ({ status: 429, body: 'slow down', headers: { 'Retry-After': '300' } });
      await run(at(61), async (app) => {
        assert.equal(app.log.weekly.length, 1);
        // The refusal is this refresh's failure; the week held stays on screen.
        assert.deepEqual(await statuses(app), [['warn', NOT_UPDATED + CHECK + ' (http 429 (Retry-After: 300))']]);
        assert.ok(months((await snaps(app))[0])['2026-12'].some((e) => e.n === 'CPI m/m'));
      });
      // Five minutes do not end the wait: an hour at least. An hour on, refused again.
      await run(at(67), async (app) => assert.equal(app.log.weekly.length, 0));
      await run(at(122), async (app) => assert.equal(app.log.weekly.length, 1));
      // A second refusal in a row doubles the wait: two hours, not one.
      await run(at(183), async (app) => assert.equal(app.log.weekly.length, 0));
      weekly = () => file('week.json');
      await run(at(243), async (app) => {
        assert.equal(app.log.weekly.length, 1);
        // Within the same run the next attempt waits its hour, then comes by itself.
        await app.page.clock.runFor(59 * 60000);
        await app.settled();
        assert.equal(app.log.weekly.length, 1);
        await app.page.clock.runFor(60000);
        await advanceUntil(app, () => app.log.weekly.length === 2, 'the hourly download');
      });
      // A server that asks for longer than the hour is given it.
      weekly = () => ({ status: 429, body: '', headers: { 'Retry-After': '10800' } });
      await run(at(400), async (app) => assert.equal(app.log.weekly.length, 1));
      weekly = () => file('week.json');
      await run(at(520), async (app) => assert.equal(app.log.weekly.length, 0));
      await run(at(581), async (app) => assert.equal(app.log.weekly.length, 1));
    } finally {
      fs.rmSync(appData, { recursive: true, force: true });
    }
  });

  test('the newest export stands for its week: rows it moved or dropped leave, the feed\'s rows and other weeks stay', async () => {
    const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-export-'));
    const rowOf = (date, title, impact = 'High') => ({ title, country: 'USD', date, impact, forecast: '', previous: '' });
    const lastWeek = [rowOf('2026-12-09T08:30:00-05:00', 'Last Week')];
    const first = [rowOf('2026-12-15T08:30:00-05:00', 'Moves'), rowOf('2026-12-16T10:00:00-05:00', 'Dropped'),
      rowOf('2026-12-17T08:30:00-05:00', 'Stays')];
    const second = [rowOf('2026-12-18T08:30:00-05:00', 'Moves'), rowOf('2026-12-17T08:30:00-05:00', 'Stays'),
      rowOf('2026-12-14T10:00:00+01:00', 'EUR row', 'Low')];
    second[2].country = 'EUR';
    let week = lastWeek;
    const feed = (p) => (p === 'monthly/2026-12.json' ? ok([row('16/12/2026', 'From The Feed')]) : null);
    const shown = async (app) => {
      const snap = (await snaps(app)).filter((x) => !x.fromCache).pop();
      return months(snap)['2026-12'].map((e) => e.d + ' ' + e.n);
    };
    const cached = (app) => JSON.parse(fs.readFileSync(path.join(app.dataDir, 'news-cache.json'), 'utf8'));
    const run = (time, fn) => withApp(shared.browser, shared.html, {
      appData, time, primary: feed, mirror: feed, weekly: () => ({ status: 200, body: JSON.stringify(week) }),
    }, async (app) => {
      await subscribe(app);
      await until(app, () => window.__snaps.some((x) => !x.fromCache), 'the refresh');
      await app.settled();
      return fn(app);
    });
    try {
      await run('2026-12-10T12:00:00Z', async () => {});
      week = first;
      await run('2026-12-15T12:00:00Z', async (app) => {
        assert.deepEqual(await shown(app), ['2026-12-09 Last Week', '2026-12-15 Moves', '2026-12-16 Dropped',
          '2026-12-16 From The Feed', '2026-12-17 Stays']);
      });
      week = second;
      await run('2026-12-15T14:00:00Z', async (app) => {
        const want = ['2026-12-09 Last Week', '2026-12-16 From The Feed', '2026-12-17 Stays', '2026-12-18 Moves'];
        assert.deepEqual(await shown(app), want);
        const weeks = cached(app)['weekly-export'][0].weeks;
        assert.deepEqual(weeks.map((w) => [w.from, w.to, w.events.map((e) => e.n)]), [
          ['2026-12-06', '2026-12-12', ['Last Week']],
          ['2026-12-13', '2026-12-19', ['Moves', 'Stays']],
        ]);
      });
      // A restart offline shows the same: nothing stale came back from the cache.
      await withApp(shared.browser, shared.html, { appData, time: '2026-12-15T14:10:00Z', primary: () => 'fail',
        mirror: () => 'fail', host: () => 'fail' }, async (app) => {
        await subscribe(app);
        await until(app, () => window.__snaps.length === 1, 'the cached snapshot');
        assert.deepEqual(months((await snaps(app))[0])['2026-12'].map((e) => e.d + ' ' + e.n),
          ['2026-12-09 Last Week', '2026-12-16 From The Feed', '2026-12-17 Stays', '2026-12-18 Moves']);
      });
    } finally {
      fs.rmSync(appData, { recursive: true, force: true });
    }
  });

  test('a failed download keeps the rows shown; a kept row\'s figures give way to the feed\'s newer ones, its exact time stays', async () => {
    let exportDown = false;
    let feedRows = [row('16/12/2026', 'CPI m/m', { forecast: 'feed', actual: '' })];
    const feed = (p) => (p === 'monthly/2026-12.json' ? ok(feedRows) : null);
    await withApp(shared.browser, shared.html, {
      time: '2026-12-15T12:00:00Z',
      primary: feed,
      mirror: feed,
      weekly: () => (exportDown ? { status: 503, body: '' } : file('week.json')),
    }, async (app) => {
      const online = () => app.page.evaluate(() => window.dispatchEvent(new Event('online')));
      const cpi = async () => months((await snaps(app)).at(-1))['2026-12'].find((e) => e.n === 'CPI m/m');
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'the first snapshot');
      // Same refresh: the export's figures and time over the feed's.
      assert.deepEqual(await cpi(), { d: '2026-12-16', n: 'CPI m/m', t: '08:30', z: '2026-12-16T13:30:00.000Z', i: 'h',
        a: null, f: '0.3%', p: '0.2%', u: 'https://www.forexfactory.com/calendar/123-us-cpi-mm' });
      await app.settled();

      // An hour on the download fails; the feed now has the actual figure.
      exportDown = true;
      feedRows = [row('16/12/2026', 'CPI m/m', { forecast: '0.4%', actual: '0.5%' })];
      await app.page.clock.runFor(3600000);
      await advanceUntil(app, () => app.log.weekly.length === 2, 'the failed download');
      await until(app, () => window.__snaps.length >= 2, 'the feed\'s snapshot');
      await app.settled();
      const names = months((await snaps(app)).at(-1))['2026-12'].map((e) => e.n);
      assert.equal(names.length, 7, names.join());
      assert.deepEqual(await cpi(), { d: '2026-12-16', n: 'CPI m/m', t: '08:30', z: '2026-12-16T13:30:00.000Z', i: 'h',
        a: '0.5%', f: '0.4%', p: '0.2%', u: 'https://www.forexfactory.com/calendar/123-us-cpi-mm' });
      // The feed's news is fresh: the failed download alone is no warning.
      assert.deepEqual(await statuses(app), []);
      await online();
      await app.settled();
      assert.equal(app.log.weekly.length, 2);
    });
  });

  test('with news from the export alone, refreshes while it is not due keep the status fresh and warn of nothing', async () => {
    await withApp(shared.browser, shared.html, { time: '2026-12-15T12:00:00Z', weekly: () => file('week.json') }, async (app) => {
      // The page's downloads in flight: the clock moves on only once a refresh has had every answer, or a
      // minute's jump would make it give up on answers still on their way.
      await app.page.evaluate(() => {
        const real = window.fetch;
        window.__fetching = 0;
        window.fetch = (...args) => {
          window.__fetching++;
          return real(...args).finally(() => { window.__fetching--; });
        };
      });
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'the first snapshot');
      for (let i = 0; i < 3; i++) {
        await app.page.clock.runFor(60000);
        await app.page.evaluate(() => window.dispatchEvent(new Event('online')));
        await waitFor(() => app.log.primary.filter((p) => p === 'calendar.json').length === i + 2, { what: 'a refresh' });
        await until(app, () => window.__fetching === 0, 'the refresh\'s answers');
        await app.settled();
      }
      assert.deepEqual(await statuses(app), []);
      assert.equal(app.log.weekly.length, 1);
    });
  });

  test('the hour follows time passed, not the wall clock put back or moved on', async () => {
    await withApp(shared.browser, shared.html, { time: '2026-12-15T12:00:00Z', weekly: () => file('week.json') }, async (app) => {
      const online = () => app.page.evaluate(() => window.dispatchEvent(new Event('online')));
      await subscribe(app);
      await until(app, () => window.__snaps.length === 1, 'the first snapshot');

      // A time sync puts a clock that ran ahead back by three and a half hours
      // (a Windows dual boot keeps local time in the hardware clock).
      await app.page.clock.setSystemTime(new Date('2026-12-15T08:30:00Z'));
      await online();
      await waitFor(() => app.log.primary.filter((p) => p === 'calendar.json').length === 2, { what: 'the refresh within the hour' });
      await app.settled();
      assert.equal(app.log.weekly.length, 1);
      await app.page.clock.runFor(3600000);
      await advanceUntil(app, () => app.log.weekly.length === 2, 'the download an hour on');
      await until(app, () => window.__snaps.length === 2, 'the second snapshot');

      // A wall clock moved on by a day (a suspend, which the monotonic clock does not count) makes it due at once.
      await app.page.clock.setSystemTime(new Date('2026-12-16T09:40:00Z'));
      const onlineUntil = (n, what) => waitFor(async () => {
        if (app.log.weekly.length < n) await online();
        return app.log.weekly.length === n;
      }, { what });
      await onlineUntil(3, 'the download after the suspend');
    });
  });

});
