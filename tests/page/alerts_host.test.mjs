// News alerts over the real host: the app's document booting on the real
// facade with tovra-bridge behind it, whose clock is the test's own ("#clock")
// and whose notifications go to a log. The host shows each alert from its own
// timer at its minute, with the page's clock standing still (a hidden page's
// timers may not run); never twice (a plan sent again, a restart within the
// minute); nothing stale after a jump; a click opens the day; a hostile feed
// costs no alert. The settings panel, once the journal has come, writes the
// settings document and hands over the new plan.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { documentHtml, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser();
const ms = (iso) => new Date(iso).getTime();
const hm = (t) => new Date(t).toISOString().slice(11, 19);

// New York, 16 June 2026 (EDT): 08:30 is 12:30 UTC, 10:30 is 14:30 UTC (16:00 and 18:00 in Tehran).
const ev = (n, t, extra = {}) => ({ d: '2026-06-16', n, t, i: 'h', a: null, f: null, p: null, u: null, ...extra });
const NEWS = JSON.stringify({
  '2026-06': {
    month: '2026-06', updated: '2026-06-16T11:00:00.000Z', events: [
      ev('CPI m/m', '08:30', { f: '0.3%', p: '0.2%' }),
      ev('Core CPI m/m', '08:30'),
      ev('Retail Sales m/m', '08:30', { i: 'm' }),
      ev('Fed Chair Powell Speaks', '10:30'),
    ],
  },
});
const journal = (alerts) => JSON.stringify({ settings: { startBal: 1000, ...(alerts ? { alerts } : {}) } });

/** Opens the app's document on a data folder and a notification log of the test's. */
function run(options, fn) {
  return withApp(shared.browser, documentHtml(), { boot: true, hostClock: true, newsCache: NEWS, ...options }, (app) => fn(app.page, app));
}

/** The notification log: every line read as JSON. */
const logged = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
const notes = (file) => logged(file).filter((l) => 'title' in l);

/** The last schedule the page handed the host. */
function lastPlan(app) {
  const calls = app.bridge.requests.filter((r) => !r.startsWith('#')).map((r) => JSON.parse(r)).filter((r) => r.method === 'hjAlerts');
  return calls.length ? JSON.parse(calls[calls.length - 1].params[0]) : null;
}

/**
 * Moves the host's clock from `from` to `to` in steps of `step` ms, then waits
 * until the host has taken every step: a call to the host made after them is
 * answered after them (its input is read in order).
 */
async function stepHost(app, from, to, step = 5000) {
  for (let t = from; t <= to; t += step) app.bridge.post('#clock ' + t);
  await app.page.evaluate(() => window.hjLoadNews());
}

