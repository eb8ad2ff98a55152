// The report view: opened from the header in place of the month view, which
// is only hidden, so its shown month, selected day, form and focus stay as
// they were. A range picker, the figures of report.js for the range, the
// equity curve as an inline SVG, and the news effect. Redrawn whole from
// `st` and the view's own range; every event reaches it through handlers
// that main.js puts on the region.

import { GM, TX, WD } from './texts.js';
import { jalFull, todayKey, utcOf, ymd } from './dates.js';
import { st } from './state.js';
import { money, moneyShort } from './money.js';
import { isDayKey, newsEffect, reportFigures, strongestFinding } from './report.js';
import { $, el } from './dom.js';
import { act } from './actions.js';

/** The ranges the picker offers, in its order. @type {ReadonlyArray<{id: string, label: string}>} */
export const RANGES = Object.freeze([
  { id: 'shown', label: TX.rRangeShown },
  { id: 'month', label: TX.rRangeMonth },
  { id: '3m', label: TX.rRange3 },
  { id: 'year', label: TX.rRangeYear },
  { id: 'all', label: TX.rRangeAll },
]);

/**
 * The view's own state: whether it is open, the chosen range, the element
 * that had the focus when it opened (it gets it back), the drawn curve's
 * points for hover and keys (`at`: the day the keys move from), and the day whose tip is shown.
 * @typedef {{open: boolean, range: string, back: (Element|null), chart: (ChartPoints|null), tip: number}} ReportViewState
 * @typedef {{xs: number[], ys: number[], curve: CurvePoint[], at: number}} ChartPoints
 */
/** @type {ReportViewState} */
const rv = { open: false, range: 'shown', back: null, chart: null, tip: -1 };

const DAY_MS = 86400000;
const lastDay = (y, m) => new Date(Date.UTC(y, m + 1, 0)).getUTCDate();

/**
 * The range's first and last date key. "This month" and "this year" run to
 * their last day; "three months" is this month and the two before it; "all"
 * from the first journal day to today or the last journal day, whichever is
 * later, over the keys that are real calendar days.
 * @param {string} id
 * @returns {ReportRange}
 */
export function rangeOf(id) {
  const today = todayKey();
  const y = Number(today.slice(0, 4));
  const m = Number(today.slice(5, 7)) - 1;
  if (id === 'shown') return { from: ymd(st.view.y, st.view.m, 1), to: ymd(st.view.y, st.view.m, lastDay(st.view.y, st.view.m)) };
  if (id === 'month') return { from: ymd(y, m, 1), to: ymd(y, m, lastDay(y, m)) };
  if (id === '3m') {
    const first = new Date(Date.UTC(y, m - 2, 1));
    return { from: ymd(first.getUTCFullYear(), first.getUTCMonth(), 1), to: ymd(y, m, lastDay(y, m)) };
  }
  if (id === 'year') return { from: y + '-01-01', to: y + '-12-31' };
  let from = today;
  let to = today;
  // A stored key that names no real day (9999-99-99) would make the range one the figures refuse.
  for (const key of Object.keys(st.journal)) {
    if (!isDayKey(key)) continue;
    if (key < from) from = key;
    if (key > to) to = key;
  }
  return { from: from, to: to };
}

/** Whether the report is what the page shows. */
export const reportOpen = () => rv.open;

/** Shows the report in place of the month view; the focus moves to its range picker. */
export function openReport() {
  if (rv.open) return;
  rv.open = true;
  rv.back = document.activeElement;
  document.querySelector('.wrap > .main').hidden = true;
  $('report').hidden = false;
  $('reportBtn').setAttribute('aria-pressed', 'true');
  renderReport();
  const on = $('report').querySelector('.rrange button[aria-pressed="true"]');
  if (on) on.focus({ preventScroll: true });
}

/** Back to the month view as it was left; the focus goes back where it was. */
export function closeReport() {
  if (!rv.open) return;
  rv.open = false;
  $('report').hidden = true;
  $('report').replaceChildren();
  rv.chart = null;
  document.querySelector('.wrap > .main').hidden = false;
  $('reportBtn').setAttribute('aria-pressed', 'false');
  const back = rv.back && rv.back.isConnected && rv.back !== document.body ? rv.back : $('reportBtn');
  rv.back = null;
  back.focus({ preventScroll: true });
}

/** The header's button: opens the report, or goes back from it. */
export function toggleReport() {
  if (rv.open) closeReport();
  else openReport();
}

