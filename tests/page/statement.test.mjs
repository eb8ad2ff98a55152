// MetaTrader statements in node: the bytes as text, the text cut into pieces
// of whole rows, the fixtures' rows read as an account and summed by local
// day (sums worked out by hand), the server clock's rules around both clock
// changes and midnight, refusals that name what is wrong, and what an import
// writes in each mode. The fixtures' rows come from a small reader of the
// fixtures' own plain markup (statement_fixtures.mjs); statement_import.test.mjs
// checks that the page's DOMParser reading gives the same rows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  decodeStatement, planImport, readMoney, readStatement, readTime, rowPieces, statementDays, statementReader,
} from '../../page/js/statement.js';
import { dayMemo, readClock, serverInstant } from '../../page/js/server_clock.js';
import { LANGUAGES, fixtureRows, fixtureText, languageReport, reportBytes } from './statement_fixtures.mjs';

// The user's date key of an instant in a zone.
const zoneDay = (zone) => {
  const f = new Intl.DateTimeFormat('en-CA', { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: zone });
  return dayMemo((at) => f.format(at));
};

const daysOf = (name, { clock = 'ny7', zone = 'Asia/Tehran' } = {}) =>
  statementDays(readStatement(fixtureRows(fixtureText(name))), serverInstant(clock), zoneDay(zone));

/** Days as compact rows: [key, pnl, net, cash]. */
const brief = (days) => days.map((d) => [d.key, d.pnl, d.net, d.cash]);

describe('bytes to text', () => {
  const text = '<tr><td>Сделки 10 000.00</td></tr>';
  const utf16le = (s) => Buffer.from(s, 'utf16le');
  const cases = [
    ['UTF-16 little endian with its mark, as the terminal saves it', Buffer.concat([Buffer.from([0xFF, 0xFE]), utf16le(text)])],
    ['UTF-16 little endian without the mark', utf16le(text)],
    ['UTF-16 big endian with its mark', Buffer.concat([Buffer.from([0xFE, 0xFF]), utf16le(text).swap16()])],
    ['UTF-8 with its mark', Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from(text)])],
    ['UTF-8 re-saved, no mark, no meta', Buffer.from(text)],
    ['UTF-8 whose meta names UTF-16 (a re-saved copy of the meta)', Buffer.from('<meta charset="utf-16">' + text)],
  ];
  for (const [what, bytes] of cases) {
    test(what, () => assert.equal(decodeStatement(new Uint8Array(bytes)).replace(/^<meta[^>]*>/, ''), text));
  }

  test('a meta charset is followed when there is no mark', () => {
    const cp1251 = Buffer.from([...Buffer.from('<meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><td>'), 0xD1, 0xE4, 0xE5, 0xEB, 0xEA, 0xE8]);
    assert.match(decodeStatement(new Uint8Array(cp1251)), /<td>Сделки$/);
  });
});

/** The pieces of a text given in parts of `part` characters. */
async function cut(text, size, part = text.length) {
  async function* parts() {
    for (let at = 0; at < text.length; at += part) yield { text: text.slice(at, at + part), done: Math.min(1, (at + part) / text.length) };
  }
  const pieces = [];
  for await (const p of rowPieces(parts(), size)) pieces.push(p.piece);
  return pieces;
}

describe('text to pieces of whole rows', () => {
  const rows = Array.from({ length: 40 }, (_, i) => `<tr><td>${i}</td></tr>`).join('\n');
  const tricky = '<!-- <tr><td>no</td></tr> --><script>"<tr>"</script><title><tr></title><TR class=x><td>a</td></TR>';
  const text = '<html><body><table>' + rows + tricky + rows + '</table>';

  test('cuts only just before a row, never inside a comment or a script, and loses nothing, whatever parts the text comes in', async () => {
    const once = await cut(text, 50);
    assert.ok(once.length >= 20, 'cut about every 50 characters');
    // Parts that end inside a tag, a comment or a script's closing tag cut the same.
    for (const part of [1, 3, 7, 16, 50, 333]) assert.deepEqual(await cut(text, 50, part), once, 'parts of ' + part);
    assert.equal(once.join(''), text);
    for (const piece of once.slice(1)) assert.match(piece, /^<tr[\s>]/i);
    // No piece begins inside the comment, the script or the title.
    const at = text.indexOf(tricky);
    let from = 0;
    for (const piece of once) {
      assert.ok(from <= at || from >= at + tricky.indexOf('<TR'), 'a cut at ' + from);
      from += piece.length;
    }
  });

  test('a text with no row, an unclosed comment, or a plaintext element is one piece from there', async () => {
    assert.deepEqual(await cut('<p>nothing</p>', 1), ['<p>nothing</p>']);
    const plain = '<tr><td>1</td></tr><tr><td>2</td></tr><plaintext><tr><td>3</td></tr>';
    assert.deepEqual(await cut(plain, 1, 5), ['<tr><td>1</td></tr>', '<tr><td>2</td></tr><plaintext><tr><td>3</td></tr>']);
    const open = '<tr><td>1</td></tr><!-- <tr><td>2</td></tr><tr><td>3</td></tr>';
    assert.deepEqual(await cut(open, 1, 4), ['<tr><td>1</td></tr><!-- <tr><td>2</td></tr><tr><td>3</td></tr>']);
  });

  test('a piece longer than the most a statement\'s rows make is refused before it is parsed, in whatever parts it comes', async () => {
    const row = '<tr><td>1</td></tr>';
    const pieces = async (text, part) => {
      async function* parts() {
        for (let at = 0; at < text.length; at += part) yield { text: text.slice(at, at + part), done: 0 };
      }
      const out = [];
      for await (const p of rowPieces(parts(), 40, 200)) out.push(p.piece);
      return out;
    };
    const long = 'x'.repeat(300);
    const refused = [
      ['no row at all', long],
      ['a row of one long cell', row + '<tr><td>' + long + '</td></tr>' + row],
      ['an unclosed comment', row + '<!--' + long],
      ['a long comment between rows', row + '<!--' + long + '-->' + row],
      ['a plaintext element', row + '<plaintext>' + long],
      ['a long tail after the last row', row + long],
    ];
    for (const [what, text] of refused) {
      for (const part of [7, 64, text.length]) {
        await assert.rejects(pieces(text, part), (err) => err.code === 'not-statement', what + ', parts of ' + part);
      }
    }
    // Rows up to the limit are cut as before.
    const rows = row.repeat(40);
    assert.equal((await pieces(rows, 7)).join(''), rows);
  });
});

