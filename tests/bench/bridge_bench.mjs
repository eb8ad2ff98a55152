// The page in Chromium over the real host (tovra-bridge), without fake clocks:
//  1. a ten-year journal (3,650 days with text, every third day with
//     screenshots) in journal.json before start: navigation to the first
//     calendar drawn with the journal's marks, then `select` of a day and
//     `renderCal`;
//  2. big payloads across the bridge both ways: an 8 MiB feed file through the
//     host's download (hjFetch, just under its 8 MiB cut) and an 18 MiB image
//     data URL (hjImgSave, then hjImgLoad back and shown). Goals: no task on
//     the page's main thread longer than 250 ms meanwhile; the host's peak
//     memory (VmHWM) is printed.
//   TOVRA_BUILD_DIR=build node tests/bench/bridge_bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { documentHtml, launchBrowser, openPage, ORIGIN, pageWithInsides, waitFor } from '../page/harness.mjs';
import { bigFeed, DAY_MS, dayKeyIn, jpegOfSize, tenYearJournal } from './payloads.mjs';

const FEED_BYTES = 8 * 1024 * 1024 - 64;
// The page's zone. Its today is the journal's last day, whose month the first
// calendar draws: a day of another zone (UTC's) is a day off in the evening,
// and on a month's first day the calendar would show no journal at all.
const ZONE = 'Asia/Tehran';
const IMAGE_URL_CHARS = 18 * 1024 * 1024;

/** A /proc/PID/status figure in MB. */
function statusMb(pid, field) {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp('^' + field + ':\\s+(\\d+) kB', 'm'));
  return Number(m[1]) / 1024;
}

/**
 * Runs in the page before the shim: marks of the calendar's first render and
 * of its first render with the journal's marks, each with the frame that
 * shows it, and the main-thread tasks over 50 ms from the start on.
 */
function benchMarks() {
  window.__marks = {};
  const mark = (name) => {
    if (window.__marks[name]) return;
    window.__marks[name] = { dom: performance.now() };
    requestAnimationFrame(() => setTimeout(() => { window.__marks[name].frame = performance.now(); }));
  };
  new MutationObserver(() => {
    const grid = document.getElementById('grid');
    if (!grid) return;
    if (grid.querySelector('button.day')) mark('calendar');
    if (grid.querySelector('.pen')) mark('journal');
  }).observe(document, { childList: true, subtree: true });
  window.__long = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__long.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}

const ms = (v) => v.toFixed(1).padStart(8) + ' ms';
const goal = (ok) => (ok ? 'goal met' : 'GOAL MISSED');

