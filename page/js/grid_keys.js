// Where a key press leads in the calendar's day grid and in the month strip.
// Each of the two is one tab stop; these keys move within it. The page runs
// right to left, so the keys follow what the reader sees: the first column
// (Monday) and the first month stand at the right, ArrowRight goes back in
// time and ArrowLeft on. No DOM: the calendar view moves the selection and
// the focus to whatever these return.

import { DAY_KEY, ymd } from './dates.js';
import { monthShape } from './calendar_cells.js';

/**
 * The date key a key press on the day `key` leads to, or null for a key that
 * does not move. ArrowRight / ArrowLeft: the day before / after; ArrowUp /
 * ArrowDown: a week back / on; Home / End: the start / end of the day's row
 * as the grid draws it, weeks from Monday to Sunday and only the month's own
 * days, so Home is the rightmost day of the row (where a Persian reader starts
 * it) and End the leftmost; PageUp / PageDown: the same day number in the
 * month before / after, or that month's last day when it is shorter.
 * @param {string} key a date key
 * @param {string} name the key's name, as KeyboardEvent.key gives it
 * @returns {string|null}
 */
export function gridMove(key, name) {
  const to = gridStep(key, name);
  // The calendar's keys are four-digit years: past either end the key goes nowhere.
  return to !== null && !DAY_KEY.test(to) ? key : to;
}

/** The day a key leads to from `key`, before the year range is checked. */
function gridStep(key, name) {
  const [y, mo, d] = key.split('-').map(Number);
  const m = mo - 1;
  const shifted = (by) => {
    const t = new Date(Date.UTC(y, m, d + by));
    return ymd(t.getUTCFullYear(), t.getUTCMonth(), t.getUTCDate());
  };
  switch (name) {
    case 'ArrowRight': return shifted(-1);
    case 'ArrowLeft': return shifted(1);
    case 'ArrowUp': return shifted(-7);
    case 'ArrowDown': return shifted(7);
    case 'Home':
    case 'End': {
      const wd = (new Date(Date.UTC(y, m, d)).getUTCDay() + 6) % 7;  // Monday = 0
      if (name === 'Home') return ymd(y, m, Math.max(1, d - wd));
      return ymd(y, m, Math.min(monthShape(y, m).days, d + 6 - wd));
    }
    case 'PageUp':
    case 'PageDown': {
      const at = new Date(Date.UTC(y, m + (name === 'PageUp' ? -1 : 1), 1));
      const ty = at.getUTCFullYear();
      const tm = at.getUTCMonth();
      return ymd(ty, tm, Math.min(d, monthShape(ty, tm).days));
    }
    default: return null;
  }
}

/**
 * The month index a key press on month `m` of the strip leads to, or null for
 * a key that does not move. The strip holds one year and does not wrap:
 * ArrowRight / ArrowLeft go to the month before / after and stay put at
 * January / December; Home is January (the strip's right end), End December.
 * @returns {number|null}
 */
export function stripMove(m, name) {
  switch (name) {
    case 'ArrowRight': return Math.max(0, m - 1);
    case 'ArrowLeft': return Math.min(11, m + 1);
    case 'Home': return 0;
    case 'End': return 11;
    default: return null;
  }
}
