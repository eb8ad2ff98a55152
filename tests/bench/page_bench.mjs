// Page benchmark in Chromium, with five years of news (60 month documents)
// and ten years of journal held:
//  - one countdown tick done the plain way (every timed high-importance event
//    of every month converted from New York time at every tick) against the
//    page's own tick (instants worked out once per news snapshot), and their
//    ratio; goal: ours at most 5 % of the plain one, at most 0.5 ms;
//  - one renderCal of a month with news, as a click causes it; goal: at most
//    4 ms. The layout the browser then does for the next frame is shown apart.
//   TOVRA_BUILD_DIR=build node tests/bench/page_bench.mjs
import { openBenchPage } from './bench_page.mjs';

const { browser, page, errors } = await openBenchPage();
try {
  const out = await page.evaluate(() => {
    const p = window.__page;
    const st = p.st;
    const pad = (n) => String(n).padStart(2, '0');

    // Five years of news from the current month on, shaped like the feed's US
    // rows: every weekday one timed high event, two medium and two low ones;
    // a speech without a time each Wednesday; one holiday a month.
    const TIMED = [['Non-Farm Employment Change', '08:30'], ['CPI m/m', '08:30'], ['ISM Services PMI', '10:00'],
      ['Federal Funds Rate', '14:00'], ['Crude Oil Inventories', '10:30'], ['Unemployment Claims', '08:30']];
    const now = new Date();
    const news = {};
    let timedHigh = 0;
    for (let i = 0; i < 60; i++) {
      const first = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + i, 1));
      const y = first.getUTCFullYear();
      const m = first.getUTCMonth();
      const key = y + '-' + pad(m + 1);
      const events = [];
      const days = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
      for (let d = 1; d <= days; d++) {
        const dk = key + '-' + pad(d);
        const wd = new Date(Date.UTC(y, m, d)).getUTCDay();
        const ev = (n, t, imp) => ({ d: dk, n, t, i: imp, a: null, f: '0.2%', p: '0.1%', u: 'https://www.forexfactory.com/calendar/x' });
        if (d === 4) events.push(ev('Bank Holiday', null, 'x'));
        if (wd === 0 || wd === 6) continue;
        const [name, time] = TIMED[(d + i) % TIMED.length];
        events.push(ev(name, time, 'h'), ev('Medium one', '10:00', 'm'), ev('Medium two', '08:30', 'm'),
          ev('Low one', '09:45', 'l'), ev('Low two', '11:00', 'l'));
        timedHigh++;
        if (wd === 3) events.push(ev('Fed Chair Speaks', null, 'h'));
      }
      news[key] = { month: key, events, updated: now.toISOString() };
    }

    // Ten years of journal, every weekday up to today.
    const journal = {};
    for (let t = Date.UTC(now.getUTCFullYear() - 10, now.getUTCMonth(), now.getUTCDate()); t <= now.getTime(); t += 86400000) {
      const day = new Date(t);
      if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
      const k = day.toISOString().slice(0, 10);
      const pnl = ((t / 86400000) % 7) * 10 - 30;
      journal[k] = { date: k, text: 'note', result: pnl > 0 ? 'win' : pnl < 0 ? 'loss' : 'be', pnl, net: pnl - 1, imgs: [], updated: now.toISOString() };
    }
    st.journal = journal;

    // The plain tick: every timed "h" event of every held month converted from
    // New York time at every tick, two time-zone formats each, nothing kept.
    const nyParts = new Intl.DateTimeFormat('en-US', {
      year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
      timeZone: 'America/New_York',
    });
    function plainNyToDate(key, hm) {
      const [y, mo, d] = key.split('-').map(Number);
      const [h, mi] = hm.split(':').map(Number);
      const want = Date.UTC(y, mo - 1, d, h, mi);
      let t = want + 5 * 3600000;
      for (let pass = 0; pass < 2; pass++) {
        const q = {};
        for (const part of nyParts.formatToParts(new Date(t))) q[part.type] = Number(part.value);
        t += want - Date.UTC(q.year, q.month - 1, q.day, q.hour, q.minute);
      }
      return new Date(t);
    }
    const box = document.getElementById('next');
    function plainTick() {
      const t = Date.now();
      let best = null;
      let bestAt = 0;
      for (const key of Object.keys(st.news)) {
        for (const ev of st.news[key].events || []) {
          if (ev.i !== 'h' || !ev.t) continue;
          const at = plainNyToDate(ev.d, ev.t).getTime();
          if (at > t && (best === null || at < bestAt)) {
            best = ev;
            bestAt = at;
          }
        }
      }
      if (!best) {
        box.hidden = true;
        return;
      }
      box.hidden = false;
      const day = p.utcOf(best.d);
      document.getElementById('nextEv').textContent = best.n;
      document.getElementById('nextWhen').textContent =
        p.WD[(day.getUTCDay() + 6) % 7] + ' ' + p.jalFull.format(day) + ' · ساعت ' + p.istHM.format(new Date(bestAt));
      document.getElementById('nextCd').textContent = p.countdownText(bestAt - t);
    }

    // A calendar render as the app does it: once per click, with the previous
    // render laid out by a frame in between. The layout the new grid needs is
    // timed apart: the browser does it for the next frame.
    const calendarRuns = (runs) => {
      let js = 0;
      let layout = 0;
      for (let i = 0; i < runs; i++) {
        st.view = { y: now.getFullYear(), m: now.getMonth() + (i % 2) };
        void document.body.offsetHeight;
        const a = performance.now();
        p.renderCal();
        const b = performance.now();
        void document.body.offsetHeight;
        layout += performance.now() - b;
        js += b - a;
      }
      return { js: js / runs, layout: layout / runs };
    };

    const perRun = (fn, runs) => {
      fn();
      const start = performance.now();
      for (let i = 0; i < runs; i++) fn();
      return (performance.now() - start) / runs;
    };

    st.news = news;
    // The first render with news and journal.
    st.view = { y: now.getFullYear(), m: now.getMonth() };
    void document.body.offsetHeight;
    let start = performance.now();
    p.renderCal();
    const calFirst = performance.now() - start;

    const plain = perRun(plainTick, 40);

    // A new snapshot: the first tick after it works out the instants.
    st.news = Object.assign({}, news);
    start = performance.now();
    p.renderNext();
    const firstTick = performance.now() - start;
    const ours = perRun(p.renderNext, 20000);

    // Both choose the same event, day and time, asked at one instant: an
    // event due between two runs would make them differ. Another snapshot
    // makes the page's tick write its texts again.
    const shown = () => document.getElementById('nextEv').textContent + ' · ' + document.getElementById('nextWhen').textContent;
    const realNow = Date.now;
    const at = realNow();
    Date.now = () => at;
    plainTick();
    const plainText = shown();
    st.news = Object.assign({}, news);
    p.renderNext();
    const oursText = shown();
    Date.now = realNow;

    const cal = calendarRuns(200);

    return { plain, firstTick, ours, cal, calFirst, timedHigh, journalDays: Object.keys(journal).length,
      months: Object.keys(news).length, same: plainText === oursText, plainText, oursText };
  });
  if (errors.length) throw new Error('page errors: ' + errors.join('; '));

  const ms = (v) => v.toFixed(v < 0.1 ? 4 : 2) + ' ms';
  const ratio = out.ours / out.plain;
  const goal = (ok) => (ok ? 'goal met' : 'GOAL MISSED');
  console.log(`page benchmark (Chromium): ${out.months} months of news with ${out.timedHigh} timed high events, ` +
    `${out.journalDays} journal days`);
  console.log(`  countdown tick, plain scan      ${ms(out.plain)}`);
  console.log(`  countdown tick, ours            ${ms(out.ours)}   (${goal(out.ours <= 0.5)}: <= 0.5 ms)`);
  console.log(`  ours / plain                    ${(ratio * 100).toFixed(3)} %   (${goal(ratio <= 0.05)}: <= 5 %)`);
  console.log(`  first tick after a snapshot     ${ms(out.firstTick)}   (works out the instants once)`);
  console.log(`  same event, day and time        ${out.same ? 'yes' : 'NO: ' + out.plainText + ' / ' + out.oursText}`);
  console.log(`  renderCal                       ${ms(out.cal.js)}   (${goal(out.cal.js <= 4)}: <= 4 ms)`);
  console.log(`  first renderCal after the news  ${ms(out.calFirst)}   (the page's first render with news, code not yet warm)`);
  console.log(`  layout of the new grid          ${ms(out.cal.layout)}   (the browser's, for the next frame)`);
  if (!out.same) process.exitCode = 1;
} finally {
  await browser.close();
}
