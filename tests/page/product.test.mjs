// The whole product in Chromium: the app's own document booting on the real
// facade, tovra-bridge behind it on a fresh data folder, and the feed served
// by routes. A restart is a new page on the same data folder.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { documentHtml, fixture, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser();
const run = (options, fn) => withApp(shared.browser, documentHtml(), { time: '2026-06-15T09:00:00Z', boot: true, ...options },
  (app) => fn(app.page, app));

const ok = (rows) => ({ status: 200, body: JSON.stringify(rows) });
const row = (date, event, impact, extra = {}) => ({ currency: 'USD', date, event, impact_level: impact, ...extra });
const stampText = (iso) => 'به‌روزرسانی: ' +
  new Intl.DateTimeFormat('fa-IR', { dateStyle: 'short', timeStyle: 'short', timeZone: 'Asia/Tehran' }).format(new Date(iso));
const NOT_UPDATED = 'اخبار به‌روز نشد — اینترنت را بررسی کن';
const SLOW = 'دریافت اخبار طول کشیده؛ در حال تلاش…';

const text = (page, id) => page.locator('#' + id).textContent();
const sync = (page) => page.evaluate(() => document.getElementById('sync').className + '|' + document.getElementById('syncTxt').textContent);
const journalReady = (page) => waitFor(() => page.evaluate(() => !document.getElementById('txt').disabled), { what: 'the journal' });
const readJson = (file) => (fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : undefined);
const rows = (page) => page.locator('#news .nrow').evaluateAll((list) => list.map((r) =>
  r.querySelector('.tm').textContent + ' ' + r.querySelector('.nm').textContent + ' ' + r.querySelector('.chip').className));
const dots = (page, key) => page.locator(`#grid [data-k="${key}"] .dots b`).evaluateAll((list) => list.map((b) => b.className));
const seconds = (cd) => cd.split(':').reduce((s, part) => s * 60 + Number(part), 0);

describe('first start', () => {
  // The page loads while the clock runs up to the test's start, which may pass
  // the mirror's 4 s head start: both sources serve the same files.
  const feed = (p) => ({
    'monthly/2026-06.json': ok([
      row('16/06/2026', 'CPI m/m', 'high', { forecast: '0.3%' }),
      row('16/06/2026', 'Retail Sales m/m', 'medium'),
      row('17/06/2026', 'Federal Funds Rate', 'high'),
      row('16/06/2026', 'German ZEW', 'high', { currency: 'EUR' }),
    ]),
    'calendar.json': ok([row('15/06/2026', 'Empire State Manufacturing Index', 'high')]),
  })[p];

  test('no cache, a working feed: the month with its news, local times, the countdown, the sync stamp', () =>
    run({ primary: feed, mirror: feed }, async (page, app) => {
      await waitFor(async () => (await sync(page)).startsWith('sync ok|'), { what: 'the sync stamp' });
      // The export's attempt is written before its request goes out, so the
      // file can be there, with no month yet, before the refresh's own write.
      const cache = await waitFor(() => {
        const held = readJson(path.join(app.dataDir, 'news-cache.json'));
        return held && held['2026-06'] ? held : null;
      }, { what: 'news-cache.json to hold the month' });
      // The feed's month, and the weekly export's record beside it.
      assert.deepEqual(Object.keys(cache), ['2026-06', 'weekly-export']);
      assert.equal(await sync(page), 'sync ok|' + stampText(cache['2026-06'].updated));

      // Today (selected) and the next two days, in Tehran time (New York + 7:30 in June).
      assert.deepEqual(await dots(page, '2026-06-15'), ['h']);
      assert.deepEqual(await dots(page, '2026-06-16'), ['h', '']);
      assert.deepEqual(await dots(page, '2026-06-17'), ['h']);
      assert.deepEqual(await rows(page), ['16:00 Empire State Manufacturing Index chip h']);
      await page.click('#grid [data-k="2026-06-16"]');
      assert.deepEqual(await rows(page), ['16:00 CPI m/m chip h', '16:00 Retail Sales m/m chip m']);
      await page.click('#grid [data-k="2026-06-17"]');
      assert.deepEqual(await rows(page), ['21:30 Federal Funds Rate chip h']);

      // 12:30 UTC is three and a half hours away; the box counts down with the clock.
      assert.equal(await text(page, 'nextEv'), 'Empire State Manufacturing Index');
      const before = seconds(await text(page, 'nextCd'));
      await page.clock.runFor(1000);
      const after = seconds(await text(page, 'nextCd'));
      assert.ok(Math.abs(before - 3.5 * 3600) <= 10, String(before));
      assert.equal(before - after, 1);
    }));
});