const browser = await launchBrowser();
const html = documentHtml(pageWithInsides());
const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-bridge-bench-'));
try {
  const dataDir = path.join(appData, 'TovraJournal');
  fs.mkdirSync(path.join(dataDir, 'images'), { recursive: true, mode: 0o700 });
  const today = dayKeyIn(Date.now(), ZONE);
  const { journal, images } = tenYearJournal(today, 3650);
  const tiny = jpegOfSize(0);
  for (const name of images) fs.writeFileSync(path.join(dataDir, 'images', name), tiny);
  fs.writeFileSync(path.join(dataDir, 'journal.json'), JSON.stringify(journal, null, 2));
  const journalKb = fs.statSync(path.join(dataDir, 'journal.json')).size / 1024;

  const feed = bigFeed(FEED_BYTES);
  // The page boots on the real facade and host, with real clocks.
  const app = await openPage(browser, html, {
    appData, boot: true, realClock: true, timezoneId: ZONE, init: benchMarks, viewport: { width: 1440, height: 900 },
    host: (p) => (p === 'calendar.json' ? { status: 200, body: feed } : null),
  });
  try {
    const { page } = app;
    const { child } = app.bridge;
    const t0 = Date.now();
    await page.goto(ORIGIN);
    const marks = await waitFor(() => page.evaluate(() => window.__marks.journal && window.__marks.journal.frame && window.__marks),
      { timeout: 60000, what: 'the calendar with the journal' });
    const hostAfterLoad = statusMb(child.pid, 'VmHWM');

    // A day a year back (with its screenshots), then today again; and the
    // calendar redrawn as a click on a month does it.
    const views = await page.evaluate(async ({ today, DAY }) => {
      const p = window.__page;
      const other = new Date(Date.parse(today) - 365 * DAY).toISOString().slice(0, 10);
      const timed = (fn, runs) => {
        const out = [];
        for (let i = 0; i < runs; i++) {
          void document.body.offsetHeight;
          const a = performance.now();
          fn(i);
          out.push(performance.now() - a);
          void document.body.offsetHeight;
        }
        out.sort((x, y) => x - y);
        return { median: out[Math.floor(runs / 2)], max: out[runs - 1] };
      };
      const select = timed((i) => p.select(i % 2 ? today : other), 40);
      const renderCal = timed(() => p.renderCal(), 100);
      return { select, renderCal, days: Object.keys(p.st.journal).length };
    }, { today, DAY: DAY_MS });
    if (views.days !== 3650) throw new Error(`the page holds ${views.days} journal days, not 3650`);

    console.log(`bridge benchmark (Chromium, tovra-bridge): ten-year journal, ${views.days} days, journal.json ${journalKb.toFixed(0)} KB`);
    console.log(`  navigation to first calendar        ${ms(marks.calendar.dom)}   (its frame ${ms(marks.calendar.frame).trim()})`);
    console.log(`  navigation to calendar with journal ${ms(marks.journal.dom)}   (its frame ${ms(marks.journal.frame).trim()}; ${Date.now() - t0} ms wall in all)`);
    console.log(`  select of a day        median ${ms(views.select.median)}, max ${ms(views.select.max).trim()}`);
    console.log(`  renderCal              median ${ms(views.renderCal.median)}, max ${ms(views.renderCal.max).trim()}`);

    // The payloads. The image is made first, outside the measured span.
    const base64 = jpegOfSize(Math.floor((IMAGE_URL_CHARS - 'data:image/jpeg;base64,'.length) / 4) * 3).toString('base64');
    await page.evaluate(() => { window.__big = ''; });
    for (let at = 0; at < base64.length; at += 4 << 20) {
      await page.evaluate((part) => { window.__big += part; }, base64.slice(at, at + (4 << 20)));
    }
    // A gap probe beside the long-task entries: the longest wait of a 0 ms
    // timer in each step, which also sees work the browser does not list as a
    // task of the page (scripts run by the test driver). A gap counts for the
    // step under way when it began: a reply evaluated just before its promise
    // settles is the step's own, not the next one's.
    await page.evaluate(() => {
      const probe = window.__probe = { step: 'idle', gaps: {}, on: true };
      let last = performance.now();
      let lastStep = probe.step;
      const tick = () => {
        const now = performance.now();
        probe.gaps[lastStep] = Math.max(probe.gaps[lastStep] || 0, now - last);
        last = now;
        lastStep = probe.step;
        if (probe.on) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
      // A new step starts once the probe has seen it, so each gap is its own step's.
      window.__enter = async (name) => {
        probe.step = name;
        for (let i = 0; i < 2; i++) await new Promise((r) => setTimeout(r, 0));
      };
    });
    const before = statusMb(child.pid, 'VmHWM');
    const out = await page.evaluate(async ({ today }) => {
      const since = performance.now();
      const enter = window.__enter;
      await enter('feed');

      // The feed file through the host's download, read as the pipeline reads it.
      let a = performance.now();
      const text = await new Promise((resolve, reject) => {
        const done = window.__hjFetchDone;
        window.__hjFetchDone = (id, ok, body) => {
          if (id !== 1e9) return done(id, ok, body);
          window.__hjFetchDone = done;
          if (ok) resolve(body); else reject(new Error(body));
        };
        window.hjFetch(1e9, 'calendar.json').catch(reject);
      });
      const rows = JSON.parse(text).length;
      const feedMs = performance.now() - a;

      await enter('save');
      a = performance.now();
      const name = await window.hjImgSave(today, window.__big);
      const saveMs = performance.now() - a;
      await enter('load');
      a = performance.now();
      const url = await window.hjImgLoad(name);
      const loadMs = performance.now() - a;
      await enter('decode');
      // As the strip shows a stored screenshot: its source from the page's own function.
      const img = new Image();
      img.src = await window.__page.imageSource(url);
      await img.decode();
      const shownMs = performance.now() - a;
      // Long-task entries reach the observer a moment after their task.
      await new Promise((r) => setTimeout(r, 100));
      await enter('idle');
      const { idle, ...gaps } = window.__probe.gaps;
      return {
        feedChars: text.length, rows, feedMs, saveMs, loadMs, shownMs, urlChars: url.length, same: url.endsWith(window.__big),
        gaps, longest: Math.max(0, ...window.__long.filter((e) => e.start >= since).map((e) => e.ms)),
      };
    }, { today });
    const hostPeak = statusMb(child.pid, 'VmHWM');
    if (!out.same) throw new Error('the image came back changed');
    console.log(`  payloads: feed file ${(out.feedChars / 1048576).toFixed(2)} MiB (${out.rows} rows), image data URL ${(out.urlChars / 1048576).toFixed(2)} MiB`);
    console.log(`  hjFetch of the feed, to parsed rows     ${ms(out.feedMs)}`);
    console.log(`  hjImgSave of the image (page to host)   ${ms(out.saveMs)}`);
    console.log(`  hjImgLoad of the image (host to page)   ${ms(out.loadMs)}   (decoded and ready to show after ${ms(out.shownMs).trim()})`);
    console.log(`  longest main-thread task meanwhile      ${ms(out.longest)}   (${goal(out.longest <= 250)}: <= 250 ms)`);
    const gap = Math.max(...Object.values(out.gaps));
    console.log(`  longest 0 ms timer gap meanwhile        ${ms(gap)}   (${goal(gap <= 250)}: <= 250 ms; by step: ` +
      Object.entries(out.gaps).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ') + ' ms)');
    console.log(`  host peak memory (VmHWM)  after load ${hostAfterLoad.toFixed(1)} MB, before payloads ${before.toFixed(1)} MB, after ${hostPeak.toFixed(1)} MB`);
    // The yardstick of the host-to-page steps: the test rig alone delivering
    // a script that carries a string as long as the image's data URL (the
    // host's replies are such scripts), with no host and no page code in it.
    await page.evaluate(() => {
      window.__rigTake = (text) => text.length;
      return window.__enter('rig');
    });
    await page.evaluate('window.__rigTake("data:image/jpeg;base64,' + base64 + '")');
    const rigGap = await page.evaluate(() => new Promise((r) => setTimeout(() => {
      window.__probe.on = false;
      r(window.__probe.gaps.rig);
    }, 50)));
    console.log(`  the rig alone, a script of that length  ${ms(rigGap)}   (longest gap while it is evaluated: the floor of the load step here)`);
    await app.settled();
    if (app.pageErrors.length) throw new Error('page errors: ' + app.pageErrors.join('; '));
  } finally {
    await app.close();
  }
} finally {
  await browser.close();
  fs.rmSync(appData, { recursive: true, force: true });
}
