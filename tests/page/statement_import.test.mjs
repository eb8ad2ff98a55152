// The import from a MetaTrader statement in Chromium, over the real host: the
// page reads each fixture's rows as the node tests do, the server's clock is
// asked once and kept in the settings document, the preview, both modes,
// importing twice, failed writes during an apply, refused and hostile
// statements, drops on the window (files, and the Linux window's addresses
// read through the host), and a report of 200,000 deals.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { jpegOfSize } from '../bench/payloads.mjs';
import { imgsOnDisk, onDisk, pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';
import { LANGUAGES, STATEMENTS, bigStatement, fixtureRows, fixtureText, languageReport, reportBytes } from './statement_fixtures.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, { time: '2026-06-15T09:00:00Z', boot: true, ...options },
  (app) => fn(app.page, app));

const fa = (n) => new Intl.NumberFormat('fa-IR').format(n);
const saves = (app) => app.bridge.methods().filter((m) => m === 'hjSave').length;
const drain = (page, app) => app.settled().then(() => page.evaluate(() => window.__page.saving));

const day = (key, more) => ({ date: key, text: '', result: '', pnl: null, net: null, imgs: [], updated: '2024-03-20T10:00:00.000Z', ...more });
// The journal before the EUR statement (see statement.test.mjs for its days): a
// day with a note and a screenshot and no figures, a day the same as the
// statement, a day different from it, and settings with a member of another part.
const STORED = {
  settings: { startBal: 1000, theme: 'dark' },
  'j-2024-03-04': day('2024-03-04', { text: 'یادداشت روز', imgs: ['20240304-1.jpg'] }),
  'j-2024-03-06': day('2024-03-06', { result: 'win', resultBy: 'user', pnl: -30.6, net: -35.95 }),
  'j-2024-03-07': day('2024-03-07', { text: 'دستی', result: 'win', pnl: 90, net: 89 }),
};

/** Opens the dialog from the header and waits for the journal to be ready. */
async function openDialog(page) {
  await waitFor(() => page.evaluate(() => window.__page.st.jReady), { what: 'the journal' });
  await page.click('#mtBtn');
  await page.waitForSelector('#mt:not([hidden]) .mtcard');
}

/** Chooses a fixture through the dialog's file input. */
const choose = (page, name) => page.setInputFiles('#mtFile', path.join(STATEMENTS, name));

/** The preview's days: date key to [state, the statement's three figures, the journal's three]. */
const shownDays = (page) => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#mt .mtdays tbody tr')]
  .map((tr) => {
    const cells = [...tr.cells].map((c) => c.textContent);
    return [tr.dataset.k, [cells[7], ...cells.slice(1, 7)]];
  })));

const statusLine = (page) => page.textContent('#mt .mtstatus');
const applyButton = (page) => page.evaluate(() => {
  const b = document.querySelector('#mt [data-act="apply"]');
  return b ? { text: b.textContent, disabled: b.disabled } : null;
});

/** Answers the clock's question with the rule named. */
async function answerClock(page, rule) {
  await page.waitForSelector('#mt .mtclock');
  await page.check(`#mt input[name="mtClock"][value="${rule}"]`);
  await page.click('#mt [data-act="clock"]');
  await page.waitForSelector('#mt .mtpreview');
}

test('the page reads each fixture\'s rows as the node tests do', () => withPage({ boot: false }, async (page) => {
  const texts = [...fs.readdirSync(STATEMENTS).map((name) => [name, fixtureText(name)]),
    ...LANGUAGES.map((l) => ['report in ' + l.lang, languageReport(l)])];
  for (const [name, text] of texts) {
    const rows = await page.evaluate((t) => window.__page.statementRows(t), text);
    assert.deepEqual(rows, fixtureRows(text), name);
  }
}));

