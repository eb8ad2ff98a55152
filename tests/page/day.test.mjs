// The day panel and the countdown in Chromium: empty states, event rows with
// untrusted feed text, local times against the system's time-zone database,
// the form's refresh rule for arriving news, and the countdown on the page's
// virtual clock.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { pageWithInsides, useBrowser, withApp } from './harness.mjs';

const shared = useBrowser(pageWithInsides());
const withPage = (options, fn) => withApp(shared.browser, shared.html, options, (app) => fn(app.page, app));

const ev = (d, n, t, i, extra = {}) => ({ d, n, t, i, a: null, f: null, p: null, u: null, ...extra });
const month = (key, events) => ({ month: key, events, updated: '2026-06-01T00:00:00.000Z' });

/** What the news handler does with a snapshot: new state, then calendar, day panel (news mode), countdown. */
const deliverNews = (page, news) => page.evaluate((n) => {
  const p = window.__page;
  p.st.news = n;
  p.renderCal();
  p.renderDay(true);
  p.renderNext();
}, news);

/** Selects a day and reads the day panel. */
const dayPanel = (page, key) => page.evaluate((k) => {
  window.__page.select(k);
  const list = document.getElementById('news');
  return {
    title: document.getElementById('dTitle').textContent,
    greg: document.getElementById('dGreg').textContent,
    empty: [...list.querySelectorAll('.empty')].map((e) => e.textContent),
    rows: [...list.querySelectorAll('.nrow')].map((r) => {
      const nm = r.querySelector('.nm');
      const meta = r.querySelector('.meta');
      return {
        tm: r.children[0].className + ' ' + r.children[0].textContent,
        name: nm.textContent,
        href: nm.tagName === 'A' ? nm.getAttribute('href') + ' ' + nm.target + ' ' + nm.rel : null,
        meta: meta ? meta.textContent : null,
        chip: r.children[2].className + ' ' + r.children[2].textContent,
      };
    }),
    markup: list.querySelectorAll('img, b, script, i').length,
  };
}, key);