describe('cells', () => {
  test('money as the terminal writes it, in exact ten-thousandths', () => {
    const cases = [
      ['10 000.00', 100000000], ['-58.44', -584400], ['1 234 567.89', 12345678900], ['10\u00A0000.00', 100000000],
      ['0.00', 0], ['', 0], ['+5', 50000], ['12.3456', 123456], ['7', 70000],
      ['1,000.00', null], ['10 00.00', null], ['12.34567', null], ['abc', null], ['- 5', null], ['1e3', null],
      ['<b>5</b>', null],
    ];
    for (const [text, want] of cases) assert.equal(readMoney(text), want, JSON.stringify(text));
  });

  test('times with and without seconds; impossible ones do not read', () => {
    assert.equal(readTime('2023.06.23 07:53:00'), Date.UTC(2023, 5, 23, 7, 53));
    assert.equal(readTime('2013.05.06 10:15'), Date.UTC(2013, 4, 6, 10, 15));
    for (const bad of ['2023.02.30 10:00', '2023.13.01 10:00', '2023.06.23 24:00', '2023-06-23 07:53:00', '23.06.2023 07:53', ''])
      assert.equal(readTime(bad), null, bad);
  });
});

describe('the fixtures, summed by day (New York + 7 server, Tehran user)', () => {
  // Worked out by hand from the fixtures' rows; see each day's reason.
  const EUR_DAYS = [
    ['2024-03-01', null, null, 10000],        // deposit 09:00 server = 10:30 Tehran
    ['2024-03-04', 92.1, 86.85, null],        // opening -3.50, partial close -1.75 and +92.10
    ['2024-03-06', -30.6, -35.95, null],      // the rest closed two days after it opened: -1.75 -0.50 -2.40 -30.60; gold opened -0.70
    ['2024-03-07', 96, 95.3, null],           // gold closed 23:30 server (GMT+2) = 01:00 Tehran the next day; the credit row left out
    ['2024-03-08', 0, -1, -1500],             // withdrawal, and an opening commission alone
    ['2024-03-09', -45.25, -46.25, null],     // closed 00:30 server on a Saturday = 02:00 Saturday in Tehran
    ['2024-03-11', 60.4, 49.9, null],         // after the US change (GMT+3): opening -3.50, reversal in/out -7.00 +60.40
    ['2024-03-12', -20, -24.6, null],         // the reversal's other half: -3.50 -1.10 -20.00
  ];
  const RU_DAYS = [
    ['2024-10-31', null, null, 2500],
    ['2024-11-01', 41.2, 37.2, null],
    ['2024-11-04', 0, -2, null],              // after the US autumn change: GMT+2
    ['2024-11-06', -13.45, -16.25, -300],     // closed 23:55 server = 01:25 Tehran; withdrawal at 10:30
  ];
  const MT4_DAYS = [
    ['2025-01-02', null, null, 5000],
    ['2025-01-03', 300, 291.5, null],         // a whole position on its close day: -7.00 -1.50 +300.00
    ['2025-01-06', 100, 96.5, null],          // the partial close
    ['2025-01-08', -50, -54.55, null],        // its rest, closed 23:30 server = 01:00 Tehran: taxes -0.25 count
    ['2025-01-10', null, null, -1000],
    ['2025-01-11', -40, -41.4, null],         // closed 00:10 server on a Saturday
  ];
  const cases = [
    { file: 'mt5-eur.htm', days: EUR_DAYS, facts: { platform: 'mt5', account: '51234567', currency: 'EUR',
      server: 'Fictive-Markets-Server', name: 'Mina Example', company: 'Fictive Markets Ltd', left: { credit: 1 } } },
    { file: 'mt5-eur-utf8.htm', days: EUR_DAYS, facts: { currency: 'EUR', left: { credit: 1 } } },
    { file: 'mt5-ru.htm', days: RU_DAYS, facts: { platform: 'mt5', account: '7654321', currency: 'USD', server: 'Fictive-Live',
      name: 'Иван Пример', company: 'ООО Фиктив Брокер', left: {} } },
    { file: 'mt4-usd.htm', days: MT4_DAYS, facts: { platform: 'mt4', account: '2090123', currency: 'USD', server: null,
      name: 'Arash Sample', left: { 'buy limit': 1, credit: 1 } } },
  ];
  for (const c of cases) {
    test(c.file, () => {
      const statement = readStatement(fixtureRows(fixtureText(c.file)));
      for (const [k, v] of Object.entries(c.facts)) assert.deepEqual(statement[k], v, k);
      assert.deepEqual(brief(daysOf(c.file)), c.days);
    });
  }

  test('the same deals under another clock or in another zone move to their own days', () => {
    // New York user, New York + 7 server: 00:30 Saturday on the server is 17:30 Friday in New York.
    const ny = brief(daysOf('mt5-eur.htm', { zone: 'America/New_York' }));
    assert.deepEqual(ny.find((d) => d[0] === '2024-03-08'), ['2024-03-08', -45.25, -47.25, -1500]);
    assert.equal(ny.find((d) => d[0] === '2024-03-09'), undefined);
    // A UTC server: 23:30 on 03-06 is 03:00 on 03-07 in Tehran, as before; 00:30 on 03-09 is 04:00 on 03-09.
    const utc = brief(daysOf('mt5-eur.htm', { clock: 'utc' }));
    assert.deepEqual(utc.map((d) => d[0]), EUR_DAYS.map((d) => d[0]));
    // A GMT-7 server: the 15:20 close of 01-03 is 22:20 UTC, 01:50 on 01-04 in Tehran.
    const west = brief(daysOf('mt4-usd.htm', { clock: 'fixed:-420' }));
    assert.deepEqual(west.slice(0, 3), [['2025-01-02', null, null, 5000], ['2025-01-04', 300, 291.5, null],
      ['2025-01-06', 100, 96.5, null]]);
  });
});

