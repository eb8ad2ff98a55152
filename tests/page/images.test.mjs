// Screenshots in Chromium with the real host: scaling and encoding in the
// page, the JPEG on disk, the strip, paste, removal, the lightbox, and that
// every stored image stays with the day it was added for.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { jpegOfSize } from '../bench/payloads.mjs';
import { imageFiles, imgsOnDisk, journalReady, onDisk, pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (fn) => withApp(shared.browser, shared.html, { time: '2026-06-15T09:00:00Z' }, (app) => fn(app.page, app));



/** Puts stored screenshots in the data folder: file name to bytes. */
function storeImages(app, files) {
  fs.mkdirSync(path.join(app.dataDir, 'images'), { recursive: true });
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(app.dataDir, 'images', name), bytes);
}
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
/** The thumbnail's source once it has one; the clock moves on meanwhile, since the page lets its timers run between slices. */
const sourceOf = (page, img, what) => waitFor(async () => {
  await page.clock.runFor(5);
  return img.getAttribute('src');
}, { what });
/** The thumbnail decoded: its width and the SHA-256 of the bytes behind its source. */
const shown = (img) => img.evaluate(async (el) => {
  await el.decode();
  const bytes = await (await fetch(el.src)).arrayBuffer();
  return { w: el.naturalWidth, sha: Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
    (b) => b.toString(16).padStart(2, '0')).join('') };
});

/** Width and height from a JPEG's frame header. */
function jpegSize(buf) {
  assert.equal(buf.readUInt16BE(0), 0xffd8, 'a JPEG');
  for (let i = 2; i < buf.length;) {
    const marker = buf.readUInt16BE(i);
    const len = buf.readUInt16BE(i + 2);
    if (marker >= 0xffc0 && marker <= 0xffc3) return { w: buf.readUInt16BE(i + 7), h: buf.readUInt16BE(i + 5) };
    i += 2 + len;
  }
  throw new Error('no frame header');
}

/**
 * Makes image files in the page (window.__files): PNGs drawn on a canvas, of
 * the given size, red, or transparent but for a red corner; or a broken file.
 */
const makeFiles = (page, specs) => page.evaluate(async (list) => {
  window.__files = [];
  for (const s of list) {
    if (s.broken) {
      window.__files.push(new File([new Uint8Array([137, 80, 78, 71, 1, 2, 3])], 'broken.png', { type: 'image/png' }));
      continue;
    }
    if (s.text) {
      window.__files.push(new File(['not an image'], 'notes.txt', { type: 'text/plain' }));
      continue;
    }
    const c = document.createElement('canvas');
    c.width = s.w;
    c.height = s.h;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#c00';
    if (s.transparent) ctx.fillRect(0, 0, 2, 2);
    else ctx.fillRect(0, 0, s.w, s.h);
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    window.__files.push(new File([blob], 'shot.png', { type: 'image/png' }));
  }
}, specs);

/** Chooses files through the hidden input, as the system's file chooser would. */
const choose = (page, indexes) => page.evaluate((idx) => {
  const dt = new DataTransfer();
  for (const i of idx) dt.items.add(window.__files[i]);
  const input = document.getElementById('imgFile');
  input.files = dt.files;
  input.dispatchEvent(new Event('change'));
  return input.value;
}, indexes);

/** Records every text the status line shows from now on. */
const watchStatus = (page) => page.evaluate(() => {
  window.__statuses = [];
  const s = document.getElementById('jst');
  new MutationObserver(() => window.__statuses.push(s.textContent + '|' + s.className))
    .observe(s, { childList: true, characterData: true, subtree: true, attributes: true });
});

/** Waits for the page's queued writes and deletions, with the host's answers run. */
async function drain(page, app) {
  for (let i = 0; i < 2; i++) {
    await app.settled();
    await page.evaluate(() => Promise.all([window.__page.saving, window.__page.deleting]));
  }
}

/**
 * The selected day (2026-06-15) with stored screenshots of these names, their
 * files in the data folder (but for those in `missing`), each thumbnail shown
 * once its file has loaded.
 */
async function dayWith(page, app, names, missing = []) {
  // Bytes of a different length each, so each thumbnail's source is its own.
  storeImages(app, Object.fromEntries(names.map((n, i) => [n, jpegOfSize(200 + 8 * i)]).filter(([n]) => !missing.includes(n))));
  await journalReady(page);
  await page.evaluate((list) => {
    const p = window.__page;
    p.st.journal['2026-06-15'] = { text: '', result: '', pnl: null, net: null, imgs: list };
    p.loadJournalForm();
  }, names);
  await waitFor(async () => {
    await page.clock.runFor(5);
    await app.settled();
    return page.evaluate((n) => document.querySelectorAll('#imgs img[src]').length === n, names.length - missing.length);
  }, { what: 'the thumbnails loaded' });
}