/** Escape on the page goes back from the report. */
export function reportEscape(e) {
  if (!rv.open || e.key !== 'Escape' || !$('lb').hidden) return;
  e.preventDefault();
  closeReport();
}

// ---- Formats ----

const DASH = '—';
const cents = (v) => Number(v.toFixed(2)) + 0;
const signCls = (v) => (v === null ? '' : cents(v) > 0 ? 'pos' : cents(v) < 0 ? 'neg' : '');
/** A signed money figure: "+1,234.50$", "-20.00$". */
const signed = (v) => (v === null ? DASH : (cents(v) > 0 ? '+' : '') + money(v));
const pct = (v) => (v === null ? DASH : (v * 100).toFixed(1) + '%');
const ratio = (v) => (v === null ? DASH : v.toFixed(2));

/** A date key as the page names a day: weekday and Persian date. */
function dayName(key) {
  const dt = utcOf(key);
  return WD[(dt.getUTCDay() + 6) % 7] + ' ' + jalFull.format(dt);
}

/** A day's two dates: the Persian one in the Persian face, then the Gregorian key as a figure. */
function dateNode(key) {
  const span = el('span', 'rdate', jalFull.format(utcOf(key)) + ' ');
  span.append(el('bdi', 'num', key));
  return span;
}

/** A figure in the mono face, with its sign's colour. */
const fig = (text, cls = '', name = '') => {
  const b = el('b', 'num rv' + (cls ? ' ' + cls : ''), text);
  if (name) b.dataset.f = name;
  return b;
};

/** "12 روز": a count of days, its number as a figure. */
function daysNode(n, name = '') {
  const span = el('span', 'rdays');
  span.append(fig(String(n), '', name), TX.rDays);
  return span;
}

/** One card: a Persian label, its figure, and what is under it. */
function card(label, value, ...under) {
  const c = el('div', 'rcard');
  c.append(el('div', 'k', label), value);
  for (const u of under) if (u) c.append(typeof u === 'string' ? el('div', 'sub', u) : wrapSub(u));
  return c;
}

const wrapSub = (node) => {
  const d = el('div', 'sub');
  d.append(node);
  return d;
};

/** A table with its head row and its rows of cells (text or nodes). */
function table(cls, head, rows) {
  const t = el('table', 'rtable ' + cls);
  const hr = el('tr');
  for (const h of head) hr.append(el('th', '', h));
  const thead = el('thead');
  thead.append(hr);
  const tbody = el('tbody');
  for (const row of rows) {
    const tr = el('tr');
    for (const cell of row) {
      const td = el('td');
      td.append(cell);
      tr.append(td);
    }
    tbody.append(tr);
  }
  t.append(thead, tbody);
  return t;
}

/** A group's cells: days, net, average day and win rate. */
const groupCells = (g, name) => [
  fig(String(g.days), '', name && name + '.days'), fig(signed(g.net), signCls(g.net), name && name + '.net'),
  fig(g.avg === null ? DASH : signed(g.avg), signCls(g.avg), name && name + '.avg'), fig(pct(g.winRate)),
];

// ---- Drawing ----

/** Redraws the report whole from `st` and the chosen range. */
export function renderReport() {
  if (!rv.open) return;
  const range = rangeOf(rv.range);
  const f = reportFigures(st.journal, range, st.startBal);
  const region = $('report');
  // What has the focus is drawn anew: the same control, or the chart on the same day, takes it back.
  const active = region.contains(document.activeElement) ? document.activeElement : null;
  // The chart's focused day by its date: a new day in the journal shifts the indices.
  const chartKey = active && rv.chart && chartFocused() ? rv.chart.curve[rv.chart.at].key : null;
  const again = !active ? null : active.dataset.r ? '[data-r="' + active.dataset.r + '"]'
    : active.dataset.f ? '[data-f="' + active.dataset.f + '"]' : active.dataset.act ? '[data-act="' + active.dataset.act + '"]' : null;

  const head = el('div', 'rhead');
  const title = el('div', 'rtitle');
  title.append(el('h2', '', TX.rTitle));
  const span = el('div', 'rspan');
  span.append(dateNode(range.from), TX.rFromTo, dateNode(range.to));
  title.append(span);
  const back = el('button', 'btn rback', TX.rBack);
  back.type = 'button';
  back.dataset.act = 'back';
  head.append(title, back);

  const picker = el('div', 'rrange');
  picker.setAttribute('role', 'group');
  picker.setAttribute('aria-label', TX.rRange);
  for (const r of RANGES) {
    const b = el('button', '', r.id === 'shown' ? r.label + ' (' + GM[st.view.m] + ' ' + st.view.y + ')' : r.label);
    b.type = 'button';
    b.dataset.r = r.id;
    b.setAttribute('aria-pressed', String(r.id === rv.range));
    picker.append(b);
  }

  const parts = [head, picker];
  if (f.startBal === null) parts.push(el('p', 'rnote', TX.rNoStart));
  if (!f.tradingDays) parts.push(el('p', 'rnote', TX.rNoDays));
  parts.push(figureCards(f), chartPanel(), tables(f), newsPanel(range));
  region.replaceChildren(...parts);
  drawChart(f);
  if (chartKey !== null && rv.chart) {
    rv.chart.at = dayAtOrBefore(rv.chart.curve, chartKey);
    $('rChart').querySelector('svg').focus({ preventScroll: true });
  } else if (again && region.querySelector(again)) {
    region.querySelector(again).focus({ preventScroll: true });
  }
}

