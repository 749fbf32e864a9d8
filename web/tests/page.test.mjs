// SPDX-License-Identifier: MIT
// The page in headless Chromium, opened from disk as a user opens it: its
// results against korvel-cli's own on the same input, byte for byte.  Every
// request that leaves the page fails the test, and so does any error in its
// console.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { boxText, boxTexts, kWait, launchBrowser, openPage, pageUrl, repoRoot } from './browser.mjs';
import { cliConversion, runCli, scanRowsOf } from './korvel_cli.mjs';

const fixtures = path.join(repoRoot, 'tests/fixtures');
const kFields = ['flashget', 'qqdl', 'thunder', 'plain'];

let browser;
let close;
let page;
let outside;
let consoleErrors;
let work;

before(async () => {
  ({ browser, close } = await launchBrowser());
  ({ page, outside, consoleErrors } = await openPage(browser));
  work = mkdtempSync(path.join(tmpdir(), 'korvel-web-test-'));
});

after(async () => {
  await close?.();
  if (work) rmSync(work, { recursive: true, force: true });
  // Checked last, over every test: nothing left the page, nothing went wrong in it.
  assert.deepEqual(outside, [], 'the page made requests outside itself');
  assert.deepEqual(consoleErrors, [], 'the page reported errors');
});

// Waits until `selector` has data-state="done" again after `action`.
async function untilDone(selector, action) {
  await page.$eval(selector, (element) => { element.dataset.state = 'idle'; });
  await action();
  await page.waitForSelector(`${selector}[data-state="done"]`, { timeout: 60000 });
}

// The one helper of the single-address cases: types into #address, sets the
// switch, presses 转换 and reads the four boxes and the repairs.
async function convertInPage(address, { tolerant = false, typed = true } = {}) {
  await page.$eval('#tolerant', (box, on) => { if (box.checked !== on) box.click(); }, tolerant);
  await page.$eval('#address', (box, text) => { box.value = text; }, typed ? '' : address);
  if (typed) await page.type('#address', address);
  await untilDone('#results', () => page.click('#convert'));
  return { ...await boxTexts(page, kFields), repairs: await page.$eval('#repairs', (output) => output.value) };
}

describe('one address', () => {
  const cases = [
    // The README's examples of the three forms.
    { name: 'README: abc', address: 'abc', expect: {
      flashget: 'flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=', qqdl: 'qqdl://YWJj',
      thunder: 'thunder://QUFhYmNaWg==', plain: 'abc' } },
    { name: 'README: a thunder link back to abc', address: 'thunder://QUFhYmNaWg==', expect: { plain: 'abc' } },
    { name: 'README: a FlashGet link', address: 'flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=', expect: { qqdl: 'qqdl://YWJj' } },
    { name: 'GBK address', address: 'ftp://files.example.net/资料/报告2024.pdf',
      expect: { qqdl: 'qqdl://ZnRwOi8vZmlsZXMuZXhhbXBsZS5uZXQv18rBzy+xqLjmMjAyNC5wZGY=' } },
    { name: 'GBK link read back', address: 'thunder://QUHE47rDWlo=', expect: { plain: '你好' } },
    { name: 'GB18030 address (characters GBK lacks)', address: 'http://例子.cn/𠀀ḿ€.txt' },
    { name: 'bad input: a link whose Base64 is broken', address: 'thunder://QUF!!!hYmNaWg==' },
    { name: 'bad input: an address that looks like an option', address: '-t' },
    { name: 'exact rules keep a damaged link as it reads',
      address: 'flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd&abc123', expect: { repairs: '无' } },
    { name: 'tolerant switch repairs it and names the repair', tolerant: true,
      address: 'flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd&abc123',
      expect: { plain: 'http://a.b/c.zip', repairs: /referrer-tail/ } },
    { name: 'tolerant switch with several repairs', tolerant: true,
      address: ' THUNDER://QUFodHRwOi8vYS5leGFtcGxlL3ggeS56aXBaWg%3D%3D/',
      expect: { plain: 'http://a.example/x y.zip', repairs: /scheme-case.*percent-encoding.*trailing-slash/ } },
  ];
  for (const { name, address, tolerant = false, expect = {} } of cases) {
    test(name, async () => {
      const got = await convertInPage(address, { tolerant });
      const native = cliConversion(address, { tolerant });
      for (const field of kFields) assert.equal(got[field], native[field], `${field} differs from korvel-cli`);
      for (const [field, value] of Object.entries(expect)) {
        if (value instanceof RegExp) assert.match(got[field], value);
        else assert.equal(got[field], value);
      }
    });
  }

  test('an 8 MiB link fills every box, and a later press supersedes it', async () => {
    const address = randomPrintable(6 << 20, 8);
    const link = cliConversion(address).thunder;
    assert.ok(link.length >= 8 << 20);
    const got = await convertInPage(link, { typed: false });
    const expected = runCli(['-t', 'all'], `${link}\n`).toString().split('\n');
    assert.equal(got.thunder.length, link.length);
    assert.equal(sha(got.thunder), sha(link));
    assert.equal(sha(got.plain), sha(address));
    assert.equal(sha(got.flashget), sha(expected[0]));
    assert.equal(sha(got.qqdl), sha(expected[1]));

    // A long press, then at once a short one: the short one's results stay.
    await page.$eval('#address', (box, text) => { box.value = text; }, link);
    await page.click('#convert');
    const short = await convertInPage('abc');
    assert.equal(short.qqdl, 'qqdl://YWJj');
    // The worker answers in the order asked: once a later request of another
    // panel is answered, every answer to the long press has come (and been dropped).
    await page.$eval('#batch', (box) => { box.value = 'abc'; });
    await untilDone('#batch-output', () => page.click('#batch-run'));
    assert.equal(await boxText(page, 'qqdl'), 'qqdl://YWJj');
  });
});

