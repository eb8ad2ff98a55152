// Small helpers for the page's elements and the host's native functions.

export const $ = (id) => document.getElementById(id);

/** A new element with a class and a text. Text goes in as textContent, never as markup. */
export function el(tag, cls, text) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text != null) node.textContent = text;
  return node;
}

/** A native function the host bound, or null where it is not there (an older host, a test page). */
export function nat(name) {
  return typeof window[name] === 'function' ? window[name] : null;
}
