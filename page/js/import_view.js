// The import from a MetaTrader statement: a dialog opened from the header (or
// by a statement dropped on the window) that reads the chosen report in the
// page, asks once for the trade server's clock, shows every day it found
// beside what the journal holds, and writes the days the user applies
// through the form's save path. Redrawn whole from `mv` at every change, but
// for the mode and the dollars' check, which change only the apply button.
//
// The report is outside input. It is parsed with DOMParser, a piece of whole
// rows at a time, into documents that are never part of the page: nothing in
// it runs or loads, and its cells reach the page only as text.

import { TX } from './texts.js';
import { st } from './state.js';
import { $, actButton, el, keepTabInside, nat } from './dom.js';
import { edit, failing, unsaved } from './editing.js';
import { act } from './actions.js';
import { jalFull, localDayKey, utcOf } from './dates.js';
import { money } from './money.js';
import { saveSettings } from './settings.js';
import { addDeals, daysOfSums, planImport, rowPieces, statementEncoding, StatementError, statementReader } from './statement.js';
import { CLOCK_RULES, FIXED_OFFSETS, dayMemo, fixedMinutes, offsetText, readClock, serverInstant } from './server_clock.js';

// The largest report read: a year of a busy account is a few MB.
export const MAX_BYTES = 128 * 1024 * 1024;
// Characters of report text parsed at once, and bytes decoded at once; then
// the page gets its turn. Base64 of a dropped file is turned into bytes as
// many characters at a time (a multiple of 4).
const PIECE = 128 * 1024;
// A statement's rows are short: a piece that finds no row for this long is
// junk, refused before it is parsed (a 50 MB parse holds the page for seconds).
const MOST_PIECE = 8 * PIECE;
const DECODED = 4 * 1024 * 1024;
const BASE64_PIECE = 4 * 1024 * 1024;
// Deals summed at once, then the page gets its turn.
const DEAL_ROWS = 20000;
const STATEMENT_FILE = /\.html?$/i;

/**
 * The dialog's state.
 * step: "choose" (no report yet), "reading", "clock" (the server's rule is
 * asked), "preview"; `said` / `saidCls` the last refusal or notice; `statement`
 * the report read, `days` its days under `clock`; `mode` "fill" or
 * "overwrite"; `dollars` the user's word that the figures are dollars;
 * `applied` the days the last apply wrote, `writing` while its writes are
 * queued, and `back` where the focus returns.
 */
const mv = {
  open: false, step: 'choose', progress: 0, said: '', saidCls: '', file: '',
  /** @type {import('./statement.js').Statement|null} */ statement: null,
  /** @type {import('./statement.js').StatementDay[]} */ days: [],
  clock: null, pick: 'ny7', mode: 'fill', dollars: false,
  /** @type {string[]|null} */ applied: null,
  writing: false,
  back: null,
};

// Each reading's number: a reading overtaken by another file, or by the
// dialog's closing, stops at its next piece.
let readingNo = 0;
// The watch over the applied days' writes, while any is pending.
let watchTimer = null;

const fa = new Intl.NumberFormat('fa-IR');
const faPct = new Intl.NumberFormat('fa-IR', { style: 'percent' });
const fill = (text, values) => text.replace(/\{(\w+)\}/g, (m, k) => (k in values ? values[k] : m));

/**
 * Lets the page's other tasks run. A message, not a timer: a run of zero
 * timers is slowed to 4 ms each by the browser.
 */
function yieldToPage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

/** Whether a cell is hidden in the report (the MT5 Cost column is): such cells are left out. */
function hiddenCell(cell) {
  return cell.hidden || cell.classList.contains('hidden') || /display\s*:\s*none/i.test(cell.getAttribute('style') || '');
}

/**
 * The rows of a parsed piece as cell texts, white space collapsed; a cell
 * spanning columns is its text and an empty cell for each further column
 * (at most 64, so a hostile span costs nothing).
 */
function pieceRows(doc, out) {
  for (const tr of doc.getElementsByTagName('tr')) {
    const row = [];
    for (const cell of tr.cells) {
      // Most cells have no attributes: no span, nothing hidden.
      const marked = cell.hasAttributes();
      if (marked && hiddenCell(cell)) continue;
      row.push(cell.textContent.replace(/\s+/g, ' ').trim());
      if (marked) for (let i = Math.min(cell.colSpan, 64); i > 1; i--) row.push('');
    }
    out.push(row);
  }
}