describe('reports in the terminal\'s languages, as the terminal saves them and re-saved as UTF-8', () => {
  // The deals of languageReport (UTC server, Tehran user); the 05-03 net counts the fee only where the report has the column.
  const days = (fee) => [
    ['2024-05-02', 0, -0.5, 1000],
    ['2024-05-03', 12.3, fee ? 11.5 : 11.6, null],
    ['2024-05-06', -4, -6, null],
    ['2024-05-07', 3, 3, null],
    ['2024-05-08', null, null, -200],
  ];
  for (const l of LANGUAGES) {
    for (const encoding of ['utf-16', 'utf-8']) {
      test(`${l.lang}, ${l.deals.length} columns, ${encoding}`, () => {
        const text = decodeStatement(new Uint8Array(reportBytes(languageReport(l), encoding)));
        const statement = readStatement(fixtureRows(text));
        assert.deepEqual({ platform: statement.platform, account: statement.account, name: statement.name,
          company: statement.company, currency: statement.currency, server: statement.server, left: statement.left },
        { platform: 'mt5', account: l.account, name: l.name, company: l.company, currency: 'USD',
          server: 'Fictive-' + l.lang.toUpperCase(), left: { credit: 1 } });
        assert.deepEqual(brief(statementDays(statement, serverInstant('utc'), zoneDay('Asia/Tehran'))), days(l.deals.length === 14));
      });
    }
  }

  test('a row of names not wholly in English is read by its places, whatever few names are English', () => {
    const rows = (head) => mt5Rows([deal('2024.01.02 10:00:00', 'buy', 'in', '-1.00', '0.00'),
      deal('2024.01.02 12:00:00', 'sell', 'out', '-1.00', '20.00', { fee: '-0.50' })], { head });
    const french = LANGUAGES.find((l) => l.lang === 'fr').deals;
    const cases = [
      ['the French row', french],
      ['an English row with one name of its own', DEALS_HEAD.map((h) => (h === 'Profit' ? 'Result' : h))],
      ['a row whose last name spans two cells', [...DEALS_HEAD.slice(0, 13).map((h) => h + 'x'), 'Comment', '']],
    ];
    for (const [what, head] of cases) {
      assert.deepEqual(brief(statementDays(readStatement(rows(head)), serverInstant('utc'), zoneDay('UTC'))),
        [['2024-01-02', 20, 17.5, null]], what);
    }
    // English names with a column the layouts do not have: read by the names, wherever that column stands.
    for (const [what, at] of [['a column after the comment', 14], ['a column before the time', 0], ['one in the middle', 9]]) {
      const plus = (row, cell) => [...row.slice(0, at), cell, ...row.slice(at)];
      const wide = mt5Rows([deal('2024.01.02 10:00:00', 'buy', 'in', '-1.00', '0.00'),
        deal('2024.01.02 12:00:00', 'sell', 'out', '-1.00', '20.00', { fee: '-0.50' })].map((r) => plus(r, 'x')),
      { head: plus(DEALS_HEAD, 'Reason') });
      assert.deepEqual(brief(statementDays(readStatement(wide), serverInstant('utc'), zoneDay('UTC'))),
        [['2024-01-02', 20, 17.5, null]], what);
    }
    // MT4: "Ticket", "Type" and a few others in English among French names.
    const mt4 = [['Account: 5', 'Name: X', 'Currency: USD'], ['Closed Transactions:'],
      ['Ticket', 'Heure d\'ouverture', 'Type', 'Taille', 'Symbole', 'Prix', 'S / L', 'T / P', 'Heure de clôture', 'Prix', 'Commission',
        'Taxes', 'Swap', 'Profit'],
      ['7', '2025.01.02 10:00', 'buy', '1.00', 'eurusd', '1.0300', '0', '0', '2025.01.02 12:00', '1.0320', '-2.00', '0.00', '-0.50', '20.00']];
    assert.deepEqual(brief(statementDays(readStatement(mt4), serverInstant('utc'), zoneDay('UTC'))), [['2025-01-02', 20, 17.5, null]]);
  });
});

