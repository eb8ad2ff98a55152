// The journal form: filling it from the page state, enabling it, its editing
// handlers, the autosave, and the save chain every write of the journal
// collection goes through.

import { TX } from './texts.js';
import { TZ } from './dates.js';
import { st } from './state.js';
import { num } from './money.js';
import { netCheckText } from './figures.js';
import { entryDoc, resultDisagrees, resultFollowsPnl, resultOfPnl, withPrompt } from './entry.js';
import { $ } from './dom.js';
import { edit, failing, imagesAdding, unsaved } from './editing.js';
import { act } from './actions.js';

// Whether the form's result was chosen by its P&L (and so follows it) rather
// than clicked by the user.
let resultByPnl = false;

// Whether the P&L was typed since the net was last typed or the day was
// shown: a net typed for the P&L before may no longer be it less a commission.
let pnlAfterNet = false;

// The one pending autosave (900 ms after the last change), or null.
let saveTimer = null;

// The pending retry of failed days, or null.
let retryTimer = null;
const RETRY_MS = 15000;

/** Shows a status line text with its class. */
export function setStatus(text, cls) {
  const status = $('jst');
  status.textContent = text;
  status.className = cls;
}

/**
 * The record the form holds: text as typed, result, figures, a copy of the
 * day's images. An empty cash field gives the record no cash member unless
 * the day had one (then null, as an emptied P&L), so a day that never had a
 * cash flow is stored as it always was.
 */
function readForm() {
  const on = $('seg').querySelector('button.on');
  const rec = {
    text: $('txt').value,
    result: on ? on.dataset.v : '',
    resultBy: on ? (resultByPnl ? 'pnl' : 'user') : undefined,
    pnl: num($('pnl').value),
    net: num($('net').value),
    imgs: edit.curImgs.slice(),
  };
  const cash = num($('cash').value);
  const before = st.journal[edit.dirtyKey];
  if (cash !== null || (before && before.cash !== undefined)) rec.cash = cash;
  return rec;
}

/**
 * The selected day's record as the form holds it while its edit waits for
 * the autosave, or null: the balance and the month's figures count it at
 * once, so the day's closing balance follows what is typed.
 * @returns {{key: string, entry: JournalEntry}|null}
 */
export function pendingDay() {
  if (edit.dirtyKey === null || edit.dirtyKey !== st.sel) return null;
  return { key: edit.dirtyKey, entry: readForm() };
}

/**
 * Moves the form's pending changes into the page state: the record, stamped
 * now, replaces the selected day's entry and waits in `unsaved` for a write.
 * Runs before the selection moves, even when nothing can be written yet, so a
 * day's edit never stays behind in a form that then shows another day.
 */
export function collectForm() {
  if (edit.dirtyKey === null) return;
  const rec = readForm();
  rec.updated = new Date().toISOString();
  st.journal[edit.dirtyKey] = rec;
  unsaved.add(edit.dirtyKey);
  edit.dirtyKey = null;
  act.renderCal();
}

/** Queues the write of one day's record as it stands now; its outcome shows on the status line. */
function queueWrite(key) {
  const rec = st.journal[key];
  const doc = entryDoc(key, rec);
  const days = st.db.collection('data/users/' + st.uid);
  edit.saving = edit.saving
    .then(() => days.doc('j-' + key).set(doc))
    .then(() => {
      // An older write of the day may have failed; this one stores the newest record.
      if (st.journal[key] === rec) failing.delete(key);
      // The failure text goes once nothing is left failing, whichever day is shown.
      if (failing.size === 0 && (key === st.sel || $('jst').textContent === TX.saveFailed)) setStatus(TX.saved, 'st ok');
    }, () => {
      failing.add(key);
      // A newer record of the day is already queued when the state moved on.
      if (st.journal[key] === rec) unsaved.add(key);
      setStatus(TX.saveFailed, 'st err');
      if (retryTimer === null) retryTimer = setTimeout(retryFailed, RETRY_MS);
    });
}

/**
 * Writes the days whose write failed again, with whatever else is pending. A
 * failure of these writes arms the next try.
 */
export function retryFailed() {
  clearTimeout(retryTimer);
  retryTimer = null;
  if (failing.size > 0) flushSave();
}

