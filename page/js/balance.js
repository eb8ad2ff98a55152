// The balance panel and the month summary, recomputed from `st` on every
// calendar render; and the start-balance input, written on its own timer
// (and shown in the report too, through `act`, when the report is open).

import { st } from './state.js';
import { balanceFigures, cashFlowsFigure, journalTotals, monthFigures, num } from './money.js';
import { $ } from './dom.js';
import { edit } from './editing.js';
import { saveSettings } from './settings.js';
import { act } from './actions.js';

// The journal's totals, the form's edit of the selected day counted in place
// of its stored record: the balances follow the typed figures at once.
const totalsNow = (pending = act.pendingDay()) => journalTotals(st.journal, st.sel, st.view.y, st.view.m, pending);

/**
 * The balance (start balance, performance and cash flows), the performance
 * beside it, and under it the cash flows' sum once any day has one;
 * `totals` when the caller has them already.
 */
function renderBalance(totals = totalsNow()) {
  const b = balanceFigures(totals, st.startBal);
  $('balNow').textContent = b.now;
  $('dayBal').textContent = b.day;
  const delta = $('balDelta');
  delta.textContent = b.delta;
  delta.className = b.cls;
  const cash = cashFlowsFigure(totals);
  $('balCashRow').hidden = cash === null;
  $('balCash').textContent = cash === null ? '' : cash;
}

/**
 * The balance, then the summary of the shown month; from `totals` when the
 * caller has them and no edit of the selected day waits for the autosave.
 */
export function renderStats(totals) {
  const pending = act.pendingDay();
  if (!totals || pending) totals = totalsNow(pending);
  renderBalance(totals);
  const s = monthFigures(totals, st.view.m);
  $('sTitle').textContent = s.title;
  const total = $('sP');
  total.textContent = s.total;
  total.className = s.totalCls;
  $('sW').textContent = s.wl;
  $('sJ').textContent = s.days;
}

/**
 * Input on the start balance: 800 ms after the last keystroke the new value
 * is shown and the "settings" document is written on the save chain.
 */
export function startBalInput() {
  clearTimeout(edit.sbTimer);
  edit.sbTimer = setTimeout(flushStartBal, 800);
}

/**
 * Writes a start balance still waiting for its timer, now. A failed write is
 * not reported; the shown balance keeps the new value.
 */
export function flushStartBal() {
  if (edit.sbTimer === null) return;
  clearTimeout(edit.sbTimer);
  edit.sbTimer = null;
  if (!st.db || !st.uid) return;
  const v = num($('startBal').value);
  st.startBal = v;
  renderBalance();
  // The report, when open, shows figures of the start balance too (it draws nothing when closed).
  if (act.renderReport) act.renderReport();
  saveSettings({ startBal: v });
}