/** The strip's file names, in order. */
const stripOf = (page) => page.evaluate(() => [...document.querySelectorAll('#imgs img')].map((i) => i.dataset.name));

/** The removal notice: its text, and whether its undo button is shown. */
const noticeOf = (page) => page.evaluate(() => ({
  text: document.getElementById('imgNoteText').textContent,
  undo: !document.getElementById('imgUndo').hidden,
}));
const NO_NOTICE = { text: '', undo: false };

/** What has the focus: a thumbnail by its accessible name, else the element's id. */
const focusOf = (page) => page.evaluate(() => {
  const a = document.activeElement;
  return a.tagName === 'IMG' ? 'img ' + a.alt : a.id || a.tagName;
});

describe('adding screenshots', () => {
  test('scaled to at most 1920 pixels, never enlarged, stored as JPEG files named in the day', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      const sizes = [
        { w: 4000, h: 3000, want: { w: 1920, h: 1440 } },
        { w: 1000, h: 500, want: { w: 1000, h: 500 } },
        { w: 1, h: 5000, want: { w: 1, h: 1920 } },
      ];
      await makeFiles(page, sizes);
      assert.equal(await choose(page, [0, 1, 2]), '', 'the input is emptied so the same file can be chosen again');
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 3, { what: 'three images in the day' });
      const names = imgsOnDisk(app, '2026-06-15');
      assert.deepEqual(imageFiles(app), [...names].sort());
      names.forEach((name, i) => {
        assert.match(name, /^2026-06-15-\d+\.jpg$/);
        assert.deepEqual(jpegSize(fs.readFileSync(path.join(app.dataDir, 'images', name))), sizes[i].want);
      });
      assert.equal(await page.locator('#imgs .im img[src^="data:image/jpeg;base64,"]').count(), 3);
    }));

  test('transparent parts come out white', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await makeFiles(page, [{ w: 40, h: 30, transparent: true }]);
      await choose(page, [0]);
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 1, { what: 'the image in the day' });
      // The stored file, read back through the host, decoded by the browser.
      const pixels = await page.evaluate(async (name) => {
        const url = await window.hjImgLoad(name);
        const img = new Image();
        await new Promise((r) => { img.onload = r; img.src = url; });
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        return { corner: [...ctx.getImageData(0, 0, 1, 1).data], far: [...ctx.getImageData(39, 29, 1, 1).data] };
      }, imgsOnDisk(app, '2026-06-15')[0]);
      assert.ok(pixels.far.slice(0, 3).every((v) => v >= 245), 'white: ' + pixels.far);
      assert.ok(pixels.corner[0] > 150 && pixels.corner[1] < 100, 'the red corner stays: ' + pixels.corner);
    }));

  test('a broken file among three: two are added, the failure shows, the same file twice gives two files', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await watchStatus(page);
      await makeFiles(page, [{ w: 20, h: 10 }, { broken: true }, { w: 10, h: 20 }, { text: true }]);
      await choose(page, [0, 1, 2, 3]);
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 2, { what: 'two images in the day' });
      await waitFor(() => page.evaluate(() => window.__statuses.includes('عکس ذخیره نشد.|st err')), { what: 'the failure text' });
      await waitFor(async () => (await page.locator('#jst').textContent()) === 'ذخیره شد', { what: 'the saved text after it' });

      await choose(page, [0]);
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 3, { what: 'the first file again' });
      await choose(page, [0]);
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 4, { what: 'and once more' });
      assert.equal(new Set(imgsOnDisk(app, '2026-06-15')).size, 4);
      assert.equal(imageFiles(app).length, 4);
    }));

  test('a paste of image files adds them even in the text box; a paste of text is left alone', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await makeFiles(page, [{ w: 30, h: 30 }]);
      await page.focus('#txt');
      const prevented = await page.evaluate(() => {
        const paste = (fill) => {
          const dt = new DataTransfer();
          fill(dt);
          const e = new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true });
          document.getElementById('txt').dispatchEvent(e);
          return e.defaultPrevented;
        };
        return {
          text: paste((dt) => dt.setData('text/plain', 'متن')),
          image: paste((dt) => dt.items.add(window.__files[0])),
        };
      });
      assert.deepEqual(prevented, { text: false, image: true });
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 1, { what: 'the pasted image' });
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
    }));
});