/** The index of the curve's day `key`, or of the nearest earlier day (the first day when none is earlier). */
function dayAtOrBefore(curve, key) {
  let i = 0;
  while (i + 1 < curve.length && curve[i + 1].key <= key) i++;
  return i;
}

/** A button that opens a day in the month view. */
function dayButton(day, name) {
  if (!day) return fig(DASH);
  const b = el('button', 'rday');
  b.type = 'button';
  b.dataset.k = day.key;
  b.dataset.f = name;
  b.title = TX.rOpenDay;
  b.append(fig(signed(day.net), signCls(day.net)), dateNode(day.key));
  return b;
}

/** The cards of performance, drawdown, streaks and discipline. */
function figureCards(f) {
  const grid = el('section', 'rcards');
  const c = f.commissions;
  const wl = el('span', 'num rv');
  wl.dataset.f = 'winLoss';
  wl.textContent = f.winningDays + ' / ' + f.losingDays + ' / ' + f.evenDays;
  const dd = f.drawdown;
  let ddCard;
  if (dd) {
    const ddFig = el('span');
    ddFig.append(fig(money(-dd.amount), 'neg', 'drawdown'), ' ', fig(dd.share === null ? '' : pct(dd.share), '', 'drawdownShare'));
    const from = el('span');
    from.append(TX.rDrawdownFrom, dd.peakKey === null ? TX.rDrawdownOpen : dateNode(dd.peakKey), TX.rDrawdownTo, dateNode(dd.troughKey));
    const rec = el('span');
    if (dd.recovered) rec.append(TX.rRecovered, dateNode(dd.recoveryKey));
    else rec.append(TX.rNotRecovered);
    rec.dataset.f = 'recovered';
    ddCard = card(TX.rDrawdown, ddFig, from, rec, daysNode(dd.days, 'drawdownDays'));
  } else {
    ddCard = card(TX.rDrawdown, fig(money(0), '', 'drawdown'));
  }
  const cur = f.streaks.current;
  const curText = cur.kind === 'win' ? TX.rStreakNowWin : cur.kind === 'loss' ? TX.rStreakNowLoss : TX.rStreakNone;
  const curNode = el('span');
  curNode.append(curText + ' ', daysNode(cur.days, 'streakNow'));
  const streakSpan = (s) => (s.days ? (() => {
    const n = el('span');
    n.append(dateNode(s.fromKey), TX.rFromTo, dateNode(s.toKey));
    return n;
  })() : null);
  grid.append(
    card(TX.rNet, fig(signed(f.net), signCls(f.net), 'net'), daysNode(f.tradingDays)),
    card(TX.rFees, fig(money(c.amount), '', 'fees'), (() => {
      const s = el('span');
      s.append(TX.rFeesShare, fig(pct(c.share), '', 'feesShare'));
      return s;
    })(), (() => {
      // Which days: only where both figures were typed is a commission known.
      const s = el('span', 'rdays');
      s.append(fig(String(c.days), '', 'feesDays'), TX.rFeesDays);
      return s;
    })()),
    card(TX.rTrading, fig(String(f.tradingDays), '', 'tradingDays'), (() => {
      const s = el('span');
      s.append(TX.rWinLoss + ': ', wl);
      return s;
    })()),
    card(TX.rWinRate, fig(pct(f.winRate), '', 'winRate'), TX.rWinRateNote, daysNode(f.winningDays + f.losingDays)),
    // Coloured by their sign: a day marked a win whose net fell below zero is still in its class's average.
    card(TX.rAvgWin, fig(f.avgWin === null ? DASH : signed(f.avgWin), signCls(f.avgWin), 'avgWin'), daysNode(f.winningDays)),
    card(TX.rAvgLoss, fig(f.avgLoss === null ? DASH : signed(f.avgLoss), signCls(f.avgLoss), 'avgLoss'), daysNode(f.losingDays)),
    card(TX.rRatio, fig(ratio(f.winLossRatio), '', 'ratio')),
    card(TX.rProfitFactor, fig(ratio(f.profitFactor), '', 'profitFactor'), TX.rProfitFactorNote),
    card(TX.rExpectancy, fig(f.expectancy === null ? DASH : signed(f.expectancy), signCls(f.expectancy), 'expectancy'),
      TX.rExpectancyNote, daysNode(f.winningDays + f.losingDays)),
    card(TX.rBest, dayButton(f.best, 'best')),
    card(TX.rWorst, dayButton(f.worst, 'worst')),
    ddCard,
    card(TX.rAbsDrawdown, fig(money(-f.absoluteDrawdown), f.absoluteDrawdown ? 'neg' : '', 'absDrawdown'), TX.rAbsDrawdownNote),
    card(TX.rStreakWin, daysNode(f.streaks.win.days, 'streakWin'), streakSpan(f.streaks.win)),
    card(TX.rStreakLoss, daysNode(f.streaks.loss.days, 'streakLoss'), streakSpan(f.streaks.loss)),
    card(TX.rStreakNow, curNode),
  );
  return grid;
}