/**
 * A report file's text, read and decoded a slice at a time (see
 * statementEncoding), each part with the share of the file read.
 * @param {Blob} file
 * @returns {AsyncGenerator<{text: string, done: number}>}
 */
export async function* fileText(file) {
  const head = new Uint8Array(await file.slice(0, 4096).arrayBuffer());
  const { label, skip } = statementEncoding(head);
  const decoder = new TextDecoder(label);
  for (let at = skip; at < file.size; at += DECODED) {
    const bytes = new Uint8Array(await file.slice(at, at + DECODED).arrayBuffer());
    yield { text: decoder.decode(bytes, { stream: true }), done: Math.min(1, (at + DECODED) / file.size) };
  }
  yield { text: decoder.decode(), done: 1 };
}

/**
 * A report's text as table rows, parsed a piece at a time: each piece inside
 * a table of its own document, its rows handed on, the page free between
 * pieces.
 * @param {string|AsyncIterable<{text: string, done: number}>} source the text, or its parts
 * @param {function(string[][]): void} onRows the rows of a piece
 * @param {function(number): boolean} onProgress the share done; false stops the reading
 * @returns {Promise<boolean>} false when stopped
 */
async function readRows(source, onRows, onProgress) {
  const parts = typeof source === 'string' ? (async function* () { yield { text: source, done: 1 }; })() : source;
  const parser = new DOMParser();
  for await (const { piece, done } of rowPieces(parts, PIECE, MOST_PIECE)) {
    const rows = [];
    pieceRows(parser.parseFromString('<table>' + piece + '</table>', 'text/html'), rows);
    onRows(rows);
    if (!onProgress(done)) return false;
    await yieldToPage();
  }
  return true;
}

/**
 * Every row of a report's text, as the reading gives them to the statement.
 * @param {string|AsyncIterable<{text: string, done: number}>} source
 * @returns {Promise<string[][]>}
 */
export async function statementRows(source) {
  const all = [];
  await readRows(source, (rows) => all.push(...rows), () => true);
  return all;
}

/** A report's column names as a refusal lists them: a made-up file's are cut to a readable length. */
const foundNames = (names) => names.slice(0, 16).map((n) => (n.length > 32 ? n.slice(0, 32) + '…' : n)).join('، ') +
  (names.length > 16 ? '، …' : '');

/** The Persian reason for a refused report. */
function refusalText(err) {
  if (!(err instanceof StatementError)) return TX.mtRefused + TX.mtWhy.unreadable;
  const why = TX.mtWhy[err.code] || TX.mtWhy.unreadable;
  return TX.mtRefused + fill(why, {
    row: err.row ? fa.format(err.row) : '', column: err.column || '', text: err.text == null ? '' : err.text,
    mb: fa.format(MAX_BYTES / 1048576), found: foundNames(err.found || []), count: fa.format((err.found || []).length),
  });
}

/** The stored server clock, or null when none was chosen yet. */
const storedClock = () => readClock(st.settingsDoc && st.settingsDoc.serverClock);

/**
 * Reads a report file: its bytes, the text, the rows a piece at a time, the
 * statement; then the preview, or the question of the server's clock when
 * none is stored. A report that cannot be read is refused with its reason.
 * @param {File} file
 */
export async function readFile(file) {
  const no = ++readingNo;
  mv.statement = null;
  mv.days = [];
  mv.applied = null;
  mv.writing = false;
  mv.dollars = false;
  mv.file = file && file.name ? String(file.name) : '';
  if (!file || !STATEMENT_FILE.test(mv.file)) return refuse(TX.mtRefused + TX.mtWhy['not-html']);
  if (file.size > MAX_BYTES) return refuse(refusalText(new StatementError('too-big')));
  mv.step = 'reading';
  mv.progress = 0;
  mv.said = '';
  render();
  let statement;
  try {
    // Each piece's rows are read as they come; only the deals are kept.
    const reader = statementReader();
    const whole = await readRows(fileText(file), (rows) => reader.add(rows), (share) => {
      if (no !== readingNo) return false;
      mv.progress = share;
      showProgress();
      return true;
    });
    if (!whole) return;
    statement = reader.finish();
  } catch (err) {
    if (no === readingNo) refuse(refusalText(err));
    return;
  }
  mv.statement = statement;
  mv.mode = 'fill';
  const clock = storedClock();
  if (clock === null) {
    mv.step = 'clock';
    mv.pick = 'ny7';
  } else {
    if (!(await useClock(clock, no))) return;
    mv.step = 'preview';
  }
  render();
  focusInside();
}

