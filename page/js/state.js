// The page's one state object. The selected day always starts at today; the
// shown month comes back from local storage ("gj-view") when it holds one.

const VIEW_KEY = 'gj-view';

const st = (() => {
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
  };
})();

try {
  const text = localStorage.getItem(VIEW_KEY);
  if (text) {
    const view = JSON.parse(text);
    if (view && typeof view === 'object' && view.y) st.view = view;
  }
} catch (e) {
  // No storage, or not JSON: the view stays on today's month.
}
