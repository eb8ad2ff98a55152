// Start-up and memory of the app against a bare web view window
// (tovra-bare-webview), launched in turn, each launch on fresh folders:
//  - start-up: from just before exec to the end of the document's load as the
//    UI process sees it (WebKit's load-finished; for the app its script has
//    drawn the calendar by then). Both programs print the moment on the
//    monotonic clock, the app only under TOVRA_TRACE_STARTUP;
//  - the UI process's resident memory (VmRSS) and the web process's, read
//    from /proc SETTLE_MS after that moment.
// Goals: app start-up at most 1.15 times the bare one; app UI process at
// most the bare one + 20 MB. Runs under an X display (make bench uses
// xvfb-run); without network when `unshare -rn` is allowed, so the app's news
// requests fail at once in every launch alike.
//   TOVRA_BUILD_DIR=build STARTUP_RUNS=10 xvfb-run -a -s "-screen 0 1440x900x24" node tests/bench/startup_bench.mjs
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.TOVRA_BUILD_DIR || path.resolve(here, '../../build');
const RUNS = Number(process.env.STARTUP_RUNS || 10);
const SETTLE_MS = Number(process.env.STARTUP_SETTLE_MS || 2000);
const LIMIT_MS = 60000;

if (!process.env.DISPLAY) {
  console.error('startup_bench: no X display (run it under xvfb-run)');
  process.exit(2);
}

const isolate = spawnSync('unshare', ['-rn', 'true']).status === 0 ? ['unshare', '-rn'] : [];

const DOCUMENT = path.join(BUILD, 'document.html');
// "bare+doc" is the bare window loading the app's document: what the document
// itself costs, apart from the rest of the app's start-up.
const PROGRAMS = {
  bare: [path.join(BUILD, 'tovra-bare-webview')],
  'bare+doc': [path.join(BUILD, 'tovra-bare-webview'), DOCUMENT],
  app: [path.join(BUILD, 'tovra-journal')],
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Every process of the system with its parent and name. */
function processTable() {
  const table = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      table.push({ pid: Number(name), ppid, comm });
    } catch { /* gone meanwhile */ }
  }
  return table;
}

function descendants(pid) {
  const table = processTable();
  const out = [];
  const walk = (p) => {
    for (const row of table) if (row.ppid === p) { out.push(row); walk(row.pid); }
  };
  walk(pid);
  return out;
}

/** A /proc/PID/status figure in MB (kB / 1024), or NaN when the process is gone. */
function statusMb(pid, field) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp('^' + field + ':\\s+(\\d+) kB', 'm'));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

async function launch(kind) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-startup-'));
  const sub = (n) => { const p = path.join(dir, n); fs.mkdirSync(p, { mode: 0o700 }); return p; };
  const env = {
    ...process.env,
    AppData: sub('appdata'),
    XDG_CACHE_HOME: sub('cache'),
    XDG_CONFIG_HOME: sub('config'),
    XDG_DATA_HOME: sub('data'),
    XDG_RUNTIME_DIR: sub('run'),
    NO_AT_BRIDGE: '1',
    TOVRA_TRACE_STARTUP: '1',
  };
  const argv = [...isolate, ...PROGRAMS[kind]];
  const t0 = process.hrtime.bigint();
  const child = spawn(argv[0], argv.slice(1), { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((r) => child.on('exit', r));
  let stderr = '';
  try {
    const loaded = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${kind}: no load-finished line in ${LIMIT_MS} ms:\n${stderr}`)), LIMIT_MS);
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (d) => {
        stderr += d;
        const m = stderr.match(/^load-finished (\d+)$/m);
        if (m) { clearTimeout(timer); resolve(BigInt(m[1])); }
      });
      child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${kind} ended (${code}) before its load:\n${stderr}`)); });
    });
    await sleep(SETTLE_MS);
    const web = descendants(child.pid).filter((p) => p.comm.startsWith('WebKitWebProces'));
    return {
      startupMs: Number(loaded - t0) / 1e6,
      uiMb: statusMb(child.pid, 'VmRSS'),
      webMb: web.reduce((sum, p) => sum + statusMb(p.pid, 'VmRSS'), 0),
      webCount: web.length,
    };
  } finally {
    const helpers = descendants(child.pid).map((p) => p.pid);
    child.kill('SIGTERM');
    await Promise.race([exited, sleep(10000)]);
    // The engine's helper processes end with the UI process; wait for them so
    // no launch overlaps the next one.
    const end = Date.now() + 10000;
    while (helpers.some((p) => fs.existsSync(`/proc/${p}`)) && Date.now() < end) await sleep(20);
    fs.rmSync(dir, { recursive: true, force: true });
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
const docKb = (fs.statSync(DOCUMENT).size / 1024).toFixed(0) + ' KB';
const f = (v, unit) => (v.toFixed(1) + ' ' + unit).padStart(10);
const goal = (ok) => (ok ? 'goal met' : 'GOAL MISSED');
const ratio = med('app', 'startupMs') / med('bare', 'startupMs');
const extra = med('app', 'uiMb') - med('bare', 'uiMb');
const row = (label, key, unit) => console.log('  ' + label.padEnd(24) + KINDS.map((k) => f(med(k, key), unit)).join(' '));
console.log(`start-up benchmark: ${RUNS} launches of each in turn under ${process.env.DISPLAY}` +
  `${isolate.length ? ', without network' : ', network as it is (unshare -rn not allowed)'}; app document ${docKb}`);
console.log('  median                  ' + KINDS.map((k) => k.padStart(10)).join(' '));
row('exec to load-finished', 'startupMs', 'ms');
row('UI process VmRSS', 'uiMb', 'MB');
row('web process VmRSS', 'webMb', 'MB');
console.log(`  start-up app / bare     ${ratio.toFixed(3).padStart(10)}   (${goal(ratio <= 1.15)}: <= 1.15)`);
console.log(`  UI memory app - bare    ${f(extra, 'MB')}   (${goal(extra <= 20)}: <= 20 MB)`);
for (const kind of KINDS) console.log(`  ${kind} start-ups (ms): ${runs[kind].map((r) => r.startupMs.toFixed(0)).join(' ')}`);
if (KINDS.some((k) => runs[k].some((r) => r.webCount !== 1))) {
  console.log('  note: a launch had no single web process when its memory was read');
}