describe('the server clock', () => {
  const at = (rule, wall) => new Date(serverInstant(rule)(Date.UTC(...wall))).toISOString().slice(0, 16);
  test('rules around the US and EU changes, and fixed offsets', () => {
    const cases = [
      // New York + 7: GMT+2 until New York's change at 07:00 UTC on 2024-03-10, then GMT+3.
      ['ny7', [2024, 2, 10, 8, 59], '2024-03-10T06:59'],
      ['ny7', [2024, 2, 10, 10, 0], '2024-03-10T07:00'],
      ['ny7', [2024, 2, 10, 9, 30], '2024-03-10T07:30'],  // skipped on the server: read an hour later
      ['ny7', [2024, 2, 31, 12, 0], '2024-03-31T09:00'],  // the EU change means nothing here
      // Back to GMT+2 at 06:00 UTC on 2024-11-03: the repeated hour reads as its first pass.
      ['ny7', [2024, 10, 3, 8, 30], '2024-11-03T05:30'],
      ['ny7', [2024, 10, 3, 9, 30], '2024-11-03T07:30'],
      ['ny7', [2024, 10, 2, 23, 59], '2024-11-02T20:59'],
      // Before 2007 the US changed on the first Sunday of April.
      ['ny7', [2006, 3, 2, 8, 0], '2006-04-02T06:00'],
      ['ny7', [2006, 3, 2, 11, 0], '2006-04-02T08:00'],
      ['ny7', [2006, 2, 15, 12, 0], '2006-03-15T10:00'],
      // EET/EEST: GMT+3 from 01:00 UTC on the EU's last Sunday of March, New York's change means nothing.
      ['eet', [2024, 2, 10, 10, 0], '2024-03-10T08:00'],
      ['eet', [2024, 2, 31, 2, 59], '2024-03-31T00:59'],
      ['eet', [2024, 2, 31, 4, 0], '2024-03-31T01:00'],
      ['eet', [2024, 9, 27, 3, 30], '2024-10-27T00:30'],
      ['eet', [2024, 9, 27, 4, 30], '2024-10-27T02:30'],
      ['utc', [2024, 6, 1, 0, 0], '2024-07-01T00:00'],
      ['fixed:120', [2024, 6, 1, 0, 0], '2024-06-30T22:00'],
      ['fixed:-330', [2024, 6, 1, 0, 0], '2024-07-01T05:30'],
    ];
    for (const [rule, wall, want] of cases) assert.equal(at(rule, wall), want, rule + ' ' + wall.join(','));
  });

  test('a deal at the server\'s midnight lands on the user\'s day of its instant', () => {
    const rows = mt5Rows([
      deal('2024.06.03 23:59:59', 'sell', 'out', '-1.00', '10.00'),   // GMT+3: 20:59:59 UTC = 00:29:59 Tehran, June 4
      deal('2024.06.04 00:00:00', 'sell', 'out', '-1.00', '20.00'),   // 21:00 UTC = 00:30 Tehran, June 4
      deal('2024.06.04 03:29:00', 'sell', 'out', '0.00', '5.00'),     // 00:29 UTC: still June 4
    ]);
    const statement = readStatement(rows);
    assert.deepEqual(brief(statementDays(statement, serverInstant('ny7'), zoneDay('Asia/Tehran'))),
      [['2024-06-04', 35, 33, null]]);
    assert.deepEqual(brief(statementDays(statement, serverInstant('ny7'), zoneDay('UTC'))),
      [['2024-06-03', 30, 28, null], ['2024-06-04', 5, 5, null]]);
    assert.deepEqual(brief(statementDays(statement, serverInstant('utc'), zoneDay('UTC'))),
      [['2024-06-03', 10, 9, null], ['2024-06-04', 25, 24, null]]);
  });

  test('stored rules are read back, anything else is none', () => {
    for (const ok of ['ny7', 'eet', 'utc', 'fixed:0', 'fixed:-720', 'fixed:840', 'fixed:+180']) assert.ok(readClock(ok), ok);
    assert.equal(readClock('fixed:+180'), 'fixed:180');
    for (const bad of [undefined, null, 3, '', 'NY7', 'fixed:45', 'fixed:900', 'fixed:', 'fixed:1e2', 'local'])
      assert.equal(readClock(bad), null, String(bad));
  });
});

// A small English MT5 table: header block, a deals section, a totals row.
const DEALS_HEAD = ['Time', 'Deal', 'Symbol', 'Type', 'Direction', 'Volume', 'Price', 'Order', 'Commission', 'Fee', 'Swap', 'Profit',
  'Balance', 'Comment'];
/** A row without its cell at `i`. */
const without = (row, i) => row.filter((_, at) => at !== i);
function deal(time, type, direction, commission, profit, more = {}) {
  return [time, more.id || '1', more.symbol || 'EURUSD', type, direction, '0.10', '1.1', '2', commission, more.fee || '0.00',
    more.swap || '0.00', profit, '0.00', more.comment || ''];
}
function mt5Rows(deals, { head = DEALS_HEAD, account = '1001 (USD, Test-Server, demo, Hedge)' } = {}) {
  const span = (text) => [text, ...Array(13).fill('')];
  return [span('Trade History Report'), ['Name:', '', '', '', 'Test', ...Array(9).fill('')],
    ['Account:', '', '', '', account, ...Array(9).fill('')], span('Deals'), head, ...deals,
    ['', '', '', '', '', '', '', '', '-1.00', '0.00', '0.00', '5.00', '100.00', '']];
}