describe('preview and apply', () => {
  test('the clock asked once and kept, the preview, fill, then overwrite, then the same file again writing nothing', () =>
    withPage({ journal: JSON.stringify(STORED) }, async (page, app) => {
      await openDialog(page);
      await choose(page, 'mt5-eur.htm');
      // The rule most brokers use is offered first; the answer goes into the settings document with its other members.
      assert.equal(await page.isChecked('#mt input[name="mtClock"][value="ny7"]'), true);
      await answerClock(page, 'ny7');
      await drain(page, app);
      assert.deepEqual(onDisk(app).settings, { startBal: 1000, theme: 'dark', serverClock: 'ny7' });

      const facts = await page.evaluate(() => [...document.querySelectorAll('#mt .mtrow')].map((r) => r.textContent));
      for (const part of ['51234567', 'Fictive-Markets-Server', 'EUR', 'credit 1', 'نیویورک + ۷ ساعت', '۱۲', '2024-03-01', '2024-03-12'])
        assert.ok(facts.some((f) => f.includes(part)), part + ' in ' + facts.join(' | '));
      const dash = '—';
      assert.deepEqual(await shownDays(page), {
        '2024-03-01': ['جدید', dash, dash, '+10,000.00$', dash, dash, dash],
        '2024-03-04': ['جدید', '+92.10$', '+86.85$', dash, dash, dash, dash],
        '2024-03-06': ['یکسان', '-30.60$', '-35.95$', dash, '-30.60$', '-35.95$', dash],
        '2024-03-07': ['متفاوت', '+96.00$', '+95.30$', dash, '+90.00$', '+89.00$', dash],
        '2024-03-08': ['جدید', '0.00$', '-1.00$', '-1,500.00$', dash, dash, dash],
        '2024-03-09': ['جدید', '-45.25$', '-46.25$', dash, dash, dash, dash],
        '2024-03-11': ['جدید', '+60.40$', '+49.90$', dash, dash, dash, dash],
        '2024-03-12': ['جدید', '-20.00$', '-24.60$', dash, dash, dash, dash],
      });
      // A euro account: nothing is written until the user takes the figures as dollars.
      assert.deepEqual(await applyButton(page), { text: 'نوشتن ' + fa(6) + ' روز', disabled: true });
      await page.check('#mtDollars');
      assert.deepEqual(await applyButton(page), { text: 'نوشتن ' + fa(6) + ' روز', disabled: false });

      const before = saves(app);
      await page.click('#mt [data-act="apply"]');
      await waitFor(async () => (await statusLine(page)) === fa(6) + ' روز نوشته شد.', { what: 'the outcome' });
      assert.equal(saves(app) - before, 6, 'a write per day');
      const disk = onDisk(app);
      // The note and the screenshot stay; the result follows the net's sign.
      assert.deepEqual({ ...disk['j-2024-03-04'], updated: 0 },
        { date: '2024-03-04', text: 'یادداشت روز', result: 'win', pnl: 92.1, net: 86.85, imgs: ['20240304-1.jpg'], updated: 0 });
      assert.deepEqual({ ...disk['j-2024-03-01'], updated: 0 },
        { date: '2024-03-01', text: '', result: '', pnl: null, net: null, imgs: [], updated: 0, cash: 10000 });
      assert.equal(disk['j-2024-03-08'].result, 'loss');
      assert.equal(disk['j-2024-03-08'].cash, -1500);
      assert.deepEqual(disk['j-2024-03-06'], STORED['j-2024-03-06'], 'the same day is not written');
      assert.deepEqual(disk['j-2024-03-07'], STORED['j-2024-03-07'], 'filling leaves a different day alone');
      const marks = await shownDays(page);
      assert.equal(marks['2024-03-04'][0], 'نوشته شد');
      assert.equal(marks['2024-03-07'][0], 'متفاوت');
      // The journal's balance now counts the statement's days.
      assert.equal(await page.textContent('#balNow'), '9,617.95$');

      await page.check('#mt input[name="mtMode"][value="overwrite"]');
      assert.deepEqual(await applyButton(page), { text: 'نوشتن ' + fa(1) + ' روز', disabled: false });
      await page.click('#mt [data-act="apply"]');
      await waitFor(async () => (await statusLine(page)) === fa(1) + ' روز نوشته شد.', { what: 'the overwrite' });
      // The figures are the statement's; the note and the result the user had stay.
      assert.deepEqual({ ...onDisk(app)['j-2024-03-07'], updated: 0 },
        { date: '2024-03-07', text: 'دستی', result: 'win', pnl: 96, net: 95.3, imgs: [], updated: 0 });

      // The same statement again: no question, every day the same, nothing to write in either mode.
      const written = saves(app);
      const file = fs.readFileSync(path.join(app.dataDir, 'journal.json'), 'utf8');
      await choose(page, 'mt5-eur.htm');
      await page.waitForSelector('#mt .mtpreview');
      assert.equal(await page.$('#mt .mtclock'), null);
      await page.check('#mtDollars');
      for (const mode of ['fill', 'overwrite']) {
        await page.check(`#mt input[name="mtMode"][value="${mode}"]`);
        assert.deepEqual(await applyButton(page), { text: 'در این حالت روزی برای نوشتن نیست.', disabled: true }, mode);
        assert.ok(Object.values(await shownDays(page)).every((d) => d[0] === 'یکسان'), mode);
      }
      await drain(page, app);
      assert.equal(saves(app), written);
      assert.equal(fs.readFileSync(path.join(app.dataDir, 'journal.json'), 'utf8'), file);
    }));

  test('the rule can be changed from the preview; the localised and the MT4 reports read', () =>
    withPage({ journal: JSON.stringify({ settings: { startBal: 1000, serverClock: 'utc' } }) }, async (page, app) => {
      await openDialog(page);
      await choose(page, 'mt5-ru.htm');
      await page.waitForSelector('#mt .mtpreview');
      assert.match(await page.textContent('#mt .mtclockused'), /UTC، بدون تغییر ساعت/);
      // UTC server: 23:55 on 11-05 is 03:25 on 11-06 in Tehran, as under New York + 7.
      assert.deepEqual(Object.keys(await shownDays(page)), ['2024-10-31', '2024-11-01', '2024-11-04', '2024-11-06']);
      // A USD account needs no word about dollars.
      assert.equal(await page.$('#mtDollars'), null);

      await page.click('#mt [data-act="change-clock"]');
      await page.check('#mt input[name="mtClock"][value="fixed"]');
      await page.selectOption('#mtOffset', '-420');
      await page.click('#mt [data-act="clock"]');
      await page.waitForSelector('#mt .mtpreview');
      // GMT-7: 18:30 on 11-01 is 01:30 UTC on 11-02, 05:00 in Tehran.
      assert.deepEqual(Object.keys(await shownDays(page)), ['2024-10-31', '2024-11-01', '2024-11-02', '2024-11-04', '2024-11-06']);
      assert.match(await page.textContent('#mt .mtclockused'), /UTC-07:00/);
      await drain(page, app);
      assert.equal(onDisk(app).settings.serverClock, 'fixed:-420');

      await choose(page, 'mt4-usd.htm');
      await page.waitForSelector('#mt .mtpreview');
      const days = await shownDays(page);
      assert.deepEqual(Object.keys(days), ['2025-01-02', '2025-01-04', '2025-01-06', '2025-01-08', '2025-01-10', '2025-01-11']);
      assert.deepEqual(days['2025-01-04'].slice(0, 3), ['جدید', '+300.00$', '+291.50$']);
      assert.match(await page.textContent('#mt .mtpreview'), /buy limit 1، credit 1/);
    }));
});

