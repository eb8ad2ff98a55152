// The trade server's clock: MetaTrader statements give every time as the
// server's wall time, with no offset. The user names the server's rule once
// (kept in the settings document as `serverClock`), and each time is read
// back to its instant by that rule. No DOM: node tests load this file as it is.
//
// The rules, as stored:
//   "ny7"       New York + 7 hours: GMT+2, GMT+3 while New York keeps summer
//               time (the switch on the US dates), so 17:00 New York is
//               always midnight on the server: most brokers
//   "eet"       Eastern European time: GMT+2, GMT+3 in the EU's summer time
//   "utc"       GMT+0 all year
//   "fixed:N"   GMT + N minutes all year (N a multiple of 30, -720 to 840)
//
// Wall times are handled as milliseconds of Date.UTC(...) of the wall clock's
// fields; an instant is milliseconds since the epoch.

const HOUR = 3600000;
const DAY = 24 * HOUR;

export const CLOCK_RULES = ['ny7', 'eet', 'utc'];

/** The fixed offsets the picker offers, in minutes: every half hour from -12:00 to +14:00. */
export const FIXED_OFFSETS = Array.from({ length: 53 }, (_, i) => -720 + i * 30);

/**
 * A stored rule as its normal text, or null when it is none (absent, damaged,
 * from a later version).
 * @param {*} value
 * @returns {string|null}
 */
export function readClock(value) {
  if (typeof value !== 'string') return null;
  if (CLOCK_RULES.includes(value)) return value;
  const m = /^fixed:([+-]?\d{1,3})$/.exec(value);
  if (!m) return null;
  const minutes = Number(m[1]);
  return FIXED_OFFSETS.includes(minutes) ? 'fixed:' + minutes : null;
}

/** A fixed rule's offset in minutes, or null for a rule that changes with the seasons. */
export function fixedMinutes(rule) {
  return rule.startsWith('fixed:') ? Number(rule.slice(6)) : null;
}

/** An offset as "+03:30" or "-05:00". */
export function offsetText(minutes) {
  const a = Math.abs(minutes);
  return (minutes < 0 ? '-' : '+') + String(Math.floor(a / 60)).padStart(2, '0') + ':' + String(a % 60).padStart(2, '0');
}

/** The day of month of the n-th Sunday (n = 1..) or the last one (n = -1) of a month. */
function sunday(y, m, n) {
  if (n > 0) {
    const first = new Date(Date.UTC(y, m, 1)).getUTCDay();
    return 1 + ((7 - first) % 7) + (n - 1) * 7;
  }
  const days = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
  const last = new Date(Date.UTC(y, m, days)).getUTCDay();
  return days - last;
}

// Summer time's first and last instant of each year, worked out once per year.
const usYears = new Map();
const euYears = new Map();

/**
 * New York's summer time of a year, as instants: from 02:00 standard time
 * (07:00 UTC) on its first day to 02:00 summer time (06:00 UTC) on its last.
 * Since 2007 the second Sunday of March to the first of November; before,
 * the first Sunday of April to the last of October.
 */
function usSummer(y) {
  let span = usYears.get(y);
  if (!span) {
    span = y >= 2007
      ? [Date.UTC(y, 2, sunday(y, 2, 2), 7), Date.UTC(y, 10, sunday(y, 10, 1), 6)]
      : [Date.UTC(y, 3, sunday(y, 3, 1), 7), Date.UTC(y, 9, sunday(y, 9, -1), 6)];
    usYears.set(y, span);
  }
  return span;
}

/** The EU's summer time of a year: the last Sunday of March to the last of October, both at 01:00 UTC. */
function euSummer(y) {
  let span = euYears.get(y);
  if (!span) {
    span = [Date.UTC(y, 2, sunday(y, 2, -1), 1), Date.UTC(y, 9, sunday(y, 9, -1), 1)];
    euYears.set(y, span);
  }
  return span;
}

/**
 * A rule with two offsets, winter and winter + 1 hour in the summer span:
 * the summer reading is taken when its instant lies in the span, else the
 * winter one. So the hour the clock repeats in the autumn reads as its first
 * pass (summer time), and a time the spring change skips reads as an hour later.
 */
function seasonal(winter, summerOf) {
  const summer = winter + HOUR;
  // The year last met: its first instant, the next year's, and its summer span.
  let year = [0, -1, 0, 0];
  return (wall) => {
    const t = wall - summer;
    if (t < year[0] || t >= year[1]) {
      const y = new Date(t).getUTCFullYear();
      year = [Date.UTC(y, 0, 1), Date.UTC(y + 1, 0, 1), ...summerOf(y)];
    }
    return t >= year[2] && t < year[3] ? t : wall - winter;
  };
}

/**
 * The function that turns a server wall time into its instant under a rule.
 * @param {string} rule a rule as readClock returns it
 * @returns {function(number): number}
 */
export function serverInstant(rule) {
  if (rule === 'ny7') return seasonal(2 * HOUR, usSummer);
  if (rule === 'eet') return seasonal(2 * HOUR, euSummer);
  const minutes = rule === 'utc' ? 0 : fixedMinutes(rule);
  if (minutes === null || Number.isNaN(minutes)) throw new Error('unknown server clock: ' + rule);
  const offset = minutes * 60000;
  return (wall) => wall - offset;
}

/**
 * A memo of the local day of instants: zones change their offset, and days
 * begin, only at whole quarter hours, so every instant of a quarter hour has
 * the same local day. A statement's deals crowd into few quarter hours.
 * @param {function(Date): string} dayOf the date key of an instant
 * @returns {function(number): string}
 */
export function dayMemo(dayOf) {
  const seen = new Map();
  return (t) => {
    const slot = Math.floor(t / (DAY / 96));
    let key = seen.get(slot);
    if (key === undefined) {
      key = dayOf(new Date(slot * (DAY / 96)));
      seen.set(slot, key);
    }
    return key;
  };
}
