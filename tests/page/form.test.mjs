// The journal form in Chromium with the real host behind the facade: autosave,
// the save chain, the result and prompt rules, and that no day's edit is lost
// or written under another day.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pageWithInsides, useBrowser, waitFor, withApp, journalReady } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, { time: '2026-06-15T09:00:00Z', ...options },
  (app) => fn(app.page, app));


const journalPath = (app) => path.join(app.dataDir, 'journal.json');
const onDisk = (app) => (fs.existsSync(journalPath(app)) ? JSON.parse(fs.readFileSync(journalPath(app), 'utf8')) : {});
const waitDisk = (app, what, check) => waitFor(() => check(onDisk(app)), { what });
const status = (page) => page.evaluate(() => {
  const s = document.getElementById('jst');
  return s.textContent + '|' + s.className;
});
const saves = (app) => app.bridge.methods().filter((m) => m === 'hjSave').length;
/** Lets the page run what the host has answered so far, on the paused clock. */
const drain = (page, app) => app.settled().then(() => page.evaluate(() => window.__page.saving));

describe('autosave', () => {
  test('900 ms after the last change the day is written as the exact document', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      await page.type('#txt', 'ستاپ خوب\n<b>&');
      await page.type('#pnl', '۱۲,۵');
      assert.equal(await status(page), 'در حال نوشتن…|st');
      await page.clock.runFor(899);
      assert.equal(saves(app), 0);
      await page.clock.runFor(1);
      await waitDisk(app, 'the day on disk', (j) => j['j-2026-06-15']);
      const doc = onDisk(app)['j-2026-06-15'];
      assert.deepEqual(Object.keys(doc), ['date', 'text', 'result', 'resultBy', 'pnl', 'net', 'imgs', 'updated']);
      assert.deepEqual({ ...doc, updated: undefined }, {
        date: '2026-06-15', text: 'ستاپ خوب\n<b>&', result: 'win', resultBy: 'pnl', pnl: 12.5, net: null, imgs: [],
        updated: undefined,
      });
      assert.equal(doc.updated, '2026-06-15T09:00:00.900Z');
      // The file holds the text laid out by the host, script characters escaped.
      assert.match(fs.readFileSync(journalPath(app), 'utf8'), /"text": "ستاپ خوب\\n\\u003cb\\u003e\\u0026"/);
      await waitFor(async () => (await status(page)) === 'ذخیره شد|st ok', { what: 'the saved text' });
      // The calendar shows the entry already.
      assert.ok(await page.locator('#grid [data-k="2026-06-15"]').evaluate((b) => b.classList.contains('win')));
    }));

  test('a day switch within 900 ms writes the first day under its own key and fills the second', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      await page.type('#txt', 'روز اول');
      await page.click('#grid [data-k="2026-06-16"]');
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
      await waitDisk(app, 'the first day on disk', (j) => j['j-2026-06-15']);
      await drain(page, app);
      assert.deepEqual(Object.keys(onDisk(app)), ['j-2026-06-15']);
      assert.equal(onDisk(app)['j-2026-06-15'].text, 'روز اول');
      // Its success is not shown on the second day.
      assert.equal(await status(page), '|st');
      await page.clock.runFor(2000);
      assert.equal(saves(app), 1);
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
    }));

  test('the result follows the P&L while the P&L chose it; a clicked result stays the user\'s', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      // The chosen result as shown, and as a screen reader is told it: the two must agree.
      const chosen = async () => {
        const { on, pressed } = await page.evaluate(() => ({
          on: [...document.querySelectorAll('#seg button.on')].map((b) => b.dataset.v).join(),
          pressed: [...document.querySelectorAll('#seg button[aria-pressed="true"]')].map((b) => b.dataset.v).join(),
        }));
        assert.equal(pressed, on, 'aria-pressed marks the result shown');
        return on;
      };
      const click = (v) => page.click(`#seg [data-v="${v}"]`);
      // Each row: what is done, then the result shown.
      const steps = [
        [() => page.fill('#pnl', '-50'), 'loss'],
        [() => page.fill('#pnl', '80'), 'win'],
        [() => page.fill('#pnl', '0'), 'be'],
        [() => page.fill('#pnl', ''), ''],
        [() => page.fill('#pnl', 'abc'), ''],
        [() => page.fill('#pnl', '-5'), 'loss'],
        // Clicked, it is the user's: the P&L no longer moves it, nor clears it.
        [() => click('none'), 'none'],
        [() => page.fill('#pnl', '12'), 'none'],
        [() => page.fill('#pnl', ''), 'none'],
        // Cleared by a click, nothing is chosen: the P&L chooses again.
        [() => click('none'), ''],
        [() => page.fill('#pnl', '7'), 'win'],
        [() => click('loss'), 'loss'],
        [() => page.fill('#pnl', '9'), 'loss'],
      ];
      for (const [i, [act, want]] of steps.entries()) {
        await act();
        assert.equal(await chosen(), want, 'step ' + i);
      }
      // Who chose it is stored with the day, so it holds after a restart.
      await click('loss');
      assert.equal(await chosen(), '');
      await page.fill('#pnl', '-3');
      await page.clock.runFor(900);
      await waitDisk(app, 'the P&L\'s result', (j) => j['j-2026-06-15'] && j['j-2026-06-15'].resultBy === 'pnl' &&
        j['j-2026-06-15'].result === 'loss');
    }));

  test('across a restart: a stored result follows its P&L when the P&L chose it, or when an older entry\'s result agrees with the sign', async () => {
    const cases = [
      { entry: { result: 'loss', resultBy: 'pnl', pnl: -50 }, want: 'win' },
      { entry: { result: 'loss', resultBy: 'user', pnl: -50 }, want: 'loss' },
      // Stored before the mark: a result that agrees with the P&L's sign follows it, one that disagrees stays.
      { entry: { result: 'loss', pnl: -50 }, want: 'win' },
      { entry: { result: 'none', pnl: -50 }, want: 'none' },
      { entry: { result: 'win', pnl: null }, want: 'win' },
    ];
    for (const c of cases) {
      const doc = { date: '2026-06-15', text: '', net: null, imgs: [], updated: '2026-06-14T10:00:00.000Z', ...c.entry };
      await withPage({ journal: JSON.stringify({ 'j-2026-06-15': doc }), boot: true }, async (page) => {
        await waitFor(() => page.evaluate(() => !document.getElementById('pnl').disabled), { what: 'the journal' });
        await page.fill('#pnl', '80');
        const shown = await page.evaluate(() => [...document.querySelectorAll('#seg button.on')].map((b) => b.dataset.v).join());
        assert.equal(shown, c.want, JSON.stringify(c.entry));
      });
    }
  });

  test('prompts append at the end with one line feed and leave the caret at the end', () =>
    withPage({}, async (page) => {
      await journalReady(page);
      await page.click('#prompts [data-t="ستاپ: "]');
      assert.equal(await page.$eval('#txt', (el) => el.value), 'ستاپ: ');
      await page.fill('#txt', 'سود');
      // The caret at the start: the prompt still goes at the end.
      await page.evaluate(() => getSelection().collapse(document.getElementById('txt'), 0));
      await page.click('#prompts [data-t="ورود: "]');
      const box = await page.evaluate(() => {
        const t = document.getElementById('txt');
        const sel = getSelection();
        const after = document.createRange();
        after.selectNodeContents(t);
        after.setStart(sel.focusNode, sel.focusOffset);
        return { value: t.value, collapsed: sel.isCollapsed, after: after.toString(), focused: document.activeElement === t };
      });
      // The caret after the last character.
      assert.deepEqual(box, { value: 'سود\nورود: ', collapsed: true, after: '', focused: true });
      assert.equal(await status(page), 'در حال نوشتن…|st');
    }));

  test('the save button writes an untouched day; page hide flushes a pending edit', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      await page.click('#saveBtn');
      await waitDisk(app, 'the untouched day', (j) => j['j-2026-06-15']);
      assert.deepEqual({ ...onDisk(app)['j-2026-06-15'], updated: 0 },
        { date: '2026-06-15', text: '', result: '', pnl: null, net: null, imgs: [], updated: 0 });

      await page.click('#grid [data-k="2026-06-17"]');
      await page.type('#net', '-3');
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
      await waitDisk(app, 'the flushed day', (j) => j['j-2026-06-17']);
      assert.equal(onDisk(app)['j-2026-06-17'].net, -3);
    }));
});

