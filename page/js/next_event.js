// The countdown's choice: the next high-importance event with a known time,
// over every month held, and its texts. No DOM.
//
// The instant of a New York wall-clock time does not depend on the page's zone
// or on the moment of asking, so the instants are worked out once per news
// snapshot and kept sorted; a tick then only looks for the first one after
// now. The order is by instant, and among equal instants the order in which
// the months (in key order) and their events are met, so the first met wins a
// tie as in a plain scan.

import { TX, WD } from './texts.js';
import { eventInstant, istHM, jalFull, localDayKey, monthsOf, pad, sameMonths, utcOf } from './dates.js';

/** @typedef {{at: number, ev: NewsEvent, when?: string}} Upcoming */

/** @type {{news: Object<string, NewsMonth>, docs: Array, list: Upcoming[]}|null} */
let upcoming = null;

/** Every timed "h" event of the news with its instant, sorted by instant, ties in the order met. */
function timedHigh(news) {
  const list = [];
  for (const key of Object.keys(news)) {
    const doc = news[key];
    if (!doc || !Array.isArray(doc.events)) continue;
    for (const ev of doc.events) {
      if (!ev || ev.i !== 'h') continue;
      const at = eventInstant(ev);
      if (at) list.push({ at: at.getTime(), ev: ev });
    }
  }
  // Array sort is stable, so equal instants keep the order met.
  return list.sort((x, y) => x.at - y.at);
}

/**
 * The next timed "h" event after `now` (milliseconds), or null.
 * @param {Object<string, NewsMonth>} news
 * @returns {Upcoming|null}
 */
export function nextHigh(news, now) {
  if (!upcoming || upcoming.news !== news || !sameMonths(upcoming.docs, monthsOf(news))) {
    upcoming = { news: news, docs: monthsOf(news), list: timedHigh(news) };
  }
  const list = upcoming.list;
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].at > now) hi = mid;
    else lo = mid + 1;
  }
  return lo < list.length ? list[lo] : null;
}

/** The countdown: "1d 02:03:04", or "02:03:04" under a day; whole seconds, rounded down. */
export function countdownText(ms) {
  let s = Math.floor(ms / 1000);
  const days = Math.floor(s / 86400);
  s %= 86400;
  const hours = Math.floor(s / 3600);
  s %= 3600;
  return (days !== 0 ? days + 'd ' : '') + pad(hours) + ':' + pad(Math.floor(s / 60)) + ':' + pad(s % 60);
}

/** The event's day on the user's clock (weekday and Persian date) and its local time. */
export function nextWhenText(ev, at) {
  const day = utcOf(localDayKey(new Date(at)));
  return WD[(day.getUTCDay() + 6) % 7] + ' ' + jalFull.format(day) + TX.atTime + istHM.format(new Date(at));
}