test('reports in the terminal\'s languages, saved as UTF-16 or UTF-8, read alike; a day kept with an empty net is the same as one without costs', () =>
  // 05-07 is kept with its P&L and no net: its net is its P&L, as the statement's, which has no costs that day.
  withPage({ journal: JSON.stringify({ settings: { serverClock: 'utc' }, 'j-2024-05-07': day('2024-05-07', { pnl: 3 }) }) },
    async (page) => {
      await openDialog(page);
      const dash = '—';
      const want = (fee) => ({
        '2024-05-02': ['جدید', '0.00$', '-0.50$', '+1,000.00$', dash, dash, dash],
        '2024-05-03': ['جدید', '+12.30$', fee ? '+11.50$' : '+11.60$', dash, dash, dash, dash],
        '2024-05-06': ['جدید', '-4.00$', '-6.00$', dash, dash, dash, dash],
        '2024-05-07': ['یکسان', '+3.00$', '+3.00$', dash, '+3.00$', '+3.00$', dash],
        '2024-05-08': ['جدید', dash, dash, '-200.00$', dash, dash, dash],
      });
      for (const l of LANGUAGES) {
        for (const encoding of ['utf-16', 'utf-8']) {
          const what = l.lang + ' ' + encoding;
          await page.setInputFiles('#mtFile', { name: `report-${l.lang}.htm`, mimeType: 'text/html',
            buffer: reportBytes(languageReport(l), encoding) });
          await waitFor(() => page.evaluate((account) => [...document.querySelectorAll('#mt .mtpreview .mtrow')]
            .some((r) => r.textContent.includes(account)), l.account), { what });
          assert.deepEqual(await shownDays(page), want(l.deals.length === 14), what);
          assert.equal(await statusLine(page), '', what);
        }
      }
    }));

