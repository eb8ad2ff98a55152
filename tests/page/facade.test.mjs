// The storage facade (window.claude) over the real host's journal store.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fixture, useBrowser, withApp } from './harness.mjs';

const shared = useBrowser(fixture('shim-page.html'));

const count = (list, name) => list.filter((m) => m === name).length;

describe('facade', () => {
  test('use() gives one db, a local user, and null for anything else', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      const out = await app.page.evaluate(async () => {
        const c = window.claude;
        const db1 = await c.use('db');
        const db2 = await c.use('db');
        const user = await c.use('user');
        return {
          keys: Object.keys(c),
          sameDb: db1 === db2,
          dbKeys: Object.keys(db1),
          userKeys: Object.keys(user),
          id: await user.id(),
          other: await c.use('auth'),
          empty: await c.use(''),
        };
      });
      assert.deepEqual(out, { keys: ['use'], sameDb: true, dbKeys: ['collection'], userKeys: ['id'], id: 'local', other: null, empty: null });
    });
  });

  test('the journal loads once, every path but news reaches it, and writes land in journal.json', async () => {
    await withApp(shared.browser, shared.html, {
      journal: '{\n "j-2024-01-31": {"text": "\u0633\u0644\u0627\u0645"},\n "settings": {"startBal": 1000}\n}',
    }, async (app) => {
      const out = await app.page.evaluate(async () => {
        const db = await window.claude.use('db');
        const snap = (p) => new Promise((resolve) => {
          let calls = 0;
          const unsub = db.collection(p).onSnapshot((s) => {
            calls++;
            resolve({ s, calls: () => calls });
          });
          unsub();  // has no effect
        });
        // A set before any subscription triggers the load first.
        const entry = { text: 'day', pnl: -12.5, imgs: [] };
        const setResult = await db.collection('anything/else').doc('j-2024-05-01').set(entry);
        const first = await snap('data/users/local');
        const second = await snap('x');
        entry.pnl = 99;  // data() gives the very object, so this shows through
        const byId = Object.fromEntries(second.s.docs.map((d) => [d.id, d]));
        await window.hjLoadNews();  // one more round trip: any further snapshot would have come by now
        return {
          setResult,
          ids: first.s.docs.map((d) => d.id),
          meta: first.s.metadata,
          docMeta: first.s.docs[0].metadata,
          exists: first.s.docs.every((d) => d.exists === true),
          same: byId['j-2024-05-01'].data() === byId['j-2024-05-01'].data(),
          pnl: byId['j-2024-05-01'].data().pnl,
          text: byId['j-2024-01-31'].data().text,
          calls: [first.calls(), second.calls()],
        };
      });
      assert.equal(out.setResult, 'ok');
      assert.deepEqual(out.ids, ['j-2024-01-31', 'settings', 'j-2024-05-01']);
      assert.deepEqual(out.meta, { fromCache: false, hasPendingWrites: false });
      assert.deepEqual(out.docMeta, { fromCache: false, hasPendingWrites: false });
      assert.equal(out.exists, true);
      assert.equal(out.same, true);
      assert.equal(out.pnl, 99);
      assert.equal(out.text, '\u0633\u0644\u0627\u0645');
      assert.deepEqual(out.calls, [1, 1]);
      assert.equal(count(app.bridge.methods(), 'hjLoad'), 1);
      const file = JSON.parse(fs.readFileSync(path.join(app.dataDir, 'journal.json'), 'utf8'));
      assert.deepEqual(Object.keys(file), ['j-2024-01-31', 'j-2024-05-01', 'settings']);
      assert.deepEqual(file['j-2024-05-01'], { text: 'day', pnl: -12.5, imgs: [] });
    });
  });

  test('a refused set rejects with the host text while the copy keeps the value', async () => {
    await withApp(shared.browser, shared.html, {}, async (app) => {
      const out = await app.page.evaluate(async () => {
        const db = await window.claude.use('db');
        const journal = db.collection('data/users/local');
        const refused = await journal.doc('bad id').set({ a: 1 }).then(() => null, (e) => ({ e, type: typeof e }));
        const snap = await new Promise((resolve) => journal.onSnapshot(resolve));
        return { refused, ids: snap.docs.map((d) => d.id), value: snap.docs[0] && snap.docs[0].data() };
      });
      assert.deepEqual(out, { refused: { e: 'invalid document', type: 'string' }, ids: ['bad id'], value: { a: 1 } });
      assert.ok(!fs.existsSync(path.join(app.dataDir, 'journal.json')));
    });
  });

  test('an empty journal gives one empty snapshot; a journal that is not an object reads as empty', async () => {
    for (const journal of [undefined, '', 'null', '[1,2]']) {
      await withApp(shared.browser, shared.html, { journal }, async (app) => {
        const out = await app.page.evaluate(async () => {
          const db = await window.claude.use('db');
          let calls = 0;
          const snap = await new Promise((resolve) => db.collection('data/users/local').onSnapshot((s) => { calls++; resolve(s); }));
          await window.hjLoadNews();  // one more round trip: any further snapshot would have come by now
          return { n: snap.docs.length, fromCache: snap.metadata.fromCache, calls };
        });
        assert.deepEqual(out, { n: 0, fromCache: false, calls: 1 }, String(journal));
      });
    }
  });
});