describe('dropping files', () => {
  test('image files dropped on the journal form are added to the day; other files and drops elsewhere are refused', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await makeFiles(page, [{ w: 30, h: 30 }, { text: true }, { w: 20, h: 10 }]);
      const outcome = await page.evaluate(() => {
        // One drag as the system makes it: dragover, then drop, on the element.
        const drag = (id, files) => {
          const dt = new DataTransfer();
          for (const f of files) dt.items.add(f);
          const target = document.getElementById(id);
          const over = new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true });
          target.dispatchEvent(over);
          const drop = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
          target.dispatchEvent(drop);
          // Prevented: the browser neither opens the files in place of the page nor inserts them as text.
          return over.defaultPrevented && drop.defaultPrevented;
        };
        const [image, text, other] = window.__files;
        return {
          onText: drag('txt', [image, text]),   // the text box is part of the form
          onCalendar: drag('grid', [other]),
          onlyText: drag('seg', [text]),
        };
      });
      assert.deepEqual(outcome, { onText: true, onCalendar: true, onlyText: true });
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 1, { what: 'the dropped image' });
      // Only the image dropped on the form was stored; the text file and the drop on the calendar were not.
      await page.clock.runFor(2000);
      assert.equal(imageFiles(app).length, 1);
      assert.equal(imgsOnDisk(app, '2026-06-15').length, 1);
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
    }));

  test('files that come as file: addresses are read through the host; a web link is left to the browser', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      const dir = fs.mkdtempSync(path.join(app.dataDir, '..', 'dropped-'));
      const png = (await page.evaluate(async () => {
        const c = document.createElement('canvas');
        c.width = 12;
        c.height = 8;
        c.getContext('2d').fillRect(0, 0, 12, 8);
        return c.toDataURL('image/png');
      })).split(',')[1];
      fs.writeFileSync(path.join(dir, 'a shot.png'), Buffer.from(png, 'base64'));
      fs.writeFileSync(path.join(dir, 'notes.txt'), 'not an image');
      const uri = (name) => 'file://' + encodeURI(path.join(dir, name));
      const prevented = await page.evaluate(([files, link]) => {
        const drop = (list) => {
          const dt = new DataTransfer();
          dt.setData('text/uri-list', list);
          const e = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
          document.getElementById('txt').dispatchEvent(e);
          return e.defaultPrevented;
        };
        return { files: drop(files), link: drop(link) };
      }, [`# dropped\r\n${uri('a shot.png')}\r\n${uri('notes.txt')}`, 'https://www.forexfactory.com/calendar']);
      assert.deepEqual(prevented, { files: true, link: false });
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 1, { what: 'the image read through the host' });
      await page.clock.runFor(2000);
      assert.equal(imageFiles(app).length, 1);
      // The text file was skipped without a word.
      assert.notEqual(await page.textContent('#jst'), 'عکس ذخیره نشد.');
    }));
});

