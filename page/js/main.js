// Composition, the page script's entry: wires every handler and every call
// one view makes of another, starts the countdown and draws the page once.

import { $ } from './dom.js';
import { act } from './actions.js';
import { makeNoteBox } from './note_box.js';
import {
  beforeClose, collectForm, figureInput, flushSave, keyArrived, keysSeen, keysSettled, loadJournalForm, markDirty, netInput,
  pendingDay, pnlInput, promptClick, resultClick, retryFailed, saveClick, setJournalEnabled, setStatus,
} from './form.js';
import {
  addImages, closeLightbox, dragOverForm, dropOnForm, droppedFiles, fileChosen, finishRemovals, lightboxKey, pasteImages,
  refuseFiles, renderImgs, stripClick, thumbKey, undoRemoval,
} from './images.js';
import { pasteClipboardImage } from './clipboard.js';
import { goToday, gridKey, renderCal, showMonth, stepMonth, stripKey } from './calendar.js';
import { renderDay, select } from './day.js';
import { renderNext } from './countdown.js';
import { flushStartBal, renderStats, startBalInput } from './balance.js';
import { FIGURE_FIELDS, showFigureHint, showFigureHints } from './figure_hints.js';
import { boot } from './boot.js';
import { alertsChange, alertsClick, alertsJournal, alertsKey, alertsOpen, closeAlerts, openAlerts } from './alerts_view.js';
import { alertOpen, alertShown, sendAlerts } from './alert_host.js';
import {
  closeReport, openReport, renderReport, reportClick, reportEscape, reportFocus, reportKey, reportPointer, reportPointerOut,
  reportResize, toggleReport,
} from './report_view.js';
import { backupClick, backupKey, backupOpen, openBackup } from './backup_view.js';
import {
  dragOverStatement, droppedStatement, dropStatement, importChange, importClick, importKey, importOpen, openImport, renderImport,
} from './import_view.js';

// What the views ask of one another, before anything runs that could ask.
Object.assign(act, {
  // A snapshot of the journal or the news redraws the calendar through this; the
  // report, while it is open, is drawn again from the same state.
  renderCal: () => {
    renderCal();
    renderReport();
    renderImport();
  },
  renderDay, renderNext, renderStats, renderImgs, select, loadJournalForm, collectForm, flushSave, pendingDay,
  setStatus, setJournalEnabled, retryFailed, finishRemovals, addImages, flushStartBal, showFigureHints, showFigureHint,
  openReport, closeReport, renderReport,
});

// The journal's text box takes its textarea-like members first: everything below may read it.
makeNoteBox($('txt'));

$('prev').addEventListener('click', () => stepMonth(-1));
$('nxt').addEventListener('click', () => stepMonth(1));
$('toToday').addEventListener('click', goToday);
$('months').addEventListener('click', (e) => {
  const b = e.target.closest('button');
  if (b) showMonth(Number(b.dataset.m));
});
$('grid').addEventListener('click', (e) => {
  const b = e.target.closest('button.day');
  if (b) select(b.dataset.k);
});
// The keys that move within the grid and the strip, each one tab stop.
$('grid').addEventListener('keydown', gridKey);
$('months').addEventListener('keydown', stripKey);
$('startBal').addEventListener('input', startBalInput);
// Each typed figure's hint follows what the input holds.
for (const id of FIGURE_FIELDS) $(id).addEventListener('input', () => showFigureHint(id));

// The journal form.
$('txt').addEventListener('input', markDirty);
$('net').addEventListener('input', netInput);
// A cash flow never touches the result: only the P&L chooses it.
$('cash').addEventListener('input', figureInput);
$('pnl').addEventListener('input', pnlInput);
$('seg').addEventListener('click', resultClick);
$('prompts').addEventListener('click', promptClick);
$('saveBtn').addEventListener('click', saveClick);
// Back online: days whose write failed are tried again.
window.addEventListener('online', retryFailed);
window.addEventListener('pagehide', () => {
  flushStartBal();
  flushSave();
});
document.addEventListener('visibilitychange', () => {
  if (document.hidden) flushSave();
});
// Keys on their way when the window closes: the close step waits for them.
document.addEventListener('keydown', keyArrived, true);
document.addEventListener('input', keyArrived, true);
// The desktop window awaits these before it closes: keys still on their way, then the writes.
window.__hjKeysSettled = keysSettled;
window.__hjKeysSeen = keysSeen;
window.__hjBeforeClose = beforeClose;

