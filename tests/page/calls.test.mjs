// The call protocol between the page and the real host, and link interception.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fixture, ORIGIN, useBrowser, waitFor, withApp } from './harness.mjs';

const shared = useBrowser(fixture('shim-page.html'));

describe('calls', () => {
  test('sequence numbers run across all nine stubs, and each entry is cleared by its reply', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      const results = await app.page.evaluate(async () => {
        const seen = [];
        const calls = [
          () => window.hjLoad(),
          () => window.hjSave('j-2024-05-01', '{"r":"win"}'),
          () => window.hjLoadNews(),
          () => window.hjSaveNews('{"2026-06":{}}'),
          () => window.hjFetch(1, 'calendar.json'),
          () => window.hjOpen('https://example.com/'),
          () => window.hjImgSave('2024-05-01', '/9j/'),
          () => window.hjImgLoad('2024-05-01-1.jpg'),
          () => window.hjImgDelete('2024-05-01-1.jpg'),
        ];
        const promises = calls.map((c) => {
          const seq = window._rpc.nextSeq;
          const p = c();
          seen.push([seq, typeof window._rpc[seq]]);
          return p.then((v) => ({ ok: true, v, t: typeof v }), (e) => ({ ok: false, v: e, t: typeof e }));
        });
        const settled = await Promise.all(promises);
        const cleared = seen.map(([seq]) => seq in window._rpc && window._rpc[seq] === undefined);
        return { seen, settled, cleared, next: window._rpc.nextSeq };
      });
      assert.deepEqual(results.seen.map(([s]) => s), [1, 2, 3, 4, 5, 6, 7, 8, 9]);
      assert.ok(results.seen.every(([, t]) => t === 'object'));
      assert.deepEqual(results.cleared, Array(9).fill(true));
      assert.equal(results.next, 10);
      const [load, save, loadNews, saveNews, fetch, open, imgSave, imgLoad, imgDelete] = results.settled;
      assert.deepEqual(load, { ok: true, v: '{}', t: 'string' });
      assert.deepEqual(save, { ok: true, v: 'ok', t: 'string' });
      assert.deepEqual(loadNews, { ok: true, v: '{}', t: 'string' });
      assert.deepEqual(saveNews, { ok: true, v: null, t: 'object' }); // null, not undefined
      assert.deepEqual(fetch, { ok: true, v: null, t: 'object' });
      assert.deepEqual(open, { ok: true, v: null, t: 'object' });
      assert.equal(imgSave.ok, true);
      assert.match(imgSave.v, /^2024-05-01-\d{1,20}\.jpg$/);
      assert.deepEqual(imgLoad.ok, false);
      assert.equal(imgLoad.t, 'string');
      assert.equal(imgDelete.t, 'string');
      assert.equal(fs.readFileSync(path.join(app.dataDir, 'news-cache.json'), 'utf8'), '{"2026-06":{}}');
    });
  });

  test('host rejections are plain strings; protocol errors come from the real host', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      const out = await app.page.evaluate(async () => {
        const reason = (p) => p.then(() => 'resolved', (e) => ({ e, type: typeof e, code: e && e.code }));
        return {
          badDoc: await reason(window.hjSave('bad id', '{}')),
          noArgs: await reason(window.hjOpen()),
          twoArgs: await reason(window.hjOpen('https://t.me/x', 'extra')),
          stringId: await reason(window.hjFetch('1', 'calendar.json')),
          fraction: await reason(window.hjFetch(1.5, 'calendar.json')),
          numberText: await reason(window.hjImgLoad(5)),
          nullText: await reason(window.hjSaveNews(null)),
          undefinedText: await reason(window.hjImgDelete(undefined)),
        };
      });
      assert.deepEqual(out.badDoc, { e: 'invalid document', type: 'string', code: undefined });
      assert.equal(out.noArgs.e, 'function arguments mismatch');
      assert.equal(out.twoArgs.e, 'function arguments mismatch');
      for (const key of ['stringId', 'fraction', 'numberText']) {
        assert.equal(out[key].type, 'string', key);
        assert.match(out[key].e, /^cannot decode/, key);
      }
      // null (and undefined, written as null) reach the host as empty text.
      assert.equal(out.nullText.e, 'invalid news cache');
      assert.equal(out.undefinedText.e, 'invalid name');
      // The refused calls started no download and opened nothing.
      await app.page.waitForTimeout(200);
      assert.equal(app.log.host.length, 0);
    });
  });

  test('an unbound name resolves null; a post that throws rejects with the thrown error', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      const out = await app.page.evaluate(async () => {
        const unbound = await new Promise((resolve, reject) => {
          const seq = window._rpc.nextSeq++;
          window._rpc[seq] = { resolve, reject };
          window.chrome.webview.postMessage(JSON.stringify({ id: seq, method: 'hjNothing', params: [1] }));
        });
        const post = window.chrome.webview.postMessage;
        window.chrome.webview.postMessage = () => { throw new TypeError('no host here'); };
        const seq = window._rpc.nextSeq;
        const thrown = await window.hjLoad().then(() => null, (e) => e);
        window.chrome.webview.postMessage = post;
        // A value with no JSON form cannot be posted either.
        const cyclic = {};
        cyclic.self = cyclic;
        const cyclicErr = await window.hjSave('a', cyclic).then(() => null, (e) => e instanceof TypeError);
        return {
          unbound,
          isError: thrown instanceof TypeError,
          message: thrown.message,
          cleared: seq in window._rpc && window._rpc[seq] === undefined,
          next: window._rpc.nextSeq - seq,
          cyclicErr,
        };
      });
      assert.deepEqual(out, { unbound: null, isError: true, message: 'no host here', cleared: true, next: 2, cyclicErr: true });
    });
  });

  test('a request that is not JSON is answered by nothing', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      await app.page.evaluate(() => {
        window._rpc[500] = { resolve: () => { window.answered = true; }, reject: () => { window.answered = true; } };
        window.chrome.webview.postMessage('{"id":500,');
        return window.hjLoad();  // a later call is still answered
      });
      await waitFor(() => app.bridge.stderr.includes('invalid RPC message: '), { what: 'the host to report the message' });
      assert.equal(await app.page.evaluate(() => window.answered === undefined && typeof window._rpc[500]), 'object');
    });
  });
});

describe('links', () => {
  test('a click on an image inside an https link goes to the host and does not navigate', async () => {
    const openLog = path.join(fs.mkdtempSync('/tmp/tovra-open-'), 'opened.log');
    try {
      await withApp(shared.browser, shared.html, { openLog }, async (app) => {
        await app.page.click('#extImg');
        await waitFor(() => fs.existsSync(openLog), { what: 'the host to open the address' });
        assert.equal(fs.readFileSync(openLog, 'utf8'), 'https://www.instagram.com/tovra.journal/\n');
        assert.equal(app.page.url(), ORIGIN);
        assert.equal(app.context.pages().length, 1);
        assert.ok(app.bridge.methods().includes('hjOpen'));
      });
    } finally {
      fs.rmSync(path.dirname(openLog), { recursive: true, force: true });
    }
  });

  test('fragment and relative links behave as usual', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      await app.page.click('#frag');
      assert.equal(await app.page.evaluate(() => location.hash), '#part');
      await Promise.all([app.page.waitForURL(ORIGIN + 'other.html'), app.page.click('#rel')]);
      assert.ok(!app.bridge.methods().includes('hjOpen'));
    });
  });
});
