// The day's screenshots: the strip under the text box, scaling and encoding
// in the page, storing through the host, the lightbox.

import { TX } from './texts.js';
import { st } from './state.js';
import { entryDoc } from './entry.js';
import { $, el, nat } from './dom.js';
import { edit, failing, tracked, unsaved } from './editing.js';
import { act } from './actions.js';

// File name to data URL, for every image added or loaded during the page's life.
/** @type {Object<string, string>} */
const imgCache = {};

// File name to the source still being loaded (and sliced): a strip redrawn
// meanwhile waits for it, so no second Blob of the same file is made and left.
/** @type {Object<string, Promise<string|null>>} */
const imgLoading = {};

/** The window's function of that name, or null: the page runs without the host too. */
// A stored screenshot arrives as a data URL. Set as an image's source, a big
// one is decoded in one piece on the page's thread (an 18 MiB one held the
// page for over half a second); past this length it becomes a Blob made a
// slice at a time instead, with the page free between slices.
const SLICED_FROM = 1 << 20;
const SLICE = 1 << 20;  // characters of Base64, a multiple of 4

/** Lets the page's other tasks, its timers among them, run first. */
function yieldToPage() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * A source for a stored image's data URL: the URL itself when it is short or
 * not Base64, else a Blob URL of its bytes, decoded slice by slice.
 * @param {string} url
 * @returns {Promise<string>}
 */
export async function imageSource(url) {
  const comma = url.indexOf(',');
  const head = url.slice(0, comma);
  if (url.length < SLICED_FROM || !head.startsWith('data:') || !head.endsWith(';base64')) return url;
  const parts = [];
  for (let at = comma + 1; at < url.length; at += SLICE) {
    const bin = atob(url.slice(at, at + SLICE));
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    parts.push(bytes);
    await yieldToPage();
  }
  return URL.createObjectURL(new Blob(parts, { type: head.slice(5, -7) }));
}

/**
 * The source of a stored image, loaded through the host once however often
 * the strip asks while it loads; a failed load is tried again next time.
 * @param {string} name
 * @param {function(string): Promise<string>} load
 * @returns {Promise<string|null>}
 */
function storedSource(name, load) {
  if (imgLoading[name]) return imgLoading[name];
  const done = () => { delete imgLoading[name]; };
  const source = load(name).then((url) => (url ? imageSource(url) : null)).then((src) => {
    if (src) imgCache[name] = src;
    return src;
  });
  source.then(done, done);
  imgLoading[name] = source;
  return source;
}

// Persian digits for the thumbnails' names and the removal notice's count.
const faCount = new Intl.NumberFormat('fa-IR');

/** The accessible name of the screenshot at `i` (from 0) of `n`: "عکس ۱ از ۳". */
function imageLabel(i, n) {
  return TX.imageNo + faCount.format(i + 1) + TX.imageOf + faCount.format(n);
}

/** The strip's thumbnail of a file, or null. */
function thumbOf(name) {
  return Array.from($('imgs').querySelectorAll('img')).find((img) => img.dataset.name === name) || null;
}

/**
 * Rebuilds the strip from curImgs. Each thumbnail is one tab stop (Enter opens
 * it, Delete removes it); its × is for the mouse only, kept out of the Tab path
 * so that Enter after a Tab from the text box never removes a screenshot.
 */
export function renderImgs() {
  const load = nat('hjImgLoad');
  const strip = $('imgs');
  // A thumbnail that had the focus keeps it in its new element.
  const active = document.activeElement;
  const focused = strip.contains(active) && active.tagName === 'IMG' ? active.dataset.name : null;
  strip.replaceChildren(...edit.curImgs.map((name, i) => {
    const tile = el('div', 'im');
    const img = el('img');
    img.alt = imageLabel(i, edit.curImgs.length);
    img.tabIndex = 0;
    img.setAttribute('role', 'button');
    img.setAttribute('aria-keyshortcuts', 'Enter Delete');
    img.dataset.name = name;
    if (imgCache[name]) {
      img.src = imgCache[name];
    } else if (load) {
      storedSource(name, load).then((src) => {
        if (src) img.src = src;
      }, () => {});
    }
    const remove = el('button', null, '×');
    remove.type = 'button';
    remove.tabIndex = -1;
    remove.setAttribute('aria-label', TX.removeImage);
    remove.dataset.name = name;
    tile.append(img, remove);
    return tile;
  }));
  const again = focused === null ? null : thumbOf(focused);
  if (again) again.focus();
}

/** A click in the strip: a thumbnail with a source opens the lightbox; × removes the image. */
export function stripClick(e) {
  const remove = e.target.closest('button');
  if (remove) return removeImage(remove.dataset.name);
  const img = e.target.closest('img');
  if (img) openLightbox(img);
}

