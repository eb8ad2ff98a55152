// The trader's report for a range of days: performance, drawdown, streaks,
// weekdays, journal discipline, the balance curve, and how days with news
// compare with days without. Pure: no DOM and no `st`; callers pass the
// journal, the news, the range and the start balance, so node tests load
// this file as it is.
//
// Rules the figures follow:
// - Stored documents are outside input. A journal entry counts only when it
//   is a plain object filed under a real calendar day ("2026-02-30" counts
//   nowhere); each member is read by its type (a figure as text, NaN or
//   Infinity is no figure), so nothing here can throw on a damaged document.
// - Money is summed in whole cents, each day's figure rounded to the cent as
//   the page shows it: sums are exact, and a day the page shows as 0$ is
//   breakeven. Figures come back in dollars; every rate and share is a
//   fraction from 0 to 1.
// - A day is counted by its class (`dayClass`, as the month card and the
//   calendar count it): its result when it has one, and only without a
//   result its net's sign (`netOf`: net, else P&L), to the cent. A trading
//   day is a winning, losing or breakeven one; a day marked "none", or with
//   neither a result nor a figure, is none. A day with a result but no
//   figure counts as 0 in every sum and average.
// - Money is money whatever the class: the net is every day's of the range
//   (as the month card's total and the curve count it), and a breakeven day
//   whose net is -6.5 lowers it; the winning and losing days' sums and
//   averages are those of the days of that class.
// - Cash flows (`cash`: a deposit above zero, a withdrawal below) are never
//   performance: they move only the curve's `balance`.

import { TX } from './texts.js';
import { DAY_KEY, localDayIndex } from './dates.js';
import { cashOf, dayClass, moneyShort, netOf } from './money.js';
import { dayCovered } from './news_rows.js';

/** A range of days: first and last date key, both included. @typedef {{from: string, to: string}} ReportRange */
/**
 * One point of the balance curve: a day of the range with a journal entry, a
 * day with only a cash flow included.
 * `net` and `cash` are the day's figures (null when it has none); `balance`
 * the closing balance with cash flows, `perfBalance` without them, `peak` the
 * highest `perfBalance` so far (the range's opening balance included).
 * @typedef {{key: string, net: (number|null), cash: (number|null), balance: number, perfBalance: number, peak: number}} CurvePoint
 */
/**
 * The largest fall of the balance without cash flows from a running peak.
 * `peakKey` is the last day the balance stood at the peak before the fall,
 * null when the peak is the balance the range opened with; `troughKey` the
 * first day at the bottom; `recoveryKey` the first day back at the peak, or
 * null. `days` counts calendar days from the peak's day (the day before the
 * range for the opening balance) to the recovery, or while still below to the
 * range's last journal day (a day with only a cash flow is none). `share` is
 * the fall over the peak, null without a start balance or with a peak at or
 * below zero.
 * @typedef {{amount: number, share: (number|null), peak: number, peakKey: (string|null), trough: number,
 *   troughKey: string, recovered: boolean, recoveryKey: (string|null), days: number}} Drawdown
 */
/**
 * A run of winning or losing trading days: the longest is the first met on a
 * tie. Days without trading neither extend nor break a run; a breakeven day
 * breaks it, so the current run (the one the range ends in) is of kind
 * null and 0 days after one.
 * @typedef {{days: number, fromKey: (string|null), toKey: (string|null)}} Streak
 */
/**
 * Trading days of one group and their figures: net in dollars, `avg` the net
 * over the days (null without days), `winRate` winning over winning and
 * losing days (null when there is neither).
 * @typedef {{days: number, net: number, wins: number, losses: number, winRate: (number|null), avg: (number|null)}} DayGroup
 */
