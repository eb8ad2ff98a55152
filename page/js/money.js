// Money: typed figures as numbers, a day's net figure and cash flow, the
// journal's totals, the balance and the shown month's figures with their two
// money formats. No DOM and no `st`: callers pass what they show, so node
// tests load this file as it is.

import { GM, TX } from './texts.js';
import { pad } from './dates.js';
import { readFigure } from './figures.js';
import { resultOfPnl } from './entry.js';

/**
 * A typed figure as a number (read by `readFigure`, figures.js); null when it
 * is empty or cannot be read.
 * @param {string|null|undefined} s
 * @returns {number|null}
 */
export function num(s) {
  return readFigure(s).value;
}

/**
 * A day's net figure: `net` when it is a number, else `pnl`, else null. A
 * figure stored as text does not count, nor does a non-finite one (JSON's
 * 1e999 reads as Infinity), so no total can become NaN.
 * @param {JournalEntry|undefined} j
 * @returns {number|null}
 */
export function netOf(j) {
  if (!j) return null;
  if (typeof j.net === 'number' && Number.isFinite(j.net)) return j.net;
  if (typeof j.pnl === 'number' && Number.isFinite(j.pnl)) return j.pnl;
  return null;
}

// The results a day can be given; "none" says that there was no trading.
const RESULTS = ['win', 'loss', 'be', 'none'];

/**
 * A day's class, the one rule by which every figure counts winning, losing
 * and breakeven days (the report, its streaks, weekday and news tables, the
 * month card, the calendar's colours, the CSV): the result when the day has
 * one ("win", "loss", "be"; "none" is no trading day), and only without a
 * result the sign of its net figure (`netOf`) as the page shows it, to the
 * cent, 0 being breakeven. A breakeven day whose commission left its net at
 * -6.5 stays breakeven. Null: neither a result nor a figure.
 * @param {JournalEntry|undefined} j
 * @returns {'win'|'loss'|'be'|'none'|null}
 */
export function dayClass(j) {
  if (!j || typeof j !== 'object') return null;
  if (RESULTS.includes(j.result)) return j.result;
  const n = netOf(j);
  return n === null ? null : resultOfPnl(n);
}

/**
 * A day's cash flow (a deposit above zero, a withdrawal below): `cash` when it
 * is a finite number, else null. It moves the balance and never counts as
 * performance.
 * @param {JournalEntry|undefined} j
 * @returns {number|null}
 */
export function cashOf(j) {
  if (!j) return null;
  return typeof j.cash === 'number' && Number.isFinite(j.cash) ? j.cash : null;
}

/**
 * Whether an entry holds a cash flow and nothing else: no text, result, P&L,
 * net or screenshot. Such a day is no trading day and is not marked as a
 * journal day anywhere.
 * @param {JournalEntry|undefined} j
 */
export function cashOnly(j) {
  if (cashOf(j) === null) return false;
  return !j.text && !j.result && j.pnl == null && j.net == null && !(Array.isArray(j.imgs) && j.imgs.length > 0);
}

const DASH = '—';

// The value as it is shown, rounded to the cent, without a negative zero. Signs
// and colours follow it, so a sum that binary fractions leave a hair off zero
// (0.1 + 0.2 - 0.3) shows as 0 with no sign and no colour. toFixed rounds the
// exact decimal value half away from zero, as the en-US number format does.
const cents = (v) => Number(v.toFixed(2)) + 0;

// The en-US number formats, made once: toLocaleString would make a new one
// at every call.
const money2 = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const moneyUpTo2 = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 });

/** Balance figures: comma groups, exactly two decimals, "$" after. */
export const money = (v) => money2.format(cents(v)) + '$';

/** The month's total: at most two decimals, no trailing zeros, "$" after. */
export const moneyShort = (v) => moneyUpTo2.format(cents(v)) + '$';

const signClass = (v) => (cents(v) > 0 ? 'pos' : cents(v) < 0 ? 'neg' : '');

