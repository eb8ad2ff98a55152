// The backup dialog in Chromium over the real host: a backup to the file the
// host's dialog chose, the journal as CSV, a restore (checked, shown, then
// merged or replacing) that the page takes up whole, refusals worded in
// Persian with nothing changed, a cancelled dialog that says nothing, and the
// keys of a modal dialog. Then a round trip of random journals with
// screenshots through two hosts: byte for byte the same files.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import fc from 'fast-check';
import { imageFiles, onDisk, pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());

const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);
const IMG = '2026-06-02-1700000000000000001.jpg';
const day = (date, text, more = {}) => ({ date, text, result: 'win', pnl: 10, net: 9, imgs: [], updated: `${date}T20:00:00.000Z`, ...more });

/** A data folder with a journal (by date key) and its screenshots. */
function dataFolder(journal, images = {}) {
  const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-backup-'));
  const data = path.join(appData, 'TovraJournal');
  fs.mkdirSync(path.join(data, 'images'), { recursive: true });
  const doc = { settings: { startBal: 1000 } };
  for (const [key, rec] of Object.entries(journal)) doc['j-' + key] = rec;
  fs.writeFileSync(path.join(data, 'journal.json'), JSON.stringify(doc));
  for (const [name, bytes] of Object.entries(images)) fs.writeFileSync(path.join(data, 'images', name), bytes);
  return appData;
}

/** Every file of a data folder's journal and images, name → bytes. */
function snapshot(appData) {
  const data = path.join(appData, 'TovraJournal');
  const out = { 'journal.json': fs.readFileSync(path.join(data, 'journal.json')) };
  const images = path.join(data, 'images');
  for (const name of fs.existsSync(images) ? fs.readdirSync(images) : []) out['images/' + name] = fs.readFileSync(path.join(images, name));
  return out;
}