/** Ends a reading with its refusal. */
function refuse(text) {
  mv.step = 'choose';
  mv.said = text;
  mv.saidCls = 'err';
  render();
}

/**
 * Sums the statement's days under a server clock, a run of deals at a time;
 * then the table gets a task of its own.
 * @returns {Promise<boolean>} false when another reading took over meanwhile
 */
async function useClock(rule, no) {
  const sums = new Map();
  const toInstant = serverInstant(rule);
  const dayOf = dayMemo(localDayKey);
  const deals = mv.statement.deals;
  for (let from = 0; from < deals.length; from += DEAL_ROWS) {
    addDeals(sums, deals, from, from + DEAL_ROWS, toInstant, dayOf);
    await yieldToPage();
    if (no !== readingNo) return false;
  }
  mv.clock = rule;
  mv.days = daysOfSums(sums);
  return true;
}

/** The reading's progress, without drawing the dialog again. */
function showProgress() {
  const line = $('mt').querySelector('.mtstatus');
  if (line) line.textContent = TX.mtReading + faPct.format(Math.floor(mv.progress * 100) / 100);
}

/** A rule's name as the picker and the preview say it. */
function clockName(rule) {
  if (rule === 'ny7') return TX.mtClockNy7;
  if (rule === 'eet') return TX.mtClockEet;
  if (rule === 'utc') return TX.mtClockUtc;
  return TX.mtClockFixed + 'UTC' + offsetText(fixedMinutes(rule));
}

// Date keys as the table shows them, made once each: a preview may hold years of days.
const dayTexts = new Map();

/** A date key as "۲۵ آذر ۱۴۰۵ (2026-12-16)". */
function dayText(key) {
  let text = dayTexts.get(key);
  if (text === undefined) {
    text = jalFull.format(utcOf(key)) + ' (' + key + ')';
    dayTexts.set(key, text);
  }
  return text;
}

/** A figure for the table: dollars with sign, or a dash. */
function figure(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '—';
  return (v > 0 ? '+' : '') + money(v);
}

function row(label, value, ltr) {
  const r = el('div', 'mtrow');
  r.append(el('span', '', label), el('b', ltr ? 'num' : '', value));
  return r;
}

/** The file input and the choose button: the web view shows the system's open dialog. */
function choosePart() {
  const box = el('div', 'mtacts');
  const input = el('input');
  input.type = 'file';
  input.accept = '.htm,.html';
  input.id = 'mtFile';
  input.hidden = true;
  box.append(actButton('choose', mv.statement ? TX.mtOther : TX.mtChoose, mv.statement ? '' : 'primary'), input);
  if (!mv.statement) box.append(el('span', 'hint', TX.mtDrop));
  return box;
}

/** The server clock's question: the three rules and a fixed offset. */
function clockPart() {
  const box = el('fieldset', 'mtclock');
  box.append(el('legend', '', TX.mtClockAsk));
  const choice = (value, text) => {
    const lab = el('label', 'mtpick');
    const radio = el('input');
    radio.type = 'radio';
    radio.name = 'mtClock';
    radio.value = value;
    radio.checked = mv.pick === value || (value === 'fixed' && mv.pick.startsWith('fixed:'));
    lab.append(radio, el('span', '', text));
    return lab;
  };
  for (const rule of CLOCK_RULES) box.append(choice(rule, clockName(rule)));
  const fixed = choice('fixed', TX.mtClockFixed);
  const select = el('select', 'num');
  select.id = 'mtOffset';
  const chosen = mv.pick.startsWith('fixed:') ? fixedMinutes(mv.pick) : 120;
  for (const minutes of FIXED_OFFSETS) {
    const option = el('option', '', 'UTC' + offsetText(minutes));
    option.value = String(minutes);
    option.selected = minutes === chosen;
    select.append(option);
  }
  fixed.append(select);
  box.append(fixed, actButton('clock', TX.mtClockGo, 'primary'));
  return box;
}