/**
 * What the calendar render shows of the journal, in one pass over it: the sums
 * of the balance, the shown month's summary counts and the months of the shown
 * year that hold any entry but a cash-only one (the strip's dots). The nets
 * (`total`, `upto`, `sum`) are performance; the cash flows (`cash`,
 * `cashUpto`) are kept apart, for the balances only.
 * @typedef {{total: number, upto: number, sum: number, figures: boolean, wins: number, losses: number,
 *   days: number, months: Set<number>, cash: number, cashUpto: number, flows: boolean}} JournalTotals
 * @param {Object<string, JournalEntry>} journal
 * @param {string} sel the selected date key: `upto` and `cashUpto` count the days up to and including it
 * @param {number} y the shown year
 * @param {number} m the shown month index, 0 = January
 * @param {{key: string, entry: JournalEntry}|null} [pending] a day's record that counts in place of the
 *   journal's own (the form's edit, before the autosave takes it into the journal)
 * @returns {JournalTotals}
 */
export function journalTotals(journal, sel, y, m, pending = null) {
  const year = y + '-';
  const month = year + pad(m + 1);
  const t = {
    total: 0, upto: 0, sum: 0, figures: false, wins: 0, losses: 0, days: 0, months: new Set(),
    cash: 0, cashUpto: 0, flows: false,
  };
  const keys = Object.keys(journal);
  if (pending && !Object.prototype.hasOwnProperty.call(journal, pending.key)) keys.push(pending.key);
  for (const key of keys) {
    const j = (pending && key === pending.key ? pending.entry : journal[key]) || {};
    const n = netOf(j);
    if (n !== null) {
      t.total += n;
      if (key <= sel) t.upto += n;
    }
    const c = cashOf(j);
    if (c !== null) {
      t.cash += c;
      if (key <= sel) t.cashUpto += c;
      t.flows = true;
    }
    if (!key.startsWith(year)) continue;
    if (!cashOnly(j)) t.months.add(Number(key.slice(year.length, year.length + 2)) - 1);
    if (!key.startsWith(month)) continue;
    if (n !== null) {
      t.sum += n;
      t.figures = true;
    }
    const cls = dayClass(j);
    if (cls === 'win') t.wins++;
    if (cls === 'loss') t.losses++;
    if (j.text || j.result) t.days++;
  }
  return t;
}

/**
 * The balance panel and the selected day's closing balance: the start
 * balance, plus the nets, plus the cash flows. `delta` is the performance
 * alone (the nets), so a deposit never shows as a gain.
 * @param {JournalTotals} t
 * @param {*} startBal the start balance; anything but a number means none
 * @returns {{now: string, day: string, delta: string, cls: string}}
 */
export function balanceFigures(t, startBal) {
  if (typeof startBal !== 'number' || !Number.isFinite(startBal)) {
    return { now: DASH, day: DASH, delta: TX.enterStart, cls: '' };
  }
  const cls = signClass(t.total);
  return {
    now: money(startBal + t.total + t.cash),
    day: money(startBal + t.upto + t.cashUpto),
    delta: (cls === 'pos' ? '+' : '') + money(t.total),
    cls: cls,
  };
}

/**
 * The cash flows' line under the balance: their signed sum over the whole
 * journal, or null while no day has one.
 * @param {JournalTotals} t
 * @returns {string|null}
 */
export function cashFlowsFigure(t) {
  if (!t.flows) return null;
  return (cents(t.cash) > 0 ? '+' : '') + money(t.cash);
}

/**
 * The summary of the shown month: its total, winning / losing days (each
 * day's class, `dayClass`) and journal days.
 * @param {JournalTotals} t
 * @param {number} m the shown month index, for the title
 * @returns {{title: string, total: string, totalCls: string, wl: string, days: string}}
 */
export function monthFigures(t, m) {
  const cls = t.figures ? signClass(t.sum) : '';
  return {
    title: TX.summary + GM[m],
    total: t.figures ? (cls === 'pos' ? '+' : '') + moneyShort(t.sum) : DASH,
    totalCls: cls ? 'v ' + cls : 'v',
    wl: t.wins || t.losses ? t.wins + ' / ' + t.losses : DASH,
    days: t.days ? String(t.days) : DASH,
  };
}
