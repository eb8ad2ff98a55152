// The month calendar's model: the month's shape, what each day button shows
// (classes, pen, cash-flow mark, dots, accessible label) and the
// Persian-calendar range of the title. No DOM: the calendar view draws
// exactly what these functions return. The strip's journal dots come with the
// journal's totals (money.js).

import { GM, TX } from './texts.js';
import { jalMY, localDayEvents, ymd } from './dates.js';
import { cashOf, cashOnly, dayClass } from './money.js';

/**
 * Blank cells before the first day (its weekday index, Monday = 0) and the
 * number of days of month index m of year y.
 * @returns {{lead: number, days: number}}
 */
export function monthShape(y, m) {
  const first = new Date(Date.UTC(y, m, 1)).getUTCDay();
  return { lead: (first + 6) % 7, days: new Date(Date.UTC(y, m + 1, 0)).getUTCDate() };
}

/**
 * Whether an entry gets the journal pen: text, a result, a P&L (zero counts)
 * or screenshots; `net` alone does not, nor does a cash flow (a deposit or
 * withdrawal is no trading day).
 */
export function hasContent(j) {
  if (!j) return false;
  return Boolean(j.text) || Boolean(j.result) || j.pnl != null || (Array.isArray(j.imgs) && j.imgs.length > 0);
}

/**
 * One day button.
 * @param {{key: string, wd: number, events: NewsEvent[], entry: (JournalEntry|undefined), today: string, sel: string}} day
 *   wd is the weekday index (Monday = 0); events the day's events in any order.
 * @returns {{cls: string, pen: boolean, cash: boolean, dots: string[], label: string}}
 *   cash: the day has a cash flow (its small mark); dots lists each dot's class:
 *   "h" (at most six), "" for medium (at most four), then one "x".
 */
export function dayCell({ key, wd, events, entry, today, sel }) {
  const cls = ['day'];
  if (wd >= 5) cls.push('we');
  if (key === today) cls.push('today');
  if (key === sel) cls.push('sel');
  // Coloured by the day's class, as every figure counts it: a breakeven day stays uncoloured whatever its net.
  const kind = dayClass(entry);
  if (kind === 'win' || kind === 'loss') cls.push(kind);

  let high = 0;
  let medium = 0;
  let holiday = false;
  for (const ev of events) {
    if (ev.i === 'h') high++;
    else if (ev.i === 'm') medium++;
    else if (ev.i === 'x') holiday = true;
  }
  const dots = [];
  for (let i = 0; i < Math.min(high, 6); i++) dots.push('h');
  for (let i = 0; i < Math.min(medium, 4); i++) dots.push('');
  if (holiday) dots.push('x');

  let label = Number(key.slice(8, 10)) + ' ' + GM[Number(key.slice(5, 7)) - 1];
  if (high > 0) label += TX.labelSep + high + TX.labelHigh;
  // A day with nothing but a deposit or withdrawal is not called a journal day.
  if (entry && !cashOnly(entry)) label += TX.labelJournal;
  const cash = cashOf(entry) !== null;
  if (cash) label += TX.labelCash;

  return { cls: cls.join(' '), pen: hasContent(entry), cash: cash, dots: dots, label: label };
}

/** The title's Persian-calendar months: one, or the first and last day's joined by an en dash. */
export function monthRange(y, m) {
  const first = jalMY.format(new Date(Date.UTC(y, m, 1)));
  const last = jalMY.format(new Date(Date.UTC(y, m + 1, 0)));
  return first === last ? first : first + ' – ' + last;
}

/**
 * The events of month index m of year y grouped by the user's own day (date
 * key to the day's events), events of the neighbouring months' documents
 * included when their local day falls in this month. The day buttons only
 * count events by code: the lists are shared, not copied.
 * @param {Object<string, NewsMonth>} news
 * @returns {Map<string, NewsEvent[]>}
 */
export function eventsByDay(news, y, m) {
  const byDay = new Map();
  const days = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
  for (let d = 1; d <= days; d++) {
    const key = ymd(y, m, d);
    const list = localDayEvents(news, key);
    if (list.length) byDay.set(key, list);
  }
  return byDay;
}
