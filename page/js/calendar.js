// The month calendar: title, Persian-calendar range, the grid of day buttons
// and the month strip, redrawn whole from `st`; and the month navigation.

/** Redraws title, range, strip and grid, then the summary and balance. */
function renderCal() {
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
  const byDay = eventsByDay(st.news, y, m);
  for (let d = 1; d <= days; d++) {
    const key = ymd(y, m, d);
    const cell = dayCell({
      key: key, wd: (lead + d - 1) % 7, events: byDay.get(key) || [], entry: st.journal[key], today: today, sel: st.sel,
    });
    const button = el('button', cell.cls);
    button.dataset.k = key;
    button.setAttribute('aria-label', cell.label);
    button.append(el('span', 'g', String(d)), el('span', 'j', jalD.format(new Date(Date.UTC(y, m, d)))));
    if (cell.pen) button.append(el('span', 'pen'));
    const dots = el('span', 'dots');
    for (const cls of cell.dots) dots.append(el('b', cls));
    button.append(dots);
    cells.append(button);
  }
  $('grid').replaceChildren(cells);
  renderStats(totals);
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
function renderMonths(marked) {
  const strip = $('months');
  const buttons = GM.map((name, i) => {
    const b = el('button', i === st.view.m ? 'on' : '', name);
    b.dataset.m = String(i);
    if (marked.has(i)) b.append(el('span', 'dot'));
    return b;
  });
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
}

/** Shows another month of the same year, or steps a month back or on (-1, +1) across years. */
function showMonth(m) {
  st.view = { y: st.view.y, m: m };
  saveView();
  renderCal();
}

function stepMonth(by) {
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
function goToday() {
  const k = todayKey();
  st.view = { y: Number(k.slice(0, 4)), m: Number(k.slice(5, 7)) - 1 };
  saveView();
  select(k);
}