/** The weekday table and the journal's discipline. */
function tables(f) {
  const box = el('section', 'rpanel');
  box.append(el('h3', '', TX.rWeekdays));
  const rows = f.weekdays.filter((w) => w.days > 0 || w.wd < 5).map((w) => [WD[w.wd], ...groupCells(w, 'wd' + w.wd)]);
  box.append(table('rweek', [TX.rColDay, TX.rColDays, TX.rColNet, TX.rColAvg, TX.rColWinRate], rows));
  box.append(el('h3', '', TX.rDiscipline));
  const d = el('div', 'rcards small');
  d.append(
    card(TX.rJournalDays, daysNode(f.journalDays, 'journalDays')),
    card(TX.rTextDays, daysNode(f.discipline.textDays, 'textDays')),
    card(TX.rUntold, daysNode(f.discipline.tradingWithoutText.days, 'untold')),
  );
  box.append(d);
  return box;
}

/** How the range's trading days went with the news and without. */
function newsPanel(range) {
  const e = newsEffect(st.journal, st.news, range);
  const box = el('section', 'rpanel');
  box.append(el('h3', '', TX.rNews));
  const finding = strongestFinding(e);
  if (finding) box.append(el('p', 'rfinding', finding));
  box.append(table('rhigh', ['', TX.rColDays, TX.rColNet, TX.rColAvg, TX.rColWinRate], [
    [TX.rWithHigh, ...groupCells(e.withHigh, 'withHigh')],
    [TX.rWithoutHigh, ...groupCells(e.withoutHigh, 'withoutHigh')],
  ]));
  const noData = el('p', 'rnote');
  noData.append(TX.rNoData, daysNode(e.noData.days, 'noData'));
  box.append(noData);
  const fams = e.families.filter((fm) => fm.with.days > 0).map((fm) => [
    el('bdi', 'ltr', fm.label), fig(String(fm.with.days), '', 'fam.' + fm.id + '.days'),
    fig(fm.with.avg === null ? DASH : signed(fm.with.avg), signCls(fm.with.avg), 'fam.' + fm.id + '.avg'),
    fig(String(fm.without.days)), fig(fm.without.avg === null ? DASH : signed(fm.without.avg), signCls(fm.without.avg)),
  ]);
  // Only the families met on some trading day of the range.
  if (fams.length) box.append(el('h3', '', TX.rFamilies), table('rfam', [TX.rColEvent, TX.rColWith, TX.rColAvg, TX.rColWithout, TX.rColAvg], fams));
  return box;
}

// ---- The equity curve ----

