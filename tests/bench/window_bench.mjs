// Big payloads in the real window (tovra-journal under an X display). The app
// has no way in for outside calls, so the payloads are what its own start
// sends across the bridge, host to page: an 8 MiB news cache (hjLoadNews) and
// today's screenshot as an 18 MiB data URL (hjImgLoad, when the page shows
// today's day). Measured against the same app on an empty data folder:
// exec to the document's load (TOVRA_TRACE_STARTUP), exec to the end of the
// start's work (host and web process together under 3 % CPU for a second), and the peak
// memory (VmHWM) of the host and the web process. Not measurable here: the
// page's longest task, and the page-to-host direction (hjImgSave takes what
// the page itself made from a pasted picture, never a chosen size).
//   TOVRA_BUILD_DIR=build xvfb-run -a -s "-screen 0 1440x900x24" node tests/bench/window_bench.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DAY_MS, dayKey, jpegOfSize } from './payloads.mjs';
import { cpuTicks, isolate, launchTraced, sleep, statusMb, webProcesses } from './processes.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.TOVRA_BUILD_DIR || path.resolve(here, '../../build');
const QUIET_MS = 1000;
const QUIET_TICKS = 3;
const LIMIT_MS = 120000;
const IMAGE_URL_CHARS = 18 * 1024 * 1024;
const CACHE_BYTES = 8 * 1024 * 1024;

if (!process.env.DISPLAY) {
  console.error('window_bench: no X display (run it under xvfb-run)');
  process.exit(2);
}
/** An 8 MiB news cache in the shape the shim writes: months of events by month key. */
function newsCache(bytes) {
  const months = {};
  let size = 2;
  for (let m = 0; size < bytes - 4096; m++) {
    const first = new Date(Date.UTC(2026, 5 + m, 1));
    const key = first.toISOString().slice(0, 7);
    const events = [];
    for (let d = 1; d <= 28 && size < bytes - 4096; d++) {
      for (let e = 0; e < 60; e++) {
        const ev = { d: `${key}-${String(d).padStart(2, '0')}`, n: `Event ${e} of the day`, t: '08:30', i: 'mlh'[e % 3], a: null, f: '0.2%', p: '0.1%', u: 'https://www.forexfactory.com/calendar/x' };
        size += JSON.stringify(ev).length + 1;
        events.push(ev);
      }
    }
    months[key] = { month: key, events, updated: new Date().toISOString() };
  }
  return JSON.stringify(months);
}

/** The app's payloads in its data folder: a big screenshot of today and a big news cache. */
function putPayloads(appData) {
  const data = path.join(appData, 'TovraJournal');
  // Today in the app's own zone: the one the bench runs in.
  const now = new Date();
  const today = dayKey(now.getTime() - now.getTimezoneOffset() * 60000);
  const name = `${today}-1700000000000000000.jpg`;
  fs.mkdirSync(path.join(data, 'images'), { recursive: true });
  fs.writeFileSync(path.join(data, 'images', name),
    jpegOfSize(Math.floor((IMAGE_URL_CHARS - 'data:image/jpeg;base64,'.length) / 4) * 3));
  fs.writeFileSync(path.join(data, 'journal.json'), JSON.stringify({
    ['j-' + today]: { date: today, text: 'big screenshot', result: 'win', pnl: 10, net: 9, imgs: [name], updated: new Date(Date.now() - DAY_MS).toISOString() },
  }));
  fs.writeFileSync(path.join(data, 'news-cache.json'), newsCache(CACHE_BYTES));
}

async function launch(withPayloads) {
  const run = launchTraced([path.join(BUILD, 'tovra-journal')], {
    prefix: 'tovra-window-bench-', limitMs: LIMIT_MS, prepare: withPayloads ? putPayloads : undefined,
  });
  const pid = run.child.pid;
  const end = Date.now() + LIMIT_MS;
  try {
    const loaded = await run.loaded;
    // The start's work is over once host and web process together use at most
    // QUIET_TICKS of CPU (clock ticks of 10 ms) in QUIET_MS: the countdown's
    // one-second tick goes on for good.
    const procs = () => [pid, ...webProcesses(pid).map((p) => p.pid)];
    // A start that is still busy at the time limit is shown as such, not
    // dropped: the other figures of the run still count.
    const samples = [];
    let quietAt = null;
    while (!quietAt && Date.now() <= end) {
      samples.push({ t: process.hrtime.bigint(), ticks: procs().map(cpuTicks).reduce((a, b) => a + b, 0) });
      const last = samples[samples.length - 1];
      const first = samples.find((x) => Number(last.t - x.t) / 1e6 <= QUIET_MS);
      if (first !== samples[0] && Number(last.t - first.t) / 1e6 >= QUIET_MS - 60 && last.ticks - first.ticks <= QUIET_TICKS) quietAt = first.t;
      if (!quietAt) await sleep(50);
    }
    const web = webProcesses(pid);
    return {
      loadMs: Number(loaded - run.t0) / 1e6,
      quietMs: quietAt ? Number(quietAt - run.t0) / 1e6 : Infinity,
      hostPeak: statusMb(pid, 'VmHWM'),
      webPeak: web.reduce((s, p) => s + statusMb(p.pid, 'VmHWM'), 0),
    };
  } finally {
    await run.stop();
  }
}

const RUNS = Number(process.env.WINDOW_RUNS || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = { empty: [], payloads: [] };
for (let i = 0; i < RUNS; i++) {
  runs.empty.push(await launch(false));
  runs.payloads.push(await launch(true));
}
const f = (v, unit) => (Number.isFinite(v) ? v.toFixed(1) + ' ' + unit : `> ${LIMIT_MS / 1000} s`).padStart(11);
const row = (label, key, unit) => console.log('  ' + label.padEnd(34) + f(median(runs.empty.map((r) => r[key])), unit) +
  f(median(runs.payloads.map((r) => r[key])), unit));
console.log(`window benchmark (tovra-journal under ${process.env.DISPLAY}${isolate.length ? ', without network' : ''}): ` +
  `medians of ${RUNS} starts; payloads: ${CACHE_BYTES / 1048576} MiB news cache (hjLoadNews) and today's screenshot ` +
  `as an ${IMAGE_URL_CHARS / 1048576} MiB data URL (hjImgLoad)`);
console.log('  ' + ''.padEnd(34) + 'empty'.padStart(11) + 'payloads'.padStart(11));
row('exec to load-finished', 'loadMs', 'ms');
row('exec to the end of start-up work', 'quietMs', 'ms');
row('host peak memory (VmHWM)', 'hostPeak', 'MB');
row('web process peak memory (VmHWM)', 'webPeak', 'MB');
console.log('  not measured here: the page\'s longest task, and page-to-host payloads (see bridge_bench.mjs in Chromium)');
