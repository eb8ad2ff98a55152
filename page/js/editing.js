// The journal form's editing state, shared by the views that write the
// selected day: the form, the screenshots, the start balance and boot.

export const edit = {
  // The selected day, when its form holds changes not yet collected into the
  // page state; null otherwise. The form only ever shows the selected day, so
  // this is the only day the form is the source for.
  /** @type {string|null} */
  dirtyKey: null,

  // Every journal and settings write is appended here, so the facade receives
  // them one at a time and in order. A link never rejects.
  saving: Promise.resolve(),

  // The image list of the day shown in the form, in the order added.
  /** @type {string[]} */
  curImgs: [],

  // The pending start-balance write (800 ms after the last keystroke), or null.
  sbTimer: null,
};

// Days whose record in st.journal is newer than what the host has stored and
// for which no write is queued: a day whose write failed, or a day that got
// screenshots after the user had left it. The next flush writes each of them
// from the page state, so no day's edit waits on the form showing it.
export const unsaved = new Set();

// Days whose last write failed and that no later write has stored yet: the
// failure text stays on screen until this is empty, and they are tried again
// by themselves (a timer, the next news snapshot, the network coming back).
export const failing = new Set();

// Screenshots being read, scaled or stored: the close step waits for them, so
// an image pasted just before the window closes is named in its day.
/** @type {Set<Promise<void>>} */
export const imagesAdding = new Set();

/** Runs an add and keeps it in `imagesAdding` until it ends; an add never rejects. */
export function tracked(work) {
  const run = work.then(() => {}, () => {});
  imagesAdding.add(run);
  run.then(() => imagesAdding.delete(run));
  return run;
}
