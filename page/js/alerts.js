// News alerts: which desktop notifications are due and what they say. Pure:
// the news, the settings, the clock and the alerts already shown come in as
// arguments, so node tests load this file as it is.
//
// Rules the plan follows:
// - An alert is for a timed event of high importance (medium too when the
//   user asks), whose family is not muted, at each lead the user chose before
//   its instant, and at the instant itself (the release). Events at one
//   instant share one notification per lead: a CPI morning is one alert, not three.
// - Each event and lead is one key (`alertKey`: New York day, name, lead): a
//   key already shown is never planned again, so a refresh that rewrites the
//   event (new figures, an exact instant, a moved time) or a restart does not
//   repeat it; an event moved before its alert is alerted at its new time.
// - Nothing for an event whose instant was before the page started, and
//   nothing more than LATE_MS late: a clock put forward or a suspended
//   machine brings no burst of stale alerts.
// - The release alert carries the actual figure when the news holds it; when
//   it did not, the first refresh that brings it within ACTUAL_MS of the
//   release sends one more alert with it. An event that never has a figure
//   (a speech, minutes: wordsOnly) is not said to be waiting for one.

import { TX } from './texts.js';
import { eventInstant, istHM, localDayKey, monthsOf, sameMonths } from './dates.js';
import { EVENT_FAMILIES, familiesOf } from './report.js';

/** The leads the user can pick, in minutes before the event. */
export const ALERT_LEADS = Object.freeze([30, 15, 5, 1]);
/** An alert this late (ms) is dropped, by the page and by the host. */
export const LATE_MS = 60000;
/** How far ahead (ms) the plan goes: the host holds a day of alerts, whatever the page's timers do. */
export const HORIZON_MS = 24 * 3600000;
/** How long after a release (ms) an actual figure that arrives is still sent. */
export const ACTUAL_MS = 3 * 3600000;
// The key part of the release alert and of the actual figure sent after it.
const RELEASE = 0;
const ACTUAL = 'a';
// The most events one notification names line by line; the rest are counted.
const LISTED = 5;
// Notification texts are cut to these many characters: a feed name has no
// length limit, and the host refuses a schedule whose texts are too long.
const TITLE_CHARS = 120;
const BODY_CHARS = 600;
// What the host takes (host/alerts.hpp): it refuses a schedule past any of
// these whole, and every alert with it, so the plan never goes past them.
const HOST_ALERTS = 500;
const HOST_KEYS = 50;
const HOST_TEXT_BYTES = 1 << 20;
// A key names at most this many characters of the event's name (at most 4
// bytes each, within the host's 600 bytes a key), a longer one with a hash
// of the whole name after them, so two long names never share a key.
const KEY_NAME_CHARS = 100;

/**
 * The alert preferences, member `alerts` of the settings document.
 * @typedef {{on: boolean, leads: number[], release: boolean, medium: boolean, muted: string[]}} AlertSettings
 */
/**
 * One notification for the host: the keys it shows, when (Unix ms), its
 * texts (plain text) and the local day a click opens.
 * @typedef {{keys: string[], at: number, title: string, body: string, day: string}} PlannedAlert
 */

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const filled = (v) => typeof v === 'string' && v !== '';
const fa = new Intl.NumberFormat('fa-IR');
const fill = (text, values) => text.replace(/\{(\w+)\}/g, (m, k) => (k in values ? values[k] : m));
// A lone surrogate (feed text may hold one) becomes U+FFFD: the host reads
// the schedule as strict JSON, which refuses it.
const wellFormed = (text) => text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');
// Feed text in a notification: a control character (NUL, a line break that
// would make a line of its own) reads as a space, and the direction controls
// are dropped, since an override left open turns the app's own words around it.
const plainText = (v) => (typeof v === 'string' ? v.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ')
  .replace(/[\u202a-\u202e\u2066-\u2069]/g, '') : v);
/** At most `most` characters, cut between characters (never inside a pair), "…" at a cut. */
function cut(text, most) {
  const chars = Array.from(wellFormed(text));
  return chars.length <= most ? chars.join('') : chars.slice(0, most - 1).join('') + '…';
}

