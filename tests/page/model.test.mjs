// Random use against a model: fast-check drives the page, booted on the real
// host, with random sequences of what a user does (pick days in this and other
// months, type text and figures in Latin and Persian digits, toggle results,
// use prompts, save, add, remove (by click or key) and bring back screenshots,
// let time pass, hide the page, restart) while some of the host's writes fail.
// A small model says what every day must hold; after each sequence journal.json
// must equal it exactly, the screenshot folder must hold the files it says, and
// the page must show the selected day as it says.
//
//   TOVRA_MODEL_RUNS   sequences to try (default 15; `make soak` runs more)
//   TOVRA_MODEL_SEED   replays the seed a failure printed
//   TOVRA_MODEL_SHRINK set: a failure is shrunk to a shorter sequence (slow)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import fc from 'fast-check';
import { documentHtml, launchBrowser, openPage, pageWithInsides, waitFor, assertNoPageErrors } from './harness.mjs';

const RUNS = Number(process.env.TOVRA_MODEL_RUNS || 15);
const SEED = process.env.TOVRA_MODEL_SEED ? Number(process.env.TOVRA_MODEL_SEED) : undefined;
const START = Date.parse('2026-06-15T09:00:00Z');  // 12:30 in Tehran: today is 2026-06-15
const TODAY = '2026-06-15';
const PROMPT_COUNT = 5;
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

// ---- Actions ----------------------------------------------------------------

const DIGITS = { latin: '0123456789', persian: '۰۱۲۳۴۵۶۷۸۹', arabic: '٠١٢٣٤٥٦٧٨٩' };

/** A figure as a user types it: its value and the text, in one of three digit sets, with "." or "," as the point. */
const figure = fc.oneof(
  { weight: 1, arbitrary: fc.constant({ value: null, typed: '' }) },
  { weight: 5, arbitrary: fc.record({
    minus: fc.boolean(),
    whole: fc.integer({ min: 0, max: 99999 }),
    frac: fc.oneof(fc.constant(''), fc.stringMatching(/^[0-9]{1,2}$/)),
    digits: fc.constantFrom('latin', 'persian', 'arabic'),
    point: fc.constantFrom('.', ','),
  }).map(({ minus, whole, frac, digits, point }) => {
    const latin = (minus ? '-' : '') + whole + (frac ? '.' + frac : '');
    const typed = latin.replace(/[0-9]/g, (d) => DIGITS[digits][Number(d)]).replace('.', point);
    return { value: Number(latin), typed };
  }) },
);

// Text with what a JSON layout must escape and what a right-to-left journal holds.
const piece = fc.oneof(
  fc.constantFrom('ستاپ خوب', 'خروج زود', 'EURUSD', '\n', '"', '\\', '<b>&amp;', '\u2028', '😀', '\t', '  ', '\u200c'),
  fc.string({ maxLength: 6 }),
  fc.string({ unit: 'grapheme', maxLength: 3 }),
);

const action = fc.oneof(
  { weight: 4, arbitrary: fc.record({ kind: fc.constant('select'), months: fc.constantFrom(-1, 0, 0, 0, 1), day: fc.integer({ min: 1, max: 28 }) }) },
  { weight: 5, arbitrary: fc.record({ kind: fc.constant('text'), add: fc.array(piece, { minLength: 1, maxLength: 3 }).map((a) => a.join('')) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('clearText') }) },
  { weight: 3, arbitrary: fc.record({ kind: fc.constant('result'), v: fc.constantFrom('win', 'loss', 'be', 'none') }) },
  { weight: 3, arbitrary: fc.record({ kind: fc.constant('pnl'), fig: figure }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('net'), fig: figure }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('prompt'), i: fc.integer({ min: 0, max: PROMPT_COUNT - 1 }) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('save') }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('addImage') }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('removeImage'), i: fc.nat(3), how: fc.constantFrom('click', 'key') }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('undo') }) },
  { weight: 4, arbitrary: fc.record({ kind: fc.constant('wait'), ms: fc.constantFrom(100, 500, 899, 900, 1000, 5000) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('hide'), how: fc.constantFrom('pagehide', 'visibilitychange') }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('failWrites'), on: fc.boolean() }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('restart') }) },
);

// ---- The model ----------------------------------------------------------------

/**
 * What the user has done, as the journal must keep it: every day's record, the
 * form of the selected day, and the one pending autosave.
 */
class Model {
  constructor() {
    this.now = START;
    /** @type {Object<string, {text: string, result: string, resultBy: string, pnl: ?number, net: ?number, imgs: string[], updated: string}>} */
    this.days = {};
    // Removals of the selected day that can still be undone, oldest first, and
    // when they end unless one more comes: 6 s after the last removal or undo.
    /** @type {Array<{name: string, at: number, uncertain: boolean}>} */
    this.removals = [];
    this.removalsEnd = null;
    this.opened();
  }