describe('account charges booked apart from the trades', () => {
  test('commissions, charges and taxes lower their day\'s net; an agent\'s commission, interest and credit are left out', () => {
    const rows = mt5Rows([
      deal('2024.01.02 10:00:00', 'buy', 'in', '-1.00', '0.00'),
      deal('2024.01.02 12:00:00', 'sell', 'out', '-1.00', '20.00'),
      // The amount in the Profit column, or in the Commission column: both count.
      deal('2024.01.02 23:59:00', 'daily commission', '', '0.00', '-3.50'),
      deal('2024.01.02 23:59:30', 'Charge', '', '-0.25', ''),
      // A day with a charge and no trade: a P&L of 0 and a net below it.
      deal('2024.01.31 23:59:00', 'monthly commission', '', '0.00', '-10.00'),
      deal('2024.01.31 23:59:00', 'tax', '', '0.00', '-1.10'),
      deal('2024.01.31 23:59:00', 'commission', '', '0.00', '-0.40'),
      deal('2024.02.01 09:00:00', 'daily agent commission', '', '0.00', '7.00'),
      deal('2024.02.01 09:00:00', 'interest', '', '0.00', '2.00'),
      deal('2024.02.01 09:00:00', 'credit', '', '0.00', '50.00'),
    ]);
    const statement = readStatement(rows);
    assert.deepEqual(brief(statementDays(statement, serverInstant('utc'), zoneDay('UTC'))),
      [['2024-01-02', 20, 14.25, null], ['2024-01-31', 0, -11.5, null]]);
    assert.deepEqual(statement.left, { 'daily agent commission': 1, interest: 1, credit: 1 });
  });

  test('a charge whose amount or time does not read is refused with its row', () => {
    const cases = [
      [deal('2024.01.02 23:59:00', 'charge', '', '0.00', 'ten'), { code: 'bad-number', column: 'Profit', row: 6 }],
      [deal('2024.13.02 23:59:00', 'daily commission', '', '0.00', '-5.00'), { code: 'bad-time', column: 'Time', row: 6 }],
      [deal('2024.01.02 25:59:00', 'tax', '', '0.00', '-5.00'), { code: 'bad-time', column: 'Time', row: 6 }],
    ];
    for (const [row, want] of cases) {
      assert.throws(() => readStatement(mt5Rows([row])),
        (e) => e.code === want.code && e.column === want.column && e.row === want.row, JSON.stringify(row));
    }
  });

  test('deals that come to nothing make no day, so importing them writes nothing, now or again', () => {
    const rows = mt5Rows([
      deal('2024.01.07 00:00:00', 'charge', '', '0.00', '0.00'),
      deal('2024.01.07 00:00:00', 'daily commission', '', '', ''),
      deal('2024.01.08 10:00:00', 'buy', 'in', '0.00', '0.00'),
      deal('2024.01.09 10:00:00', 'sell', 'out', '-1.00', '8.00'),
    ]);
    const days = statementDays(readStatement(rows), serverInstant('utc'), zoneDay('UTC'));
    assert.deepEqual(brief(days), [['2024-01-09', 8, 7, null]]);
    const journal = { '2024-01-07': { text: 'Sunday: no trading', result: '', pnl: null } };
    for (const mode of ['fill', 'overwrite']) {
      const once = planImport(days, journal, mode, 'T1').filter((d) => d.record);
      assert.deepEqual(once.map((d) => d.key), ['2024-01-09']);
      const after = { ...journal, [once[0].key]: once[0].record };
      assert.deepEqual(planImport(days, after, mode, 'T2').filter((d) => d.record), []);
    }
  });
});