describe('news from the weekly export alone', () => {
  const week = (name) => fs.readFileSync(fixture(path.join('weekly-export', name)), 'utf8');
  const exported = (name) => () => ({ status: 200, body: week(name) });
  /** A row's time on the wall clock of `zone`, from the system's time-zone database. */
  const localTime = (zone, iso) => execFileSync('date', ['-d', iso, '+%H:%M'], { env: { ...process.env, TZ: zone } }).toString().trim();
  const iso = (name, title) => JSON.parse(week(name)).find((r) => r.title === title).date;

  test('a first start with no feed shows the week\'s dots, exact local times and the countdown; a restart offline keeps them', async () => {
    const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-weekly-'));
    const at = (title) => localTime('Asia/Tehran', iso('week.json', title));
    try {
      await run({ appData, time: '2026-12-15T12:00:00Z', weekly: exported('week.json') }, async (page, app) => {
        await waitFor(async () => (await sync(page)).startsWith('sync ok|'), { what: 'the sync stamp' });
        assert.deepEqual(await rows(page), [
          `${at('Empire State Manufacturing Index')} Empire State Manufacturing Index chip m`,
          `${at(' Fed Chair Powell Speaks ')} Fed Chair Powell Speaks chip h`,
        ]);
        // Low-importance events get no dot.
        assert.deepEqual(await dots(page, '2026-12-16'), ['h', 'h']);
        // 19:15 in New York on the 18th is 03:45 on the 19th in Tehran: it is
        // listed on the user's own day, and the 18th no longer holds it.
        assert.equal(at('FOMC Member Speaks'), '03:45');
        await page.click('#grid [data-k="2026-12-19"]');
        assert.deepEqual(await rows(page), [`${at('FOMC Member Speaks')} FOMC Member Speaks chip l`]);
        await page.click('#grid [data-k="2026-12-18"]');
        assert.ok(!(await rows(page)).some((r) => r.includes('FOMC Member Speaks')));
        // Next week is not published yet: the day says so, not that it has no news.
        await page.click('#grid [data-k="2026-12-22"]');
        assert.equal(await page.locator('#news .empty').textContent(), 'تقویم این روز هنوز منتشر نشده.');
        await page.click('#grid [data-k="2026-12-17"]');
        assert.equal(await page.locator('#news .nrow').count(), 1);
        await page.click('#grid [data-k="2026-12-16"]');
        assert.deepEqual(await rows(page), [
          `${at('CPI m/m')} CPI m/m chip h`,
          `${at('Crude Oil Inventories')} Crude Oil Inventories chip l`,
          `${at('Federal Funds Rate')} Federal Funds Rate chip h`,
        ]);
        // Powell at 17:40 UTC is 5 h 40 min after the start.
        assert.equal(await text(page, 'nextEv'), 'Fed Chair Powell Speaks');
        assert.ok(Math.abs(seconds(await text(page, 'nextCd')) - (5 * 3600 + 40 * 60)) <= 10);
        // Closed only once the week itself is written, not just the attempt made before it.
        await waitFor(() => {
          const held = readJson(path.join(app.dataDir, 'news-cache.json'));
          return held && held['weekly-export'] && held['weekly-export'][0].weeks.length > 0;
        }, { what: 'news-cache.json to hold the week' });
      });
      await run({ appData, time: '2026-12-16T09:00:00Z', weekly: () => 'fail' }, async (page) => {
        await waitFor(async () => (await rows(page)).length === 3, { what: 'the cached week' });
        assert.deepEqual(await rows(page), [
          `${at('CPI m/m')} CPI m/m chip h`,
          `${at('Crude Oil Inventories')} Crude Oil Inventories chip l`,
          `${at('Federal Funds Rate')} Federal Funds Rate chip h`,
        ]);
        assert.equal(await text(page, 'nextEv'), 'CPI m/m');
      });
    } finally {
      fs.rmSync(appData, { recursive: true, force: true });
    }
  });

  test('across the end of daylight saving, in a zone that changed its clocks a week earlier', () =>
    run({ time: '2026-10-29T12:00:00Z', timezoneId: 'Europe/London', weekly: exported('dst-week.json') }, async (page) => {
      const at = (title) => localTime('Europe/London', iso('dst-week.json', title));
      await waitFor(async () => (await dots(page, '2026-10-30')).length === 1, { what: 'the week\'s dots' });
      await page.click('#grid [data-k="2026-10-30"]');
      assert.deepEqual(await rows(page), [`${at('Core PCE Price Index m/m')} Core PCE Price Index m/m chip h`]);
      assert.equal(at('Core PCE Price Index m/m'), '12:30');
      await page.click('#nxt');
      await page.click('#grid [data-k="2026-11-02"]');
      assert.deepEqual(await rows(page), [
        `${at('ISM Manufacturing PMI')} ISM Manufacturing PMI chip h`,
        `${at('Written In UTC')} Written In UTC chip m`,
      ]);
      assert.equal(at('ISM Manufacturing PMI'), '15:00');
    }));
});