/** A weekday's trading days; `wd` 0 = Monday .. 6 = Sunday, as the calendar's columns. @typedef {DayGroup & {wd: number}} WeekdayFigures */
/**
 * @typedef {{
 *   from: (string|null), to: (string|null), startBal: (number|null),
 *   journalDays: number, tradingDays: number, winningDays: number, losingDays: number, evenDays: number,
 *   net: number, winRate: (number|null),
 *   commissions: {days: number, amount: number, pnl: number, share: (number|null)},
 *   grossWin: number, grossLoss: number, avgWin: (number|null), avgLoss: (number|null),
 *   winLossRatio: (number|null), profitFactor: (number|null), expectancy: (number|null),
 *   best: ({key: string, net: number}|null), worst: ({key: string, net: number}|null),
 *   open: {balance: number, perfBalance: number}, close: {balance: number, perfBalance: number},
 *   drawdown: (Drawdown|null), absoluteDrawdown: number,
 *   streaks: {win: Streak, loss: Streak, current: {kind: ('win'|'loss'|null), days: number, fromKey: (string|null)}},
 *   weekdays: WeekdayFigures[],
 *   discipline: {textDays: number, tradingWithoutText: {days: number, keys: string[]}},
 *   cash: {days: number, deposits: number, withdrawals: number},
 *   curve: CurvePoint[]
 * }} ReportFigures
 */

/** A finite number as whole cents, rounded as the page shows money; null when it is too large to sum exactly. */
function cents(v) {
  const x = v * 100;
  let c = Math.round(x);
  // Near a half cent the product's own rounding could tip it: there, as the
  // page does, toFixed rounds the exact decimal value half away from zero.
  // Elsewhere the plain rounding gives the same and costs far less.
  if (Math.abs(Math.abs(x - c) - 0.5) < 1e-6 || Math.abs(x) >= 1e9) c = Math.round(Number(v.toFixed(2)) * 100);
  c += 0;  // no negative zero
  return Number.isSafeInteger(c) ? c : null;
}

const isFigure = (v) => typeof v === 'number' && Number.isFinite(v);
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/**
 * Days since 1970-01-01 of a date key (proleptic Gregorian calendar), or null
 * when it names no real calendar day. Plain arithmetic: a Date per key would
 * cost more than the rest of the report.
 */
function dayNumber(key) {
  if (typeof key !== 'string' || !DAY_KEY.test(key)) return null;
  const y = Number(key.slice(0, 4));
  const m = Number(key.slice(5, 7));
  const d = Number(key.slice(8, 10));
  const leap = y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0);
  if (m < 1 || m > 12 || d < 1 || d > (m === 2 && leap ? 29 : MONTH_DAYS[m - 1])) return null;
  // Counted from 1 March, so that the leap day ends the year.
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const doy = Math.floor((153 * ((m + 9) % 12) + 2) / 5) + d - 1;
  return era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
}

/** Whether a date key names a real calendar day (2026-02-30 and 9999-99-99 have the shape only). */
export const isDayKey = (key) => dayNumber(key) !== null;

/**
 * One journal day as the report reads it; figures in cents.
 * `cls` is the day's class (`dayClass`).
 * @typedef {{key: string, n: number, net: (number|null), pnl: (number|null), fee: (number|null),
 *   cash: (number|null), cls: ('win'|'loss'|'be'|'none'|null), trading: boolean, text: boolean, journal: boolean}} ReportDay
 */

/**
 * A journal day holds a text, a result, a figure or a screenshot, each of its
 * kind; a day with a cash flow and nothing else is no journal day, as on the
 * calendar. An entry with neither (nothing in it reads) is passed over.
 * @returns {ReportDay|null}
 */
function readDay(key, n, v) {
  if (!isRecord(v)) return null;
  const figure = netOf(v);
  const net = figure === null ? null : cents(figure);
  const pnl = isFigure(v.pnl) ? cents(v.pnl) : null;
  // A commission is known only where both the P&L and the net were typed.
  const fee = isFigure(v.net) && net !== null && pnl !== null ? pnl - net : null;
  const result = v.result;
  const cashFlow = cashOf(v);
  const cash = cashFlow === null ? null : cents(cashFlow);
  const text = typeof v.text === 'string' ? v.text : '';
  const journal = text !== '' || (typeof result === 'string' && result !== '') || net !== null ||
    (Array.isArray(v.imgs) && v.imgs.length > 0);
  if (!journal && cash === null) return null;
  const cls = dayClass(v);
  return {
    key: key,
    n: n,
    net: net,
    pnl: pnl,
    fee: fee,
    cash: cash,
    cls: cls,
    trading: cls === 'win' || cls === 'loss' || cls === 'be',
    text: text.trim() !== '',
    journal: journal,
  };
}

