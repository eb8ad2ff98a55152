// Small helpers for the page's elements and the host's native functions.

export const $ = (id) => document.getElementById(id);

/** A new element with a class and a text. Text goes in as textContent, never as markup. */
export function el(tag, cls, text) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text != null) node.textContent = text;
  return node;
}

/**
 * A dialog's button: a plain button (never a form's submit) whose `data-act`
 * names what a click on it does, for the dialog's one delegated handler.
 * @param {string} act
 * @param {string} label
 * @param {string} [cls] classes beside "btn"
 */
export function actButton(act, label, cls) {
  const b = el('button', 'btn' + (cls ? ' ' + cls : ''), label);
  b.type = 'button';
  b.dataset.act = act;
  return b;
}

/** A native function the host bound, or null where it is not there (an older host, a test page). */
export function nat(name) {
  return typeof window[name] === 'function' ? window[name] : null;
}

/**
 * Keeps Tab and Shift+Tab inside a modal box: past its last item the focus
 * goes to the first, before its first to the last; with nothing to focus it
 * stays where it is.
 * @param {KeyboardEvent} e a Tab keydown inside the box
 * @param {HTMLElement[]} items the box's focusable items, in order
 */
export function keepTabInside(e, items) {
  if (!items.length) {
    e.preventDefault();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  if (e.shiftKey && document.activeElement === first) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && document.activeElement === last) {
    e.preventDefault();
    first.focus();
  }
}
