// The page's two fonts, cut down at build time to the characters the page can
// show (fontTools' pyftsubset), and the script that adds them to the document
// (Base64 WOFF2). Each cut is kept in node_modules/.cache/tovra-fonts under a
// name made from its inputs, so a build that changes neither the font nor the
// character set reads the file instead of cutting again (npm ci starts the
// cache afresh).
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const CACHE_DIR = path.join(root, 'node_modules/.cache/tovra-fonts');

// Code point ranges, both ends included.
// Letters, signs and digits of Persian text (typed on a Persian or an Arabic
// keyboard, or pasted) and the punctuation the Persian formatters write.
const PERSIAN = [
  [0x060C, 0x060C], [0x061B, 0x061B], [0x061F, 0x061F], // ، ؛ ؟
  [0x0621, 0x063A], // hamza and the Arabic letters to ghain
  [0x0640, 0x0655], // kashida, feh to yeh, the vowel marks, hamza above and below
  [0x0660, 0x066D], // Arabic digits, ٪ ٫ ٬ ٭
  [0x0670, 0x0671], // superscript alef, alef wasla
  [0x067E, 0x067E], [0x0686, 0x0686], [0x0698, 0x0698], // پ چ ژ
  [0x06A9, 0x06A9], [0x06AF, 0x06AF], [0x06C0, 0x06C0], [0x06CC, 0x06CC], // ک گ ۀ ی
  [0x06F0, 0x06F9], // Persian digits
  // The same letters as presentation forms, which some pasted text brings.
  [0xFB56, 0xFB59], [0xFB7A, 0xFB7D], [0xFB8A, 0xFB8B], [0xFB8E, 0xFB95], [0xFBFC, 0xFBFF],
  [0xFDFC, 0xFDFC], // rial sign
  [0xFE70, 0xFEFC],
];
// English feed names, figures, times and the signs around them.
const LATIN = [
  [0x0020, 0x007E], // Basic Latin
  [0x00A0, 0x00BF], // no-break space and the Latin-1 signs: « » ° ± · ¢ £ ¥ § ©
  [0x00D7, 0x00D7], [0x00F7, 0x00F7], // × ÷
  [0x2010, 0x2027], // hyphens and dashes, typographic quotes, daggers, bullet, ellipsis
  [0x2030, 0x203A], // per mille, primes, ‹ ›
  [0x20AC, 0x20AC], [0x2122, 0x2122], // € ™
  [0x2190, 0x2195], // arrows
  [0x2212, 0x2212], // minus sign
];
// Invisible marks that join or direct text (ZWNJ above all), so that none is
// ever handed to another face.
const FORMAT = [[0x200B, 0x200F], [0x202A, 0x202E], [0x2066, 0x2069], [0xFEFF, 0xFEFF]];

// Layout features: pyftsubset's defaults (every feature a browser applies by
// itself: Arabic joining forms, rlig, liga, calt, kern, mark, mkmk, ccmp,
// locl, ...) and tnum, which the style sheet asks for (tabular-nums).
const SUBSET_ARGS = ['--layout-features+=tnum', '--flavor=woff2'];

export const FONTS = [
  { family: 'Vazirmatn', weight: '100 900', file: 'node_modules/vazirmatn/fonts/webfonts/Vazirmatn[wght].woff2',
    ranges: [...PERSIAN, ...LATIN, ...FORMAT] },
  // Figures only: a Persian character in a figure falls to Vazirmatn, next in the mono stack.
  { family: 'JetBrains Mono', weight: '100 800',
    file: 'node_modules/@fontsource-variable/jetbrains-mono/files/jetbrains-mono-latin-wght-normal.woff2',
    ranges: [...LATIN, ...FORMAT] },
];

const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0');
const unicodes = (ranges) => ranges.map(([a, b]) => (a === b ? `U+${hex(a)}` : `U+${hex(a)}-${hex(b)}`)).join(',');

/**
 * The cut of one of FONTS, made when it is not in the cache folder yet.
 * @param {string} dir the cache folder (tests cut into one of their own)
 * @returns {string} its path
 */
export function subsetFont(font, dir = CACHE_DIR) {
  const source = fs.readFileSync(path.join(root, font.file));
  const args = [`--unicodes=${unicodes(font.ranges)}`, ...SUBSET_ARGS];
  const key = crypto.createHash('sha256').update(source).update('\0' + args.join('\0')).digest('hex').slice(0, 16);
  const slug = font.family.toLowerCase().replace(/\W+/g, '-');
  const out = path.join(dir, `${slug}-${key}.woff2`);
  if (fs.existsSync(out)) return out;
  fs.mkdirSync(dir, { recursive: true });
  // Written under a name of its own, then renamed: builds and test processes
  // running at once never read half a file.
  const tmp = `${out}.${process.pid}.tmp`;
  const run = spawnSync('pyftsubset', [path.join(root, font.file), ...args, `--output-file=${tmp}`], { encoding: 'utf8' });
  if (run.error || run.status !== 0) {
    fs.rmSync(tmp, { force: true });
    const why = run.error ? run.error.message : run.stderr.trim();
    throw new Error(`pyftsubset failed for ${font.family} (scripts/setup installs fonttools and python3-brotli): ${why}`);
  }
  fs.renameSync(tmp, out);
  return out;
}

/**
 * The script element that adds both fonts to the document from their bytes.
 * A face made from bytes (FontFace from an ArrayBuffer) is decoded at once, so
 * the first layout sets the text in it. As @font-face rules with data URLs the
 * fonts would load only once that layout asked for them: it would set every
 * text in the system's fallback fonts first (a font lookup for each family,
 * size and weight), and lay the page out again when they arrived.
 */
export function fontScript() {
  const faces = FONTS.map((font) => {
    const data = fs.readFileSync(subsetFont(font)).toString('base64');
    const descriptors = JSON.stringify({ style: 'normal', weight: font.weight, display: 'swap' });
    return `f(${JSON.stringify(font.family)},"${data}",${descriptors});`;
  });
  // Uint8Array.fromBase64 where the engine has it, else atob.
  return '<script>(function(){var d=Uint8Array.fromBase64?function(s){return Uint8Array.fromBase64(s)}:' +
    'function(s){var t=atob(s),u=new Uint8Array(t.length);for(var i=0;i<t.length;i++)u[i]=t.charCodeAt(i);return u};' +
    'function f(n,s,o){document.fonts.add(new FontFace(n,d(s),o))}' + faces.join('') + '})();</script>';
}

/** The fonts a document's text holds as fontScript() wrote them: family and WOFF2 bytes. */
export function fontsIn(text) {
  return [...text.matchAll(/f\(("[^"]+"),"([A-Za-z0-9+/=]+)",\{/g)]
    .map((m) => ({ family: JSON.parse(m[1]), bytes: Buffer.from(m[2], 'base64').length }));
}
