// What the day panel says about a day's news: the empty-state text, and for
// each event its time, link, values line and importance chip. No DOM; feed
// values arrive here untrusted and leave as plain text for textContent.

import { IMP, TX } from './texts.js';
import { istHM } from './dates.js';

// Names link to the event's page only on the calendar site itself.
const SITE = 'https://www.forexfactory.com/';

// The first month the news pipeline fetches; earlier months never get news.
const FIRST_NEWS_DAY = '2026-06-01';

/**
 * Whether a source has published the day: a month of the feed covers all its
 * days; a month only the weekly export brought, the days of the weeks it
 * covered (`covers`, pairs of first and last date key).
 * @param {Object<string, NewsMonth>} news
 * @param {string} key
 */
export function dayCovered(news, key) {
  const doc = news[key.slice(0, 7)];
  if (!doc) return false;
  if (!Array.isArray(doc.covers)) return true;
  return doc.covers.some((r) => Array.isArray(r) && typeof r[0] === 'string' && typeof r[1] === 'string' &&
    r[0] <= key && key <= r[1]);
}

/**
 * The list's text when it has no rows, or null when it has.
 * @param {string} key the day
 * @param {number} dow weekday index, Monday = 0
 * @param {boolean} hasMonth whether the news holds a document for the day's month
 * @param {number} count the day's events
 * @param {boolean} [covered] whether a source has published the day (as hasMonth when not given)
 */
export function emptyText(key, dow, hasMonth, count, covered = hasMonth) {
  // An evening's event of the month before can be this month's first morning.
  if (count > 0) return null;
  if (!hasMonth) return key < FIRST_NEWS_DAY ? TX.noNewsBefore : TX.noNewsYet;
  // Nothing is known of the day yet: "no news" would claim that none was published.
  if (!covered) return TX.dayNotPublished;
  return dow >= 5 ? TX.weekend : TX.noEvents;
}

const filled = (v) => v != null && v !== '';

/** The time column: the local time, or the untimed text. */
export function timeText(ev) {
  if (ev.at) return { text: istHM.format(ev.at), untimed: false };
  return { text: ev.i === 'x' ? TX.allDay : TX.varies, untimed: true };
}

/** The event page's address when it is on the calendar site, else null. */
export function eventLink(ev) {
  return typeof ev.u === 'string' && ev.u.startsWith(SITE) ? ev.u : null;
}

/** "Actual …", "Fcst …", "Prev …" for the values present, joined by " · "; "" when none. */
export function valuesLine(ev) {
  const parts = [];
  if (filled(ev.a)) parts.push('Actual ' + ev.a);
  if (filled(ev.f)) parts.push('Fcst ' + ev.f);
  if (filled(ev.p)) parts.push('Prev ' + ev.p);
  return parts.join(' · ');
}

/** The chip's label: a holiday-coded event that is no holiday is a reminder. */
export function chipLabel(ev) {
  if (ev.i === 'x' && !String(ev.n == null ? '' : ev.n).toLowerCase().includes('holiday')) return TX.reminder;
  return Object.prototype.hasOwnProperty.call(IMP, ev.i) ? IMP[ev.i] : '';
}
