// Typed figures (the P&L, the net figure, the cash flow, the start balance):
// the text a trader types, read as the number meant, or refused as unreadable
// rather than guessed at; the hint line that says what will be stored; and
// the line that says what a net is measured against. No DOM: node tests load
// this file as it is.
//
// How a figure is read:
// - invisible marks that a Persian keyboard or a paste adds (direction marks,
//   embeddings and isolates, the half-space) are dropped wherever they are;
// - Persian and Arabic-Indic digits read as Latin ones;
// - whitespace may stand around the figure and between its parts (sign,
//   currency, number), never inside the number ("1 250" could be two numbers);
// - the sign is at most one of: a leading "+" or minus, a trailing minus
//   ("۱۲۰-", as right-to-left typing often leaves it), or parentheses around
//   the figure; the minus may be "-", U+2212 or another dash;
// - at most one currency mark, "$" or "دلار", before or after the number;
// - the decimal mark is ".", "٫" (U+066B) or a "/" between digits, at most one;
// - "٬" (U+066C) and "،" (U+060C) are group marks, and so is "," when the
//   digits before the decimal mark are a first group of one to three digits
//   and whole three-digit groups ("1,250", "12,345.5"); group marks must make
//   whole groups;
// - any other single "," with no decimal mark is the decimal mark ("12,5",
//   "1,25"), as many write it;
// - an exponent ("1e+21") is read, so every number the form shows of a stored
//   figure reads back as the same number;
// - anything else ("1.250,50", "1,25,0", "12abc", two signs, "()") is unreadable.

import { TX } from './texts.js';

// Dropped anywhere: zero-width space, half-space, joiner, the direction marks,
// embeddings, overrides and isolates, and a byte-order mark.
const FIGURE_INVISIBLE = /[\u200B-\u200F\u061C\u202A-\u202E\u2066-\u2069\uFEFF]/g;
// Read as "-": hyphen, non-breaking hyphen, figure dash, en dash, minus sign,
// small and full-width hyphen-minus.
const FIGURE_MINUS = /[\u2010-\u2013\u2212\uFE63\uFF0D]/g;
// A figure that reads as it is written: its reading needs no hint.
const PLAIN_FIGURE = /^-?\d+(\.\d+)?$/;
// Marks at either end of the figure, taken off one at a time: a currency mark,
// or a sign.
const FIGURE_ENDS = [
  { re: /^(?:\$|دلار)\s*/, currency: true },
  { re: /\s*(?:\$|دلار)$/, currency: true },
  { re: /^-\s*/, minus: true },
  { re: /\s*-$/, minus: true },
  { re: /^\+\s*/ },
];

// The stored figure as the hint shows it: comma groups as the balance has
// them, and every decimal the number holds, since that is what is stored.
const figureFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 20 });

/** The text with invisible marks dropped, Latin digits and "-" for every minus, trimmed. */
function cleanFigure(text) {
  return (text == null ? '' : String(text)).replace(FIGURE_INVISIBLE, '')
    .replace(/[\u06F0-\u06F9]/g, (c) => String(c.charCodeAt(0) - 0x06F0))
    .replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x0660))
    .trim();
}

/**
 * The figure's digits and marks, without sign or currency, as Latin decimal
 * text ("1250.5"), or null when they cannot be read.
 * @param {string} body digits with their decimal and group marks
 * @returns {string|null}
 */