describe('the strip', () => {
  test('remove writes the day without the image and deletes its file when the undo time is over; the lightbox opens and closes', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await makeFiles(page, [{ w: 20, h: 10 }, { w: 10, h: 20 }]);
      await choose(page, [0, 1]);
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 2, { what: 'two images' });
      const [first, second] = imgsOnDisk(app, '2026-06-15');

      await page.click('#imgs .im:first-child img');
      assert.equal(await page.locator('#lb').isHidden(), false);
      assert.match(await page.getAttribute('#lbImg', 'src'), /^data:image\/jpeg;base64,/);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#lb').isHidden(), true);
      assert.equal(await page.getAttribute('#lbImg', 'src'), null);
      await page.keyboard.press('Escape');   // closed: nothing happens
      assert.equal(await page.locator('#lb').isHidden(), true);
      await page.click('#imgs .im:first-child img');
      await page.click('#lb');
      assert.equal(await page.locator('#lb').isHidden(), true);

      await page.click(`#imgs button[data-name="${first}"]`);
      assert.equal(await page.getAttribute(`#imgs button[data-name="${second}"]`, 'aria-label'), 'حذف عکس');
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 1, { what: 'the day without the first image' });
      assert.deepEqual(imgsOnDisk(app, '2026-06-15'), [second]);
      assert.deepEqual(imageFiles(app), [first, second].sort(), 'the file stays while the removal can be undone');
      await page.clock.runFor(6000);
      await drain(page, app);
      assert.deepEqual(imageFiles(app), [second]);
    }));

  test('stored screenshots show their file\'s bytes, a big one from a Blob made in slices, and open in the lightbox', () =>
    withPage(async (page, app) => {
      const cases = [
        { name: '2026-06-15-1.jpg', bytes: jpegOfSize(200), src: /^data:image\/jpeg;base64,/ },
        { name: '2026-06-15-2.jpg', bytes: jpegOfSize(3 << 20), src: /^blob:/ },
      ];
      storeImages(app, Object.fromEntries(cases.map((c) => [c.name, c.bytes])));
      await journalReady(page);
      await page.evaluate((names) => {
        const p = window.__page;
        p.st.journal['2026-06-15'] = { text: '', result: '', pnl: null, net: null, imgs: names };
        p.loadJournalForm();
      }, cases.map((c) => c.name));
      for (const [i, c] of cases.entries()) {
        const img = page.locator('#imgs img').nth(i);
        const src = await sourceOf(page, img, 'the source of ' + c.name);
        assert.match(src, c.src, c.name);
        assert.deepEqual(await shown(img), { w: 1, sha: sha256(c.bytes) }, c.name);
        await img.click();
        assert.equal(await page.getAttribute('#lbImg', 'src'), src);
        await page.click('#lb');
      }
    }));

  test('a big screenshot still being sliced when the strip is redrawn is loaded and made into a Blob once', () =>
    withPage(async (page, app) => {
      const name = '2026-06-15-1.jpg';
      const bytes = jpegOfSize(3 << 20);
      storeImages(app, { [name]: bytes });
      await journalReady(page);
      await page.evaluate((n) => {
        window.__blobs = [];
        const make = URL.createObjectURL;
        URL.createObjectURL = (b) => {
          const url = make(b);
          window.__blobs.push(url);
          return url;
        };
        window.__page.st.journal['2026-06-15'] = { text: '', result: '', pnl: null, net: null, imgs: [n] };
        window.__page.loadJournalForm();
      }, name);
      // The reply is in the page and its slices wait on the paused clock: the
      // form is refilled (a journal snapshot, arriving news, a day and back).
      await waitFor(() => app.bridge.scripts.some((s) => s.includes('data:image/jpeg;base64,')), { what: 'the image reply' });
      await app.settled();
      await page.evaluate(() => { window.__page.loadJournalForm(); window.__page.loadJournalForm(); });
      const img = page.locator('#imgs img');
      const src = await sourceOf(page, img, 'the source of the image');
      await page.clock.runFor(50);
      await app.settled();
      assert.deepEqual({
        loads: app.bridge.methods().filter((m) => m === 'hjImgLoad').length,
        blobs: await page.evaluate(() => window.__blobs),
      }, { loads: 1, blobs: [src] });
      assert.equal((await shown(img)).sha, sha256(bytes));
    }));

  test('a thumbnail whose file cannot be loaded stays blank and does not open', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await page.evaluate(() => {
        const p = window.__page;
        p.st.journal['2026-06-15'] = { text: '', result: '', pnl: null, net: null, imgs: ['2026-06-15-1.jpg'] };
        p.loadJournalForm();
      });
      // The host's refusal has reached the page.
      await waitFor(() => app.bridge.scripts.some((s) => s.includes('.reject(')), { what: 'the load refused' });
      await app.settled();
      assert.equal(await page.getAttribute('#imgs img', 'src'), null);
      await page.click('#imgs img');
      assert.equal(await page.locator('#lb').isHidden(), true);
    }));
});

