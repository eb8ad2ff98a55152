// The page's boot in Chromium over a stand-in facade that the test drives:
// what boot asks the facade and in which order, what it shows when a piece is
// missing, the sync status over time, and what the news and journal handlers
// make of their snapshots.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());

const T = {
  connecting: 'در حال اتصال…',
  offline: 'آفلاین — داده در دسترس نیست',
  slow: 'دریافت اخبار طول کشیده؛ در حال تلاش…',
  updated: 'به‌روزرسانی: ',
  noNews: 'هنوز خبری ثبت نشده',
  newsLost: 'اتصال اخبار قطع شد؛ صفحه را دوباره باز کن',
  preparing: 'در حال آماده‌سازی…',
  notReady: 'ژورنال آماده نشد؛ برنامه را ببند و دوباره باز کن.',
  unavailable: 'ژورنال در دسترس نیست.',
};

/**
 * Runs in the page before the shim and stands in for its facade. `mode` names
 * what each step answers: db / user / uid: null, "hold" (never answers),
 * "throw" (rejects), "gate" (answers when the test calls window.__fake.open()),
 * or absent for the ordinary answer; none: no facade at all;
 * subscribeThrows: the collection whose subscription throws; setFails: writes
 * reject. Every call is logged in window.__fake.log; window.__fake.subs holds
 * each subscription's callbacks, so the test delivers the snapshots.
 */
function fakeFacade(mode) {
  const log = [];
  const subs = {};
  let open;
  const gate = new Promise((resolve) => { open = resolve; });
  const answer = (v, fallback) => {
    if (v === 'hold') return new Promise(() => {});
    if (v === 'gate') return gate.then(() => fallback);
    if (v === 'throw') return Promise.reject(new Error('facade fault'));
    return Promise.resolve(v === undefined ? fallback : v);
  };
  const db = {
    collection(path) {
      log.push('collection ' + path);
      if (mode.subscribeThrows === path) throw new Error('facade fault');
      return {
        onSnapshot(next, error) {
          log.push('onSnapshot ' + path);
          subs[path] = { next, error };
          return () => {};
        },
        doc(id) {
          return {
            set(data) {
              log.push('set ' + id);
              return mode.setFails ? Promise.reject('disk full') : Promise.resolve('ok');
            },
          };
        },
      };
    },
  };
  const user = {
    id() {
      log.push('id');
      return answer(mode.uid, 'local');
    },
  };
  const claude = {
    use(name) {
      log.push('use ' + name);
      if (name === 'db') return answer(mode.db, db);
      if (name === 'user') return answer(mode.user, user);
      return Promise.resolve(null);
    },
  };
  window.__fake = { log, subs, open: () => open() };
  Object.defineProperty(window, 'claude', { configurable: true, get: () => (mode.none ? undefined : claude), set() {} });
}

const withFake = (mode, options, fn) => withApp(shared.browser, shared.html,
  { time: '2026-06-15T09:00:00Z', ...options, facade: { fn: fakeFacade, arg: mode } }, (app) => fn(app.page, app));

/** What the page shows of boot. */
const bootView = (page) => page.evaluate(() => {
  const p = window.__page;
  return {
    log: window.__fake.log.slice(),
    sync: document.getElementById('sync').className + '|' + document.getElementById('syncTxt').textContent,
    jst: document.getElementById('jst').textContent + '|' + document.getElementById('jst').className,
    disabled: document.getElementById('txt').disabled && document.getElementById('saveBtn').disabled,
    state: { db: p.st.db !== null, uid: p.st.uid, uidChecked: p.st.uidChecked === true, jReady: p.st.jReady },
    hook: typeof window.__hjNewsStatus === 'function',
    next: document.getElementById('next').hidden,
    empty: document.querySelector('#news .empty') && document.querySelector('#news .empty').textContent,
  };
});

/** Waits until the page shows `want`, then compares, so a mismatch reports the difference. */
async function expectView(page, want, pick = (v) => v) {
  await waitFor(async () => isDeepStrictEqual(pick(await bootView(page)), want), { what: 'the boot state', timeout: 5000 })
    .catch(() => {});
  assert.deepEqual(pick(await bootView(page)), want);
}

const NEWS_ASKED = ['use db', 'collection news', 'onSnapshot news', 'use user'];
const JOURNAL_ASKED = [...NEWS_ASKED, 'id', 'collection data/users/local', 'onSnapshot data/users/local'];