describe('many addresses', () => {
  // Varied lines: plain addresses ASCII and Chinese, links of each form, a
  // damaged one, blank lines, one that is no link at all, bytes GBK lacks.
  const lines = [
    'http://mirror.example.com/pub/debian-12.5.0-amd64-netinst.iso',
    'ftp://files.example.net/资料/报告2024.pdf',
    'thunder://QUHE47rDWlo=',
    '',
    'flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd&abc123',
    'qqdl://aHR0cDovL2V4YW1wbGUuY29tL//+LmJpbg==',
    'THUNDER://QUFodHRwOi8vYS5leGFtcGxlL3ggeS56aXBaWg%3D%3D/',
    'http://例子.中国/电影/星际穿越.mkv',
    '  spaces around  ',
    'thunder://',
    ...Array.from({ length: 40 }, (_, i) => `http://dl.example.cn/下载/${randomPrintable(20 + i, i).replace(/\s/g, '_')}.zip`),
  ];
  const batchText = lines.join('\n');
  const cases = [
    ...['flashget', 'qqdl', 'thunder', 'plain', 'all', 'json'].map((form) => ({ form, tolerant: false })),
    { form: 'plain', tolerant: true },
    { form: 'json', tolerant: true },
  ];
  for (const { form, tolerant } of cases) {
    test(`${form}${tolerant ? ', tolerant' : ''}: equal to korvel-cli byte for byte`, async () => {
      await page.$eval('#tolerant', (box, on) => { if (box.checked !== on) box.click(); }, tolerant);
      await page.$eval('#batch', (box, text) => { box.value = text; }, batchText);
      await page.select('#form', form);
      await untilDone('#batch-output', () => page.click('#batch-run'));
      const sent = await page.$eval('#batch', (box) => box.value);
      const expected = runCli([...(form === 'json' ? ['--json'] : ['-t', form]), ...(tolerant ? ['--tolerant'] : [])], sent);
      assert.equal(await boxText(page, 'batch-output'), new TextDecoder().decode(expected));
      const name = form === 'json' ? 'korvel.jsonl' : `korvel-${form}.txt`;
      assert.deepEqual(await savedDownload('#batch-download', name), expected);
    });
  }
});