/** The chart's panel: its title, legend and the box the SVG is drawn into. */
function chartPanel() {
  const box = el('section', 'rpanel');
  box.append(el('h3', '', TX.rCurve));
  const legend = el('div', 'rlegend');
  for (const [cls, label] of [['bal', TX.rCurveBalance], ['perf', TX.rCurvePerf], ['dd', TX.rCurveDrawdown],
    ['zero', TX.rCurveZero], ['cash', TX.rCurveCash]]) {
    const s = el('span');
    s.append(el('i', cls), label);
    legend.append(s);
  }
  const wrap = el('div', 'rchart');
  wrap.id = 'rChart';
  box.append(legend, wrap);
  return box;
}

const SVG = 'http://www.w3.org/2000/svg';
function svgEl(tag, attrs) {
  const node = document.createElementNS(SVG, tag);
  for (const k of Object.keys(attrs)) node.setAttribute(k, attrs[k]);
  return node;
}

const dayN = (key) => Math.round(utcOf(key).getTime() / DAY_MS);
const HEIGHT = 240;
// The left margin is at least PAD.l, and wider when the widest balance label needs it.
const PAD = { l: 70, r: 14, t: 12, b: 26 };
// Room between a balance label and the plot, and from the label to the box's edge.
const LABEL_GAP = 6;
const LABEL_EDGE = 4;

/** A balance on the axis: whole dollars once the span is wide enough that cents say nothing. */
const axisMoney = (v, span) => moneyShort(span >= 100 ? Math.round(v) : v);

/** The widest of the axis labels as the chart's style sets them, in pixels. */
function labelWidth(wrap, labels) {
  const svg = svgEl('svg', { width: 0, height: 0, style: 'position:absolute;visibility:hidden' });
  const g = svgEl('g', { class: 'axis' });
  svg.append(g);
  for (const text of labels) {
    const t = svgEl('text', {});
    t.textContent = text;
    g.append(t);
  }
  wrap.append(svg);
  let w = 0;
  for (const t of g.children) w = Math.max(w, t.getComputedTextLength());
  svg.remove();
  return Math.ceil(w);
}

// The figures the chart was last drawn from, so a resize redraws it alone.
let drawn = null;

/**
 * Draws the curve into its box at the box's width: the balance with cash
 * flows as a line whose cash days step up or down (marked), the balance
 * without them as a thin line, the fall under its running peak shaded, and
 * the level the range opened at. Time runs left to right.
 * @param {ReportFigures} f
 */
