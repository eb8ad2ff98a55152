// The page's fonts as the build cuts them (tools/fonts.mjs): every character
// the page shows is in them (its own texts, feed names and figures, what a
// Persian keyboard types), they keep the layout features and the weight axis
// the page draws with, and a cut is the same bytes each time and made once.
// The fonts are read here by a WOFF2 reader of this file's own, not by the
// tool that cut them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { FONTS, fontScript, fontsIn, subsetFont } from '../../tools/fonts.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// ---- A WOFF2 reader: the table directory, the cmap, feature tags, axes ----

// Tags a table directory entry names by number (the WOFF2 known-table list).
const KNOWN_TAGS = ('cmap head hhea hmtx maxp name OS/2 post cvt  fpgm glyf loca prep CFF  VORG EBDT EBLC gasp hdmx ' +
  'kern LTSH PCLT VDMX vhea vmtx BASE GDEF GPOS GSUB EBSC JSTF MATH CBDT CBLC COLR CPAL SVG  sbix acnt avar bdat ' +
  'bloc bsln cvar fdsc feat fmtx fvar gvar hsty just lcar mort morx opbd prop trak Zapf Silf Glat Gloc Feat Sill')
  .match(/.{4}\s?/g).map((t) => t.slice(0, 4));

/** The tables of a WOFF2 font that are stored as they are in the font (all but glyf, loca, hmtx). */
function woff2Tables(buf) {
  assert.equal(buf.toString('latin1', 0, 4), 'wOF2');
  const numTables = buf.readUInt16BE(12);
  let at = 48;
  const base128 = () => {
    let v = 0;
    for (let i = 0; i < 5; i++) {
      const b = buf[at++];
      v = v * 128 + (b & 0x7f);
      if (!(b & 0x80)) return v;
    }
    throw new Error('bad UIntBase128');
  };
  const dir = [];
  for (let i = 0; i < numTables; i++) {
    const flags = buf[at++];
    let tag = KNOWN_TAGS[flags & 0x3f];
    if ((flags & 0x3f) === 0x3f) { tag = buf.toString('latin1', at, at + 4); at += 4; }
    const version = flags >> 6;
    let length = base128();
    const transformed = tag === 'glyf' || tag === 'loca' ? version === 0 : version !== 0;
    if (transformed) length = base128();
    dir.push({ tag, length, transformed });
  }
  const data = zlib.brotliDecompressSync(buf.subarray(at, at + buf.readUInt32BE(20)));
  const tables = {};
  let offset = 0;
  for (const t of dir) {
    if (!t.transformed) tables[t.tag] = data.subarray(offset, offset + t.length);
    offset += t.length;
  }
  return tables;
}

/** The code points the cmap maps to a glyph (format 4 and 12 subtables). */
function cmapChars(cmap) {
  const chars = new Set();
  for (let i = 0, n = cmap.readUInt16BE(2); i < n; i++) {
    const sub = cmap.subarray(cmap.readUInt32BE(4 + i * 8 + 4));
    const format = sub.readUInt16BE(0);
    if (format === 4) {
      const segs = sub.readUInt16BE(6) / 2;
      const end = 14, start = end + segs * 2 + 2, delta = start + segs * 2, rangeAt = delta + segs * 2;
      for (let s = 0; s < segs; s++) {
        const range = sub.readUInt16BE(rangeAt + s * 2);
        for (let c = sub.readUInt16BE(start + s * 2); c <= sub.readUInt16BE(end + s * 2) && c !== 0xFFFF; c++) {
          let glyph;
          if (range === 0) glyph = (c + sub.readInt16BE(delta + s * 2)) & 0xFFFF;
          else {
            const g = sub.readUInt16BE(rangeAt + s * 2 + range + (c - sub.readUInt16BE(start + s * 2)) * 2);
            glyph = g && (g + sub.readInt16BE(delta + s * 2)) & 0xFFFF;
          }
          if (glyph) chars.add(c);
        }
      }
    } else if (format === 12) {
      for (let g = 0, groups = sub.readUInt32BE(12); g < groups; g++) {
        const first = sub.readUInt32BE(16 + g * 12), last = sub.readUInt32BE(20 + g * 12);
        const glyph = sub.readUInt32BE(24 + g * 12);
        for (let c = first; c <= last; c++) if (glyph + (c - first)) chars.add(c);
      }
    }
  }
  return chars;
}