/** The status line as the stored state says: the failure text while any day is not stored, else empty. */
function showSaveState() {
  if (failing.size > 0) setStatus(TX.saveFailed, 'st err');
  else setStatus('', 'st');
}

/**
 * Writes now: collects the form's pending changes, then queues a write of
 * every day that has unsaved changes, each from its own record. Without the
 * facade or the user nothing is written and nothing is lost.
 */
export function flushSave() {
  clearTimeout(saveTimer);
  saveTimer = null;
  if (!st.db || !st.uid) return;
  collectForm();
  for (const key of unsaved) queueWrite(key);
  unsaved.clear();
}

/** A change of the selected day's form: autosave 900 ms after the last one. */
export function markDirty() {
  edit.dirtyKey = st.sel;
  setStatus(TX.writing, 'st');
  clearTimeout(saveTimer);
  saveTimer = setTimeout(flushSave, 900);
}

/** Marks the chosen result (or none) in the group, for the eye and for screen readers alike. */
function showResult(v) {
  for (const b of $('seg').querySelectorAll('button')) {
    b.classList.toggle('on', b.dataset.v === v);
    b.setAttribute('aria-pressed', String(b.dataset.v === v));
  }
}

/**
 * The line under the result: a quiet hint while the chosen result says
 * something else than the P&L's sign (the choice stays the user's). The line
 * keeps its place while empty, so the fields under it never move.
 */
function showResultHint() {
  const on = $('seg').querySelector('button.on');
  $('segHint').textContent = on && resultDisagrees(on.dataset.v, num($('pnl').value)) ? TX.resultMismatch : '';
}

/** The line under the net, once the P&L changed after it: the net and the commission the two imply, while far apart. */
function showNetCheck() {
  const text = pnlAfterNet ? netCheckText(num($('pnl').value), num($('net').value)) : null;
  const box = $('netCheck');
  box.hidden = text === null;
  box.textContent = text === null ? '' : text;
}

/** A click in the result group: the clicked result is chosen, and stays the user's; a click on the chosen one clears it. */
export function resultClick(e) {
  const b = e.target.closest('button');
  if (!b || b.disabled) return;
  showResult(b.classList.contains('on') ? '' : b.dataset.v);
  // Chosen, it is the user's; cleared, nothing is chosen and the P&L may choose again.
  resultByPnl = false;
  showResultHint();
  markDirty();
  act.renderStats();
}

/**
 * Typing a P&L: with no result chosen, or one the P&L chose, the result
 * follows its sign (win, loss, breakeven at 0) and goes when the figure does;
 * a result the user clicked stays.
 */
export function pnlInput() {
  const on = $('seg').querySelector('button.on');
  if (!on || resultByPnl) {
    const pick = resultOfPnl(num($('pnl').value));
    showResult(pick);
    resultByPnl = pick !== '';
  }
  pnlAfterNet = true;
  showResultHint();
  showNetCheck();
  figureInput();
}

/** Typing the net: it is the user's figure for the P&L as it stands now. */
export function netInput() {
  pnlAfterNet = false;
  showNetCheck();
  figureInput();
}

/** Typing a figure (or the cash flow): the balance and the month's figures follow it at once, the save in 900 ms. */
export function figureInput() {
  markDirty();
  act.renderStats();
}

/** A prompt button: its text goes at the end of the text box, the caret after it. */
export function promptClick(e) {
  const b = e.target.closest('button');
  if (!b || b.disabled) return;
  const box = $('txt');
  box.value = withPrompt(box.value, b.dataset.t);
  box.focus();
  box.setSelectionRange(box.value.length, box.value.length);
  markDirty();
}

/** The save button writes the selected day even when nothing changed. */
export function saveClick() {
  edit.dirtyKey = st.sel;
  flushSave();
}

/**
 * Before the window closes: what is still pending (the form, the start
 * balance, days whose write failed) is queued, and the promise settles when
 * every queued write has.
 */
export async function beforeClose() {
  act.flushStartBal();
  flushSave();
  // A screenshot still being scaled or stored joins its day before the last write.
  while (imagesAdding.size > 0) await Promise.all(Array.from(imagesAdding));
  flushSave();
  // Removed screenshots are deleted now, each only once its day is stored without it.
  await act.finishRemovals();
  return edit.saving;
}