describe('day panel', () => {
  test('empty states, in their order', () => withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
    await deliverNews(page, {
      '2026-06': month('2026-06', [ev('2026-06-14', 'Independence Day Holiday', null, 'x')]),
      '2026-08': { month: '2026-08', updated: 'x' },   // a document without an events list
    });
    const cases = [
      ['2026-05-20', 'برای این ماه داده‌ای از فارکس فکتوری ثبت نشده.'],   // before the news, weekday
      ['2026-05-23', 'برای این ماه داده‌ای از فارکس فکتوری ثبت نشده.'],   // before the news, Saturday
      ['2026-07-04', 'داده‌های این ماه هنوز منتشر نشده؛ معمولاً از هفته قبل اضافه می‌شود.'],  // no document yet, Saturday
      ['2026-07-06', 'داده‌های این ماه هنوز منتشر نشده؛ معمولاً از هفته قبل اضافه می‌شود.'],
      ['2026-06-10', 'خبر مهم یا متوسطی برای دلار ثبت نشده.'],
      ['2026-06-13', 'آخر هفته — بازار بسته است.'],
      ['2026-08-05', 'خبر مهم یا متوسطی برای دلار ثبت نشده.'],
      ['2026-08-09', 'آخر هفته — بازار بسته است.'],
    ];
    for (const [key, text] of cases) {
      const d = await dayPanel(page, key);
      assert.deepEqual({ empty: d.empty, rows: d.rows.length }, { empty: [text], rows: 0 }, key);
    }
    // A Sunday with a holiday shows the row and no empty text.
    const sunday = await dayPanel(page, '2026-06-14');
    assert.deepEqual(sunday.empty, []);
    assert.equal(sunday.rows.length, 1);
    assert.equal(sunday.title.split(' ')[0], 'یکشنبه');
    assert.equal(sunday.greg, '2026-06-14 – ژوئن');
  }));

  test('event rows: order, time texts, links only to the calendar site, values, chips; feed text stays text',
    () => withPage({ time: '2026-06-15T09:00:00Z', timezoneId: 'Asia/Tehran' }, async (page) => {
      const site = 'https://www.forexfactory.com/calendar/cpi';
      await deliverNews(page, { '2026-06': month('2026-06', [
        ev('2026-06-10', 'Bank Holiday', null, 'x'),
        ev('2026-06-10', 'Fed Chair Speaks', null, 'h', { u: 'http://www.forexfactory.com/x' }),
        ev('2026-06-10', 'Retail <b>Sales</b><img src=x onerror="window.__pwned=1">', '10:00', 'm',
          { u: 'https://www.forexfactory.com/"><img src=x onerror="window.__pwned=1">', p: '0.1%' }),
        ev('2026-06-10', 'CPI m/m', '08:30', 'h', { u: site, a: '0.3%', f: '0.2%', p: '<i>0.4%</i>' }),
        ev('2026-06-10', 'Daylight Saving Time Shift', null, 'x', { u: 'https://evil.example/' }),
      ]) });
      const d = await dayPanel(page, '2026-06-10');
      assert.deepEqual(d.empty, []);
      assert.deepEqual(d.rows, [
        { tm: 'tm 16:00', name: 'CPI m/m', href: site + ' _blank noopener', meta: 'Actual 0.3% · Fcst 0.2% · Prev <i>0.4%</i>', chip: 'chip h مهم' },
        { tm: 'tm 17:30', name: 'Retail <b>Sales</b><img src=x onerror="window.__pwned=1">',
          href: 'https://www.forexfactory.com/"><img src=x onerror="window.__pwned=1"> _blank noopener', meta: 'Prev 0.1%', chip: 'chip m متوسط' },
        { tm: 'tm var تمام روز', name: 'Bank Holiday', href: null, meta: null, chip: 'chip x تعطیل' },
        { tm: 'tm var ساعت متغیر', name: 'Fed Chair Speaks', href: null, meta: null, chip: 'chip h مهم' },
        { tm: 'tm var تمام روز', name: 'Daylight Saving Time Shift', href: null, meta: null, chip: 'chip x یادآور' },
      ]);
      assert.equal(d.markup, 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
    }));

  test('arriving news leaves a form being edited alone and refills an idle one', () =>
    withPage({ time: '2026-06-15T09:00:00Z' }, async (page) => {
      const form = () => page.evaluate(() => ({
        txt: document.getElementById('txt').value,
        pnl: document.getElementById('pnl').value,
        net: document.getElementById('net').value,
        on: [...document.querySelectorAll('#seg .on')].map((b) => b.dataset.v).join(),
        rows: document.querySelectorAll('#news .nrow').length,
      }));
      const setEntry = (text, result, pnl) => page.evaluate(([t, r, n]) => {
        window.__page.st.journal['2026-06-15'] = { text: t, result: r, pnl: n, net: null, imgs: [] };
      }, [text, result, pnl]);
      const news = (count) => ({
        '2026-06': month('2026-06', Array.from({ length: count }, (_, i) => ev('2026-06-15', 'E' + i, '08:30', 'h'))),
      });

      await page.evaluate(() => { window.__page.st.jReady = true; });
      await setEntry('stored', 'win', 5);
      await page.evaluate(() => window.__page.select('2026-06-15'));
      assert.deepEqual(await form(), { txt: 'stored', pnl: '5', net: '', on: 'win', rows: 0 });

      // Typing: the text box has the focus.
      await page.fill('#txt', 'typing now');
      await page.fill('#pnl', '-3');
      await page.focus('#txt');
      await setEntry('newer', 'be', -1);
      await deliverNews(page, news(1));
      // The stored result agreed with its P&L, so it followed the typed -3.
      assert.deepEqual(await form(), { txt: 'typing now', pnl: '-3', net: '', on: 'loss', rows: 1 });

      // An edit pending with the focus elsewhere.
      await page.evaluate(() => { document.activeElement.blur(); window.__page.dirtyKey = '2026-06-15'; });
      await deliverNews(page, news(2));
      assert.deepEqual(await form(), { txt: 'typing now', pnl: '-3', net: '', on: 'loss', rows: 2 });

      // Nothing pending, no focus: the form shows the state.
      await page.evaluate(() => { window.__page.dirtyKey = null; });
      await deliverNews(page, news(3));
      assert.deepEqual(await form(), { txt: 'newer', pnl: '-1', net: '', on: 'be', rows: 3 });
      assert.equal(await page.locator('#txt').isDisabled(), false);
    }));
});