describe('the cash flow', () => {
  test('is stored after the day\'s other members, only for a day that has had one, and never moves the result', async () => {
    // A day's document in the stored order: `resultBy` in its place when given, `cash` last.
    const old = (date, rest = {}) => JSON.parse(JSON.stringify({ date, text: 'قدیمی', result: '', resultBy: undefined, pnl: null,
      net: null, imgs: [], updated: '2026-06-01T10:00:00.000Z', ...rest }));
    const stored = {
      'j-2026-06-01': old('2026-06-01'),
      'j-2026-06-02': old('2026-06-02', { result: 'loss', resultBy: 'pnl', pnl: -50 }),
      'j-2026-06-03': old('2026-06-03', { cash: -300 }),
      'j-2026-06-04': old('2026-06-04', { cash: null }),
      'j-2026-06-05': old('2026-06-05'),
      'j-2026-06-06': old('2026-06-06'),
      'j-2026-06-08': old('2026-06-08'),
    };
    const save = () => page.click('#saveBtn');
    let page;
    // Each row: the day, what is done on it, then the document on disk without its new stamp. The cash
    // field shows the day's stored figure, or nothing.
    const cases = [
      { what: 'an older day saved untouched is written as it was', key: '2026-06-01', act: save, want: old('2026-06-01') },
      { what: 'an older day with a new text gets no cash member', key: '2026-06-05',
        act: async () => { await page.fill('#txt', 'تازه'); await save(); }, want: old('2026-06-05', { text: 'تازه' }) },
      { what: 'a deposit goes last', key: '2026-06-06',
        act: async () => { await page.fill('#cash', '۱٬۲۵۰'); await save(); }, want: old('2026-06-06', { cash: 1250 }) },
      { what: 'a cash flow typed and taken out again before the save leaves none', key: '2026-06-08',
        act: async () => { await page.fill('#cash', '12'); await page.fill('#cash', ''); await save(); }, want: old('2026-06-08') },
      { what: 'a deposit does not move the result its P&L chose', key: '2026-06-02',
        act: async () => { await page.fill('#cash', '1000'); await save(); },
        want: old('2026-06-02', { result: 'loss', resultBy: 'pnl', pnl: -50, cash: 1000 }) },
      { what: 'an emptied cash field is stored as null, as an emptied P&L', key: '2026-06-03', shows: '-300',
        act: async () => { await page.fill('#cash', ''); await save(); }, want: old('2026-06-03', { cash: null }) },
      { what: 'a null cash flow stays null through another edit', key: '2026-06-04',
        act: async () => { await page.fill('#txt', 'دیگر'); await save(); }, want: old('2026-06-04', { text: 'دیگر', cash: null }) },
      { what: 'typed just before the window closes, it is written by the close step', key: '2026-06-05',
        act: async () => { await page.fill('#cash', '(40)'); await page.evaluate(() => window.__hjBeforeClose()); },
        want: old('2026-06-05', { text: 'تازه', cash: -40 }) },
    ];
    await withPage({ journal: JSON.stringify(stored), boot: true }, async (p, app) => {
      page = p;
      await waitFor(() => page.evaluate(() => !document.getElementById('cash').disabled), { what: 'the journal' });
      for (const c of cases) {
        await page.click(`#grid [data-k="${c.key}"]`);
        assert.equal(await page.inputValue('#cash'), c.shows || '', c.what + ': the field filled');
        const before = saves(app);
        await c.act();
        await waitFor(() => saves(app) > before, { what: 'the save of ' + c.key });
        await drain(page, app);
        const doc = onDisk(app)['j-' + c.key];
        assert.notEqual(doc.updated, c.want.updated, c.what + ': a new stamp');
        assert.equal(JSON.stringify({ ...doc, updated: c.want.updated }), JSON.stringify(c.want), c.what);
      }
    });
  });

  test('is enabled and disabled with the journal, as the other figures are', () =>
    withPage({}, async (page) => {
      const enabled = () => page.evaluate(() => ['pnl', 'net', 'cash'].map((id) => !document.getElementById(id).disabled));
      assert.deepEqual(await enabled(), [false, false, false]);
      await journalReady(page);
      assert.deepEqual(await enabled(), [true, true, true]);
      await page.evaluate(() => { window.__page.st.jReady = false; window.__page.renderDay(); });
      assert.deepEqual(await enabled(), [false, false, false]);
    }));
});

