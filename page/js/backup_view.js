// The backup dialog, opened from the header: a backup to a file of the
// user's choice, a restore from one (checked by the host first, then shown,
// then applied as a replacement or a merge), and the journal as CSV. The
// host does the file work through its file dialogs; this view only asks and
// says what happened. Redrawn whole from `bv` at every change.

import { TX } from './texts.js';
import { st } from './state.js';
import { $, actButton, el, keepTabInside } from './dom.js';
import { edit, failing, imagesAdding, unsaved } from './editing.js';
import { act } from './actions.js';
import { journalCsv } from './csv.js';
import { jalFull, utcOf } from './dates.js';

/**
 * What an archive holds, as the host read it.
 * @typedef {{made: string, version: string, days: number, images: number, firstDay: string, lastDay: string, bytes: number}} ArchiveSummary
 */

/**
 * The dialog's state: whether it is shown, the task under way (its progress
 * text) or null, the checked archive waiting for the user's choice, the last
 * outcome and its kind ("ok", "err"), and where the focus goes back to.
 * @type {{open: boolean, task: (string|null), checked: (ArchiveSummary|null), said: string, saidCls: string, back: (Element|null)}}
 */
const bv = { open: false, task: null, checked: null, said: '', saidCls: '', back: null };

const fa = new Intl.NumberFormat('fa-IR');
const madeFormat = new Intl.DateTimeFormat('fa-IR', { dateStyle: 'medium', timeStyle: 'short' });

/** The host's task runner, or null where there is none (a page without the desktop host). */
const taskRunner = () => (typeof window.hjTask === 'function' ? window.hjTask : null);

/**
 * The Persian text for a failed task: the reason's wording by its code
 * ("code: detail"), else the detail itself. A refusal before anything was
 * written says that nothing changed.
 * @param {*} err
 */
export function failureText(err) {
  const text = err && err.message ? err.message : String(err);
  const cut = text.indexOf(':');
  const code = cut < 0 ? text : text.slice(0, cut);
  const why = Object.prototype.hasOwnProperty.call(TX.bWhy, code) ? TX.bWhy[code] : TX.bFailed + text;
  return why + (code === 'write' || code === 'busy' ? '' : TX.bNothingChanged);
}

const isCancel = (err) => /^cancelled\b/.test(err && err.message ? err.message : String(err));

/** A date key as "۲۵ آذر ۱۴۰۵ (2026-12-16)". */
function dayText(key) {
  if (!/^\d{4}-\d\d-\d\d$/.test(key || '')) return '—';
  return jalFull.format(utcOf(key)) + ' (' + key + ')';
}

function row(label, value, ltr) {
  const r = el('div', 'bkrow');
  r.append(el('span', '', label));
  const v = el('b', ltr ? 'num' : '', value);
  r.append(v);
  return r;
}

/** The checked archive's facts and the three choices. */
function previewPart(sum) {
  const box = el('div', 'bkpreview');
  box.append(el('p', 'bkhead', TX.bHolds));
  const made = new Date(sum.made);
  box.append(
    row(TX.bMade, Number.isNaN(made.getTime()) ? String(sum.made) : madeFormat.format(made)),
    row(TX.bDays, fa.format(sum.days)),
    row(TX.bImages, fa.format(sum.images)),
    row(TX.bSpan, sum.days > 0 ? dayText(sum.firstDay) + ' – ' + dayText(sum.lastDay) : '—'),
    row(TX.bVersion, String(sum.version), true));
  const choices = el('div', 'bkchoices');
  for (const [act1, label, note] of [['replace', TX.bReplace, TX.bReplaceNote], ['merge', TX.bMerge, TX.bMergeNote]]) {
    const b = actButton(act1, label, act1 === 'merge' ? 'primary' : '');
    const wrap = el('div', 'bkchoice');
    wrap.append(b, el('span', 'hint', note));
    choices.append(wrap);
  }
  box.append(choices, el('p', 'hint', TX.bSafety), actButton('cancel-restore', TX.bCancel));
  return box;
}

/** Draws the dialog from `bv`. */
export function renderBackup() {
  const box = $('bk');
  box.hidden = !bv.open;
  if (!bv.open) {
    box.replaceChildren();
    return;
  }
  const card = el('div', 'bkcard');
  // While a task runs every button is off: the card itself keeps the focus, and with it Escape and Tab.
  card.tabIndex = -1;
  const title = el('h2', '', TX.bTitle);
  title.id = 'bkTitle';
  card.append(title, el('p', 'bkintro', TX.bIntro), el('p', 'hint', TX.bAuto));
  const acts = el('div', 'bkacts');
  for (const [name, label] of [['backup', TX.bBackup], ['restore', TX.bRestore], ['csv', TX.bCsv]]) {
    const b = actButton(name, label);
    b.disabled = bv.task !== null || bv.checked !== null;
    acts.append(b);
  }
  card.append(acts);
  if (bv.checked && bv.task === null) card.append(previewPart(bv.checked));
  const status = el('p', 'bkstatus' + (bv.task ? '' : bv.saidCls ? ' ' + bv.saidCls : ''), bv.task || bv.said);
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');
  card.append(status);
  const close = actButton('close', TX.bClose, 'bkclose');
  close.disabled = bv.task !== null;
  card.append(close);
  // The focus goes with the card replaced; left on the page's body, Tab would
  // take it to the form behind the dialog, and a day typed there during a
  // restore would be written over the restored one.
  const active = document.activeElement;
  const hadFocus = box.contains(active) || active === document.body || active === null;
  box.replaceChildren(card);
  if (hadFocus) {
    if (bv.task !== null) card.focus({ preventScroll: true });
    else focusInside();
  }
}

