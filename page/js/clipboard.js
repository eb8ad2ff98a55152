// Screenshots pasted where the browser engine keeps the clipboard's image from
// the page (the Linux window: WebKitGTK hands a paste its text, never an image
// file): a paste that brought no image file asks the host for the clipboard's
// image, which is then added to the day as a pasted file is.

import { st } from './state.js';
import { nat } from './dom.js';
import { tracked } from './editing.js';
import { act } from './actions.js';

// Asks of the host not answered yet: id to the function that takes the answer.
/** @type {Map<number, function(string): void>} */
const clipAsks = new Map();
let clipSeq = 0;

// How long an ask waits for the host; an answer after that finds nothing.
const CLIP_WAIT_MS = 10000;

/**
 * The host's answer to hjClipImage(id): the clipboard's image as a data URL,
 * or "" when it holds none. An answer nobody waits for is dropped.
 * @param {number} id
 * @param {string} url
 */
function clipDone(id, url) {
  const settle = clipAsks.get(id);
  if (!settle) return;
  clipAsks.delete(id);
  settle(typeof url === 'string' ? url : '');
}

/**
 * A Base64 data URL of an image as a File of its type; null for anything else.
 * The bytes come from outside (the clipboard): only an image type is taken,
 * and the page's decoder, not the markup, is what ever reads them.
 * @param {string} url
 * @returns {Promise<File|null>}
 */
async function fileOfDataUrl(url) {
  const head = /^data:(image\/[a-z0-9.+-]+);base64,/i.exec(url);
  if (!head) return null;
  try {
    const blob = await (await fetch(url)).blob();
    return new File([blob], 'clipboard', { type: head[1].toLowerCase() });
  } catch (e) {
    return null;
  }
}

/**
 * The clipboard's image, asked of the host, as a File; null when the host has
 * none to give or does not answer in time.
 * @param {function(number): Promise<*>} ask the hjClipImage native
 * @returns {Promise<File|null>}
 */
function hostClipboardImage(ask) {
  window.__hjClipDone = clipDone;
  const id = ++clipSeq;
  const answer = new Promise((resolve) => {
    const timer = setTimeout(() => clipDone(id, ''), CLIP_WAIT_MS);
    clipAsks.set(id, (url) => {
      clearTimeout(timer);
      resolve(url);
    });
  });
  // The answer comes through __hjClipDone; a call the host refused ends the ask.
  Promise.resolve().then(() => ask(id)).catch(() => clipDone(id, ''));
  return answer.then((url) => (url ? fileOfDataUrl(url) : null));
}

/**
 * A paste that brought no image file, once the journal is ready: the host is
 * asked for the clipboard's image, which joins the day selected at the paste.
 * The paste itself goes on untouched, so text is pasted as usual. Runs after
 * pasteImages, which takes the image files a paste does bring.
 * @param {ClipboardEvent} e
 */
export function pasteClipboardImage(e) {
  const files = Array.from((e.clipboardData && e.clipboardData.files) || []);
  const ask = nat('hjClipImage');
  if (!st.jReady || !ask || files.some((f) => String(f.type).startsWith('image/'))) return;
  // A paste that brings text is a text paste, even when the clipboard's owner
  // offers a picture of it too (a spreadsheet's cells, a copied file's path).
  const types = Array.from((e.clipboardData && e.clipboardData.types) || []);
  if (types.includes('text/plain') && e.clipboardData.getData('text/plain') !== '') return;
  const key = st.sel;
  tracked(hostClipboardImage(ask).then((file) => (file ? act.addImages([file], key) : undefined)));
}