// Screenshots.
$('addImg').addEventListener('click', () => $('imgFile').click());
$('imgFile').addEventListener('change', fileChosen);
$('imgs').addEventListener('click', stripClick);
$('imgs').addEventListener('keydown', thumbKey);
$('imgUndo').addEventListener('click', undoRemoval);
// A paste while the backup dialog is up is not meant for the day behind it.
document.addEventListener('paste', (e) => {
  if (backupOpen() || importOpen()) e.stopImmediatePropagation();
}, true);
document.addEventListener('paste', pasteImages);
document.addEventListener('paste', pasteClipboardImage);
$('jForm').addEventListener('dragover', dragOverForm);
$('jForm').addEventListener('drop', dropOnForm);
// A MetaTrader statement dropped anywhere opens the import with it; not over
// the backup dialog, where the import's writes would meet a restore halfway.
const notOverBackup = (fn) => (e) => {
  if (!backupOpen()) fn(e);
};
document.addEventListener('dragover', notOverBackup(dragOverStatement), true);
document.addEventListener('drop', notOverBackup(dropStatement), true);
document.addEventListener('dragover', refuseFiles);
document.addEventListener('drop', refuseFiles);
// The Linux window hands over files dropped on it: a statement among them goes to the import.
window.__hjDropFiles = (uris, x, y) => {
  if (backupOpen()) return;
  if (!droppedStatement(uris)) droppedFiles(uris, x, y);
};
$('lb').addEventListener('click', closeLightbox);
document.addEventListener('keydown', lightboxKey);

// The report, in place of the month view: the header's button, Escape, and its own region's events.
$('reportBtn').addEventListener('click', toggleReport);
document.addEventListener('keydown', reportEscape);
$('report').addEventListener('click', reportClick);
$('report').addEventListener('keydown', reportKey);
$('report').addEventListener('pointermove', reportPointer);
$('report').addEventListener('pointerout', reportPointerOut);
$('report').addEventListener('focusin', reportFocus);
$('report').addEventListener('focusout', reportFocus);
window.addEventListener('resize', reportResize);

// News alerts: the page plans them, the host shows them from its own timer.
// The plan is handed over again at each news or journal snapshot, each
// change of the settings, each alert shown, and every minute (the horizon
// moves on; a throttled hidden page loses nothing by it).
Object.assign(act, { sendAlerts, openAlerts, closeAlerts, alertsJournal });
$('alertsBtn').addEventListener('click', openAlerts);
$('nextAlert').addEventListener('click', openAlerts);
$('al').addEventListener('click', alertsClick);
$('al').addEventListener('change', alertsChange);
$('al').addEventListener('keydown', alertsKey);
// A paste while the panel is up is not meant for the day behind it.
document.addEventListener('paste', (e) => {
  if (alertsOpen()) e.stopImmediatePropagation();
}, true);
window.__hjAlertShown = alertShown;
window.__hjAlertOpen = alertOpen;
setInterval(sendAlerts, 60000);

// Backup, restore and CSV: the header's button opens the dialog; its keys and clicks stay in it.
$('backupBtn').addEventListener('click', openBackup);
$('bk').addEventListener('click', backupClick);
$('bk').addEventListener('keydown', backupKey);

// Import from a MetaTrader statement: the header's button opens the dialog; its events stay in it.
$('mtBtn').addEventListener('click', () => openImport());
$('mt').addEventListener('click', importClick);
$('mt').addEventListener('change', importChange);
$('mt').addEventListener('keydown', importKey);

setInterval(renderNext, 1000);

renderCal();
renderDay();
setJournalEnabled(false);

// The data: the facade's database and user, then the news and journal snapshots.
boot();