/**
 * A key on a focused thumbnail: Enter or Space opens it in the lightbox;
 * Delete or Backspace removes it as × does (undoable), and the focus goes to
 * the thumbnail now in its place, else the one before, else the undo button.
 * A held key removes one screenshot, not one per repeat. While the lightbox
 * is shown the keys are its own.
 */
export function thumbKey(e) {
  const img = e.target;
  if (img.tagName !== 'IMG' || !$('lb').hidden || e.altKey || e.ctrlKey || e.metaKey) return;
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();  // Space would scroll the page
    openLightbox(img);
    return;
  }
  if (e.key !== 'Delete' && e.key !== 'Backspace') return;
  e.preventDefault();
  const at = edit.curImgs.indexOf(img.dataset.name);
  if (e.repeat || at < 0) return;
  removeImage(img.dataset.name);
  const next = $('imgs').querySelectorAll('img')[Math.min(at, edit.curImgs.length - 1)];
  (next || $('imgUndo')).focus();
}

// How long a removed screenshot can be brought back: the time since the
// latest removal or undo, so a few removals in a row stay undoable together.
const UNDO_MS = 6000;

// Removals that can still be undone, oldest first, all of the selected day
// (leaving the day ends them): the file, its day, and its place in the list.
/** @type {Array<{name: string, key: string, at: number}>} */
let removals = [];
let removalTimer = null;

// Files of ended removals, by name, with their day, until they are deleted:
// each goes once its day's record without it is stored (see deleteUnneeded).
/** @type {Map<string, string>} */
const unneeded = new Map();

// The latest round of deletions; it never rejects. The browser tests wait on it.
export let deleting = Promise.resolve();

/**
 * Takes an image off the selected day: the strip and the day's record lose it
 * at once and the day is written. The file stays on disk while the removal
 * can be undone, and the notice offers the undo.
 */
function removeImage(name) {
  const at = edit.curImgs.indexOf(name);
  if (at < 0) return;
  edit.curImgs.splice(at, 1);
  renderImgs();
  edit.dirtyKey = st.sel;
  act.flushSave();
  removals.push({ name: name, key: st.sel, at: at });
  showRemovals();
}

/**
 * The undo button: the latest pending removal is undone, the screenshot back
 * in its place in the day's list, and the day written again. Removals undone
 * newest first put every one back where it was.
 */
export function undoRemoval() {
  const removal = removals.pop();
  if (!removal) return;
  const fromButton = document.activeElement === $('imgUndo');
  // A refill of the form from an older record may have brought it back already.
  if (removal.key === st.sel && !edit.curImgs.includes(removal.name)) {
    edit.curImgs.splice(Math.min(removal.at, edit.curImgs.length), 0, removal.name);
    renderImgs();
    edit.dirtyKey = st.sel;
    act.flushSave();
  }
  showRemovals();
  // The button, gone with the last removal, hands the focus to the screenshot it brought back.
  const back = fromButton && $('imgUndo').hidden ? thumbOf(removal.name) : null;
  if (back) back.focus();
}

/**
 * The notice under the strip: how many screenshots were removed and the undo
 * button while any removal is pending, with its timer started afresh; else
 * nothing. A focused undo button that goes takes the focus to the strip.
 */
function showRemovals() {
  const n = removals.length;
  clearTimeout(removalTimer);
  removalTimer = n > 0 ? setTimeout(finishRemovals, UNDO_MS) : null;
  $('imgNote').classList.toggle('on', n > 0);
  $('imgNoteText').textContent = n === 0 ? '' : n === 1 ? TX.imageRemoved : faCount.format(n) + TX.imagesRemoved;
  const undo = $('imgUndo');
  if (n === 0 && document.activeElement === undo) {
    const thumbs = $('imgs').querySelectorAll('img');
    (thumbs.length ? thumbs[thumbs.length - 1] : $('addImg')).focus();
  }
  undo.hidden = n === 0;
}

/**
 * Ends every pending removal: the undo time is over, the day is left, or the
 * window closes. The notice goes, and the files are deleted as far as their
 * days allow; the promise settles when those deletions have.
 */
export function finishRemovals() {
  for (const removal of removals) unneeded.set(removal.name, removal.key);
  removals = [];
  showRemovals();
  return deleteUnneeded();
}

/** Whether a file is named by the form or by any day's record in the page state. */
function isNamed(name) {
  if (edit.curImgs.includes(name)) return true;
  return Object.values(st.journal).some((rec) => rec && Array.isArray(rec.imgs) && rec.imgs.includes(name));
}