function figureDigits(body) {
  const exp = /^(\d*\.?\d*)[eE]([+-]?\d+)$/.exec(body);
  if (exp) return /\d/.test(exp[1]) ? exp[1] + 'e' + exp[2] : null;
  const t = body.replace(/(\d)\/(?=\d)/g, '$1.').replace(/\u066B/g, '.').replace(/\u060C/g, '\u066C');
  if (!/^[\d.,\u066C]+$/.test(t)) return null;
  const parts = t.split('.');
  if (parts.length > 2) return null;
  let whole = parts[0];
  let frac = parts.length > 1 ? parts[1] : null;
  // A group mark after the decimal mark ("1.250,50"): written for another reading.
  if (frac !== null && !/^\d*$/.test(frac)) return null;
  if (/[,\u066C]/.test(whole)) {
    if (/^[1-9]\d{0,2}(?:[,\u066C]\d{3})+$/.test(whole)) whole = whole.replace(/[,\u066C]/g, '');
    else if (frac === null && /^\d*,\d*$/.test(whole)) [whole, frac] = whole.split(',');
    else return null;
  }
  if (!/\d/.test(whole + (frac || ''))) return null;
  return (whole || '0') + (frac ? '.' + frac : '');
}

/**
 * A typed figure read as the number meant.
 * @param {string|null|undefined} text
 * @returns {{value: number|null, state: 'empty'|'ok'|'unreadable'}}
 */
export function readFigure(text) {
  let t = cleanFigure(text).replace(FIGURE_MINUS, '-');
  if (t === '') return { value: null, state: 'empty' };
  const unreadable = { value: null, state: 'unreadable' };
  let signs = 0;
  let currencies = 0;
  let negative = false;
  for (let before = null; before !== t;) {
    before = t;
    if (t.length > 1 && t.startsWith('(') && t.endsWith(')')) {
      t = t.slice(1, -1).trim();
      signs++;
      negative = true;
      continue;
    }
    for (const end of FIGURE_ENDS) {
      const m = end.re.exec(t);
      if (!m) continue;
      t = t.slice(0, m.index) + t.slice(m.index + m[0].length);
      if (end.currency) currencies++;
      else signs++;
      if (end.minus) negative = true;
      break;
    }
  }
  if (signs > 1 || currencies > 1) return unreadable;
  const digits = figureDigits(t);
  if (digits === null) return unreadable;
  const value = Number((negative ? '-' : '') + digits);
  return Number.isFinite(value) ? { value, state: 'ok' } : unreadable;
}

/**
 * What the hint beside a figure input says: nothing for an empty or plain
 * figure ("125", "-40", "12.5", in any digits), the number that will be stored
 * for any other reading, and a warning when nothing will be.
 * @param {string} text the input's text
 * @returns {{bad: boolean, label: string, figure: string}|null} the figure is
 *   left-to-right text, shown apart from the label
 */
export function figureHint(text) {
  const r = readFigure(text);
  if (r.state === 'unreadable') return { bad: true, label: TX.figureUnreadable, figure: '' };
  if (r.state === 'empty' || PLAIN_FIGURE.test(cleanFigure(text))) return null;
  // "+ 0" keeps a negative zero from showing as "-0".
  return { bad: false, label: TX.figureStored, figure: figureFormat.format(r.value + 0) };
}

// Figures inside a Persian sentence: Persian digits, as the page's Persian lines write them.
const faFigure = new Intl.NumberFormat('fa-IR', { maximumFractionDigits: 2 });

/**
 * What a net figure is measured against, for the line under the net once the
 * P&L changed after the net was typed: "خالص ۵۸۷ — کمیسیون ۴۱۲؟", the
 * commission being the P&L less the net. A net left from an older P&L shows
 * so. Null while either figure is missing, or while the two are close (the
 * commission, or a rebate, at most a tenth of the P&L or a dollar): an
 * ordinary commission raises no question.
 * @param {number|null} pnl
 * @param {number|null} net
 * @returns {string|null}
 */
export function netCheckText(pnl, net) {
  if (typeof pnl !== 'number' || typeof net !== 'number' || !Number.isFinite(pnl) || !Number.isFinite(net)) return null;
  const fee = pnl - net;
  if (!Number.isFinite(fee) || Math.abs(fee) <= Math.max(1, Math.abs(pnl) / 10)) return null;
  return TX.netCheck.replace('{net}', () => faFigure.format(net)).replace('{fee}', () => faFigure.format(fee));
}