describe('images stay with their day', () => {
  /**
   * Holds each hjImgSave answer until the test lets it go: release() lets the
   * oldest held answer through, releaseAll() every one, now and later.
   */
  const holdSaves = (page) => page.evaluate(() => {
    const real = window.hjImgSave;
    const held = [];
    let credits = 0;  // releases asked for before their answer arrived
    let open = false;
    window.__gate = {
      started: 0,
      release: () => {
        if (held.length) held.shift()();
        else credits++;
      },
      releaseAll: () => {
        open = true;
        while (held.length) held.shift()();
      },
    };
    window.hjImgSave = (...args) => {
      window.__gate.started++;
      return real(...args).then((name) => {
        if (open) return name;
        if (credits > 0) {
          credits--;
          return name;
        }
        return new Promise((r) => held.push(() => r(name)));
      });
    };
  });

  test('a day switch in the middle of an add: every stored image is named in the day it was added for', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await holdSaves(page);
      await makeFiles(page, [{ w: 20, h: 10 }, { w: 10, h: 20 }]);
      await page.type('#txt', 'روز عکس');
      await choose(page, [0, 1]);
      await waitFor(() => page.evaluate(() => window.__gate.started === 1), { what: 'the first image on its way' });
      await page.click('#grid [data-k="2026-06-16"]');
      await page.type('#txt', 'روز دیگر');
      await page.evaluate(() => window.__gate.releaseAll());
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 2, { what: 'both images in the first day' });
      const names = imgsOnDisk(app, '2026-06-15');
      assert.deepEqual(imageFiles(app), [...names].sort(), 'every stored file is named by an entry');
      assert.equal(onDisk(app)['j-2026-06-15'].text, 'روز عکس');
      // The second day keeps its own form, without the first day's images.
      assert.deepEqual(await page.evaluate(() => window.__page.curImgs), []);
      await page.clock.runFor(900);
      await waitFor(() => onDisk(app)['j-2026-06-16'], { what: 'the second day' });
      assert.deepEqual(onDisk(app)['j-2026-06-16'].imgs, []);
      assert.equal(onDisk(app)['j-2026-06-16'].text, 'روز دیگر');
    }));

  test('a screenshot pasted just before the window closes is stored and named in its day before the close ends', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await makeFiles(page, [{ w: 2400, h: 1600 }, { w: 40, h: 30 }]);
      // The paste and the close come together: the close step is asked while the images are still being scaled.
      await page.evaluate(async () => {
        const dt = new DataTransfer();
        for (const f of window.__files) dt.items.add(f);
        document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true }));
        await window.__hjBeforeClose();
      });
      // Read the moment the close step has settled: both files, both named in the day.
      const names = imgsOnDisk(app, '2026-06-15');
      assert.equal(names.length, 2);
      assert.deepEqual(imageFiles(app), [...names].sort());
    }));

  test('while the lightbox is open the page behind it takes no keys: no Tab into the form, no day change from the grid', () =>
    withPage(async (page, app) => {
      const [a, b] = ['2026-06-15-1.jpg', '2026-06-16-2.jpg'];
      storeImages(app, { [a]: jpegOfSize(200), [b]: jpegOfSize(260) });
      await journalReady(page);
      await page.evaluate(([a, b]) => {
        const p = window.__page;
        p.st.journal['2026-06-15'] = { text: '', result: '', pnl: null, net: null, imgs: [a] };
        p.st.journal['2026-06-16'] = { text: '', result: '', pnl: null, net: null, imgs: [b] };
        p.select('2026-06-15');
      }, [a, b]);
      await sourceOf(page, page.locator('#imgs img'), 'the thumbnail');
      await page.focus('#imgs img');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.getElementById('lb').hidden), false);
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.type('hidden');
      assert.equal(await page.$eval('#txt', (el) => el.value), '');
      // A grid button that had the focus before: its arrows do not move the day under the lightbox.
      await page.evaluate(() => document.querySelector('#grid button.day[data-k="2026-06-15"]').focus());
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.evaluate(() => window.__page.st.sel), '2026-06-15');
    }));

  test('a refill of the form during an add keeps the images already stored', () =>
    withPage(async (page, app) => {
      await journalReady(page);
      await holdSaves(page);
      await makeFiles(page, [{ w: 20, h: 10 }, { w: 10, h: 20 }]);
      await choose(page, [0, 1]);
      await waitFor(() => page.evaluate(() => window.__gate.started === 1), { what: 'the first image on its way' });
      await page.evaluate(() => window.__gate.release());
      await waitFor(() => page.evaluate(() => window.__page.curImgs.length === 1), { what: 'the first image in the form' });
      // News arrives and the day panel is drawn again, as a snapshot would.
      await page.evaluate(() => window.__page.renderDay(true));
      await page.evaluate(() => window.__gate.releaseAll());
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 2, { what: 'both images in the day' });
      assert.equal(await page.locator('#imgs .im').count(), 2);
    }));
});

