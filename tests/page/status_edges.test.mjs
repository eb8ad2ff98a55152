// Edges of the weekly export and of the two status lines, with the real host
// behind the page: a day at the end of year 9999 in the export or its kept
// weeks leaves the page running, a failed export's warning stays until the
// export is asked again, and a failed day stored by its retry while another
// day is shown takes the failure text away.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fixture, journalReady, pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';

const shim = useBrowser(fixture('shim-page.html'));
const full = useBrowser(pageWithInsides());

const ev = (d, t, n) => ({ d, n, t, i: 'h', a: null, f: null, p: null, u: null });
const exportRow = (date, title) => ({ title, country: 'USD', date, impact: 'High', forecast: '', previous: '' });

/** Subscribes to the news, keeping which snapshots came (from the cache or not) and every warning. */
async function subscribe(app) {
  await app.page.evaluate(async () => {
    window.__snaps = [];
    window.__status = [];
    window.__hjNewsStatus = (cls, txt) => window.__status.push([cls, txt]);
    const db = await window.claude.use('db');
    db.collection('news').onSnapshot((s) => {
      window.__snaps.push({ fromCache: s.metadata.fromCache, ids: s.docs.map((d) => d.id) });
    });
  });
}

/** Whether the page runs a script within `ms`: a page stuck in a loop never does. */
const answers = (page, ms) => Promise.race([page.evaluate(() => true),
  new Promise((resolve) => setTimeout(() => resolve(false), ms))]);

describe('weekly export: a week at the end of year 9999 does not stop the page', () => {
  // The months a week touches are walked by key; after "9999-12" comes
  // "+010000", which sorts before "9999-12", and the walk starts over at 1910.
  const cases = [
    { name: 'a row of the download dated in December 9999',
      options: { weekly: () => ({ status: 200, body: JSON.stringify([
        exportRow('2026-12-16T08:30:00-05:00', 'CPI m/m'), exportRow('9999-12-20T08:30:00', 'Far Away')]) }) } },
    { name: 'a kept week of the news cache in December 9999',
      options: { newsCache: JSON.stringify({
        '2026-12': { month: '2026-12', updated: '2026-12-15T10:00:00.000Z', events: [ev('2026-12-16', '08:30', 'CPI m/m')] },
        'weekly-export': [{ tried: 0, next: 0, refused: 0,
          weeks: [{ from: '9999-12-19', to: '9999-12-25', at: '2026-12-01T00:00:00.000Z', events: [] }] }],
      }) } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await withApp(shim.browser, shim.html, { time: '2026-12-15T12:00:00Z', ...c.options }, async (app) => {
        await subscribe(app);
        // Ample time for the cache and the downloads, all served at once.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        assert.ok(await answers(app.page, 5000), 'the page still runs scripts');
        const snaps = await app.page.evaluate(() => window.__snaps);
        assert.ok(snaps.some((s) => s.ids.includes('2026-12')), 'December 2026 is shown');
      });
    });
  }
});

describe('status: a failed export is not reported fresh until something is', () => {
  test('news from the export alone: the retry a minute later, which cannot ask the export, leaves the warning', async () => {
    const cached = { '2026-12': { month: '2026-12', updated: '2026-12-15T10:00:00.000Z', events: [ev('2026-12-16', '08:30', 'CPI m/m')] } };
    await withApp(shim.browser, shim.html, {
      time: '2026-12-15T12:00:00Z', newsCache: JSON.stringify(cached), weekly: () => ({ status: 503, body: '' }),
    }, async (app) => {
      await subscribe(app);
      await waitFor(() => app.page.evaluate(() => window.__status.length === 1), { what: 'the warning' });
      await app.settled();
      const firstRefresh = app.log.primary.length;
      await app.page.clock.runFor(61000);
      // Every file of the retry answered (404), then time for the page to take the answers in.
      await waitFor(() => app.log.primary.length === 2 * firstRefresh, { what: 'the retry' });
      await app.settled();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      // The export was asked once and failed; the feed has nothing (404s). No
      // snapshot may come that sets the page's status to "updated".
      assert.equal(app.log.weekly.length, 1);
      const snaps = await app.page.evaluate(() => window.__snaps);
      assert.deepEqual(snaps.map((s) => s.fromCache), [true]);
    });
  });
});

describe('journal status after a retry', () => {
  const FAILED = 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.|st err';
  const status = (page) => page.evaluate(() => {
    const s = document.getElementById('jst');
    return s.textContent + '|' + s.className;
  });
  test('a failed day stored by its retry while another day is shown takes the failure text away', () =>
    withApp(full.browser, full.html, { time: '2026-06-15T09:00:00Z' }, async (app) => {
      const { page } = app;
      await journalReady(page);
      const journal = path.join(app.dataDir, 'journal.json');
      // A folder where the host writes its temporary file makes every save fail.
      fs.mkdirSync(journal + '.tmp');
      await page.type('#txt', 'first day');
      await page.clock.runFor(900);
      await waitFor(async () => (await status(page)) === FAILED, { what: 'the failure text' });
      await page.click('#grid [data-k="2026-06-16"]');
      fs.rmdirSync(journal + '.tmp');
      await page.clock.runFor(15000);
      await waitFor(() => fs.existsSync(journal) && JSON.parse(fs.readFileSync(journal, 'utf8'))['j-2026-06-15'],
        { what: 'the retried day on disk' });
      await app.settled();
      await page.evaluate(() => window.__page.saving);
      assert.equal(await page.evaluate(() => window.__page.failing.size), 0);
      assert.notEqual(await status(page), FAILED);
    }));
});
