// The journal as CSV: the byte-order mark and CRLF rows a spreadsheet needs,
// cells quoted as RFC 4180 asks, formula-like notes neutralised, the net the
// app counts, the cash column only when some day has a cash flow, and stored
// documents with damaged members read as nothing. The file is read back with
// a small RFC 4180 parser, so quoting faults show as wrong cells.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { journalCsv, textCell } from '../../page/js/csv.js';

/** RFC 4180 rows of a CSV text (without its byte-order mark). */
function parseCsv(text) {
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"' && cell === '') quoted = true;
    else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      i++;
    } else cell += c;
  }
  assert.equal(cell + row.join(''), '', 'the text ends with a whole row');
  return rows;
}

const body = (csv) => {
  assert.equal(csv[0], '\uFEFF', 'starts with the byte-order mark');
  return parseCsv(csv.slice(1));
};

describe('journal as CSV', () => {
  test('rows in date order with both dates, the result word, the figures, the text and the screenshot count', () => {
    const rows = body(journalCsv({
      '2026-12-16': { date: '2026-12-16', text: 'line one\nline "two", after', result: 'loss', pnl: -58.44, net: -60.1, imgs: ['a.png', 'b.png'] },
      '2026-03-20': { date: '2026-03-20', text: '', result: 'win', pnl: 120, net: null, imgs: [] },
      '2026-06-01': { date: '2026-06-01', text: 'be day', result: 'be', pnl: 0, net: null, imgs: [] },
    }));
    assert.deepEqual(rows, [
      ['تاریخ', 'تاریخ شمسی', 'نتیجه', 'سود/ضرر ($)', 'خالص ($)', 'یادداشت', 'تعداد عکس'],
      // 20 March 2026 is the last day of the Persian year 1404; the net is the P&L when no net was given.
      ['2026-03-20', '1404/12/29', 'سود', '120', '120', '', '0'],
      ['2026-06-01', '1405/03/11', 'سربه‌سر', '0', '0', 'be day', '0'],
      ['2026-12-16', '1405/09/25', 'ضرر', '-58.44', '-60.1', 'line one\nline "two", after', '2'],
    ]);
  });

  test('the result column is the day\'s class, as the report counts it: its result, else its net\'s sign', () => {
    const rows = body(journalCsv({
      '2026-06-01': { text: '', result: 'be', pnl: 0, net: -6.5, imgs: [] },
      '2026-06-02': { text: '', result: 'win', pnl: 4, net: -3, imgs: [] },
      '2026-06-03': { text: '', result: '', pnl: 25, net: -2, imgs: [] },
      '2026-06-04': { text: '', result: '', pnl: null, net: 0, imgs: [] },
      '2026-06-05': { text: '', result: 'none', pnl: 20, net: null, imgs: [] },
      '2026-06-08': { text: 'note', result: '', pnl: null, net: null, imgs: [] },
    }));
    assert.deepEqual(rows.slice(1).map((r) => [r[0], r[2]]), [
      ['2026-06-01', 'سربه‌سر'], ['2026-06-02', 'سود'], ['2026-06-03', 'ضرر'], ['2026-06-04', 'سربه‌سر'],
      ['2026-06-05', 'بدون ترید'], ['2026-06-08', ''],
    ]);
  });

  test('the cash column appears when a day has a cash flow, and a cash-only day is a row', () => {
    const rows = body(journalCsv({
      '2026-05-04': { text: '', result: '', pnl: null, net: null, cash: 500, imgs: [] },
      '2026-05-05': { text: 'x', result: 'win', pnl: 10, net: 9, imgs: [] },
    }));
    assert.deepEqual(rows.map((r) => r.slice(3, 6)), [['سود/ضرر ($)', 'خالص ($)', 'واریز / برداشت ($)'], ['', '', '500'], ['10', '9', '']]);
  });

  test('damaged documents: strings, nulls and non-finite figures count as nothing; empty days and other keys are left out', () => {
    const rows = body(journalCsv({
      settings: { startBal: 1000 },
      'not-a-day': { text: 'x' },
      '2026-01-02': { text: null, result: 'odd', pnl: '12', net: Infinity, cash: 'lots', imgs: 'a.png' },
      '2026-01-03': { text: '', result: '', pnl: null, net: null, imgs: [] },
      '2026-01-05': null,
      '2026-01-06': { text: 'kept', result: '', pnl: null, net: null },
    }));
    assert.deepEqual(rows.slice(1).map((r) => [r[0], r[2], r[3], r[4], r[5], r[6]]), [
      ['2026-01-02', '', '', '', '', '0'],
      ['2026-01-06', '', '', '', 'kept', '0'],
    ]);
  });

  test('an empty journal is the head row alone', () => {
    assert.equal(body(journalCsv({})).length, 1);
  });
});