/**
 * The range's journal days in date order, and the sums of net and cash of
 * every day before it (they make the balance the range opens with). A range
 * whose ends are not both real days, or that ends before it begins, holds no
 * day and has nothing before it (it opens at the start balance).
 * @returns {{from: (string|null), to: (string|null), fromN: number, days: ReportDay[], earlierNet: number, earlierCash: number}}
 */
function journalDays(journal, range) {
  const out = { from: null, to: null, fromN: 0, days: [], earlierNet: 0, earlierCash: 0 };
  const from = isRecord(range) ? range.from : null;
  const to = isRecord(range) ? range.to : null;
  const fromN = dayNumber(from);
  if (fromN === null || dayNumber(to) === null || from > to) return out;
  Object.assign(out, { from: from, to: to, fromN: fromN });
  if (!isRecord(journal)) return out;
  for (const key of Object.keys(journal)) {
    if (key > to) continue;
    const n = dayNumber(key);
    if (n === null) continue;
    const day = readDay(key, n, journal[key]);
    if (!day) continue;
    if (key >= from) out.days.push(day);
    else {
      out.earlierNet += day.net || 0;
      out.earlierCash += day.cash || 0;
    }
  }
  out.days.sort((a, b) => a.n - b.n);
  return out;
}

/** The sums of a group of trading days, in cents. */
const newGroup = () => ({ days: 0, net: 0, wins: 0, losses: 0 });

/** Adds a trading day to a group, counted by its class. */
function addDay(g, day) {
  g.days++;
  g.net += day.net || 0;
  if (day.cls === 'win') g.wins++;
  else if (day.cls === 'loss') g.losses++;
}

/** @returns {DayGroup} */
function groupFigures(g) {
  return {
    days: g.days,
    net: g.net / 100,
    wins: g.wins,
    losses: g.losses,
    winRate: g.wins + g.losses ? g.wins / (g.wins + g.losses) : null,
    avg: g.days ? g.net / (g.days * 100) : null,
  };
}

/**
 * Every figure of the report for a range of the journal.
 * @param {Object<string, JournalEntry>} journal date key to entry (outside input)
 * @param {ReportRange} range
 * @param {*} startBal the start balance; anything but a finite number means none: the balances are then
 *   counted from 0 and the drawdown's share is null
 * @returns {ReportFigures}
 */
