// Joins the page text from its sources: the title, one style element (the two
// fonts as Base64 WOFF2 data URLs, then the style sheet), the markup, and one
// script element holding the page script as a single closure.
//   node tools/build_page.mjs OUTPUT
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const read = (p) => fs.readFileSync(path.join(root, p));

// Page script files, in the order they run inside the closure. Pure logic
// first (no DOM: node tests load these as they are), then one file per view
// (functions only, nothing wired), then the composition step that wires every
// handler and draws the page.
export const LOGIC = ['page/js/texts.js', 'page/js/dates.js', 'page/js/state.js', 'page/js/figures.js',
  'page/js/money.js', 'page/js/calendar_cells.js', 'page/js/grid_keys.js', 'page/js/news_rows.js',
  'page/js/next_event.js', 'page/js/entry.js', 'page/js/snapshots.js'];
export const VIEWS = ['page/js/note_box.js', 'page/js/form.js', 'page/js/images.js', 'page/js/clipboard.js', 'page/js/calendar.js', 'page/js/day.js',
  'page/js/countdown.js', 'page/js/balance.js', 'page/js/figure_hints.js', 'page/js/boot.js'];
export const MAIN = 'page/js/main.js';
export const SCRIPTS = [...LOGIC, ...VIEWS, MAIN];

// The two fonts' @font-face rules, each font cut to the characters the page can show.
import { fontFaceRules } from './fonts.mjs';

/**
 * @param {string[]} extra further script files (absolute paths) run at the end
 *   of the closure; the browser tests add one that hands them the page's insides.
 */
export function buildPage(extra = []) {
  const script = SCRIPTS.map((p) => read(p).toString('utf8'))
    .concat(extra.map((p) => fs.readFileSync(p, 'utf8'))).join('\n');
  const page = '<title>tovra journal</title>' +
    '<style>' + fontFaceRules() + '\n' + read('page/style.css').toString('utf8') + '</style>\n' +
    read('page/markup.html').toString('utf8') +
    "<script>(function () {\n'use strict';\n" + script + '\n})();\n</script>';
  // The page sits inside the document's body; a stray closing tag would cut it.
  if (/<\/script/i.test(script)) throw new Error('the page script must not contain a closing script tag');
  return page;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node tools/build_page.mjs OUTPUT');
    process.exit(2);
  }
  fs.writeFileSync(out, buildPage());
}