describe('local times', () => {
  // Release times around the US change days of 2026 and 2027, and in the
  // weeks when Europe has not changed yet or has changed back already.
  const DAYS = ['2026-03-06', '2026-03-08', '2026-03-09', '2026-03-27', '2026-03-30', '2026-10-23', '2026-10-26',
    '2026-10-30', '2026-11-01', '2026-11-02', '2027-03-12', '2027-03-14', '2027-03-15', '2027-03-26', '2027-03-29',
    '2027-10-29', '2027-11-01', '2027-11-05', '2027-11-07', '2027-11-08'];
  const TIMES = ['08:30', '14:00'];

  /** Local HH:MM of each New York wall time, from the system's time-zone database (date(1) and zoneinfo). */
  function systemTimes(zone, items) {
    const run = (tz, args, input) => {
      const out = spawnSync('date', args, { input, encoding: 'utf8', env: { ...process.env, TZ: tz } });
      assert.equal(out.status, 0, out.stderr);
      return out.stdout.trim().split('\n');
    };
    // An unknown zone would silently read as UTC; make sure both zones are known.
    for (const tz of [zone, 'America/New_York']) {
      if (tz !== 'UTC') assert.ok(run(tz, ['-d', '@1750000000', '+%Z']) + '' !== 'UTC', 'no zoneinfo for ' + tz);
    }
    const epochs = run('America/New_York', ['-f', '-', '+%s'], items.map(([d, t]) => `${d} ${t}`).join('\n'));
    return run(zone, ['-f', '-', '+%H:%M'], epochs.map((e) => '@' + e).join('\n'));
  }

  for (const zone of ['Asia/Tehran', 'America/New_York', 'Europe/Berlin']) {
    test(zone, () => withPage({ time: '2026-06-15T09:00:00Z', timezoneId: zone }, async (page) => {
      const items = DAYS.flatMap((d) => TIMES.map((t) => [d, t]));
      const want = systemTimes(zone, items);
      const news = {};
      for (const [d, t] of items) {
        const key = d.slice(0, 7);
        news[key] = news[key] || month(key, []);
        news[key].events.push(ev(d, t, t, 'h'));
      }
      await deliverNews(page, news);
      const got = [];
      for (const d of DAYS) {
        const panel = await dayPanel(page, d);
        assert.deepEqual(panel.rows.map((r) => r.name), TIMES, d);
        got.push(...panel.rows.map((r) => r.tm.replace(/^tm /, '')));
      }
      assert.deepEqual(got.map((t, i) => items[i].join(' ') + ' → ' + t), want.map((t, i) => items[i].join(' ') + ' → ' + t));
    }));
  }
});

describe('countdown', () => {
  test('ticks down on the clock, moves to the next event when one begins, hides when none is left', () =>
    withPage({ time: '2026-06-15T09:00:00Z', timezoneId: 'Asia/Tehran' }, async (page) => {
      const box = () => page.evaluate(() => ({
        hidden: document.getElementById('next').hidden,
        ev: document.getElementById('nextEv').textContent,
        when: document.getElementById('nextWhen').textContent,
        cd: document.getElementById('nextCd').textContent,
      }));
      // The tick redraws the box alone: the calendar's cells stay the same nodes.
      await page.evaluate(() => { document.querySelector('#grid .day:not(.out)').__kept = true; });
      // Only news makes the box appear; the timer alone finds nothing.
      await page.clock.runFor(1000);
      assert.equal((await box()).hidden, true);

      // 05:01 New York is 09:01 UTC. Ticks come every 1000 ms; the one in the
      // second after start + 1 s finds between 58 and 59 s left.
      await page.evaluate((news) => { window.__page.st.news = news; }, {
        '2026-06': month('2026-06', [
          ev('2026-06-15', 'Medium sooner', '05:00', 'm'),
          ev('2026-06-15', 'Untimed', null, 'h'),
          ev('2026-06-15', 'Soon', '05:01', 'h'),
          ev('2026-06-16', 'Tomorrow', '05:01', 'h'),
        ]),
      });
      await page.clock.runFor(1000);
      let b = await box();
      assert.deepEqual(b, { hidden: false, ev: 'Soon', when: 'دوشنبه ۲۵ خرداد ۱۴۰۵، ساعت 12:31', cd: '00:00:58' });
      await page.clock.runFor(1000);
      assert.equal((await box()).cd, '00:00:57');
      await page.clock.runFor(56000);
      assert.equal((await box()).cd, '00:00:01');

      // At its instant it has begun; by the second tick the box counts down to the next one.
      await page.clock.runFor(2000);
      b = await box();
      assert.deepEqual({ ev: b.ev, cd: b.cd, when: b.when }, { ev: 'Tomorrow', cd: '23:59:59', when: 'سه‌شنبه ۲۶ خرداد ۱۴۰۵، ساعت 12:31' });
      await page.clock.fastForward('24:00:00');
      await page.clock.runFor(1000);
      b = await box();
      assert.equal(b.hidden, true);
      assert.equal(await page.evaluate(() => document.querySelector('#grid .day:not(.out)').__kept), true);
      assert.equal(b.ev, 'Tomorrow');   // hidden with its texts left as they were
    }));

  test('a snapshot redraws the box at once; one day away shows the day part', () =>
    withPage({ time: '2026-06-15T09:01:00Z' }, async (page) => {
      await deliverNews(page, { '2026-07': month('2026-07', [ev('2026-06-16', 'NFP', '05:01', 'h')]) });
      assert.equal(await page.locator('#nextCd').textContent(), '1d 00:00:00');
      assert.equal(await page.locator('#next').isHidden(), false);
    }));
});
