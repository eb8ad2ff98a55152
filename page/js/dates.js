// Records, the time zone, formatters and dates, and the two element helpers
// (`$`, `el`). Loaded inside the page's one closure; nothing here touches the
// document when the file runs, so tests load it in node.

/**
 * One day of the journal (document "j-" + date key).
 * @typedef {{date?: string, text: string, result: string, pnl: (number|null), net: (number|null), imgs: string[], updated: string}} JournalEntry
 */
/** The user's settings (document "settings"). @typedef {{startBal: (number|null)}} JournalSettings */
/**
 * One US-dollar event; `at` is added in memory only.
 * @typedef {{d: string, n: string, t: (string|null), i: string, a: *, f: *, p: *, u: (string|null), at?: (Date|null)}} NewsEvent
 */
/** One month of news. @typedef {{month: string, events: NewsEvent[], updated: string}} NewsMonth */

// The page's time zone, fixed for its lifetime.
const TZ = (() => {
  try {
    return new Intl.DateTimeFormat().resolvedOptions().timeZone || 'Europe/Istanbul';
  } catch (e) {
    return 'Europe/Istanbul';
  }
})();

const jalD = new Intl.DateTimeFormat('fa-IR-u-ca-persian', { day: 'numeric', timeZone: 'UTC' });
const jalFull = new Intl.DateTimeFormat('fa-IR-u-ca-persian', { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
const jalMY = new Intl.DateTimeFormat('fa-IR-u-ca-persian', { month: 'long', year: 'numeric', timeZone: 'UTC' });
const istHM = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hour12: false, timeZone: TZ });
const istYMD = new Intl.DateTimeFormat('en-CA', { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: TZ });
const nyParts = new Intl.DateTimeFormat('en-US', {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
  timeZone: 'America/New_York',
});

const $ = (id) => document.getElementById(id);

/** A new element with a class and a text. Text goes in as textContent, never as markup. */
function el(tag, cls, text) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text != null) node.textContent = text;
  return node;
}

const pad = (n) => String(n).padStart(2, '0');
const ymd = (y, m, d) => y + '-' + pad(m + 1) + '-' + pad(d);
// Made from the parts: how en-CA lays a date out differs between ICU versions
// (ICU 72, which WebKitGTK uses on Debian 12, writes 6/15/2026), the parts do not.
const todayKey = () => {
  const p = {};
  for (const part of istYMD.formatToParts(new Date())) p[part.type] = part.value;
  return p.year + '-' + p.month + '-' + p.day;
};

/** The instant at 12:00 UTC of a date key. */
function utcOf(key) {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d, 12));
}

// Instants already worked out, by date key and time. A New York wall time
// always gives the same instant while the page lives (the zone rules are the
// browser's and fixed), and working one out costs two time-zone formats, so
// the calendar, the day panel and the countdown each pay for it once.
const nyInstants = new Map();

/** The instant at which New York's clocks show `hm` on the day `key`. */
function nyToDate(key, hm) {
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

const DAY_KEY = /^\d{4}-\d\d-\d\d$/;
const WALL_TIME = /^\d\d?:\d\d$/;

/** The instant of an event's time, or null when it has none, or a day or time that does not read. */
function eventInstant(ev) {
  if (typeof ev.t !== 'string' || !WALL_TIME.test(ev.t) || typeof ev.d !== 'string' || !DAY_KEY.test(ev.d)) return null;
  return nyToDate(ev.d, ev.t);
}

/**
 * The day's events of st.news, each a copy with `at`, in display order. The
 * news cache is a file on disk: entries that are not events are passed over,
 * and a time that does not read is listed as untimed, so one bad entry never
 * stops the calendar.
 */
function eventsFor(key) {
  const doc = st.news[key.slice(0, 7)];
  if (!doc || !Array.isArray(doc.events)) return [];
  const ms = (ev) => (ev.at ? ev.at.getTime() : 9e15);
  return doc.events
    .filter((ev) => ev && ev.d === key)
    .map((ev) => Object.assign({}, ev, { at: eventInstant(ev) }))
    .sort((a, b) => ms(a) - ms(b));
}
