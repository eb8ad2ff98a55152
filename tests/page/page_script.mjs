// Loads the page script's pure modules into a node:vm context, bundled as the
// page runs them, with the time zone, clock and storage under control: the
// modules read the zone and today's date once, when they load, so each
// setting needs its own copy. Tests that need neither import the modules
// directly. The views and the composition step need a document and are left
// out.
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import esbuild from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PURE = ['texts', 'dates', 'state', 'figures', 'money', 'calendar_cells', 'grid_keys', 'news_rows', 'next_event',
  'entry', 'snapshots', 'report', 'alerts'];

let bundled = null;
/** The pure modules as one script that leaves their exports in `logic`. */
function pureScript() {
  if (bundled) return bundled;
  const entry = PURE.map((m) => `export * from './page/js/${m}.js';`).join('\n');
  const out = esbuild.buildSync({
    stdin: { contents: entry, resolveDir: root, sourcefile: 'pure-entry.js' },
    bundle: true, format: 'iife', globalName: 'logic', target: 'esnext', charset: 'utf8', write: false, logLevel: 'silent',
  });
  bundled = new vm.Script(out.outputFiles[0].text + '\nlogic;', { filename: 'pure-modules.js' });
  return bundled;
}

/**
 * @param {{zone?: string, now?: string, storage?: Object<string,string>|null}} options
 * zone null: the browser resolves no time zone. storage null: local storage throws on every use.
 */
export function loadPageScript({ zone = 'Asia/Tehran', now = '2026-06-15T09:00:00Z', storage = {} } = {}) {
  const fixed = new Date(now).getTime();
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(fixed);
      else super(...args);
    }
    static now() { return fixed; }
  }
  // A default formatter resolves to `zone`, as the browser's would for its user.
  const DateTimeFormat = function (locale, options) {
    if (zone === null && !(options && options.timeZone)) return { resolvedOptions: () => ({}) };
    return new Intl.DateTimeFormat(locale, { timeZone: zone, ...(options || {}) });
  };
  const localStorage = storage === null
    ? { getItem() { throw new Error('no storage'); }, setItem() { throw new Error('no storage'); } }
    : { getItem: (k) => (k in storage ? storage[k] : null), setItem: (k, v) => { storage[k] = String(v); } };
  const context = vm.createContext({
    Intl: Object.assign(Object.create(Intl), { DateTimeFormat }),
    Date: FixedDate,
    localStorage,
    document: { getElementById: () => null },
  });
  return pureScript().runInContext(context);
}