describe('boot steps', () => {
  const noData = { sync: 'sync warn|' + T.offline, jst: T.notReady + '|st', state: { db: false, uid: null, uidChecked: true, jReady: false }, hook: false };
  const noUser = { sync: 'sync|' + T.connecting, jst: T.notReady + '|st', state: { db: true, uid: null, uidChecked: true, jReady: false }, hook: true };
  const cases = [
    { what: 'no facade', mode: { none: true }, want: { log: [], ...noData } },
    { what: 'no database', mode: { db: null }, want: { log: ['use db'], ...noData } },
    { what: 'the database lookup fails', mode: { db: 'throw' }, want: { log: ['use db'], ...noData } },
    { what: 'the database still on its way', mode: { db: 'hold' },
      want: { log: ['use db'], sync: 'sync|' + T.connecting, jst: T.preparing + '|st',
        state: { db: false, uid: null, uidChecked: false, jReady: false }, hook: false } },
    { what: 'no user', mode: { user: null }, want: { log: NEWS_ASKED, ...noUser } },
    { what: 'the user lookup fails', mode: { user: 'throw' }, want: { log: NEWS_ASKED, ...noUser } },
    { what: 'no user id', mode: { uid: null }, want: { log: [...NEWS_ASKED, 'id'], ...noUser } },
    { what: 'an empty user id', mode: { uid: '' }, want: { log: [...NEWS_ASKED, 'id'], ...noUser } },
    { what: 'the user id lookup fails', mode: { uid: 'throw' }, want: { log: [...NEWS_ASKED, 'id'], ...noUser } },
    { what: 'everything there: news first, then the user and the journal; the form waits for its snapshot', mode: {},
      want: { log: JOURNAL_ASKED, sync: 'sync|' + T.connecting, jst: T.preparing + '|st',
        state: { db: true, uid: 'local', uidChecked: true, jReady: false }, hook: true } },
    { what: 'the news subscription throws: its error shows, the journal still comes', mode: { subscribeThrows: 'news' },
      want: { log: ['use db', 'collection news', 'use user', 'id', 'collection data/users/local', 'onSnapshot data/users/local'],
        sync: 'sync warn|' + T.newsLost, jst: T.preparing + '|st',
        state: { db: true, uid: 'local', uidChecked: true, jReady: false }, hook: true } },
  ];
  for (const c of cases) {
    test(c.what, () => withFake(c.mode, {}, async (page) => {
      // Browsing works in every case: no news marks, the empty-state text, no countdown, a disabled form.
      await expectView(page, { ...c.want, disabled: true, next: true,
        empty: 'داده‌های این ماه هنوز منتشر نشده؛ معمولاً از هفته قبل اضافه می‌شود.' });
      await page.click('#grid [data-k="2026-06-20"]');
      assert.equal(await page.locator('#dGreg').textContent(), '2026-06-20 – ژوئن');
    }));
  }
});

const HOUR = 3600000;
const NOW = Date.parse('2026-06-15T09:00:00Z');
const stampOf = (ms) => T.updated + new Intl.DateTimeFormat('fa-IR', { dateStyle: 'short', timeStyle: 'short', timeZone: 'Asia/Tehran' })
  .format(new Date(ms));
const ev = (d, n, t, i) => ({ d, n, t, i, a: null, f: null, p: null, u: null });