describe('no edit is lost or crossed', () => {
  test('a failed write stays pending; a later flush stores it and the new day, each with its own text', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      // A folder where the host writes its temporary file makes every save fail.
      const blocker = journalPath(app) + '.tmp';
      fs.mkdirSync(blocker);
      await page.type('#txt', 'متن روز اول');
      await page.clock.runFor(900);
      await waitFor(async () => (await status(page)).endsWith('|st err'), { what: 'the failure text' });
      assert.equal(await status(page), 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.|st err');

      await page.click('#grid [data-k="2026-06-16"]');
      await page.type('#txt', 'متن روز دوم');
      await page.clock.runFor(900);
      await drain(page, app);
      assert.equal(await status(page), 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.|st err');
      assert.ok(!fs.existsSync(journalPath(app)));

      fs.rmdirSync(blocker);
      await page.type('#txt', '!');
      await page.clock.runFor(900);
      await waitDisk(app, 'both days', (j) => j['j-2026-06-15'] && j['j-2026-06-16']);
      await drain(page, app);
      const disk = onDisk(app);
      assert.equal(disk['j-2026-06-15'].text, 'متن روز اول');
      assert.equal(disk['j-2026-06-16'].text, 'متن روز دوم!');
      assert.equal(disk['j-2026-06-15'].date, '2026-06-15');
      assert.equal(await status(page), 'ذخیره شد|st ok');

      await page.click('#grid [data-k="2026-06-15"]');
      assert.equal(await page.$eval('#txt', (el) => el.value), 'متن روز اول');
    }));

  test('a failed day keeps its warning through news and is tried again by itself: on a timer, on news, on "online"', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      const blocker = journalPath(app) + '.tmp';
      const failed = 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.|st err';
      const newsSnapshot = () => page.evaluate(() => window.__page.onNews({ docs: [], metadata: { fromCache: false } }));
      const ways = [
        { name: 'the timer', retry: () => page.clock.runFor(15000) },
        { name: 'news', retry: newsSnapshot },
        { name: '"online"', retry: () => page.evaluate(() => window.dispatchEvent(new Event('online'))) },
      ];
      for (const [i, way] of ways.entries()) {
        fs.mkdirSync(blocker);
        await page.type('#txt', 'روز ' + i + ' ');
        await page.clock.runFor(900);
        await waitFor(async () => (await status(page)) === failed, { what: 'the failure text' });
        // News arriving while the disk still refuses: the warning stays.
        await newsSnapshot();
        await drain(page, app);
        assert.equal(await status(page), failed, way.name);
        fs.rmdirSync(blocker);
        await way.retry();
        await waitDisk(app, 'the retried day after ' + way.name, (j) => j['j-2026-06-15'] && j['j-2026-06-15'].text.includes('روز ' + i));
        await drain(page, app);
        assert.equal(await status(page), 'ذخیره شد|st ok', way.name);
        await page.click('#grid [data-k="2026-06-15"]');
        await page.focus('#txt');
        await page.keyboard.press('End');
      }
    }));

  test('no refill touches the field being typed in: a half-typed figure goes on as typed', () =>
    withPage({}, async (page, app) => {
      await journalReady(page);
      const refills = {
        news: () => page.evaluate(() => window.__page.onNews({ docs: [], metadata: { fromCache: false } })),
        journal: () => page.evaluate(() => window.__page.onJournal({ docs: [], metadata: { fromCache: false } })),
      };
      const cases = [
        { field: '#pnl', first: '12,', rest: '5', key: 'pnl', want: 12.5 },
        { field: '#pnl', first: '-', rest: '40', key: 'pnl', want: -40 },
        { field: '#net', first: '7.', rest: '25', key: 'net', want: 7.25 },
        { field: '#cash', first: '-', rest: '300', key: 'cash', want: -300 },
        { field: '#txt', first: 'نیمه', rest: ' تمام', key: 'text', want: 'نیمه تمام' },
      ];
      for (const [name, refill] of Object.entries(refills)) {
        for (const c of cases) {
          await page.fill(c.field, '');
          await page.click(c.field);
          await page.keyboard.type(c.first);
          // A pause in typing: the autosave writes, then new data arrives.
          await page.clock.runFor(900);
          await drain(page, app);
          await refill();
          assert.equal(await page.$eval(c.field, (el) => el.value), c.first, `${name}: ${c.field} ${c.first}`);
          await page.keyboard.type(c.rest);
          await page.clock.runFor(900);
          await waitDisk(app, `${c.key} after ${name}`, (j) => j['j-2026-06-15'] && j['j-2026-06-15'][c.key] === c.want);
        }
      }
    }));

  test('before the facade is known a day switch keeps the edit for its own day', () =>
    withPage({}, async (page, app) => {
      await page.evaluate(() => {
        window.__page.st.jReady = true;
        window.__page.renderDay();
      });
      await page.type('#txt', 'پیش از اتصال');
      await page.click('#grid [data-k="2026-06-16"]');
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
      await page.evaluate(async () => {
        const p = window.__page;
        p.st.db = await window.claude.use('db');
        p.st.uid = 'local';
        p.flushSave();
      });
      await waitDisk(app, 'the day typed before the facade', (j) => j['j-2026-06-15']);
      assert.equal(onDisk(app)['j-2026-06-15'].text, 'پیش از اتصال');
      assert.equal(onDisk(app)['j-2026-06-16'], undefined);
    }));
});