/** Moves the focus into the dialog: the first enabled button of the choices, else of the actions. */
function focusInside() {
  const box = $('bk');
  const target = box.querySelector('.bkpreview button:not(:disabled)') || box.querySelector('.bkacts button:not(:disabled)') ||
    box.querySelector('.bkclose');
  (target || box.querySelector('.bkcard')).focus({ preventScroll: true });
}

export function openBackup() {
  if (bv.open) return;
  bv.open = true;
  bv.back = document.activeElement;
  bv.said = '';
  bv.saidCls = '';
  renderBackup();
  focusInside();
}

export function closeBackup() {
  if (!bv.open || bv.task !== null) return;
  bv.open = false;
  bv.checked = null;
  renderBackup();
  const back = bv.back && bv.back.isConnected && bv.back !== document.body ? bv.back : $('backupBtn');
  bv.back = null;
  back.focus({ preventScroll: true });
}

/** Writes the page's pending edits and waits for every queued write. */
async function settleWrites() {
  // A screenshot still being read or stored joins its day first, as at a close.
  while (imagesAdding.size > 0) await Promise.all(Array.from(imagesAdding));
  act.flushSave();
  await edit.saving;
}

/**
 * Runs one host task with its progress text; the outcome becomes the status
 * line. `onDone` turns the result into the success text.
 */
async function run(progress, start, onDone) {
  const runner = taskRunner();
  if (!runner) {
    bv.said = TX.bNoHost;
    bv.saidCls = 'err';
    renderBackup();
    return;
  }
  bv.task = progress;
  bv.said = '';
  renderBackup();
  try {
    const result = await start(runner);
    bv.said = await onDone(result);
    bv.saidCls = 'ok';
  } catch (err) {
    bv.said = isCancel(err) ? '' : failureText(err);
    bv.saidCls = isCancel(err) ? '' : 'err';
  } finally {
    bv.task = null;
    renderBackup();
    if (bv.open) focusInside();
  }
}

const fill = (text, values) => text.replace(/\{(\w+)\}/g, (m, k) => (k in values ? values[k] : m));

function backup() {
  return run(TX.bBackingUp, async (runner) => {
    await settleWrites();
    return runner('hjBackup');
  }, (r) => fill(TX.bBackedUp, { days: fa.format(r.days), images: fa.format(r.images) }) + r.file);
}

function exportCsv() {
  return run(TX.bWritingCsv, (runner) => runner('hjSaveText', 'csv', journalCsv(st.journal)), (r) => TX.bCsvDone + r.file);
}

async function checkRestore() {
  await run(TX.bChecking, (runner) => runner('hjRestoreCheck'), (sum) => {
    bv.checked = sum;
    return '';
  });
}

/**
 * Applies the checked archive. The page's own edits are written first, and a
 * day whose write keeps failing stops the restore: the user would lose it
 * without having been told. Afterwards the page takes the journal the host
 * now holds, whole: nothing of the old journal stays on screen.
 * @param {'replace'|'merge'} mode
 */
async function applyRestore(mode) {
  // The buttons are off while the page's own work is settled.
  bv.task = TX.bRestoring;
  renderBackup();
  await settleWrites();
  // A removal still offered for undo ends now: its file deleted in the middle
  // of the restore would be gone from a journal that names it again.
  await act.finishRemovals();
  await edit.saving;
  bv.task = null;
  if (failing.size > 0 || unsaved.size > 0 || edit.dirtyKey !== null) {
    bv.said = TX.bUnsaved;
    bv.saidCls = 'err';
    renderBackup();
    return;
  }
  bv.checked = null;
  await run(TX.bRestoring, (runner) => runner('hjRestoreApply', mode), async (r) => {
    await reloadJournal();
    return fill(TX.bRestored, { days: fa.format(r.days), images: fa.format(r.images) });
  });
}

/** The journal the host holds now replaces the page's: the form, calendar and balances follow. */
async function reloadJournal() {
  if (typeof window.hjReloadJournal !== 'function') return;
  clearTimeout(edit.sbTimer);
  edit.sbTimer = null;
  st.journal = {};
  // The settings go with the journal they were in: a journal without them has
  // no start balance, and its snapshot brings none to take the old one's place.
  st.settingsDoc = {};
  st.startBal = null;
  $('startBal').value = '';
  act.showFigureHint('startBal');
  await window.hjReloadJournal();
}

/** Clicks inside the dialog, by the button's `data-act`. */
export function backupClick(e) {
  const b = e.target.closest('button[data-act]');
  if (!b || b.disabled) return;
  const what = b.dataset.act;
  if (what === 'close') closeBackup();
  else if (what === 'backup') backup();
  else if (what === 'csv') exportCsv();
  else if (what === 'restore') checkRestore();
  else if (what === 'replace' || what === 'merge') applyRestore(what);
  else if (what === 'cancel-restore') {
    bv.checked = null;
    renderBackup();
    focusInside();
  }
}

/** Escape closes the dialog (not while a task runs); Tab stays inside it. */
export function backupKey(e) {
  if (!bv.open) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    if (bv.checked && bv.task === null) {
      bv.checked = null;
      renderBackup();
      focusInside();
    } else closeBackup();
    return;
  }
  if (e.key === 'Tab') keepTabInside(e, [...$('bk').querySelectorAll('button:not(:disabled)')]);
}

/** Whether the dialog is shown (other views' keys stand aside). */
export const backupOpen = () => bv.open;