test('the dialog keeps the keys: Tab stays inside, Escape leaves the clock\'s question, then the dialog, the focus back on its button', () =>
  withPage({ journal: JSON.stringify({ settings: { serverClock: 'utc' } }) }, async (page) => {
    await openDialog(page);
    await choose(page, 'mt4-usd.htm');
    await page.waitForSelector('#mt .mtpreview');
    const focusInside = () => page.evaluate(() => document.getElementById('mt').contains(document.activeElement));
    assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'apply');
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press(key);
        assert.ok(await focusInside(), key + ' ' + i);
      }
    }
    await page.click('#mt [data-act="change-clock"]');
    await page.waitForSelector('#mt .mtclock');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#mt .mtpreview');
    assert.match(await page.textContent('#mt .mtclockused'), /UTC، بدون تغییر ساعت/);
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#mt'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mtBtn');
    // The report behind it stayed closed: Escape was the dialog's.
    assert.equal(await page.isHidden('#report'), true);
  }));

test('a write that fails during an apply stays pending, shows, and is stored by the form\'s retry', () =>
  withPage({ journal: JSON.stringify({ settings: { startBal: 1000, serverClock: 'ny7' } }) }, async (page, app) => {
    await openDialog(page);
    await choose(page, 'mt4-usd.htm');
    await page.waitForSelector('#mt .mtpreview');
    await drain(page, app);
    // A folder where the host writes journal.json's next copy: every journal write fails.
    const blocker = path.join(app.dataDir, 'journal.json.tmp');
    fs.mkdirSync(blocker);
    await page.click('#mt [data-act="apply"]');
    await waitFor(async () => (await statusLine(page)) === fa(6) + ' روز هنوز ذخیره نشده؛ خودکار دوباره امتحان می‌شود.',
      { what: 'the failure' });
    assert.equal(await page.textContent('#jst'), 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.');
    assert.ok(Object.values(await shownDays(page)).every((d) => d[0] === 'در انتظار ذخیره'));
    assert.deepEqual(Object.keys(onDisk(app)), ['settings']);
    // The days stay in the page: the calendar and the balance show them meanwhile.
    assert.deepEqual(await page.evaluate(() => [...window.__page.failing].sort()),
      ['2025-01-02', '2025-01-03', '2025-01-06', '2025-01-08', '2025-01-10', '2025-01-11']);

    fs.rmdirSync(blocker);
    await page.clock.runFor(15000);
    await drain(page, app);
    await page.clock.runFor(1000);
    await waitFor(async () => (await statusLine(page)) === fa(6) + ' روز نوشته شد.', { what: 'the retry' });
    assert.ok(Object.values(await shownDays(page)).every((d) => d[0] === 'نوشته شد'));
    assert.deepEqual(Object.keys(onDisk(app)).sort(), ['j-2025-01-02', 'j-2025-01-03', 'j-2025-01-06', 'j-2025-01-08',
      'j-2025-01-10', 'j-2025-01-11', 'settings']);
    assert.equal(onDisk(app)['j-2025-01-08'].net, -54.55);
  }));

describe('refused and hostile statements', () => {
  const eur = fixtureText('mt5-eur-utf8.htm');
  const profitRow = fixtureRows(eur).findIndex((r) => r[1] === '1003') + 1;
  // A French report whose deals have a column more than the terminal's layouts.
  const french = LANGUAGES.find((l) => l.lang === 'fr');
  const wide = languageReport({ ...french, deals: [...french.deals, 'Coût'] });
  const wideRow = fixtureRows(wide).findIndex((r) => r[0] === 'Heure' && r[4] === 'Direction') + 1;
  const cases = [
    { what: 'a file that is no web page', name: 'notes.txt', text: 'hello',
      want: 'گزارش خوانده نشد: فقط فایل htm یا html گزارش متاتریدر خوانده می‌شود.' },
    { what: 'a web page that is no statement', name: 'page.html', text: '<table><tr><td>a</td><td>b</td></tr></table>',
      want: 'گزارش خوانده نشد: این فایل گزارش متاتریدر نیست.' },
    { what: 'a statement without its deals', name: 'r.htm', text: eur.slice(0, eur.indexOf('<b>Deals</b>')),
      want: 'گزارش خوانده نشد: جدول معاملات (Deals یا Closed Transactions) در گزارش پیدا نشد.' },
    { what: 'a profit that does not read, by its row', name: 'r.htm', text: eur.replace('<td>92.10</td>', '<td>92,10</td>'),
      want: `گزارش خوانده نشد: عدد «92,10» در ستون Profit ردیف ${fa(profitRow)} خوانده نشد.` },
    { what: 'a deals table whose columns cannot be told apart, by the names it has', name: 'r.htm', text: wide,
      want: `گزارش خوانده نشد: ستون‌های جدول معاملات (ردیف ${fa(wideRow)}) شناخته نشد: این جدول ${fa(15)} ستون دارد ` +
        `(${[...french.deals, 'Coût'].join('، ')})، ولی جدول معاملات متاتریدر سیزده یا چهارده ستون دارد.` },
  ];
  for (const c of cases) {
    test(c.what, () => withPage({}, async (page) => {
      await openDialog(page);
      await page.setInputFiles('#mtFile', { name: c.name, mimeType: 'text/html', buffer: Buffer.from(c.text) });
      await waitFor(async () => (await statusLine(page)) === c.want, { what: c.want });
      assert.equal(await page.$('#mt .mtpreview'), null);
    }));
  }

  // Files that are no statement, made in the page, their reading counted: each is refused once its start is read,
  // never parsed whole, whatever its size.
  for (const { what, kind, size: mb, most } of [
    { what: '50 MB of junk without a row', kind: 'junk', size: 50, most: 10 },
    { what: 'a 30 MB page of one long titled table', kind: 'table', size: 30, most: 5 },
  ]) {
    test(`${what} is refused once its start is read, never parsed whole`, () => withPage({}, async (page) => {
      await openDialog(page);
      const size = await page.evaluate(([k, megabytes]) => {
        const bytes = megabytes * 1024 * 1024;
        let file;
        if (k === 'junk') {
          file = new File([new Uint8Array(bytes).fill(0x61)], 'junk.htm');
        } else {
          const head = '<html><body><table><tr><th colspan="4">Inventory</th></tr><tr><th>Item</th><th>Count</th><th>Price</th>'
            + '<th>Note</th></tr>\n';
          const rows = '<tr><td>item</td><td>12</td><td>1.00</td><td>a note about the item</td></tr>\n'.repeat(1000);
          const parts = [head];
          for (let at = head.length; at < bytes; at += rows.length) parts.push(rows);
          file = new File(parts, 'inventory.html');
        }
        const slice = file.slice.bind(file);
        window.__read = 0;
        file.slice = (from, to) => {
          const part = slice(from, to);
          window.__read += part.size;
          return part;
        };
        window.__page.openImport(file);
        return file.size;
      }, [kind, mb]);
      await waitFor(async () => (await statusLine(page)) === 'گزارش خوانده نشد: این فایل گزارش متاتریدر نیست.', { what: 'the refusal' });
      const read = await page.evaluate(() => window.__read);
      assert.ok(size >= mb * 1024 * 1024 && read < most * 1024 * 1024, `${read} of ${size} bytes read`);
    }));
  }

  test('markup and scripts in a statement never run, load or reach the page as markup', () => withPage({ boot: false }, async (page) => {
    // The page's boot is held: no request of its own (the news) is made while the statement is read.
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    const shown = await page.evaluate(() => getComputedStyle(document.body).display);
    await page.click('#mtBtn');
    await choose(page, 'mt5-hostile.html');
    await answerClock(page, 'utc');
    const seen = await page.evaluate(() => ({
      ran: window.__ran, title: document.title, shown: getComputedStyle(document.body).display,
      nodes: document.querySelectorAll('#mt img, #mt script, #mt iframe, #mt svg, #mt a, #mt style').length,
      name: [...document.querySelectorAll('#mt .mtrow')].map((r) => r.textContent).find((t) => t.includes('Mina')),
    }));
    assert.deepEqual(seen, { ran: undefined, title: 'tovra journal', shown, nodes: 0, name: 'نامMina <script>' });
    assert.deepEqual(Object.keys(await shownDays(page)), ['2024-03-01', '2024-03-04']);
    assert.deepEqual(requests, []);
  }));
});

describe('dropped on the window', () => {
  test('a statement dropped anywhere opens the import with it', () => withPage({}, async (page) => {
    await waitFor(() => page.evaluate(() => window.__page.st.jReady), { what: 'the journal' });
    const text = fs.readFileSync(path.join(STATEMENTS, 'mt4-usd.htm'), 'latin1');
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.items.add(new File([t], 'statement.htm', { type: 'text/html' }));
      const at = document.getElementById('grid');
      for (const type of ['dragenter', 'dragover', 'drop']) {
        at.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
      }
    }, text);
    await page.waitForSelector('#mt .mtclock');
    assert.equal(await page.evaluate(() => document.getElementById('mt').contains(document.activeElement)), true);
  }));

  /** Files dropped on the Linux window as its host hands them on: kept as the drop, then told to the page at x, y. */
  const dropOnWindow = (app, files, x = 10, y = 10) =>
    app.bridge.post(`#drop ${x} ${y} ${files.map((f) => pathToFileURL(f).href).join(' ')}`);
  /** A folder of the test's own for files to drop, in the data folder's parent (removed with it). */
  const dropFolder = (app) => fs.mkdtempSync(path.join(app.appData, 'drops-'));
  const facts = (page) => page.evaluate(() => [...document.querySelectorAll('#mt .mtrow')].map((r) => r.textContent));

  test('in the Linux window a dropped statement is read through the host and shows as the same file chosen does', () =>
    withPage({ journal: JSON.stringify({ ...STORED, settings: { serverClock: 'ny7' } }) }, async (page, app) => {
      await openDialog(page);
      await choose(page, 'mt5-eur.htm');
      await page.waitForSelector('#mt .mtpreview');
      const chosen = { days: await shownDays(page), facts: await facts(page) };
      await page.keyboard.press('Escape');
      assert.equal(await page.isHidden('#mt'), true);

      // The UTF-16 report under a name that its address must escape, beside a file that is no statement.
      const dir = dropFolder(app);
      const report = path.join(dir, 'My Report #1.HTM');
      fs.copyFileSync(path.join(STATEMENTS, 'mt5-eur.htm'), report);
      fs.writeFileSync(path.join(dir, 'notes.txt'), 'notes');
      dropOnWindow(app, [path.join(dir, 'notes.txt'), report]);
      await page.waitForSelector('#mt .mtpreview');
      assert.deepEqual({ days: await shownDays(page), facts: await facts(page) }, chosen);
      assert.equal(await page.evaluate(() => document.getElementById('mt').contains(document.activeElement)), true);
      assert.equal(await statusLine(page), '');
      assert.deepEqual(app.bridge.methods().filter((m) => m === 'hjDropFile' || m === 'hjImgFile'), ['hjDropFile']);
    }));

  test('a dropped statement the host does not read is refused with the reason; the host reads only the drop\'s statements', () =>
    withPage({}, async (page, app) => {
      await waitFor(() => page.evaluate(() => window.__page.st.jReady), { what: 'the journal' });
      const dir = dropFolder(app);
      const at = (name) => path.join(dir, name);
      const cases = [
        { what: 'past 128 MB (a sparse file)', name: 'huge.htm', make: (f) => {
          fs.writeFileSync(f, '');
          fs.truncateSync(f, 128 * 1048576 + 1);
        },
          want: `گزارش خوانده نشد: فایل بزرگ‌تر از ${fa(128)} مگابایت است.` },
        { what: 'gone since the drop', name: 'gone.htm', make: () => {},
          want: `گزارش خوانده نشد: فایل رهاشده باز نشد (open ${at('gone.htm')}: No such file or directory).` },
        { what: 'a folder', name: 'folder.html', make: (f) => fs.mkdirSync(f),
          want: `گزارش خوانده نشد: فایل رهاشده باز نشد (read ${at('folder.html')}: not a regular file).` },
      ];
      for (const c of cases) {
        c.make(at(c.name));
        dropOnWindow(app, [at(c.name)]);
        await waitFor(async () => (await statusLine(page)) === c.want, { what: c.want });
        assert.equal(await page.$('#mt .mtpreview'), null, c.what);
        assert.equal(await page.isVisible('#mt [data-act="choose"]'), true, c.what);
      }

      // The page naming files itself: only a statement of the last drop is read.
      fs.writeFileSync(at('notes.txt'), 'notes');
      fs.copyFileSync(path.join(STATEMENTS, 'mt4-usd.htm'), at('old.htm'));
      fs.copyFileSync(path.join(STATEMENTS, 'mt4-usd.htm'), at('kept.htm'));
      dropOnWindow(app, [at('old.htm')]);
      await page.waitForSelector('#mt .mtclock');
      dropOnWindow(app, [at('notes.txt'), at('folder.html')]);
      await waitFor(async () => (await statusLine(page)).includes('not a regular file'), { what: 'the second drop' });
      const ask = (file) => page.evaluate((u) => window.hjDropFile(u).then(() => 'read', (e) => String(e)), pathToFileURL(file).href);
      assert.equal(await ask(at('kept.htm')), 'not dropped');
      assert.equal(await ask(at('old.htm')), 'not dropped', 'an earlier drop');
      assert.equal(await ask(at('notes.txt')), 'not a statement file');
    }));

  test('a screenshot dropped on the journal form still goes to the day, and the import stays closed', () =>
    withPage({}, async (page, app) => {
      await waitFor(() => page.evaluate(() => window.__page.st.jReady), { what: 'the journal' });
      const dir = dropFolder(app);
      fs.writeFileSync(path.join(dir, 'shot.jpg'), jpegOfSize(0));
      const box = await page.locator('#txt').boundingBox();
      dropOnWindow(app, [path.join(dir, 'shot.jpg')], Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 1, { what: 'the screenshot in the day' });
      assert.equal(await page.isHidden('#mt'), true);
      assert.deepEqual(app.bridge.methods().filter((m) => m === 'hjDropFile'), []);
    }));
});

