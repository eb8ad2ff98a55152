// Start-up and memory of the app against a bare web view window
// (tovra-bare-webview), launched in turn, each launch on fresh folders:
//  - start-up: from just before exec to the end of the document's load as the
//    UI process sees it (WebKit's load-finished; for the app its script has
//    drawn the calendar by then). Both programs print the moment on the
//    monotonic clock, the app only under TOVRA_TRACE_STARTUP;
//  - the UI process's resident memory (VmRSS) and the web process's, read
//    from /proc SETTLE_MS after that moment.
// Goals: app start-up at most 1.25 times the bare one; app UI process at
// most the bare one + 20 MB. Also printed: the document's size and each font
// it embeds, and the web process's CPU time up to the load (less shaken than
// the start-up by other work on a busy machine). Runs under an X display
// (make bench uses xvfb-run); without network when `unshare -rn` is allowed,
// so the app's news requests fail at once in every launch alike.
//   TOVRA_BUILD_DIR=build STARTUP_RUNS=10 xvfb-run -a -s "-screen 0 1440x900x24" node tests/bench/startup_bench.mjs
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cpuTicks, isolate, launchTraced, sleep, statusMb, webProcesses } from './processes.mjs';
import { fontsIn } from '../../tools/fonts.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.TOVRA_BUILD_DIR || path.resolve(here, '../../build');
const RUNS = Number(process.env.STARTUP_RUNS || 10);
const SETTLE_MS = Number(process.env.STARTUP_SETTLE_MS || 2000);
const LIMIT_MS = 60000;
const TICK_MS = 1000 / Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout || 100);

if (!process.env.DISPLAY) {
  console.error('startup_bench: no X display (run it under xvfb-run)');
  process.exit(2);
}

const DOCUMENT = path.join(BUILD, 'document.html');
// "bare+doc" is the bare window loading the app's document: what the document
// itself costs, apart from the rest of the app's start-up.
const PROGRAMS = {
  bare: [path.join(BUILD, 'tovra-bare-webview')],
  'bare+doc': [path.join(BUILD, 'tovra-bare-webview'), DOCUMENT],
  app: [path.join(BUILD, 'tovra-journal')],
};

async function launch(kind) {
  const run = launchTraced(PROGRAMS[kind], { prefix: 'tovra-startup-', limitMs: LIMIT_MS });
  try {
    const loaded = await run.loaded;
    const webCpuMs = webProcesses(run.child.pid).reduce((sum, p) => sum + cpuTicks(p.pid), 0) * TICK_MS;
    await sleep(SETTLE_MS);
    const web = webProcesses(run.child.pid);
    return {
      startupMs: Number(loaded - run.t0) / 1e6,
      webCpuMs,
      uiMb: statusMb(run.child.pid, 'VmRSS'),
      webMb: web.reduce((sum, p) => sum + statusMb(p.pid, 'VmRSS'), 0),
      webCount: web.length,
    };
  } finally {
    await run.stop();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// One launch of each first, not counted: it reads the programs and libraries into the page cache.
const KINDS = Object.keys(PROGRAMS);
for (const kind of KINDS) await launch(kind);
const runs = Object.fromEntries(KINDS.map((k) => [k, []]));
for (let i = 0; i < RUNS; i++) {
  // Each round in the other order, so neither program always follows the same one.
  const order = i % 2 ? [...KINDS].reverse() : KINDS;
  for (const kind of order) runs[kind].push(await launch(kind));
}

const med = (kind, key) => median(runs[kind].map((r) => r[key]));
const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
const fonts = fontsIn(fs.readFileSync(DOCUMENT, 'utf8'));
const f = (v, unit) => (v.toFixed(1) + ' ' + unit).padStart(10);
const goal = (ok) => (ok ? 'goal met' : 'GOAL MISSED');
const RATIO_GOAL = 1.25;
const ratio = med('app', 'startupMs') / med('bare', 'startupMs');
const extra = med('app', 'uiMb') - med('bare', 'uiMb');
const row = (label, key, unit) => console.log('  ' + label.padEnd(24) + KINDS.map((k) => f(med(k, key), unit)).join(' '));
console.log(`start-up benchmark: ${RUNS} launches of each in turn under ${process.env.DISPLAY}` +
  `${isolate.length ? ', without network' : ', network as it is (unshare -rn not allowed)'}`);
console.log(`  app document ${kb(fs.statSync(DOCUMENT).size)}; fonts embedded (WOFF2, as Base64 in the document): ` +
  (fonts.length ? fonts.map((font) => `${font.family} ${kb(font.bytes)}`).join(', ') : 'none found'));
console.log('  median                  ' + KINDS.map((k) => k.padStart(10)).join(' '));
row('exec to load-finished', 'startupMs', 'ms');
row('web process CPU to load', 'webCpuMs', 'ms');
row('UI process VmRSS', 'uiMb', 'MB');
row('web process VmRSS', 'webMb', 'MB');
console.log(`  start-up app / bare     ${ratio.toFixed(3).padStart(10)}   (${goal(ratio <= RATIO_GOAL)}: <= ${RATIO_GOAL})`);
console.log(`  start-up bare+doc / bare${(med('bare+doc', 'startupMs') / med('bare', 'startupMs')).toFixed(3).padStart(10)}   (what the document costs by itself)`);
console.log(`  UI memory app - bare    ${f(extra, 'MB')}   (${goal(extra <= 20)}: <= 20 MB)`);
for (const kind of KINDS) console.log(`  ${kind} start-ups (ms): ${runs[kind].map((r) => r.startupMs.toFixed(0)).join(' ')}`);
if (KINDS.some((k) => runs[k].some((r) => r.webCount !== 1))) {
  console.log('  note: a launch had no single web process when its memory was read');
}