/** CRC-32 (the zip format's) of a buffer. */
function crc32(buf) {
  let c = ~0;
  for (const byte of buf) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/** A zip archive of one stored file, as any zip tool writes it: another program's archive. */
function storedZip(name, data) {
  const n = Buffer.from(name);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(10, 4);
  local.writeUInt32LE(crc32(data), 14);
  local.writeUInt32LE(data.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(n.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(10, 6);
  central.writeUInt32LE(crc32(data), 16);
  central.writeUInt32LE(data.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(n.length, 28);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + n.length, 12);
  end.writeUInt32LE(30 + n.length + data.length, 16);
  return Buffer.concat([local, n, data, central, n, end]);
}

const status = (page) => page.evaluate(() => {
  const s = document.querySelector('#bk .bkstatus');
  return s ? { text: s.textContent, cls: s.className } : null;
});

/** Polls the page (in real time: the page's own clock is held) until `sel` matches an element. */
const shown = (page, sel) => waitFor(() => page.$(sel), { what: sel });

async function openDialog(page) {
  await page.click('#backupBtn');
  await shown(page, '#bk:not([hidden]) .bkcard');
}

/** Clicks a dialog button and waits until no task runs (the buttons are back). */
async function act(page, name) {
  await page.click(`#bk button[data-act="${name}"]`);
  await waitFor(() => page.evaluate(() => !document.querySelector('#bk .bkclose').disabled), { what: name + ' to end' });
}

const withFolder = (appData, answer, fn) => withApp(shared.browser, shared.html,
  { appData, fileDialog: answer, boot: true, time: '2026-06-15T09:00:00Z' }, (app) => fn(app.page, app));

describe('backup dialog', () => {
  test('backup, CSV, then a merge into another journal that the page takes up whole', async () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-out-'));
    const answer = path.join(out, 'answer');
    const archive = path.join(out, 'journal backup.zip');
    const source = dataFolder({ '2026-06-01': day('2026-06-01', 'first'), '2026-06-02': day('2026-06-02', '=1+1', { imgs: [IMG] }) },
      { [IMG]: JPEG });
    await withFolder(source, answer, async (page) => {
      await shown(page, '#grid [data-k="2026-06-02"].win');
      await openDialog(page);
      fs.writeFileSync(answer, archive + '\n');
      await act(page, 'backup');
      const said = await status(page);
      assert.match(said.cls, /\bok\b/);
      assert.ok(said.text.includes(archive), said.text);
      assert.ok(said.text.includes('۲ روز و ۱ عکس'), said.text);
      assert.ok(fs.statSync(archive).size > JPEG.length);

      const csvFile = path.join(out, 'journal.csv');
      fs.writeFileSync(answer, csvFile + '\n');
      await act(page, 'csv');
      const csv = fs.readFileSync(csvFile, 'utf8');
      assert.ok(csv.startsWith('\uFEFF'));
      assert.deepEqual(csv.split('\r\n').slice(1, 3), ['2026-06-01,1405/03/11,سود,10,9,first,0', `2026-06-02,1405/03/12,سود,10,9,"'=1+1",1`]);
    });

    // Another journal, with a day of its own and a newer edit of 2026-06-01.
    const target = dataFolder({ '2026-06-01': day('2026-06-01', 'edited later', { updated: '2026-06-03T08:00:00.000Z' }),
      '2026-06-05': day('2026-06-05', 'only here') });
    await withFolder(target, answer, async (page, app) => {
      await shown(page, '#grid [data-k="2026-06-05"].win');
      await openDialog(page);
      fs.writeFileSync(answer, archive + '\n');
      await act(page, 'restore');
      const preview = await page.$$eval('#bk .bkpreview .bkrow b', (bs) => bs.map((b) => b.textContent));
      assert.equal(preview[1], '۲');
      assert.equal(preview[2], '۱');
      assert.ok(preview[3].includes('2026-06-01') && preview[3].includes('2026-06-02'), preview[3]);
      await act(page, 'merge');
      assert.match((await status(page)).cls, /\bok\b/);
      // The newer edit stays, the archive's other day and its screenshot come in, the target's own day stays.
      const disk = onDisk(app);
      assert.deepEqual(['2026-06-01', '2026-06-02', '2026-06-05'].map((k) => disk['j-' + k].text), ['edited later', '=1+1', 'only here']);
      assert.deepEqual(imageFiles(app), [IMG]);
      // The page shows the journal the host now holds without a restart.
      await shown(page, '#grid [data-k="2026-06-02"].win');
      assert.equal(await page.evaluate(() => Object.keys(window.__page.st.journal).sort().join()),
        '2026-06-01,2026-06-02,2026-06-05');
      assert.ok(fs.readdirSync(path.join(app.dataDir, 'backups')).some((f) => /^before-restore-.*\.zip$/.test(f)));
    });

    // Replacing everything: the target's own day goes, the page forgets it.
    await withFolder(target, answer, async (page, app) => {
      await shown(page, '#grid [data-k="2026-06-05"].win');
      await openDialog(page);
      await act(page, 'restore');
      await act(page, 'replace');
      assert.deepEqual(Object.keys(onDisk(app)).filter((k) => k.startsWith('j-')).sort(), ['j-2026-06-01', 'j-2026-06-02']);
      await shown(page, '#grid [data-k="2026-06-05"]:not(.win)');
      assert.equal(await page.evaluate(() => '2026-06-05' in window.__page.st.journal), false);
    });
    for (const dir of [out, source, target]) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('refusals say why in Persian and change nothing; a cancelled dialog says nothing', async () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-out-'));
    const answer = path.join(out, 'answer');
    const appData = dataFolder({ '2026-06-01': day('2026-06-01', 'mine', { imgs: [IMG] }) }, { [IMG]: JPEG });
    const before = snapshot(appData);
    const cases = [
      { what: 'not a zip', file: 'notes.zip', bytes: Buffer.from('just text'), says: 'این فایل یک آرشیو zip خوانا نیست.' },
      { what: 'another program\'s zip', file: 'other.zip', bytes: storedZip('readme.txt', Buffer.from('hello')),
        says: 'این فایل پشتیبانی از tovra journal نیست.' },
    ];
    await withFolder(appData, answer, async (page) => {
      await openDialog(page);
      for (const c of cases) {
        fs.writeFileSync(path.join(out, c.file), c.bytes);
        fs.writeFileSync(answer, path.join(out, c.file) + '\n');
        await act(page, 'restore');
        const said = await status(page);
        assert.match(said.cls, /\berr\b/, c.what);
        assert.ok(said.text.startsWith(c.says) && said.text.endsWith('هیچ چیزی تغییر نکرد.'), `${c.what}: ${said.text}`);
        assert.equal(await page.$('#bk .bkpreview'), null, c.what);
      }
      // The save dialog lets the user pick the journal itself, or a screenshot: never written over.
      for (const act1 of ['backup', 'csv']) {
        for (const inside of ['journal.json', 'images/' + IMG]) {
          fs.writeFileSync(answer, path.join(appData, 'TovraJournal', inside) + '\n');
          await act(page, act1);
          const said = await status(page);
          assert.match(said.cls, /\berr\b/, act1 + ' ' + inside);
          assert.ok(said.text.startsWith('این فایل در پوشه‌ی داده‌های خود برنامه است') && said.text.endsWith('هیچ چیزی تغییر نکرد.'),
            `${act1} ${inside}: ${said.text}`);
        }
      }
      // The user closes the dialog without choosing: no word, no file.
      fs.writeFileSync(answer, '');
      await act(page, 'backup');
      assert.deepEqual(await status(page), { text: '', cls: 'bkstatus' });
    });
    assert.deepEqual(snapshot(appData), before);
    fs.rmSync(out, { recursive: true, force: true });
    fs.rmSync(appData, { recursive: true, force: true });
  });

  test('a replace takes the archive\'s settings with its journal: none there, no start balance left on screen', async () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-out-'));
    const answer = path.join(out, 'answer');
    const archive = path.join(out, 'no settings.zip');
    const source = dataFolder({});
    fs.writeFileSync(path.join(source, 'TovraJournal', 'journal.json'), JSON.stringify({ 'j-2026-06-01': day('2026-06-01', 'old') }));
    const target = dataFolder({ '2026-06-05': day('2026-06-05', 'mine') });
    await withFolder(source, answer, async (page) => {
      fs.writeFileSync(answer, archive + '\n');
      await page.evaluate(() => window.hjTask('hjBackup'));
    });
    await withFolder(target, answer, async (page, app) => {
      await shown(page, '#grid [data-k="2026-06-05"].win');
      const startBal = () => page.evaluate(() => [document.getElementById('startBal').value, window.__page.st.startBal,
        JSON.stringify(window.__page.st.settingsDoc)]);
      assert.deepEqual(await startBal(), ['1000', 1000, '{"startBal":1000}']);
      await openDialog(page);
      await act(page, 'restore');
      await act(page, 'replace');
      assert.match((await status(page)).cls, /\bok\b/);
      await shown(page, '#grid [data-k="2026-06-01"].win');
      assert.equal('settings' in onDisk(app), false);
      assert.deepEqual(await startBal(), ['', null, '{}']);
    });
    for (const dir of [out, source, target]) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('while a task runs nothing reaches the page behind the dialog: Tab and typing stay in it, a dropped statement opens no import', () =>
    withApp(shared.browser, shared.html, { boot: true, time: '2026-06-15T09:00:00Z' }, async ({ page }) => {
      await shown(page, '#txt:not([disabled])');
      // The host's answer held back: the task runs until the test lets it end.
      await page.evaluate(() => {
        window.hjTask = () => new Promise((resolve) => { window.__endTask = () => resolve({ file: '/x.csv' }); });
      });
      await openDialog(page);
      await page.click('#bk button[data-act="csv"]');
      const inside = () => page.evaluate(() => document.getElementById('bk').contains(document.activeElement));
      assert.equal(await inside(), true, 'the card holds the focus');
      for (let i = 0; i < 30; i++) {
        await page.keyboard.press(i % 3 ? 'Tab' : 'Shift+Tab');
        assert.equal(await inside(), true, 'after ' + (i + 1) + ' keys');
      }
      await page.keyboard.type('typed while the task ran');
      // A statement dropped on the window, in the browser and as the Linux window hands it over.
      await page.evaluate(() => {
        const dt = new DataTransfer();
        dt.items.add(new File(['<html><body>deals</body></html>'], 'ReportHistory.htm', { type: 'text/html' }));
        document.getElementById('bk').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
        window.__hjDropFiles(['file:///tmp/ReportHistory.htm'], 10, 10);
      });
      assert.equal(await page.evaluate(() => document.getElementById('mt').hidden), true, 'no import over the dialog');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.getElementById('bk').hidden), false, 'Escape waits for the task');
      assert.equal(await page.evaluate(() => document.getElementById('txt').textContent), '');
      await page.evaluate(() => window.__endTask());
      await waitFor(() => page.evaluate(() => !document.querySelector('#bk .bkclose').disabled), { what: 'the task to end' });
      assert.equal(await inside(), true, 'a button has the focus again');
    }));

  test('page work under way when a restore is applied ends first: a screenshot being added, a removal offered for undo', async () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-out-'));
    const answer = path.join(out, 'answer');
    const archive = path.join(out, 'a.zip');
    const KEY = '2026-06-15';
    const source = dataFolder({ [KEY]: day(KEY, 'restored', { imgs: [IMG] }) }, { [IMG]: JPEG });
    await withFolder(source, answer, async (page) => {
      fs.writeFileSync(answer, archive + '\n');
      await page.evaluate(() => window.hjTask('hjBackup'));
    });
    const folders = [out, source];
    const replaceWith = async (page, beforeApply = () => {}) => {
      await openDialog(page);
      fs.writeFileSync(answer, archive + '\n');
      await act(page, 'restore');
      await page.evaluate(beforeApply);
      await page.evaluate(() => {
        window.__applied = 0;
        const real = window.hjRestoreApply;
        window.hjRestoreApply = (...args) => {
          window.__applied++;
          return real(...args);
        };
      });
      await page.click('#bk button[data-act="replace"]');
    };

    // An add whose image the host has not answered yet: the restore waits for it, then replaces its day.
    const adding = dataFolder({ [KEY]: day(KEY, 'mine now') });
    folders.push(adding);
    await withFolder(adding, answer, async (page, app) => {
      await shown(page, `#grid [data-k="${KEY}"].win`);
      await page.evaluate(async () => {
        const real = window.hjImgSave;
        let release;
        const gate = new Promise((r) => { release = r; });
        window.__releaseImage = release;
        window.hjImgSave = (...args) => real(...args).then(async (name) => { await gate; return name; });
        const c = document.createElement('canvas');
        c.width = c.height = 8;
        c.getContext('2d').fillRect(0, 0, 8, 8);
        const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
        window.__page.addImages([new File([blob], 'shot.png', { type: 'image/png' })]);
      });
      await waitFor(() => fs.readdirSync(path.join(app.dataDir, 'images')).length === 1, { what: 'the image stored, its answer held' });
      await replaceWith(page);
      const deadline = Date.now() + 1000;
      while (Date.now() < deadline) assert.equal(await page.evaluate(() => window.__applied), 0, 'no restore while the add is under way');
      await page.evaluate(() => window.__releaseImage());
      await waitFor(async () => /\bok\b/.test((await status(page)).cls), { what: 'the restore' });
      assert.equal(onDisk(app)['j-' + KEY].text, 'restored');
      assert.deepEqual(onDisk(app)['j-' + KEY].imgs, [IMG]);
      assert.deepEqual(imageFiles(app), [IMG]);
    });

    // A screenshot taken off the day, its undo still offered: the restore's journal names it again, and the
    // removal's end, coming while the page still holds the old journal, must not delete it.
    const removing = dataFolder({ [KEY]: day(KEY, 'mine now', { imgs: [IMG] }) }, { [IMG]: JPEG });
    folders.push(removing);
    await withFolder(removing, answer, async (page, app) => {
      await shown(page, `#imgs button[data-name="${IMG}"]`);
      await page.click(`#imgs button[data-name="${IMG}"]`);
      await waitFor(() => onDisk(app)['j-' + KEY].imgs.length === 0, { what: 'the day stored without it' });
      await replaceWith(page, () => {
        const real = window.__hjTaskDone;
        window.__hjTaskDone = (...args) => { window.__heldDone = () => real(...args); };
      });
      await waitFor(() => page.evaluate(() => typeof window.__heldDone === 'function'), { what: 'the host to finish' });
      // The undo time runs out before the page has taken the restored journal.
      await page.clock.runFor(6000);
      await page.evaluate(() => window.__page.deleting);
      await page.evaluate(() => window.__heldDone());
      await waitFor(async () => /\bok\b/.test((await status(page)).cls), { what: 'the restore' });
      await page.evaluate(() => window.__page.deleting);
      assert.deepEqual(onDisk(app)['j-' + KEY].imgs, [IMG]);
      assert.deepEqual(imageFiles(app), [IMG]);
    });
    for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a modal dialog: the focus goes in and stays in, Escape closes it and gives the focus back', () =>
    withApp(shared.browser, shared.html, { boot: true, time: '2026-06-15T09:00:00Z' }, async ({ page }) => {
      await page.focus('#backupBtn');
      await page.keyboard.press('Enter');
      await shown(page, '#bk:not([hidden])');
      const inside = () => page.evaluate(() => document.getElementById('bk').contains(document.activeElement));
      assert.equal(await inside(), true);
      for (let i = 0; i < 6; i++) {
        await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
        await page.keyboard.press('Tab');
        assert.equal(await inside(), true, 'after ' + (i + 1) + ' steps');
      }
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.getElementById('bk').hidden), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'backupBtn');
    }));
});

