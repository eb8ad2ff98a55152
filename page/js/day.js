// The day panel: the selected day's title and its US events, and `select`,
// the one way to change the selected day.

import { GM, WD } from './texts.js';
import { jalFull, utcOf } from './dates.js';
import { eventsFor, saveView, st } from './state.js';
import { chipLabel, dayCovered, emptyText, eventLink, timeText, valuesLine } from './news_rows.js';
import { $, el } from './dom.js';
import { edit } from './editing.js';
import { act } from './actions.js';

/** One event row: time, name (a link only to the calendar site) with its values, chip. */
function newsRow(ev) {
  const time = timeText(ev);
  const middle = el('div', 'mid');
  const href = eventLink(ev);
  const name = el(href ? 'a' : 'div', 'nm', ev.n);
  if (href) {
    name.href = href;
    name.target = '_blank';
    name.rel = 'noopener';
  }
  middle.append(name);
  const values = valuesLine(ev);
  if (values) middle.append(el('div', 'meta', values));
  const row = el('div', 'nrow');
  row.append(el('div', time.untimed ? 'tm var' : 'tm', time.text), middle, el('span', 'chip ' + ev.i, chipLabel(ev)));
  return row;
}

/**
 * Redraws the panel for st.sel, then fills the journal form. After arriving
 * news (`forNews`) the form is refilled only when no edit is pending, and then
 * never the field that has the focus, so what is being typed survives.
 */
export function renderDay(forNews = false) {
  const key = st.sel;
  const dt = utcOf(key);
  const dow = (dt.getUTCDay() + 6) % 7;
  $('dTitle').textContent = WD[dow] + ' ' + jalFull.format(dt);
  $('dGreg').textContent = key + ' – ' + GM[dt.getUTCMonth()];

  const evs = eventsFor(key);
  const empty = emptyText(key, dow, Boolean(st.news[key.slice(0, 7)]), evs.length, dayCovered(st.news, key));
  $('news').replaceChildren(...(empty === null ? evs.map(newsRow) : [el('div', 'empty', empty)]));

  if (!forNews) act.loadJournalForm();
  else if (edit.dirtyKey === null) act.loadJournalForm(true);
}

/** Selects a day: a pending edit is stored first, for the day the form still shows. */
export function select(key) {
  act.flushSave();
  // Without the facade nothing was written; the edit still leaves the form for the page state.
  act.collectForm();
  // A removal on the day being left can no longer be undone: its file goes once the day is stored.
  act.finishRemovals();
  st.sel = key;
  const y = Number(key.slice(0, 4));
  const m = Number(key.slice(5, 7)) - 1;
  if (y !== st.view.y || m !== st.view.m) {
    st.view = { y: y, m: m };
    saveView();
  }
  act.renderCal();
  renderDay();
}
