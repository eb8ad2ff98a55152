// The report's figures in node: performance, commissions, drawdown, streaks,
// weekdays, journal discipline and the balance curve over a range of the
// journal, cash flows kept out of performance, damaged documents read as
// nothing; the news effect by the user's own day and its finding.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import esbuild from 'esbuild';
import fc from 'fast-check';
import { EVENT_FAMILIES, familiesOf, newsEffect, reportFigures, strongestFinding } from '../../page/js/report.js';
import { dayClass, journalTotals, netOf } from '../../page/js/money.js';
import { loadPageScript } from './page_script.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const JUNE = { from: '2026-06-01', to: '2026-06-30' };
const LRM = '\u200E';

/** The members of `got` that `want` names. */
const pick = (got, want) => Object.fromEntries(Object.keys(want).map((k) => [k, got[k]]));

/** A journal of days with only a net figure: [key, net] pairs. */
const nets = (pairs) => Object.fromEntries(pairs.map(([key, net]) => [key, { result: '', pnl: net, net: null, text: '' }]));

/** Everything but what cash flows may move: the curve, the balances with cash, the cash line. */
function performance(r) {
  const { curve, open, close, cash, ...rest } = r;
  return { ...rest, open: open.perfBalance, close: close.perfBalance };
}

// A month with every kind of day: commissions typed on some, a result without
// a figure (a win of 0), a net alone, text-only days. 2026-06-01 is a Monday.
const MIXED = {
  '2026-06-01': { result: 'win', pnl: 200, net: 190, text: 'plan' },
  '2026-06-02': { result: 'loss', pnl: -100, net: -104, text: '' },
  '2026-06-03': { result: 'be', pnl: 0, net: null, text: ' \n ' },
  '2026-06-04': { result: '', pnl: null, net: null, text: 'no trade' },
  '2026-06-05': { result: 'win', pnl: 300, net: null, text: 'x' },
  '2026-06-08': { result: 'loss', pnl: -150, net: -156, text: 'y' },
  '2026-06-09': { result: 'none', pnl: null, net: null, text: 'watched' },
  '2026-06-10': { result: '', pnl: null, net: 60 },
  '2026-06-11': { result: 'win', pnl: null, net: null },
};

const wd = (days, net, wins, losses, winRate, avg) => ({ days, net, wins, losses, winRate, avg });
const NO_DAYS = wd(0, 0, 0, 0, null, null);

