// The journal form in Chromium with the real host on a full disk: the data
// folder on a small tmpfs, filled up with a filler file. A save that does not
// fit shows the failure text and the day stays pending; once there is room
// again, the next save stores every pending day exactly. Mounting needs root;
// without it the test is skipped and says why.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pageWithInsides, useBrowser, waitFor, withApp, journalReady } from './harness.mjs';

/** A tmpfs of `size` on a new folder; `mounted` false (and `why`) when mounting is not permitted. */
function tinyDisk(size) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-full-'));
  const out = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tovra-full', dir], { encoding: 'utf8' });
  const filler = path.join(dir, 'filler');
  return {
    dir,
    mounted: out.status === 0,
    why: (out.error ? out.error.message : out.stderr).trim().split('\n')[0],
    /** Takes all the free space. */
    fill() {
      const fd = fs.openSync(filler, 'a');
      for (let block = Buffer.alloc(65536, 'f'); block.length > 0;) {
        try {
          fs.writeSync(fd, block);
        } catch (e) {
          if (e.code !== 'ENOSPC') throw e;
          block = block.subarray(0, block.length >> 1);  // down to the last byte that fits
        }
      }
      fs.closeSync(fd);
    },
    /** Gives the filler's space back. */
    free: () => fs.rmSync(filler, { force: true }),
    remove() {
      if (this.mounted) spawnSync('umount', ['-l', dir]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

const probe = tinyDisk('64k');
probe.remove();
const skip = probe.mounted ? false : `cannot mount a tmpfs (${probe.why}): a full disk is tested only as root`;

const shared = useBrowser(pageWithInsides());
const SAVE_FAILED = 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.|st err';
const status = (page) => page.evaluate(() => {
  const s = document.getElementById('jst');
  return s.textContent + '|' + s.className;
});

test('a save that does not fit shows the failure and stays pending; the next one stores every day', { skip }, async () => {
  const disk = tinyDisk('1m');
  try {
    await withApp(shared.browser, shared.html, { time: '2026-06-15T09:00:00Z', appData: disk.dir }, async (app) => {
      const { page } = app;
      const journal = path.join(app.dataDir, 'journal.json');
      const onDisk = () => JSON.parse(fs.readFileSync(journal, 'utf8'));
      await journalReady(page);
      await page.type('#txt', 'روز اول');
      await page.clock.runFor(900);
      await waitFor(async () => (await status(page)) === 'ذخیره شد|st ok', { what: 'the first save' });
      const before = fs.readFileSync(journal, 'utf8');

      disk.fill();
      await page.type('#txt', '، ادامه');
      await page.clock.runFor(900);
      await waitFor(async () => (await status(page)).endsWith('|st err'), { what: 'the failure text' });
      assert.equal(await status(page), SAVE_FAILED);
      await page.click('#grid [data-k="2026-06-16"]');
      await page.type('#txt', 'روز دوم');
      await page.clock.runFor(900);
      await app.settled();
      await page.evaluate(() => window.__page.saving);
      assert.equal(await status(page), SAVE_FAILED);
      // Both days wait for the next save; the file is as it was, with nothing beside it.
      const pending = await page.evaluate(() => ({
        unsaved: [...window.__page.unsaved].sort(), failing: [...window.__page.failing].sort(),
      }));
      assert.deepEqual(pending, { unsaved: ['2026-06-15', '2026-06-16'], failing: ['2026-06-15', '2026-06-16'] });
      assert.equal(fs.readFileSync(journal, 'utf8'), before);
      // The host's daily copy goes by the machine's clock: when a local day began since the first save, the copy of
      // that day was tried on the full disk, and its folder may be there, but empty.
      assert.deepEqual(fs.readdirSync(app.dataDir, { recursive: true }).filter((f) => f !== 'backups'), ['journal.json']);

      disk.free();
      await page.click('#saveBtn');
      await waitFor(async () => (await status(page)) === 'ذخیره شد|st ok', { what: 'the save after space was freed' });
      await app.settled();
      await page.evaluate(() => window.__page.saving);
      // Exactly the page's records of both days.
      const records = await page.evaluate(() => window.__page.st.journal);
      const want = {};
      for (const key of ['2026-06-15', '2026-06-16']) {
        const r = records[key];
        want['j-' + key] = { date: key, text: r.text, result: r.result, pnl: r.pnl, net: r.net, imgs: r.imgs, updated: r.updated };
      }
      assert.equal(want['j-2026-06-15'].text, 'روز اول، ادامه');
      assert.equal(want['j-2026-06-16'].text, 'روز دوم');
      assert.deepEqual(onDisk(), want);
      assert.deepEqual(await page.evaluate(() => [...window.__page.unsaved, ...window.__page.failing]), []);
      assert.ok(!fs.existsSync(journal + '.tmp'));
    });
  } finally {
    disk.remove();
  }
});
