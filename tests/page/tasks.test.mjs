// The host's tasks through the shim's window.hjTask, in Chromium with the real
// host behind the bridge: tovra-bridge answers each file dialog from a file
// the test writes before the action (its first line the path chosen, empty
// for a cancelled dialog).
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { useBrowser, withApp } from './harness.mjs';

const shared = useBrowser();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tovra-tasks-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const answerFile = path.join(work, 'dialog');
const answer = (chosen) => fs.writeFileSync(answerFile, chosen ? chosen + '\n' : '');
const run = (fn) => withApp(shared.browser, shared.html, { fileDialog: answerFile }, (app) => fn(app.page, app));

/** How a task settled: {ok: result} or {err: the Error's message}. */
const settle = (page, name, ...args) => page.evaluate(([n, a]) => window.hjTask(n, ...a).then(
  (value) => ({ ok: value }),
  (e) => ({ err: e instanceof Error ? e.message : 'not an Error: ' + String(e) })), [name, args]);

const completions = (app) => app.bridge.scripts.filter((s) => s.startsWith('window.__hjTaskDone'));

test('each task settles once from its completion: results as objects, errors as Error', () => run(async (page, app) => {
  const csvFile = path.join(work, 'export.csv');
  const csv = '\ufeffdate,net\r\n2026-06-15,"1,250"\r\nیادداشت,\r\n';
  answer(csvFile);
  assert.deepEqual(await settle(page, 'hjSaveText', 'csv', csv), { ok: { file: csvFile } });
  assert.deepEqual(fs.readFileSync(csvFile), Buffer.from(csv, 'utf8'));

  const archive = path.join(work, 'backup.zip');
  answer(archive);
  const made = await settle(page, 'hjBackup');
  assert.equal(made.ok.file, archive, JSON.stringify(made));
  assert.equal(made.ok.days, 0);
  const checked = await settle(page, 'hjRestoreCheck');
  assert.equal(checked.ok.days, 0, JSON.stringify(checked));
  assert.equal(checked.ok.bytes, made.ok.bytes);
  assert.match(checked.ok.made, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);

  answer('');
  assert.deepEqual(await settle(page, 'hjRestoreCheck'), { err: 'cancelled' });
  // The cancelled check dropped the archive checked before it.
  assert.deepEqual(await settle(page, 'hjRestoreApply', 'merge'), { err: 'none: no checked archive to restore' });
  // Refused by the host before any task starts, and by the shim for a name that is no task.
  assert.deepEqual(await settle(page, 'hjRestoreApply', 'sideways'), { err: 'invalid mode' });
  assert.deepEqual(await settle(page, 'hjSaveText', 'pdf', 'x'), { err: 'invalid kind' });
  assert.deepEqual(await settle(page, 'hjLoad'), { err: 'unknown task: hjLoad' });
  assert.equal(completions(app).length, 5);

  // A completion nobody waits for (late, repeated or unknown) changes nothing.
  await page.evaluate(() => {
    window.__hjTaskDone(1, false, 'late');
    window.__hjTaskDone(999, true, 'not json');
  });
}));
