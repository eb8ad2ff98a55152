// Records, the time zone, formatters and dates, and the news's events by the
// user's own day. Nothing here touches the document, so tests load it in node.

/**
 * One day of the journal (document "j-" + date key). `cash`, the day's deposit
 * (above zero) or withdrawal (below), is there only once the day has had one.
 * @typedef {{date?: string, text: string, result: string, pnl: (number|null), net: (number|null), imgs: string[], updated: string,
 *   cash?: (number|null)}} JournalEntry
 */
/** The user's settings (document "settings"). @typedef {{startBal: (number|null)}} JournalSettings */
/**
 * One US-dollar event; `z` is the exact instant (UTC, ISO 8601) when the
 * source gave one; `at` is added in memory only.
 * @typedef {{d: string, n: string, t: (string|null), i: string, a: *, f: *, p: *, u: (string|null), z?: string, at?: (Date|null)}} NewsEvent
 */
/**
 * One month of news; `covers` (first and last date key of each range) only
 * when the month came from the weekly export alone and so is known only for those days.
 * @typedef {{month: string, events: NewsEvent[], updated: string, covers?: Array<string[]>}} NewsMonth
 */

// The page's time zone, fixed for its lifetime.
export const TZ = (() => {
  try {
    return new Intl.DateTimeFormat().resolvedOptions().timeZone || 'Europe/Istanbul';
  } catch (e) {
    return 'Europe/Istanbul';
  }
})();

export const jalD = new Intl.DateTimeFormat('fa-IR-u-ca-persian', { day: 'numeric', timeZone: 'UTC' });
export const jalFull = new Intl.DateTimeFormat('fa-IR-u-ca-persian', { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
export const jalMY = new Intl.DateTimeFormat('fa-IR-u-ca-persian', { month: 'long', year: 'numeric', timeZone: 'UTC' });
export const istHM = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hour12: false, timeZone: TZ });
const istYMD = new Intl.DateTimeFormat('en-CA', { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: TZ });
const nyParts = new Intl.DateTimeFormat('en-US', {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
  timeZone: 'America/New_York',
});

export const pad = (n) => String(n).padStart(2, '0');
export const ymd = (y, m, d) => y + '-' + pad(m + 1) + '-' + pad(d);
// Made from the parts: how en-CA lays a date out differs between ICU versions
// (ICU 72, which WebKitGTK uses on Debian 12, writes 6/15/2026), the parts do not.
export const todayKey = () => localDayKey(new Date());

/** The instant at 12:00 UTC of a date key. */
export function utcOf(key) {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d, 12));
}

// Instants already worked out, by date key and time. A New York wall time
// always gives the same instant while the page lives (the zone rules are the
// browser's and fixed), and working one out costs two time-zone formats, so
// the calendar, the day panel and the countdown each pay for it once.
const nyInstants = new Map();

/** The instant at which New York's clocks show `hm` on the day `key`. */
export function nyToDate(key, hm) {
  const id = key + ' ' + hm;
  let t = nyInstants.get(id);
  if (t === undefined) {
    t = nyInstant(key, hm);
    nyInstants.set(id, t);
  }
  return new Date(t);
}

// Reads the guess back in New York time and corrects it by what it is off,
// twice: exact on both change days, the later of a repeated hour, and a
// skipped hour read as standard time.
function nyInstant(key, hm) {
  const [y, mo, d] = key.split('-').map(Number);
  const [h, mi] = hm.split(':').map(Number);
  const want = Date.UTC(y, mo - 1, d, h, mi);
  let t = want + 5 * 3600000;  // New York standard time as the first guess
  for (let pass = 0; pass < 2; pass++) {
    const p = {};
    for (const part of nyParts.formatToParts(new Date(t))) p[part.type] = Number(part.value);
    const seen = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute);
    t += want - seen;
  }
  return t;
}

