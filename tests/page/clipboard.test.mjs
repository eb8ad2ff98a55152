// Screenshots the host reads from the clipboard, in Chromium with the real
// host: tovra-bridge serves a file as the clipboard's image, as the Linux
// window does for an engine that hands the page no pasted image file.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { imageFiles, imgsOnDisk, journalReady, pageWithInsides, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const DAY = '2026-06-15';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-clip-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

/** A red PNG of the given size, as a screenshot tool puts it on the clipboard. */
function png(width, height) {
  const chunk = (kind, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(kind), data])));
    return Buffer.concat([len, Buffer.from(kind), data, crc]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, Buffer.from([0xcc, 0, 0]))]);
  const rows = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

/** A clipboard file of its own per test: the host reads it at each ask. */
let files = 0;
function clipboardFile(bytes) {
  const file = path.join(work, `clipboard-${++files}`);
  fs.writeFileSync(file, bytes);
  return file;
}

const asks = (app) => app.bridge.methods().filter((m) => m === 'hjClipImage').length;

/** Width and height from a JPEG's frame header. */
function jpegSize(buf) {
  for (let i = 2; i < buf.length;) {
    const marker = buf.readUInt16BE(i);
    if (marker >= 0xffc0 && marker <= 0xffc3) return { w: buf.readUInt16BE(i + 7), h: buf.readUInt16BE(i + 5) };
    i += 2 + buf.readUInt16BE(i + 2);
  }
  throw new Error('no frame header');
}

/**
 * Pastes in the text box as the engine does: nothing the page can read (an
 * image the Linux window keeps from it), text (`text`), or an image file
 * (`withFile`). Then `after` runs in the same task, before the host can answer.
 * Gives whether the paste was prevented.
 */
const paste = (page, { withFile = false, text = '', after: then = null } = {}) => page.evaluate(async ([withFile, text, then]) => {
  const dt = new DataTransfer();
  if (text) dt.setData('text/plain', text);
  if (withFile) {
    const c = document.createElement('canvas');
    c.width = 20;
    c.height = 10;
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    dt.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
  }
  const e = new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true });
  document.getElementById('txt').dispatchEvent(e);
  if (then === 'other day') window.__page.select('2026-06-16');
  if (then === 'close') await window.__hjBeforeClose();
  return e.defaultPrevented;
}, [withFile, text, then]);

describe('an image from the host clipboard', () => {
  test('a text paste is a text paste, even with an image on the clipboard too: the host is not asked', () =>
    withApp(shared.browser, shared.html, { time: `${DAY}T09:00:00Z`, clipboardImage: clipboardFile(png(40, 30)) },
      async (app) => {
        await journalReady(app.page);
        await app.page.focus('#txt');
        assert.equal(await paste(app.page, { text: 'EURUSD 1.0832', after: 'close' }), false, 'the text paste was prevented');
        assert.equal(asks(app), 0);
        assert.deepEqual(imageFiles(app), []);
      }));

  test('a paste that brings nothing the page can read asks the host; the image joins the day selected at the paste', () =>
    withApp(shared.browser, shared.html, { time: `${DAY}T09:00:00Z`, clipboardImage: clipboardFile(png(40, 30)) },
      async (app) => {
        await journalReady(app.page);
        await app.page.focus('#txt');
        assert.equal(await paste(app.page, { after: 'other day' }), false, 'the paste was prevented');
        await waitFor(() => imgsOnDisk(app, DAY).length === 1, { what: 'the clipboard image in its day' });
        const [name] = imgsOnDisk(app, DAY);
        assert.deepEqual(jpegSize(fs.readFileSync(path.join(app.dataDir, 'images', name))), { w: 40, h: 30 });
        assert.deepEqual(imgsOnDisk(app, '2026-06-16'), []);
        assert.equal(asks(app), 1);
      }));

  test('a paste that brings an image file adds that file only, without asking the host', () =>
    withApp(shared.browser, shared.html, { time: `${DAY}T09:00:00Z`, clipboardImage: clipboardFile(png(40, 30)) },
      async (app) => {
        await journalReady(app.page);
        assert.equal(await paste(app.page, { withFile: true, after: 'close' }), true);
        const names = imgsOnDisk(app, DAY);
        assert.equal(names.length, 1);
        assert.deepEqual(jpegSize(fs.readFileSync(path.join(app.dataDir, 'images', names[0]))), { w: 20, h: 10 });
        assert.equal(asks(app), 0);
      }));

  test('the host is asked only once the journal is ready, and a clipboard without an image adds nothing', () => {
    const clipboard = clipboardFile('not an image');
    return withApp(shared.browser, shared.html, { time: `${DAY}T09:00:00Z`, clipboardImage: clipboard }, async (app) => {
      await paste(app.page, { after: 'close' });
      assert.equal(asks(app), 0);
      await journalReady(app.page);
      // What the host refuses (here not a PNG at all) is answered with nothing.
      await paste(app.page, { after: 'close' });
      assert.equal(asks(app), 1);
      assert.ok(app.bridge.scripts.includes('window.__hjClipDone&&window.__hjClipDone(1,"")'), 'answered with nothing');
      assert.deepEqual(imageFiles(app), []);
      // The file is read at each ask: the same paste now brings an image.
      fs.writeFileSync(clipboard, png(8, 8));
      await paste(app.page, { after: 'close' });
      assert.equal(imgsOnDisk(app, DAY).length, 1);
    });
  });

  test('a clipboard image pasted just before the window closes is stored and named in its day before the close ends', () =>
    withApp(shared.browser, shared.html, { time: `${DAY}T09:00:00Z`, clipboardImage: clipboardFile(png(2400, 1600)) },
      async (app) => {
        await journalReady(app.page);
        await paste(app.page, { after: 'close' });
        // Read the moment the close step has settled.
        const names = imgsOnDisk(app, DAY);
        assert.equal(names.length, 1);
        assert.deepEqual(imageFiles(app), names);
        assert.deepEqual(jpegSize(fs.readFileSync(path.join(app.dataDir, 'images', names[0]))), { w: 1920, h: 1280 });
      }));
});