/** The feature tags of a GSUB or GPOS table. */
function featureTags(table) {
  if (!table) return new Set();
  const list = table.subarray(table.readUInt16BE(6));
  const tags = new Set();
  for (let i = 0, n = list.readUInt16BE(0); i < n; i++) tags.add(list.toString('latin1', 2 + i * 6, 6 + i * 6));
  return tags;
}

/** The variation axes of an fvar table: tag, least and greatest value. */
function axes(fvar) {
  if (!fvar) return [];
  const out = [];
  const first = fvar.readUInt16BE(4), count = fvar.readUInt16BE(8), size = fvar.readUInt16BE(10);
  for (let i = 0; i < count; i++) {
    const a = first + i * size;
    out.push({ tag: fvar.toString('latin1', a, a + 4), min: fvar.readInt32BE(a + 4) / 65536, max: fvar.readInt32BE(a + 12) / 65536 });
  }
  return out;
}

function readFont(file) {
  const t = woff2Tables(fs.readFileSync(file));
  return {
    chars: cmapChars(t.cmap),
    features: new Set([...featureTags(t.GSUB), ...featureTags(t.GPOS)]),
    axes: axes(t.fvar),
  };
}

const font = (family) => FONTS.find((f) => f.family === family);
const cut = Object.fromEntries(FONTS.map((f) => [f.family, readFont(subsetFont(f))]));

// ---- What the page shows ----

// ASCII's control characters: line ends and tabs, never drawn.
const CONTROLS = /[\x00-\x1F\x7F]/g;

/** Adds each character of `text` to `found` (char to where it was first seen). */
function collect(found, text, where) {
  for (const ch of text) if (!found.has(ch)) found.set(ch, where);
  return found;
}

// The page's own texts, read as plain text: every character outside ASCII and
// all printable ASCII (the files are not loaded as code).
function pageTexts() {
  const files = ['page/markup.html', 'page/shim.js', 'page/head.html',
    ...fs.readdirSync(path.join(root, 'page/js')).filter((f) => f.endsWith('.js')).map((f) => 'page/js/' + f)];
  const found = new Map();
  for (const f of files) {
    const text = fs.readFileSync(path.join(root, f), 'utf8');
    collect(found, text.replace(CONTROLS, ''), f);
  }
  return found;
}

// The feed rows of the fixtures: names (shown in the page's face) and
// figures (shown in the figure face). A text feed file (XML, CSV) counts whole as names.
function feedFixtures() {
  const names = new Map(), figures = new Map();
  const dir = path.join(root, 'tests/page/fixtures');
  const walk = (value, where) => {
    if (Array.isArray(value)) value.forEach((v) => walk(v, where));
    else if (value && typeof value === 'object') {
      for (const [k, v] of Object.entries(value)) {
        if (typeof v !== 'string') walk(v, where);
        else if (k === 'title') collect(names, v, where);
        else if (k === 'forecast' || k === 'previous' || k === 'actual') collect(figures, v, where);
      }
    }
  };
  for (const f of fs.readdirSync(dir, { recursive: true })) {
    if (!/\.(json|xml|csv)$/.test(f)) continue;
    const text = fs.readFileSync(path.join(dir, f), 'utf8');
    if (f.endsWith('.json')) walk(JSON.parse(text), f);
    else collect(names, text.replace(CONTROLS, ''), f);
  }
  return { names, figures };
}

