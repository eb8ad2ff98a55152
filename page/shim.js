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

  const NATIVES = ['hjLoad', 'hjSave', 'hjLoadNews', 'hjSaveNews', 'hjFetch', 'hjOpen', 'hjImgSave', 'hjImgLoad', 'hjImgDelete', 'hjImgFile'];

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
  // reads from other origins, so the host downloads it from its fixed address;
  // at most once a refresh and once in five minutes, to respect its limits.
  const EXPORT_PATH = 'weekly-export';
  const EXPORT_GAP = 5 * 60 * 1000;
  const CALENDAR_SITE = 'https://www.forexfactory.com/';
  let exportTried = { wall: -Infinity, mono: -Infinity };
  /**
   * The last download's events, at most five minutes old: merged into the
   * refreshes that come before the export is due again. A download that fails
   * forgets them, so stale rows never stand over newer feed rows.
   * @type {NewsEvent[]}
   */
  let exportEvents = [];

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

  /**
   * The export's timestamp as New York day and time ({d, t}), or null. A day
   * alone is an all-day row (no time); a time without an offset is taken as
   * New York's own; with an offset the instant is converted. "t" and "z"
   * may be lower case, as RFC 3339 allows.
   */
  function exportWhen(value) {
    value = value.toUpperCase();
    const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})?)?$/.exec(value);
    if (!m) return null;
    const day = realDay(m[1], m[2], m[3]);
    if (!day) return null;
    if (m[4] === undefined) return { d: day, t: null };
    if (+m[4] > 23 || +m[5] > 59 || (m[6] !== undefined && +m[6] > 59)) return null;
    if (m[7] === undefined) return { d: day, t: m[4] + ':' + m[5] };
    const instant = new Date(value);
    if (Number.isNaN(instant.getTime())) return null;
    const parts = {};
    for (const part of NY_PARTS.formatToParts(instant)) parts[part.type] = part.value;
    const d = parts.year + '-' + parts.month + '-' + parts.day;
    // Years before 1000 come out short and the offset can carry 9999 into
    // 10000: such a day would make a month key that is none.
    if (!/^\d{4}-\d{2}-\d{2}$/.test(d)) return null;
    return { d: d, t: parts.hour + ':' + parts.minute };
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
    return {
      d: when.d,
      n: (text(row.title) || '').trim(),
      t: i === 'x' || allDay ? null : when.t,
      i: i,
      a: figure(row.actual),
      f: figure(row.forecast),
      p: figure(row.previous),
      u: url !== null && url.startsWith(CALENDAR_SITE) ? url : null,
    };
  }

  /**
   * Downloads the export when it is due: its events, or null when it was not
   * due or brought nothing readable (that failure is noted like the feed's).
   */
  function fetchExport() {
    // Due when either clock says five minutes have passed: the monotonic one
    // when the wall clock was put back (a time sync after it ran ahead), the
    // wall clock across a suspend, which the monotonic one does not count.
    const wall = Date.now();
    const mono = performance.now();
    if (wall - exportTried.wall < EXPORT_GAP && mono - exportTried.mono < EXPORT_GAP) return Promise.resolve(null);
    exportTried = { wall, mono };
    exportEvents = [];
    return nativeFetch(EXPORT_PATH).then((body) => {
      let rows;
      try {
        rows = JSON.parse(body);
      } catch (e) {
        rows = null;
      }
      if (!Array.isArray(rows)) {
        note(new Error('weekly export: not a list of events'));
        return null;
      }
      return rows.map(exportEvent).filter(Boolean);
    }, (err) => {
      note(err);
      return null;
    });
  }

  /**
   * Merges export events into acc over the months' feed rows: an export row
   * replaces the feed's row of the same day and name, the month's other rows
   * stay. A month the feed did not bring this time starts from the copy's.
   * With `fresh` false (the export was not downloaded this time) only months
   * the feed brought are touched, so old export rows never pass for news.
   */
  function mergeExport(events, acc, fresh) {
    for (const ev of events) {
      const month = ev.d.slice(0, 7);
      let days = acc.get(month);
      if (!days) {
        if (!fresh) continue;
        days = new Map();
        const held = has(newsDocs, month) ? newsDocs[month].events : [];
        for (const old of held) days.set(old.d + '|' + old.n, old);
        acc.set(month, days);
      }
      days.set(ev.d + '|' + ev.n, ev);
    }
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

  /** A cached event with every field text or null, or null when it is no event. */
  function cachedEvent(ev) {
    if (!isRecord(ev) || typeof ev.d !== 'string') return null;
    return {
      d: ev.d, n: text(ev.n) || '', t: text(ev.t) || null, i: text(ev.i) || 'l',
      a: figure(ev.a), f: figure(ev.f), p: figure(ev.p), u: text(ev.u) || null,
    };
  }

  /**
   * The news copy read from the cache file, rebuilt from what reads: months
   * that are records, their events that are events, fields as text or null.
   * A key that would name the object's prototype is passed over.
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

  const sortKey = (ev) => ev.d + (ev.t || '99') + ev.n;

  function mkDoc(id, data) {
    return { id: id, exists: true, data: () => data, metadata: { fromCache: false, hasPendingWrites: false } };
  }

  function emitNews(fromCache) {
    const docs = Object.keys(newsDocs).sort().map((key) => mkDoc(key, newsDocs[key]));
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

  async function refreshNews() {
    if (busy) return;
    busy = true;
    try {
      const now = new Date();
      const previous = monthKeyOf(new Date(now.getFullYear(), now.getMonth() - 1, 1));
      const months = monthsWanted().filter((key) => !has(newsDocs, key) || key >= previous);
      const paths = months.map((key) => 'monthly/' + key + '.json').concat('calendar.json');
      const [texts, exported] = await Promise.all([
        Promise.all(paths.map((path) => fetchFeed(path).catch(() => null))),
        fetchExport(),
      ]);

      const acc = new Map();
      for (const text of texts) {
        if (!text) continue;
        let rows;
        try {
          rows = JSON.parse(text);
        } catch (e) {
          continue;
        }
        add(rows, acc);
      }
      if (exported) exportEvents = exported;
      mergeExport(exportEvents, acc, exported !== null);

      const stamp = new Date().toISOString();
      for (const [month, days] of acc) {
        const events = Array.from(days.values());
        events.sort((x, y) => {
          const a = sortKey(x), b = sortKey(y);
          return a < b ? -1 : a > b ? 1 : 0;
        });
        newsDocs[month] = { month: month, events: events, updated: stamp };
      }

      if (acc.size > 0) {
        clearTimeout(retryTimer);
        retryTimer = null;
        emitNews(false);
        window.hjSaveNews(JSON.stringify(newsDocs)).catch(() => {});
      } else if (typeof window.__hjNewsStatus === 'function') {
        // Armed before the page hears of it, so a fault in the page cannot lose the retry.
        armRetry();
        const head = Object.keys(newsDocs).length > 0 ? TEXT.notUpdated : TEXT.notReceived;
        try {
          window.__hjNewsStatus('warn', head + TEXT.checkNet + (lastErr ? ' (' + lastErr + ')' : ''));
        } catch (e) {
          // The page's fault; the retry stands.
        }
      }
    } finally {
      busy = false;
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
        if (value && typeof value === 'object') newsDocs = cachedNews(value);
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
          if (Object.keys(newsDocs).length > 0) emitNews(true);
          refreshNews();
        });
        return noop;
      },
    };
  }

  function journalCollection() {
    return {
      onSnapshot(cb) {
        loadStore().then(() => {
          const docs = Object.keys(store).map((id) => mkDoc(id, store[id]));
          cb({ docs: docs, metadata: { fromCache: false, hasPendingWrites: false } });
        });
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
