// MetaTrader statements: a report's bytes as text, the text cut into pieces
// of whole table rows, the rows read as an account and its deals, the deals
// summed by the user's day, and what an import of those days would write.
// The rows come as plain arrays of cell texts (the view reads them from the
// parsed document), so node tests give this file tables. No DOM.
//
// Two layouts are read:
// - MetaTrader 5 "Trade History Report": one table; the header block
//   (Name, Account "12345678 (EUR, Server-Name, demo, Hedge)", Company,
//   Date), then sections (a row with one cell: Positions, Orders, Deals,
//   Open Positions, Working Orders), each with a row of column names. The
//   labels follow the terminal's language, so the deals section is found by
//   its rows: times in the first column and "in" / "out" in a direction
//   column, or "balance" in the type column; its columns by their English
//   names when every name in its row of names is English (or every column
//   read is there by its English name, beside others), else by their
//   places (Time, Deal, Symbol, Type, Direction, Volume, Price, Order,
//   Commission, [Fee], Swap, Profit, Balance, Comment; a hidden Cost column
//   never reaches this file), each deal's row then checked against them (a
//   volume, a price and a balance where the places say). A few names that
//   happen to be English ("Type", "Swap", "Profit" in French) say nothing
//   of the others' places.
// - MetaTrader 4 "Detailed Statement": "Account:", "Name:", "Currency:"
//   cells, then "Closed Transactions:" with Ticket, Open Time, Type, Size,
//   Item, Price, S / L, T / P, Close Time, Price, Commission, Taxes, Swap,
//   Profit; each closed row a whole position. A balance row's comment spans
//   the middle columns and its last cell is the amount.
//
// How deals count: a day is the user's local day of a deal's instant (see
// server_clock.js). MT5: every buy or sell deal's commission, fee and swap
// count on that deal's own day, and its profit too (only closing deals, "out",
// "in/out", "out by", carry any), so a position opened on Monday and closed on
// Wednesday costs Monday its opening commission and gives Wednesday the
// profit. MT4: a closed row counts whole (commission, taxes, swap, profit) on
// the day of its close time. Balance rows are the day's cash flow. MT5's
// commissions booked apart, charges and taxes lower their day's net. Credit,
// bonus, cancelled orders and every other kind of row are left out and
// counted by kind for the preview.

import { entryDoc, resultFollowsPnl, resultOfPnl } from './entry.js';
import { cashOf, netOf } from './money.js';

/**
 * A statement that cannot be read: `code` says why ("not-statement",
 * "no-deals", "no-column", "columns", "shape", "bad-number", "bad-time"),
 * `row` the table row (from 1, in document order), `column` / `text` what
 * was wrong there (a column as the report names it), and `found` the names
 * of the deals' columns as the report has them, when they were the trouble.
 */
export class StatementError extends Error {
  constructor(code, info = {}) {
    super(code + (info.row ? ' at row ' + info.row : '') + (info.column ? ' (' + info.column + ')' : ''));
    this.code = code;
    this.row = info.row || null;
    this.column = info.column || null;
    this.text = info.text == null ? null : String(info.text);
    this.found = info.found ? info.found.slice() : null;
  }
}

// ---- Bytes to text ---------------------------------------------------------

