// What a snapshot of the facade becomes: the news months and their sync
// status, the journal by day and the start balance. No DOM: node tests load
// this file as it is.

import { TX } from './texts.js';
import { DAY_KEY, TZ } from './dates.js';

/** A snapshot of the facade's collections. @typedef {{docs: Array<{id: string, exists: boolean, data: function(): *}>, metadata: {fromCache: boolean}}} Snapshot */

const HOUR_MS = 3600000;
// News whose newest refresh is older than this many hours is shown as stale.
const STALE_HOURS = 72;

/**
 * The month documents of a news snapshot, by id. An id that would name the
 * object's prototype is passed over: the months come from a cache file.
 * @param {Snapshot} snap
 * @returns {Object<string, NewsMonth>}
 */
export function newsFrom(snap) {
  const news = {};
  for (const doc of snap.docs) {
    if (!doc.exists || doc.id === '__proto__') continue;
    news[doc.id] = doc.data();
  }
  return news;
}

/** The time-stamp format: Persian date and time in the page's zone, made afresh at each use. */
function stampText(at) {
  return new Intl.DateTimeFormat('fa-IR', { dateStyle: 'short', timeStyle: 'short', timeZone: TZ }).format(at);
}

/**
 * The newest refresh stamp of the news, as an instant, or null. Only stamps
 * that read as a time count: a cached month may carry anything.
 * @param {Object<string, NewsMonth>} news
 * @returns {Date|null}
 */
export function newestStamp(news) {
  let newest = null;
  for (const key of Object.keys(news)) {
    const doc = news[key];
    const stamp = doc && doc.updated;
    if (typeof stamp !== 'string' || stamp === '') continue;
    const at = new Date(stamp);
    if (Number.isNaN(at.getTime())) continue;
    if (newest === null || at > newest) newest = at;
  }
  return newest;
}

/**
 * The sync status after a news snapshot: "ok" with the newest stamp while it
 * is at most 72 hours old, "warn" with it when older; "warn" for fresh news
 * without any stamp; null (leave the status) for cached news without one.
 * @param {Object<string, NewsMonth>} news
 * @param {boolean} fromCache
 * @param {number} now milliseconds
 * @returns {{cls: string, txt: string}|null}
 */
export function newsSync(news, fromCache, now) {
  const newest = newestStamp(news);
  if (newest === null) return fromCache ? null : { cls: 'warn', txt: TX.noNewsStored };
  const hours = (now - newest.getTime()) / HOUR_MS;
  return { cls: hours > STALE_HOURS ? 'warn' : 'ok', txt: TX.updatedAt + stampText(newest) };
}

/**
 * The journal of a snapshot, filed by each entry's `date` (not by the
 * document id), and the start balance when the snapshot holds "settings".
 * An entry whose `date` is no date key is passed over, like any document
 * that is neither an entry nor the settings.
 * @param {Snapshot} snap
 * `settings.doc` is the stored document itself, with the members other parts of the page keep there.
 * @returns {{journal: Object<string, JournalEntry>, settings: ({startBal: (number|null), doc: Object<string, *>}|null)}}
 */
export function journalFrom(snap) {
  const journal = {};
  let settings = null;
  for (const doc of snap.docs) {
    const v = doc.exists ? doc.data() : null;
    if (!v || typeof v !== 'object' || Array.isArray(v)) continue;
    if (v.date) {
      if (typeof v.date === 'string' && DAY_KEY.test(v.date)) journal[v.date] = v;
    } else if (doc.id === 'settings') {
      settings = { startBal: typeof v.startBal === 'number' && Number.isFinite(v.startBal) ? v.startBal : null, doc: v };
    }
  }
  return { journal, settings };
}

/**
 * The journal a snapshot brings, with the page's own records kept where they
 * are newer: the days in `pending` (edits and images not yet stored) and any
 * day whose page record was stamped later than the snapshot's.
 * @param {Object<string, JournalEntry>} fresh from the snapshot
 * @param {Object<string, JournalEntry>} held the page's journal until now
 * @param {Iterable<string>} pending
 * @returns {Object<string, JournalEntry>}
 */
export function mergeJournal(fresh, held, pending) {
  const out = Object.assign({}, fresh);
  const keep = new Set(pending);
  for (const key of Object.keys(held)) {
    const mine = held[key];
    const theirs = fresh[key];
    const newer = mine && typeof mine.updated === 'string' &&
      (!theirs || typeof theirs.updated !== 'string' || mine.updated > theirs.updated);
    if (mine && (keep.has(key) || newer)) out[key] = mine;
  }
  return out;
}