/** The days' table: what the statement found, what the journal holds, and how they compare. */
function daysTable(plan) {
  const table = el('table', 'mtdays');
  const head = el('thead');
  const top = el('tr');
  const cell = (tag, text, cls, span) => {
    const c = el(tag, cls, text);
    if (span) c.colSpan = span;
    return c;
  };
  top.append(cell('th', TX.mtColDay, '', 0), cell('th', TX.mtColFound, '', 3), cell('th', TX.mtColNow, '', 3),
    cell('th', TX.mtColState, '', 0));
  top.children[0].rowSpan = 2;
  top.children[3].rowSpan = 2;
  const names = el('tr');
  for (let i = 0; i < 2; i++) names.append(cell('th', TX.mtColPnl), cell('th', TX.mtColNet), cell('th', TX.mtColCash));
  head.append(top, names);
  const body = el('tbody');
  const applied = new Set(mv.applied || []);
  for (const d of plan) {
    const r = el('tr', 'mt-' + d.status);
    r.dataset.k = d.key;
    r.append(cell('td', dayText(d.key), 'mtday'));
    for (const f of ['pnl', 'net', 'cash']) r.append(cell('td', figure(d.found[f]), 'num'));
    for (const f of ['pnl', 'net', 'cash']) r.append(cell('td', figure(d.now[f]), 'num'));
    let state = { new: TX.mtNew, same: TX.mtSame, different: TX.mtDifferent }[d.status];
    let cls = 'mtstate';
    if (applied.has(d.key)) {
      const pending = mv.writing || failing.has(d.key) || unsaved.has(d.key);
      state = pending ? TX.mtPending : TX.mtStored;
      cls += pending ? ' mt-pending' : ' mt-stored';
    }
    r.append(cell('td', state, cls));
    body.append(r);
  }
  table.append(head, body);
  return table;
}

/** The applied days still waiting for their write (queued, failed and waiting for a retry, or in one). */
function pendingApplied() {
  return (mv.applied || []).filter((k) => mv.writing || failing.has(k) || unsaved.has(k));
}

/** The account, the clock, the choices and the days. */
function previewPart() {
  const s = mv.statement;
  const box = el('div', 'mtpreview');
  const days = mv.days;
  const counted = s.deals.length;
  const left = Object.entries(s.left).map(([kind, n]) => kind + ' ' + n).join('، ');
  box.append(row(TX.mtPlatform, s.platform === 'mt5' ? 'MetaTrader 5' : 'MetaTrader 4', true));
  box.append(row(TX.mtAccount, s.account || '—', true));
  if (s.name) box.append(row(TX.mtName, s.name));
  if (s.server) box.append(row(TX.mtServer, s.server, true));
  if (s.company) box.append(row(TX.mtCompany, s.company));
  box.append(row(TX.mtCurrency, s.currency || '—', true));
  box.append(row(TX.mtPeriod, days.length ? dayText(days[0].key) + ' – ' + dayText(days[days.length - 1].key) : '—'));
  box.append(row(TX.mtCounted, fa.format(counted)));
  if (left) box.append(row(TX.mtLeft, left, true));
  const clock = el('div', 'mtrow mtclockused');
  clock.append(el('span', '', TX.mtClockUsed), el('b', '', clockName(mv.clock)), actButton('change-clock', TX.mtClockChange));
  box.append(clock);
  if (!days.length) {
    box.append(el('p', 'hint', TX.mtNoDays));
    return box;
  }
  if (s.currency !== 'USD') {
    const warn = el('div', 'mtwarn');
    warn.append(el('p', '', s.currency ? fill(TX.mtNotUsd, { cur: s.currency }) : TX.mtNoCurrency));
    const lab = el('label', 'mtpick');
    const check = el('input');
    check.type = 'checkbox';
    check.id = 'mtDollars';
    check.checked = mv.dollars;
    lab.append(check, el('span', '', TX.mtAsDollars));
    warn.append(lab);
    box.append(warn);
  }
  const modes = el('fieldset', 'mtmodes');
  for (const [value, text, note] of [['fill', TX.mtFill, TX.mtFillNote], ['overwrite', TX.mtOverwrite, TX.mtOverwriteNote]]) {
    const lab = el('label', 'mtpick');
    const radio = el('input');
    radio.type = 'radio';
    radio.name = 'mtMode';
    radio.value = value;
    radio.checked = mv.mode === value;
    lab.append(radio, el('span', '', text), el('span', 'hint', note));
    modes.append(lab);
  }
  box.append(modes, el('p', 'hint', TX.mtKeeps));
  const plan = planImport(days, st.journal, mv.mode, '');
  const apply = actButton('apply', '', 'primary');
  apply.id = 'mtApply';
  showApply(apply, plan);
  box.append(apply);
  if (!st.jReady) box.append(el('p', 'hint', TX.mtNotReady));
  box.append(tableOf(plan));
  return box;
}