describe('report figures', () => {
  test('figures of a range', () => {
    const cases = [
      { what: 'an empty journal', journal: {}, start: 1000,
        want: { journalDays: 0, tradingDays: 0, winningDays: 0, losingDays: 0, evenDays: 0, net: 0, winRate: null,
          commissions: { days: 0, amount: 0, pnl: 0, share: null }, grossWin: 0, grossLoss: 0, avgWin: null, avgLoss: null,
          winLossRatio: null, profitFactor: null, expectancy: null, best: null, worst: null, drawdown: null,
          absoluteDrawdown: 0, open: { balance: 1000, perfBalance: 1000 }, close: { balance: 1000, perfBalance: 1000 },
          streaks: { win: { days: 0, fromKey: null, toKey: null }, loss: { days: 0, fromKey: null, toKey: null },
            current: { kind: null, days: 0, fromKey: null } },
          discipline: { textDays: 0, tradingWithoutText: { days: 0, keys: [] } }, curve: [] } },
      { what: 'days on either side of the range only: the earlier one opens the range',
        journal: nets([['2026-05-31', 10], ['2026-07-01', 20]]), start: 1000,
        want: { tradingDays: 0, net: 0, open: { balance: 1010, perfBalance: 1010 }, close: { balance: 1010, perfBalance: 1010 },
          curve: [] } },
      { what: 'one winning day with a commission',
        journal: { '2026-06-03': { result: 'win', pnl: 120, net: 117.5, text: 'breakout' } }, start: 1000,
        want: { journalDays: 1, tradingDays: 1, winningDays: 1, losingDays: 0, evenDays: 0, net: 117.5, winRate: 1,
          commissions: { days: 1, amount: 2.5, pnl: 120, share: 2.5 / 120 }, avgWin: 117.5, avgLoss: null,
          winLossRatio: null, profitFactor: null, expectancy: 117.5,
          best: { key: '2026-06-03', net: 117.5 }, worst: { key: '2026-06-03', net: 117.5 }, drawdown: null,
          curve: [{ key: '2026-06-03', net: 117.5, cash: null, balance: 1117.5, perfBalance: 1117.5, peak: 1117.5 }] } },
      { what: 'only losses: profit factor 0, the best day is the smaller loss',
        journal: { '2026-06-01': { result: 'loss', pnl: -50 }, '2026-06-02': { result: 'loss', pnl: -30, net: -32 } }, start: 1000,
        want: { tradingDays: 2, winningDays: 0, losingDays: 2, net: -82, winRate: 0,
          commissions: { days: 1, amount: 2, pnl: -30, share: 2 / 30 }, grossWin: 0, grossLoss: -82,
          avgWin: null, avgLoss: -41, winLossRatio: null, profitFactor: 0, expectancy: -41,
          best: { key: '2026-06-02', net: -32 }, worst: { key: '2026-06-01', net: -50 },
          drawdown: { amount: 82, share: 0.082, peak: 1000, peakKey: null, trough: 918, troughKey: '2026-06-02',
            recovered: false, recoveryKey: null, days: 2 },
          absoluteDrawdown: 82,
          streaks: { win: { days: 0, fromKey: null, toKey: null }, loss: { days: 2, fromKey: '2026-06-01', toKey: '2026-06-02' },
            current: { kind: 'loss', days: 2, fromKey: '2026-06-01' } } } },
      { what: 'a mixed month with commissions', journal: MIXED, start: 1000,
        want: { journalDays: 9, tradingDays: 7, winningDays: 4, losingDays: 2, evenDays: 1, net: 290, winRate: 4 / 6,
          commissions: { days: 3, amount: 20, pnl: -50, share: 0.4 }, grossWin: 550, grossLoss: -260,
          avgWin: 550 / 4, avgLoss: -130, winLossRatio: 550 / 4 / 130, profitFactor: 550 / 260,
          expectancy: (4 / 6) * (550 / 4) - (2 / 6) * 130,
          best: { key: '2026-06-05', net: 300 }, worst: { key: '2026-06-08', net: -156 },
          drawdown: { amount: 156, share: 156 / 1386, peak: 1386, peakKey: '2026-06-05', trough: 1230,
            troughKey: '2026-06-08', recovered: false, recoveryKey: null, days: 6 },
          absoluteDrawdown: 0,
          streaks: { win: { days: 2, fromKey: '2026-06-10', toKey: '2026-06-11' },
            loss: { days: 1, fromKey: '2026-06-02', toKey: '2026-06-02' }, current: { kind: 'win', days: 2, fromKey: '2026-06-10' } },
          weekdays: [
            { wd: 0, ...wd(2, 34, 1, 1, 0.5, 17) }, { wd: 1, ...wd(1, -104, 0, 1, 0, -104) },
            { wd: 2, ...wd(2, 60, 1, 0, 1, 30) }, { wd: 3, ...wd(1, 0, 1, 0, 1, 0) },
            { wd: 4, ...wd(1, 300, 1, 0, 1, 300) }, { wd: 5, ...NO_DAYS }, { wd: 6, ...NO_DAYS }],
          discipline: { textDays: 5,
            tradingWithoutText: { days: 4, keys: ['2026-06-02', '2026-06-03', '2026-06-10', '2026-06-11'] } },
          close: { balance: 1290, perfBalance: 1290 } } },
      { what: 'each day counts by its result; its net only where it has none, and its money whatever its class',
        journal: {
          '2026-06-01': { result: 'win', pnl: 100, net: 95 },
          '2026-06-02': { result: 'be', pnl: 0, net: -6.5 },            // a flat day's commission
          '2026-06-03': { result: 'win', pnl: 4, net: -3 },             // a win the commission ate
          '2026-06-04': { result: 'loss', pnl: -60, net: -64 },
          '2026-06-05': { result: 'none', pnl: 20 },                    // no trading day, its money still counts
          '2026-06-08': { result: '', pnl: null, net: -10 },            // no result: the net's sign
        }, start: 1000,
        want: { tradingDays: 5, winningDays: 2, losingDays: 2, evenDays: 1, winRate: 0.5, net: 31.5,
          grossWin: 92, grossLoss: -74, avgWin: 46, avgLoss: -37, profitFactor: 92 / 74,
          best: { key: '2026-06-01', net: 95 }, worst: { key: '2026-06-04', net: -64 },
          streaks: { win: { days: 1, fromKey: '2026-06-01', toKey: '2026-06-01' },
            loss: { days: 2, fromKey: '2026-06-04', toKey: '2026-06-08' }, current: { kind: 'loss', days: 2, fromKey: '2026-06-04' } },
          close: { balance: 1031.5, perfBalance: 1031.5 } } },
    ];
    for (const c of cases) {
      const got = reportFigures(c.journal, JUNE, c.start);
      const want = { ...c.want };
      // The expectancy is p x avgWin - (1 - p) x |avgLoss|; the figure is worked out exactly from cents.
      if (typeof want.expectancy === 'number') {
        assert.ok(Math.abs(got.expectancy - want.expectancy) < 1e-9, `${c.what}: expectancy ${got.expectancy}`);
        delete want.expectancy;
      }
      assert.deepEqual(pick(got, want), want, c.what);
    }
  });

  test('commissions: known only where both figures are numbers; their share is of those days\' P&L', () => {
    const cases = [
      { what: 'no day with both figures', journal: nets([['2026-06-01', 100]]), want: { days: 0, amount: 0, pnl: 0, share: null } },
      { what: 'a net typed as text is no net: no commission', journal: { '2026-06-01': { pnl: 100, net: '95' } },
        want: { days: 0, amount: 0, pnl: 0, share: null } },
      { what: 'the P&L of those days sums to zero: no share',
        journal: { '2026-06-01': { pnl: 100, net: 98 }, '2026-06-02': { pnl: -100, net: -103 } },
        want: { days: 2, amount: 5, pnl: 0, share: null } },
      { what: 'a rebate (net above P&L) lowers the commissions',
        journal: { '2026-06-01': { pnl: 100, net: 90 }, '2026-06-02': { pnl: 50, net: 51 } },
        want: { days: 2, amount: 9, pnl: 150, share: 0.06 } },
      { what: 'sums in cents: 0.1 + 0.2 is 0.3',
        journal: { '2026-06-01': { pnl: 10, net: 9.9 }, '2026-06-02': { pnl: 10, net: 9.8 } },
        want: { days: 2, amount: 0.3, pnl: 20, share: 0.015 } },
    ];
    for (const c of cases) assert.deepEqual(reportFigures(c.journal, JUNE, 0).commissions, c.want, c.what);
  });

  test('cash flows move the curve\'s balance and no performance figure', () => {
    const withCash = structuredClone(MIXED);
    withCash['2026-06-01'].cash = 500;
    withCash['2026-06-08'].cash = -200;
    withCash['2026-06-15'] = { cash: 1000 };                   // a day with a deposit and nothing else
    withCash['2026-05-20'] = { pnl: 40, cash: 250 };           // before the range: opens it
    const plain = { ...structuredClone(MIXED), '2026-05-20': { pnl: 40 } };

    const got = reportFigures(withCash, JUNE, 1000);
    const base = reportFigures(plain, JUNE, 1000);
    assert.deepEqual(performance(got), performance(base));
    assert.equal(got.journalDays, 9, 'a cash-only day is no journal day');
    assert.deepEqual(got.cash, { days: 3, deposits: 1500, withdrawals: -200 });
    assert.deepEqual(got.open, { balance: 1290, perfBalance: 1040 });
    assert.deepEqual(got.close, { balance: 2880, perfBalance: 1330 });
    // The days both curves share have the same balance without cash; with cash it is moved by every flow so far.
    const perf = new Map(base.curve.map((p) => [p.key, p.perfBalance]));
    const rows = got.curve.map((p) => [p.key, p.cash, p.balance, p.perfBalance]);
    assert.deepEqual(rows, [
      ['2026-06-01', 500, 1980, 1230], ['2026-06-02', null, 1876, 1126], ['2026-06-03', null, 1876, 1126],
      ['2026-06-04', null, 1876, 1126], ['2026-06-05', null, 2176, 1426], ['2026-06-08', -200, 1820, 1270],
      ['2026-06-09', null, 1820, 1270], ['2026-06-10', null, 1880, 1330], ['2026-06-11', null, 1880, 1330],
      ['2026-06-15', 1000, 2880, 1330],
    ]);
    for (const p of got.curve) if (perf.has(p.key)) assert.equal(p.perfBalance, perf.get(p.key), p.key);
    assert.equal(got.curve.at(-1).peak, 1426, 'the peak is of the balance without cash flows');
  });

  test('stored documents that are damaged count as nothing and never throw', () => {
    const clean = { '2026-06-02': { result: 'loss', pnl: -40, text: 'ok' } };
    // As a stored journal reads: nulls, text, numbers and lists where days belong, figures as
    // text, JSON's way to Infinity, keys that name no day.
    const damaged = JSON.parse(`{
      "2026-06-02": {"result": "loss", "pnl": -40, "text": "ok"},
      "2026-06-01": null,
      "2026-06-03": "a string",
      "2026-06-04": 12,
      "2026-06-05": [1, 2],
      "2026-06-08": {"result": 7, "pnl": "100", "net": "95", "text": 5, "cash": "500", "imgs": "a.jpg"},
      "2026-06-09": {"pnl": 1e300, "cash": -1e300},
      "2026-06-10": {"pnl": 1e999, "net": -1e999, "cash": 1e999},
      "2026-06-00": {"pnl": 1000, "result": "win"},
      "2026-02-30": {"pnl": 1000, "result": "win"},
      "2026-6-1": {"pnl": 1000},
      "__proto__": {"pnl": 1000, "result": "win"}
    }`);
    assert.equal(Object.getPrototypeOf(damaged), Object.prototype, 'the key is an own member, as JSON.parse makes it');

    const want = reportFigures(clean, JUNE, 1000);
    const got = reportFigures(damaged, JUNE, 1000);
    assert.deepEqual(got, want);

    // A journal, range or start balance of the wrong kind.
    const empty = reportFigures({}, JUNE, 1000);
    for (const journal of [null, undefined, 'journal', 42, [], [{ pnl: 5 }]]) {
      assert.deepEqual(reportFigures(journal, JUNE, 1000), empty, String(journal));
    }
    const nothing = { ...reportFigures({}, JUNE, 1000), from: null, to: null };
    for (const range of [null, undefined, 'June', {}, { from: 20260601, to: 20260630 }, { from: '2026-06-01' },
      { from: '2026-06-30', to: '2026-06-01' }, { from: '2026-02-30', to: '2026-03-31' }]) {
      assert.deepEqual(reportFigures(MIXED, range, 1000), nothing, JSON.stringify(range));
    }
    for (const start of [null, undefined, '1000', NaN, Infinity, {}]) {
      const r = reportFigures(nets([['2026-06-01', -100]]), JUNE, start);
      assert.equal(r.startBal, null);
      assert.deepEqual(r.drawdown && [r.drawdown.amount, r.drawdown.share, r.drawdown.peak], [100, null, 0], String(start));
      assert.deepEqual(r.close, { balance: -100, perfBalance: -100 });
    }
  });

  test('maximum drawdown of the balance without cash flows, with and without recovery', () => {
    const dd = (amount, share, peak, peakKey, trough, troughKey, recoveryKey, days) =>
      ({ amount, share, peak, peakKey, trough, troughKey, recovered: recoveryKey !== null, recoveryKey, days });
    const cases = [
      { what: 'recovered: the first day back above the peak ends it',
        journal: nets([['2026-06-01', 100], ['2026-06-02', -300], ['2026-06-04', 100], ['2026-06-08', 250]]), start: 1000,
        want: dd(300, 300 / 1100, 1100, '2026-06-01', 800, '2026-06-02', '2026-06-08', 7), absolute: 200 },
      { what: 'not recovered: it lasts to the curve\'s last day',
        journal: { ...nets([['2026-06-01', 100], ['2026-06-02', -300], ['2026-06-04', 100]]), '2026-06-09': { text: 'x' } },
        start: 1000, want: dd(300, 300 / 1100, 1100, '2026-06-01', 800, '2026-06-02', null, 8), absolute: 200 },
      { what: 'a fall from the opening balance, made by a day before the range; back exactly at it is recovered',
        journal: nets([['2026-05-15', 500], ['2026-06-01', -200], ['2026-06-02', -100], ['2026-06-03', 300]]), start: 1000,
        want: dd(300, 0.2, 1500, null, 1200, '2026-06-02', '2026-06-03', 3), absolute: 300 },
      { what: 'of two falls the larger one, later',
        journal: nets([['2026-06-01', 100], ['2026-06-02', -50], ['2026-06-03', 150], ['2026-06-04', -80], ['2026-06-05', -40]]),
        start: 1000, want: dd(120, 0.1, 1200, '2026-06-03', 1080, '2026-06-05', null, 2), absolute: 0 },
      { what: 'of two equal falls the first',
        journal: nets([['2026-06-01', -100], ['2026-06-02', 100], ['2026-06-03', -100]]), start: 1000,
        want: dd(100, 0.1, 1000, null, 900, '2026-06-01', '2026-06-02', 2), absolute: 100 },
      { what: 'a return to the peak moves the peak\'s day to it',
        journal: nets([['2026-06-01', 100], ['2026-06-02', -50], ['2026-06-03', 50], ['2026-06-04', -200]]), start: 1000,
        want: dd(200, 200 / 1100, 1100, '2026-06-03', 900, '2026-06-04', null, 1), absolute: 100 },
      { what: 'without a start balance: dollars from zero, no share',
        journal: nets([['2026-06-01', 100], ['2026-06-02', -300], ['2026-06-04', 100], ['2026-06-08', 250]]), start: null,
        want: dd(300, null, 100, '2026-06-01', -200, '2026-06-02', '2026-06-08', 7), absolute: 200 },
      { what: 'a peak at zero has no share', journal: nets([['2026-06-01', -100]]), start: 0,
        want: dd(100, null, 0, null, -100, '2026-06-01', null, 1), absolute: 100 },
      { what: 'cash flows make no drawdown: a withdrawal is no fall',
        journal: { ...nets([['2026-06-01', 100]]), '2026-06-02': { cash: -900 }, '2026-06-03': { pnl: 20, cash: 50 } }, start: 1000,
        want: null, absolute: 0 },
      { what: 'gains only', journal: nets([['2026-06-01', 1], ['2026-06-02', 0]]), start: 1000, want: null, absolute: 0 },
    ];
    for (const c of cases) {
      const got = reportFigures(c.journal, JUNE, c.start);
      assert.deepEqual(got.drawdown, c.want, c.what);
      assert.equal(got.absoluteDrawdown, c.absolute, c.what);
    }
  });

  test('streaks run over trading days only, each day by its class; a breakeven day breaks them', () => {
    const W = { result: 'win', pnl: 10 };
    const L = { result: 'loss', pnl: -10 };
    const day = (n) => '2026-06-' + String(n).padStart(2, '0');
    const s = (days, from, to) => ({ days, fromKey: from && day(from), toKey: to && day(to) });
    const cases = [
      { what: 'text, "none" and cash-only days in between do not break a run',
        days: [W, { text: 'flat' }, { result: 'none', text: 'watched' }, W, { cash: 100 }, W],
        win: s(3, 1, 6), loss: s(0, null, null), current: { kind: 'win', days: 3, fromKey: day(1) } },
      { what: 'a breakeven day breaks it', days: [W, W, { result: 'be', pnl: 0 }, W],
        win: s(2, 1, 2), loss: s(0, null, null), current: { kind: 'win', days: 1, fromKey: day(4) } },
      { what: 'a breakeven day breaks it whatever its net', days: [L, { result: 'be', pnl: 0, net: -6.5 }, L],
        win: s(0, null, null), loss: s(1, 1, 1), current: { kind: 'loss', days: 1, fromKey: day(3) } },
      { what: 'a result with no figure counts as that result', days: [W, { result: 'win' }, W],
        win: s(3, 1, 3), loss: s(0, null, null), current: { kind: 'win', days: 3, fromKey: day(1) } },
      { what: 'the result chosen decides, not the net\'s sign', days: [{ result: 'win', pnl: -20 }, L, { result: 'loss', pnl: 0.004 }],
        win: s(1, 1, 1), loss: s(2, 2, 3), current: { kind: 'loss', days: 2, fromKey: day(2) } },
      { what: 'without a result, the net\'s sign', days: [{ pnl: -5 }, { pnl: 10, net: -1 }, { net: 0.004 }, { pnl: 3 }],
        win: s(1, 4, 4), loss: s(2, 1, 2), current: { kind: 'win', days: 1, fromKey: day(4) } },
      { what: 'a loss run ended by a win', days: [L, L, L, W],
        win: s(1, 4, 4), loss: s(3, 1, 3), current: { kind: 'win', days: 1, fromKey: day(4) } },
      { what: 'of equal runs the first is the longest', days: [W, W, L, W, W],
        win: s(2, 1, 2), loss: s(1, 3, 3), current: { kind: 'win', days: 2, fromKey: day(4) } },
      { what: 'the range ends on an even day', days: [W, { pnl: 0 }],
        win: s(1, 1, 1), loss: s(0, null, null), current: { kind: null, days: 0, fromKey: null } },
    ];
    for (const c of cases) {
      const journal = Object.fromEntries(c.days.map((e, i) => [day(i + 1), e]));
      assert.deepEqual(reportFigures(journal, JUNE, 0).streaks, { win: c.win, loss: c.loss, current: c.current }, c.what);
    }
  });

  test('weekdays: Monday first, over years and before 1970', () => {
    const journal = nets([
      ['1969-07-16', -5],    // a Wednesday, 169 days before 1970
      ['2000-01-03', 7],     // a Monday
      ['2024-02-29', 11],    // a Thursday
      ['2026-06-01', -3],    // a Monday
      ['2026-06-06', 2],     // a Saturday
      ['2026-06-07', 0],     // a Sunday
    ]);
    const got = reportFigures(journal, { from: '1969-01-01', to: '2026-12-31' }, 0).weekdays;
    assert.deepEqual(got, [
      { wd: 0, ...wd(2, 4, 1, 1, 0.5, 2) }, { wd: 1, ...NO_DAYS }, { wd: 2, ...wd(1, -5, 0, 1, 0, -5) },
      { wd: 3, ...wd(1, 11, 1, 0, 1, 11) }, { wd: 4, ...NO_DAYS }, { wd: 5, ...wd(1, 2, 1, 0, 1, 2) },
      { wd: 6, ...wd(1, 0, 0, 0, null, 0) },
    ]);
  });

  describe('invariants over random journals', () => {
    const keys = [];
    for (let t = Date.UTC(2026, 4, 20); t <= Date.UTC(2026, 6, 10); t += 86400000) keys.push(new Date(t).toISOString().slice(0, 10));
    const figure = fc.integer({ min: -500000, max: 500000 }).map((c) => c / 100);
    const entry = fc.oneof(
      fc.record({
        result: fc.constantFrom('', 'win', 'loss', 'be', 'none', 7),
        pnl: fc.oneof(figure, fc.constant(null), fc.constant('12')),
        net: fc.oneof(figure, fc.constant(null)),
        text: fc.constantFrom('', ' ', 'note', null),
      }, { requiredKeys: [] }),
      fc.constantFrom(null, 'x', 3, []),
    );
    const journal = fc.dictionary(fc.constantFrom(...keys), entry, { maxKeys: 40 });
    const range = fc.tuple(fc.constantFrom(...keys), fc.constantFrom(...keys)).map(([a, b]) => (a <= b ? { from: a, to: b } : { from: b, to: a }));
    const start = fc.oneof(fc.constant(null), figure);
    const toCents = (v) => Math.round(v * 100);

    test('the weekdays add up to the trading days; the net is every day\'s, as the balance moved', () => {
      fc.assert(fc.property(journal, range, start, (j, r, s) => {
        const got = reportFigures(j, r, s);
        const sum = (k) => got.weekdays.reduce((a, w) => a + w[k], 0);
        assert.equal(sum('days'), got.tradingDays);
        assert.equal(sum('wins'), got.winningDays);
        assert.equal(sum('losses'), got.losingDays);
        assert.equal(got.winningDays + got.losingDays + got.evenDays, got.tradingDays);
        assert.equal(toCents(got.net), toCents(got.close.perfBalance - got.open.perfBalance));
        // What the weekdays leave out of the net: the money of days with no trading ("none", or no result).
        let untraded = 0;
        for (const [key, e] of Object.entries(j)) {
          const cls = dayClass(e);
          if (key >= r.from && key <= r.to && cls !== 'win' && cls !== 'loss' && cls !== 'be') untraded += toCents(netOf(e) || 0);
        }
        assert.equal(toCents(sum('net')) + untraded, toCents(got.net));
      }), { numRuns: 300 });
    });

    test('a range\'s winning and losing days and its net are the month card\'s', () => {
      fc.assert(fc.property(journal, (j) => {
        const got = reportFigures(j, JUNE, 0);
        const card = journalTotals(j, '2026-06-30', 2026, 5);
        assert.deepEqual([got.winningDays, got.losingDays], [card.wins, card.losses]);
        assert.equal(toCents(got.net), toCents(card.sum));
      }), { numRuns: 300 });
    });

    test('cash flows never change a performance figure, and the curve ends at the calendar\'s balance', () => {
      const flows = fc.dictionary(fc.constantFrom(...keys), fc.oneof(figure, fc.constant(null), fc.constant('9')), { maxKeys: 20 });
      fc.assert(fc.property(journal, flows, range, start, (j, cash, r, s) => {
        const moved = structuredClone(j);
        for (const [key, c] of Object.entries(cash)) {
          const e = moved[key];
          if (e && typeof e === 'object' && !Array.isArray(e)) e.cash = c;
          else if (e === undefined && typeof c === 'number') moved[key] = { cash: c };
        }
        const base = reportFigures(j, r, s);
        const got = reportFigures(moved, r, s);
        assert.deepEqual(performance(got), performance(base));
        // Where the calendar's balance stands at the range's end: start + every net + every cash flow up to it.
        const t = journalTotals(moved, r.to, 2026, 5);
        assert.equal(toCents(got.close.balance), toCents((s === null ? 0 : s) + t.upto + t.cashUpto));
        assert.equal(toCents(got.close.perfBalance), toCents((s === null ? 0 : s) + t.upto));
      }), { numRuns: 300 });
    });
  });
});

