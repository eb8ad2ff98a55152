// The statement fixtures (tests/page/fixtures/statements) for the node and
// browser tests: their text, and their rows as the page reads them.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodeStatement } from '../../page/js/statement.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const STATEMENTS = path.join(here, 'fixtures', 'statements');

/**
 * The rows of a fixture as the page reads them (cell texts, white space
 * collapsed, a span as empty cells after its text, hidden cells left out),
 * for the fixtures' plain markup only: no nested tables, no "</td>" inside a
 * script, entities limited to the ones they use.
 */
export function fixtureRows(text) {
  const entity = { amp: '&', lt: '<', gt: '>', nbsp: ' ', quot: '"' };
  // As textContent: the text of scripts and styles counts, comments do not.
  const clean = (html) => html.replace(/<[^>]*>/g, '').replace(/&(\w+);/g, (m, e) => entity[e] ?? m).replace(/\s+/g, ' ').trim();
  const rows = [];
  for (const [, tr] of text.replace(/<!--[\s\S]*?-->/g, '').matchAll(/<tr\b[^>]*>([\s\S]*?)<\/tr>/gi)) {
    const row = [];
    for (const [, attrs, html] of tr.matchAll(/<t[dh]\b([^>]*)>([\s\S]*?)<\/t[dh]>/gi)) {
      if (/class="?hidden/.test(attrs)) continue;
      row.push(clean(html));
      const span = /colspan="?(\d+)/.exec(attrs);
      for (let i = span ? Number(span[1]) : 1; i > 1; i--) row.push('');
    }
    rows.push(row);
  }
  return rows;
}

export const fixtureText = (name) => decodeStatement(new Uint8Array(fs.readFileSync(path.join(STATEMENTS, name))));

/**
 * Runs in the page: an MT5 report of `deals` closing deals as UTF-16 with its
 * byte-order mark, as the terminal saves it, in a File named big.htm. Every
 * deal a close of +1.25 with -0.25 commission, 250 a day from 2020-01-01
 * 00:00 server time, four minutes apart (UTC server, Tehran user: each day's
 * deals stay on their day).
 * @param {number} deals
 * @returns {File}
 */
export function bigStatement(deals) {
  const head = '<table><tr><th colspan=14>Trade History Report</th></tr><tr><th>Account:</th><th colspan=13>'
    + '1 (USD, Big-Server, demo, Hedge)</th></tr><tr><th colspan=14>Deals</th></tr><tr><td>Time</td><td>Deal</td>'
    + '<td>Symbol</td><td>Type</td><td>Direction</td><td>Volume</td><td>Price</td><td>Order</td><td>Commission</td>'
    + '<td>Fee</td><td>Swap</td><td>Profit</td><td>Balance</td><td>Comment</td></tr>\n';
  const parts = [head];
  const pad = (n) => String(n).padStart(2, '0');
  for (let i = 0; i < deals; i++) {
    const t = new Date(Date.UTC(2020, 0, 1) + Math.floor(i / 250) * 86400000 + (i % 250) * 240000);
    const time = t.getUTCFullYear() + '.' + pad(t.getUTCMonth() + 1) + '.' + pad(t.getUTCDate()) + ' ' +
      pad(t.getUTCHours()) + ':' + pad(t.getUTCMinutes()) + ':00';
    parts.push(`<tr align="right"><td>${time}</td><td>${i + 10}</td><td>EURUSD</td><td>sell</td><td>out</td>`
      + `<td>0.10</td><td>1.10000</td><td>${i + 20}</td><td>-0.25</td><td>0.00</td><td>0.00</td><td>1.25</td>`
      + `<td>${i}.00</td><td>comment ${i}</td></tr>\n`);
  }
  const text = parts.join('') + '</table>';
  const bytes = new Uint8Array(2 + text.length * 2);
  bytes[0] = 0xFF;
  bytes[1] = 0xFE;
  for (let i = 0; i < text.length; i++) bytes[2 + 2 * i] = text.charCodeAt(i);
  return new File([bytes], 'big.htm');
}
