// SPDX-License-Identifier: MIT
// The extension's link reader on texts as pages have them: the positions it
// gives are where each link stands in its text, whatever comes before it
// (lone surrogates, which any page script can make, astral characters,
// combining marks), in the page's own UTF-16 counting.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {withMemoryLimit} from '../../npm/tests/memory_limit.mjs';
import {readLinks} from '../link_reader.js';
import {root} from './harness.mjs';

const packageDir = path.join(root, 'build/web/package');
const {load} = await import(pathToFileURL(path.join(packageDir, 'korvel.js')).href);
const {instantiate} = await import(pathToFileURL(path.join(packageDir, 'core.js')).href);
const korvel = await load();

const link = 'thunder://QUFhYmNaWg==';
const texts = [
  `\ud800é ${link} after`,     // a lone high surrogate before a character of two bytes
  `x\udc00${link}`,            // a lone low surrogate right before
  `😀😀 ${link}`,              // astral characters: two units each, four bytes
  `e\u0301\u0302 ${link}`,     // combining marks
  `中文\ud83d ${link} 又 qqdl://YWJj`,  // a cut pair, and two links in one text
  `no link here`,
  `${link}`,
];

test('every link is marked where it stands in its text', () => {
  const {where, addresses} = readLinks(korvel, texts);
  const expected = [];
  texts.forEach((text, index) => {
    for (const found of [link, 'qqdl://YWJj']) {
      const start = text.indexOf(found);
      if (start >= 0) expected.push([index, start, start + found.length]);
    }
  });
  expected.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const got = [];
  for (let i = 0; i < where.length; i += 3) got.push(where.slice(i, i + 3));
  assert.deepEqual(got, expected);
  assert.deepEqual(addresses, expected.map(() => 'abc'));
});

test('exact reading passes over what only the tolerant reader reads', () => {
  const escaped = ['THUNDER://QUFhYmNaWg==', 'qqdl%3A%2F%2FYWJj', 'thunder:\\/\\/QUFhYmNaWg==', link];
  assert.equal(readLinks(korvel, escaped, {tolerant: true}).addresses.length, 4);
  const exact = readLinks(korvel, escaped, {tolerant: false});
  assert.deepEqual(exact.where, [3, 0, link.length]);
});

test('memory that runs out still marks the links found before', async () => {
  // 32 MiB in all, and a text with a link of 40 MB after the others.
  const small = await instantiate(withMemoryLimit(readFileSync(path.join(packageDir, 'korvel.wasm')), 512));
  const before = texts.slice(0, 5);
  const expected = readLinks(korvel, before);
  assert.equal(expected.addresses.length, 6);
  assert.deepEqual(readLinks(small, [...before, `x thunder://${'QUFh'.repeat(10 << 20)}`, link]), expected);
  // What the scan held is given back.
  assert.deepEqual(readLinks(small, before), expected);
});