// What the standard Persian keyboard types, and the Arabic letters and
// digits an Arabic keyboard sends in their place: a journal text holds them.
const PERSIAN_KEYBOARD = new Map([...'ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیآءأؤئإةيكۀ' +
  'ًٌٍَُِّْٔ' + 'ـ،؛؟«»٪٫٬﷼' + '۰۱۲۳۴۵۶۷۸۹' + '٠١٢٣٤٥٦٧٨٩' + '\u200C'].map((ch) => [ch, 'keyboard']));

describe('every character the page shows is in its face', () => {
  const feed = feedFixtures();
  const cases = [
    { what: "the page's own texts", family: 'Vazirmatn', chars: pageTexts(), least: 120 },
    { what: 'feed event names of the fixtures', family: 'Vazirmatn', chars: feed.names, least: 50 },
    { what: 'what a Persian keyboard types', family: 'Vazirmatn', chars: PERSIAN_KEYBOARD, least: 60 },
    { what: 'feed figures of the fixtures', family: 'JetBrains Mono', chars: feed.figures, least: 15 },
  ];
  for (const c of cases) {
    test(`${c.what}: ${c.family}`, () => {
      // A sample this small means the files were not read as meant.
      assert.ok(c.chars.size >= c.least, `only ${c.chars.size} characters`);
      const missing = [...c.chars].filter(([ch]) => !cut[c.family].chars.has(ch.codePointAt(0)))
        .map(([ch, where]) => `U+${ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')} ${JSON.stringify(ch)} (${where})`);
      assert.deepEqual(missing, [], `characters missing from ${c.family}`);
    });
  }
});

describe('cuts', () => {
  // The layout features each face draws the page with. Vazirmatn: Persian
  // joining forms (its isolated forms are the letters' own glyphs) and
  // ligatures, mark placement, kerning, and tnum for the style sheet's tabular-nums. JetBrains Mono: its ligatures (calt) and
  // contextual forms; its mark feature serves accents the cut does not hold.
  const DRAWN = {
    Vazirmatn: ['init', 'medi', 'fina', 'rlig', 'liga', 'calt', 'ccmp', 'locl', 'kern', 'mark', 'mkmk', 'tnum'],
    'JetBrains Mono': ['calt', 'ccmp', 'locl'],
  };
  for (const f of FONTS) {
    test(`${f.family} keeps its layout features and its weight axis`, () => {
      const whole = readFont(path.join(root, f.file));
      const kept = cut[f.family];
      assert.deepEqual(DRAWN[f.family].filter((t) => !kept.features.has(t)), [], 'features lost');
      assert.deepEqual(kept.axes, whole.axes);
      const [min, max] = f.weight.split(' ').map(Number);
      assert.deepEqual(kept.axes.filter((a) => a.tag === 'wght').map((a) => [a.min, a.max]), [[min, max]],
        'the @font-face weight range is the font\'s axis');
      assert.ok(kept.chars.size < whole.chars.size, 'the cut holds fewer characters than the font');
    });
  }

  test('a cut is the same bytes each time, made once, and it is what the page embeds and the benchmark reads', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-fonts-'));
    try {
      const mono = font('JetBrains Mono');
      const fresh = subsetFont(mono, dir);
      assert.deepEqual(fs.readFileSync(fresh), fs.readFileSync(subsetFont(mono)), 'a cut made afresh differs');
      const stamp = fs.statSync(fresh).mtimeMs;
      assert.equal(subsetFont(mono, dir), fresh);
      assert.equal(fs.statSync(fresh).mtimeMs, stamp, 'the cut was made again');
      const script = fontScript();
      for (const f of FONTS) {
        assert.ok(script.includes(`"${fs.readFileSync(subsetFont(f)).toString('base64')}"`), `${f.family}: the cut is not embedded`);
      }
      // What the start-up benchmark reports of a built document.
      assert.deepEqual(fontsIn(script), FONTS.map((f) => ({ family: f.family, bytes: fs.statSync(subsetFont(f)).size })));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