// The days' table last drawn, and what it showed: a redraw that shows the
// same (a change of mode, the dollars' check) keeps it, and so its scrolling.
let lastTable = { shows: '', wrap: null };

/** The days' table in its scrolling box, made again only when what it shows changed. */
function tableOf(plan) {
  const applied = new Set(mv.applied || []);
  const shows = JSON.stringify(plan.map((d) => [d.key, d.status, d.found.pnl, d.found.net, d.found.cash, d.now.pnl, d.now.net,
    d.now.cash, applied.has(d.key) ? failing.has(d.key) || unsaved.has(d.key) || mv.writing : null]));
  if (lastTable.shows !== shows || !lastTable.wrap) {
    const wrap = el('div', 'mtscroll');
    wrap.append(daysTable(plan));
    lastTable = { shows, wrap, top: 0 };
  }
  return lastTable.wrap;
}

/** The apply button as the plan and the user's choices allow: how many days it writes, or why it is off. */
function showApply(b, plan = planImport(mv.days, st.journal, mv.mode, '')) {
  const writes = plan.filter((d) => d.record).length;
  b.textContent = writes ? fill(TX.mtApply, { n: fa.format(writes) }) : TX.mtNothing;
  b.disabled = writes === 0 || !st.jReady || (mv.statement.currency !== 'USD' && !mv.dollars);
}

/** The status line: the reading's progress, a refusal, or the outcome of the last apply. */
function statusText() {
  if (mv.step === 'reading') return { text: TX.mtReading + faPct.format(Math.floor(mv.progress * 100) / 100), cls: '' };
  if (mv.applied && mv.step === 'preview') {
    const pending = pendingApplied();
    const stored = mv.applied.length - pending.length;
    if (!pending.length) return { text: fill(TX.mtApplied, { n: fa.format(stored) }), cls: 'ok' };
    if (!pending.some((k) => failing.has(k))) return { text: fill(TX.mtWriting, { n: fa.format(pending.length) }), cls: '' };
    const done = stored ? fill(TX.mtApplied, { n: fa.format(stored) }) + ' ' : '';
    return { text: done + fill(TX.mtFailed, { n: fa.format(pending.length) }), cls: 'err' };
  }
  return { text: mv.said, cls: mv.saidCls };
}

/** Draws the dialog from `mv`. */
export function renderImport() {
  render();
}

function render() {
  const box = $('mt');
  box.hidden = !mv.open;
  if (!mv.open) {
    box.replaceChildren();
    return;
  }
  // The focused control by its action, to give the focus back after the redraw.
  const active = box.contains(document.activeElement) ? document.activeElement : null;
  const was = active ? (active.dataset.act || active.id || (active.name ? active.name + '=' + active.value : '')) : '';
  // A table taken out of the page loses its scrolling: kept here, set again below.
  const scrolled = box.querySelector('.mtscroll');
  if (scrolled && scrolled === lastTable.wrap) lastTable.top = scrolled.scrollTop;
  const card = el('div', 'mtcard');
  card.tabIndex = -1;
  const title = el('h2', '', TX.mtTitle);
  title.id = 'mtTitle';
  card.append(title);
  if (mv.step !== 'preview') card.append(el('p', 'mtintro', TX.mtIntro), el('p', 'hint', TX.mtHow));
  if (mv.step !== 'reading') card.append(choosePart());
  if (mv.step === 'clock') card.append(clockPart());
  if (mv.step === 'preview') card.append(previewPart());
  const s = statusText();
  const status = el('p', 'mtstatus' + (s.cls ? ' ' + s.cls : ''), s.text);
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');
  card.append(status, actButton('close', TX.mtClose, 'mtclose'));
  box.replaceChildren(card);
  if (lastTable.top && card.contains(lastTable.wrap)) lastTable.wrap.scrollTop = lastTable.top;
  if (was) {
    const again = [...box.querySelectorAll('button, input, select')].find((n) =>
      (n.dataset.act || n.id || (n.name ? n.name + '=' + n.value : '')) === was);
    if (again) again.focus({ preventScroll: true });
    else card.focus({ preventScroll: true });
  }
}

