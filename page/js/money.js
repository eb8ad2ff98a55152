// Money: typed figures to numbers, a day's net figure, the balance and the
// shown month's figures with their two money formats. No DOM and no `st`:
// callers pass what they show, so node tests load this file as it is.

/**
 * A typed figure as a number: Persian and Arabic-Indic digits read as Latin
 * ones, the first "," as the decimal point; empty or not finite gives null.
 * @param {string|null|undefined} s
 * @returns {number|null}
 */
function num(s) {
  const t = (s == null ? '' : String(s)).trim()
    .replace(/[\u06F0-\u06F9]/g, (c) => String(c.charCodeAt(0) - 0x06F0))
    .replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x0660))
    .replace(',', '.');
  if (t === '') return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

/**
 * A day's net figure: `net` when it is a number, else `pnl`, else null. A
 * figure stored as text does not count, nor does a non-finite one (JSON's
 * 1e999 reads as Infinity), so no total can become NaN.
 * @param {JournalEntry|undefined} j
 * @returns {number|null}
 */
function netOf(j) {
  if (!j) return null;
  if (typeof j.net === 'number' && Number.isFinite(j.net)) return j.net;
  if (typeof j.pnl === 'number' && Number.isFinite(j.pnl)) return j.pnl;
  return null;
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
const money = (v) => money2.format(cents(v)) + '$';

/** The month's total: at most two decimals, no trailing zeros, "$" after. */
const moneyShort = (v) => moneyUpTo2.format(cents(v)) + '$';

const signClass = (v) => (cents(v) > 0 ? 'pos' : cents(v) < 0 ? 'neg' : '');

/**
 * The balance panel and the selected day's closing balance.
 * @param {Object<string, JournalEntry>} journal
 * @param {string} sel the selected date key
 * @param {*} startBal the start balance; anything but a number means none
 * @returns {{now: string, day: string, delta: string, cls: string}}
 */
function balanceFigures(journal, sel, startBal) {
  let total = 0;
  let upto = 0;
  for (const key of Object.keys(journal)) {
    const n = netOf(journal[key]);
    if (n === null) continue;
    total += n;
    if (key <= sel) upto += n;
  }
  if (typeof startBal !== 'number' || !Number.isFinite(startBal)) {
    return { now: DASH, day: DASH, delta: TX.enterStart, cls: '' };
  }
  const cls = signClass(total);
  return {
    now: money(startBal + total),
    day: money(startBal + upto),
    delta: (cls === 'pos' ? '+' : '') + money(total),
    cls: cls,
  };
}

/**
 * The summary of one month: its total, wins / losses and journal days.
 * @param {Object<string, JournalEntry>} journal
 * @param {number} y full year
 * @param {number} m month index, 0 = January
 * @returns {{title: string, total: string, totalCls: string, wl: string, days: string}}
 */
function monthFigures(journal, y, m) {
  const prefix = y + '-' + pad(m + 1);
  let sum = 0;
  let figures = false;
  let wins = 0;
  let losses = 0;
  let days = 0;
  for (const key of Object.keys(journal)) {
    if (!key.startsWith(prefix)) continue;
    const j = journal[key] || {};
    const n = netOf(j);
    if (n !== null) {
      sum += n;
      figures = true;
    }
    if (j.result === 'win') wins++;
    if (j.result === 'loss') losses++;
    if (j.text || j.result) days++;
  }
  const cls = figures ? signClass(sum) : '';
  return {
    title: TX.summary + GM[m],
    total: figures ? (cls === 'pos' ? '+' : '') + moneyShort(sum) : DASH,
    totalCls: cls ? 'v ' + cls : 'v',
    wl: wins || losses ? wins + ' / ' + losses : DASH,
    days: days ? String(days) : DASH,
  };
}
