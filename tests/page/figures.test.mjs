// Typed figures in node: what each way of writing a figure is read as, what
// is refused, the hint it gets, and that every stored number the form shows
// reads back as itself.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { figureHint, readFigure } from '../../page/js/figures.js';
import { num } from '../../page/js/money.js';

// Reading a figure does not depend on the zone or the date: the modules as they are.
const page = { figureHint, readFigure, num };
const STORED = 'ثبت می\u200cشود: ';
const UNREADABLE = 'عدد خوانده نشد؛ ذخیره نمی\u200cشود';

describe('reading a typed figure', () => {
  test('each way of writing a figure reads as the number meant', () => {
    const cases = [
      // Comma groups: a comma before whole three-digit groups.
      ['1,250', 1250], ['-1,000', -1000], ['5,000', 5000], ['1,250,000', 1250000], ['12,345.5', 12345.5],
      ['1,234.5', 1234.5],
      // Otherwise a single comma is the decimal mark.
      ['12,5', 12.5], ['1,25', 1.25], ['-12,5', -12.5], ['1,2500', 1.25], ['0,250', 0.25], [',5', 0.5],
      // Persian and Arabic marks and digits.
      ['۳۴۵٫۵۰', 345.5], ['۱٬۲۵۰', 1250], ['۱٬۲۵۰٬۰۰۰٫۵', 1250000.5], ['۱،۲۵۰', 1250], ['٣٤٥٫٥', 345.5],
      ['۱۲,۵', 12.5],
      // The slash between digits as the decimal mark.
      ['345/5', 345.5], ['۳۴۵/۵', 345.5],
      // Currency marks, before or after, with or without a space.
      ['$120', 120], ['120$', 120], ['$ 120', 120], ['۱۲۰ دلار', 120], ['۱۲۰دلار', 120], ['دلار ۱۲۰', 120],
      // Signs.
      ['−120', -120], ['\u2013120', -120], ['۱۲۰-', -120], ['120 -', -120], ['(120)', -120], ['( 1,250 )', -1250],
      ['-$120', -120], ['$-120', -120], ['120$-', -120], ['($120)', -120], ['$(120)', -120], ['(۱۲۰ دلار)', -120],
      ['+120', 120],
      // Invisible marks and whitespace a keyboard or a paste leaves.
      ['\u200f۱۲۰\u200e', 120], ['\u2067-۱۲\u2069', -12], ['\u202b120\u202c', 120], ['1\u200c250', 1250],
      ['\u061c-5', -5], [' \u00a012.5\t', 12.5],
      // Plain figures as they always were.
      ['125', 125], ['-40', -40], ['12.5', 12.5], ['.5', 0.5], ['12.', 12], ['007', 7], ['-0', -0],
      ['1e3', 1000], ['-1e-7', -1e-7],
    ];
    for (const [typed, want] of cases) {
      assert.deepEqual({ ...page.readFigure(typed) }, { value: want, state: 'ok' }, JSON.stringify(typed));
      assert.equal(page.num(typed), want, 'num ' + JSON.stringify(typed));
    }
  });

  test('what is ambiguous or not a figure is unreadable, never guessed', () => {
    const cases = [
      '1.250,50',      // a dot then a comma: a grouping this reader does not use
      '1,25,0',        // groups that are not three digits
      '1,250,00',
      '12,5.3',        // a comma that is neither a group nor the only decimal mark
      '۱٬۲۵',          // an explicit group mark before two digits
      '1.2.3', '1/2/3', '1.5/2',  // two decimal marks
      '1 250',         // a space inside the number
      '12abc', 'abc', 'Infinity', 'NaN', '0x10', '1e999',
      '--120', '-120-', '(-120)', '-(120)', '+-5', '(120)-',  // two signs
      '120+',
      '()', '(', '(120', '-', '+', '$', 'دلار', '$120$', '$120 دلار',
      '/5', '5/', '.', ',', '٫', '٬',
      '۱۲۰ دلارها', 'USD 120',
    ];
    for (const typed of cases) {
      assert.deepEqual({ ...page.readFigure(typed) }, { value: null, state: 'unreadable' }, JSON.stringify(typed));
      assert.equal(page.num(typed), null, 'num ' + JSON.stringify(typed));
    }
  });

  test('nothing typed is empty, not unreadable', () => {
    for (const typed of ['', '   ', '\u200f', '\u200e \u200c', null, undefined]) {
      assert.deepEqual({ ...page.readFigure(typed) }, { value: null, state: 'empty' }, JSON.stringify(typed));
    }
  });

  test('every stored number, as the form shows it, reads back as itself', () => {
    // The form shows a stored figure as String(value); a refusal there would
    // store null at the day's next save.
    fc.assert(fc.property(fc.double({ noNaN: true, noDefaultInfinity: true }), (v) => {
      assert.equal(page.readFigure(String(v)).value, v + 0);
    }), { numRuns: 2000 });
    for (const v of [1e21, -1e21, 1e-7, 5e-324, Number.MAX_VALUE, 0.1 + 0.2]) assert.equal(page.num(String(v)), v);
  });

  test('grouped, signed and marked figures in any digits read as their number', () => {
    const DIGITS = ['0123456789', '۰۱۲۳۴۵۶۷۸۹', '٠١٢٣٤٥٦٧٨٩'];
    const figure = fc.record({
      whole: fc.integer({ min: 0, max: 99999999 }),
      frac: fc.stringMatching(/^[0-9]{0,3}$/),
      group: fc.constantFrom('', ',', '\u066C', '\u060C'),
      point: fc.constantFrom('.', '\u066B', '/'),
      sign: fc.constantFrom('', '-', '\u2212', 'trailing', 'parens'),
      currency: fc.constantFrom('', '$ before', '$ after', ' دلار'),
      digits: fc.constantFrom(...DIGITS),
    });
    fc.assert(fc.property(figure, (f) => {
      let text = String(f.whole);
      if (f.group) text = text.replace(/\B(?=(\d{3})+$)/g, f.group);
      if (f.frac) text += f.point + f.frac;
      text = text.replace(/[0-9]/g, (d) => f.digits[Number(d)]);
      if (f.currency === '$ before') text = '$' + text;
      if (f.currency === '$ after') text += '$';
      if (f.currency === ' دلار') text += ' دلار';
      if (f.sign === 'trailing') text += '-';
      else if (f.sign === 'parens') text = '(' + text + ')';
      else text = f.sign + text;
      const want = Number((f.sign ? '-' : '') + f.whole + (f.frac ? '.' + f.frac : ''));
      assert.equal(page.readFigure(text).value, want, JSON.stringify(text));
    }), { numRuns: 2000 });
  });
});