/** The charset a meta element names within the first bytes of an ASCII-compatible text, or null. */
function metaCharset(bytes) {
  const head = String.fromCharCode(...bytes.subarray(0, 2048));
  const m = /<meta[^>]*?charset\s*=\s*["']?\s*([\w.:-]+)/i.exec(head);
  return m ? m[1].toLowerCase() : null;
}

/** Whether the first bytes read as UTF-16 without a mark: ASCII characters with a zero byte after each. */
function looksUtf16le(bytes) {
  const n = Math.min(bytes.length, 256) & ~1;
  if (n < 8) return false;
  let zeros = 0;
  for (let i = 1; i < n; i += 2) if (bytes[i] === 0 && bytes[i - 1] !== 0) zeros++;
  return zeros >= (n / 2) * 0.75;
}

/**
 * How a report's bytes are text: by its byte-order mark (UTF-16 little or big
 * endian, UTF-8), else by the charset its meta element names, else UTF-8. A
 * meta that names UTF-16 in a file without the mark is read as the bytes show
 * (the terminal saves UTF-16 little endian).
 * @param {Uint8Array} bytes
 * @returns {{label: string, skip: number}} the decoder's label, and the mark's length
 */
export function statementEncoding(bytes) {
  if (bytes[0] === 0xFF && bytes[1] === 0xFE) return { label: 'utf-16le', skip: 2 };
  if (bytes[0] === 0xFE && bytes[1] === 0xFF) return { label: 'utf-16be', skip: 2 };
  if (bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF) return { label: 'utf-8', skip: 3 };
  if (looksUtf16le(bytes)) return { label: 'utf-16le', skip: 0 };
  const named = metaCharset(bytes);
  if (named && !/^utf-?16/.test(named)) {
    try {
      new TextDecoder(named);
      return { label: named, skip: 0 };
    } catch (e) {
      // A charset the browser does not know: read as UTF-8.
    }
  }
  return { label: 'utf-8', skip: 0 };
}

/**
 * A report's bytes as text (see statementEncoding). Bytes that do not decode
 * become U+FFFD; the reading of the rows then decides.
 * @param {Uint8Array} bytes
 * @returns {string}
 */
export function decodeStatement(bytes) {
  const { label, skip } = statementEncoding(bytes);
  return new TextDecoder(label).decode(bytes.subarray(skip));
}

// ---- Text to pieces of rows -------------------------------------------------

// Where a row may begin, and the places where "<tr" is no tag: comments and
// the elements whose content is text.
const TAGS = /<(?:(!--)|(tr)(?=[\s>/])|(script|style|textarea|title|xmp|iframe|noembed|noframes|noscript)(?=[\s>/])|(plaintext)(?=[\s>/]))/;

/**
 * The text cut into pieces of about `size` characters, each cut just before
 * a "<tr" tag, so that each piece parsed inside a table holds whole rows: a
 * 50 MB report is read, decoded and parsed a piece at a time, with the page
 * free in between, and never held whole. A "<tr" inside a comment or in the
 * text of a script, style, title or the like is no tag and is never cut at.
 * (A "<tr" inside an attribute's value is cut at: only a made-up file has
 * one, and its rows are then as the pieces make them.)
 * A piece that would be longer than `most` characters (no row for that
 * long: junk, or a comment or a cell that never ends) is refused before it
 * is parsed, which would hold the page for seconds.
 * @param {AsyncIterable<{text: string, done: number}>} chunks the text in
 *   order, each part with the share of the input read up to its end
 * @param {number} size
 * @param {number} [most]
 * @returns {AsyncGenerator<{piece: string, done: number}>} each piece, with
 *   the share read so far
 * @throws {StatementError} "not-statement" for a piece longer than `most`
 */
export async function* rowPieces(chunks, size, most = Infinity) {
  const source = chunks[Symbol.asyncIterator]();
  // The text from the current piece's start, and the share read with it.
  let text = '';
  let done = 0;
  let more = true;
  const tooLong = () => new StatementError('not-statement');
  const pull = async () => {
    const next = await source.next();
    if (next.done) {
      more = false;
      return false;
    }
    text += next.value.text;
    done = next.value.done;
    return true;
  };
  // The next match of `re` from `from`, reading on while there is more; a
  // match cut by a chunk's end is found once the next chunk is there.
  const find = async (re, from) => {
    for (;;) {
      re.lastIndex = from;
      const m = re.exec(text);
      if (m) return m;
      from = Math.max(from, text.length - 16);
      // The piece reaches at least this far.
      if (from > most) throw tooLong();
      if (!more || !(await pull())) return null;
    }
  };
  const tags = new RegExp(TAGS.source, 'gi');
  let at = 0;
  for (;;) {
    const m = await find(tags, at);
    // No more rows, an unclosed comment or script, or a plaintext element: the rest is one piece.
    if (!m || m[4]) break;
    at = tags.lastIndex;
    if (m[1]) {
      const end = await find(/-->/g, m.index + 4);
      if (!end) break;
      at = end.index + 3;
    } else if (m[3]) {
      const close = await find(new RegExp('</' + m[3] + '[\\s>/]', 'ig'), at);
      if (!close) break;
      at = close.index + close[0].length;
    } else if (m.index >= size) {
      if (m.index > most) throw tooLong();
      yield { piece: text.slice(0, m.index), done };
      text = text.slice(m.index);
      at -= m.index;
    }
  }
  while (more) {
    if (text.length > most) throw tooLong();
    await pull();
  }
  if (text.length > most) throw tooLong();
  yield { piece: text, done: 1 };
}

// ---- Rows to a statement ----------------------------------------------------

/**
 * A deal as summed: its server wall time (ms of Date.UTC of its fields), its
 * kind ("trade" or "cash"), and its money in ten-thousandths (exact integers).
 * @typedef {{wall: number, kind: ('trade'|'cash'), profit: number, costs: number, closing: boolean}} Deal
 */
/**
 * @typedef {{platform: ('mt5'|'mt4'), account: string, name: string, company: string, server: (string|null),
 *   currency: (string|null), deals: Deal[], left: Object<string, number>}} Statement
 */

const DATE = /^(\d{4})\.(\d\d)\.(\d\d)$/;
const CLOCK = /^ (\d\d):(\d\d)(?::(\d\d))?$/;
// Dates read so far, to the start of their day (null: not a date): a
// report's deals share few days. Bounded, for a made-up file of many.
const datesSeen = new Map();

/** A statement time ("2023.06.23 07:53:00", or without seconds) as a wall time, or null. */
export function readTime(text) {
  const date = text.slice(0, 10);
  let day = datesSeen.get(date);
  if (day === undefined) {
    day = null;
    const m = DATE.exec(date);
    if (m) {
      const [y, mo, d] = m.slice(1).map(Number);
      const t = Date.UTC(y, mo - 1, d);
      const back = new Date(t);
      // 2023.02.30 would roll into March.
      if (back.getUTCMonth() === mo - 1 && back.getUTCDate() === d) day = t;
    }
    if (datesSeen.size < 100000) datesSeen.set(date, day);
  }
  if (day === null) return null;
  const c = CLOCK.exec(text.slice(10));
  if (!c) return null;
  const [h, mi, sec] = [Number(c[1]), Number(c[2]), Number(c[3] || 0)];
  if (h > 23 || mi > 59 || sec > 59) return null;
  return day + ((h * 60 + mi) * 60 + sec) * 1000;
}

// A statement's money: an optional sign, digits grouped by spaces in threes or
// not at all, and at most four decimals.
const MONEY = /^([-+]?)(\d{1,3}(?: \d{3})+|\d+)(?:\.(\d{1,4}))?$/;

/**
 * A money cell in ten-thousandths (an exact integer); 0 for an empty cell;
 * null when it does not read.
 * @param {string} text
 */
export function readMoney(text) {
  if (text === '') return 0;
  const m = MONEY.exec(text.replace(/[\u00A0\u2009\u202F]/g, ' '));
  if (!m) return null;
  const units = Number(m[2].replace(/ /g, '')) * 10000 + Number(((m[3] || '') + '0000').slice(0, 4));
  if (!Number.isSafeInteger(units)) return null;
  return m[1] === '-' ? -units : units;
}

const cellText = (row, i) => (i >= 0 && i < row.length ? row[i] : '');
/** How many cells of a row hold text, counted up to `most`. */
function filled(row, most = Infinity) {
  let n = 0;
  for (let i = 0; i < row.length && n < most; i++) if (row[i] !== '') n++;
  return n;
}
const label = (text) => text.toLowerCase().replace(/\s+/g, ' ').replace(/:$/, '').trim();

/** A row of column names without the empty cells a span leaves at its end. */
function headNames(row) {
  let n = row.length;
  while (n > 0 && row[n - 1] === '') n--;
  return row.slice(0, n);
}

/** Whether every name in a row of names is one of `names` (lower case): the row is in that language. */
const allNamed = (head, names) => head.every((name) => name === '' || names.has(label(name)));

/**
 * The columns by their English names (see namedColumns) when the row of names
 * reads as English: every name is one of `names`, or every column the reader
 * needs (`needed`) is there by its English name, whatever the others are (a
 * column a newer terminal added). Else null: a few names that happen to be
 * English ("Type", "Profit" among French ones) say nothing of the others.
 */
function englishColumns(head, names, needed) {
  const named = namedColumns(head);
  return allNamed(head, names) || needed.every((n) => named[n] !== undefined) ? named : null;
}

// The English names of MT5's deals' columns, and of MT4's closed transactions'.
const MT5_NAMES = new Set(['time', 'deal', 'symbol', 'type', 'direction', 'volume', 'price', 'order', 'commission', 'fee',
  'swap', 'profit', 'balance', 'comment', 'cost']);
const MT4_NAMES = new Set(['ticket', 'open time', 'type', 'size', 'item', 'price', 's / l', 't / p', 'close time',
  'commission', 'taxes', 'swap', 'profit']);

/** Column indexes by their English names (lower case) in a row of names. */
function namedColumns(head) {
  const cols = {};
  head.forEach((name, i) => {
    const key = label(name);
    if (key === '') return;
    // MT4 names two columns "Price": the open price, then the close price.
    if (cols[key] === undefined) cols[key] = i;
  });
  return cols;
}

const DIRECTIONS = new Set(['in', 'out', 'in/out', 'out by']);
const CLOSING = new Set(['out', 'in/out', 'out by']);
// MT5's rows of account charges: commissions booked apart from the trades,
// charges and taxes. An agent's commission, interest, dividends and
// corrections are not the trader's trading costs and are left out.
const CHARGES = /^(?:(?:daily|monthly) )?commission$|^charge$|^tax$/;

/** Adds one to the count of a kind of row that is left out (a Map: a kind may be named "__proto__"). */
function leave(left, type) {
  const kind = type === '' ? '?' : type;
  left.set(kind, (left.get(kind) || 0) + 1);
}

/** The money of a cell, or the error that names its row and column. */
function money(row, i, at, column) {
  const v = readMoney(cellText(row, i));
  if (v === null) throw new StatementError('bad-number', { row: at + 1, column, text: cellText(row, i) });
  return v;
}

/** Whether a row of an unnamed section shows it to be MT5's deals: a time first, and a direction or "balance". */
function mt5DealRow(r) {
  if (readTime(cellText(r, 0)) === null) return false;
  return DIRECTIONS.has(cellText(r, 4).toLowerCase()) || cellText(r, 3).toLowerCase() === 'balance';
}

/**
 * Columns as read: each role's index (-1: the report has none), `names` each
 * role's name as the report writes it (what a refusal names), `found` the
 * row of names, and `placed` whether they were read by their places (each
 * deal's row is then checked against them).
 * @typedef {{names: Object<string, string>, found: string[], placed: boolean}} Columns
 */

/** The columns' names as the report writes them, by role. */
function columnNames(head, cols, english) {
  const names = {};
  for (const [role, i] of Object.entries(cols)) names[role] = head[i] || english[role];
  return names;
}

const MT5_ENGLISH = { time: 'Time', deal: 'Deal', type: 'Type', direction: 'Direction', volume: 'Volume', price: 'Price',
  commission: 'Commission', fee: 'Fee', swap: 'Swap', profit: 'Profit', balance: 'Balance' };

/** The MT5 deals' columns from the row of their names (`at`: its index). */
function mt5Columns(row, at) {
  const head = headNames(row);
  const needed = ['time', 'type', 'commission', 'swap', 'profit'];
  const named = englishColumns(head, MT5_NAMES, needed);
  if (named) {
    for (const need of needed) {
      if (named[need] === undefined) throw new StatementError('no-column', { row: at + 1, column: MT5_ENGLISH[need], found: head });
    }
    const cols = { time: named.time, type: named.type, direction: named.direction ?? -1, deal: named.deal ?? -1,
      commission: named.commission, fee: named.fee ?? -1, swap: named.swap, profit: named.profit };
    return { ...cols, names: columnNames(head, cols, MT5_ENGLISH), found: head, placed: false };
  }
  // Names in another language, or of several: the places of the English
  // layout, from the start up to the commission, from the end back to the
  // swap; a fee column only when one is left between them. Any other count
  // of columns cannot be told apart.
  const n = head.length;
  if (n !== 13 && n !== 14) throw new StatementError('columns', { row: at + 1, found: head });
  const cols = { time: 0, deal: 1, type: 3, direction: 4, volume: 5, price: 6, commission: 8, fee: n === 14 ? 9 : -1,
    swap: n - 4, profit: n - 3, balance: n - 2 };
  return { ...cols, names: columnNames(head, cols, MT5_ENGLISH), found: head, placed: true };
}

// A plain number as the terminal writes volumes, prices and balances: digits
// grouped by spaces in threes or not at all, any decimals.
const NUMBER = /^[-+]?(?:\d{1,3}(?: \d{3})+|\d+)(?:\.\d+)?$/;

// The cells a row of each kind must show as numbers when its columns were read by their places.
const TRADE_PLACES = ['volume', 'price', 'balance'];
const CASH_PLACES = ['balance'];
const MT4_PLACES = ['size', 'price'];

/**
 * Checks a row against columns read by their places: each of `roles` holds a
 * number. A row that does not is no deal as those places read it: the
 * report's layout is not the one its places were read by.
 */
function checkPlaces(r, cols, i, roles) {
  if (!cols.placed) return;
  for (const role of roles) {
    const text = cellText(r, cols[role]);
    if (NUMBER.test(text.replace(/[\u00A0\u2009\u202F]/g, ' '))) continue;
    throw new StatementError('shape', { row: i + 1, column: cols.names[role], text, found: cols.found });
  }
}

/** An MT5 row's commission, fee (when the report has the column) and swap. */
function mt5Costs(r, cols, i) {
  return money(r, cols.commission, i, cols.names.commission) + (cols.fee >= 0 ? money(r, cols.fee, i, cols.names.fee) : 0) +
    money(r, cols.swap, i, cols.names.swap);
}

/** One row of the MT5 deals: a deal added, a row of another kind counted, or passed over (the totals). */
function mt5Row(r, i, cols, deals, left) {
  const timeText = cellText(r, cols.time);
  const type = cellText(r, cols.type).toLowerCase();
  const wall = readTime(timeText);
  if (wall === null) {
    // The totals row and the like; a deal's row whose time does not read is refused.
    if (timeText !== '' && (type === 'buy' || type === 'sell' || type === 'balance' || CHARGES.test(type))) {
      throw new StatementError('bad-time', { row: i + 1, column: cols.names.time, text: timeText });
    }
    return;
  }
  if (type === 'buy' || type === 'sell') {
    checkPlaces(r, cols, i, TRADE_PLACES);
    const costs = mt5Costs(r, cols, i);
    const direction = cellText(r, cols.direction).toLowerCase();
    deals.push({ wall, kind: 'trade', profit: money(r, cols.profit, i, cols.names.profit), costs, closing: CLOSING.has(direction) });
  } else if (type === 'balance') {
    checkPlaces(r, cols, i, CASH_PLACES);
    if (cellText(r, cols.profit) === '') throw new StatementError('bad-number', { row: i + 1, column: cols.names.profit, text: '' });
    deals.push({ wall, kind: 'cash', profit: money(r, cols.profit, i, cols.names.profit), costs: 0, closing: false });
  } else if (CHARGES.test(type)) {
    // A commission the broker books apart from the trades (per day or month),
    // a charge or a tax: it costs the trader, so it lowers the day's net.
    // Where the terminal puts the amount is not fixed, so every money cell counts.
    const costs = mt5Costs(r, cols, i) + money(r, cols.profit, i, cols.names.profit);
    deals.push({ wall, kind: 'trade', profit: 0, costs, closing: false });
  } else {
    leave(left, type);
  }
}

/** Whether a row of an unnamed section of 14 columns shows it to be MT4's closed transactions. */
function mt4ClosedRow(r) {
  const type = cellText(r, 2).toLowerCase();
  if (readTime(cellText(r, 1)) === null) return false;
  return type === 'balance' || ((type === 'buy' || type === 'sell') && readTime(cellText(r, 8)) !== null);
}

const MT4_ENGLISH = { open: 'Open Time', type: 'Type', size: 'Size', price: 'Price', close: 'Close Time',
  commission: 'Commission', taxes: 'Taxes', swap: 'Swap', profit: 'Profit' };

/**
 * MT4's closed transactions' columns from the row of their names (`at`: its
 * index), as mt5Columns: by their English names when the row reads as
 * English (englishColumns), else by their places. Taxes came later to MT4; a statement without them
 * counts none.
 * @returns {Columns}
 */
function mt4Columns(row, at) {
  const head = headNames(row);
  const named = englishColumns(head, MT4_NAMES, ['open time', 'type', 'close time', 'commission', 'swap', 'profit']);
  if (named) {
    const cols = { open: named['open time'], type: named.type, close: named['close time'], commission: named.commission,
      taxes: named.taxes ?? -1, swap: named.swap, profit: named.profit };
    for (const [role, i] of Object.entries(cols)) {
      if (i === undefined) throw new StatementError('no-column', { row: at + 1, column: MT4_ENGLISH[role], found: head });
    }
    return { ...cols, names: columnNames(head, cols, MT4_ENGLISH), found: head, placed: false };
  }
  const n = head.length;
  if (n !== 13 && n !== 14) throw new StatementError('columns', { row: at + 1, found: head });
  const cols = { open: 1, type: 2, size: 3, price: 5, close: 8, commission: 10, taxes: n === 14 ? 11 : -1, swap: n - 2,
    profit: n - 1 };
  return { ...cols, names: columnNames(head, cols, MT4_ENGLISH), found: head, placed: true };
}

/** One row of MT4's closed transactions, as mt5Row. */
function mt4Row(r, i, cols, deals, left) {
  const type = cellText(r, cols.type).toLowerCase();
  const openText = cellText(r, cols.open);
  const opened = readTime(openText);
  if (opened === null) {
    if (openText !== '' && (type === 'buy' || type === 'sell' || type === 'balance')) {
      throw new StatementError('bad-time', { row: i + 1, column: cols.names.open, text: openText });
    }
    return;
  }
  const names = cols.names;
  if (type === 'balance') {
    // The comment spans the middle columns: the amount is the row's last cell.
    const last = r.length - 1;
    if (cellText(r, last) === '') throw new StatementError('bad-number', { row: i + 1, column: names.profit, text: '' });
    deals.push({ wall: opened, kind: 'cash', profit: money(r, last, i, names.profit), costs: 0, closing: false });
  } else if (type === 'buy' || type === 'sell') {
    const closeText = cellText(r, cols.close);
    const closed = readTime(closeText);
    if (closed === null) throw new StatementError('bad-time', { row: i + 1, column: names.close, text: closeText });
    checkPlaces(r, cols, i, MT4_PLACES);
    const costs = money(r, cols.commission, i, names.commission) + (cols.taxes < 0 ? 0 : money(r, cols.taxes, i, names.taxes)) +
      money(r, cols.swap, i, names.swap);
    deals.push({ wall: closed, kind: 'trade', profit: money(r, cols.profit, i, names.profit), costs, closing: true });
  } else {
    leave(left, type);
  }
}

// "12345678 (EUR, Server-Name, demo, Hedge)": the MT5 account in any language.
const MT5_ACCOUNT = /^(\d+)\s*\(\s*([A-Za-z]{3})\s*,\s*([^,()]*?)\s*(?:,[^()]*)?\)$/;

/** The MT5 header block: the account cell by its shape, the name before it, the company after. */
function mt5Header(rows) {
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i];
    const at = r.findIndex((c) => MT5_ACCOUNT.test(c));
    if (at < 0) continue;
    const m = MT5_ACCOUNT.exec(r[at]);
    const valueOf = (row) => (row ? row.filter((c) => c !== '').slice(1).join(' ') : '');
    return { account: m[1], currency: m[2].toUpperCase(), server: m[3], name: valueOf(rows[i - 1]), company: valueOf(rows[i + 1]) };
  }
  return null;
}