describe('round trip through two hosts', () => {
  // A journal of up to six days, each with up to two screenshots of random bytes after a JPEG's start (a
  // restore takes only JPEGs, as the app saves them).
  const journalArb = fc.uniqueArray(fc.integer({ min: 1, max: 28 }), { maxLength: 6 }).chain((days) => fc.tuple(
    ...days.map((d) => fc.record({
      text: fc.string({ maxLength: 40 }),
      pnl: fc.option(fc.double({ min: -1e6, max: 1e6, noNaN: true }), { nil: null }),
      shots: fc.array(fc.uint8Array({ minLength: 1, maxLength: 64 }), { maxLength: 2 }),
      d: fc.constant(d),
    }))));

  test('backup, then a restore into an empty folder, gives back every file byte for byte', async () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-out-'));
    const answer = path.join(out, 'answer');
    let run = 0;
    await fc.assert(fc.asyncProperty(journalArb, async (days) => {
      const journal = {};
      const images = {};
      for (const { d, text, pnl, shots } of days) {
        const key = `2026-05-${String(d).padStart(2, '0')}`;
        const imgs = shots.map((bytes, i) => {
          const name = `${key}-17000000000000000${i}${d}.jpg`;
          images[name] = Buffer.concat([Buffer.from([0xFF, 0xD8, 0xFF]), Buffer.from(bytes)]);
          return name;
        });
        journal[key] = day(key, text, { pnl, net: null, imgs });
      }
      const source = dataFolder(journal, images);
      const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-empty-'));
      const archive = path.join(out, `run-${run++}.zip`);
      try {
        // The documents as the host holds them (its own byte-exact text of the whole journal), and the image files.
        let documents;
        await withFolder(source, answer, async (page) => {
          fs.writeFileSync(answer, archive + '\n');
          await page.evaluate(() => window.hjTask('hjBackup'));
          documents = await page.evaluate(() => window.hjLoad());
        });
        await withFolder(empty, answer, async (page) => {
          await page.evaluate(() => window.hjTask('hjRestoreCheck').then(() => window.hjTask('hjRestoreApply', 'replace')));
          assert.equal(await page.evaluate(() => window.hjLoad()), documents);
        });
        const { 'journal.json': restoredFile, ...restoredImages } = snapshot(empty);
        const { 'journal.json': sourceFile, ...sourceImages } = snapshot(source);
        assert.deepEqual(restoredImages, sourceImages);
        assert.ok(restoredFile.length > 0 && sourceFile.length > 0);
      } finally {
        fs.rmSync(source, { recursive: true, force: true });
        fs.rmSync(empty, { recursive: true, force: true });
      }
    }), { numRuns: 8 });
    fs.rmSync(out, { recursive: true, force: true });
  });
});
