// Bridge shim: the first script of the document, run before the page's own.
// It gives the page its storage and news interface (window.claude) and backs
// it with the host's native functions. Feed rows are untrusted: nothing here
// turns their text into markup or code.
(function () {
  'use strict';

  /** @typedef {{d: string, n: string, t: (string|null), i: string, a: *, f: *, p: *, u: *}} NewsEvent */
  /** @typedef {{month: string, events: NewsEvent[], updated: string}} NewsMonth */
  /** @typedef {{id: string, exists: boolean, data: function(): *, metadata: {fromCache: boolean, hasPendingWrites: boolean}}} DocObject */
  /** @typedef {{docs: DocObject[], metadata: {fromCache: boolean, hasPendingWrites: boolean}}} Snapshot */

  // ---- News tables -------------------------------------------------------

  // Feed impact level to importance code; anything else is "l". No prototype,
  // so a row's level can never name an inherited member.
  const IMP = Object.assign(Object.create(null), { high: 'h', medium: 'm', low: 'l', holiday: 'x' });

  // Usual New York release times by name fragment. Order matters: a fragment
  // that contains another stands first ("ADP Non-Farm" before "Non-Farm").
  const ET = [
    ['ADP Non-Farm', '08:15'], ['Non-Farm', '08:30'], ['Unemployment Rate', '08:30'],
    ['Average Hourly', '08:30'], ['Unemployment Claims', '08:30'], ['CPI', '08:30'], ['PPI', '08:30'],
    ['Retail Sales', '08:30'], ['GDP', '08:30'], ['PCE', '08:30'], ['Employment Cost', '08:30'],
    ['Philly Fed', '08:30'], ['Durable Goods', '08:30'], ['Empire State', '08:30'], ['Trade Balance', '08:30'],
    ['Personal', '08:30'], ['Building Permits', '08:30'], ['Housing Starts', '08:30'], ['Import Prices', '08:30'],
    ['Flash Manufacturing PMI', '09:45'], ['Flash Services PMI', '09:45'], ['ISM', '10:00'], ['JOLTS', '10:00'],
    ['CB Consumer', '10:00'], ['UoM', '10:00'], ['Home Sales', '10:00'], ['Factory Orders', '10:00'],
    ['Benchmark Payrolls', '10:00'], ['Crude Oil Inventories', '10:30'], ['Federal Funds Rate', '14:00'],
    ['FOMC Statement', '14:00'], ['FOMC Economic Projections', '14:00'], ['FOMC Meeting Minutes', '14:00'],
    ['Beige Book', '14:00'], ['FOMC Press Conference', '14:30'],
  ];

  // The shim's Persian texts: the warnings of a refresh that brought nothing.
  const TEXT = {
    notUpdated: 'اخبار به‌روز نشد',
    notReceived: 'اخبار دریافت نشد',
    checkNet: ' — اینترنت را بررسی کن',
  };

  // The weekly export's impact to importance code; anything else is "l".
  const EXPORT_IMP = Object.assign(Object.create(null), { High: 'h', Medium: 'm', Low: 'l', Holiday: 'x' });

  function etTime(name) {
    for (const [fragment, time] of ET) if (name.indexOf(fragment) !== -1) return time;
    return null;
  }

  // The feed's two bases, written in by the build: primary, then mirror.
  const SOURCES = ['@TOVRA_FEED_PRIMARY@', '@TOVRA_FEED_MIRROR@'];

  // The natives that are tasks: answered at once, ended by __hjTaskDone (see hjTask).
  const TASKS = ['hjBackup', 'hjRestoreCheck', 'hjRestoreApply', 'hjSaveText'];
  const NATIVES = ['hjLoad', 'hjSave', 'hjLoadNews', 'hjSaveNews', 'hjFetch', 'hjOpen', 'hjImgSave', 'hjImgLoad', 'hjImgDelete', 'hjImgFile', 'hjDropFile', 'hjClipImage'].concat(TASKS);

  // ---- Calls to the host -------------------------------------------------

  // Reuse a registry made earlier, counter and all, so sequence numbers never repeat.
  const rpc = window._rpc || (window._rpc = { nextSeq: 1 });

  function call(method, params) {
    return new Promise((resolve, reject) => {
      const seq = rpc.nextSeq++;
      rpc[seq] = { resolve, reject };
      try {
        window.chrome.webview.postMessage(JSON.stringify({ id: seq, method: method, params: params }));
      } catch (e) {
        rpc[seq] = undefined;
        reject(e);
      }
    });
  }

  for (const name of NATIVES) window[name] = (...args) => call(name, args);
  // The news alerts' schedule: the host shows each alert from its own timer.
  window.hjAlerts = (schedule) => call('hjAlerts', [schedule]);

  // ---- Tasks: a file dialog, then work on the host's own thread -----------

  const tasks = new Map();
  let taskSeq = 0;
  const asError = (e) => (e instanceof Error ? e : new Error(String(e)));

  /**
   * Runs a task, e.g. hjTask('hjRestoreApply', 'merge'): resolves with its
   * result object, or rejects with Error("code: detail") ("cancelled" when the
   * user closed the dialog). No time limit: a dialog may stay open for long.
   * @param {string} name one of TASKS
   * @param {...string} args the task's own arguments, after its id
   * @returns {Promise<Object>}
   */
  window.hjTask = function (name, ...args) {
    return new Promise((resolve, reject) => {
      if (TASKS.indexOf(name) === -1) return reject(new Error('unknown task: ' + name));
      const id = ++taskSeq;
      tasks.set(id, { resolve, reject });
      // The call is answered at once; a refused call (a mode the host does not
      // know) starts no task and ends it here.
      window[name](id, ...args).catch((e) => {
        if (tasks.delete(id)) reject(asError(e));
      });
    });
  };

  // The host's one completion of a task: text is the result's JSON when ok,
  // else the error. A completion for no task waiting (late, unknown) is ignored.
  window.__hjTaskDone = function (id, ok, text) {
    const entry = tasks.get(id);
    if (!entry) return;
    tasks.delete(id);
    if (!ok) return entry.reject(new Error(String(text)));
    let value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      return entry.reject(new Error('internal: ' + e.message));
    }
    entry.resolve(value);
  };

  /** The stub of a native function, by name. */
  const host = (name) => Promise.resolve(window[name]);

  const noop = () => {};

  // ---- News pipeline -----------------------------------------------------

  /** @type {Object<string, NewsMonth>} */
  let newsDocs = {};
  const newsSubs = [];
  let cacheLoaded = null;
  let busy = false;
  let lastErr = '';
  const pending = new Map();
  let seq = 0;

  const pad2 = (n) => String(n).padStart(2, '0');
  const monthKeyOf = (date) => date.getFullYear() + '-' + pad2(date.getMonth() + 1);
  const has = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

  // From 2026-06 up to and including the month after the current one (local clock).
  function monthsWanted() {
    const now = new Date();
    const last = monthKeyOf(new Date(now.getFullYear(), now.getMonth() + 1, 1));
    const keys = [];
    for (let m = 5; ; m++) {
      const key = monthKeyOf(new Date(2026, m, 1));
      if (key > last) return keys;
      keys.push(key);
    }
  }

  function webFetch(url) {
    const ctl = new AbortController();
    const timer = setTimeout(() => ctl.abort(), 20000);
    return fetch(url, { cache: 'no-store', signal: ctl.signal })
      .then((res) => {
        if (res.status === 404) {
          const err = new Error('404');
          err.notFound = true;
          throw err;
        }
        if (res.status < 200 || res.status > 299) throw new Error('http ' + res.status);
        return res.text();
      })
      .finally(() => clearTimeout(timer));
  }

  function nativeFetch(path) {
    return new Promise((resolve, reject) => {
      const id = ++seq;
      pending.set(id, { resolve, reject });
      window.hjFetch(id, path).catch(reject);
      setTimeout(() => {
        if (!pending.delete(id)) return;
        reject(new Error('timeout'));
      }, 30000);
    });
  }

  // Called by the host's completion script; late completions find nothing.
  window.__hjFetchDone = function (id, ok, text) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve(text);
    else entry.reject(new Error(text));
  };

  function note(err) {
    lastErr = err && err.message ? err.message : String(err);
  }

  // One file: the primary source with a 4 s head start, then the mirror, and
  // the host's download only when both failed. A not-found answer ends it.
  function fetchFeed(path) {
    return new Promise((resolve, reject) => {
      let settled = false;
      let running = 0;
      let mirrorStarted = false;
      let timer = null;

      const settle = (fn, value) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        fn(value);
      };
      const startNative = () => {
        nativeFetch(path).then(
          (text) => settle(resolve, text),
          (err) => {
            if (settled) return;
            note(err);
            settle(reject, err);
          });
      };
      const startWeb = (base) => {
        running++;
        webFetch(base + path).then(
          (text) => settle(resolve, text),
          (err) => {
            if (settled) return;
            if (err && err.notFound) return settle(reject, err);
            note(err);
            running--;
            if (!mirrorStarted) startMirror();
            else if (running === 0) startNative();
          });
      };
      const startMirror = () => {
        clearTimeout(timer);
        mirrorStarted = true;
        startWeb(SOURCES[1]);
      };

      startWeb(SOURCES[0]);
      timer = setTimeout(() => {
        if (!settled && !mirrorStarted) startMirror();
      }, 4000);
    });
  }

  // Feed rows and cached news are untrusted: a member is read only when it has
  // the expected type, so no value is ever converted to text by calling its
  // own members (a row such as {"date": {"toString": 1}} would throw).

  /** A text member, or null for anything else. */
  const text = (v) => (typeof v === 'string' ? v : null);

  /** A figure: non-empty text as it is, a finite number as its text, else null. */
  const figure = (v) => {
    if (typeof v === 'number') return Number.isFinite(v) && v !== 0 ? String(v) : null;
    return typeof v === 'string' && v !== '' ? v : null;
  };

  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  // ---- The calendar site's weekly export ---------------------------------

  // This week's events, every currency, with exact times. The site allows no
  // reads from other origins, so the host downloads it from its fixed address.
  // The site updates it once an hour and refuses, then blocks, who asks more
  // often: it is asked at most once an hour, counted across restarts (the
  // last attempt is kept in the news cache), and a refusal's wait is honoured.
  const EXPORT_PATH = 'weekly-export';
  // The export's record in the news cache. It is a list, which readers of
  // months pass over, so the cache stays a map of months to them.
  const EXPORT_KEY = 'weekly-export';
  const EXPORT_GAP = 3600000;
  const EXPORT_LONGEST_WAIT = 24 * 3600000;
  const DAY_MS = 86400000;
  // Weeks of export rows kept: two years is far more than the calendar shows.
  const EXPORT_WEEKS_KEPT = 104;
  const CALENDAR_SITE = 'https://www.forexfactory.com/';

  /**
   * One download's rows and the New York days it covers (Sunday to Saturday):
   * for those days it is the newest word of the export.
   * @typedef {{from: string, to: string, at: string, events: NewsEvent[]}} ExportWeek
   */
  /**
   * What is kept of the export: the last attempt and the earliest next one (wall
   * clock, ms), the refusals in a row, and the weeks it covered.
   * @typedef {{tried: number, next: number, refused: number, weeks: ExportWeek[]}} ExportState
   */
  /** @type {ExportState} */
  let exportState = { tried: 0, next: 0, refused: 0, weeks: [] };
  // The earliest next attempt by this page's monotonic clock, which a wall
  // clock put back does not move; unknown (never) before the first attempt.
  let exportNextMono = Infinity;
  let exportTimer = null;

  // New York wall-clock parts of an instant, whatever offset the export wrote.
  const NY_PARTS = new Intl.DateTimeFormat('en-US', {
    timeZone: 'America/New_York', hourCycle: 'h23',
    year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit',
  });

  /** YYYY-MM-DD when it names a day of the calendar, else null. */
  function realDay(y, m, d) {
    const date = new Date(Date.UTC(+y, +m - 1, +d));
    const ok = date.getUTCFullYear() === +y && date.getUTCMonth() === +m - 1 && date.getUTCDate() === +d;
    return ok ? y + '-' + m + '-' + d : null;
  }

  const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

  /**
   * The export's timestamp as New York day and time ({d, t, z}), or null. A day
   * alone is an all-day row (no time); a time without an offset is taken as
   * New York's own; with an offset the instant is converted, and kept (`z`):
   * in the repeated hour of the autumn change a wall time names two instants.
   * "t" and "z" may be lower case, as RFC 3339 allows.
   */
  function exportWhen(value) {
    value = value.toUpperCase();
    const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})?)?$/.exec(value);
    if (!m) return null;
    const day = realDay(m[1], m[2], m[3]);
    if (!day) return null;
    if (m[4] === undefined) return { d: day, t: null, z: null };
    if (+m[4] > 23 || +m[5] > 59 || (m[6] !== undefined && +m[6] > 59)) return null;
    if (m[7] === undefined) return { d: day, t: m[4] + ':' + m[5], z: null };
    const instant = new Date(value);
    if (Number.isNaN(instant.getTime())) return null;
    const parts = {};
    for (const part of NY_PARTS.formatToParts(instant)) parts[part.type] = part.value;
    const d = parts.year + '-' + parts.month + '-' + parts.day;
    // Years before 1000 come out short and the offset can carry 9999 into
    // 10000: such a day would make a month key that is none.
    if (!DAY_KEY.test(d)) return null;
    return { d: d, t: parts.hour + ':' + parts.minute, z: instant.toISOString() };
  }

  /** One row of the export as a US-dollar event, or null when it is none or unreadable. */
  function exportEvent(row) {
    if (!isRecord(row) || row.country !== 'USD') return null;
    const date = text(row.date);
    const when = date && exportWhen(date.trim());
    if (!when) return null;
    const impact = text(row.impact);
    const i = (impact !== null && EXPORT_IMP[impact]) || 'l';
    const url = text(row.url);
    // A holiday, and a row the site marks as lasting all day, have no time.
    const allDay = typeof row.time === 'string' && row.time.trim().toLowerCase() === 'all day';
    const timed = i !== 'x' && !allDay;
    /** @type {NewsEvent} */
    const ev = {
      d: when.d,
      n: (text(row.title) || '').trim(),
      t: timed ? when.t : null,
      i: i,
      a: figure(row.actual),
      f: figure(row.forecast),
      p: figure(row.previous),
      u: url !== null && url.startsWith(CALENDAR_SITE) ? url : null,
    };
    if (timed && when.z) ev.z = when.z;
    return ev;
  }

  const dayMs = (key) => Date.UTC(+key.slice(0, 4), +key.slice(5, 7) - 1, +key.slice(8, 10));
  const dayOf = (ms) => new Date(ms).toISOString().slice(0, 10);

  /** Whether from and to are the first and last day of one week (Sunday to Saturday) of four-digit years. */
  function isWeek(from, to) {
    if (typeof from !== 'string' || typeof to !== 'string' || !DAY_KEY.test(from) || !DAY_KEY.test(to)) return false;
    if (!realDay(from.slice(0, 4), from.slice(5, 7), from.slice(8, 10))) return false;
    return new Date(dayMs(from)).getUTCDay() === 0 && dayOf(dayMs(from) + 6 * DAY_MS) === to;
  }

  /** The Sunday that starts the week of a date key, as a date key. */
  const weekOf = (key) => dayOf(dayMs(key) - new Date(dayMs(key)).getUTCDay() * DAY_MS);

  /**
   * The weeks (Sunday to Saturday, New York days) an export covers: each week
   * that holds one of its rows, of any currency, so a week with no US-dollar
   * row still covers its days. Week start to that week's US-dollar events.
   * @returns {Map<string, NewsEvent[]>}
   */
  function exportWeeks(rows) {
    const weeks = new Map();
    for (const row of rows) {
      const date = isRecord(row) ? text(row.date) : null;
      const when = date && exportWhen(date.trim());
      if (!when) continue;
      const start = weekOf(when.d);
      // A week must lie within years of four digits: its end makes month keys.
      if (!isWeek(start, dayOf(dayMs(start) + 6 * DAY_MS))) continue;
      if (!weeks.has(start)) weeks.set(start, []);
      const ev = exportEvent(row);
      if (ev) weeks.get(start).push(ev);
    }
    return weeks;
  }

  /** Whether the export may be asked for now: an hour after the last attempt, or the longer wait a refusal set. */
  function exportDue() {
    return Date.now() >= exportState.next || performance.now() >= exportNextMono;
  }

  /** Sets the next attempt `wait` ms after the last one, on both clocks. */
  function holdExport(wait) {
    exportState.next = exportState.tried + wait;
    exportNextMono = performance.now() + wait;
  }

  /**
   * The wait a refusal asks for: its Retry-After (as the host reports it), at
   * least an hour, doubled for each refusal in a row after the first, at most a day.
   */
  function refusalWait(message, refused) {
    const m = /Retry-After: (\d+)/.exec(message);
    const asked = m ? Number(m[1]) * 1000 : 0;
    const base = Math.max(EXPORT_GAP, asked);
    return Math.min(EXPORT_LONGEST_WAIT, base * Math.pow(2, Math.min(refused - 1, 5)));
  }

  /**
   * Downloads the export when it is due. The attempt is written to the cache
   * before the request goes out, so a restart right after it still counts it.
   * @returns {Promise<{rows: *[]}|{failed: true}|null>} the rows, a failure
   *   (noted like the feed's), or null when it was not due
   */
  function fetchExport() {
    if (!exportDue()) return Promise.resolve(null);
    exportState.tried = Date.now();
    holdExport(EXPORT_GAP);
    saveCache();
    return nativeFetch(EXPORT_PATH).then((body) => {
      let rows;
      try {
        rows = JSON.parse(body);
      } catch (e) {
        rows = null;
      }
      if (!Array.isArray(rows)) {
        note(new Error('weekly export: not a list of events'));
        return { failed: true };
      }
      exportState.refused = 0;
      return { rows: rows };
    }, (err) => {
      note(err);
      const message = err && err.message ? String(err.message) : '';
      if (/^http 429\b/.test(message)) {
        exportState.refused++;
        holdExport(refusalWait(message, exportState.refused));
      }
      return { failed: true };
    });
  }

  /**
   * Takes a good download into the kept weeks: its rows stand for the weeks
   * it covers, so rows of earlier downloads in those weeks go, whether the new
   * one moved them or dropped them. Weeks it does not touch stay.
   * @returns {boolean} whether it covered any day
   */
  function takeExport(rows, stamp) {
    const taken = exportWeeks(rows);
    if (taken.size === 0) return false;
    const fresh = Array.from(taken, ([from, events]) => ({
      from: from, to: dayOf(dayMs(from) + 6 * DAY_MS), at: stamp, events: events,
    }));
    const weeks = exportState.weeks.filter((w) => fresh.every((f) => w.to < f.from || w.from > f.to)).concat(fresh);
    weeks.sort((x, y) => (x.from < y.from ? -1 : x.from > y.from ? 1 : 0));
    exportState.weeks = weeks.slice(-EXPORT_WEEKS_KEPT);
    return true;
  }

  /** Arms the one timer that refreshes when the export is due again. */
  function armExportTimer() {
    clearTimeout(exportTimer);
    const wait = Math.max(0, Math.min(exportState.next - Date.now(), exportNextMono - performance.now()));
    exportTimer = setTimeout(() => {
      exportTimer = null;
      refreshNews();
    }, Math.min(wait, EXPORT_LONGEST_WAIT) + 1000);
  }

  const filledFigure = (v) => v !== null && v !== undefined;

  /**
   * The event shown for a feed row and an export row of the same day and name.
   * The export's time always stands: it is exact. Of the figures and the
   * importance, the newer source's stand (the export's on a tie), and a figure
   * it lacks comes from the other: an export kept from an hour ago never
   * hides the feed's newer actual figure, nor the reverse.
   */
  function joinRows(feedEv, feedStamp, exportEv, exportStamp) {
    const exportNewer = exportStamp >= feedStamp;
    const newer = exportNewer ? exportEv : feedEv;
    const older = exportNewer ? feedEv : exportEv;
    const pick = (key) => (filledFigure(newer[key]) ? newer[key] : older[key]);
    const ev = {
      d: feedEv.d, n: feedEv.n, t: exportEv.t, i: newer.i,
      a: pick('a'), f: pick('f'), p: pick('p'), u: feedEv.u || exportEv.u,
    };
    if (exportEv.z) ev.z = exportEv.z;
    return ev;
  }

  const sortKey = (ev) => ev.d + (ev.t || '99') + ev.n;
  const byKey = (x, y) => {
    const a = sortKey(x), b = sortKey(y);
    return a < b ? -1 : a > b ? 1 : 0;
  };

  /**
   * The months as the page sees them: the feed's months with the kept export
   * weeks over them. A month only the export brought lists the days its weeks
   * covered (`covers`), so a later day of it is not taken for a day without news;
   * its stamp, like a feed month's with export rows, is the newer of the two.
   * @returns {Object<string, NewsMonth>}
   */
  function shownMonths() {
    /** @type {Map<string, Array<{ev: NewsEvent, at: string}>>} */
    const exported = new Map();
    /** @type {Map<string, Array<string[]>>} */
    const covers = new Map();
    for (const week of exportState.weeks) {
      for (const ev of week.events) {
        const month = ev.d.slice(0, 7);
        if (!exported.has(month)) exported.set(month, []);
        exported.get(month).push({ ev: ev, at: week.at });
      }
      // The one or two months the week touches, each clipped to it.
      for (const month of new Set([week.from.slice(0, 7), week.to.slice(0, 7)])) {
        const first = month + '-01';
        const last = dayOf(Date.UTC(+month.slice(0, 4), +month.slice(5, 7), 0));
        if (!covers.has(month)) covers.set(month, []);
        covers.get(month).push([week.from > first ? week.from : first, week.to < last ? week.to : last]);
      }
    }
    const out = {};
    for (const key of Object.keys(newsDocs)) out[key] = newsDocs[key];
    for (const [month, rows] of exported) {
      const feed = has(newsDocs, month) ? newsDocs[month] : null;
      const feedStamp = feed ? feed.updated : '';
      const days = new Map();
      if (feed) for (const ev of feed.events) days.set(ev.d + '|' + ev.n, ev);
      const fromFeed = new Map(days);
      let stamp = feedStamp;
      for (const { ev, at } of rows) {
        const key = ev.d + '|' + ev.n;
        const held = fromFeed.get(key);
        days.set(key, held ? joinRows(held, feedStamp, ev, at) : ev);
        if (at > stamp) stamp = at;
      }
      const doc = { month: month, events: Array.from(days.values()).sort(byKey), updated: stamp };
      if (!feed) doc.covers = covers.get(month) || [];
      out[month] = doc;
    }
    // A month the export covered without a row of its own (a quiet week).
    for (const [month, ranges] of covers) {
      if (has(out, month)) continue;
      const at = exportState.weeks.filter((w) => w.from.slice(0, 7) <= month && month <= w.to.slice(0, 7))
        .reduce((newest, w) => (w.at > newest ? w.at : newest), '');
      out[month] = { month: month, events: [], updated: at, covers: ranges };
    }
    return out;
  }

  // Adds a feed file's US-dollar rows to acc: month key -> (date|name -> event).
  function add(rows, acc) {
    if (!Array.isArray(rows)) return;
    for (const row of rows) {
      if (!isRecord(row) || row.currency !== 'USD') continue;
      const date = text(row.date);
      if (!date) continue;
      const parts = date.split('/');
      if (parts.length !== 3) continue;
      const d = parts[2] + '-' + parts[1] + '-' + parts[0];
      const n = (text(row.event) || '').trim();
      const level = text(row.impact_level);
      /** @type {NewsEvent} */
      const ev = {
        d: d,
        n: n,
        t: etTime(n),
        i: (level !== null && IMP[level]) || 'l',
        a: figure(row.actual),
        f: figure(row.forecast),
        p: figure(row.previous),
        u: text(row.detail) || null,
      };
      const month = d.slice(0, 7);
      const days = acc.get(month) || new Map();
      acc.set(month, days);
      days.set(d + '|' + n, ev);
    }
  }

  const EXACT_INSTANT = /^\d{4}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d{1,3})?)?Z$/;

  /** A cached event with every field text or null, or null when it is no event. */
  function cachedEvent(ev) {
    if (!isRecord(ev) || typeof ev.d !== 'string') return null;
    const out = {
      d: ev.d, n: text(ev.n) || '', t: text(ev.t) || null, i: text(ev.i) || 'l',
      a: figure(ev.a), f: figure(ev.f), p: figure(ev.p), u: text(ev.u) || null,
    };
    if (typeof ev.z === 'string' && EXACT_INSTANT.test(ev.z)) out.z = ev.z;
    return out;
  }

  /**
   * The news copy read from the cache file, rebuilt from what reads: months
   * that are records, their events that are events, fields as text or null.
   * A key that would name the object's prototype is passed over, and so is
   * the export's record (a list).
   */
  function cachedNews(value) {
    const out = {};
    for (const key of Object.keys(value)) {
      const doc = value[key];
      if (key === '__proto__' || !isRecord(doc)) continue;
      const events = Array.isArray(doc.events) ? doc.events.map(cachedEvent).filter(Boolean) : [];
      out[key] = { month: key, events: events, updated: text(doc.updated) || '' };
    }
    return out;
  }

  /**
   * The export's record read from the cache file, rebuilt from what reads. An
   * attempt stamped in the future (a wall clock since put back) is taken as
   * made now, so a clock change never holds the export back for longer than
   * its longest wait.
   * @returns {ExportState}
   */
  function cachedExport(value) {
    const rec = Array.isArray(value) && isRecord(value[0]) ? value[0] : {};
    const ms = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    const now = Date.now();
    const ahead = ms(rec.tried) > now;
    const tried = ahead ? now : ms(rec.tried);
    // An attempt the clock now puts in the future waits the usual hour from now.
    const next = Math.min(ms(rec.next), tried + (ahead ? EXPORT_GAP : EXPORT_LONGEST_WAIT));
    const weeks = [];
    for (const w of Array.isArray(rec.weeks) ? rec.weeks : []) {
      if (!isRecord(w) || !isWeek(w.from, w.to)) continue;
      const events = Array.isArray(w.events) ? w.events.map(cachedEvent).filter((ev) => ev && DAY_KEY.test(ev.d)) : [];
      weeks.push({ from: w.from, to: w.to, at: text(w.at) || '', events: events });
    }
    const refused = Number.isInteger(rec.refused) && rec.refused > 0 ? Math.min(rec.refused, 50) : 0;
    return { tried: tried, next: next, refused: refused, weeks: weeks.slice(-EXPORT_WEEKS_KEPT) };
  }

  function mkDoc(id, data) {
    return { id: id, exists: true, data: () => data, metadata: { fromCache: false, hasPendingWrites: false } };
  }

  function emitNews(fromCache) {
    const shown = shownMonths();
    const docs = Object.keys(shown).sort().map((key) => mkDoc(key, shown[key]));
    for (const cb of newsSubs) {
      try {
        cb({ docs: docs, metadata: { fromCache: fromCache, hasPendingWrites: false } });
      } catch (e) {
        // One subscriber's fault must not keep the others from the news.
      }
    }
  }

  // The one pending retry after a refresh that brought nothing, or null. A
  // failed refresh (re)arms it and a successful one clears it, so the "online"
  // event and the hourly tick never add a second chain of retries.
  let retryTimer = null;

  function armRetry() {
    clearTimeout(retryTimer);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      refreshNews();
    }, 60000);
  }

  /** Writes the feed's months and the export's record to the cache; a failure is left for the next save. */
  function saveCache() {
    const copy = Object.assign({}, newsDocs);
    copy[EXPORT_KEY] = [exportState];
    window.hjSaveNews(JSON.stringify(copy)).catch(noop);
  }

  // Whether the last download of the export failed: until it is asked again,
  // a refresh that cannot ask it still has that failure to report.
  let exportFailed = false;

  // Whether the page was last told of a failure (or told nothing yet): a
  // refresh that changes nothing and fails at nothing then sends the news
  // again, so the status says it is fresh instead of keeping the warning.
  let statusStale = true;

  async function refreshNews() {
    if (busy) return;
    busy = true;
    try {
      // The cache is read first: a refresh writes it, and must not write over what it holds.
      await loadNewsCache();
      const now = new Date();
      const previous = monthKeyOf(new Date(now.getFullYear(), now.getMonth() - 1, 1));
      const months = monthsWanted().filter((key) => !has(newsDocs, key) || key >= previous);
      const paths = months.map((key) => 'monthly/' + key + '.json').concat('calendar.json');
      // A file not published yet (not found) is an answer; anything else that
      // brings no rows is a failure.
      let failed = false;
      const [texts, exported] = await Promise.all([
        Promise.all(paths.map((path) => fetchFeed(path).catch((err) => {
          if (!(err && err.notFound)) failed = true;
          return null;
        }))),
        fetchExport(),
      ]);

      const acc = new Map();
      for (const text of texts) {
        if (!text) continue;
        let rows;
        try {
          rows = JSON.parse(text);
        } catch (e) {
          failed = true;
          continue;
        }
        add(rows, acc);
      }

      const stamp = new Date().toISOString();
      for (const [month, days] of acc) {
        const events = Array.from(days.values()).sort(byKey);
        newsDocs[month] = { month: month, events: events, updated: stamp };
      }
      let changed = acc.size > 0;
      if (exported) exportFailed = Boolean(exported.failed);
      if (exportFailed) failed = true;
      if (exported && exported.rows && takeExport(exported.rows, stamp)) changed = true;

      if (changed) {
        clearTimeout(retryTimer);
        retryTimer = null;
        statusStale = false;
        emitNews(false);
        saveCache();
      } else if (failed && typeof window.__hjNewsStatus === 'function') {
        if (exported) saveCache();
        // Armed before the page hears of it, so a fault in the page cannot lose the retry.
        armRetry();
        statusStale = true;
        const head = Object.keys(shownMonths()).length > 0 ? TEXT.notUpdated : TEXT.notReceived;
        try {
          window.__hjNewsStatus('warn', head + TEXT.checkNet + (lastErr ? ' (' + lastErr + ')' : ''));
        } catch (e) {
          // The page's fault; the retry stands.
        }
      } else if (!failed) {
        // Nothing new and nothing wrong: the news held is the latest there is.
        clearTimeout(retryTimer);
        retryTimer = null;
        if (exported) saveCache();
        if (statusStale) {
          statusStale = false;
          emitNews(false);
        }
      }
    } finally {
      busy = false;
      armExportTimer();
    }
  }

  // A cache that cannot be read counts as an empty one: the refresh after a
  // subscription still runs.
  function loadNewsCache() {
    if (cacheLoaded) return cacheLoaded;
    cacheLoaded = host('hjLoadNews')
      .then((load) => load())
      .then((body) => {
        let value;
        try {
          value = JSON.parse(body);
        } catch (e) {
          return;
        }
        if (value && typeof value === 'object') {
          newsDocs = cachedNews(value);
          exportState = cachedExport(value[EXPORT_KEY]);
        }
      })
      .catch(noop);
    return cacheLoaded;
  }

  // ---- Storage facade ----------------------------------------------------

  let store = null;
  let storeLoaded = null;

  // The journal is read from the host once in the life of the page.
  function loadStore() {
    if (storeLoaded) return storeLoaded;
    storeLoaded = host('hjLoad')
      .then((load) => load())
      .then((text) => {
        let value = null;
        try {
          value = JSON.parse(text);
        } catch (e) {
          value = null;
        }
        store = value && typeof value === 'object' ? value : {};
      });
    return storeLoaded;
  }

  function newsCollection() {
    return {
      onSnapshot(cb) {
        newsSubs.push(cb);
        loadNewsCache().then(() => {
          if (Object.keys(shownMonths()).length > 0) emitNews(true);
          refreshNews();
        });
        return noop;
      },
    };
  }

  const journalSubs = [];

  function emitJournal(cb) {
    const docs = Object.keys(store).map((id) => mkDoc(id, store[id]));
    cb({ docs: docs, metadata: { fromCache: false, hasPendingWrites: false } });
  }

  // After a restore the host holds another journal: it is read again and
  // every subscriber gets it whole.
  window.hjReloadJournal = function () {
    storeLoaded = null;
    return loadStore().then(() => {
      for (const cb of journalSubs) emitJournal(cb);
    });
  };

  function journalCollection() {
    return {
      onSnapshot(cb) {
        journalSubs.push(cb);
        loadStore().then(() => emitJournal(cb));
        return noop;
      },
      doc(id) {
        return {
          set(data) {
            return loadStore().then(() => {
              store[id] = data;
              const text = JSON.stringify(data);
              return host('hjSave').then((save) => save(id, text));
            });
          },
        };
      },
    };
  }

  const db = {
    collection(path) {
      return path === 'news' ? newsCollection() : journalCollection();
    },
  };

  window.claude = {
    async use(name) {
      if (name === 'db') return db;
      if (name === 'user') return { id: async () => 'local' };
      return null;
    },
  };

  // ---- Refresh schedule --------------------------------------------------

  setInterval(refreshNews, 3600000);
  window.addEventListener('online', () => refreshNews());

  // ---- Links -------------------------------------------------------------

  // Web links open in the user's browser through the host, never inside the window.
  document.addEventListener('click', (ev) => {
    const target = ev.target;
    if (!(target instanceof Element)) return;
    const anchor = target.closest("a[href^='http']");
    if (!anchor) return;
    ev.preventDefault();
    window.hjOpen(anchor.href).catch(noop);
  }, true);
})();