/** The MT4 header: "Account: 123", "Name: …", "Currency: USD" cells. */
function mt4Header(rows) {
  const out = { account: null, name: '', currency: null, server: null, company: '' };
  for (const r of rows) {
    for (const c of r) {
      let m;
      if (out.account === null && (m = /^Account:\s*(\S+)/i.exec(c))) out.account = m[1];
      else if (!out.name && (m = /^Name:\s*(.+)$/i.exec(c))) out.name = m[1];
      else if (out.currency === null && (m = /^Currency:\s*([A-Za-z]{3})\b/i.exec(c))) out.currency = m[1].toUpperCase();
    }
    if (out.account !== null && out.name && out.currency !== null) break;
  }
  return out.account === null ? null : out;
}

// A statement's header is a few rows; a page of junk rows is refused at its
// start instead of being kept whole.
const HEADER_ROWS = 1000;
// After its header a statement soon shows a row of its trading (a position,
// an order or a deal: a time and a kind of trade where the layouts put them);
// a page whose first rows there show none is refused then, not read to its end.
const LOOK_ROWS = 200;
const TRADE_KIND = /^(?:buy|sell)\b|^(?:balance|credit)$/;

/** Whether a row is one of a statement's trading rows, as MT5 or MT4 lays them out. */
function tradingRow(r) {
  const kind = (i) => {
    const type = cellText(r, i).toLowerCase();
    return TRADE_KIND.test(type) || CHARGES.test(type);
  };
  return (kind(3) && readTime(cellText(r, 0)) !== null) || (kind(2) && readTime(cellText(r, 1)) !== null);
}