describe('links in files', () => {
  const fixture = path.join(fixtures, 'links_page.html');
  // korvel-cli --scan --json on the fixture, named as the page names it.
  const expected = () => runCli(['--scan', '--json', 'links_page.html'], '', { cwd: fixtures });

  test('the HTML fixture through the file input', async () => {
    await untilDone('#scan-results', async () => (await page.$('#scan-file')).uploadFile(fixture));
    assert.deepEqual(await tableRows(), scanRowsOf(expected()));
    assert.deepEqual(await savedDownload('#scan-download', 'korvel-links.jsonl'), expected());
  });

  test('a file that cannot be read is named, the others are still scanned', async () => {
    const missing = path.join(work, 'gone-before-reading.html');
    const empty = path.join(work, 'empty.html');
    writeFileSync(empty, '');
    await untilDone('#scan-results', async () => (await page.$('#scan-file')).uploadFile(missing, empty, fixture));
    const errors = await page.$$eval('#scan-errors li', (items) => items.map((item) => item.textContent));
    assert.equal(errors.length, 1);
    assert.match(errors[0], /gone-before-reading\.html/);
    assert.deepEqual(await tableRows(), scanRowsOf(expected()));
  });

  test('pasted text', async () => {
    // The last link's address holds a CR, which the table keeps as it is.
    const text = `<a href="thunder://QUFhYmNaWg==">x</a> 和 qqdl://YWJj&amp;x thunder://QUFhDWJaWg==`;
    await page.$eval('#scan-text', (box, value) => { box.value = value; }, text);
    await untilDone('#scan-results', () => page.click('#scan-run'));
    assert.deepEqual(await tableRows(), scanRowsOf(runCli(['--scan', '--json'], text)));
    assert.deepEqual(await savedDownload('#scan-download', 'korvel-links.jsonl'), runCli(['--scan', '--json'], text));
  });

  test('a scan started while another is listing its rows supersedes it', async () => {
    const big = path.join(work, 'big.html');
    execFileSync('python3', [path.join(repoRoot, 'bench/make_scan_page.py'), big, '30', '60000']);
    const text = 'thunder://QUFhYmNaWg==';
    await page.$eval('#scan-text', (box, value) => { box.value = value; }, text);
    await untilDone('#scan-results', async () => {
      await (await page.$('#scan-file')).uploadFile(big, path.join(fixtures, 'links_page.html'));
      await page.waitForSelector('#scan-results tbody tr');  // the file's rows are coming in
      await page.click('#scan-run');
    });
    assert.deepEqual(await tableRows(), scanRowsOf(runCli(['--scan', '--json'], text)));
    assert.equal(await page.$eval('#scan-summary', (summary) => summary.textContent), '找到 1 个链接');
  });
});

