// The "settings" document: one stored object for every preference. Each
// writer changes only its own members, so a preference added later (or one
// this version does not know) is never dropped by a write of another.

import { st } from './state.js';
import { edit } from './editing.js';

/**
 * Sets members of the settings document and writes it whole on the save
 * chain. A failed write is not reported here; the page keeps the new values.
 * @param {Object<string, *>} patch
 */
export function saveSettings(patch) {
  st.settingsDoc = Object.assign({}, st.settingsDoc, patch);
  if (!st.db || !st.uid) return;
  const doc = Object.assign({}, st.settingsDoc);
  const settings = st.db.collection('data/users/' + st.uid).doc('settings');
  edit.saving = edit.saving.then(() => settings.set(doc)).catch(() => {});
}