/**
 * A reader of a report's rows, given in document order a run at a time (a
 * report of 200,000 deals is read as it is parsed, and its rows are not kept):
 * `add(rows)` reads them, `finish()` gives the statement.
 *
 * A row with one filled cell names a section; the next row, when it has at
 * least three filled cells, names its columns. The rows before the first
 * section with named columns are the header (over HEADER_ROWS of them: no
 * statement): MT5's account cell by its shape (the name before it, the
 * company after), else MT4's "Account:", "Name:", "Currency:" cells. Then the first section that is the deals' table (MT5:
 * named "Deals" or with a deal's row; MT4: named "Closed Transactions" or with
 * a closed row) is read; a section's rows are kept only until it is known not
 * to be that table. When none of the LOOK_ROWS rows after the header is a
 * trading row, the page is refused there: no statement without a header, no
 * deals with one.
 * @returns {{add: function(string[][]): void, finish: function(): Statement}}
 * @throws {StatementError} from add or finish
 */
export function statementReader() {
  const header = [];     // the rows before the first section with named columns
  let platform = null;   // "mt5", "mt4", or "mt5?" (no header: the deals may still read)
  let info = null;
  let index = 0;         // the next row's index in the document
  let pending = null;    // a section's name row, waiting for the row after it
  let section = null;    // {title, head, headAt, rows: [[row, index]], from} of the section being read
  let table = null;      // {read, cols} once the deals' table is found
  let over = false;      // the deals' table has ended
  let looked = 0;        // rows read after the header while no trading row has shown
  let traded = false;    // a trading row has shown
  const statement = { deals: [], left: new Map() };
  const keep = (r) => {
    header.push(r);
    if (header.length > HEADER_ROWS) throw new StatementError('not-statement');
  };

  const decide = () => {
    const mt5 = mt5Header(header);
    const mt4 = mt5 ? null : mt4Header(header);
    platform = mt5 ? 'mt5' : mt4 ? 'mt4' : 'mt5?';
    info = mt5 || mt4 || { account: '', name: '', company: '', server: null, currency: null };
  };
  // Whether the section being read is the deals' table, by its name or by one of its rows.
  const isTable = (row) => {
    if (platform === 'mt4') {
      if (section.title === 'closed transactions') return true;
      return section.head.length >= 14 && row !== null && mt4ClosedRow(row);
    }
    return section.title === 'deals' || (row !== null && mt5DealRow(row));
  };
  const start = () => {
    table = platform === 'mt4' ? { read: mt4Row, cols: mt4Columns(section.head, section.headAt) }
      : { read: mt5Row, cols: mt5Columns(section.head, section.headAt) };
    traded = true;
    for (const [r, i] of section.rows) table.read(r, i, table.cols, statement.deals, statement.left);
    section.rows = null;
  };
  const row = (r) => {
    const i = index++;
    if (over) return;
    if (platform !== null && !traded) {
      if (tradingRow(r)) traded = true;
      else if (++looked > LOOK_ROWS) throw new StatementError(platform === 'mt5?' ? 'not-statement' : 'no-deals');
    }
    if (pending) {
      const named = filled(r, 3) >= 3;
      section = named ? { title: pending, head: r, headAt: i, rows: [] } : null;
      pending = null;
      if (named) {
        if (platform === null) decide();
        if (isTable(null)) start();
        return;
      }
    }
    if (filled(r, 2) === 1) {
      // A new section: the deals' table, if it was being read, is over.
      if (table) over = true;
      else if (platform === null) keep(r);
      section = null;
      pending = label(r.find((c) => c !== ''));
      return;
    }
    if (table) {
      table.read(r, i, table.cols, statement.deals, statement.left);
    } else if (section) {
      section.rows.push([r, i]);
      if (isTable(r)) start();
    } else if (platform === null) {
      keep(r);
    }
  };
  return {
    add(rows) {
      for (const r of rows) row(r);
    },
    finish() {
      if (platform === null) decide();
      if (!table) throw new StatementError(platform === 'mt5?' ? 'not-statement' : 'no-deals');
      return Object.assign({ platform: platform === 'mt4' ? 'mt4' : 'mt5', deals: statement.deals,
        left: Object.fromEntries(statement.left) }, info);
    },
  };
}