/**
 * The alert settings of a settings document: each member read by its type,
 * the defaults for what is missing or damaged (an older document has none):
 * on, 5 minutes before, at the release, high importance only, nothing muted.
 * @param {*} doc the settings document
 * @returns {AlertSettings}
 */
export function alertSettings(doc) {
  const a = isRecord(doc) && isRecord(doc.alerts) ? doc.alerts : {};
  const leads = Array.isArray(a.leads) ? a.leads : [5];
  const muted = Array.isArray(a.muted) ? a.muted : [];
  return {
    on: a.on !== false,
    leads: ALERT_LEADS.filter((l) => leads.includes(l)),
    release: a.release !== false,
    medium: a.medium === true,
    muted: EVENT_FAMILIES.map((f) => f.id).filter((id) => muted.includes(id)),
  };
}

/**
 * The countdown card's line about alerts for its event: off, off for the
 * event's family, or when they come ("۵ و ۱ دقیقه قبل و هنگام انتشار").
 * @param {AlertSettings} settings
 * @param {NewsEvent} ev
 */
export function alertLine(settings, ev) {
  const when = [];
  if (settings.leads.length > 0) when.push(fill(TX.aBefore, { leads: settings.leads.map((l) => fa.format(l)).join(TX.aAnd) }));
  if (settings.release) when.push(TX.aAtRelease);
  if (!settings.on || when.length === 0) return TX.aOff;
  if (familiesOf(ev.n).some((id) => settings.muted.includes(id))) return TX.aMutedNext;
  return fill(TX.aNext, { when: when.join(TX.aAnd) });
}

/** The key of one event's alert: its New York day, its name and the lead (minutes, 0 the release, "a" the actual). */
export function alertKey(ev, lead) {
  return wellFormed(ev.d + '|' + keyName(ev.n) + '|' + lead);
}

/** The name as a key holds it: whole, or its first KEY_NAME_CHARS characters and a hash of it all. */
function keyName(name) {
  const chars = Array.from(name);
  if (chars.length <= KEY_NAME_CHARS) return name;
  // FNV-1a over the UTF-16 units.
  let h = 0x811c9dc5;
  for (let i = 0; i < name.length; i++) h = Math.imul(h ^ name.charCodeAt(i), 0x01000193);
  return chars.slice(0, KEY_NAME_CHARS).join('') + '…' + (h >>> 0).toString(16).padStart(8, '0');
}

/** The UTF-8 length of a text, as the host counts it. */
function utf8Bytes(text) {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    n += c < 0x80 ? 1 : c < 0x800 ? 2 : c >= 0xd800 && c <= 0xdfff ? 2 : 3;
  }
  return n;
}

/** @typedef {{at: number, ev: NewsEvent}} Timed */
/** @type {{news: Object<string, NewsMonth>, docs: Array, list: Timed[]}|null} */
let timed = null;

/**
 * Every timed event of high or medium importance with its instant, sorted by
 * instant; one per day and name (the first met), as the news pipeline keys them.
 */
function timedEvents(news) {
  const docs = monthsOf(news);
  if (timed && timed.news === news && sameMonths(timed.docs, docs)) return timed.list;
  const list = [];
  const seen = new Set();
  for (const key of Object.keys(news).sort()) {
    const doc = news[key];
    if (!isRecord(doc) || !Array.isArray(doc.events)) continue;
    for (const ev of doc.events) {
      if (!isRecord(ev) || (ev.i !== 'h' && ev.i !== 'm') || typeof ev.n !== 'string') continue;
      const at = eventInstant(ev);
      const id = ev.d + '|' + ev.n;
      if (!at || seen.has(id)) continue;
      seen.add(id);
      list.push({ at: at.getTime(), ev: ev });
    }
  }
  list.sort((x, y) => x.at - y.at);
  timed = { news: news, docs: docs, list: list };
  return list;
}