/**
 * Deletes the files of ended removals whose day is stored without them. After
 * the writes queued so far have settled, a day with no failed write and no
 * record waiting for one is on disk as the page holds it; a file named by
 * no record there is then named nowhere, and deleting it loses nothing. A
 * file whose day is not stored yet stays for a later try (the next end of a
 * removal, a day switch, the close): the record on disk may still name it, and
 * a crash would then leave the day naming a deleted screenshot. A file left
 * over at the end is unused space, never a lost screenshot. A file named
 * again (a refill from an older record) or being removed anew is no longer
 * this removal's to delete.
 */
function deleteUnneeded() {
  const run = edit.saving.then(() => {
    const del = nat('hjImgDelete');
    const work = [];
    for (const [name, key] of unneeded) {
      if (isNamed(name) || removals.some((r) => r.name === name)) {
        unneeded.delete(name);
        continue;
      }
      if (failing.has(key) || unsaved.has(key)) continue;
      unneeded.delete(name);
      if (del) work.push(del(name).catch(() => {}));
    }
    return Promise.all(work);
  }).then(() => {});
  deleting = deleting.then(() => run);
  return run;
}

// The lightbox's screenshot, and the thumbnail it was opened from, by file name.
let lbName = null;
let lbFrom = null;

/** Opens a thumbnail in the lightbox; one without a source (not loaded, or its file gone) does not open. */
function openLightbox(img) {
  const src = img.getAttribute('src');
  if (!src) return;
  lbFrom = img.dataset.name;
  showInLightbox(lbFrom, src);
  $('lb').hidden = false;
}

function showInLightbox(name, src) {
  lbName = name;
  $('lbImg').src = src;
  $('lbImg').alt = imageLabel(edit.curImgs.indexOf(name), edit.curImgs.length);
}

/**
 * Shows the day's next screenshot (`dir` 1) or the one before (-1), passing
 * over any without a source. At either end it stays, not wrapping round, so
 * the last screenshot of the day is seen to be the last.
 */
function stepLightbox(dir) {
  for (let i = edit.curImgs.indexOf(lbName) + dir; i >= 0 && i < edit.curImgs.length; i += dir) {
    const src = imgCache[edit.curImgs[i]];
    if (src) {
      showInLightbox(edit.curImgs[i], src);
      return;
    }
  }
}

/** Closes the lightbox; the focus goes back to the thumbnail it was opened from. */
export function closeLightbox() {
  $('lb').hidden = true;
  $('lbImg').removeAttribute('src');
  const from = lbFrom === null ? null : thumbOf(lbFrom);
  lbName = null;
  lbFrom = null;
  if (from) from.focus();
}

/**
 * Keys while the lightbox is shown: Escape closes it; the arrows step through
 * the day's screenshots in the strip's right-to-left order, ArrowLeft to the
 * next one and ArrowRight to the one before, as a Persian reader turns pages.
 */
export function lightboxKey(e) {
  if ($('lb').hidden) return;
  // While it is open the page behind it takes no keys: no Tab into the hidden
  // form, no grid arrows changing the day under it.
  if (e.key === 'Tab') {
    e.preventDefault();
    return;
  }
  if (e.key === 'Escape') {
    closeLightbox();
  } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
    e.preventDefault();
    stepLightbox(e.key === 'ArrowLeft' ? 1 : -1);
  }
}

/**
 * A scaled-down JPEG copy of an image file, as a data URL: the longer side at
 * most 1920 pixels, never enlarged, on a white background, quality 0.88.
 * @param {Blob} file
 * @returns {Promise<string>}
 */
function shrink(file) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      const w = img.naturalWidth;
      const h = img.naturalHeight;
      const s = Math.min(1, 1920 / Math.max(w, h));
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(w * s));
      canvas.height = Math.max(1, Math.round(h * s));
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
      URL.revokeObjectURL(url);
      resolve(canvas.toDataURL('image/jpeg', 0.88));
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('bad image'));
    };
    img.src = url;
  });
}

/**
 * Records a stored image with the day it was added for. When that day is in
 * the form, the image joins the form's list and the day is marked changed at
 * once, so a refill of the form cannot drop it; when the user has left the
 * day, it joins the day's record in the page state, which the next flush writes.
 */
function attachImage(key, name) {
  if (key === st.sel) {
    edit.curImgs.push(name);
    edit.dirtyKey = key;
    renderImgs();
    return;
  }
  const rec = entryDoc(key, st.journal[key] || {});
  delete rec.date;
  rec.imgs.push(name);
  rec.updated = new Date().toISOString();
  st.journal[key] = rec;
  unsaved.add(key);
  act.renderCal();
}