export const DAY_KEY = /^\d{4}-\d\d-\d\d$/;
// Hours 0 to 23 and minutes 0 to 59: "25:70" is no time, not one two days on.
const WALL_TIME = /^([01]?\d|2[0-3]):[0-5]\d$/;

// An exact instant as the weekly export gives it, stored beside the wall time
// (`z`): UTC, ISO 8601.
const EXACT_INSTANT = /^\d{4}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d{1,3})?)?Z$/;

/**
 * The instant of an event's time, or null when it has none, or a day or time
 * that does not read. The exact instant the source gave wins over the wall
 * time: in New York's repeated autumn hour the wall time names two instants.
 */
export function eventInstant(ev) {
  if (typeof ev.t !== 'string' || !WALL_TIME.test(ev.t) || typeof ev.d !== 'string' || !DAY_KEY.test(ev.d)) return null;
  if (typeof ev.z === 'string' && EXACT_INSTANT.test(ev.z)) {
    const at = new Date(ev.z);
    if (!Number.isNaN(at.getTime())) return at;
  }
  return nyToDate(ev.d, ev.t);
}

/** The date key of an instant on the page's own clock. */
export function localDayKey(at) {
  const p = {};
  for (const part of istYMD.formatToParts(at)) p[part.type] = part.value;
  return p.year + '-' + p.month + '-' + p.day;
}

/**
 * The events of the news by the user's own day: a timed event belongs to the
 * local day of its instant (an evening in New York is the next morning in
 * Tehran), an untimed one to its New York date. Each list holds copies with
 * `at`, in display order: by instant, untimed last, ties in the order met.
 * A month's events may so land in the month before or after it.
 * @param {Object<string, NewsMonth>} news
 * @returns {Map<string, NewsEvent[]>}
 */
function eventsByLocalDay(news) {
  const days = new Map();
  for (const month of Object.keys(news).sort()) {
    const doc = news[month];
    if (!doc || !Array.isArray(doc.events)) continue;
    for (const ev of doc.events) {
      if (!ev || typeof ev !== 'object' || typeof ev.d !== 'string') continue;
      const at = eventInstant(ev);
      const key = at ? localDayKey(at) : ev.d;
      const copy = Object.assign({}, ev, { at: at });
      const list = days.get(key);
      if (list) list.push(copy);
      else days.set(key, [copy]);
    }
  }
  const ms = (ev) => (ev.at ? ev.at.getTime() : 9e15);
  for (const list of days.values()) list.sort((a, b) => ms(a) - ms(b));
  return days;
}

// The months and event lists an index of the news was built from. st.news is
// replaced whole on each snapshot; comparing the held documents as well keeps
// an index right if a month is ever added or replaced in place.
export function monthsOf(news) {
  const docs = [];
  for (const key of Object.keys(news)) {
    const doc = news[key];
    docs.push(doc, doc && doc.events);
  }
  return docs;
}

export function sameMonths(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The index of the news last asked about. st.news is replaced whole on each
// snapshot, and the page's zone is fixed, so one index serves every render of
// a snapshot; the held months are compared too, in case one is ever replaced
// in place.
/** @typedef {{news: Object<string, NewsMonth>, docs: Array, days: Map<string, NewsEvent[]>}} DayIndex */
/** @type {DayIndex|null} */
let dayIndex = null;

/**
 * The news's events by local day, from the index of the news last asked
 * about (shared copies: callers do not change them). A caller that looks up
 * many days takes the index once: checking it walks every held month.
 * @returns {Map<string, NewsEvent[]>}
 */
export function localDayIndex(news) {
  const docs = monthsOf(news);
  if (!dayIndex || dayIndex.news !== news || !sameMonths(dayIndex.docs, docs)) {
    dayIndex = { news: news, docs: docs, days: eventsByLocalDay(news) };
  }
  return dayIndex.days;
}

/** The news's events of one local day (shared copies: callers do not change them). */
export function localDayEvents(news, key) {
  return localDayIndex(news).get(key) || [];
}