/**
 * The rows of a report read as a statement (see statementReader).
 * @param {string[][]} rows every table row in document order, each its cells'
 *   texts (trimmed, white space collapsed), a cell spanning n columns given as
 *   its text and n - 1 empty cells, hidden cells left out
 * @returns {Statement}
 * @throws {StatementError}
 */
export function readStatement(rows) {
  const reader = statementReader();
  reader.add(rows);
  return reader.finish();
}

// ---- Deals to days ----------------------------------------------------------

/** Ten-thousandths to dollars, rounded to the cent (halves away from zero). */
const dollars = (units) => (units < 0 ? -1 : 1) * Math.round(Math.abs(units) / 100) / 100 + 0;

/**
 * What a statement says of one local day.
 * `pnl` and `net` only when a trade touched the day (a closing deal, or any
 * cost); `cash` only when a balance row did.
 * @typedef {{key: string, pnl: (number|null), net: (number|null), cash: (number|null), closed: number, deals: number}} StatementDay
 */

/**
 * Adds deals to the sums by local day (a Map, from empty); a statement's
 * deals are added a run at a time, then read with daysOfSums.
 * @param {Map<string, Object>} sums
 * @param {Deal[]} deals
 * @param {number} from
 * @param {number} to
 * @param {function(number): number} toInstant a server wall time to its instant
 * @param {function(number): string} dayOf an instant to the user's date key
 */