/**
 * Stores image files for the selected day, one after another. Every image the
 * host stored stays with that day, even when the user moves to another day or
 * the form is refilled meanwhile; the day is written at the end.
 * @param {File[]} files
 * @param {string} [key] the day they are for: the selected day when they arrived
 */
export function addImages(files, key = st.sel) {
  return tracked(storeImages(files, key));
}

/** The work of addImages: each file scaled, stored and recorded with its day. */
async function storeImages(files, key) {
  const save = nat('hjImgSave');
  if (!st.jReady || !save) return;
  let added = 0;
  let failed = 0;
  for (const file of files) {
    if (!file || !String(file.type).startsWith('image/')) continue;
    let url;
    let name;
    try {
      url = await shrink(file);
      name = await save(key, url.slice(url.indexOf(',') + 1));
    } catch (e) {
      failed++;
      continue;
    }
    imgCache[name] = url;
    attachImage(key, name);
    added++;
  }
  if (added) act.flushSave();
  if (failed) act.setStatus(TX.imageFailed, 'st err');
}

/** The hidden file input changed: its files are added, and it is emptied so the same file can be chosen again. */
export function fileChosen() {
  const input = $('imgFile');
  const files = Array.from(input.files || []);
  input.value = '';
  addImages(files);
}

/** Whether a drag carries files (from the desktop or a file manager), not text or a page's own element. */
function dragsFiles(e) {
  return !!e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
}

/**
 * Whether a drag may carry files as addresses: some browser engines (WebKitGTK)
 * hand the page a file manager's drag as a text/uri-list of file: URIs, not as files.
 */
function dragsAddresses(e) {
  return !!e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('text/uri-list');
}

/** Files may be dropped on the journal form, once the journal has loaded. */
export function dragOverForm(e) {
  if (!dragsFiles(e) && !dragsAddresses(e)) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = st.jReady ? 'copy' : 'none';
}

/**
 * Image files dropped on the journal form are added to the selected day, as a
 * paste is; other files are ignored. Files that come as file: addresses are
 * read by the host; a drop of other addresses (a web link) is left to the browser.
 */
export function dropOnForm(e) {
  if (dragsFiles(e)) {
    e.preventDefault();
    addImages(Array.from(e.dataTransfer.files || []).filter((f) => String(f.type).startsWith('image/')));
    return;
  }
  if (!dragsAddresses(e)) return;
  const uris = String(e.dataTransfer.getData('text/uri-list') || '').split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line && !line.startsWith('#'));
  if (!uris.length || !uris.every((u) => /^file:/i.test(u))) return;
  e.preventDefault();
  addImageFiles(uris);
}

/**
 * Files dropped on the window that the browser engine kept from the page (the
 * Linux window): their file: URIs and the point of the drop, in the page's
 * pixels. Only a drop on the journal form adds them.
 * @param {string[]} uris
 * @param {number} x
 * @param {number} y
 */
export function droppedFiles(uris, x, y) {
  const at = document.elementFromPoint(x, y);
  if (!at || !$('jForm').contains(at) || !Array.isArray(uris)) return;
  addImageFiles(uris.filter((u) => typeof u === 'string' && /^file:/i.test(u)));
}

/**
 * Reads image files named by file: URIs through the host and adds them; a file
 * the host does not take as an image is skipped without a word, as a dropped
 * file of another kind is.
 * @param {string[]} uris
 */
function addImageFiles(uris) {
  return tracked(readImageFiles(uris));
}

/** The work of addImageFiles: the host's reads, then the add. */
async function readImageFiles(uris) {
  const read = nat('hjImgFile');
  if (!read) return;
  // The day selected when they were dropped, whatever is selected by the time the files are read.
  const key = st.sel;
  const files = [];
  for (const uri of uris) {
    let url;
    try {
      url = await read(uri);
    } catch (e) {
      continue;
    }
    const comma = url.indexOf(',');
    const type = url.slice(5, url.indexOf(';'));
    const bytes = Uint8Array.from(atob(url.slice(comma + 1)), (ch) => ch.charCodeAt(0));
    files.push(new File([bytes], 'dropped', { type }));
  }
  if (files.length) await addImages(files, key);
}

/** Files dragged anywhere else are refused: the browser would otherwise open a dropped file in place of the page. */
export function refuseFiles(e) {
  if (!dragsFiles(e) || e.defaultPrevented) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = 'none';
}

/** A paste of image files anywhere adds them; any other paste proceeds untouched. */
export function pasteImages(e) {
  const files = Array.from((e.clipboardData && e.clipboardData.files) || [])
    .filter((f) => String(f.type).startsWith('image/'));
  if (!files.length) return;
  e.preventDefault();
  addImages(files);
}