  /** The page as it opens: today selected, its month shown. */
  opened() {
    this.view = { y: 2026, m: 5 };
    this.openDay(TODAY);
  }

  /** The form shows `key`'s record. */
  openDay(key) {
    this.sel = key;
    const d = this.days[key];
    this.form = d
      ? { text: d.text, result: d.result, resultBy: d.resultBy, pnl: { value: d.pnl, typed: null }, net: { value: d.net, typed: null },
        imgs: d.imgs.slice() }
      : { text: '', result: '', resultBy: '', pnl: { value: null, typed: '' }, net: { value: null, typed: '' }, imgs: [] };
    this.dirty = false;
    this.timerAt = null;
  }

  /** A change in the form: the autosave runs 900 ms after the last one. */
  change() {
    this.dirty = true;
    this.timerAt = this.now + 900;
  }

  /** Everything pending is written now: the form's edit becomes the day's record, stamped now. */
  flush() {
    this.timerAt = null;
    if (!this.dirty) return;
    const f = this.form;
    this.days[this.sel] = {
      text: f.text, result: f.result, resultBy: f.resultBy, pnl: f.pnl.value, net: f.net.value, imgs: f.imgs.slice(),
      updated: new Date(this.now).toISOString(),
    };
    this.dirty = false;
  }

  /** The form is written now, changed or not (the save button, a screenshot added or removed). */
  writeNow() {
    this.dirty = true;
    this.flush();
  }

  advance(ms) {
    const end = this.now + ms;
    if (this.timerAt !== null && this.timerAt <= end) {
      this.now = this.timerAt;
      this.flush();
    }
    this.now = end;
  }

  /** journal.json as it must read, documents in the page's key order. */
  file() {
    const out = {};
    for (const key of Object.keys(this.days).sort()) {
      const d = this.days[key];
      // Who chose the result is stored with it: "pnl" (it follows the P&L) or "user".
      out['j-' + key] = { date: key, text: d.text, result: d.result, ...(d.result ? { resultBy: d.resultBy } : {}),
        pnl: d.pnl, net: d.net, imgs: d.imgs, updated: d.updated };
    }
    return out;
  }
}

const pad = (n) => String(n).padStart(2, '0');
const sign = (v) => (v > 0 ? 'win' : v < 0 ? 'loss' : 'be');

// ---- Driving the page ---------------------------------------------------------

/** The page, booted on the real host, on the folder `appData`, its clock at `time`. */
async function start(browser, html, appData, time) {
  const app = await openPage(browser, html, { appData, time: new Date(time).toISOString(), boot: true });
  await waitFor(() => app.page.evaluate(() => !document.getElementById('txt').disabled), { what: 'the journal' });
  return app;
}

/** Waits until every write and file deletion the page has queued has settled, with the host's answers run. */
async function drain(app) {
  for (let i = 0; i < 3; i++) {
    await app.settled();
    await app.page.evaluate(() => Promise.all([window.__page.saving, window.__page.deleting]));
  }
}

const UNDO_MS = 6000;

/**
 * The pending removals end (their time is over, the day is left, the window
 * closes): each file goes, unless its day's write may have failed meanwhile;
 * such a file stays until its day is stored, which the model cannot time, so
 * it may be there or not until the next restart.
 */
function endRemovals(ctx) {
  for (const r of ctx.m.removals) {
    if (r.uncertain) ctx.maybe.add(r.name);
    else ctx.files.delete(r.name);
  }
  ctx.m.removals = [];
  ctx.m.removalsEnd = null;
}