describe('journal across a restart', () => {
  test('an edit reaches journal.json as the exact document; after a restart form, calendar and balance show it', async () => {
    const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-restart-'));
    const file = path.join(appData, 'TovraJournal', 'journal.json');
    try {
      await run({ appData }, async (page) => {
        await journalReady(page);
        await page.type('#txt', 'ستاپ شکست سقف\nخروج زود');
        await page.type('#pnl', '120');
        await page.click('#seg [data-v="none"]');
        await page.clock.runFor(900);
        await page.type('#startBal', '1000');
        await page.clock.runFor(800);
        await waitFor(() => readJson(file) && readJson(file).settings, { what: 'journal.json to hold both documents' });
        assert.deepEqual(readJson(file), {
          'j-2026-06-15': {
            date: '2026-06-15', text: 'ستاپ شکست سقف\nخروج زود', result: 'none', resultBy: 'user', pnl: 120, net: null, imgs: [],
            updated: '2026-06-15T09:00:00.900Z',
          },
          settings: { startBal: 1000 },
        });
        assert.equal(await text(page, 'jst'), 'ذخیره شد');
      });

      await run({ appData, time: '2026-06-16T09:00:00Z' }, async (page) => {
        await journalReady(page);
        await page.click('#grid [data-k="2026-06-15"]');
        assert.equal(await page.$eval('#txt', (el) => el.value), 'ستاپ شکست سقف\nخروج زود');
        assert.equal(await page.inputValue('#pnl'), '120');
        assert.deepEqual(await page.locator('#seg .on').evaluateAll((b) => b.map((x) => x.dataset.v)), ['none']);
        assert.match(await text(page, 'jupd'), /^آخرین ویرایش /);
        assert.equal(await page.locator('#grid [data-k="2026-06-15"] .pen').count(), 1);
        assert.equal(await page.inputValue('#startBal'), '1000');
        assert.equal(await text(page, 'balNow'), '1,120.00$');
        assert.equal(await text(page, 'sP'), '+120$');
      });
    } finally {
      fs.rmSync(appData, { recursive: true, force: true });
    }
  });
});

describe('news without a network', () => {
  test('the cached news with its stamp, the slow-news text after 10 s, then the pipeline\'s warning', () =>
    run({
      newsCache: JSON.stringify({
        '2026-06': { month: '2026-06', updated: '2026-06-14T09:00:00.000Z', events: [
          { d: '2026-06-15', n: 'Cached CPI', t: '08:30', i: 'h', a: null, f: null, p: null, u: null },
        ] },
      }),
      // Both web sources never answer; the host's own download then fails.
      primary: () => 'stall',
      mirror: () => 'stall',
      host: () => 'fail',
    }, async (page, app) => {
      await waitFor(async () => (await sync(page)).startsWith('sync ok|'), { what: 'the cached stamp' });
      assert.equal(await sync(page), 'sync ok|' + stampText('2026-06-14T09:00:00.000Z'));
      assert.deepEqual(await rows(page), ['16:00 Cached CPI chip h']);
      assert.equal(await text(page, 'nextEv'), 'Cached CPI');

      await page.clock.runFor(10000);
      assert.equal(await sync(page), 'sync warn|' + SLOW);

      // The web fetches give up after 20 s, then the host is asked and fails.
      await page.clock.runFor(15000);
      await waitFor(async () => (await sync(page)).startsWith('sync warn|' + NOT_UPDATED), { what: 'the warning' });
      assert.match(await sync(page), / \(.+\)$/);
      assert.ok(app.log.host.includes('calendar.json'), app.log.host.join());
      // The cached news stays shown.
      assert.deepEqual(await rows(page), ['16:00 Cached CPI chip h']);
    }));
});

describe('an unreadable journal', () => {
  test('is set aside at start; the page works on an empty journal and saves a new one beside it', () =>
    run({ journal: '{"j-2026-06-15": not json' }, async (page, app) => {
      await journalReady(page);
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
      assert.equal(await text(page, 'jst'), '');
      const aside = fs.readdirSync(app.dataDir).filter((f) => /^journal\.json\.unreadable-\d{8}-\d{6}$/.test(f));
      assert.equal(aside.length, 1);
      await page.type('#txt', 'a new start');
      await page.clock.runFor(900);
      const file = path.join(app.dataDir, 'journal.json');
      await waitFor(() => readJson(file), { what: 'the new journal.json' });
      assert.equal(readJson(file)['j-2026-06-15'].text, 'a new start');
      assert.equal(fs.readFileSync(path.join(app.dataDir, aside[0]), 'utf8'), '{"j-2026-06-15": not json');
    }));
});
