// The page's one state object, and the selected news's events of a day. The
// selected day always starts at today; the shown month comes back from local
// storage ("gj-view") when it holds one.

import { localDayEvents, todayKey } from './dates.js';

const VIEW_KEY = 'gj-view';

export const st = (() => {
  const sel = todayKey();
  const [y, m] = sel.split('-').map(Number);
  return {
    /** @type {Object<string, NewsMonth>} */ news: {},
    /** @type {Object<string, JournalEntry>} */ journal: {},
    sel: sel,
    view: { y: y, m: m - 1 },
    uid: null,
    db: null,
    jReady: false,
    // The stored settings document as read, members this page does not use included.
    /** @type {Object<string, *>} */ settingsDoc: {},
  };
})();

// A stored view is taken only when it names a real month: a year of four
// digits and a month index 0 to 11. Anything else (an edited or damaged
// entry) would give the calendar impossible date keys.
try {
  const text = localStorage.getItem(VIEW_KEY);
  if (text) {
    const view = JSON.parse(text);
    if (view && Number.isInteger(view.y) && view.y >= 1000 && view.y <= 9999 &&
        Number.isInteger(view.m) && view.m >= 0 && view.m <= 11) {
      st.view = { y: view.y, m: view.m };
    }
  }
} catch (e) {
  // No storage, or not JSON: the view stays on today's month.
}

/** Stores the shown month; a failed write leaves what was stored before. */
export function saveView() {
  try {
    localStorage.setItem(VIEW_KEY, JSON.stringify(st.view));
  } catch (e) {
    // Storage full or unavailable: the calendar works on from st.view.
  }
}

/**
 * The day's events of st.news, each a copy with `at`, in display order, by the
 * user's own day. The news cache is a file on disk: entries that are not
 * events are passed over, and a time that does not read is listed as untimed
 * on its New York date, so one bad entry never stops the calendar.
 */
export function eventsFor(key) {
  return localDayEvents(st.news, key).map((ev) => Object.assign({}, ev));
}