/** Runs one action on the page and on the model. */
async function step(ctx, a) {
  const { m } = ctx;
  const page = ctx.app.page;
  switch (a.kind) {
    case 'select': {
      let { y, m: mo } = m.view;
      if (a.months) {
        await page.click(a.months < 0 ? '#prev' : '#nxt');
        mo += a.months;
        if (mo < 0) { mo = 11; y--; } else if (mo > 11) { mo = 0; y++; }
        m.view = { y, m: mo };
      }
      const key = `${y}-${pad(mo + 1)}-${pad(a.day)}`;
      await page.click(`#grid [data-k="${key}"]`);
      m.flush();
      endRemovals(ctx);
      m.openDay(key);
      break;
    }
    case 'text':
    case 'clearText': {
      const value = a.kind === 'text' ? m.form.text + a.add : '';
      await page.fill('#txt', value);
      // Emptying an empty box is no change.
      if (value === '' && m.form.text === '') break;
      m.form.text = value;
      m.change();
      break;
    }
    case 'result':
      await page.click(`#seg [data-v="${a.v}"]`);
      m.form.result = m.form.result === a.v ? '' : a.v;
      m.form.resultBy = m.form.result ? 'user' : '';
      m.change();
      break;
    case 'pnl':
    case 'net':
      await page.fill('#' + a.kind, a.fig.typed);
      if (a.fig.value === null && m.form[a.kind].value === null) break;
      m.form[a.kind] = { ...a.fig };
      // The P&L chooses the result while none is chosen, and moves one it chose.
      if (a.kind === 'pnl' && (m.form.result === '' || m.form.resultBy === 'pnl')) {
        m.form.result = a.fig.value === null ? '' : sign(a.fig.value);
        m.form.resultBy = m.form.result ? 'pnl' : '';
      }
      m.change();
      break;
    case 'prompt': {
      const button = page.locator('#prompts button').nth(a.i);
      const prompt = await button.getAttribute('data-t');
      await button.click();
      const t = m.form.text;
      m.form.text = (t !== '' && !t.endsWith('\n') ? t + '\n' : t) + prompt;
      m.change();
      break;
    }
    case 'save':
      await page.click('#saveBtn');
      m.writeNow();
      break;
    case 'addImage': {
      const before = m.form.imgs.length;
      await page.setInputFiles('#imgFile', { name: 'shot.png', mimeType: 'image/png', buffer: PNG });
      const names = await waitFor(async () => {
        const list = await page.evaluate(() => window.__page.curImgs.slice());
        return list.length > before ? list : null;
      }, { what: 'the added screenshot' });
      assert.equal(names.length, before + 1, 'one screenshot added');
      assert.deepEqual(names.slice(0, before), m.form.imgs, 'the earlier screenshots stay in order');
      m.form.imgs.push(names[before]);
      ctx.files.add(names[before]);
      m.writeNow();
      break;
    }
    case 'removeImage': {
      if (!m.form.imgs.length) return;
      const at = a.i % m.form.imgs.length;
      const name = m.form.imgs[at];
      if (a.how === 'click') {
        await page.click(`#imgs button[data-name="${name}"]`);
      } else {
        await page.focus(`#imgs img[data-name="${name}"]`);
        await page.keyboard.press('Delete');
      }
      m.form.imgs.splice(at, 1);
      // Its file stays while the removal can be undone.
      m.removals.push({ name, at, uncertain: ctx.blocked });
      m.removalsEnd = m.now + UNDO_MS;
      m.writeNow();
      break;
    }
    case 'undo': {
      if (!m.removals.length) return;
      await page.click('#imgUndo');
      const r = m.removals.pop();
      m.form.imgs.splice(Math.min(r.at, m.form.imgs.length), 0, r.name);
      m.removalsEnd = m.removals.length ? m.now + UNDO_MS : null;
      m.writeNow();
      break;
    }
    case 'wait': {
      const ends = m.removalsEnd !== null && m.removalsEnd <= m.now + a.ms;
      await page.clock.runFor(a.ms);
      m.advance(a.ms);
      if (ends) endRemovals(ctx);
      break;
    }
    case 'hide':
      await page.evaluate((how) => {
        if (how === 'pagehide') {
          window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
          return;
        }
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.hidden;
      }, a.how);
      m.flush();
      break;
    case 'failWrites':
      // A folder where the host writes the journal's next copy: every journal
      // write then fails in the host as it would on a broken disk.
      if (a.on) await block(ctx);
      else unblock(ctx);
      // A removal's write may now fail, before or after it reaches the host.
      if (a.on) for (const r of m.removals) r.uncertain = true;
      break;
    case 'restart':
      await restart(ctx);
      break;
    default:
      throw new Error('unknown action ' + a.kind);
  }
}

// The host's journal.json.tmp of a save under way stands where the blocker
// goes: the blocker waits until that file has been moved over journal.json,
// and taking the blocker away never removes it (the save would then fail).

/** Puts the blocker in place, once no save of the host holds its name. */
async function block(ctx) {
  ctx.blocked = true;
  await waitFor(() => {
    try {
      fs.mkdirSync(ctx.blocker);
      return true;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
    }
    try {
      return fs.lstatSync(ctx.blocker).isDirectory();
    } catch (e) {
      return false;  // the host's file, moved away meanwhile
    }
  }, { what: 'the host\'s save to end before its writes fail' });
}

/** Takes the blocker away; a file under its name is the host's save under way. */
function unblock(ctx) {
  ctx.blocked = false;
  try {
    fs.rmdirSync(ctx.blocker);
  } catch (e) {
    if (e.code !== 'ENOENT' && e.code !== 'ENOTDIR') throw e;
  }
}

/**
 * Closes the page as the desktop window does (everything pending written, the
 * writes awaited) and opens it again a minute later on the same folder. The
 * writes work at a close: a user who closes the app on a failing disk loses
 * what could not be written, and the model does not say otherwise.
 */
