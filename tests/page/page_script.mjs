// Loads the page script's pure files into a node:vm context, the way the page
// runs them inside its closure, with the time zone, clock and storage under
// control. The view files and the composition step need a document and are
// left out.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { LOGIC } from '../../tools/build_page.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/**
 * @param {{zone?: string, now?: string, storage?: Object<string,string>|null}} options
 * zone null: the browser resolves no time zone. storage null: local storage throws on every use.
 */
export function loadPageScript({ zone = 'Asia/Tehran', now = '2026-06-15T09:00:00Z', storage = {} } = {}) {
  const fixed = new Date(now).getTime();
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(fixed);
      else super(...args);
    }
    static now() { return fixed; }
  }
  // A default formatter resolves to `zone`, as the browser's would for its user.
  const DateTimeFormat = function (locale, options) {
    if (zone === null && !(options && options.timeZone)) return { resolvedOptions: () => ({}) };
    return new Intl.DateTimeFormat(locale, { timeZone: zone, ...(options || {}) });
  };
  const localStorage = storage === null
    ? { getItem() { throw new Error('no storage'); }, setItem() { throw new Error('no storage'); } }
    : { getItem: (k) => (k in storage ? storage[k] : null), setItem: (k, v) => { storage[k] = String(v); } };
  const context = vm.createContext({
    Intl: Object.assign(Object.create(Intl), { DateTimeFormat }),
    Date: FixedDate,
    localStorage,
    document: { getElementById: () => null },
  });
  for (const file of LOGIC) vm.runInContext(fs.readFileSync(path.join(root, file), 'utf8'), context, { filename: file });
  return vm.runInContext(`({
    TZ, WD, WDS, GM, IMP, TX, st, pad, ymd, todayKey, utcOf, nyToDate, eventsFor, jalD, jalMY, jalFull, istHM, saveView,
    readFigure, figureHint, num, netOf, money, moneyShort, journalTotals, balanceFigures, monthFigures,
    monthShape, hasContent, dayCell, monthRange, eventsByDay, gridMove, stripMove,
    emptyText, dayCovered, timeText, eventLink, valuesLine, chipLabel,
    nextHigh, countdownText, nextWhenText,
    entryDoc, withPrompt, resultOfPnl, resultFollowsPnl,
    newsFrom, newestStamp, newsSync, journalFrom, mergeJournal,
  })`, context);
}