/** The first index of a sorted list whose instant is at or after `t`. */
function firstFrom(list, t) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].at >= t) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Names of events that are words, never a figure: a speech, a testimony or
// hearing, minutes, a press conference, a statement, report or announcement
// of the Fed, stress test results, an election, a bank holiday. Names only
// hint: a figure in the feed wins (see wordsOnly). "Holiday Sales" is a
// figure: only a bank holiday is a day off.
const WORDS_ONLY = /\bspeaks\b|\bspeech(es)?\b|\btestif(y|ies)\b|\btestimony\b|\bhearings?\b|\bminutes\b|\bpress conference\b|\bremarks\b|\bbank holiday\b|\bFOMC (statement|economic projections)\b|\bmonetary policy report\b|\bfed announcement\b|\bstress test\b|\belections?\b|\bbeige book\b|\bsymposium\b/i;

/**
 * Whether an event never has a figure to wait for: none in the feed (no
 * actual, forecast or previous) and a name of that kind. A release with no
 * forecast and no previous but a figure's name ("GDP q/q" in a thin feed) is
 * still waited for.
 * @param {NewsEvent} ev
 */
function wordsOnly(ev) {
  return !filled(ev.a) && !filled(ev.f) && !filled(ev.p) && typeof ev.n === 'string' && WORDS_ONLY.test(ev.n);
}

/** "پیش‌بینی: 0.3%، قبلی: 0.2%" for the figures present (`a` too when asked); "" when none. */
function figures(ev, withActual) {
  const parts = [];
  if (withActual && filled(ev.a)) parts.push(TX.nActual + ev.a);
  if (filled(ev.f)) parts.push(TX.nForecast + ev.f);
  if (filled(ev.p)) parts.push(TX.nPrevious + ev.p);
  return parts.join(TX.nSep);
}

/** The title: one event's, or the first's with the count of the others. */
function titleOf(pattern, evs) {
  const more = evs.length > 1 ? fill(TX.nMore, { n: fa.format(evs.length - 1) }) : '';
  return fill(pattern, { name: evs[0].n }) + more;
}

/** Lines of a group, each "name — figures"; past LISTED the rest are counted. */
function groupLines(evs, line) {
  const lines = evs.slice(0, LISTED).map((ev) => {
    const rest = line(ev);
    return rest ? ev.n + ' — ' + rest : ev.n;
  });
  if (evs.length > LISTED) lines.push(fill(TX.nOthers, { n: fa.format(evs.length - LISTED) }));
  return lines;
}

/**
 * The texts of one notification.
 * @param {'lead'|'release'|'actual'} kind
 * @param {number} lead minutes (lead alerts)
 * @param {NewsEvent[]} evs the events of one instant, in time order
 * @param {number} at their instant (ms)
 * @returns {{title: string, body: string}}
 */
export function alertTexts(kind, lead, events, at) {
  const evs = events.map((ev) => Object.assign({}, ev, { n: plainText(ev.n), a: plainText(ev.a), f: plainText(ev.f), p: plainText(ev.p) }));
  const one = evs.length === 1;
  let title;
  let lines;
  if (kind === 'lead') {
    title = titleOf(fill(TX.nLead, { lead: fa.format(lead) }), evs);
    const time = TX.nAt + istHM.format(new Date(at));
    lines = one ? [time, figures(evs[0], false)] : [time, ...groupLines(evs, (ev) => figures(ev, false))];
  } else if (kind === 'release') {
    title = titleOf(TX.nRelease, evs);
    const known = evs.some((ev) => filled(ev.a));
    // A speech, minutes, a holiday: no figure will come, so none is promised.
    const waited = evs.some((ev) => !wordsOnly(ev));
    if (one) lines = [known ? figures(evs[0], true) : waited ? TX.nNoActual : ''];
    else if (known || !waited) lines = groupLines(evs, (ev) => (filled(ev.a) ? TX.nActual + ev.a : ''));
    else lines = [TX.nNoActual];
  } else {
    title = one ? fill(TX.nActualOne, { name: evs[0].n, a: evs[0].a }) : titleOf(TX.nActualMany, evs);
    lines = one ? [figures(evs[0], false)] : groupLines(evs, (ev) => figures(ev, true));
  }
  return { title: cut(title, TITLE_CHARS), body: cut(lines.filter((l) => l !== '').join('\n'), BODY_CHARS) };
}