describe('the hint beside a figure', () => {
  test('plain and empty figures get none', () => {
    for (const typed of ['', '  ', '125', '-40', '12.5', '۱۲۵', '-۱۲.۵', '٠١٢', ' 125 ']) {
      assert.equal(page.figureHint(typed), null, JSON.stringify(typed));
    }
  });

  test('any other reading shows the number stored, with comma groups and all its decimals', () => {
    const cases = [
      ['1,250', '1,250'], ['۱٬۲۵۰', '1,250'], ['12,5', '12.5'], ['۳۴۵٫۵۰', '345.5'], ['345/5', '345.5'],
      ['(120)', '-120'], ['۱۲۰-', '-120'], ['−120', '-120'], ['$120', '120'], ['۱۲۰ دلار', '120'], ['+5', '5'],
      ['1234567,125', '1,234,567.125'], ['.5', '0.5'], ['-0,0', '0'], ['1e3', '1,000'],
    ];
    for (const [typed, figure] of cases) {
      assert.deepEqual({ ...page.figureHint(typed) }, { bad: false, label: STORED, figure }, JSON.stringify(typed));
    }
  });

  test('an unreadable figure gets the warning', () => {
    for (const typed of ['12abc', '1.250,50', '--1', '()']) {
      assert.deepEqual({ ...page.figureHint(typed) }, { bad: true, label: UNREADABLE, figure: '' }, JSON.stringify(typed));
    }
  });
});