describe('sync status', () => {
  // Steps: [ms to run the clock, or an action, then the status expected after it].
  const news = (fromCache, ageHours) => ({ news: { fromCache, updated: ageHours === null ? '' : new Date(NOW - ageHours * HOUR).toISOString() } });
  const cases = [
    { what: 'no news within 10 s: the slow-news text',
      steps: [[9999, 'sync|' + T.connecting], [1, 'sync warn|' + T.slow]] },
    { what: 'cached news shows its stamp but does not end the wait',
      steps: [[news(true, 1), 'sync ok|' + stampOf(NOW - HOUR)], [10000, 'sync warn|' + T.slow],
        [news(false, 0), 'sync ok|' + stampOf(NOW)]] },
    { what: 'fresh news ends the wait; a later stale copy warns with its stamp',
      steps: [[5000, 'sync|' + T.connecting], [news(false, 2), 'sync ok|' + stampOf(NOW - 2 * HOUR)],
        [10000, 'sync ok|' + stampOf(NOW - 2 * HOUR)], [news(false, 100), 'sync warn|' + stampOf(NOW - 100 * HOUR)]] },
    { what: 'the pipeline\'s warning ends the wait and shows its text',
      steps: [[{ status: ['warn', 'no feed (http 500)'] }, 'sync warn|no feed (http 500)'], [20000, 'sync warn|no feed (http 500)']] },
    { what: 'fresh news without a stamp; cached news without one leaves the status',
      steps: [[news(true, null), 'sync|' + T.connecting], [news(false, null), 'sync warn|' + T.noNews],
        [news(true, null), 'sync warn|' + T.noNews]] },
    { what: 'the news subscription\'s error stops the wait; the months stay',
      steps: [[news(true, 1), 'sync ok|' + stampOf(NOW - HOUR)], [{ newsError: true }, 'sync warn|' + T.newsLost],
        [20000, 'sync warn|' + T.newsLost]] },
  ];
  for (const c of cases) {
    // The database is handed over on the paused clock, so the 10 s count from here.
    test(c.what, () => withFake({ db: 'gate' }, {}, async (page) => {
      await page.evaluate(() => window.__fake.open());
      await expectView(page, JOURNAL_ASKED, (v) => v.log);
      for (const [step, want] of c.steps) {
        if (typeof step === 'number') await page.clock.runFor(step);
        else {
          await page.evaluate(([s, events]) => {
            const news = window.__fake.subs.news;
            if (s.status) window.__hjNewsStatus(...s.status);
            if (s.newsError) news.error(new Error('gone'));
            if (s.news) {
              const doc = { month: '2026-06', events: events, updated: s.news.updated };
              news.next({ docs: [{ id: '2026-06', exists: true, data: () => doc }], metadata: { fromCache: s.news.fromCache } });
            }
          }, [step, [ev('2026-06-16', 'CPI m/m', '08:30', 'h')]]);
        }
        assert.equal((await bootView(page)).sync, want, JSON.stringify(step));
      }
      // The months stay whatever the status says.
      assert.deepEqual(await page.evaluate(() => Object.keys(window.__page.st.news)),
        c.steps.some(([s]) => s.news) ? ['2026-06'] : []);
    }));
  }

  test('a news snapshot replaces the months whole and redraws calendar, day panel and countdown', () =>
    withFake({}, {}, async (page) => {
      await expectView(page, JOURNAL_ASKED, (v) => v.log);
      const deliver = (docs) => page.evaluate((d) => {
        window.__fake.subs.news.next({
          docs: d.map(([id, data, exists]) => ({ id, exists: exists !== false, data: () => data })), metadata: { fromCache: false } });
      }, docs);
      const june = { month: '2026-06', updated: '', events: [ev('2026-06-15', 'CPI m/m', '08:30', 'h'), ev('2026-06-15', 'Old', '10:00', 'm')] };
      await deliver([['2026-06', june], ['2026-05', { month: '2026-05', events: [] }]]);
      assert.deepEqual(await page.evaluate(() => Object.keys(window.__page.st.news)), ['2026-06', '2026-05']);
      assert.equal(await page.locator('#news .nrow').count(), 2);
      assert.equal(await page.locator('#grid [data-k="2026-06-15"] .dots b').count(), 2);
      assert.equal(await page.locator('#next').isHidden(), false);
      assert.equal(await page.locator('#nextEv').textContent(), 'CPI m/m');

      // The next snapshot holds one month; a document that does not exist is passed over.
      await deliver([['2026-06', { ...june, events: [june.events[1]] }], ['2026-07', null, false]]);
      assert.deepEqual(await page.evaluate(() => Object.keys(window.__page.st.news)), ['2026-06']);
      assert.equal(await page.locator('#news .nrow').count(), 1);
      assert.equal(await page.locator('#next').isHidden(), true);
    }));
});

