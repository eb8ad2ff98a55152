// The month calendar: title, Persian-calendar range, the grid of day buttons
// and the month strip, redrawn whole from `st`; the month navigation; and the
// keys that move within the grid and the strip. Each of the two is one tab
// stop (a roving tabindex: one button 0, the rest -1), so the keyboard reaches
// the journal form past them in a few presses.

import { GM, WD, WDS } from './texts.js';
import { jalD, todayKey, ymd } from './dates.js';
import { saveView, st } from './state.js';
import { journalTotals } from './money.js';
import { dayCell, eventsByDay, monthRange, monthShape } from './calendar_cells.js';
import { gridMove, stripMove } from './grid_keys.js';
import { $, el } from './dom.js';
import { act } from './actions.js';

/** Redraws title, range, strip and grid, then the summary and balance. */
export function renderCal() {
  const { y, m } = st.view;
  const { lead, days } = monthShape(y, m);
  $('mTitle').textContent = GM[m] + ' ' + y;
  $('mJal').textContent = monthRange(y, m);
  const totals = journalTotals(st.journal, st.sel, y, m);
  // The strip first: centring it reads its boxes, which makes the browser lay
  // out whatever changed. Done before the new grid exists, that is the strip
  // alone; the grid is laid out with the next frame.
  renderMonths(totals.months);

  const cells = document.createDocumentFragment();
  WDS.forEach((letter, i) => {
    const head = el('div', 'wd', letter);
    head.title = WD[i];
    cells.append(head);
  });
  for (let i = 0; i < lead; i++) cells.append(el('div', 'day out'));

  const today = todayKey();
  // The grid's tab stop: the selected day, else today, else the 1st, of the shown month.
  const month = ymd(y, m, 1).slice(0, 8);
  const stop = st.sel.startsWith(month) ? st.sel : today.startsWith(month) ? today : ymd(y, m, 1);
  const byDay = eventsByDay(st.news, y, m);
  for (let d = 1; d <= days; d++) {
    const key = ymd(y, m, d);
    const cell = dayCell({
      key: key, wd: (lead + d - 1) % 7, events: byDay.get(key) || [], entry: st.journal[key], today: today, sel: st.sel,
    });
    const button = el('button', cell.cls);
    button.dataset.k = key;
    button.tabIndex = key === stop ? 0 : -1;
    button.setAttribute('aria-label', cell.label);
    button.append(el('span', 'g', String(d)), el('span', 'j', jalD.format(new Date(Date.UTC(y, m, d)))));
    if (cell.pen) button.append(el('span', 'pen'));
    if (cell.cash) button.append(el('span', 'cash'));
    const dots = el('span', 'dots');
    for (const cls of cell.dots) dots.append(el('b', cls));
    button.append(dots);
    cells.append(button);
  }
  const grid = $('grid');
  // The buttons are replaced: a day that had the focus keeps it in its new
  // button, or the tab stop takes it when that day is no longer drawn.
  const focused = grid.contains(document.activeElement) ? document.activeElement.dataset.k : undefined;
  grid.replaceChildren(cells);
  if (focused !== undefined && !focusDay(focused)) focusDay(stop);
  act.renderStats(totals);
}

/** Puts the focus on the day button of `key`; false when the grid does not draw that day. */
function focusDay(key) {
  const b = $('grid').querySelector('button.day[data-k="' + key + '"]');
  if (b) b.focus();
  return Boolean(b);
}

// The year and month that the strip was last centred on.
let stripMonth = null;

/**
 * Redraws the strip of the shown year's months, with a dot on each month in
 * `marked` (indexes 0 to 11). A change of month centres
 * the active one; a redraw of the same month moves the strip only when the
 * active month is not fully in sight, so a strip the user scrolled stays put.
 * Only the strip scrolls, never the page.
 */
export function renderMonths(marked) {
  const strip = $('months');
  // The strip's tab stop is the shown month.
  const buttons = GM.map((name, i) => {
    const b = el('button', i === st.view.m ? 'on' : '', name);
    b.dataset.m = String(i);
    b.tabIndex = i === st.view.m ? 0 : -1;
    if (marked.has(i)) b.append(el('span', 'dot'));
    return b;
  });
  const focused = strip.contains(document.activeElement) ? document.activeElement.dataset.m : undefined;
  strip.replaceChildren(...buttons);

  const active = buttons[st.view.m];
  if (!active) return;
  const box = strip.getBoundingClientRect();
  const at = active.getBoundingClientRect();
  const delta = (at.left + at.width / 2) - (box.left + box.width / 2);
  const shown = st.view.y + '-' + st.view.m;
  if (shown !== stripMonth) {
    strip.scrollLeft += delta;
    stripMonth = shown;
  } else if (at.left < box.left || at.right > box.right) {
    strip.scrollLeft += delta;
  }
  // A month that had the focus keeps it in its new button. The strip's own
  // rule above decides its scroll, so the focus scrolls nothing.
  if (focused !== undefined) buttons[Number(focused)].focus({ preventScroll: true });
}

/** Shows another month of the same year, or steps a month back or on (-1, +1) across years. */
export function showMonth(m) {
  st.view = { y: st.view.y, m: m };
  saveView();
  renderCal();
}

export function stepMonth(by) {
  let { y, m } = st.view;
  m += by;
  if (m < 0) {
    m = 11;
    y -= 1;
  } else if (m > 11) {
    m = 0;
    y += 1;
  }
  st.view = { y: y, m: m };
  saveView();
  renderCal();
}

/** Shows today's month and selects today. */
export function goToday() {
  const k = todayKey();
  st.view = { y: Number(k.slice(0, 4)), m: Number(k.slice(5, 7)) - 1 };
  saveView();
  act.select(k);
}

// A key with Alt, Ctrl, Meta or Shift is left to the browser.
const plainKey = (e) => !(e.altKey || e.ctrlKey || e.metaKey || e.shiftKey);

/**
 * A key on a day button: the arrows, Home / End and PageUp / PageDown select
 * the day they lead to (see gridMove) as a click would, and the focus moves
 * with them onto the redrawn button.
 */
export function gridKey(e) {
  const from = e.target.closest('button.day');
  if (!from || !plainKey(e) || !$('lb').hidden) return;
  const to = gridMove(from.dataset.k, e.key);
  if (to === null) return;
  e.preventDefault();  // no page scroll
  if (to !== st.sel) act.select(to);
  focusDay(to);
}

/** A key on a month of the strip: the arrows and Home / End show the month they lead to (see stripMove). */
export function stripKey(e) {
  const from = e.target.closest('button');
  if (!from || !plainKey(e)) return;
  const to = stripMove(Number(from.dataset.m), e.key);
  if (to === null) return;
  e.preventDefault();
  if (to !== st.view.m) showMonth(to);
  $('months').querySelector('[data-m="' + to + '"]').focus({ preventScroll: true });
}