export function addDeals(sums, deals, from, to, toInstant, dayOf) {
  for (let i = from; i < to && i < deals.length; i++) {
    const deal = deals[i];
    const key = dayOf(toInstant(deal.wall));
    let day = sums.get(key);
    if (!day) {
      day = { key, profit: 0, costs: 0, cash: 0, trades: false, flows: false, closed: 0, deals: 0 };
      sums.set(key, day);
    }
    day.deals++;
    if (deal.kind === 'cash') {
      day.cash += deal.profit;
      day.flows = true;
      continue;
    }
    day.profit += deal.profit;
    day.costs += deal.costs;
    if (deal.closing) day.closed++;
    if (deal.closing || deal.costs !== 0 || deal.profit !== 0) day.trades = true;
  }
}

/**
 * The days of the sums, in date order.
 * @param {Map<string, Object>} sums
 * @returns {StatementDay[]}
 */
export function daysOfSums(sums) {
  // A day whose deals came to nothing (an opening without costs, a charge of
  // 0.00) has no figure to show or write: it is no day of the import.
  const days = [...sums.values()].filter((d) => d.trades || d.flows);
  return days.sort((a, b) => (a.key < b.key ? -1 : 1)).map((d) => ({
    key: d.key,
    pnl: d.trades ? dollars(d.profit) : null,
    net: d.trades ? dollars(d.profit + d.costs) : null,
    cash: d.flows ? dollars(d.cash) : null,
    closed: d.closed,
    deals: d.deals,
  }));
}