describe('refusals name what is wrong', () => {
  const cases = [
    ['a page that is no statement', [['Hello'], ['a', 'b', 'c']], { code: 'not-statement' }],
    ['an MT5 header without deals', mt5Rows([]).slice(0, 3), { code: 'no-deals' }],
    ['an MT4 header without closed transactions', [['Account: 5', 'Name: X', 'Currency: USD'], ['Open Trades:']], { code: 'no-deals' }],
    ['an English deals table without Profit', mt5Rows([without(deal('2024.01.02 10:00:00', 'buy', 'in', '0', '0'), 11)],
      { head: without(DEALS_HEAD, 11) }), { code: 'no-column', column: 'Profit', row: 5, found: without(DEALS_HEAD, 11) }],
    ['a localised table of 12 columns', mt5Rows([deal('2024.01.02 10:00:00', 'buy', 'in', '0', '0').slice(0, 12)],
      { head: DEALS_HEAD.slice(0, 12).map((h) => h + 'x') }), { code: 'columns', row: 5, found: DEALS_HEAD.slice(0, 12).map((h) => h + 'x') }],
    ['a localised table of 15 columns', mt5Rows([[...deal('2024.01.02 10:00:00', 'buy', 'in', '0', '0'), '']],
      { head: [...DEALS_HEAD, 'Cost'].map((h) => h + 'x') }), { code: 'columns', row: 5, found: [...DEALS_HEAD, 'Cost'].map((h) => h + 'x') }],
    // 14 columns, but no Fee and a shown Cost column last: by its places the
    // balance would be the comment, which is no number.
    ['a localised table whose places do not fit its rows', mt5Rows([[...without(deal('2024.01.02 10:00:00', 'buy', 'in', '-1.00', '0'), 9), '-0.35']],
      { head: [...without(DEALS_HEAD, 9), 'Cost'].map((h) => h + 'x') }),
      { code: 'shape', row: 6, column: 'Commentx', text: '', found: [...without(DEALS_HEAD, 9), 'Cost'].map((h) => h + 'x') }],
    ['a localised table whose deal has no volume where its places say', mt5Rows([deal('2024.01.02 10:00:00', 'buy', 'in', '0', '0')]
      .map((r) => r.map((c, i) => (i === 5 ? 'EURUSD' : c))), { head: DEALS_HEAD.map((h) => h + 'x') }),
      { code: 'shape', row: 6, column: 'Volumex', text: 'EURUSD' }],
    ['a profit that does not read', mt5Rows([deal('2024.01.02 10:00:00', 'buy', 'in', '0', '0'),
      deal('2024.01.02 11:00:00', 'sell', 'out', '-1.00', '12,50')]), { code: 'bad-number', column: 'Profit', row: 7, text: '12,50' }],
    ['a commission with markup in it', mt5Rows([deal('2024.01.02 11:00:00', 'sell', 'out', '<b>1</b>', '1')]),
      { code: 'bad-number', column: 'Commission', row: 6, text: '<b>1</b>' }],
    ['a deposit without its amount', mt5Rows([deal('2024.01.02 11:00:00', 'balance', '', '', '')]),
      { code: 'bad-number', column: 'Profit', row: 6 }],
    ['a deal whose time does not read', mt5Rows([deal('2024.01.32 11:00:00', 'sell', 'out', '0', '1')]),
      { code: 'bad-time', column: 'Time', row: 6, text: '2024.01.32 11:00:00' }],
    ['an MT4 trade without its close time', [['Account: 5', 'Name: X', 'Currency: USD'], ['Closed Transactions:'],
      ['Ticket', 'Open Time', 'Type', 'Size', 'Item', 'Price', 'S / L', 'T / P', 'Close Time', 'Price', 'Commission', 'Taxes', 'Swap', 'Profit'],
      ['7', '2025.01.02 10:00', 'buy', '1', 'x', '1', '0', '0', '', '1', '0', '0', '0', '5']], { code: 'bad-time', column: 'Close Time', row: 4 }],
  ];
  for (const [what, rows, want] of cases) {
    test(what, () => {
      assert.throws(() => readStatement(rows), (err) => {
        for (const [k, v] of Object.entries(want)) assert.deepEqual(err[k], v, k);
        return true;
      });
    });
  }
});

describe('what is no statement is refused once its first rows show it', () => {
  /** Hands a reader `rows` a run of 100 at a time, as the pieces come; how many it took before it refused, with the refusal. */
  const refusalOf = (rows) => {
    const reader = statementReader();
    let given = 0;
    const runs = function* () {
      let run = [];
      for (const r of rows()) {
        run.push(r);
        if (run.length === 100) {
          yield run;
          run = [];
        }
      }
      yield run;
    };
    try {
      for (const run of runs()) {
        given += run.length;
        reader.add(run);
      }
      reader.finish();
    } catch (err) {
      return { code: err.code, given };
    }
    return { code: null, given };
  };
  const long = (before, make) => function* () {
    yield* before;
    for (let i = 0; i < 200000; i++) yield make(i);
  };
  const cases = [
    ['a long titled table', long([['Inventory'], ['Item', 'Count', 'Price', 'Note']], (i) => ['item ' + i, String(i), '1.00', 'x']),
      'not-statement'],
    ['a log whose rows begin with times', long([['Log'], ['Time', 'Source', 'Text']], () => ['2024.01.02 10:00:00', 'app', 'started']),
      'not-statement'],
    ['many small titled tables', long([], (i) => (i % 2 ? ['Part ' + i] : ['a', 'b', 'c'])), 'not-statement'],
    ['a long table under a header that names an account', long([['Account: 42', 'Name: Bank', 'Currency: USD'], ['Payments'],
      ['Date', 'Payee', 'Amount']], (i) => ['2024.01.02', 'payee ' + i, '-5.00']), 'no-deals'],
  ];
  for (const [what, rows, code] of cases) {
    test(what, () => {
      const seen = refusalOf(rows);
      assert.equal(seen.code, code);
      assert.ok(seen.given <= 500, seen.given + ' rows read');
    });
  }

  test('a statement read whole however long its sections before the deals, with its header or without', () => {
    // A busy account: 2,500 positions, 5,000 orders, 5,000 deals.
    const positions = Array.from({ length: 2500 }, (_, i) => ['2024.01.02 10:00:00', String(i), 'EURUSD', i % 2 ? 'buy' : 'sell', '0.10',
      '1.1', '', '', '2024.01.02 11:00:00', '1.2', '-1.00', '0.00', '2.00']);
    const orders = Array.from({ length: 5000 }, (_, i) => ['2024.01.02 10:00:00', String(i), 'EURUSD', 'buy limit', '0.1 / 0', '1.1',
      '', '', '2024.01.02 10:00:00', 'filled', '']);
    const deals = Array.from({ length: 5000 }, (_, i) => deal(`2024.01.${String(2 + Math.floor(i / 250)).padStart(2, '0')} 12:00:00`, 'sell',
      i % 2 ? 'out' : 'in', '-0.50', i % 2 ? '3.00' : '0.00'));
    const head = mt5Rows([]).slice(0, 3);
    const body = [['Positions'], ['Time', 'Position', 'Symbol', 'Type', 'Volume', 'Price', 'S / L', 'T / P', 'Time', 'Price',
      'Commission', 'Swap', 'Profit'], ...positions, [''], ['Orders'], ['Open Time', 'Order', 'Symbol', 'Type', 'Volume', 'Price',
      'S / L', 'T / P', 'Time', 'State', 'Comment'], ...orders, ['Deals'], DEALS_HEAD, ...deals];
    for (const [what, rows] of [['with its header', [...head, ...body]], ['without', body]]) {
      const statement = readStatement(rows);
      assert.equal(statement.deals.length, 5000, what);
      const days = statementDays(statement, serverInstant('utc'), zoneDay('UTC'));
      assert.equal(days.length, 20, what);
      assert.deepEqual(brief(days)[0], ['2024-01-02', 375, 250, null], what);
    }
  });
});