// ---- News ----

const ev = (d, n, i, t = null) => ({ d, n, t, i, a: null, f: null, p: null, u: null });

describe('event families', () => {
  test('the names the feed gives fall into their families', () => {
    const cases = [
      ['CPI m/m', ['cpi']], ['CPI y/y', ['cpi']], ['Core CPI m/m', ['cpi']], ['core cpi m/m', ['cpi']],
      ['PPI m/m', ['ppi']], ['Core PPI m/m', ['ppi']],
      ['Non-Farm Employment Change', ['nfp']], ['Nonfarm Payrolls', ['nfp']],
      ['ADP Non-Farm Employment Change', []], ['Prelim Nonfarm Productivity q/q', []], ['Prelim Benchmark Payrolls', []],
      ['Unemployment Claims', ['claims']], ['Unemployment Rate', []],
      ['FOMC Statement', ['fomc']], ['Federal Funds Rate', ['fomc']], ['FOMC Press Conference', ['fomc']],
      ['FOMC Economic Projections', ['fomc']], ['FOMC Meeting Minutes', []], ['FOMC Member Waller Speaks', []],
      ['Federal Budget Balance', []],
      ['Fed Chair Powell Speaks', ['fedChair']], [' Fed Chair Powell Speaks ', ['fedChair']],
      ['Fed Chair Powell Testifies', ['fedChair']], ['Fed Chair Speaks', ['fedChair']],
      ['Fed Vice Chair for Supervision Barr Speaks', []], ['Fed Governor Cook Speaks', []],
      ['Advance GDP q/q', ['gdp']], ['Advance GDP Price Index q/q', ['gdp']], ['Final GDP q/q', ['gdp']],
      ['Retail Sales m/m', ['retail']], ['Core Retail Sales m/m', ['retail']],
      ['ISM Manufacturing PMI', ['ism']], ['ISM Services Prices', ['ism']], ['Philly Fed Manufacturing Index', []],
      ['Core PCE Price Index m/m', ['pce']], ['Personal Spending m/m', []],
      ['JOLTS Job Openings', ['jolts']], ['Employment Cost Index q/q', []], ['Crude Oil Inventories', []],
      [null, []], [42, []], [{ toString: () => 'CPI' }, []],
    ];
    const seen = new Set();
    for (const [name, want] of cases) {
      const got = familiesOf(name);
      assert.deepEqual(got, want, String(name));
      got.forEach((id) => seen.add(id));
    }
    // Every family of the table is met by a real name.
    assert.deepEqual([...seen].sort(), EVENT_FAMILIES.map((f) => f.id).sort());
    // A caller cannot change what the next one is told.
    familiesOf('CPI m/m').push('nfp');
    assert.deepEqual(familiesOf('CPI m/m'), ['cpi']);
  });
});