describe('alerts shown by the host', () => {
  test('at their minutes with the page\'s clock standing still; the page records them; a click opens the day', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-alerts-'));
    const log = path.join(dir, 'notes.jsonl');
    try {
      await run({ time: '2026-06-16T12:00:00Z', notifyLog: log, journal: journal({ leads: [15, 5] }) }, async (page, app) => {
        await waitFor(() => lastPlan(app), { what: 'the plan handed to the host' });
        // The page's clock stays at 12:00 from here on: none of its timers runs.
        await stepHost(app, ms('2026-06-16T12:00:00Z'), ms('2026-06-16T12:35:00Z'));
        const shown = notes(log);
        assert.deepEqual(shown.map((n) => [hm(n.clock), n.title]), [
          ['12:15:00', '۱۵ دقیقه تا CPI m/m و ۱ خبر دیگر'],
          ['12:25:00', '۵ دقیقه تا CPI m/m و ۱ خبر دیگر'],
          ['12:30:00', 'منتشر شد: CPI m/m و ۱ خبر دیگر'],
        ]);
        assert.equal(shown[0].body, 'ساعت 16:00\nCPI m/m — پیش‌بینی: 0.3%، قبلی: 0.2%\nCore CPI m/m');
        assert.equal(shown[2].body, 'رقم واقعی هنوز نرسیده؛ با به‌روزرسانی بعدی اخبار اعلام می‌شود.');

        // The page heard of each: its record holds the six keys, and its plan no longer names them.
        const record = await waitFor(async () => {
          const r = JSON.parse(await page.evaluate(() => localStorage.getItem('gj-alerts-shown') || '{}'));
          return Object.keys(r).length === 6 && r;
        }, { what: 'the shown keys in local storage' });
        assert.ok('2026-06-16|CPI m/m|15' in record && '2026-06-16|Core CPI m/m|0' in record, Object.keys(record).join(' '));
        const rest = await waitFor(() => lastPlan(app).length === 3 && lastPlan(app), { what: 'the plan without them' });
        assert.deepEqual(rest.map((a) => a.keys[0]), ['2026-06-16|Fed Chair Powell Speaks|15',
          '2026-06-16|Fed Chair Powell Speaks|5', '2026-06-16|Fed Chair Powell Speaks|0']);

        // Another day shown, then a click on the release alert: its day again, in the month view.
        await page.click('#grid [data-k="2026-06-10"]');
        await page.click('#reportBtn');
        app.bridge.post('#click 3');
        await waitFor(async () => (await page.locator('#dGreg').textContent()).startsWith('2026-06-16'), { what: 'the alert\'s day' });
        assert.equal(await page.locator('#report').isHidden(), true);
        assert.deepEqual(logged(log).at(-1), { click: 3 });
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('never twice: a plan sent again, a restart within the minute; nothing stale after a jump', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-alerts-'));
    const appData = path.join(dir, 'app');
    const log = path.join(dir, 'notes.jsonl');
    fs.mkdirSync(appData);
    const settings = journal({ leads: [15, 5] });
    try {
      let storageState;
      await run({ appData, time: '2026-06-16T12:24:50Z', notifyLog: log, journal: settings }, async (page, app) => {
        await waitFor(() => lastPlan(app), { what: 'the plan handed to the host' });
        await stepHost(app, ms('2026-06-16T12:24:50Z'), ms('2026-06-16T12:25:10Z'));
        await waitFor(async () => (await page.evaluate(() => localStorage.getItem('gj-alerts-shown') || '')).includes('|5'),
          { what: 'the record of the alert' });
        // The same plan again, as a page that had not heard yet would send it.
        const again = app.bridge.requests.filter((r) => r.includes('"hjAlerts"'))[0];
        await page.evaluate((text) => window.hjAlerts(JSON.parse(text).params[0]), again);
        await stepHost(app, ms('2026-06-16T12:25:15Z'), ms('2026-06-16T12:25:30Z'));
        storageState = await app.context.storageState();
      });
      assert.deepEqual(notes(log).map((n) => [hm(n.clock), n.title]), [['12:25:00', '۵ دقیقه تا CPI m/m و ۱ خبر دیگر']]);

      // A restart 25 s after the alert: within its minute, and not shown again.
      await run({ appData, time: '2026-06-16T12:25:25Z', notifyLog: log, storageState }, async (page, app) => {
        await waitFor(() => lastPlan(app), { what: 'the plan after the restart' });
        assert.equal(lastPlan(app)[0].at, ms('2026-06-16T12:30:00Z'));
        await stepHost(app, ms('2026-06-16T12:25:25Z'), ms('2026-06-16T12:26:30Z'));
        assert.equal(notes(log).length, 1);

        // Asleep from 12:26:30 to 14:20: the release at 12:30 and Powell's 15-minute alert at 14:15 are
        // stale, dropped by the host before the page's timers have run at all.
        await stepHost(app, ms('2026-06-16T14:20:00Z'), ms('2026-06-16T14:20:00Z'));
        assert.equal(notes(log).length, 1);
        await page.clock.fastForward(ms('2026-06-16T14:20:00Z') - ms('2026-06-16T12:25:25Z'));
        await stepHost(app, ms('2026-06-16T14:20:05Z'), ms('2026-06-16T14:31:00Z'));
        assert.deepEqual(notes(log).map((n) => [hm(n.clock), n.title]), [
          ['12:25:00', '۵ دقیقه تا CPI m/m و ۱ خبر دیگر'],
          ['14:25:00', '۵ دقیقه تا Fed Chair Powell Speaks'],
          ['14:30:00', 'منتشر شد: Fed Chair Powell Speaks'],
        ]);
        // A speech has no figure: its release alert promises none.
        assert.equal(notes(log)[2].body, '');
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('a hostile feed', () => {
  test('a name of 10,000 characters and 60 events at one instant: every alert still comes', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-alerts-'));
    const log = path.join(dir, 'notes.jsonl');
    const many = Array.from({ length: 60 }, (_, i) => ev('Event ' + i, '09:00'));
    const newsCache = JSON.stringify({ '2026-06': { month: '2026-06', updated: '2026-06-16T11:00:00.000Z',
      events: [ev('CPI m/m', '08:30'), ev('x'.repeat(10000), '08:30'), ...many] } });
    try {
      await run({ time: '2026-06-16T12:00:00Z', notifyLog: log, newsCache, journal: journal({ release: false }) }, async (page, app) => {
        await waitFor(() => lastPlan(app), { what: 'the plan handed to the host' });
        await stepHost(app, ms('2026-06-16T12:00:00Z'), ms('2026-06-16T12:56:00Z'));
        assert.deepEqual(notes(log).map((n) => [hm(n.clock), n.title]), [
          ['12:25:00', '۵ دقیقه تا CPI m/m و ۱ خبر دیگر'],
          ['12:55:00', '۵ دقیقه تا Event 0 و ۴۹ خبر دیگر'],
          ['12:55:00', '۵ دقیقه تا Event 50 و ۹ خبر دیگر'],
        ]);
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

/** A page function: holds the journal's load until window.__freeJournal() (its snapshot comes late). */
function holdJournal() {
  const post = window.chrome.webview.postMessage;
  const held = [];
  window.chrome.webview.postMessage = (text) => {
    if (!window.__journalFree && String(text).includes('"hjLoad"')) held.push(text);
    else post(text);
  };
  window.__freeJournal = () => {
    window.__journalFree = true;
    for (const text of held.splice(0)) post(text);
  };
}

describe('the settings panel', () => {
  test('before the journal has come, nothing can be changed: a write then would drop the start balance', () =>
    run({ time: '2026-06-16T12:00:00Z', journal: journal(), init: holdJournal }, async (page, app) => {
      const file = path.join(app.dataDir, 'journal.json');
      await waitFor(async () => (await page.locator('#nextEv').textContent()) !== '', { what: 'the news' });
      await page.click('#alertsBtn');
      assert.equal(await page.locator('#al input').count() > 0, true);
      assert.equal(await page.locator('#al input:not(:disabled)').count(), 0);
      assert.equal(await page.evaluate(() => document.activeElement.className), 'alcard');

      await page.evaluate(() => window.__freeJournal());
      const box = (name) => page.locator('#al').getByRole('checkbox', { name, exact: true });
      await waitFor(async () => box('CPI').isEnabled(), { what: 'the boxes enabled' });
      // The panel drawn again keeps the focus inside: Escape still reaches it.
      assert.equal(await page.evaluate(() => document.activeElement.dataset.set), 'on');
      await box('CPI').check();
      const stored = () => JSON.parse(fs.readFileSync(file, 'utf8')).settings;
      await waitFor(() => stored().alerts, { what: 'the settings written' });
      assert.deepEqual(stored(), { startBal: 1000, alerts: { muted: ['cpi'] } });
    }));


  test('an older settings document reads as the defaults; each change is written and handed over', () =>
    run({ time: '2026-06-16T12:00:00Z', journal: journal() }, async (page, app) => {
      const file = path.join(app.dataDir, 'journal.json');
      await waitFor(() => lastPlan(app), { what: 'the first plan' });
      assert.deepEqual(lastPlan(app).map((a) => [hm(a.at), a.keys.length]), [['12:25:00', 2], ['12:30:00', 2], ['14:25:00', 1],
        ['14:30:00', 1]]);
      await waitFor(async () => (await page.locator('#nextAlert').textContent()) === 'هشدار: ۵ دقیقه قبل و هنگام انتشار',
        { what: 'the countdown\'s line' });

      await page.click('#alertsBtn');
      const box = (name) => page.locator('#al').getByRole('checkbox', { name, exact: true });
      assert.equal(await page.evaluate(() => document.activeElement.dataset.set), 'on');
      await box('۵ دقیقه قبل').uncheck();
      await box('۳۰ دقیقه قبل').check();
      await box('خبرهای با اهمیت متوسط را هم هشدار بده').check();
      await box('CPI').check();
      assert.equal(await page.evaluate(() => document.activeElement.value), 'cpi');
      const stored = () => JSON.parse(fs.readFileSync(file, 'utf8')).settings;
      await waitFor(() => stored().alerts && stored().alerts.muted, { what: 'the settings written' });
      assert.deepEqual(stored(), { startBal: 1000, alerts: { leads: [30], medium: true, muted: ['cpi'] } });
      // CPI muted; Retail Sales (medium) and Powell remain, 30 minutes before and at the release.
      assert.deepEqual(lastPlan(app).map((a) => [hm(a.at), a.title]), [
        ['12:30:00', 'منتشر شد: Retail Sales m/m'],
        ['14:00:00', '۳۰ دقیقه تا Fed Chair Powell Speaks'],
        ['14:30:00', 'منتشر شد: Fed Chair Powell Speaks'],
      ]);
      assert.equal(await page.locator('#nextAlert').textContent(), 'هشدار این نوع خبر: خاموش');

      // Off: every other box is off too, nothing is planned, the countdown says so.
      await box('هشدارها روشن باشد').uncheck();
      assert.equal(await page.locator('#al input:disabled').count(), await page.locator('#al input').count() - 1);
      await waitFor(() => stored().alerts.on === false, { what: 'alerts off written' });
      assert.deepEqual(lastPlan(app), []);
      assert.equal(await page.locator('#nextAlert').textContent(), 'هشدار: خاموش');

      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#al').isHidden(), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'alertsBtn');
      // The countdown's line opens the panel too.
      await page.click('#nextAlert');
      assert.equal(await page.locator('#al').isVisible(), true);
    }));
});