describe('removing a screenshot', () => {
  const DAY = '2026-06-15';
  const N = (i) => `${DAY}-${i}.jpg`;
  const REMOVED = 'اسکرین\u200cشات حذف شد.';
  const remove = (page, name) => page.click(`#imgs button[data-name="${name}"]`);

  test('× takes it off the day at once; undo puts it back in its place, and its file is then never deleted', () =>
    withPage(async (page, app) => {
      const names = [N(1), N(2), N(3)];
      await dayWith(page, app, names);
      await remove(page, N(2));
      assert.deepEqual(await stripOf(page), [N(1), N(3)]);
      await waitFor(() => imgsOnDisk(app, DAY).length === 2, { what: 'the day written without it' });
      assert.deepEqual(imgsOnDisk(app, DAY), [N(1), N(3)]);
      assert.deepEqual(await noticeOf(page), { text: REMOVED, undo: true });
      assert.deepEqual(await page.evaluate(() => {
        const note = document.getElementById('imgNote');
        return [note.getAttribute('role'), note.getAttribute('aria-live'), note.contains(document.getElementById('imgUndo'))];
      }), ['status', 'polite', true]);
      await page.clock.runFor(5999);
      await drain(page, app);
      assert.deepEqual(imageFiles(app), names, 'the file stays while the removal can be undone');

      await page.getByRole('button', { name: 'برگرداندن' }).click();
      assert.deepEqual(await stripOf(page), names);
      assert.deepEqual(await noticeOf(page), NO_NOTICE);
      await waitFor(() => imgsOnDisk(app, DAY).length === 3, { what: 'the day written with it again' });
      assert.deepEqual(imgsOnDisk(app, DAY), names);
      // Neither the time running out, nor leaving the day, nor the close deletes it now.
      await page.clock.runFor(10000);
      await page.click('#grid [data-k="2026-06-16"]');
      await page.evaluate(() => window.__hjBeforeClose());
      await drain(page, app);
      assert.deepEqual(imageFiles(app), names);
      assert.deepEqual(imgsOnDisk(app, DAY), names);
    }));

  test('removals in a row: undo brings back the latest first, each to its place; the rest go 6 s after the last removal or undo', () =>
    withPage(async (page, app) => {
      const names = [N(1), N(2), N(3), N(4)];
      await dayWith(page, app, names);
      const undo = () => page.click('#imgUndo');
      await remove(page, N(1));
      await page.clock.runFor(3000);
      await remove(page, N(3));
      assert.deepEqual(await noticeOf(page), { text: '۲ ' + REMOVED, undo: true });
      await page.clock.runFor(4000);  // 7 s after the first removal, 4 s after the last
      await drain(page, app);
      assert.deepEqual(imageFiles(app), names);
      await undo();
      assert.deepEqual(await stripOf(page), [N(2), N(3), N(4)]);
      assert.deepEqual(await noticeOf(page), { text: REMOVED, undo: true });
      await undo();
      assert.deepEqual(await stripOf(page), names);

      await remove(page, N(2));
      await remove(page, N(4));
      await undo();
      assert.deepEqual(await stripOf(page), [N(1), N(3), N(4)]);
      await page.clock.runFor(5999);
      assert.equal((await noticeOf(page)).undo, true);
      await page.clock.runFor(1);
      assert.deepEqual(await noticeOf(page), NO_NOTICE);
      await drain(page, app);
      assert.deepEqual(imageFiles(app), [N(1), N(3), N(4)]);
      assert.deepEqual(imgsOnDisk(app, DAY), [N(1), N(3), N(4)]);
    }));

  /**
   * The close step, with the host's answer to the deletion held back until the
   * step has had its chance to settle without it: whether it settled before
   * the file was deleted.
   */
  const closeBeforeDeleted = (page) => page.evaluate(async () => {
    const real = window.hjImgDelete;
    let release;
    const gate = new Promise((r) => { release = r; });
    let asked;
    const deleteAsked = new Promise((r) => { asked = r; });
    window.hjImgDelete = (name) => {
      asked();
      return gate.then(() => real(name));
    };
    let settled = false;
    const close = window.__hjBeforeClose().then(() => { settled = true; });
    await Promise.race([deleteAsked, close]);
    // A task later (the page clock is paused; a message is not one of its timers).
    await new Promise((r) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = r;
      ch.port2.postMessage(0);
    });
    const early = settled;
    release();
    await close;
    return early;
  });

  const ENDS = [
    { what: 'the undo time runs out', end: (page) => page.clock.runFor(6000) },
    { what: 'another day is chosen', end: (page) => page.click('#grid [data-k="2026-06-16"]') },
    // The close step settles only once the file is gone: nothing more is awaited.
    { what: 'the window closes', end: async (page) => assert.equal(await closeBeforeDeleted(page), false), settles: true },
  ];
  for (const c of ENDS) {
    test(`the notice ends and the file is deleted when ${c.what}`, () => withPage(async (page, app) => {
      await dayWith(page, app, [N(1), N(2)]);
      await remove(page, N(1));
      await c.end(page);
      if (!c.settles) await drain(page, app);
      assert.deepEqual(imageFiles(app), [N(2)]);
      assert.deepEqual(imgsOnDisk(app, DAY), [N(2)]);
      assert.deepEqual(await noticeOf(page), NO_NOTICE);
    }));
  }

  test('a file whose day could not be written without it stays until the day is stored, then goes at the next end', () =>
    withPage(async (page, app) => {
      await dayWith(page, app, [N(1), N(2)]);
      await page.click('#saveBtn');
      await waitFor(() => imgsOnDisk(app, DAY).length === 2, { what: 'the day stored' });
      await drain(page, app);
      // A folder where the host writes journal.json's next copy: every journal write fails.
      const blocker = path.join(app.dataDir, 'journal.json.tmp');
      fs.mkdirSync(blocker);
      await remove(page, N(1));
      await page.clock.runFor(6000);
      await drain(page, app);
      assert.equal(await page.textContent('#jst'), 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.');
      assert.deepEqual(await noticeOf(page), NO_NOTICE);
      assert.deepEqual(imgsOnDisk(app, DAY), [N(1), N(2)], 'the record on disk still names it');
      assert.deepEqual(imageFiles(app), [N(1), N(2)], 'so its file stays');

      fs.rmdirSync(blocker);
      await page.clock.runFor(15000);  // the failed day is tried again
      await drain(page, app);
      assert.deepEqual(imgsOnDisk(app, DAY), [N(2)]);
      await page.evaluate(() => window.__hjBeforeClose());
      assert.deepEqual(imageFiles(app), [N(2)]);
    }));

  test('a file the day names again (a refill from an older record) is neither doubled by undo nor deleted', () =>
    withPage(async (page, app) => {
      const names = [N(1), N(2), N(3)];
      await dayWith(page, app, names);
      await remove(page, N(1));
      await remove(page, N(2));
      await drain(page, app);
      // An older record of the day taken over the page's, as a snapshot stamped in the same millisecond would be.
      await page.evaluate((list) => {
        const p = window.__page;
        p.st.journal['2026-06-15'] = { ...p.st.journal['2026-06-15'], imgs: list };
        p.loadJournalForm(true);
      }, names);
      await page.click('#imgUndo');
      assert.deepEqual(await stripOf(page), names);
      await page.clock.runFor(6000);
      await drain(page, app);
      assert.deepEqual(await noticeOf(page), NO_NOTICE);
      assert.deepEqual(imageFiles(app), names);
    }));

  test('the notice takes no room until shown, then fits the journal panel at 900 px and reads in both themes', async () => {
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((v) => {
        const c = Number(v) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = ([fg, bg]) => {
      const [hi, lo] = [luminance(fg), luminance(bg)].sort((a, b) => b - a);
      return (hi + 0.05) / (lo + 0.05);
    };
    for (const colorScheme of ['light', 'dark']) {
      const options = { time: '2026-06-15T09:00:00Z', viewport: { width: 900, height: 900 }, colorScheme };
      await withApp(shared.browser, shared.html, options, async (app) => {
        const { page } = app;
        await dayWith(page, app, [N(1), N(2)]);
        assert.equal(await page.evaluate(() => document.getElementById('imgNote').getBoundingClientRect().height), 0);
        await remove(page, N(1));
        const got = await page.evaluate(() => {
          const box = (id) => document.getElementById(id).getBoundingClientRect();
          const cs = (id) => getComputedStyle(document.getElementById(id));
          const [note, panel, text, undo] = [box('imgNote'), box('jForm'), box('imgNoteText'), box('imgUndo')];
          return {
            inside: note.left >= panel.left && note.right <= panel.right,
            oneRow: undo.top < text.bottom && text.top < undo.bottom,
            undoInside: undo.left >= note.left && undo.right <= note.right,
            text: [cs('imgNote').color, cs('imgNote').backgroundColor],
            undo: [cs('imgUndo').color, cs('imgUndo').backgroundColor],
          };
        });
        assert.deepEqual({ inside: got.inside, oneRow: got.oneRow, undoInside: got.undoInside },
          { inside: true, oneRow: true, undoInside: true }, colorScheme);
        for (const what of ['text', 'undo']) {
          assert.ok(contrast(got[what]) >= 4.5, `${colorScheme} ${what}: ${got[what].join(' on ')}`);
        }
      });
    }
  });
});

describe('the strip and the lightbox by keyboard', () => {
  const N = (i) => `2026-06-15-${i}.jpg`;
  const lightboxShows = (page) => page.evaluate(() => {
    const lb = document.getElementById('lbImg');
    const src = lb.getAttribute('src');
    const from = [...document.querySelectorAll('#imgs img')].filter((i) => i.getAttribute('src') === src);
    return { shown: !document.getElementById('lb').hidden, alt: lb.alt, name: from.map((i) => i.dataset.name).join() };
  });

  test('Tab from the text box reaches each thumbnail by its name, never ×; Enter and Space open it, Escape gives the focus back', () =>
    withPage(async (page, app) => {
      await dayWith(page, app, [N(1), N(2), N(3)]);
      await page.focus('#txt');
      const stops = [];
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press('Tab');
        stops.push(await focusOf(page));
      }
      assert.deepEqual(stops, ['img عکس ۱ از ۳', 'img عکس ۲ از ۳', 'img عکس ۳ از ۳', 'addImg']);
      assert.equal(await page.getByRole('button', { name: 'عکس ۲ از ۳' }).getAttribute('data-name'), N(2));
      await page.keyboard.press('Shift+Tab');
      for (const key of ['Enter', ' ']) {
        await page.keyboard.press(key);
        assert.deepEqual(await lightboxShows(page), { shown: true, alt: 'عکس ۳ از ۳', name: N(3) }, key);
        await page.keyboard.press('Escape');
        assert.equal((await lightboxShows(page)).shown, false);
        assert.equal(await focusOf(page), 'img عکس ۳ از ۳', 'the focus is back after ' + JSON.stringify(key));
      }
      assert.deepEqual(await stripOf(page), [N(1), N(2), N(3)]);
    }));

  test('Delete and Backspace remove the focused screenshot, undoably; a held key removes one; the focus stays in the strip', () =>
    withPage(async (page, app) => {
      const names = [N(1), N(2), N(3)];
      await dayWith(page, app, names);
      await page.focus(`#imgs img[data-name="${N(1)}"]`);
      await page.keyboard.down('Delete');
      await page.keyboard.down('Delete');  // held: a repeat
      await page.keyboard.up('Delete');
      assert.deepEqual(await stripOf(page), [N(2), N(3)]);
      assert.equal(await focusOf(page), 'img عکس ۱ از ۲', 'the screenshot now in its place');
      await page.focus(`#imgs img[data-name="${N(3)}"]`);
      await page.keyboard.press('Backspace');
      assert.deepEqual(await stripOf(page), [N(2)]);
      assert.equal(await focusOf(page), 'img عکس ۱ از ۱', 'the one before, the last being gone');
      await page.keyboard.press('Delete');
      assert.equal(await focusOf(page), 'imgUndo', 'the undo button, the strip being empty');
      assert.deepEqual(await noticeOf(page), { text: '۳ اسکرین\u200cشات حذف شد.', undo: true });
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 0, { what: 'the day written without them' });

      // Enter on the undo button, three times: each brings one back, the focus stays until the last.
      const undone = [];
      for (let i = 0; i < 3; i++) {
        await page.keyboard.press('Enter');
        undone.push([await stripOf(page), await focusOf(page)]);
      }
      assert.deepEqual(undone, [
        [[N(2)], 'imgUndo'],
        [[N(2), N(3)], 'imgUndo'],
        [names, 'img عکس ۱ از ۳'],
      ]);
      await waitFor(() => imgsOnDisk(app, '2026-06-15').length === 3, { what: 'the day written with them again' });
      assert.deepEqual(imgsOnDisk(app, '2026-06-15'), names);
      await page.clock.runFor(6000);
      await drain(page, app);
      assert.deepEqual(imageFiles(app), names);
    }));

  test('in the lightbox ArrowLeft shows the next screenshot and ArrowRight the one before, over one without a file, stopping at the ends', () =>
    withPage(async (page, app) => {
      const names = [N(1), N(2), N(3), N(4)];
      await dayWith(page, app, names, [N(2)]);
      // The strip runs right to left: the next screenshot stands to the left.
      const xs = await page.evaluate(() => [...document.querySelectorAll('#imgs img')].map((i) => i.getBoundingClientRect().x));
      assert.ok(xs[0] > xs[1] && xs[1] > xs[2] && xs[2] > xs[3], xs.join());
      await page.focus(`#imgs img[data-name="${N(3)}"]`);
      await page.keyboard.press('Enter');
      const seen = [];
      for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowRight', 'ArrowRight', 'ArrowRight']) {
        await page.keyboard.press(key);
        const { alt, name } = await lightboxShows(page);
        seen.push(alt + ' ' + name);
      }
      assert.deepEqual(seen, [
        'عکس ۴ از ۴ ' + N(4), 'عکس ۴ از ۴ ' + N(4), 'عکس ۳ از ۴ ' + N(3), 'عکس ۱ از ۴ ' + N(1), 'عکس ۱ از ۴ ' + N(1),
      ]);
      // The keys are the lightbox's while it is shown: Delete removes nothing behind it.
      await page.keyboard.press('Delete');
      assert.deepEqual(await stripOf(page), names);
      await page.keyboard.press('Escape');
      assert.equal(await focusOf(page), 'img عکس ۳ از ۴', 'the thumbnail it was opened from');
    }));
});
