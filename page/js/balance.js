// The balance panel and the month summary, recomputed from `st` on every
// calendar render; and the start-balance input, written on its own timer.

const totalsNow = () => journalTotals(st.journal, st.sel, st.view.y, st.view.m);

/** The balance; `totals` when the caller has them already. */
function renderBalance(totals = totalsNow()) {
  const b = balanceFigures(totals, st.startBal);
  $('balNow').textContent = b.now;
  $('dayBal').textContent = b.day;
  const delta = $('balDelta');
  delta.textContent = b.delta;
  delta.className = b.cls;
}

/** The balance, then the summary of the shown month. */
function renderStats(totals = totalsNow()) {
  renderBalance(totals);
  const s = monthFigures(totals, st.view.m);
  $('sTitle').textContent = s.title;
  const total = $('sP');
  total.textContent = s.total;
  total.className = s.totalCls;
  $('sW').textContent = s.wl;
  $('sJ').textContent = s.days;
}

// The pending start-balance write (800 ms after the last keystroke), or null.
let sbTimer = null;

/**
 * Input on the start balance: 800 ms after the last keystroke the new value
 * is shown and the "settings" document is written on the save chain.
 */
function startBalInput() {
  clearTimeout(sbTimer);
  sbTimer = setTimeout(flushStartBal, 800);
}

/**
 * Writes a start balance still waiting for its timer, now. A failed write is
 * not reported; the shown balance keeps the new value.
 */
function flushStartBal() {
  if (sbTimer === null) return;
  clearTimeout(sbTimer);
  sbTimer = null;
  if (!st.db || !st.uid) return;
  const v = num($('startBal').value);
  st.startBal = v;
  renderBalance();
  const settings = st.db.collection('data/users/' + st.uid).doc('settings');
  saving = saving.then(() => settings.set({ startBal: v })).catch(() => {});
}