test('a page of many rows before any section is refused once its start is read, not at its end', () => {
  const reader = statementReader();
  const junk = Array.from({ length: 5000 }, (_, i) => ['a' + i, 'b']);
  assert.throws(() => reader.add(junk), (err) => err.code === 'not-statement');
  // A statement's own header is a few rows: read as before.
  const ok = statementReader();
  ok.add(mt5Rows([deal('2024.01.02 11:00:00', 'sell', 'out', '-1.00', '7.00')]));
  assert.equal(ok.finish().deals.length, 1);
});

describe('hostile cells are text', () => {
  test('markup and scripts in symbols and comments change nothing, and deals cannot be smuggled into other columns', () => {
    const rows = mt5Rows([
      deal('2024.01.02 10:00:00', 'buy', 'in', '-1.00', '0.00', { symbol: '<script>alert(1)</script>', comment: '<img src=x onerror=alert(1)>' }),
      deal('2024.01.02 12:00:00', 'sell', 'out', '-1.00', '7.00', { symbol: '"><svg onload=alert(1)>', comment: 'balance' }),
      // A comment that looks like a deal is still a comment.
      deal('2024.01.02 13:00:00', 'sell', 'in', '0.00', '0.00', { comment: '2024.01.02 13:00:00 balance 9 999.00' }),
    ]);
    assert.deepEqual(brief(statementDays(readStatement(rows), serverInstant('utc'), zoneDay('UTC'))), [['2024-01-02', 7, 5, null]]);
  });

  test('kinds of rows named like an object\'s own members are counted as any other kind', () => {
    const rows = mt5Rows(['constructor', '__proto__', 'toString', '__proto__', 'credit'].map((type) =>
      deal('2024.01.02 10:00:00', type, '', '0.00', '5.00')));
    const left = readStatement(rows).left;
    assert.deepEqual(Object.entries(left), [['constructor', 1], ['__proto__', 2], ['tostring', 1], ['credit', 1]]);
    assert.equal(Object.getPrototypeOf(left), Object.prototype);
  });

  test('the hostile fixture reads as its plain text', () => {
    const statement = readStatement(fixtureRows(fixtureText('mt5-hostile.html')));
    assert.equal(statement.name, 'Mina <script>');
    assert.deepEqual(brief(statementDays(statement, serverInstant('utc'), zoneDay('UTC'))),
      [['2024-03-01', null, null, 1000], ['2024-03-04', 10, 9, null]]);
  });
});

