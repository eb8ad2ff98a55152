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

// MT5 reports in the terminal's languages, made here: each row of the table
// is a language's labels (the report's title, the header block's labels, the
// section names, the deals' column names: 14 with the Fee column, 13 without)
// and a made-up account. Every report holds the same deals, written by
// languageReport. The names are this file's own wording of each language.
const split = (names) => names.split(' | ');
export const LANGUAGES = [
  { lang: 'en', title: 'Trade History Report', labels: 'Name: | Account: | Company: | Date:', sections: 'Positions | Orders | Deals',
    deals: 'Time | Deal | Symbol | Type | Direction | Volume | Price | Order | Commission | Fee | Swap | Profit | Balance | Comment',
    account: '3100001', name: 'Sam Example', company: 'Fictive Markets Ltd' },
  { lang: 'fr', title: 'Rapport de l\'historique de trading', labels: 'Nom: | Compte: | Société: | Date:',
    sections: 'Positions | Ordres | Transactions',
    deals: 'Heure | Transaction | Symbole | Type | Direction | Volume | Prix | Ordre | Commission | Frais | Swap | Profit | Solde | Commentaire',
    account: '3100002', name: 'Claire Exemple', company: 'Fictif Courtage SA' },
  { lang: 'de', title: 'Handelshistorie-Bericht', labels: 'Name: | Konto: | Unternehmen: | Datum:', sections: 'Positionen | Orders | Deals',
    deals: 'Zeit | Deal | Symbol | Typ | Richtung | Volumen | Preis | Order | Kommission | Gebühr | Swap | Gewinn | Kontostand | Kommentar',
    account: '3100003', name: 'Jonas Beispiel', company: 'Fiktiv Broker GmbH' },
  { lang: 'es', title: 'Informe del historial de trading', labels: 'Nombre: | Cuenta: | Compañía: | Fecha:',
    sections: 'Posiciones | Órdenes | Transacciones',
    deals: 'Hora | Transacción | Símbolo | Tipo | Dirección | Volumen | Precio | Orden | Comisión | Swap | Beneficio | Balance | Comentario',
    account: '3100004', name: 'Lucía Ejemplo', company: 'Mercados Ficticios SL' },
  { lang: 'pt', title: 'Relatório do histórico de negociação', labels: 'Nome: | Conta: | Empresa: | Data:',
    sections: 'Posições | Ordens | Negócios',
    deals: 'Hora | Negócio | Símbolo | Tipo | Direção | Volume | Preço | Ordem | Comissão | Taxa | Swap | Lucro | Saldo | Comentário',
    account: '3100005', name: 'Ana Exemplo', company: 'Corretora Fictícia' },
  { lang: 'id', title: 'Laporan Riwayat Trading', labels: 'Nama: | Akun: | Perusahaan: | Tanggal:', sections: 'Posisi | Order | Transaksi',
    deals: 'Waktu | Transaksi | Simbol | Tipe | Arah | Volume | Harga | Order | Komisi | Swap | Profit | Saldo | Komentar',
    account: '3100006', name: 'Budi Contoh', company: 'PT Pialang Fiktif' },
  { lang: 'ru', title: 'Отчет торговой истории', labels: 'Имя: | Счет: | Компания: | Дата:', sections: 'Позиции | Ордера | Сделки',
    deals: 'Время | Сделка | Символ | Тип | Направление | Объем | Цена | Ордер | Комиссия | Сбор | Своп | Прибыль | Баланс | Комментарий',
    account: '3100007', name: 'Анна Пример', company: 'ООО Фиктив Брокер' },
  { lang: 'tr', title: 'İşlem Geçmişi Raporu', labels: 'Ad: | Hesap: | Şirket: | Tarih:', sections: 'Pozisyonlar | Emirler | İşlemler',
    deals: 'Zaman | İşlem | Sembol | Tip | Yön | Hacim | Fiyat | Emir | Komisyon | Ücret | Swap | Kâr | Bakiye | Açıklama',
    account: '3100008', name: 'Deniz Örnek', company: 'Hayali Aracı Kurum A.Ş.' },
  { lang: 'fa', title: 'گزارش تاریخچه معاملات', labels: 'نام: | حساب: | شرکت: | تاریخ:', sections: 'پوزیشن‌ها | سفارش‌ها | معاملات',
    deals: 'زمان | معامله | نماد | نوع | جهت | حجم | قیمت | سفارش | کمیسیون | کارمزد | سواپ | سود | موجودی | توضیح',
    account: '3100009', name: 'سارا نمونه', company: 'کارگزاری خیالی' },
  { lang: 'ar', title: 'تقرير سجل التداول', labels: 'الاسم: | الحساب: | الشركة: | التاريخ:', sections: 'المراكز | الأوامر | الصفقات',
    deals: 'الوقت | الصفقة | الرمز | النوع | الاتجاه | الحجم | السعر | الأمر | العمولة | الرسوم | المبادلة | الربح | الرصيد | تعليق',
    account: '3100010', name: 'ليلى مثال', company: 'شركة الوساطة الوهمية' },
  { lang: 'zh', title: '交易历史报告', labels: '名称: | 账户: | 公司: | 日期:', sections: '持仓 | 订单 | 成交',
    deals: '时间 | 成交 | 交易品种 | 类型 | 方向 | 交易量 | 价位 | 订单 | 手续费 | 费用 | 库存费 | 利润 | 结余 | 注释',
    account: '3100011', name: '王示例', company: '虚构经纪有限公司' },
  { lang: 'ja', title: '取引履歴レポート', labels: '名前: | 口座: | 会社: | 日付:', sections: 'ポジション | 注文 | 約定',
    deals: '時間 | 約定 | 銘柄 | タイプ | 方向 | 数量 | 価格 | 注文 | 手数料 | 費用 | スワップ | 損益 | 残高 | コメント',
    account: '3100012', name: '山田例', company: '架空証券株式会社' },
].map((l) => ({ ...l, labels: split(l.labels), sections: split(l.sections), deals: split(l.deals) }));

