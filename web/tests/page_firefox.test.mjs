// SPDX-License-Identifier: MIT
// The same page in Firefox (ESR), opened from disk as in Chromium: one
// address, a batch and a file scanned through the file input, each equal to
// korvel-cli's; no request leaves the page and nothing goes wrong in it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { boxText, boxTexts, isLocal, kWait, launchFirefox, pageUrl, repoRoot } from './browser.mjs';
import { cliConversion, runCli, scanRowsOf } from './korvel_cli.mjs';

let browser;
let page;
const requests = [];
const errors = [];

before(async () => {
  browser = await launchFirefox();
  page = await browser.newPage();
  page.setDefaultTimeout(kWait);
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-korvel="ready"]', { timeout: 120000 });
});

after(async () => {
  await browser?.close();
  assert.deepEqual(requests.filter((url) => !isLocal(url)), [], 'the page made requests outside itself');
  assert.deepEqual(errors, [], 'the page reported errors');
});

async function untilDone(selector, action) {
  await page.$eval(selector, (element) => { element.dataset.state = 'idle'; });
  await action();
  await page.waitForSelector(`${selector}[data-state="done"]`, { timeout: 120000 });
}

test('one address, GBK and GB18030', async () => {
  for (const address of ['ftp://files.example.net/资料/报告2024.pdf', 'http://例子.cn/𠀀ḿ€.txt', 'thunder://QUHE47rDWlo=']) {
    await page.$eval('#address', (box, text) => { box.value = text; }, address);
    await untilDone('#results', () => page.click('#convert'));
    const got = await boxTexts(page, ['flashget', 'qqdl', 'thunder', 'plain']);
    assert.deepEqual(got, cliConversion(address));
  }
});

test('a batch to json, byte for byte', async () => {
  const text = 'abc\nftp://files.example.net/资料/报告2024.pdf\n\nflashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\nthunder://\n';
  await page.$eval('#batch', (box, value) => { box.value = value; }, text);
  await page.select('#form', 'json');
  await untilDone('#batch-output', () => page.click('#batch-run'));
  assert.equal(await boxText(page, 'batch-output'), runCli(['--json'], text).toString());
});

test('the HTML fixture through the file input', async () => {
  const fixture = path.join(repoRoot, 'tests/fixtures/links_page.html');
  await untilDone('#scan-results', async () => (await page.$('#scan-file')).uploadFile(fixture));
  const rows = await page.evaluate(() => window.korvelScanRows());
  assert.deepEqual(rows, scanRowsOf(runCli(['--scan', '--json', fixture])));
});