/** The focus into the dialog: its first enabled control that acts. */
function focusInside() {
  const box = $('mt');
  const target = box.querySelector('.mtclock input:checked') || box.querySelector('button[data-act="apply"]:not(:disabled)') ||
    box.querySelector('button[data-act="choose"]') || box.querySelector('.mtclose');
  (target || box.querySelector('.mtcard')).focus({ preventScroll: true });
}

/**
 * Opens the dialog; with a file (one dropped on the window), reads it at once.
 * @param {File} [file]
 */
export function openImport(file) {
  if (!mv.open) {
    mv.open = true;
    mv.back = document.activeElement;
    mv.step = 'choose';
    mv.statement = null;
    mv.applied = null;
    mv.said = '';
    mv.saidCls = '';
    render();
    focusInside();
  }
  if (file) readFile(file);
}

/** Closes the dialog; a reading under way stops. Writes already queued go on. */
export function closeImport() {
  if (!mv.open) return;
  readingNo++;
  mv.open = false;
  mv.statement = null;
  mv.days = [];
  mv.applied = null;
  mv.writing = false;
  lastTable = { shows: '', wrap: null };
  clearTimeout(watchTimer);
  watchTimer = null;
  render();
  const back = mv.back && mv.back.isConnected && mv.back !== document.body ? mv.back : $('mtBtn');
  mv.back = null;
  if (back) back.focus({ preventScroll: true });
}

/**
 * Writes the days of the chosen mode through the form's save path: each
 * becomes the day's record in the page state, waits in `unsaved`, and is
 * written on the save chain, a day per write. A day whose write fails stays
 * pending, shows the failure as the form does, and is tried again by the
 * form's own retries; the table marks it until it is stored.
 */
function apply() {
  if (!st.jReady || !st.db || !st.uid || !mv.statement) return;
  if (mv.statement.currency !== 'USD' && !mv.dollars) return;
  // An edit still in the form goes into the state first, so the day's text is the newest.
  act.collectForm();
  const plan = planImport(mv.days, st.journal, mv.mode, new Date().toISOString()).filter((d) => d.record);
  if (!plan.length) return;
  for (const d of plan) {
    st.journal[d.key] = d.record;
    unsaved.add(d.key);
  }
  mv.applied = plan.map((d) => d.key);
  mv.writing = true;
  act.flushSave();
  if (mv.applied.includes(st.sel)) act.loadJournalForm(true);
  // The calendar, the balance and this dialog.
  act.renderCal();
  watchWrites();
}

/** Draws the outcome again once the queued writes settle, and every second while an applied day is not stored. */
function watchWrites() {
  clearTimeout(watchTimer);
  watchTimer = null;
  const keys = mv.applied;
  edit.saving.then(() => {
    if (mv.applied !== keys) return;
    mv.writing = false;
    if (!mv.open) return;
    render();
    if (pendingApplied().length) watchTimer = setTimeout(watchWrites, 1000);
  });
}

/** The clock the picker shows. */
function pickedClock() {
  const on = $('mt').querySelector('input[name="mtClock"]:checked');
  if (!on) return null;
  if (on.value !== 'fixed') return on.value;
  return readClock('fixed:' + $('mtOffset').value);
}

/** Clicks inside the dialog, by the button's `data-act`. */
export function importClick(e) {
  const b = e.target.closest('button[data-act]');
  if (!b || b.disabled) return;
  const what = b.dataset.act;
  if (what === 'close') closeImport();
  else if (what === 'choose') $('mtFile').click();
  else if (what === 'apply') apply();
  else if (what === 'change-clock') {
    mv.step = 'clock';
    mv.pick = mv.clock || 'ny7';
    render();
    focusInside();
  } else if (what === 'clock') {
    const rule = pickedClock();
    if (!rule) return;
    saveSettings({ serverClock: rule });
    useClock(rule, readingNo).then((ok) => {
      if (!ok || !mv.open) return;
      mv.step = 'preview';
      render();
      focusInside();
    });
  }
}

/** Changes inside the dialog: the file input, the mode, the dollars' check, the clock picker. */
export function importChange(e) {
  const t = e.target;
  if (t.id === 'mtFile') {
    const file = t.files && t.files[0];
    t.value = '';
    if (file) readFile(file);
  } else if (t.name === 'mtMode' || t.id === 'mtDollars') {
    if (t.name === 'mtMode') mv.mode = t.value === 'overwrite' ? 'overwrite' : 'fill';
    else mv.dollars = t.checked;
    // Only the apply button changes: the days' table, which may hold years, stays as drawn.
    showApply($('mt').querySelector('[data-act="apply"]'));
  } else if (t.name === 'mtClock' || t.id === 'mtOffset') {
    // The offset's list picks the fixed rule with it.
    if (t.id === 'mtOffset') $('mt').querySelector('input[name="mtClock"][value="fixed"]').checked = true;
    mv.pick = pickedClock() || mv.pick;
  }
}