describe('saying what happened', () => {
  // Exact readings that give no usable address, each with the notice the
  // page shows and the tolerant reading one click away.
  const unreadable = [
    { link: 'thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D', says: /标记不在两端/, tolerant: 'http://a.b/c.zip' },
    { link: 'thunder://QUFodHRwOi8vYS5iL2MuemlwWlo=/', says: /标记不在两端/, tolerant: 'http://a.b/c.zip' },
    { link: 'thunder://!!!!', says: /解码后什么也没有/, tolerant: '' },
    { link: 'thunder://QUFodHRwOi8vYS5iL2Mu', says: /截断/, tolerant: 'http://a.b/c.' },
  ];
  for (const { link, says, tolerant } of unreadable) {
    test(`exact reading of ${link} says so and offers the tolerant one`, async () => {
      await convertInPage(link);
      assert.equal(await page.$eval('#hint', (hint) => hint.hidden), false);
      assert.match(await page.$eval('#hint-text', (hint) => hint.textContent), says);
      await untilDone('#results', () => page.click('#hint-tolerant'));
      assert.equal(await page.$eval('#tolerant', (box) => box.checked), true);
      assert.equal(await boxText(page, 'plain'), tolerant);
      assert.equal(await boxText(page, 'plain'), cliConversion(link, { tolerant: true }).plain);
    });
  }

  test('turning the switch converts the shown address and batch again', async () => {
    const link = 'thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D';
    await convertInPage(link);
    await page.$eval('#batch', (box, text) => { box.value = text; }, `${link}\nabc`);
    await page.select('#form', 'plain');
    await untilDone('#batch-output', () => page.click('#batch-run'));
    assert.equal(await boxText(page, 'plain'), 'http://a.b/c.zipZZ%');
    await page.$eval('#results', (element) => { element.dataset.state = 'idle'; });
    await page.$eval('#batch-output', (element) => { element.dataset.state = 'idle'; });
    await page.click('#tolerant');
    await page.waitForSelector('#results[data-state="done"]');
    await page.waitForSelector('#batch-output[data-state="done"]');
    assert.equal(await boxText(page, 'plain'), 'http://a.b/c.zip');
    assert.equal(await boxText(page, 'batch-output'), 'http://a.b/c.zip\nabc\n');
    await page.click('#tolerant');
  });

  test('an empty address asks for one, and an empty box copies nothing', async () => {
    await page.reload();
    await page.waitForSelector('body[data-korvel="ready"]');
    await page.$eval('#address', (box) => { box.value = ''; });
    await page.click('#convert');
    assert.equal(await page.$eval('#messages', (line) => line.textContent), '请输入需下载的地址');
    assert.equal(await page.$eval('#results', (results) => results.dataset.state), 'idle');
    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    await page.click('button.copy[data-copy="thunder"]');
    assert.equal(await page.$eval('button.copy[data-copy="thunder"]', (button) => button.textContent), '没有内容');
    assert.deepEqual(await page.evaluate(() => window.copied), []);
  });

  test('a tolerant batch of damaged lines: each kind of repair once, with its count, in Chinese', async () => {
    const damaged = Array.from({ length: 1000 }, (_, i) => [
      ` thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D/`,
      `QQDL://YWJj`,
      `abc${i}`,
    ][i % 3]).join('\n');
    await page.$eval('#tolerant', (box) => { if (!box.checked) box.click(); });
    await page.$eval('#batch', (box, text) => { box.value = text; }, damaged);
    await page.select('#form', 'plain');
    await untilDone('#batch-output', () => page.click('#batch-run'));
    const kinds = await page.$$eval('#batch-noticed details summary', (items) => items.map((item) => item.textContent));
    assert.deepEqual(kinds, [
      '已修复：去掉链接两边的空白、引号或尖括号：334 行',
      '已修复：还原百分号编码：334 行',
      '已修复：去掉末尾多余的 /：334 行',
      '已修复：协议名改为小写：333 行',
    ]);
    assert.equal(await page.$eval('#batch-messages', (line) => line.textContent), '');
    assert.ok(await page.$eval('#batch-noticed', (list) => list.getBoundingClientRect().height < 200));
    await page.$eval('#tolerant', (box) => { if (box.checked) box.click(); });
  });

  test('a link split over two lines is said to look cut, in the table and for one address', async () => {
    const text = 'see thunder://QUFodHRwOi8vYS5iL2Mu\nemlwWlo= there';
    await page.$eval('#scan-text', (box, value) => { box.value = value; }, text);
    await untilDone('#scan-results', () => page.click('#scan-run'));
    assert.deepEqual(await tableRows(), scanRowsOf(runCli(['--scan', '--json'], text)));
    assert.match(await page.$eval('#scan-results tbody td.notes', (cell) => cell.textContent), /截断/);
  });
});