export function drawChart(f = drawn) {
  const wrap = $('rChart');
  if (!wrap || !f) return;
  drawn = f;
  // A redraw (a resize) while the chart has the focus keeps it there, on the same day.
  const focused = Boolean(rv.chart) && wrap.contains(document.activeElement);
  const focusedAt = focused ? rv.chart.at : -1;
  const curve = f.curve;
  rv.chart = null;
  rv.tip = -1;
  if (!curve.length) {
    wrap.replaceChildren(el('p', 'rnote', TX.rCurveEmpty));
    return;
  }
  const W = Math.max(280, Math.floor(wrap.clientWidth));
  const H = HEIGHT;
  const n0 = dayN(curve[0].key) - 1;
  const n1 = dayN(curve[curve.length - 1].key);
  let lo = Math.min(f.open.balance, f.open.perfBalance);
  let hi = Math.max(f.open.balance, f.open.perfBalance);
  for (const p of curve) {
    lo = Math.min(lo, p.balance, p.perfBalance, p.cash ? p.balance - p.cash : p.balance);
    hi = Math.max(hi, p.balance, p.peak, p.cash ? p.balance - p.cash : p.balance);
  }
  if (hi - lo < 1e-9) {
    hi += 1;
    lo -= 1;
  }
  const span = hi - lo;
  const labels = { hi: axisMoney(hi, span), lo: axisMoney(lo, span), open: axisMoney(f.open.perfBalance, span) };
  const padL = Math.max(PAD.l, labelWidth(wrap, Object.values(labels)) + LABEL_GAP + LABEL_EDGE);
  const X = (n) => padL + ((n - n0) / Math.max(1, n1 - n0)) * (W - padL - PAD.r);
  const Y = (v) => PAD.t + ((hi - v) / (hi - lo)) * (H - PAD.t - PAD.b);
  const r1 = (v) => Math.round(v * 10) / 10;

  const xs = curve.map((p) => r1(X(dayN(p.key))));
  const ys = curve.map((p) => r1(Y(p.balance)));
  const x0 = r1(X(n0));

  // The fall under the running peak: along the peaks, then back along the balance without cash flows.
  let top = 'M' + x0 + ' ' + r1(Y(f.open.perfBalance));
  let bottom = '';
  curve.forEach((p, i) => {
    top += 'L' + xs[i] + ' ' + r1(Y(p.peak));
    bottom = 'L' + xs[i] + ' ' + r1(Y(p.perfBalance)) + bottom;
  });
  const dd = top + bottom + 'L' + x0 + ' ' + r1(Y(f.open.perfBalance)) + 'Z';

  let perf = 'M' + x0 + ' ' + r1(Y(f.open.perfBalance));
  let bal = 'M' + x0 + ' ' + r1(Y(f.open.balance));
  let steps = '';
  curve.forEach((p, i) => {
    perf += 'L' + xs[i] + ' ' + r1(Y(p.perfBalance));
    if (p.cash) {
      const before = r1(Y(p.balance - p.cash));
      bal += 'L' + xs[i] + ' ' + before;
      // A small bar across the step, where the cash flow moved the balance.
      steps += 'M' + (xs[i] - 4) + ' ' + before + 'H' + (xs[i] + 4) + 'M' + (xs[i] - 4) + ' ' + ys[i] + 'H' + (xs[i] + 4);
    }
    bal += 'L' + xs[i] + ' ' + ys[i];
  });

  const svg = svgEl('svg', { width: W, height: H, viewBox: '0 0 ' + W + ' ' + H, class: curve.length > 90 ? 'dense' : '' });
  svg.setAttribute('role', 'group');
  svg.setAttribute('aria-label', TX.rCurve);
  const zeroY = r1(Y(f.open.perfBalance));
  const axis = svgEl('g', { class: 'axis' });
  for (const [v, text] of [[hi, labels.hi], [lo, labels.lo]]) {
    const t = svgEl('text', { x: padL - LABEL_GAP, y: r1(Y(v)) + 4, 'text-anchor': 'end' });
    t.textContent = text;
    axis.append(t);
  }
  const zl = svgEl('text', { x: padL - LABEL_GAP, y: zeroY + 4, 'text-anchor': 'end', class: 'zt' });
  zl.textContent = labels.open;
  if (Math.abs(Y(hi) - zeroY) > 14 && Math.abs(Y(lo) - zeroY) > 14) axis.append(zl);
  for (const [i, anchor] of [[0, 'start'], [curve.length - 1, 'end']]) {
    const t = svgEl('text', { x: xs[i], y: H - 8, 'text-anchor': anchor });
    t.textContent = curve[i].key;
    axis.append(t);
    if (curve.length === 1) break;
  }
  svg.append(
    svgEl('path', { class: 'dd', d: dd }),
    svgEl('line', { class: 'zero', x1: padL, x2: W - PAD.r, y1: zeroY, y2: zeroY }),
    axis,
    svgEl('path', { class: 'perf', d: perf }),
    svgEl('path', { class: 'bal', d: bal }),
  );
  if (steps) svg.append(svgEl('path', { class: 'cashmark', d: steps }));
  // Every day's point as one path of dots (a zero-length stroke with round
  // caps per day): thousands of elements on a long range would cost more than
  // the rest of the drawing. The pointer and the keys pick a day by its index;
  // one circle marks the day picked.
  let dots = '';
  for (let i = 0; i < xs.length; i++) dots += 'M' + xs[i] + ' ' + ys[i] + 'h0';
  svg.append(svgEl('path', { class: 'dots', d: dots }), svgEl('circle', { class: 'cur', r: 4.5, cx: -99, cy: -99 }));
  svg.setAttribute('tabindex', '0');
  svg.setAttribute('aria-describedby', 'rTip');
  const tip = el('div', 'rtip');
  tip.id = 'rTip';
  tip.setAttribute('role', 'status');
  tip.hidden = true;
  wrap.replaceChildren(svg, tip);
  rv.chart = { xs: xs, ys: ys, curve: curve, at: curve.length - 1 };
  if (focused) {
    svg.focus({ preventScroll: true });
    showTip(Math.min(focusedAt, curve.length - 1));
  }
}