describe('text cells', () => {
  test('formula-like text is neutralised with an apostrophe and quoted; numbers in figure columns stay numbers', () => {
    const cases = [
      ['=HYPERLINK("http://x","y")', `"'=HYPERLINK(""http://x"",""y"")"`],
      ['+1+1', `"'+1+1"`],
      ['-2+3', `"'-2+3"`],
      ['@SUM(A1)', `"'@SUM(A1)"`],
      ['\tcmd', `"'\tcmd"`],
      ['\rcmd', `"'\rcmd"`],
      ['plain', 'plain'],
      ['a, b', '"a, b"'],
      ['say "hi"', '"say ""hi"""'],
      ['ok = fine', 'ok = fine'],
    ];
    for (const [text, want] of cases) assert.equal(textCell(text), want, JSON.stringify(text));
    const rows = body(journalCsv({ '2026-01-02': { text: '=1+1', result: 'loss', pnl: -5, net: -6, imgs: [] } }));
    assert.deepEqual([rows[1][3], rows[1][4], rows[1][5]], ['-5', '-6', "'=1+1"]);
  });

  test('half a surrogate pair becomes U+FFFD, so the file is UTF-8 the host can write; whole pairs stay', () => {
    const cases = [
      ['a\ud800b', 'a\ufffdb'],
      ['\udc00', '\ufffd'],
      ['cut at the end \ud83d', 'cut at the end \ufffd'],
      ['\ude00\ud83d reversed', '\ufffd\ufffd reversed'],
      ['\ud83d\ude00 whole', '\ud83d\ude00 whole'],
      ['=\udbff', "'=\ufffd"],
    ];
    for (const [text, want] of cases) {
      const rows = body(journalCsv({ '2026-01-02': { text, result: 'win', pnl: 1, net: 1, imgs: [] } }));
      assert.equal(rows[1][5], want, JSON.stringify(text));
    }
    // Any UTF-16 at all: the text survives UTF-8 unchanged, one unit for each unit of the note.
    const anyUnit = fc.integer({ min: 0, max: 0xffff }).map((u) => String.fromCharCode(u));
    fc.assert(fc.property(fc.string({ unit: anyUnit }), (text) => {
      const csv = journalCsv({ '2026-01-02': { text, result: 'win', pnl: 1, net: 1, imgs: [] } });
      assert.equal(Buffer.from(csv, 'utf8').toString('utf8'), csv);
      const cell = body(csv)[1][5];
      assert.equal(cell.length, text.length + (/^[=+\-@\t\r]/.test(text) ? 1 : 0));
    }));
  });

  test('any note reads back as itself, or as itself behind the apostrophe when it looks like a formula', () => {
    fc.assert(fc.property(fc.string({ unit: 'binary' }), (text) => {
      const rows = body(journalCsv({ '2026-01-02': { text: text, result: 'win', pnl: 1, net: 1, imgs: [] } }));
      assert.equal(rows.length, 2);
      assert.equal(rows[1][5], /^[=+\-@\t\r]/.test(text) ? "'" + text : text);
    }));
  });
});