describe('long results', () => {
  // A real click (an input event through the browser's protocol) into each
  // long box, then Ctrl+A and Ctrl+C there: the tab lives on, and the copy
  // is the box's whole text.
  async function clickCopyAll(selector) {
    await page.evaluate(() => {
      window.copiedText = null;
      document.addEventListener('copy', (event) => { window.copiedText = event.clipboardData.getData('text/plain'); }, { once: true });
    });
    await page.click(selector);
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.press('KeyC', { commands: ['Copy'] });
    await page.keyboard.up('Control');
    return page.evaluate(() => window.copiedText);
  }

  test('one address whose links run past 32,000 characters', async () => {
    const address = `http://a.example/${'x'.repeat(24000)}`;
    const link = cliConversion(address).thunder;
    assert.ok(link.length > 32000);
    await convertInPage(link, { typed: false });
    const native = cliConversion(link);
    for (const field of kFields) {
      assert.equal(await clickCopyAll(`#${field} + .long-view`), native[field], `${field}: the copy is not the whole text`);
    }
    // Scrolled to its end, the view shows the text's end.
    const end = await page.$eval('#thunder + .long-view', async (view) => {
      view.scrollTop = view.scrollHeight;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return view.textContent.split('\n').pop();
    });
    assert.ok(end.length > 0 && link.endsWith(end), 'the end of the text is not in sight at the end of the box');
  });

  test('a batch of 300 addresses to Thunder', async () => {
    const lines = Array.from({ length: 300 }, (_, i) => `http://dl.example.cn/下载/file-${i}.zip`).join('\n');
    await page.$eval('#batch', (box, text) => { box.value = text; }, lines);
    await page.select('#form', 'thunder');
    await untilDone('#batch-output', () => page.click('#batch-run'));
    const expected = runCli(['-t', 'thunder'], lines).toString();
    assert.equal(await clickCopyAll('#batch-output + .long-view'), expected);
    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    await page.click('#batch-copy');
    assert.deepEqual(await page.evaluate(() => window.copied), [expected]);
  });

  // How long the page's thread is busy with such a scan is bench/web_bench.mjs's
  // to measure: here, that the long texts stay out of the page's layout.
  test('a scan of one link of an 8 MiB address: a short cell, the whole text one copy away', async () => {
    const address = randomPrintable(8 << 20, 3);
    const link = cliConversion(address).thunder;
    await page.evaluate(() => {
      window.copied = [];
      navigator.clipboard.writeText = async (text) => { window.copied.push(text); };
    });
    await page.$eval('#scan-text', (box, value) => { box.value = value; }, link);
    await untilDone('#scan-results', () => page.click('#scan-run'));
    const cells = await page.$$eval('#scan-results tbody tr:not(.spacer) td', (tds) => tds.map((td) => td.textContent.length));
    assert.ok(cells.every((length) => length < 400), `cells of ${cells} characters`);
    const laidOut = await page.$eval('#scan-results', (table) => table.textContent.length);
    assert.ok(laidOut < 4000, `the table holds ${laidOut} characters`);
    await page.click('#scan-results tbody td:nth-child(2) .copy-cell');
    assert.equal(sha((await page.evaluate(() => window.copied))[0]), sha(address));
  });

  test('a link over 64 MiB in a file: skipped with korvel-cli\'s warning, the rest listed', async () => {
    const file = path.join(work, 'huge-link.html');
    writeFileSync(file, `<p>qqdl://YWJj thunder://${'A'.repeat((64 << 20) + 8)} qqdl://ZGVm</p>`);
    await untilDone('#scan-results', async () => (await page.$('#scan-file')).uploadFile(file));
    const expected = runCli(['--scan', '--json', 'huge-link.html'], '', { cwd: work });
    assert.deepEqual(await tableRows(), scanRowsOf(expected));
    const errors = await page.$$eval('#scan-errors li', (items) => items.map((item) => item.textContent));
    assert.equal(errors.length, 1);
    assert.match(errors[0], /the link at byte offset 15 is longer than 64 MiB; it was skipped/);
    assert.equal(await page.$eval('#scan-summary', (summary) => summary.textContent), '找到 2 个链接');
    rmSync(file);
  });

  test('a dense scan keeps only the rows in sight in the page, and scrolls to every row', async () => {
    const big = path.join(work, 'dense.html');
    execFileSync('python3', [path.join(repoRoot, 'bench/make_scan_page.py'), big, '10', '40000']);
    await untilDone('#scan-results', async () => (await page.$('#scan-file')).uploadFile(big));
    const expected = scanRowsOf(runCli(['--scan', '--json', 'dense.html'], '', { cwd: work }));
    assert.equal(expected.length, 40000);
    assert.deepEqual(await tableRows(), expected);
    assert.equal(await page.$eval('#scan-results', (table) => table.dataset.count), '40000');
    assert.equal(await page.$eval('#scan-results', (table) => table.getAttribute('aria-rowcount')), '40001');
    assert.ok(await page.$$eval('#scan-results tbody tr', (rows) => rows.length) < 200);
    const last = await page.$eval('.table-wrap', async (wrap) => {
      wrap.scrollTop = wrap.scrollHeight;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const rows = [...document.querySelectorAll('#scan-results tbody tr:not(.spacer)')];
      const row = rows[rows.length - 1];
      return [row.getAttribute('aria-rowindex'), row.cells[1].textContent];
    });
    assert.deepEqual(last, ['40001', expected[39999][1]]);
    rmSync(big);
  });
});

