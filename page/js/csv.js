// The journal as a CSV file for spreadsheet programs: one row per day, in
// date order. UTF-8 with a byte-order mark (without it Excel reads Persian as
// Latin-1), rows ended by CRLF, cells quoted where RFC 4180 asks. No DOM: node
// tests load this file as it is.

import { TX } from './texts.js';
import { cashOf, dayClass, netOf } from './money.js';
import { DAY_KEY, utcOf } from './dates.js';

const BOM = '\uFEFF';

// A Persian date with Latin digits, "1405/09/25": a spreadsheet sorts and reads it as text.
const jalNumeric = new Intl.DateTimeFormat('fa-IR-u-ca-persian-nu-latn',
  { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: 'UTC' });

/** The words of a day's class (`dayClass`), as the form names the results. */
const RESULT_WORD = { win: TX.csvWin, loss: TX.csvLoss, be: TX.csvBe, none: TX.csvNone };

/**
 * One text cell. A cell a spreadsheet would take for a formula (it starts with
 * =, +, -, @, a tab or a carriage return) gets a leading apostrophe, the
 * usual neutralising mark, so a note like "=HYPERLINK(...)" stays text; then
 * the cell is quoted when it holds a quote, a comma or a line break.
 * @param {string} text
 */
export function textCell(text) {
  // Half a surrogate pair has no UTF-8 form: the host would refuse the whole file for it.
  let s = String(text).replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g, (c) => (c.length === 2 ? c : '\uFFFD'));
  const wellFormed = s;
  if (/^[=+\-@\t\r]/.test(s)) s = "'" + s;
  return /[",\r\n]/.test(s) || s !== wellFormed ? '"' + s.replace(/"/g, '""') + '"' : s;
}

/** A number cell: the figure as JavaScript writes it (a point, no grouping), empty without one. */
const numberCell = (v) => (typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** Whether a stored day holds anything a row would show. */
function hasContent(j) {
  return Boolean(j.text) || Boolean(j.result) || netOf(j) !== null || cashOf(j) !== null ||
    (Array.isArray(j.imgs) && j.imgs.length > 0);
}

/**
 * The journal as CSV text, byte-order mark first. The net column is the net
 * figure the app counts (the net after commission, else the P&L), so a
 * spreadsheet's sum of it is the journal's; the result column is the day's
 * class (its result, else its net's sign), so its counts are the report's. The cash-flow column is there
 * only when some day has a cash flow.
 * @param {Object<string, JournalEntry>} journal by date key
 * @returns {string}
 */
export function journalCsv(journal) {
  const keys = Object.keys(journal).filter((k) => DAY_KEY.test(k) && journal[k] && typeof journal[k] === 'object' &&
    hasContent(journal[k])).sort();
  const withCash = keys.some((k) => cashOf(journal[k]) !== null);
  const head = [TX.csvDate, TX.csvJalali, TX.csvResult, TX.csvPnl, TX.csvNet];
  if (withCash) head.push(TX.csvCash);
  head.push(TX.csvText, TX.csvImages);
  const rows = [head.map(textCell).join(',')];
  for (const key of keys) {
    const j = journal[key];
    const pnl = typeof j.pnl === 'number' && Number.isFinite(j.pnl) ? j.pnl : null;
    const cells = [key, textCell(jalNumeric.format(utcOf(key))), textCell(RESULT_WORD[dayClass(j)] || ''),
      numberCell(pnl), numberCell(netOf(j))];
    if (withCash) cells.push(numberCell(cashOf(j)));
    cells.push(textCell(typeof j.text === 'string' ? j.text : ''),
      String(Array.isArray(j.imgs) ? j.imgs.length : 0));
    rows.push(cells.join(','));
  }
  return BOM + rows.join('\r\n') + '\r\n';
}
