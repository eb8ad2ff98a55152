// A journal day's record as it is stored, and the prompt rule of its text box.
// No DOM: node tests load this file as it is.

/**
 * The document written for a day: `date` first, then the record's fields in
 * their fixed order. A field the record lacks (an entry from an older file)
 * gets the value an empty form would give it; but `cash`, which came later,
 * is written only when the record has it, last, so a day that never had a
 * cash flow is written exactly as before it existed.
 * @param {string} key date key
 * @param {JournalEntry} rec
 * @returns {JournalEntry}
 */
export function entryDoc(key, rec) {
  const doc = {
    date: key,
    text: typeof rec.text === 'string' ? rec.text : '',
    result: typeof rec.result === 'string' ? rec.result : '',
  };
  // Who chose the result: "pnl" (it follows the P&L) or "user" (it stays). A
  // document without the mark, from before it existed, is read by resultFollowsPnl.
  if ((rec.resultBy === 'pnl' || rec.resultBy === 'user') && doc.result !== '') doc.resultBy = rec.resultBy;
  doc.pnl = rec.pnl == null ? null : rec.pnl;
  doc.net = rec.net == null ? null : rec.net;
  doc.imgs = Array.isArray(rec.imgs) ? rec.imgs.slice() : [];
  doc.updated = rec.updated;
  // Once a day has a cash flow it keeps the member, as it keeps the P&L: a
  // number, or null after the field was emptied (see the form's readForm).
  if (rec.cash !== undefined) doc.cash = rec.cash;
  return doc;
}

/**
 * The result a figure's sign gives: "win", "loss", "be" at zero; "" without a
 * figure. The sign is the one the page shows, to the cent: a P&L of 0.004 is
 * shown as 0$ and is breakeven.
 */
export function resultOfPnl(v) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '';
  const shown = Number(v.toFixed(2));
  return shown > 0 ? 'win' : shown < 0 ? 'loss' : 'be';
}

/**
 * Whether a chosen result says something else than the P&L's sign: a win
 * with a loss, a loss with a profit, breakeven with either, or no trade with
 * a P&L other than 0. Without a result or a P&L nothing disagrees.
 * @param {string} result
 * @param {number|null} pnl
 */
export function resultDisagrees(result, pnl) {
  const sign = resultOfPnl(pnl);
  if (sign === '') return false;
  if (result === 'none') return sign !== 'be';
  return (result === 'win' || result === 'loss' || result === 'be') && result !== sign;
}

/**
 * Whether an entry's result was chosen by its P&L and so follows it: marked
 * so, or, in an entry stored before the mark existed, the result its P&L's
 * sign gives (a result that disagrees with the P&L can only be the user's).
 * @param {JournalEntry|undefined} j
 */
export function resultFollowsPnl(j) {
  if (!j || typeof j.result !== 'string' || j.result === '') return false;
  if (j.resultBy === 'pnl') return true;
  if (j.resultBy === 'user') return false;
  return j.result === resultOfPnl(j.pnl);
}

/**
 * The text box's text after a prompt: one line feed before the prompt unless
 * the text is empty or already ends with one; the prompt always goes at the end.
 * @param {string} text
 * @param {string} prompt
 */
export function withPrompt(text, prompt) {
  return (text !== '' && !text.endsWith('\n') ? text + '\n' : text) + prompt;
}