test('a report of 200,000 deals (over 50 MB as UTF-16) is read, summed and written', () =>
  withPage({ journal: JSON.stringify({ settings: { serverClock: 'utc' } }) }, async (page, app) => {
    await waitFor(() => page.evaluate(() => window.__page.st.jReady), { what: 'the journal' });
    const file = await page.evaluateHandle(bigStatement, 200000);
    const made = await page.evaluate((f) => {
      window.__page.openImport(f);
      return f.size;
    }, file);
    assert.ok(made > 50e6, made + ' bytes');
    await page.waitForSelector('#mt .mtpreview', { timeout: 240000 });
    const days = await shownDays(page);
    assert.equal(Object.keys(days).length, 800);
    assert.deepEqual(days['2020-01-01'].slice(0, 3), ['جدید', '+312.50$', '+250.00$']);
    assert.deepEqual(days['2022-03-10'].slice(0, 3), ['جدید', '+312.50$', '+250.00$']);
    assert.match(await page.textContent('#mt .mtpreview'), new RegExp(fa(200000)));
    // And it is written whole: a day per write.
    await page.click('#mt [data-act="apply"]');
    await waitFor(async () => (await statusLine(page)) === fa(800) + ' روز نوشته شد.', { what: 'the apply', timeout: 240000 });
    const disk = onDisk(app);
    assert.equal(Object.keys(disk).filter((k) => k.startsWith('j-')).length, 800);
    assert.deepEqual([disk['j-2021-06-30'].pnl, disk['j-2021-06-30'].net, disk['j-2021-06-30'].result], [312.5, 250, 'win']);
  }));
