// Browser test harness: the document in Debian's Chromium at a fixed https
// origin, with the real host core (build/tovra-bridge) behind
// window.chrome.webview.postMessage, feed sources served from routes, and the
// page's clock and time zone under the test's control.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage } from '../../tools/build_page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BUILD = process.env.TOVRA_BUILD_DIR || path.resolve(here, '../../build');
export const FEED = JSON.parse(fs.readFileSync(path.join(BUILD, 'feed-bases.json'), 'utf8'));
export const ORIGIN = 'https://app.tovra.test/';

const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-quic'];

export function launchBrowser() {
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

/** The built document, or one made of the same head and shim around another page. */
export function documentHtml(pageFile) {
  if (!pageFile) return fs.readFileSync(path.join(BUILD, 'document.html'), 'utf8');
  const out = spawnSync(path.join(BUILD, 'tovra-document'), ['--page', pageFile], { encoding: 'utf8' });
  if (out.status !== 0) throw new Error('tovra-document failed: ' + out.stderr);
  return out.stdout;
}

export const fixture = (name) => path.join(here, 'fixtures', name);

/** journal.json of a page's data folder, parsed; {} while there is none. */
export const onDisk = (app) => {
  const file = path.join(app.dataDir, 'journal.json');
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
};
/** The screenshots journal.json names for a day. */
export const imgsOnDisk = (app, key) => (onDisk(app)['j-' + key] || {}).imgs || [];
/** The files in the data folder's images folder, sorted. */
export const imageFiles = (app) => {
  const dir = path.join(app.dataDir, 'images');
  return fs.existsSync(dir) ? fs.readdirSync(dir).sort() : [];
};

/**
 * The page built from the same sources as the app's, with one more module run
 * after the page's own that hands the tests the page's state and functions
 * as window.__page. Written once per test process.
 * @returns {string} the page file, for documentHtml or useBrowser
 */
export function pageWithInsides() {
  if (pageWithInsides.file) return pageWithInsides.file;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-insides-'));
  const file = path.join(dir, 'page.html');
  fs.writeFileSync(file, buildPage([fixture('insides.js')]));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  pageWithInsides.file = file;
  return file;
}

/** A promise with its settling functions, to hold a source's answer back. */
export function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

/** Polls `check` in real time until it returns a truthy value. */
export async function waitFor(check, { timeout = 10000, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/**
 * A feed source's behaviour for one path. An answer is one of:
 *   { status, body }       served at once (the host's downloads: with `headers` too, when given)
 *   'fail'                 network failure
 *   'stall'                never answered
 *   a Promise of an answer answered when it settles (lets a test hold a source back)
 * A handler returns the answer for a path; missing paths get 404.
 * @typedef {function(string): (object|string|Promise)} SourceHandler
 */

const notFound = { status: 404, body: 'not found' };

// What the weekly export answers unless a test says otherwise: a week with no events.
const emptyWeek = { status: 200, body: '[]' };

/**
 * Serves the host's own downloads on loopback, the same way routes serve the
 * web sources: feed files under /host/, the weekly export at /weekly/export.json.
 */
async function startHostFeedServer(handler, weekly, log) {
  const open = new Set();
  const server = http.createServer(async (req, res) => {
    const isWeekly = req.url === '/weekly/export.json';
    const p = req.url.replace(/^\/host\//, '');
    (isWeekly ? log.weekly : log.host).push(p);
    const answer = await Promise.resolve((isWeekly ? weekly(p) : handler(p)) || notFound);
    if (answer === 'stall') return;
    if (answer === 'fail') return req.socket.destroy();
    res.writeHead(answer.status, { 'Content-Type': 'application/json', ...(answer.headers || {}) });
    res.end(answer.body);
  });
  server.on('connection', (s) => { open.add(s); s.on('close', () => open.delete(s)); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    base: `http://127.0.0.1:${server.address().port}/host/`,
    weekly: `http://127.0.0.1:${server.address().port}/weekly/export.json`,
    close: () => { for (const s of open) s.destroy(); return new Promise((r) => server.close(r)); },
  };
}

/**
 * Runs in the page before the shim. The page boots while its document is
 * still loading; every facade call made then stays unanswered, so the page
 * keeps its state from before boot (no database, no user, no snapshot) and a
 * test of one view sets that state itself. Calls made once the document has
 * loaded, the tests' own, reach the real facade.
 */
export function holdBoot() {
  let real;
  Object.defineProperty(window, 'claude', {
    configurable: true,
    set(value) { real = value; },
    get() {
      if (!real || document.readyState !== 'loading') return real;
      return { use: () => new Promise(() => {}) };
    },
  });
}

/** The headless host: one request per line in, one script per line out. */
class HostBridge {
  constructor({ appData, feedBase, weeklyExport, openLog, clipboardImage, fileDialog, notifyLog, clock }) {
    const args = ['--feed-base', feedBase, '--weekly-export', weeklyExport];
    if (notifyLog) args.push('--notify-log', notifyLog);
    if (clock !== undefined) args.push('--clock', String(clock));
    if (openLog) args.push('--open-log', openLog);
    if (clipboardImage) args.push('--clipboard-image', clipboardImage);
    if (fileDialog) args.push('--file-dialog', fileDialog);
    this.requests = [];
    this.scripts = [];
    this.stderr = '';
    this.child = spawn(path.join(BUILD, 'tovra-bridge'), args, {
      env: { ...process.env, AppData: appData },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.child.stderr.on('data', (d) => { this.stderr += d; });
    this.exited = new Promise((r) => this.child.on('exit', r));
    let buffered = '';
    this.onScript = () => {};
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      buffered += chunk;
      let nl;
      while ((nl = buffered.indexOf('\n')) !== -1) {
        const line = buffered.slice(0, nl);
        buffered = buffered.slice(nl + 1);
        const script = JSON.parse(line);
        this.scripts.push(script);
        this.onScript(script);
      }
    });
  }

  post(text) {
    this.requests.push(text);
    this.child.stdin.write(text + '\n');
  }

  /** Names of the methods requested so far. */
  methods() {
    return this.requests.map((r) => { try { return JSON.parse(r).method; } catch { return null; } });
  }

  async close() {
    this.child.stdin.end();
    this.child.kill('SIGTERM');
    await this.exited;
  }
}

/**
 * Opens a page on `html` with the host behind it.
 * options: timezoneId, viewport, colorScheme, time (the page clock starts paused there), primary /
 * mirror / host (SourceHandler), weekly (SourceHandler of the weekly export; default: an empty week), appData (an existing folder, kept at the end), openLog,
 * clipboardImage (a file the host serves as the clipboard's PNG image),
 * fileDialog (a file each host file dialog reads: its first line is the path chosen, empty or missing: cancelled),
 * notifyLog (a file the host appends each notification it shows to, one JSON line each),
 * hostClock (the host's alarms and alerts go by a clock of the test's that starts at the page's and moves only when the
 *   test posts "#clock MS"; the default with the page's held clock, so the host shows no alert by the real time of day;
 *   false: the real clock),
 * storageState (the page's local storage from an earlier page, Playwright's storage state: a restart's),
 * newsCache / journal (texts placed in the data folder first),
 * boot (true: the page boots on the real facade; default: its boot is held, see holdBoot),
 * facade ({fn, arg}: a page function run before the shim that puts a stand-in facade in place),
 * init (a page function run before the shim, after the facade's),
 * realClock (true: the page keeps the real clocks and is not opened here; the caller goes to ORIGIN itself).
 */
export async function openPage(browser, html, options = {}) {
  const ownData = !options.appData;
  const appData = options.appData || fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-page-'));
  const dataDir = path.join(appData, 'TovraJournal');
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  if (options.journal !== undefined) fs.writeFileSync(path.join(dataDir, 'journal.json'), options.journal);
  if (options.newsCache !== undefined) fs.writeFileSync(path.join(dataDir, 'news-cache.json'), options.newsCache);

  const log = { primary: [], mirror: [], host: [], weekly: [] };
  const start = new Date(options.time || '2026-06-15T09:00:00Z').getTime();
  const hostFeed = await startHostFeedServer(options.host || (() => notFound), options.weekly || (() => emptyWeek), log);
  const bridge = new HostBridge({
    appData, feedBase: hostFeed.base, weeklyExport: hostFeed.weekly, openLog: options.openLog,
    clipboardImage: options.clipboardImage, fileDialog: options.fileDialog, notifyLog: options.notifyLog,
    clock: (options.hostClock ?? !options.realClock) ? start : undefined,
  });

  const context = await browser.newContext({
    timezoneId: options.timezoneId || 'Asia/Tehran',
    locale: 'fa-IR',
    viewport: options.viewport || { width: 1280, height: 800 },
    colorScheme: options.colorScheme || 'light',
    storageState: options.storageState,
  });
  const page = await context.newPage();
  // Every uncaught exception or rejection, and every console error the page
  // logs, fails the test (withApp checks). The browser's own notes about
  // resources that failed to load are not script faults: the feed tests cause
  // them on purpose.
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e && e.stack || e)));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && !msg.text().startsWith('Failed to load resource')) {
      pageErrors.push('console.error: ' + msg.text());
    }
  });

  // Scripts run in the page in the order the host wrote them.
  let chain = Promise.resolve();
  bridge.onScript = (script) => {
    chain = chain.then(() => page.evaluate(script).catch(() => {}));
  };
  await page.exposeBinding('__tovraPost', (_source, text) => bridge.post(String(text)));
  await page.addInitScript(() => {
    window.chrome = window.chrome || {};
    window.chrome.webview = { postMessage: (text) => { window.__tovraPost(text); } };
  });
  if (options.facade) await page.addInitScript(options.facade.fn, options.facade.arg);
  else if (!options.boot) await page.addInitScript(holdBoot);
  if (options.init) await page.addInitScript(options.init);

  const serveSource = (base, handler, sourceLog) => context.route(base + '**', async (route) => {
    const p = route.request().url().slice(base.length);
    sourceLog.push(p);
    const answer = await Promise.resolve((handler || (() => notFound))(p) || notFound);
    if (answer === 'stall') return;
    try {
      if (answer === 'fail') await route.abort('failed');
      else await route.fulfill({ status: answer.status, body: answer.body, contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': '*' } });
    } catch { /* the page is gone */ }
  });
  await serveSource(FEED.primary, options.primary, log.primary);
  await serveSource(FEED.mirror, options.mirror, log.mirror);
  await context.route(ORIGIN + '**', (route) => {
    const url = route.request().url();
    if (url === ORIGIN) return route.fulfill({ body: html, contentType: 'text/html; charset=utf-8' });
    return route.fulfill({ body: '<title>elsewhere</title>', contentType: 'text/html; charset=utf-8' });
  });

  if (!options.realClock) {
    // Installed a little before the start and paused there, so no timer fires
    // unless the test moves the clock.
    await page.clock.install({ time: start - 10000 });
    await page.goto(ORIGIN);
    await page.clock.pauseAt(start);
  }

  return {
    page, context, bridge, log, appData, dataDir, pageErrors,
    /** Runs every script the host has written so far. */
    settled: () => chain,
    async close() {
      await context.close().catch(() => {});
      await bridge.close();
      await hostFeed.close();
      if (ownData) fs.rmSync(appData, { recursive: true, force: true });
    },
  };
}

/**
 * For pages built with the test hook whose boot is held: what boot does once
 * the journal is there (the facade's database and user, an enabled form).
 */
export const journalReady = (page) => page.evaluate(async () => {
  const p = window.__page;
  p.st.db = await window.claude.use('db');
  p.st.uid = 'local';
  p.st.jReady = true;
  p.renderDay();
});

/** Fails when the page has thrown or logged an error so far. */
export function assertNoPageErrors(app) {
  assert.deepEqual(app.pageErrors, [], 'the page raised errors');
}

/**
 * Opens a page for `fn` and closes it, with all it started, afterwards. A page
 * that threw or logged an error fails the test even when `fn` passed.
 */
export async function withApp(browser, html, options, fn) {
  const app = await openPage(browser, html, options);
  try {
    const result = await fn(app);
    await app.settled();
    assertNoPageErrors(app);
    return result;
  } finally {
    await app.close();
  }
}

/**
 * One browser for the whole test file, and the document it loads (the built
 * one, or the shim around the page in `pageFile`).
 * @returns {{browser: import('playwright-core').Browser, html: string}}
 */
export function useBrowser(pageFile) {
  const shared = {};
  before(async () => {
    shared.browser = await launchBrowser();
    shared.html = documentHtml(pageFile);
  });
  after(() => shared.browser.close());
  return shared;
}
