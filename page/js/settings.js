// The "settings" document: one stored object for every preference. Each
// writer changes only its own members, so a preference added later (or one
// this version does not know) is never dropped by a write of another.

import { st } from './state.js';
import { edit } from './editing.js';

// Members set before the journal (and with it the stored settings) was read:
// a write then would replace the stored document with these alone, so they
// wait and go over the stored document once it is known.
let early = null;

/** Writes st.settingsDoc whole on the save chain. */
function writeSettings() {
  if (!st.db || !st.uid) return;
  const doc = Object.assign({}, st.settingsDoc);
  const settings = st.db.collection('data/users/' + st.uid).doc('settings');
  edit.saving = edit.saving.then(() => settings.set(doc)).catch(() => {});
}

/**
 * Sets members of the settings document and writes it whole on the save
 * chain. A failed write is not reported here; the page keeps the new values.
 * @param {Object<string, *>} patch
 */
export function saveSettings(patch) {
  st.settingsDoc = Object.assign({}, st.settingsDoc, patch);
  if (!st.jReady) {
    early = Object.assign({}, early, patch);
    return;
  }
  writeSettings();
}

/**
 * The stored settings document as a journal snapshot brings it (an empty one
 * when the journal has none): members set before the first snapshot go over
 * it and the document is written once.
 * @param {Object<string, *>} doc
 */
export function settingsRead(doc) {
  st.settingsDoc = Object.assign({}, doc, early);
  if (early === null) return;
  early = null;
  writeSettings();
}
