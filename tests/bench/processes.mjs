// What the window benchmarks share: launching a program on fresh folders with
// its start traced, reading its processes' figures from /proc, and ending it
// with the engine's helper processes, so no launch overlaps the next one.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Without network when `unshare -rn` is allowed, so news requests fail at once in every launch alike.
export const isolate = spawnSync('unshare', ['-rn', 'true']).status === 0 ? ['unshare', '-rn'] : [];

/** A /proc/PID/status figure in MB (kB / 1024), or NaN when the process is gone. */
export function statusMb(pid, field) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp('^' + field + ':\\s+(\\d+) kB', 'm'));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

/** utime + stime in clock ticks, or 0 for a process that is gone. */
export function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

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

/** The processes below pid, with their names. */
export function descendants(pid) {
  const table = processTable();
  const out = [];
  const walk = (p) => {
    for (const row of table) if (row.ppid === p) { out.push(row); walk(row.pid); }
  };
  walk(pid);
  return out;
}

/** The web processes below pid. */
export const webProcesses = (pid) => descendants(pid).filter((p) => p.comm.startsWith('WebKitWebProces'));

/**
 * Starts `argv` (without network where allowed) on fresh folders under a new
 * temporary one: AppData, the XDG folders, no accessibility bus, the start
 * traced; `prepare(appData)` may put files there first. `loaded` settles with the load-finished moment the program writes
 * on standard error (monotonic nanoseconds), or fails after limitMs or when
 * the program ends first. `stop()` ends it, waits for its helper processes
 * and removes the folders.
 */
export function launchTraced(argv, { prefix, limitMs, prepare = () => {} }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const sub = (n) => { const p = path.join(dir, n); fs.mkdirSync(p, { recursive: true, mode: 0o700 }); return p; };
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
  prepare(env.AppData);
  const full = [...isolate, ...argv];
  const t0 = process.hrtime.bigint();
  const child = spawn(full[0], full.slice(1), { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((r) => child.on('exit', r));
  let stderr = '';
  const loaded = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${argv[0]}: no load-finished line in ${limitMs} ms:\n${stderr}`)), limitMs);
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (d) => {
      stderr += d;
      const m = stderr.match(/^load-finished (\d+)$/m);
      if (m) { clearTimeout(timer); resolve(BigInt(m[1])); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${argv[0]} ended (${code}) before its load:\n${stderr}`)); });
  });
  loaded.catch(() => {});
  return {
    child, t0, loaded, dir,
    async stop() {
      const helpers = descendants(child.pid).map((p) => p.pid);
      child.kill('SIGTERM');
      await Promise.race([exited, sleep(10000)]);
      // The engine's helper processes end with the UI process; wait for them.
      const end = Date.now() + 10000;
      while (helpers.some((p) => fs.existsSync(`/proc/${p}`)) && Date.now() < end) await sleep(20);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