async function restart(ctx) {
  unblock(ctx);
  await ctx.app.page.evaluate(() => window.__hjBeforeClose());
  await drain(ctx.app);
  ctx.m.flush();
  // The close stores every day, then deletes every removed file: those it ends now, and those kept for their day.
  endRemovals(ctx);
  for (const name of ctx.maybe) ctx.files.delete(name);
  ctx.maybe.clear();
  await closeApp(ctx);
  ctx.m.now += 60000;
  ctx.m.opened();
  ctx.app = await start(ctx.browser, ctx.html, ctx.appData, ctx.m.now);
}

async function closeApp(ctx) {
  await ctx.app.settled();
  assertNoPageErrors(ctx.app);
  const app = ctx.app;
  ctx.app = null;
  await app.close();
}

/** The selected day as the page shows it, against the model's form. */
async function checkForm(ctx) {
  const { m } = ctx;
  const shown = await ctx.app.page.evaluate(() => ({
    sel: window.__page.st.sel,
    text: document.getElementById('txt').value,
    pnl: document.getElementById('pnl').value,
    net: document.getElementById('net').value,
    result: [...document.querySelectorAll('#seg button.on')].map((b) => b.dataset.v).join(),
    imgs: [...document.querySelectorAll('#imgs img')].map((i) => i.dataset.name),
  }));
  assert.equal(shown.sel, m.sel, 'the selected day');
  assert.equal(shown.text, m.form.text, 'the text of ' + m.sel);
  assert.equal(shown.result, m.form.result, 'the result of ' + m.sel);
  assert.deepEqual(shown.imgs, m.form.imgs, 'the screenshots of ' + m.sel);
  for (const f of ['pnl', 'net']) {
    // As typed, or as the stored number once the form was filled again.
    const { value, typed } = m.form[f];
    const stored = value === null ? '' : String(value);
    assert.ok(shown[f] === stored || (typed !== null && shown[f] === typed), `${f} of ${m.sel}: ${JSON.stringify(shown[f])}`);
  }
}

/** journal.json and the screenshot folder against the model. */
function checkDisk(ctx) {
  const file = path.join(ctx.dataDir, 'journal.json');
  const want = ctx.m.file();
  const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '{}';
  const got = JSON.parse(text);
  assert.deepEqual(Object.keys(got).sort(), Object.keys(want), 'the documents in journal.json');
  for (const id of Object.keys(want)) {
    // Exactly: key order, texts and numbers as the page wrote them.
    assert.equal(JSON.stringify(got[id]), JSON.stringify(want[id]), 'the document ' + id);
  }
  const folder = path.join(ctx.dataDir, 'images');
  const files = fs.existsSync(folder) ? fs.readdirSync(folder).sort() : [];
  // Exactly the model's files, but for those whose removal may or may not have gone through yet.
  assert.deepEqual(files.filter((f) => !ctx.maybe.has(f)), [...ctx.files].filter((f) => !ctx.maybe.has(f)).sort(),
    'the screenshot files');
  assert.deepEqual(files.filter((f) => !ctx.files.has(f)), [], 'no file the model does not know');
}

test('random use against a model: journal.json and the page say what the user did', { timeout: 1800000 }, async () => {
  const browser = await launchBrowser();
  const html = documentHtml(pageWithInsides());
  try {
    await fc.assert(fc.asyncProperty(fc.array(action, { minLength: 1, maxLength: 30 }), async (actions) => {
      const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-model-'));
      const dataDir = path.join(appData, 'TovraJournal');
      const ctx = {
        browser, html, appData, dataDir, m: new Model(), files: new Set(), maybe: new Set(), blocked: false,
        blocker: path.join(dataDir, 'journal.json.tmp'),
      };
      try {
        ctx.app = await start(browser, html, appData, START);
        for (const a of actions) await step(ctx, a);
        await drain(ctx.app);
        await checkForm(ctx);
        // Space again, and one save: every day the user changed is then on disk.
        unblock(ctx);
        await ctx.app.page.click('#saveBtn');
        ctx.m.writeNow();
        await drain(ctx.app);
        assert.equal(await ctx.app.page.locator('#jst').textContent(), 'ذخیره شد', 'the status after the last save');
        checkDisk(ctx);
        // And after a restart the page shows today as the model says.
        await restart(ctx);
        await checkForm(ctx);
        checkDisk(ctx);
        await closeApp(ctx);
      } finally {
        if (ctx.app) await ctx.app.close().catch(() => {});
        fs.rmSync(appData, { recursive: true, force: true });
      }
    }), { numRuns: RUNS, seed: SEED, endOnFailure: !process.env.TOVRA_MODEL_SHRINK, includeErrorInReport: true });
  } finally {
    await browser.close();
  }
});