/**
 * The alerts due from `now - LATE_MS` to `now + HORIZON_MS`, in time order.
 * @param {Object<string, NewsMonth>} news
 * @param {AlertSettings} settings
 * @param {number} now Unix ms
 * @param {{has: function(string): boolean}} shown the keys already shown
 * @param {number} since when the page started (Unix ms): no alert for an event before it
 * @returns {PlannedAlert[]}
 */
export function planAlerts(news, settings, now, shown, since) {
  if (!settings.on || !isRecord(news)) return [];
  const list = timedEvents(news);
  const leads = settings.leads.slice();
  if (settings.release) leads.push(RELEASE);
  const muted = new Set(settings.muted);
  // A clock put back since the start: the events now ahead of it are still to come.
  const firstAt = Math.max(Math.min(since, now), now - Math.max(ACTUAL_MS, LATE_MS));
  const lastAt = now + HORIZON_MS + ALERT_LEADS[0] * 60000;
  /** @type {Map<string, {kind: string, lead: number, at: number, due: number, evs: NewsEvent[]}>} */
  const groups = new Map();
  const join = (kind, lead, at, due, ev) => {
    const id = kind + '|' + lead + '|' + at;
    if (!groups.has(id)) groups.set(id, { kind: kind, lead: lead, at: at, due: due, evs: [] });
    groups.get(id).evs.push(ev);
  };
  for (let i = firstFrom(list, firstAt); i < list.length && list[i].at <= lastAt; i++) {
    const { at, ev } = list[i];
    if (ev.i !== 'h' && !(settings.medium && ev.i === 'm')) continue;
    if (muted.size > 0 && familiesOf(ev.n).some((id) => muted.has(id))) continue;
    for (const lead of leads) {
      const due = at - lead * 60000;
      if (due < now - LATE_MS || due > now + HORIZON_MS || shown.has(alertKey(ev, lead))) continue;
      join(lead === RELEASE ? 'release' : 'lead', lead, at, due, ev);
    }
    // The actual figure a refresh brought after a release alert that lacked it.
    if (settings.release && at <= now && filled(ev.a) && shown.has(alertKey(ev, RELEASE)) && !shown.has(alertKey(ev, ACTUAL))) {
      join('actual', 0, at, now, ev);
    }
  }
  const out = [];
  for (const g of groups.values()) {
    // More events at one instant than an alert may name keys for go out in parts.
    let part = { evs: [], keys: [] };
    const parts = [part];
    for (const ev of g.evs) {
      const keys = [alertKey(ev, g.kind === 'actual' ? ACTUAL : g.lead)];
      // A release alert that already says the actual figure needs no second one.
      if (g.kind === 'release' && filled(ev.a)) keys.push(alertKey(ev, ACTUAL));
      if (part.keys.length + keys.length > HOST_KEYS) parts.push(part = { evs: [], keys: [] });
      part.evs.push(ev);
      part.keys.push(...keys);
    }
    for (const p of parts) {
      const { title, body } = alertTexts(g.kind, g.lead, p.evs, g.at);
      out.push({ keys: p.keys, at: g.due, title: title, body: body, day: localDayKey(new Date(g.at)) });
    }
  }
  // Stable: equal moments keep the order of their instants.
  out.sort((x, y) => x.at - y.at);
  // The earliest alerts that the host takes; the rest come in a later plan,
  // once those before them are shown.
  let bytes = 2;
  let count = 0;
  while (count < out.length && count < HOST_ALERTS) {
    bytes += utf8Bytes(JSON.stringify(out[count])) + 1;
    if (bytes > HOST_TEXT_BYTES) break;
    count++;
  }
  return out.slice(0, count);
}

/**
 * The shown keys still worth keeping: those shown within ACTUAL_MS plus a
 * day. An older key can no longer be planned (its event is past the plan's
 * reach), so the record never grows past a few days of alerts.
 * @param {Map<string, number>} shown key to when it was shown (Unix ms)
 * @param {number} now
 * @returns {Map<string, number>}
 */
export function keptShown(shown, now) {
  const out = new Map();
  for (const [key, at] of shown) if (typeof at === 'number' && now - at <= ACTUAL_MS + 24 * 3600000) out.set(key, at);
  return out;
}