describe('news effect', () => {
  // Untimed events belong to their New York date in every zone.
  const NEWS = {
    '2026-06': { month: '2026-06', updated: 'x', events: [
      ev('2026-06-01', 'Core CPI m/m', 'h'), ev('2026-06-01', 'CPI m/m', 'h'),
      ev('2026-06-02', 'ISM Manufacturing PMI', 'm'),
      ev('2026-06-03', 'ADP Non-Farm Employment Change', 'm'),
      ev('2026-06-04', 'Unemployment Claims', 'h'),
      ev('2026-06-05', 'Non-Farm Employment Change', 'h'),
      null, { n: 'no day', i: 'h' }, { d: '2026-06-08', n: 42, i: 'h', t: null },
    ] },
    // From the weekly export alone: known for one week.
    '2026-07': { month: '2026-07', updated: 'x', covers: [['2026-07-05', '2026-07-11']], events: [
      ev('2026-07-07', 'FOMC Statement', 'h'), ev('2026-07-07', 'Federal Funds Rate', 'h'),
    ] },
    // No August at all; September's document is damaged.
    '2026-09': 'broken',
  };
  const JOURNAL = {
    ...nets([['2026-06-01', -40], ['2026-06-02', 30], ['2026-06-03', 10], ['2026-06-04', -20], ['2026-06-05', 100],
      ['2026-06-08', 5], ['2026-07-01', 70], ['2026-07-07', -60], ['2026-07-08', 15], ['2026-08-03', 25], ['2026-09-01', 1]]),
    '2026-06-09': { text: 'no trade' },
    '2026-07-09': { cash: 500 },
  };
  const RANGE = { from: '2026-06-01', to: '2026-09-30' };

  test('days with high-importance news, without, and with no news data', () => {
    const got = newsEffect(JOURNAL, NEWS, RANGE);
    assert.equal(got.tradingDays, 11);
    assert.deepEqual(got.withHigh, wd(5, -15, 2, 3, 0.4, -3));
    assert.deepEqual(got.withoutHigh, wd(3, 55, 3, 0, 1, 55 / 3));
    assert.deepEqual(got.noData, { days: 3, keys: ['2026-07-01', '2026-08-03', '2026-09-01'] });
  });

  test('by family, sorted by the average day; a day counts once however many of its events match', () => {
    const got = newsEffect(JOURNAL, NEWS, RANGE);
    const rows = got.families.map((f) => [f.id, f.with.days, f.with.net, f.with.avg, f.without.days, f.without.net]);
    assert.deepEqual(rows, [
      ['nfp', 1, 100, 100, 7, -60], ['ism', 1, 30, 30, 7, 10], ['claims', 1, -20, -20, 7, 60],
      ['cpi', 1, -40, -40, 7, 80], ['fomc', 1, -60, -60, 7, 100],
      ['ppi', 0, 0, null, 8, 40], ['fedChair', 0, 0, null, 8, 40], ['gdp', 0, 0, null, 8, 40],
      ['retail', 0, 0, null, 8, 40], ['pce', 0, 0, null, 8, 40], ['jolts', 0, 0, null, 8, 40],
    ]);
    const cpi = got.families.find((f) => f.id === 'cpi');
    assert.equal(cpi.label, 'CPI');
    assert.deepEqual([cpi.without.wins, cpi.without.losses, cpi.without.winRate], [5, 2, 5 / 7]);
  });

  test('news or a journal of the wrong kind counts as no news data', () => {
    for (const news of [null, undefined, 'news', [], { '2026-06': { month: '2026-06' } }]) {
      const got = newsEffect(JOURNAL, news, RANGE);
      assert.equal(got.noData.days, 11, String(news));
      assert.equal(got.withHigh.days + got.withoutHigh.days, 0);
    }
    for (const journal of [null, 'x', [{ pnl: 5 }]]) assert.equal(newsEffect(journal, NEWS, RANGE).tradingDays, 0);
  });

  test('an event falls on the local day of its instant, as on the day panel', () => {
    // 20:00 in New York is 03:30 the next morning in Tehran; a month without a document covers no day.
    const news = {
      '2026-06': { month: '2026-06', updated: 'x', events: [
        ev('2026-06-10', 'Fed Chair Powell Speaks', 'h', '20:00'), ev('2026-06-30', 'CPI m/m', 'h', '21:00')] },
      '2026-07': { month: '2026-07', updated: 'x', events: [] },
    };
    const journal = nets([['2026-06-10', 50], ['2026-06-11', -30], ['2026-06-30', 10], ['2026-07-01', -10]]);
    const noJuly = { '2026-06': news['2026-06'] };
    const range = { from: '2026-06-01', to: '2026-07-31' };
    const cases = [
      { zone: 'Asia/Tehran', news, high: ['2026-06-11', '2026-07-01'], noData: [] },
      { zone: 'America/New_York', news, high: ['2026-06-10', '2026-06-30'], noData: [] },
      { zone: 'Asia/Tehran', news: noJuly, high: ['2026-06-11'], noData: ['2026-07-01'] },
      { zone: 'America/New_York', news: noJuly, high: ['2026-06-10', '2026-06-30'], noData: ['2026-07-01'] },
    ];
    const net = { '2026-06-10': 50, '2026-06-11': -30, '2026-06-30': 10, '2026-07-01': -10 };
    for (const c of cases) {
      const page = loadPageScript({ zone: c.zone });
      const got = JSON.parse(JSON.stringify(page.newsEffect(journal, c.news, range)));
      const what = c.zone + (c.news === noJuly ? ' without July' : '');
      const highNet = c.high.reduce((a, k) => a + net[k], 0);
      assert.deepEqual([got.withHigh.days, got.withHigh.net], [c.high.length, highNet], what);
      assert.deepEqual(got.noData.keys, c.noData, what);
      assert.equal(got.withoutHigh.days, 4 - c.high.length - c.noData.length, what);
      const fed = got.families.find((f) => f.id === 'fedChair');
      assert.equal(fed.with.net, c.zone === 'Asia/Tehran' ? -30 : 50, what);
    }
  });

  test('every trading day is on one side of each comparison or without news data', () => {
    const keys = ['2026-05-30', '2026-05-31', '2026-06-01', '2026-06-02', '2026-06-30', '2026-07-01', '2026-07-06'];
    const event = fc.record({
      d: fc.constantFrom(...keys), n: fc.constantFrom('CPI m/m', 'FOMC Statement', 'Bank Holiday', 'Other'),
      t: fc.constantFrom(null, '08:30', '20:00', '23:30'), i: fc.constantFrom('h', 'm', 'l', 'x'),
    });
    const month = fc.oneof(fc.record({ month: fc.constant('m'), events: fc.array(event, { maxLength: 8 }) }), fc.constant(null));
    const news = fc.record({ '2026-05': month, '2026-06': month, '2026-07': month }, { requiredKeys: [] });
    const journal = fc.dictionary(fc.constantFrom(...keys),
      fc.record({ pnl: fc.oneof(fc.integer({ min: -999, max: 999 }), fc.constant(null)), result: fc.constantFrom('', 'win') }));
    fc.assert(fc.property(journal, news, (j, n) => {
      const got = newsEffect(j, n, { from: '2026-05-01', to: '2026-07-31' });
      const trading = reportFigures(j, { from: '2026-05-01', to: '2026-07-31' }, 0);
      assert.equal(got.tradingDays, trading.tradingDays);
      const sides = [[got.withHigh, got.withoutHigh], ...got.families.map((f) => [f.with, f.without])];
      for (const [a, b] of sides) {
        assert.equal(a.days + b.days + got.noData.days, got.tradingDays);
        assert.equal(Math.round((a.net + b.net) * 100), Math.round((got.withHigh.net + got.withoutHigh.net) * 100));
      }
    }), { numRuns: 200 });
  });
});

