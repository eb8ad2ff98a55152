// Statement import benchmark in Chromium: an MT5 report of 200,000 deals
// saved as UTF-16 (over 80 MB), as the terminal saves it:
//  - the whole reading from the file to the drawn preview through the dialog;
//    goal: at most 15 s; and each step of it run apart: the file to rows
//    (read, decoded and parsed by DOMParser a piece at a time), rows to a
//    statement, the statement to days;
//  - while the dialog reads it, the longest task the page ran (how long a
//    click or a key could wait); goal: at most 300 ms;
//  - a change of mode with the preview of 800 days shown; goal: at most 100 ms;
//  - applying the 800 days through the form's save path to a stand-in store
//    that answers at once; goal: at most 1 s;
//  - before those: a page of one long titled table that is no statement (30
//    and 120 MB), from the choice to its refusal; goal: at most 1 s whatever
//    its size; and a report of 5,000 deals from the choice to its preview.
// Figures are printed, never asserted.
//   TOVRA_BUILD_DIR=build node tests/bench/statement_bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openBenchPage } from './bench_page.mjs';
import { bigStatement } from '../page/statement_fixtures.mjs';

const DEALS = 200000;
const { browser, page, errors } = await openBenchPage();
try {
  // From the choice of a file on disk (as the user's are: read from the disk
  // a slice at a time, not from the page's memory) to the refusal or the
  // preview, with the bytes the reading took from it.
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'benchFile';
    document.body.append(input);
  });
  const chooseTimed = async (file) => {
    await page.setInputFiles('#benchFile', file);
    return page.evaluate(async () => {
      const p = window.__page;
      const f = document.getElementById('benchFile').files[0];
      p.st.settingsDoc = { serverClock: 'ny7' };
      let read = 0;
      const slice = f.slice.bind(f);
      f.slice = (from, to) => {
        const part = slice(from, to);
        read += part.size;
        return part;
      };
      const start = performance.now();
      p.openImport(f);
      const outcome = await new Promise((resolve) => {
        const look = () => {
          if (document.querySelector('#mt .mtpreview')) resolve('preview');
          else if (document.querySelector('#mt .mtstatus.err')) resolve(document.querySelector('#mt .mtstatus').textContent);
          else requestAnimationFrame(look);
        };
        look();
      });
      const ms = performance.now() - start;
      document.querySelector('#mt [data-act="close"]').click();
      return { ms, outcome, read, size: f.size };
    });
  };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'statement-bench-'));
  const early = [];
  try {
    for (const mb of [30, 120]) {
      const file = path.join(dir, `inventory-${mb}.html`);
      const rows = '<tr><td>item</td><td>12</td><td>1.00</td><td>a note about the item</td></tr>\n'.repeat(1000);
      fs.writeFileSync(file, '<html><body><table><tr><th colspan="4">Inventory</th></tr><tr><th>Item</th><th>Count</th>'
        + '<th>Price</th><th>Note</th></tr>\n');
      for (let at = 0; at < mb * 1048576; at += rows.length) fs.appendFileSync(file, rows);
      early.push([`a page of one long titled table, ${mb} MB, to its refusal (goal: at most 1000)`, await chooseTimed(file)]);
    }
    const report = path.join(dir, 'deals-5000.htm');
    fs.writeFileSync(report, Buffer.from(await bigStatement(5000).arrayBuffer()));
    early.push(['an MT5 report of 5,000 deals (UTF-16) to its drawn preview', await chooseTimed(report)]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  const file = await page.evaluateHandle(bigStatement, DEALS);
  // The whole reading through the dialog, with the page's long tasks watched meanwhile.
  const whole = await page.evaluate(async (f) => {
    const p = window.__page;
    p.st.settingsDoc = { serverClock: 'ny7' };
    const tasks = [];
    const watch = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push(e.duration);
    });
    watch.observe({ type: 'longtask' });
    const start = performance.now();
    p.openImport(f);
    await new Promise((resolve) => {
      const look = () => (document.querySelector('#mt .mtpreview') ? resolve() : requestAnimationFrame(look));
      look();
    });
    // The frame that shows it.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const ms = performance.now() - start;
    await new Promise((resolve) => setTimeout(resolve, 100));
    watch.disconnect();
    tasks.sort((a, b) => b - a);
    return { ms, longest: tasks[0] || 0, over100: tasks.filter((d) => d > 100).length, tasks: tasks.length };
  }, file);

  const redraw = await page.evaluate(async () => {
    const runs = [];
    for (const mode of ['overwrite', 'fill', 'overwrite', 'fill']) {
      const start = performance.now();
      document.querySelector(`#mt input[name="mtMode"][value="${mode}"]`).click();
      runs.push(performance.now() - start);
    }
    return { ms: runs.reduce((a, b) => a + b, 0) / runs.length, rows: document.querySelectorAll('#mt .mtdays tbody tr').length };
  });

  // A stand-in store: every write answered at once, counted.
  const apply = await page.evaluate(async () => {
    const p = window.__page;
    let writes = 0;
    p.st.db = { collection: () => ({ doc: () => ({ set: () => { writes++; return Promise.resolve(); } }) }) };
    p.st.uid = 'bench';
    p.st.jReady = true;
    // A change of mode draws the dialog again, its apply button now enabled.
    document.querySelector('#mt input[name="mtMode"][value="overwrite"]').click();
    document.querySelector('#mt input[name="mtMode"][value="fill"]').click();
    const start = performance.now();
    document.querySelector('#mt [data-act="apply"]').click();
    await p.saving;
    const ms = performance.now() - start;
    return { ms, writes, days: Object.keys(p.st.journal).length };
  });

  // Each step apart, last: the rows it keeps would weigh on the figures above.
  const steps = await page.evaluate(async (f) => {
    const p = window.__page;
    const ms = [];
    let t = performance.now();
    const lap = (name) => {
      const now = performance.now();
      ms.push([name, now - t]);
      t = now;
    };
    t = performance.now();
    const rows = await p.statementRows(p.fileText(f));
    lap('file to rows: read and decoded 4 MB at a time, parsed by DOMParser 128 K characters at a time, all rows kept');
    const statement = p.readStatement(rows);
    lap('rows to a statement (the dialog reads each piece\'s rows as they come, and keeps none)');
    const days = p.statementDays(statement, p.serverInstant('ny7'), p.dayMemo(p.localDayKey));
    lap('statement to days');
    return { ms, bytes: f.size, rows: rows.length, deals: statement.deals.length, days: days.length };
  }, file);

  const f1 = (v) => v.toFixed(1).padStart(9);
  for (const [name, r] of early) {
    console.log(`  ${f1(r.ms)} ms  ${name}; ${(r.read / 1048576).toFixed(1)} of ${(r.size / 1048576).toFixed(1)} MB read` +
      (r.outcome === 'preview' ? '' : ` (${r.outcome})`));
  }
  console.log(`statement import, ${(steps.bytes / 1048576).toFixed(1)} MB (UTF-16), ${steps.rows} rows, ${steps.deals} deals, ` +
    `${steps.days} days (New York + 7 server, Asia/Tehran)`);
  for (const [name, ms] of steps.ms) console.log(`  ${f1(ms)} ms  ${name}`);
  console.log(`  ${f1(whole.ms)} ms  the whole reading, file to drawn preview, through the dialog (goal: at most 15000)`);
  console.log(`  ${f1(whole.longest)} ms  the longest task meanwhile (goal: at most 300); ${whole.tasks} tasks over 50 ms, ` +
    `${whole.over100} over 100 ms`);
  console.log(`  ${f1(redraw.ms)} ms  a change of mode with the preview of ${redraw.rows} days shown (goal: at most 100)`);
  console.log(`  ${f1(apply.ms)} ms  applying ${apply.writes} days through the save path to a store that answers at once ` +
    '(goal: at most 1000)');
  if (apply.writes !== steps.days) console.log(`  note: ${apply.writes} writes for ${steps.days} days`);
  if (errors.length) console.log('page errors:', errors);
} finally {
  await browser.close();
}