/**
 * The statement's deals summed by local day, in date order.
 * @param {Statement} statement
 * @param {function(number): number} toInstant a server wall time to its instant
 * @param {function(number): string} dayOf an instant to the user's date key
 * @returns {StatementDay[]}
 */
export function statementDays(statement, toInstant, dayOf) {
  const sums = new Map();
  addDeals(sums, statement.deals, 0, statement.deals.length, toInstant, dayOf);
  return daysOfSums(sums);
}

// ---- Days to writes ---------------------------------------------------------

const FIGURES = ['pnl', 'net', 'cash'];
const held = (v) => typeof v === 'number' && Number.isFinite(v);
const cents = (v) => Math.round(v * 100);

/**
 * One day of an import: what the statement found, what the journal's figures
 * are as the journal counts them (its net is `netOf`'s: the net, else the
 * P&L, so a day kept with an empty net means a net of its P&L), whether that
 * is "new" (the journal has none of the figures the statement has for the
 * day), "same" (it has each of them, to the cent) or "different", and the
 * record to write in the chosen mode (null: none).
 * @typedef {{key: string, found: StatementDay, now: {pnl: *, net: *, cash: *}, status: ('new'|'same'|'different'),
 *   record: (JournalEntry|null)}} ImportDay
 */

/**
 * What an import writes. "fill" writes the new days only; "overwrite" the
 * new and the different ones. A written day takes the figures the statement
 * has for it (a figure it does not have stays as the journal has it), and a
 * result by the net's sign when it has none or its result followed the P&L
 * (the user's stays); its text and screenshots are the journal's. A day the
 * same as the statement is never written, so importing a statement again
 * writes nothing.
 * @param {StatementDay[]} days
 * @param {Object<string, JournalEntry>} journal
 * @param {'fill'|'overwrite'} mode
 * @param {string} stamp the `updated` of each written record
 * @returns {ImportDay[]}
 */
export function planImport(days, journal, mode, stamp) {
  return days.map((found) => {
    const j = journal[found.key];
    const now = { pnl: j && held(j.pnl) ? j.pnl : null, net: netOf(j), cash: cashOf(j) };
    const has = FIGURES.filter((f) => found[f] !== null);
    let status = 'same';
    if (has.every((f) => !held(now[f]))) status = 'new';
    else if (has.some((f) => !held(now[f]) || cents(now[f]) !== cents(found[f]))) status = 'different';
    let record = null;
    if (status === 'new' || (status === 'different' && mode === 'overwrite')) {
      record = entryDoc(found.key, j || {});
      delete record.date;
      for (const f of has) record[f] = found[f];
      // A result the old P&L chose would now contradict the figures: it is chosen again.
      if (found.net !== null && (record.result === '' || resultFollowsPnl(j))) {
        record.result = resultOfPnl(found.net);
        delete record.resultBy;
      }
      record.updated = stamp;
    }
    return { key: found.key, found, now, status, record };
  });
}