describe('strongest finding', () => {
  // Days of June from the 1st, then of August (no news held), each with its net and events.
  function effect(groups) {
    const events = [];
    const journal = {};
    let june = 1;
    let august = 1;
    for (const { count, net, names = [], covered = true } of groups) {
      for (let i = 0; i < count; i++) {
        const key = covered ? `2026-06-${String(june++).padStart(2, '0')}` : `2026-08-${String(august++).padStart(2, '0')}`;
        journal[key] = { pnl: net, result: net > 0 ? 'win' : 'loss' };
        for (const [name, imp] of names) events.push(ev(key, name, imp));
      }
    }
    return newsEffect(journal, { '2026-06': { month: '2026-06', updated: 'x', events } }, { from: '2026-06-01', to: '2026-08-31' });
  }
  const CPI = [['CPI m/m', 'h']];
  const CLAIMS = [['Unemployment Claims', 'h']];
  const QUIET = [['Crude Oil Inventories', 'm']];

  test('the comparison with at least ten days on each side whose averages differ most, or none', () => {
    const cases = [
      { what: 'CPI days against the rest, where high-importance news differs less',
        groups: [{ count: 10, net: -42, names: CPI }, { count: 5, net: 18, names: CLAIMS }, { count: 10, net: 18, names: QUIET }],
        want: `در روزهای CPI میانگین سود/ضرر شما ${LRM}-42$ است و در روزهای دیگر ${LRM}+18$.` },
      { what: 'nine CPI days are too few: the high-importance news is told',
        groups: [{ count: 9, net: -42, names: CPI }, { count: 5, net: 18, names: CLAIMS }, { count: 10, net: 18, names: QUIET }],
        want: `در روزهای دارای خبر مهم میانگین سود/ضرر شما ${LRM}-20.57$ است و در روزهای بدون خبر مهم ${LRM}+18$.` },
      { what: 'thousands grouped, cents kept',
        groups: [{ count: 10, net: 1234.5, names: CPI }, { count: 10, net: -0.25 }],
        want: `در روزهای دارای خبر مهم میانگین سود/ضرر شما ${LRM}+1,234.5$ است و در روزهای بدون خبر مهم ${LRM}-0.25$.` },
      { what: 'too few days on either side', groups: [{ count: 9, net: -42, names: CPI }, { count: 20, net: 18 }], want: null },
      { what: 'days without news data are never counted as days without the news',
        groups: [{ count: 10, net: -42, names: CPI }, { count: 10, net: 18, covered: false }], want: null },
      { what: 'averages equal to the cent tell nothing',
        groups: [{ count: 10, net: 18, names: CPI }, { count: 10, net: 18.001 }], want: null },
    ];
    for (const c of cases) assert.equal(strongestFinding(effect(c.groups)), c.want, c.what);
  });

  test('an effect of the wrong shape has no finding', () => {
    for (const e of [null, undefined, 'x', {}, { withHigh: { days: '10', avg: 1 }, withoutHigh: { days: 10, avg: 2 } },
      { withHigh: { days: 10, avg: null }, withoutHigh: { days: 10, avg: 2 }, families: [null, 5, { label: 3 }] }]) {
      assert.equal(strongestFinding(e), null, JSON.stringify(e));
    }
  });
});

test('the report module imports only pure modules: no state, no document', () => {
  const out = esbuild.buildSync({
    entryPoints: [path.join(root, 'page/js/report.js')], absWorkingDir: root, bundle: true, format: 'esm', write: false,
    metafile: true, logLevel: 'silent', outfile: 'report.js',
  });
  const pure = ['texts', 'dates', 'figures', 'money', 'calendar_cells', 'grid_keys', 'news_rows', 'next_event', 'entry',
    'snapshots', 'report'].map((m) => `page/js/${m}.js`);
  const inputs = Object.keys(out.metafile.inputs);
  assert.ok(inputs.includes('page/js/report.js'));
  assert.deepEqual(inputs.filter((f) => !pure.includes(f)), []);
});
