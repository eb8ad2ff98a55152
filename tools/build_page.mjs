// Joins the page text from its sources: the title, one style element (the two
// fonts as Base64 WOFF2 data URLs, then the style sheet), the markup, and one
// script element holding the page script, its modules bundled into one.
//   node tools/build_page.mjs OUTPUT
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import esbuild from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const read = (p) => fs.readFileSync(path.join(root, p));

// The page script: ES modules under page/js, bundled from the composition
// step main.js into one classic script (an IIFE, no module loader at run time).
// Syntax is left as written: the browser controls run it as it is.
export const ENTRY = 'page/js/main.js';

/**
 * The page script, bundled. `extra` modules (absolute paths) run after the
 * page's own; the browser tests add one that hands them the page's insides.
 * @param {string[]} extra
 * @returns {string}
 */
export function bundleScript(extra = []) {
  const entry = [ENTRY, ...extra].map((p) => `import ${JSON.stringify(path.resolve(root, p))};`).join('\n');
  const out = esbuild.buildSync({
    stdin: { contents: entry, resolveDir: root, sourcefile: 'page-entry.js' },
    bundle: true,
    format: 'iife',
    target: 'esnext',
    charset: 'utf8',
    legalComments: 'none',
    banner: { js: "'use strict';" },
    write: false,
    logLevel: 'silent',
  });
  return out.outputFiles[0].text;
}

// The script that adds the two fonts, each cut to the characters the page can
// show; it runs before the style sheet and markup are laid out.
import { fontScript } from './fonts.mjs';

/**
 * @param {string[]} extra further modules (absolute paths) run after the
 *   page's own; the browser tests add one that hands them the page's insides.
 */
export function buildPage(extra = []) {
  const script = bundleScript(extra);
  const page = '<title>tovra journal</title>' +
    fontScript() + '<style>' + read('page/style.css').toString('utf8') + '</style>\n' +
    read('page/markup.html').toString('utf8') +
    '<script>' + script + '</script>';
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
