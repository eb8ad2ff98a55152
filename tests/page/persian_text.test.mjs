// Persian text as the reader gets it, in Chromium: every drawn text that holds
// Persian or Arabic letters is set in the page's Persian face (a face without
// them falls back to whatever the system has, which here draws the letters
// unjoined), and no middle dot stands beside digits in a Persian line, where
// it reads as the Persian zero.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { journalReady, pageWithInsides, useBrowser, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());

const PERSIAN = /[\u0600-\u06FF\uFB50-\uFDFF\uFE70-\uFEFF]/;
// The faces allowed for Persian text: the page's own. Fonts do not change with
// the theme, so one theme is enough.
const PERSIAN_FACES = new Set(['Vazirmatn']);

/**
 * Every drawn text that holds Persian letters: text nodes, the shadow trees of
 * the inputs included (placeholders, typed text), and generated content
 * (::before, ::after; "::" in `at`). Each with the ids of the elements around
 * it (outermost first) and the platform fonts the browser drew it in. The
 * fonts are per node: a node is wrong when any of its glyphs, Latin ones
 * included, comes from a face outside PERSIAN_FACES.
 */
async function persianNodes(page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([document.fonts.load('16px Vazirmatn'), document.fonts.load('16px "JetBrains Mono"')]);
  });
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
    const found = [];
    const check = async (nodeId, at, text) => {
      if (!PERSIAN.test(text)) return;
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      // No fonts: not drawn (a script, a hidden box).
      if (fonts.length) found.push({ at, text, fonts: fonts.map((f) => f.familyName) });
    };
    const walk = async (node, ids) => {
      if (node.nodeType === 3) await check(node.nodeId, ids.join('/'), node.nodeValue);
      const attrs = node.attributes || [];
      let here = ids;
      for (let i = 0; i < attrs.length; i += 2) if (attrs[i] === 'id') here = ids.concat(attrs[i + 1]);
      for (const pseudo of node.pseudoElements || []) {
        const { computedStyle } = await cdp.send('CSS.getComputedStyleForNode', { nodeId: pseudo.nodeId });
        const content = computedStyle.find((p) => p.name === 'content');
        await check(pseudo.nodeId, here.concat('::' + pseudo.pseudoType).join('/'), content ? content.value : '');
      }
      for (const child of [...(node.shadowRoots || []), ...(node.children || [])]) await walk(child, here);
    };
    await walk(root, []);
    return found;
  } finally {
    await cdp.detach();
  }
}

/** Drawn texts of the page that hold Persian letters and a middle dot beside a digit. */
const dotsByDigits = (page) => page.evaluate((persian) => {
  const re = new RegExp(persian);
  const digitDot = /[0-9\u06F0-\u06F9\u0660-\u0669]\s*\u00B7|\u00B7\s*[0-9\u06F0-\u06F9\u0660-\u0669]/;
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.parentElement.getClientRects().length && re.test(n.nodeValue) && digitDot.test(n.nodeValue)) out.push(n.nodeValue);
  }
  return out;
}, PERSIAN.source);

// Each state shows Persian text in another place; `shows` names elements (by
// id, a slash for one inside another) that must hold checked text, so the
// check cannot pass by finding nothing.
const STATES = [
  {
    what: 'a weekday with news rows and the countdown, an empty journal text, Persian digits typed into figures',
    async set(page) {
      await page.evaluate(() => {
        const p = window.__page;
        p.st.news = { '2026-12': { month: '2026-12', updated: 'x', events: [
          { d: '2026-12-15', n: 'CPI m/m', t: '08:30', i: 'h', a: '0.3%', f: '0.2%', p: '0.4%', u: null },
          { d: '2026-12-15', n: 'Fed Chair Speaks', t: null, i: 'h', a: null, f: null, p: null, u: null },
          { d: '2026-12-15', n: 'Unemployment Claims', t: '08:30', i: 'm', a: '220K', f: '215K', p: '218K', u: null },
          { d: '2026-12-25', n: 'Christmas Day', t: null, i: 'x', a: null, f: null, p: null, u: null },
        ] } };
        p.renderCal();
        p.renderDay();
        p.renderNext();
      });
      // A figure typed on a Persian keyboard: Persian digits in the mono face's field.
      await page.fill('#pnl', '۱۲۰۰');
      await page.fill('#startBal', '۱٬۲۰۰٫۵');
    },
    // The journal text is empty: what is checked in 'txt' is its placeholder.
    shows: ['mTitle', 'mJal', 'months', 'grid', 'dTitle', 'dGreg', 'news', 'nextWhen', 'net/placeholder', 'txt',
      'pnl', 'startBal', 'startBalHint', 'balDelta', 'sTitle'],
  },
  {
    what: 'a weekend day with no news, journal text typed, a start balance',
    async set(page) {
      await page.evaluate(() => {
        const p = window.__page;
        p.select('2026-12-19');
        p.st.startBal = 1000;
        p.renderStats();
      });
      await page.fill('#txt', 'ستاپ: شکست سقف، ورود بعد از خبر');
      await page.fill('#net', 'ده');  // unreadable: the warning under it
    },
    shows: ['dTitle', 'dGreg', 'news', 'txt', 'net', 'netHint', 'jst'],
  },
];

describe('Persian text', () => {
  for (const s of STATES) {
    test(s.what, () => withApp(shared.browser, shared.html, { time: '2026-12-15T09:00:00Z' }, async ({ page }) => {
      await journalReady(page);
      await s.set(page);
      const nodes = await persianNodes(page);
      const missing = s.shows.filter((id) => !nodes.some((n) => ('/' + n.at + '/').includes('/' + id + '/')));
      assert.deepEqual(missing, [], 'no Persian text checked in these');
      assert.deepEqual(nodes.filter((n) => n.fonts.some((f) => !PERSIAN_FACES.has(f))), [], 'Persian text in a face without Persian letters');
      assert.deepEqual(await dotsByDigits(page), [], 'a middle dot beside digits');
    }));
  }
});