describe('journal snapshots', () => {
  const entry = (date, text, extra = {}) => ({
    date, text, result: '', pnl: null, net: null, imgs: [], updated: '2026-06-01T00:00:00.000Z', ...extra,
  });
  /** Delivers a journal snapshot of [id, data] pairs. */
  const deliver = (page, docs) => page.evaluate((d) => {
    window.__fake.subs['data/users/local'].next({
      docs: d.map(([id, data]) => ({ id, exists: true, data: () => data })), metadata: { fromCache: false } });
  }, docs);
  const form = (page) => page.evaluate(() => ({
    txt: document.getElementById('txt').value,
    pnl: document.getElementById('pnl').value,
    disabled: document.getElementById('txt').disabled,
    jst: document.getElementById('jst').textContent,
    save: document.getElementById('saveBtn').disabled,
  }));
  const ready = (page) => expectView(page, JOURNAL_ASKED, (v) => v.log);

  test('the first snapshot files entries by date, takes the start balance and fills and enables the form', () =>
    withFake({}, {}, async (page) => {
      await ready(page);
      await deliver(page, [
        ['j-2026-06-14', entry('2026-06-15', 'filed by date', { result: 'win', pnl: 40 })],
        ['j-2026-06-10', entry('2026-06-10', 'earlier', { result: 'loss', net: -15 })],
        ['settings', { startBal: 1000 }],
        ['stray', { text: 'neither an entry nor the settings' }],
      ]);
      assert.deepEqual(await form(page), { txt: 'filed by date', pnl: '40', disabled: false, jst: '', save: false });
      assert.deepEqual(await page.evaluate(() => Object.keys(window.__page.st.journal).sort()), ['2026-06-10', '2026-06-15']);
      assert.equal(await page.inputValue('#startBal'), '1000');
      assert.equal(await page.locator('#balNow').textContent(), '1,025.00$');
      assert.ok(await page.locator('#grid [data-k="2026-06-10"]').evaluate((b) => b.classList.contains('loss')));
      assert.match(await page.locator('#jupd').textContent(), /^آخرین ویرایش /);
    }));

  test('a later snapshot refills the form only when nothing is pending and the text box has no focus', () =>
    withFake({}, {}, async (page) => {
      await ready(page);
      await deliver(page, [['j-2026-06-15', entry('2026-06-15', 'stored')]]);
      // `save`: whether the save button is still disabled afterwards (the
      // test disables it first), that is whether the form was left alone.
      const cases = [
        { what: 'an edit pending (typed, autosave not yet due), focus elsewhere',
          act: async () => { await page.fill('#txt', 'typing'); await page.focus('#pnl'); }, want: { txt: 'typing', save: true } },
        { what: 'nothing pending, the text box focused: only enabled',
          act: async () => { await page.clock.runFor(900); await page.focus('#txt'); }, want: { txt: 'typing', save: false } },
        { what: 'nothing pending, no focus: refilled',
          act: async () => { await page.focus('#pnl'); }, want: { txt: 'from the snapshot', save: false } },
      ];
      for (const c of cases) {
        await c.act();
        await page.evaluate(() => { document.getElementById('saveBtn').disabled = true; });
        // Stamped later than the page's own save of the day, so the snapshot's record is the newer one.
        await deliver(page, [['j-2026-06-15', entry('2026-06-15', 'from the snapshot', { updated: '2026-06-16T00:00:00.000Z' })],
          ['j-2026-06-20', entry('2026-06-20', 'another day')]]);
        const f = await form(page);
        assert.deepEqual({ txt: f.txt, save: f.save }, c.want, c.what);
        // The calendar takes the other day in every case.
        assert.equal(await page.locator('#grid [data-k="2026-06-20"] .pen').count(), 1, c.what);
      }
    }));

  test('the page\'s newer records survive a snapshot: a day whose write failed, a day being edited', () =>
    withFake({ setFails: true }, {}, async (page) => {
      await ready(page);
      await deliver(page, [['j-2026-06-14', entry('2026-06-14', 'old 14')], ['j-2026-06-15', entry('2026-06-15', 'old 15')]]);
      await page.click('#grid [data-k="2026-06-14"]');
      await page.fill('#txt', 'new 14');
      await page.click('#grid [data-k="2026-06-15"]');   // the write of the 14th fails
      await waitFor(async () => (await form(page)).jst === 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.', { what: 'the failure' });
      await page.fill('#txt', 'new 15');                  // pending, not collected yet
      await deliver(page, [['j-2026-06-14', entry('2026-06-14', 'old 14')], ['j-2026-06-15', entry('2026-06-15', 'old 15')]]);
      assert.equal((await form(page)).txt, 'new 15');
      assert.equal(await page.evaluate(() => window.__page.st.journal['2026-06-14'].text), 'new 14');
      assert.deepEqual(await page.evaluate(() => [...window.__page.unsaved]), ['2026-06-14']);
    }));

  test('"settings" arriving while the start balance has the focus changes the figures, not the input', () =>
    withFake({}, {}, async (page) => {
      await ready(page);
      await deliver(page, [['settings', { startBal: 100 }]]);
      await page.focus('#startBal');
      await deliver(page, [['settings', { startBal: 250 }]]);
      assert.equal(await page.inputValue('#startBal'), '100');
      assert.equal(await page.locator('#balNow').textContent(), '250.00$');
      await page.focus('#txt');
      await deliver(page, [['settings', { startBal: 'not a number' }]]);
      assert.equal(await page.inputValue('#startBal'), '');
      assert.equal(await page.evaluate(() => window.__page.st.startBal), null);
    }));

  test('an error of the journal subscription disables the form and says so', () =>
    withFake({}, {}, async (page) => {
      await ready(page);
      await deliver(page, [['j-2026-06-15', entry('2026-06-15', 'kept')]]);
      await page.evaluate(() => window.__fake.subs['data/users/local'].error(new Error('gone')));
      assert.deepEqual(await form(page), { txt: 'kept', pnl: '', disabled: true, jst: T.unavailable, save: true });
      assert.equal(await page.locator('#jst').getAttribute('class'), 'st err');
    }));
});