/** Escape closes the dialog (or leaves the clock's question for the preview); Tab stays inside it. */
export function importKey(e) {
  if (!mv.open) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    if (mv.step === 'clock' && mv.clock !== null && mv.statement) {
      mv.step = 'preview';
      render();
      focusInside();
    } else closeImport();
    return;
  }
  if (e.key !== 'Tab') return;
  keepTabInside(e, [...$('mt').querySelectorAll('button:not(:disabled), input:not([hidden]):not(:disabled), select')]
    .filter((n) => n.type !== 'radio' || n.checked));
}

/** Whether the dialog is shown (other views' keys and pastes stand aside). */
export const importOpen = () => mv.open;

/** The statement among dropped files: the first one named .htm or .html. */
const statementOf = (files) => Array.from(files || []).find((f) => STATEMENT_FILE.test(String(f.name || '')));

/** Whether a drag brings an HTML file (its type is known while it moves; its name only at the drop). */
function dragsStatement(e) {
  const items = e.dataTransfer ? Array.from(e.dataTransfer.items || []) : [];
  return items.some((item) => item.kind === 'file' && item.type === 'text/html');
}

/** A statement dragged over the window may be dropped anywhere on it. */
export function dragOverStatement(e) {
  if (!dragsStatement(e)) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = 'copy';
}

/** A statement dropped on the window opens the import with it; other files go their usual way. */
export function dropStatement(e) {
  const file = e.dataTransfer ? statementOf(e.dataTransfer.files) : null;
  if (!file) return;
  e.preventDefault();
  openImport(file);
}

/**
 * Files the Linux window hands over by their addresses, which the page cannot
 * read: a statement among them opens the dialog and is read by the host.
 * @param {string[]} uris
 * @returns {boolean} whether a statement was among them
 */
export function droppedStatement(uris) {
  if (!Array.isArray(uris)) return false;
  const uri = uris.find((u) => typeof u === 'string' && /^file:/i.test(u) && STATEMENT_FILE.test(u.split(/[?#]/)[0]));
  if (!uri) return false;
  openImport();
  readDropped(uri);
  return true;
}

/** A file's name as its address gives it. */
function nameOfUri(uri) {
  const last = uri.split(/[?#]/)[0].split('/').pop();
  try {
    return decodeURIComponent(last);
  } catch (e) {
    return last;
  }
}

/** Base64 as bytes, a piece at a time with the page's turn between (a report may be 128 MB). */
async function bytesOfBase64(text) {
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const bytes = new Uint8Array(Math.max(0, (text.length / 4) * 3 - pad));
  let at = 0;
  for (let from = 0; from < text.length; from += BASE64_PIECE) {
    const part = atob(text.slice(from, from + BASE64_PIECE));
    for (let i = 0; i < part.length; i++) bytes[at++] = part.charCodeAt(i);
    await yieldToPage();
  }
  return bytes;
}

/**
 * A statement dropped on the Linux window: the host reads it (hjDropFile
 * reads only the files of the window's last drop), then it goes the way of a
 * chosen file. A read the host refuses says why.
 * @param {string} uri
 */
async function readDropped(uri) {
  const no = ++readingNo;
  const read = nat('hjDropFile');
  mv.statement = null;
  mv.applied = null;
  mv.file = nameOfUri(uri);
  mv.step = 'reading';
  mv.progress = 0;
  mv.said = '';
  render();
  let bytes;
  try {
    if (!read) throw new Error('no host');
    bytes = await bytesOfBase64(String(await read(uri)));
  } catch (e) {
    if (no !== readingNo) return;
    const why = String(e && e.message !== undefined ? e.message : e);
    if (why === 'too big') return refuse(refusalText(new StatementError('too-big')));
    if (why === 'not a statement file') return refuse(TX.mtRefused + TX.mtWhy['not-html']);
    return refuse(TX.mtRefused + fill(TX.mtWhy.dropped, { text: why }));
  }
  if (no !== readingNo) return;
  readFile(new File([bytes], mv.file, { type: 'text/html' }));
}
