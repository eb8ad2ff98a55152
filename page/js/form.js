// The journal form: filling it from the page state, enabling it, and the
// save chain every write of the journal collection goes through.

// The day whose form holds changes not yet handed to the facade, or null.
let dirtyKey = null;

// Every journal and settings write is appended here, so the facade receives
// them one at a time and in order. A link never rejects.
let saving = Promise.resolve();

/**
 * Stores the pending edit, if any, before the selection moves. Nothing can
 * make an edit pending until the form's editing handlers exist, so there is
 * nothing to write yet; the autosave replaces this body.
 */
function flushSave() {}

// Controls that the journal's readiness enables; the image tiles' remove
// buttons and the hidden file input are not among them.
const FORM_CONTROLS = ['txt', 'pnl', 'net', 'startBal', 'addImg', 'saveBtn'];

/** Enables or disables the form; while the journal is not ready, says why. */
function setJournalEnabled(on) {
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

/** Fills the form from the selected day's entry. */
function loadJournalForm() {
  const j = st.journal[st.sel] || {};
  $('txt').value = j.text || '';
  $('pnl').value = j.pnl == null ? '' : String(j.pnl);
  $('net').value = j.net == null ? '' : String(j.net);
  for (const b of $('seg').querySelectorAll('button')) b.classList.toggle('on', b.dataset.v === j.result);
  const status = $('jst');
  status.textContent = '';
  status.className = 'st';
  $('jupd').textContent = lastEditText(j.updated);
  setJournalEnabled(st.jReady);
}
