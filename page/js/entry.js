// A journal day's record as it is stored, and the prompt rule of its text box.
// No DOM: node tests load this file as it is.

/**
 * The document written for a day: `date` first, then the record's fields in
 * their fixed order. A field the record lacks (an entry from an older file)
 * gets the value an empty form would give it.
 * @param {string} key date key
 * @param {JournalEntry} rec
 * @returns {JournalEntry}
 */
function entryDoc(key, rec) {
  return {
    date: key,
    text: typeof rec.text === 'string' ? rec.text : '',
    result: typeof rec.result === 'string' ? rec.result : '',
    pnl: rec.pnl == null ? null : rec.pnl,
    net: rec.net == null ? null : rec.net,
    imgs: Array.isArray(rec.imgs) ? rec.imgs.slice() : [],
    updated: rec.updated,
  };
}

/**
 * The text box's text after a prompt: one line feed before the prompt unless
 * the text is empty or already ends with one; the prompt always goes at the end.
 * @param {string} text
 * @param {string} prompt
 */
function withPrompt(text, prompt) {
  return (text !== '' && !text.endsWith('\n') ? text + '\n' : text) + prompt;
}