export function reportFigures(journal, range, startBal) {
  const read = journalDays(journal, range);
  const start = isFigure(startBal) ? cents(startBal) : null;
  let perf = (start === null ? 0 : start) + read.earlierNet;
  let bal = perf + read.earlierCash;
  const openPerf = perf;
  const open = { balance: bal / 100, perfBalance: perf / 100 };

  const all = newGroup();
  // Every day's net, in trading or not: the range's performance.
  let rangeNet = 0;
  const weekdays = [0, 1, 2, 3, 4, 5, 6].map(newGroup);
  let grossWin = 0;
  let grossLoss = 0;
  let best = null;
  let worst = null;
  const fees = { days: 0, amount: 0, pnl: 0 };
  const cash = { days: 0, deposits: 0, withdrawals: 0 };
  let journalCount = 0;
  let textDays = 0;
  const untold = [];
  let run = { kind: null, days: 0, fromKey: null };
  const longest = { win: { days: 0, fromKey: null, toKey: null }, loss: { days: 0, fromKey: null, toKey: null } };
  // The curve and its drawdown, in cents.
  const curve = [];
  const perfs = [];
  let peak = perf;
  let peakKey = null;
  let low = perf;
  let fall = null;
  let lastN = read.fromN - 1;

  for (const day of read.days) {
    if (day.journal) journalCount++;
    if (day.text) textDays++;
    rangeNet += day.net || 0;
    if (day.fee !== null) {
      fees.days++;
      fees.amount += day.fee;
      fees.pnl += day.pnl;
    }
    if (day.cash) {
      cash.days++;
      if (day.cash > 0) cash.deposits += day.cash;
      else cash.withdrawals += day.cash;
    }
    if (day.trading) {
      addDay(all, day);
      addDay(weekdays[(((day.n + 3) % 7) + 7) % 7], day);  // 1970-01-01 was a Thursday (3)
      if (!day.text) untold.push(day.key);
      if (day.cls === 'win') grossWin += day.net || 0;
      else if (day.cls === 'loss') grossLoss += day.net || 0;
      if (day.net !== null) {
        // The first met on a tie.
        if (!best || day.net > best.net) best = day;
        if (!worst || day.net < worst.net) worst = day;
      }
      const kind = day.cls === 'win' || day.cls === 'loss' ? day.cls : null;
      if (kind === null) run = { kind: null, days: 0, fromKey: null };
      else if (kind === run.kind) run.days++;
      else run = { kind: kind, days: 1, fromKey: day.key };
      if (kind !== null && run.days > longest[kind].days) {
        longest[kind] = { days: run.days, fromKey: run.fromKey, toKey: day.key };
      }
    }

    perf += day.net || 0;
    bal += (day.net || 0) + (day.cash || 0);
    // A day with only a cash flow leaves the balance without cash where it
    // was; it moves neither the peak's day nor how long a fall lasts.
    if (day.journal) {
      if (perf >= peak) {
        peak = perf;
        peakKey = day.key;
      } else if (!fall || peak - perf > fall.amount) {
        fall = { amount: peak - perf, peak: peak, peakKey: peakKey, trough: perf, troughKey: day.key, at: curve.length };
      }
      if (perf < low) low = perf;
      lastN = day.n;
    }
    perfs.push(perf);
    curve.push({ key: day.key, net: day.net === null ? null : day.net / 100, cash: day.cash === null ? null : day.cash / 100,
      balance: bal / 100, perfBalance: perf / 100, peak: peak / 100 });
  }

  let drawdown = null;
  if (fall) {
    let back = -1;
    for (let i = fall.at + 1; i < perfs.length; i++) {
      if (perfs[i] >= fall.peak) {
        back = i;
        break;
      }
    }
    const firstN = fall.peakKey === null ? read.fromN - 1 : dayNumber(fall.peakKey);
    const endN = back >= 0 ? read.days[back].n : lastN;
    drawdown = {
      amount: fall.amount / 100,
      share: start !== null && fall.peak > 0 ? fall.amount / fall.peak : null,
      peak: fall.peak / 100,
      peakKey: fall.peakKey,
      trough: fall.trough / 100,
      troughKey: fall.troughKey,
      recovered: back >= 0,
      recoveryKey: back >= 0 ? read.days[back].key : null,
      days: endN - firstN,
    };
  }

  const wl = all.wins + all.losses;
  const avgWin = all.wins ? grossWin / (all.wins * 100) : null;
  const avgLoss = all.losses ? grossLoss / (all.losses * 100) : null;
  return {
    from: read.from,
    to: read.to,
    startBal: start === null ? null : start / 100,
    journalDays: journalCount,
    tradingDays: all.days,
    winningDays: all.wins,
    losingDays: all.losses,
    evenDays: all.days - wl,
    net: rangeNet / 100,
    winRate: wl ? all.wins / wl : null,
    // Their share: of the P&L of the days that give both figures (what was paid out of what was made there).
    commissions: { days: fees.days, amount: fees.amount / 100, pnl: fees.pnl / 100,
      share: fees.pnl !== 0 ? fees.amount / Math.abs(fees.pnl) : null },
    grossWin: grossWin / 100,
    grossLoss: grossLoss / 100,
    avgWin: avgWin,
    // A negative figure, as the losing days' own.
    avgLoss: avgLoss,
    // Only over losing days that lost money: a loss marked on a day whose net is not below zero has no ratio to give.
    winLossRatio: avgWin !== null && avgLoss !== null && avgLoss < 0 ? avgWin / -avgLoss : null,
    profitFactor: grossLoss < 0 ? grossWin / -grossLoss : null,
    // p x avgWin - (1 - p) x |avgLoss| with p the win rate: the net of the days that won or lost over
    // their number, worked out from the cent sums so that it is exact.
    expectancy: wl ? (grossWin + grossLoss) / (wl * 100) : null,
    best: best && { key: best.key, net: best.net / 100 },
    worst: worst && { key: worst.key, net: worst.net / 100 },
    open: open,
    close: { balance: bal / 100, perfBalance: perf / 100 },
    drawdown: drawdown,
    absoluteDrawdown: low < openPerf ? (openPerf - low) / 100 : 0,
    streaks: { win: longest.win, loss: longest.loss, current: run },
    weekdays: weekdays.map((g, wd) => Object.assign({ wd: wd }, groupFigures(g))),
    discipline: { textDays: textDays, tradingWithoutText: { days: untold.length, keys: untold } },
    cash: { days: cash.days, deposits: cash.deposits / 100, withdrawals: cash.withdrawals / 100 },
    curve: curve,
  };
}

