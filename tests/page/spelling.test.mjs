// Persian spelling across the product: words that standard spelling writes
// with a half-space (U+200C) must never appear glued together in any text the
// user sees (markup, page script, shim, the host's message boxes).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const Z = '\u200c';

// Each word as its parts; glued is the parts joined with nothing between them.
const WORDS = [
  ['آماده', 'سازی'], ['اسکرین', 'شات'], ['به', 'روز'], ['توصیه', 'ی'], ['داده', 'ای'], ['داده', 'های'],
  ['ذخیره', 'ی'], ['ساخته', 'شده'], ['ساعت', 'ها'], ['سخنرانی', 'ها'], ['سربه', 'سر'], ['سه', 'شنبه'],
  ['پنج', 'شنبه'], ['عکس', 'ها'], ['می', 'شود'], ['می', 'شوند'], ['پوشه', 'ی'], ['گزارش', 'ها'], ['بسته', 'ی'],
];

function productFiles() {
  const files = ['page/markup.html', 'page/shim.js', 'page/head.html', 'host/app_texts.hpp'];
  for (const f of fs.readdirSync(path.join(root, 'page/js'))) files.push('page/js/' + f);
  return files;
}

test('no glued half-space word in any product text', () => {
  const found = [];
  for (const file of productFiles()) {
    const text = fs.readFileSync(path.join(root, file), 'utf8');
    for (const parts of WORDS) {
      // Glued anywhere, also inside a longer word ("نمیشود", "عکسهای").
      if (text.includes(parts.join(''))) found.push(file + ': ' + parts.join(''));
    }
  }
  assert.deepEqual(found, []);
});

test('the corrected spellings are the ones in use', () => {
  const all = productFiles().map((f) => fs.readFileSync(path.join(root, f), 'utf8')).join('\n');
  for (const parts of [['سه', 'شنبه'], ['پنج', 'شنبه'], ['آماده', 'سازی'], ['به', 'روز'], ['اسکرین', 'شات'], ['عکس', 'ها']]) {
    assert.ok(all.includes(parts.join(Z)), parts.join(Z));
  }
});