describe('the page\'s policy', () => {
  test('an injected inline script does not run', async () => {
    const errorsBefore = consoleErrors.length;
    const ran = await page.evaluate(async () => {
      window.injected = false;
      // Both refusals are reported as they happen: the script, then the handler.
      let refused = 0;
      const bothRefused = new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', () => { if (++refused === 2) resolve(); });
      });
      const script = document.createElement('script');
      script.textContent = 'window.injected = true;';
      document.body.append(script);
      document.body.insertAdjacentHTML('beforeend', '<img alt="" src="data:," onerror="window.injected = true">');
      await bothRefused;
      return window.injected;
    });
    assert.equal(ran, false);
    // The browser reports each refusal; those are the only errors here.
    const refusals = consoleErrors.splice(errorsBefore);
    assert.ok(refusals.length >= 1 && refusals.every((text) => /Content Security Policy/.test(text)), refusals.join('\n'));
  });

  test('an address typed before the page is ready is converted once it is', async () => {
    const fresh = await browser.newPage();
    fresh.setDefaultTimeout(kWait);
    await fresh.goto(pageUrl, { waitUntil: 'domcontentloaded' });
    await fresh.type('#address', 'abc');
    await fresh.keyboard.press('Enter');
    await fresh.waitForSelector('#results[data-state="done"]', { timeout: 120000 });
    assert.equal(await boxText(fresh, 'thunder'), 'thunder://QUFhYmNaWg==');
    await fresh.close();
  });
});

describe('keyboard and labels', () => {
  test('Tab reaches the address box, Enter converts', async () => {
    await page.reload();
    await page.waitForSelector('body[data-korvel="ready"]');
    let focused = '';
    for (let presses = 0; presses < 10 && focused !== 'address'; ++presses) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement.id);
    }
    assert.equal(focused, 'address');
    await page.keyboard.type('abc');
    await untilDone('#results', () => page.keyboard.press('Enter'));
    assert.equal(await boxText(page, 'thunder'), 'thunder://QUFhYmNaWg==');
  });

  test('every control is reached by Tab and has a name for screen readers', async () => {
    const reached = new Set();
    await page.focus('#address');
    for (let presses = 0; presses < 40; ++presses) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.copy));
    }
    for (const id of ['convert', 'tolerant', 'flashget', 'qqdl', 'thunder', 'plain', 'batch', 'form', 'batch-run',
      'batch-output', 'scan-file', 'scan-text', 'scan-run']) {
      assert.ok(reached.has(id), `Tab does not reach #${id}`);
    }
    const unnamed = await page.$$eval('input, select, textarea, button', (controls) => controls
      .filter((control) => !(control.labels?.length || control.getAttribute('aria-label') ||
        control.getAttribute('aria-labelledby') || control.textContent.trim()))
      .map((control) => control.id || control.outerHTML));
    assert.deepEqual(unnamed, []);
  });
});

// The rows of #scan-results, all of them (only those in sight are in the
// page): [link as found, plain address].
function tableRows() {
  return page.evaluate(() => window.korvelScanRows());
}

// The file the browser saves when the user presses the download link
// `selector`: the page may make it only then.
let downloads = 0;
async function savedDownload(selector, name) {
  const folder = path.join(work, `downloads-${++downloads}`);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  await page.click(selector);
  const file = path.join(folder, name);
  for (let waited = 0; !existsSync(file) && waited < 120000; waited += 50) await new Promise((resolve) => setTimeout(resolve, 50));
  await session.detach();
  return readFileSync(file);
}

function sha(text) {
  return createHash('sha256').update(text).digest('hex');
}

// `size` characters of random printable ASCII from a fixed seed.
function randomPrintable(size, seed) {
  let state = seed * 2654435761 + 1;
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = 33 + ((state >>> 16) % 94);
  }
  return bytes.toString('latin1');
}