// ---- News ----

/**
 * The families of US events a trader watches, each matched on the event's
 * name, case aside. One table: the news effect and its finding read only this.
 * `except` names what looks alike but is another release (ADP's estimate is
 * not the jobs report; FOMC members and the minutes are not the decision).
 * @type {ReadonlyArray<{id: string, label: string, match: RegExp, except?: RegExp}>}
 */
export const EVENT_FAMILIES = Object.freeze([
  { id: 'cpi', label: 'CPI', match: /\bCPI\b/i },
  { id: 'ppi', label: 'PPI', match: /\bPPI\b/i },
  { id: 'nfp', label: 'NFP', match: /\bnon[- ]?farm (employment change|payrolls)\b/i, except: /\bADP\b/i },
  { id: 'claims', label: 'Unemployment Claims', match: /\b(unemployment|jobless) claims\b/i },
  { id: 'fomc', label: 'FOMC', match: /\bFOMC (statement|press conference|economic projections)\b|\bfederal funds rate\b/i },
  { id: 'fedChair', label: 'Fed Chair', match: /\bfed chair(man)?\b/i },
  { id: 'gdp', label: 'GDP', match: /\bGDP\b/i },
  { id: 'retail', label: 'Retail Sales', match: /\bretail sales\b/i },
  { id: 'ism', label: 'ISM', match: /\bISM\b/i },
  { id: 'pce', label: 'PCE', match: /\bPCE\b|\bpersonal consumption expenditures?\b/i },
  { id: 'jolts', label: 'JOLTS', match: /\bJOLTS\b/i },
].map((f) => Object.freeze(f)));

// Families by name, as bits of table positions (room for 31 families): the
// same few hundred names come back day after day. The names are outside
// input, so the memo is emptied when it grows large.
const familyMemo = new Map();

/** The families of a name as a bit mask, bit i for EVENT_FAMILIES[i]. */
function familyBits(name) {
  if (typeof name !== 'string') return 0;
  let bits = familyMemo.get(name);
  if (bits === undefined) {
    bits = 0;
    EVENT_FAMILIES.forEach((f, i) => {
      if (f.match.test(name) && !(f.except && f.except.test(name))) bits |= 1 << i;
    });
    if (familyMemo.size >= 2000) familyMemo.clear();
    familyMemo.set(name, bits);
  }
  return bits;
}

/**
 * The ids of the families an event name belongs to, in table order.
 * @param {*} name
 * @returns {string[]}
 */
export function familiesOf(name) {
  const bits = familyBits(name);
  return EVENT_FAMILIES.filter((f, i) => bits & (1 << i)).map((f) => f.id);
}

/** An event's name: the page's `n`, or a feed row's title or name. */
function eventName(ev) {
  if (typeof ev.n === 'string') return ev.n;
  if (typeof ev.title === 'string') return ev.title;
  return typeof ev.name === 'string' ? ev.name : null;
}

/**
 * @typedef {{
 *   tradingDays: number, withHigh: DayGroup, withoutHigh: DayGroup, noData: {days: number, keys: string[]},
 *   families: Array<{id: string, label: string, with: DayGroup, without: DayGroup}>
 * }} NewsEffect
 */

