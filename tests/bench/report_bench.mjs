// Report benchmark in Chromium, over ten years of journal (every weekday, a
// deposit each quarter) and the last five years of news (60 month documents):
//  - every figure of the report for the whole journal (reportFigures,
//    newsEffect, strongestFinding); goal: at most 10 ms;
//  - drawing the equity curve of the whole journal; goal: at most 30 ms,
//    the browser's layout of it shown apart;
//  - opening the report from the header's button to its first frame (the
//    figures, the drawing and the layout of the frame); goal: at most 100 ms.
// Figures are printed, never asserted.
//   TOVRA_BUILD_DIR=build node tests/bench/report_bench.mjs
import { openBenchPage } from './bench_page.mjs';

const { browser, page, errors } = await openBenchPage();
try {
  const data = await page.evaluate(() => {
    const p = window.__page;
    const st = p.st;
    const pad = (n) => String(n).padStart(2, '0');
    const now = new Date();

    // The last five years of news, shaped like the feed's US rows: every
    // weekday one timed high event of a family, two medium and two low ones.
    const TIMED = [['Non-Farm Employment Change', '08:30'], ['CPI m/m', '08:30'], ['ISM Services PMI', '10:00'],
      ['Federal Funds Rate', '14:00'], ['Crude Oil Inventories', '10:30'], ['Unemployment Claims', '08:30']];
    const news = {};
    for (let i = -59; i <= 0; i++) {
      const first = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + i, 1));
      const y = first.getUTCFullYear();
      const m = first.getUTCMonth();
      const key = y + '-' + pad(m + 1);
      const events = [];
      const days = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
      for (let d = 1; d <= days; d++) {
        const dk = key + '-' + pad(d);
        const wd = new Date(Date.UTC(y, m, d)).getUTCDay();
        const ev = (n, t, imp) => ({ d: dk, n, t, i: imp, a: null, f: '0.2%', p: '0.1%' });
        if (wd === 0 || wd === 6) continue;
        const [name, time] = TIMED[(d + i + 60) % TIMED.length];
        // One weekday in three without a high event, so both sides of the comparison have days.
        events.push(ev(name, time, d % 3 ? 'h' : 'm'), ev('Medium one', '10:00', 'm'), ev('Medium two', '08:30', 'm'),
          ev('Low one', '09:45', 'l'), ev('Low two', '11:00', 'l'));
      }
      news[key] = { month: key, events, updated: now.toISOString() };
    }

    // Ten years of journal, every weekday up to today, a deposit each quarter.
    const journal = {};
    for (let t = Date.UTC(now.getUTCFullYear() - 10, now.getUTCMonth(), now.getUTCDate()); t <= now.getTime(); t += 86400000) {
      const day = new Date(t);
      if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
      const k = day.toISOString().slice(0, 10);
      const pnl = ((t / 86400000) % 7) * 10 - 28.5;
      journal[k] = { date: k, text: t % 3 ? 'note' : '', result: pnl > 0 ? 'win' : 'loss', pnl, net: pnl - 1.25, imgs: [],
        updated: now.toISOString() };
      if (day.getUTCDate() === 2 && day.getUTCMonth() % 3 === 0) journal[k].cash = 1000;
    }
    st.journal = journal;
    st.news = news;
    st.startBal = 10000;
    return { journalDays: Object.keys(journal).length, months: Object.keys(news).length };
  });

  const out = await page.evaluate(async () => {
    const p = window.__page;
    const st = p.st;
    const range = p.rangeOf('all');
    const figures = () => {
      const f = p.reportFigures(st.journal, range, st.startBal);
      const e = p.newsEffect(st.journal, st.news, range);
      return { f, e, finding: p.strongestFinding(e) };
    };
    // The first run builds the news's index by local day once per snapshot.
    let start = performance.now();
    const first = figures();
    const figuresFirst = performance.now() - start;
    const runs = 30;
    start = performance.now();
    for (let i = 0; i < runs; i++) figures();
    const figuresMs = (performance.now() - start) / runs;

    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    // Open once on "all" so later openings use it, then close.
    document.getElementById('reportBtn').click();
    document.querySelector('#report [data-r="all"]').click();
    const points = (document.querySelector('#rChart path.dots').getAttribute('d').match(/M/g) || []).length;
    // The curve alone, drawn again as a resize does.
    let draw = 0;
    let layout = 0;
    const drawRuns = 20;
    for (let i = 0; i < drawRuns; i++) {
      void document.body.offsetHeight;
      const a = performance.now();
      p.drawChart(first.f);
      const b = performance.now();
      void document.body.offsetHeight;
      layout += performance.now() - b;
      draw += b - a;
    }
    document.getElementById('reportBtn').click();

    // Opening to the first frame: the click, then the frame's layout.
    const opens = [];
    for (let i = 0; i < 8; i++) {
      await frame();
      const a = performance.now();
      document.getElementById('reportBtn').click();
      await frame();
      void document.body.offsetHeight;
      opens.push(performance.now() - a);
      document.getElementById('reportBtn').click();
    }
    opens.sort((x, y) => x - y);
    return {
      figuresFirst, figuresMs, draw: draw / drawRuns, layout: layout / drawRuns, points,
      curve: first.f.curve.length, trading: first.f.tradingDays, noData: first.e.noData.days,
      withHigh: first.e.withHigh.days, finding: first.finding, openFirst: opens[0], openMedian: opens[opens.length >> 1],
      openWorst: opens[opens.length - 1],
    };
  });
  if (errors.length) throw new Error('page errors: ' + errors.join('; '));

  const ms = (v) => v.toFixed(2) + ' ms';
  const goal = (ok) => (ok ? 'goal met' : 'GOAL MISSED');
  console.log(`report benchmark (Chromium): ${data.journalDays} journal days (${out.trading} trading, ${out.curve} on the curve), ` +
    `${data.months} months of news (${out.withHigh} days with high news, ${out.noData} without news data)`);
  console.log(`  every figure, whole journal     ${ms(out.figuresMs)}   (${goal(out.figuresMs <= 10)}: <= 10 ms)`);
  console.log(`  first run after the news        ${ms(out.figuresFirst)}   (builds the news's index by local day once)`);
  console.log(`  drawing the curve               ${ms(out.draw)}   (${goal(out.draw <= 30)}: <= 30 ms), ${out.points} points`);
  console.log(`  layout of the curve             ${ms(out.layout)}   (the browser's, for the next frame)`);
  console.log(`  opening to the first frame      ${ms(out.openMedian)} median, ${ms(out.openWorst)} worst   ` +
    `(${goal(out.openMedian <= 100)}: <= 100 ms)`);
  console.log(`  finding                         ${out.finding === null ? 'none' : 'one sentence'}`);
} finally {
  await browser.close();
}