/** Shows the tip of the curve's day `i` (or hides it for -1), and marks the day. */
function showTip(i) {
  const ch = rv.chart;
  const tip = $('rTip');
  if (!ch || !tip || i === rv.tip) return;
  const mark = $('rChart').querySelector('circle.cur');
  rv.tip = i;
  if (i < 0) {
    tip.hidden = true;
    mark.setAttribute('cx', -99);
    mark.setAttribute('cy', -99);
    return;
  }
  ch.at = i;
  mark.setAttribute('cx', ch.xs[i]);
  mark.setAttribute('cy', ch.ys[i]);
  const p = ch.curve[i];
  const dt = utcOf(p.key);
  const line = (label, text, cls) => {
    const d = el('div', 'tl');
    d.append(label, fig(text, cls));
    return d;
  };
  tip.replaceChildren(el('div', 'tt', dayName(p.key)), el('div', 'tg', p.key + ' – ' + GM[dt.getUTCMonth()]),
    line(TX.rTipNet, p.net === null ? DASH : signed(p.net), signCls(p.net)));
  if (p.cash !== null) tip.append(line(TX.rTipCash, signed(p.cash), ''));
  tip.append(line(TX.rTipBalance, money(p.balance), ''));
  tip.dataset.k = p.key;
  tip.hidden = false;
  const w = $('rChart').clientWidth;
  const tw = tip.offsetWidth;
  const left = Math.min(Math.max(0, ch.xs[i] - tw / 2), Math.max(0, w - tw));
  tip.style.left = left + 'px';
  tip.style.top = Math.max(0, ch.ys[i] - tip.offsetHeight - 12) + 'px';
}

/** The index of the curve day nearest a horizontal position in the chart. */
function nearest(x) {
  const xs = rv.chart.xs;
  let lo = 0;
  let hi = xs.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (xs[mid] < x) lo = mid + 1;
    else hi = mid;
  }
  return lo > 0 && x - xs[lo - 1] < xs[lo] - x ? lo - 1 : lo;
}

const chartFocused = () => Boolean($('rChart')) && $('rChart').contains(document.activeElement);

/** The pointer over the chart shows the nearest day; elsewhere the tip goes, unless the chart has the focus. */
export function reportPointer(e) {
  if (!rv.chart) return;
  const svg = e.target.closest && e.target.closest('#rChart svg');
  if (svg) showTip(nearest(e.clientX - svg.getBoundingClientRect().left));
  else if (!chartFocused()) showTip(-1);
}

/** The pointer leaving the chart hides the tip, unless the chart has the focus. */
export function reportPointerOut(e) {
  if (!rv.chart || !e.target.closest || !e.target.closest('#rChart')) return;
  if (e.relatedTarget && $('rChart').contains(e.relatedTarget)) return;
  if (!chartFocused()) showTip(-1);
}

/** The chart taking the focus shows its picked day (the last at first); losing it hides the tip. */
export function reportFocus(e) {
  if (!rv.chart || !e.target.closest || !e.target.closest('#rChart svg')) return;
  if (e.type === 'focusin') showTip(rv.chart.at);
  else showTip(-1);
}

/** Keys on the chart: the arrows step a day back or on (left is earlier), Home / End go to the ends. */
export function reportKey(e) {
  if (!rv.chart || !e.target.closest || !e.target.closest('#rChart svg') || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const i = rv.chart.at;
  const last = rv.chart.curve.length - 1;
  const to = { ArrowLeft: i - 1, ArrowRight: i + 1, ArrowDown: i - 1, ArrowUp: i + 1, Home: 0, End: last }[e.key];
  if (to === undefined) return;
  e.preventDefault();
  showTip(Math.min(Math.max(0, to), last));
}

/** Clicks in the report: a range, the back button, or a day to open in the month view. */
export function reportClick(e) {
  const b = e.target.closest('button');
  if (!b) return;
  if (b.dataset.r) {
    if (b.dataset.r !== rv.range) {
      rv.range = b.dataset.r;
      renderReport();
    }
  } else if (b.dataset.act === 'back') {
    closeReport();
  } else if (b.dataset.k) {
    const key = b.dataset.k;
    closeReport();
    act.select(key);
  }
}

// The frame a resize redraw waits for, so a drag of the window edge draws once a frame.
let resizeFrame = 0;

/** A resize redraws the curve at the new width. */
export function reportResize() {
  if (!rv.open || resizeFrame) return;
  resizeFrame = requestAnimationFrame(() => {
    resizeFrame = 0;
    if (rv.open) drawChart();
  });
}