/**
 * How the range's trading days went with the news and without. Each day
 * takes the events of its own local day (the day panel's rule: a timed event
 * falls on the local day of its instant). A day counts only when a month of
 * the news covers it (`dayCovered`, as the day panel says "not published"),
 * and that month holds a list of events; the other trading days are listed
 * under `noData`, never guessed into either side. A day is on the "with"
 * side of a family when any of its events, of any importance, is of that
 * family, and on its "without" side when it is any other day with news
 * data; `withHigh` holds the days with at least one high-importance event
 * (the news holds US-dollar events only).
 * Families are sorted by the average day of the days with them, highest
 * first; families on no day go last, in table order.
 * @param {Object<string, JournalEntry>} journal
 * @param {Object<string, NewsMonth>} news month key to month (outside input)
 * @param {ReportRange} range
 * @returns {NewsEffect}
 */
export function newsEffect(journal, news, range) {
  const held = isRecord(news) ? news : {};
  const withHigh = newGroup();
  const withoutHigh = newGroup();
  const noData = [];
  const fams = EVENT_FAMILIES.map((f) => ({ f: f, with: newGroup(), without: newGroup() }));
  let trading = 0;
  const byDay = localDayIndex(held);
  for (const day of journalDays(journal, range).days) {
    if (!day.trading) continue;
    trading++;
    const month = held[day.key.slice(0, 7)];
    if (!isRecord(month) || !Array.isArray(month.events) || !dayCovered(held, day.key)) {
      noData.push(day.key);
      continue;
    }
    let high = false;
    let bits = 0;
    for (const ev of byDay.get(day.key) || []) {
      if (ev.i === 'h') high = true;
      bits |= familyBits(eventName(ev));
    }
    addDay(high ? withHigh : withoutHigh, day);
    fams.forEach((g, i) => addDay(bits & (1 << i) ? g.with : g.without, day));
  }
  const families = fams.map((g) => ({ id: g.f.id, label: g.f.label, with: groupFigures(g.with), without: groupFigures(g.without) }));
  // Array sort is stable: equal averages, and families on no day, keep table order.
  families.sort((a, b) => (b.with.avg === null ? -Infinity : b.with.avg) - (a.with.avg === null ? -Infinity : a.with.avg) || 0);
  return {
    tradingDays: trading,
    withHigh: groupFigures(withHigh),
    withoutHigh: groupFigures(withoutHigh),
    noData: { days: noData.length, keys: noData },
    families: families,
  };
}

// The fewest trading days on each side for a comparison to be told.
const FINDING_DAYS = 10;

// Before a signed figure inside Persian text: keeps its sign on the left of
// its digits, as the page's figures read.
const LRM = '\u200E';

/** An average day as the page writes money: "+18$", "-42.5$", "0$". */
function signedMoney(v) {
  return LRM + (Number(v.toFixed(2)) > 0 ? '+' : '') + moneyShort(v);
}

const enough = (g) => isRecord(g) && typeof g.days === 'number' && g.days >= FINDING_DAYS && isFigure(g.avg);

/**
 * The strongest finding of a news effect as one Persian sentence: of the
 * high-importance news and each family with at least ten trading days on each
 * side, the one whose average days differ the most (the first met on a tie,
 * high-importance news first); null when none has enough days, or when the
 * two averages read the same to the cent.
 * @param {NewsEffect} effect
 * @returns {string|null}
 */
export function strongestFinding(effect) {
  if (!isRecord(effect)) return null;
  const sides = [{ text: TX.findingHigh, with: effect.withHigh, without: effect.withoutHigh }];
  if (Array.isArray(effect.families)) {
    for (const f of effect.families) {
      if (isRecord(f) && typeof f.label === 'string') {
        sides.push({ text: TX.findingFamily.replace('{name}', () => f.label), with: f.with, without: f.without });
      }
    }
  }
  let best = null;
  let gap = 0;
  for (const s of sides) {
    if (!enough(s.with) || !enough(s.without)) continue;
    const d = Math.abs(Number(s.with.avg.toFixed(2)) - Number(s.without.avg.toFixed(2)));
    if (d > gap) {
      best = s;
      gap = d;
    }
  }
  if (!best) return null;
  return best.text.replace('{with}', () => signedMoney(best.with.avg)).replace('{without}', () => signedMoney(best.without.avg));
}
