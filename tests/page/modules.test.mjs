// The page script's import graph, as the bundler reads it from the entry:
// every module is reached, nothing imports in a circle, and the views sit
// side by side over the shared modules: a view never imports another view,
// and no shared module imports a view. Only the entry composes views.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import esbuild from 'esbuild';
import { ENTRY } from '../../tools/build_page.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The modules that draw a region of the page or handle its events. Every
// other module is shared: pure logic, the state, element helpers, the table
// through which one view calls another.
const VIEWS = ['note_box', 'form', 'images', 'clipboard', 'calendar', 'day', 'countdown', 'balance', 'figure_hints', 'boot', 'report_view',
  'backup_view', 'alerts_view', 'import_view']
  .map((m) => `page/js/${m}.js`);

/** Module path to the modules it imports, from the bundler's own reading. */
function importGraph() {
  const out = esbuild.buildSync({
    entryPoints: [path.join(root, ENTRY)], absWorkingDir: root, bundle: true, format: 'iife', write: false,
    metafile: true, logLevel: 'silent', outfile: 'page.js',
  });
  const graph = new Map();
  for (const [file, input] of Object.entries(out.metafile.inputs)) graph.set(file, input.imports.map((i) => i.path));
  return graph;
}

/** A circle of imports, as a list of modules, or null. */
function findCycle(graph) {
  const state = new Map();
  const stack = [];
  const visit = (file) => {
    state.set(file, 'open');
    stack.push(file);
    for (const next of graph.get(file) || []) {
      if (state.get(next) === 'open') return [...stack.slice(stack.indexOf(next)), next];
      if (!state.has(next)) {
        const found = visit(next);
        if (found) return found;
      }
    }
    stack.pop();
    state.set(file, 'done');
    return null;
  };
  for (const file of graph.keys()) {
    if (!state.has(file)) {
      const found = visit(file);
      if (found) return found;
    }
  }
  return null;
}

test('every page module is reached from the entry, and the views are the ones listed', () => {
  const graph = importGraph();
  const files = fs.readdirSync(path.join(root, 'page/js')).filter((f) => f.endsWith('.js')).map((f) => `page/js/${f}`);
  assert.deepEqual([...graph.keys()].sort(), files.sort());
  for (const view of VIEWS) assert.ok(files.includes(view), view + ' is a module of the page');
});

test('no module imports in a circle', () => {
  assert.equal(findCycle(importGraph()), null);
  // The check itself sees a circle.
  assert.deepEqual(findCycle(new Map([['a', ['b']], ['b', ['c']], ['c', ['a']]])), ['a', 'b', 'c', 'a']);
});

test('only the entry imports views', () => {
  const wrong = [];
  for (const [file, imports] of importGraph()) {
    if (file === ENTRY) continue;
    for (const imported of imports) if (VIEWS.includes(imported)) wrong.push(`${file} imports ${imported}`);
  }
  assert.deepEqual(wrong, []);
});