/**
 * A small MT5 report in a language of LANGUAGES, laid out as the terminal
 * lays out its reports: the header block, the positions, the orders, the
 * deals with their totals. Its deals (server time, all on the server's day
 * in any zone from UTC to UTC+8): a deposit of 1 000.00 on 05-02 and a
 * buy opened with -0.50 commission; its close on 05-03, +12.30 with -0.50
 * commission, -0.10 fee (where the report has the column) and -0.20 swap; a
 * sell opened and closed on 05-06, -1.00 commission each and -4.00; gold
 * opened and closed on 05-07 without costs, +3.00; a withdrawal of 200.00 and
 * a credit on 05-08.
 * @param {Object} l a row of LANGUAGES
 * @returns {string}
 */
export function languageReport(l) {
  const n = l.deals.length;
  const fee = n === 14;
  const td = (cells) => cells.map((c) => `<td>${c}</td>`).join('');
  const head = (names) => `<tr align="center">${td(names)}</tr>\n`;
  const section = (name) => `<tr><td></td></tr>\n<tr align="center"><th colspan="${n}"><b>${name}</b></th></tr>\n`;
  const info = (label, value) => `<tr align="left"><th colspan="4" align="right">${label}</th>`
    + `<th colspan="${n - 4}" align="left"><b>${value}</b></th></tr>\n`;
  const c = l.deals;
  const [time, deal, symbol, type, , volume, price, order, commission] = c;
  const [swap, profit] = c.slice(n - 4, n - 2);
  let balance = 0;
  const money = (cents) => {
    const sign = cents < 0 ? '-' : '';
    const whole = String(Math.floor(Math.abs(cents) / 100)).replace(/\B(?=(\d{3})+$)/g, ' ');
    return sign + whole + '.' + String(Math.abs(cents) % 100).padStart(2, '0');
  };
  // Time, deal, symbol, type, direction, volume, price; commission, fee, swap, profit in cents; comment.
  const deals = [
    ['2024.05.02 09:00:00', 301, '', 'balance', '', '', '', 0, 0, 0, 100000, 'Deposit'],
    ['2024.05.02 10:00:00', 302, 'EURUSD', 'buy', 'in', '0.10', '1.07000', -50, 0, 0, 0],
    ['2024.05.03 15:30:00', 303, 'EURUSD', 'sell', 'out', '0.10', '1.08230', -50, -10, -20, 1230],
    ['2024.05.06 11:00:00', 304, 'GBPUSD', 'sell', 'in', '0.20', '1.25000', -100, 0, 0, 0],
    ['2024.05.06 14:00:00', 305, 'GBPUSD', 'buy', 'out', '0.20', '1.25200', -100, 0, 0, -400],
    ['2024.05.07 12:00:00', 306, 'XAUUSD', 'buy', 'in', '0.01', '2310.50', 0, 0, 0, 0],
    ['2024.05.07 16:00:00', 307, 'XAUUSD', 'sell', 'out', '0.01', '2313.50', 0, 0, 0, 300],
    ['2024.05.08 10:00:00', 308, '', 'balance', '', '', '', 0, 0, 0, -20000, 'Withdrawal'],
    ['2024.05.08 10:30:00', 309, '', 'credit', '', '', '', 0, 0, 0, 5000, 'Credit'],
  ];
  const rows = deals.map(([t, id, sym, kind, dir, vol, pr, com, f, sw, pro, note = '']) => {
    if (kind !== 'credit') balance += com + (fee ? f : 0) + sw + pro;
    const order = kind === 'buy' || kind === 'sell' ? String(id + 100) : '';
    return `<tr align="right">${td([t, id, sym, kind, dir, vol, pr, order, money(com), ...(fee ? [money(f)] : []), money(sw),
      money(pro), money(balance), note])}</tr>\n`;
  });
  return '<!DOCTYPE html>\n<html>\n<head>\n<title>' + l.title + '</title>\n'
    + '<style>\n.hidden { display: none; }\n</style>\n</head>\n<body>\n<div align="center">\n<table>\n'
    + `<tr align="center"><td colspan="${n}"><b>${l.title}</b></td></tr>\n`
    + info(l.labels[0], l.name) + info(l.labels[1], `${l.account} (USD, Fictive-${l.lang.toUpperCase()}, demo, Hedge)`)
    + info(l.labels[2], l.company) + info(l.labels[3], '2024.05.10 08:00')
    + section(l.sections[0])
    + head([time, deal, symbol, type, volume, price, 'S / L', 'T / P', time, price, commission, swap, profit])
    + `<tr align="right">${td(['2024.05.06 11:00:00', 304, 'GBPUSD', 'sell', '0.2', '1.25000', '', '', '2024.05.06 14:00:00',
      '1.25200', '-2.00', '0.00', '-4.00'])}</tr>\n`
    + section(l.sections[1])
    + head([time, order, symbol, type, volume, price, 'S / L', 'T / P', time, '', c[n - 1]])
    + `<tr align="right">${td(['2024.05.03 08:00:00', 499, 'EURUSD', 'buy limit', '0.1 / 0', '1.06000', '', '',
      '2024.05.03 20:00:00', 'canceled', ''])}</tr>\n`
    + section(l.sections[2]) + head(c) + rows.join('')
    + `<tr align="right"><td colspan="8"></td><td><b>-3.00</b></td>${fee ? '<td><b>-0.10</b></td>' : ''}<td><b>-0.20</b></td>`
    + `<td><b>11.30</b></td><td><b>${money(balance)}</b></td><td></td></tr>\n`
    + '</table>\n</div>\n</body>\n</html>\n';
}

/**
 * A report's text as the bytes of a file: "utf-16" as the terminal saves it
 * (little endian, with its byte-order mark), "utf-8" as a copy re-saved by an
 * editor (no mark, no meta).
 * @param {string} text
 * @param {'utf-16'|'utf-8'} encoding
 * @returns {Buffer}
 */
export function reportBytes(text, encoding) {
  if (encoding === 'utf-8') return Buffer.from(text, 'utf8');
  return Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(text, 'utf16le')]);
}
