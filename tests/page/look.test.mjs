// The built document in Chromium: themes, the breakpoint, hidden boxes,
// left-to-right islands, the lightbox bounds, the title and the fonts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { BUILD, useBrowser, withApp } from './harness.mjs';

const shared = useBrowser();
const withPage = (options, fn) => withApp(shared.browser, shared.html, options, (app) => fn(app.page, app));

const colours = (page) => page.evaluate(() => {
  const cs = (sel) => getComputedStyle(document.querySelector(sel));
  return {
    bg: cs('body').backgroundColor,
    fg: cs('body').color,
    panel: cs('.panel').backgroundColor,
    scheme: cs(':root').colorScheme,
  };
});

const LIGHT = { bg: 'rgb(243, 244, 246)', fg: 'rgb(22, 25, 31)', panel: 'rgb(255, 255, 255)' };
const DARK = { bg: 'rgb(14, 18, 22)', fg: 'rgb(233, 234, 236)', panel: 'rgb(22, 27, 33)' };

describe('themes', () => {
  const cases = [
    { system: 'light', attr: null, want: LIGHT, scheme: 'light' },
    { system: 'dark', attr: null, want: DARK, scheme: 'dark' },
    { system: 'dark', attr: 'light', want: LIGHT, scheme: 'light' },
    { system: 'light', attr: 'dark', want: DARK, scheme: 'dark' },
  ];
  for (const c of cases) {
    test(`${c.system} system, data-theme ${c.attr}`, () => withPage({ colorScheme: c.system }, async (page) => {
      if (c.attr) await page.evaluate((t) => { document.documentElement.dataset.theme = t; }, c.attr);
      const got = await colours(page);
      assert.deepEqual({ bg: got.bg, fg: got.fg, panel: got.panel }, c.want);
      assert.equal(got.scheme, c.scheme);
    }));
  }

  test('the theme follows a change of the system setting', () => withPage({ colorScheme: 'light' }, async (page) => {
    await page.emulateMedia({ colorScheme: 'dark' });
    assert.equal((await colours(page)).bg, DARK.bg);
  }));
});

describe('layout', () => {
  const boxes = (page) => page.evaluate(() => {
    const r = (sel) => { const b = document.querySelector(sel).getBoundingClientRect(); return { l: b.left, r: b.right, t: b.top }; };
    return { cal: r('.cal'), side: r('.side'), pos: getComputedStyle(document.querySelector('.side')).position };
  });

  test('one column at 899 px', () => withPage({ viewport: { width: 899, height: 900 } }, async (page) => {
    const b = await boxes(page);
    assert.ok(b.side.t > b.cal.t, 'the side column stands below the calendar');
    assert.equal(Math.round(b.side.l), Math.round(b.cal.l));
    assert.equal(b.pos, 'static');
  }));

  test('two columns at 900 px, the calendar on the right and slightly wider', () =>
    withPage({ viewport: { width: 900, height: 900 } }, async (page) => {
      const b = await boxes(page);
      assert.equal(Math.round(b.side.t), Math.round(b.cal.t));
      assert.ok(b.cal.l > b.side.r, 'the calendar stands right of the side column');
      assert.ok(b.cal.r - b.cal.l > b.side.r - b.side.l);
      assert.equal(b.pos, 'sticky');
    }));
});

describe('static page', () => {
  test('title, hidden boxes, left-to-right islands and fonts', () => withPage({}, async (page) => {
    const out = await page.evaluate(async () => {
      await document.fonts.ready;
      await Promise.all([document.fonts.load('16px Vazirmatn'), document.fonts.load('16px "JetBrains Mono"')]);
      const cs = (el) => getComputedStyle(typeof el === 'string' ? document.querySelector(el) : el);
      return {
        title: document.title,
        dir: cs('body').direction,
        next: cs('#next').display,
        lb: cs('#lb').display,
        ltr: ['h1', '.by a.ltr', '.by .tg .ltr', '#nextEv', '#balNow', '.stat .v', 'input.pnl', '.dhead .gd']
          .map((sel) => [sel, cs(sel).direction]),
        mono: cs('#balNow').fontFamily,
        faces: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '')),
        vazir: document.fonts.check('16px Vazirmatn'),
        jetbrains: document.fonts.check('16px "JetBrains Mono"'),
        imgsShown: cs('#imgs').display,
        links: [...document.querySelectorAll('.by a')].map((a) => a.href),
      };
    });
    assert.equal(out.title, 'tovra journal');
    assert.equal(out.dir, 'rtl');
    assert.equal(out.next, 'none');
    assert.equal(out.lb, 'none');
    for (const [sel, dir] of out.ltr) assert.equal(dir, 'ltr', sel);
    assert.match(out.mono, /^"JetBrains Mono"/);
    assert.ok(out.faces.includes('Vazirmatn') && out.faces.includes('JetBrains Mono'), out.faces.join());
    assert.equal(out.vazir, true);
    assert.equal(out.jetbrains, true);
    assert.equal(out.imgsShown, 'none');
    assert.deepEqual(out.links, ['https://www.instagram.com/tovra.journal/', 'https://t.me/tovrajournal']);
  }));

  test('the lightbox image stays inside the window less 24 px on each side', () =>
    withPage({ viewport: { width: 1000, height: 700 } }, async (page) => {
      const r = await page.evaluate(async () => {
        const img = document.getElementById('lbImg');
        const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="3000"><rect width="4000" height="3000" fill="red"/></svg>';
        img.src = 'data:image/svg+xml,' + encodeURIComponent(svg);
        await img.decode();
        document.getElementById('lb').hidden = false;
        const b = img.getBoundingClientRect();
        return { l: b.left, t: b.top, r: b.right, b: b.bottom, shown: getComputedStyle(document.getElementById('lb')).display };
      });
      assert.equal(r.shown, 'grid');
      assert.ok(r.l >= 24 && r.t >= 24 && r.r <= 1000 - 24 && r.b <= 700 - 24, JSON.stringify(r));
    }));

  test('screenshots for review', async () => {
    const shots = [
      { name: 'screenshot-1440-light.png', viewport: { width: 1440, height: 900 }, colorScheme: 'light' },
      { name: 'screenshot-1440-dark.png', viewport: { width: 1440, height: 900 }, colorScheme: 'dark' },
      { name: 'screenshot-420.png', viewport: { width: 420, height: 900 }, colorScheme: 'light' },
    ];
    for (const s of shots) {
      await withPage(s, async (page) => {
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: path.join(BUILD, s.name) });
      });
    }
  });
});