describe('what an import writes', () => {
  const found = [
    { key: '2024-03-01', pnl: null, net: null, cash: 1000 },
    { key: '2024-03-04', pnl: 92.1, net: 86.85, cash: null },
    { key: '2024-03-05', pnl: -10, net: -12, cash: null },
    { key: '2024-03-06', pnl: 0, net: 0, cash: -50 },
    { key: '2024-03-07', pnl: 5, net: 4, cash: null },
    { key: '2024-03-08', pnl: 1, net: -0.5, cash: null },
  ].map((d) => ({ ...d, closed: 1, deals: 1 }));
  const journal = {
    // Text and a screenshot, no figures: new.
    '2024-03-04': { date: '2024-03-04', text: 'note', result: '', pnl: null, net: null, imgs: ['a.jpg'], updated: 'u1' },
    // The same figures: same, never written.
    '2024-03-05': { date: '2024-03-05', text: '', result: 'loss', pnl: -10, net: -12.001, imgs: [], updated: 'u2' },
    // A different net, and a result of the user's: different.
    '2024-03-06': { date: '2024-03-06', text: 'x', result: 'win', resultBy: 'user', pnl: 0, net: 3, cash: -50, imgs: [], updated: 'u3' },
    // Only a cash flow held, and the statement has trades only: none of its figures is held, so new.
    '2024-03-07': { date: '2024-03-07', text: '', result: '', pnl: null, net: null, cash: 20, imgs: [], updated: 'u4' },
  };
  const STAMP = '2026-06-15T09:00:00.000Z';

  test('each day\'s state, and the records of each mode', () => {
    const fill = planImport(found, journal, 'fill', STAMP);
    assert.deepEqual(fill.map((d) => [d.key, d.status]), [['2024-03-01', 'new'], ['2024-03-04', 'new'], ['2024-03-05', 'same'],
      ['2024-03-06', 'different'], ['2024-03-07', 'new'], ['2024-03-08', 'new']]);
    const records = (plan) => Object.fromEntries(plan.filter((d) => d.record).map((d) => [d.key, d.record]));
    assert.deepEqual(records(fill), {
      '2024-03-01': { text: '', result: '', pnl: null, net: null, imgs: [], updated: STAMP, cash: 1000 },
      '2024-03-04': { text: 'note', result: 'win', pnl: 92.1, net: 86.85, imgs: ['a.jpg'], updated: STAMP },
      // A figure the statement does not have for the day (the cash) stays as the journal has it.
      '2024-03-07': { text: '', result: 'win', pnl: 5, net: 4, imgs: [], updated: STAMP, cash: 20 },
      // The result by the net's sign, which here is not the P&L's.
      '2024-03-08': { text: '', result: 'loss', pnl: 1, net: -0.5, imgs: [], updated: STAMP },
    });
    const over = records(planImport(found, journal, 'overwrite', STAMP));
    assert.deepEqual(Object.keys(over), ['2024-03-01', '2024-03-04', '2024-03-06', '2024-03-07', '2024-03-08']);
    // The user's result and text stay; the figures are the statement's.
    assert.deepEqual(over['2024-03-06'], { text: 'x', result: 'win', resultBy: 'user', pnl: 0, net: 0, imgs: [], updated: STAMP, cash: -50 });
  });

  test('a result its P&L chose is chosen again from the net; the user\'s stays', () => {
    const losing = [{ key: '2024-03-07', pnl: -20, net: -25, cash: null, closed: 1, deals: 1 }];
    const was = (more) => ({ '2024-03-07': { date: '2024-03-07', text: 'x', pnl: 90, net: 89, imgs: [], updated: 'u', ...more } });
    const cases = [
      ['marked as the P&L\'s', { result: 'win', resultBy: 'pnl' }, { result: 'loss' }],
      ['unmarked, from before the mark, agreeing with its P&L', { result: 'win' }, { result: 'loss' }],
      ['unmarked, disagreeing with its P&L: the user\'s', { result: 'be' }, { result: 'be' }],
      ['marked as the user\'s', { result: 'win', resultBy: 'user' }, { result: 'win', resultBy: 'user' }],
    ];
    for (const [what, before, want] of cases) {
      const { record } = planImport(losing, was(before), 'overwrite', STAMP)[0];
      assert.deepEqual({ result: record.result, resultBy: record.resultBy }, { resultBy: undefined, ...want }, what);
    }
  });

  test('a day is compared by what its figures mean: a net left empty is the P&L\'s', () => {
    const kept = (more) => ({ '2024-03-09': { date: '2024-03-09', text: '', result: 'win', pnl: 7, imgs: [], updated: 'u', ...more } });
    const statementDay = (pnl, net) => [{ key: '2024-03-09', pnl, net, cash: null, closed: 1, deals: 1 }];
    const cases = [
      // [what, the journal's day, the statement's P&L and net, its state, the journal's figures as shown]
      ['an empty net, a statement without costs', { net: null }, [7, 7], 'same', { pnl: 7, net: 7, cash: null }],
      ['no net member at all', {}, [7, 7], 'same', { pnl: 7, net: 7, cash: null }],
      ['an empty net, a statement with costs', { net: null }, [7, 6.5], 'different', { pnl: 7, net: 7, cash: null }],
      ['a net of its own, the P&L\'s figure', { net: 7 }, [7, 7], 'same', { pnl: 7, net: 7, cash: null }],
      ['a net without a P&L', { pnl: null, net: 7 }, [7, 7], 'different', { pnl: null, net: 7, cash: null }],
      ['a P&L kept as text, no net', { pnl: '7', net: null }, [7, 7], 'new', { pnl: null, net: null, cash: null }],
    ];
    for (const [what, day, [pnl, net], status, now] of cases) {
      for (const mode of ['fill', 'overwrite']) {
        const [d] = planImport(statementDay(pnl, net), kept(day), mode, STAMP);
        assert.deepEqual({ status: d.status, now: d.now }, { status, now }, what + ', ' + mode);
        const writes = status === 'new' || (status === 'different' && mode === 'overwrite');
        assert.equal(d.record !== null, writes, what + ', ' + mode);
        if (writes) assert.deepEqual([d.record.pnl, d.record.net], [pnl, net], what + ', ' + mode);
      }
    }
  });

  test('a net of exactly zero is breakeven; a cash flow alone chooses no result', () => {
    const plan = planImport(found, {}, 'fill', STAMP);
    assert.equal(plan.find((d) => d.key === '2024-03-06').record.result, 'be');
    assert.equal(plan.find((d) => d.key === '2024-03-01').record.result, '');
  });

  test('importing the same statement again writes nothing, in either mode', () => {
    const states = {
      fill: ['same', 'same', 'same', 'different', 'same', 'same'],
      overwrite: ['same', 'same', 'same', 'same', 'same', 'same'],
    };
    for (const mode of ['fill', 'overwrite']) {
      const after = { ...journal };
      for (const d of planImport(found, journal, mode, STAMP)) if (d.record) after[d.key] = { date: d.key, ...d.record };
      const again = planImport(found, after, mode, STAMP);
      assert.deepEqual(again.filter((d) => d.record).map((d) => d.key), [], mode);
      assert.deepEqual(again.map((d) => d.status), states[mode], mode);
    }
  });
});