// When a key last reached the page (the page's clock). The browser engine
// hands a window's keys to the page one at a time, each once the page has
// taken the one before; keys typed just before a close may still be on their
// way when the close step starts.
let lastKeyAt = -Infinity;
// Key presses the page has seen since it loaded.
let keysDown = 0;

/** Notes that a key reached the page (its keydown, or the input it made). */
export function keyArrived(e) {
  lastKeyAt = performance.now();
  if (e && e.type === 'keydown') keysDown += 1;
}

/** How many key presses the page has seen since it loaded. */
export function keysSeen() {
  return keysDown;
}

const pause = () => new Promise((resolve) => setTimeout(resolve, 30));

/**
 * Settles once the keys still on their way have reached the form, before it
 * is read for the last time. Told how many key presses the window handed the
 * page (`sent`), it waits until the page has seen that many for as long as
 * they keep arriving: the engine hands them over one at a time, and on a busy
 * machine a burst can take seconds (the window waits as long, see
 * `__hjKeysSeen`). Otherwise it waits until no key has arrived for 400 ms
 * (none is on its way then: the engine sends the next one as soon as the page
 * has taken the last), at most 2.5 s of the window's 3 s: the writes that
 * follow need the rest.
 * @param {number=} sent
 */
export async function keysSettled(sent) {
  const start = performance.now();
  if (Number.isInteger(sent)) {
    // A count that is not reached while no key comes for 1.5 s is not going to be.
    while (keysDown < sent && performance.now() - lastKeyAt < 1500 && performance.now() - start < 20000) await pause();
    return;
  }
  while (performance.now() - lastKeyAt < 400 && performance.now() - start < 2500) await pause();
}

// Controls that the journal's readiness enables; the image tiles' remove
// buttons and the hidden file input are not among them.
const FORM_CONTROLS = ['txt', 'pnl', 'net', 'cash', 'startBal', 'addImg', 'saveBtn'];

/** Enables or disables the form; while the journal is not ready, says why. */
export function setJournalEnabled(on) {
  for (const id of FORM_CONTROLS) $(id).disabled = !on;
  for (const b of document.querySelectorAll('#seg button, #prompts button')) b.disabled = !on;
  if (!on && !st.jReady) $('jst').textContent = st.uidChecked ? TX.notReady : TX.preparing;
}

/** The last-edit line for a stored stamp; empty when there is none or it is not a time. */
function lastEditText(updated) {
  if (!updated) return '';
  const at = new Date(updated);
  if (Number.isNaN(at.getTime())) return '';
  return TX.lastEdit + new Intl.DateTimeFormat('fa-IR', { dateStyle: 'short', timeStyle: 'short', timeZone: TZ }).format(at);
}

/**
 * Fills the form from the selected day's entry. A refill (`refill`: the
 * selected day is still the one shown, and new data arrived) leaves the field
 * being typed in alone: its text is newer than any record, and rewriting a
 * half-typed figure ("12," to "12", "-" to nothing) would change what the next
 * keystroke makes of it.
 * @param {boolean} [refill]
 */
export function loadJournalForm(refill = false) {
  const j = st.journal[st.sel] || {};
  const put = (id, value) => {
    if (!refill || document.activeElement !== $(id)) $(id).value = value;
  };
  put('txt', j.text || '');
  put('pnl', j.pnl == null ? '' : String(j.pnl));
  put('net', j.net == null ? '' : String(j.net));
  put('cash', j.cash == null ? '' : String(j.cash));
  act.showFigureHints();
  edit.curImgs = Array.isArray(j.imgs) ? j.imgs.slice() : [];
  act.renderImgs();
  showResult(j.result);
  resultByPnl = resultFollowsPnl(j);
  // Another day, or the same one shown afresh: its net was measured against its own P&L.
  if (!refill) pnlAfterNet = false;
  showResultHint();
  showNetCheck();
  showSaveState();
  $('jupd').textContent = lastEditText(j.updated);
  setJournalEnabled(st.jReady);
}
