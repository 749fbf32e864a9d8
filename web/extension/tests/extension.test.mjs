// SPDX-License-Identifier: MIT
// The extension in Chromium: the marks on the test page against korvel-cli
// --scan on the same page, content added after load, the context menu's
// commands, the click option and the options that change marking, the popup,
// and no request that leaves 127.0.0.1; and the same files in Firefox.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import {bulkLinks} from './bulk_links.mjs';
import {fixtureHtml, jsonLines, korvelCli, launchFirefoxWithExtension, launchWithExtension, markingDone, marksOf,
        startServer} from './harness.mjs';

// What the page's rows are marked with, in document order.
const kExpected = [
  ['gbk-href', ['http://例子.中国/电影/星际穿越.mkv']],
  ['utf8-href', ['https://例子.cn/文档/说明.txt']],
  ['referrer-href', ['http://example.org/download?id=42&name=setup.exe']],
  ['gbk-text', ['ftp://files.example.net/资料/报告2024.pdf']],
  ['percent-text', ['http://a.example/x y.zip']],
  ['caps-text', ['http://example.com/no-padding.rar']],
  ['slash-text', ['http://mirror.example.com/iso/debian-12.iso']],
  ['two-text', ['ed2k://|file|ubuntu-22.04.iso|3654957056|ABCDEF0123456789ABCDEF0123456789|/', 'abc']],
  ['both', ['https://下载.example.cn/软件/安装包.exe', 'https://下载.example.cn/软件/安装包.exe']],
  ['escaped-text', ['abc', 'def']],
  ['distractors', []],
  ['later-qqdl', ['http://list.example.org/第1集.mp4']],
  ['later-thunder', ['http://list.example.org/第2集.mp4']],
  ['later-flashget', ['http://list.example.org/第3集.mp4']],
];
const kBulk = 1000;
// Where a page or the extension may send a request: the test server and the
// browser's own kinds of address.
const kLocal = /^(http:\/\/127\.0\.0\.1:\d+\/|chrome-extension:|chrome:|data:|blob:)/;

let server;
let chromium;
let page;
let fixture;  // the page as served
const bulk = bulkLinks(kBulk);

before(async () => {
  const pages = {'/bulk.txt': ['text/plain', bulk.links.join('\n') + '\n'], '/opened': ['text/html', '<p>opened</p>']};
  server = await startServer(pages);
  const openLink = korvelCli(['-t', 'thunder', `${server.origin}/opened`]).trim();
  fixture = fixtureHtml.replace('OPEN_LINK', openLink);
  pages['/fixture.html'] = ['text/html; charset=utf-8', fixture];
  chromium = await launchWithExtension(server.port);
  page = await chromium.browser.newPage();
  page.setDefaultTimeout(120000);
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

async function openFixture(query = '') {
  await page.goto(`${server.origin}/fixture.html${query}`);
  await page.bringToFront();
  await page.waitForSelector('body[data-fixture="complete"]');
  return markingDone(chromium.worker);
}

// Selects the text of `selector` on the page, opens the popup and waits
// until it has taken in what it was given.
async function popupWithSelection(selector) {
  await page.evaluate((where) => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector(where));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, selector);
  await chromium.worker.evaluate(() => chrome.action.openPopup());
  const target = await chromium.browser.waitForTarget((t) => t.url().endsWith('/popup.html'));
  const popup = await target.asPage();
  await popup.waitForSelector('body[data-korvel="ready"]');
  return popup;
}

function setOptions(options) {
  return chromium.worker.evaluate((o) => chrome.storage.local.set(o), options);
}

test('marks every link that korvel-cli --scan finds on the page, with its address', async () => {
  await openFixture();
  const marks = await marksOf(page);
  const native = jsonLines(korvelCli(['--scan', '--json'], fixture));
  assert.deepEqual(marks.map((mark) => mark.address), native.map((link) => link.address));
  marks.forEach((mark, i) => {
    // The page's text and attributes hold references decoded: "&amp;" is "&".
    // A span holds the link alone; an href may go on past it ("/" …).
    const input = native[i].input.replaceAll('&amp;', '&');
    assert.equal(mark.tag === 'a' ? mark.link.slice(0, input.length) : mark.link, input);
    assert.equal(mark.title, mark.address, `tooltip of ${mark.link}`);
  });
  for (const [id, addresses] of kExpected) {
    assert.deepEqual(marks.filter((mark) => mark.id === id).map((mark) => mark.address), addresses, id);
  }
  assert.deepEqual(marks.filter((m) => m.id === 'both').map((m) => m.tag), ['a', 'span']);
  // Text outside the links is left as it was.
  assert.equal(await page.$eval('#gbk-text', (p) => p.textContent), '资料：thunder://QUFmdHA6Ly9maWxlcy5leGFtcGxlLm5ldC/XysHPL7GouOYyMDI0LnBkZlpa 请用迅雷打开');
});

test(`marks all of ${kBulk} links that a script adds after load`, async () => {
  await openFixture(`?bulk=${kBulk}`);
  const marks = (await marksOf(page)).filter((mark) => mark.id === 'bulk');
  assert.equal(marks.length, kBulk);
  assert.deepEqual(marks.map((mark) => mark.address), bulk.addresses);
  assert.deepEqual(marks.map((mark) => mark.link), bulk.links);
});

test('the context menu copies the address or a form as korvel-cli reads it', async () => {
  await openFixture();
  const context = await page.browserContext();
  await context.overridePermissions(server.origin, ['clipboard-read', 'clipboard-sanitized-write']);
  const tolerant = (text) => jsonLines(korvelCli(['--tolerant', '--json', '--', text]))[0];
  const referrerLink = await page.$eval('#referrer-href a', (a) => a.getAttribute('href'));
  const rows = [
    // [command, right-click on (selector) or selected text, expected]
    ['copy-address', {link: '#referrer-href a'}, tolerant(referrerLink).address],
    ['copy-qqdl', {link: '#gbk-href a'}, 'qqdl://aHR0cDovL8D919Mu1tC5+i+159OwL9DHvMq0qdS9Lm1rdg=='],
    ['copy-address', {link: '#percent-text span'}, 'http://a.example/x y.zip'],
    ['copy-thunder', {selection: ' 资料：THUNDER://QUFmdHA6Ly9maWxlcy5leGFtcGxlLm5ldC/XysHPL7GouOYyMDI0LnBkZlpa/ 请用'},
      'thunder://QUFmdHA6Ly9maWxlcy5leGFtcGxlLm5ldC/XysHPL7GouOYyMDI0LnBkZlpa'],
    ['copy-flashget', {selection: 'abc'}, tolerant('abc').flashget],
    ['copy-thunder', {selection: 'http://例子.中国/电影/星际穿越.mkv'}, tolerant('http://例子.中国/电影/星际穿越.mkv').thunder],
  ];
  for (const [command, where, expected] of rows) {
    const info = {menuItemId: command, frameId: 0};
    if (where.link) {
      await page.click(where.link, {button: 'right'});  // the content script notes what was under the menu
      info.linkUrl = await page.$eval(where.link, (node) => node.href || '');
    } else {
      info.selectionText = where.selection;
    }
    await page.evaluate(() => navigator.clipboard.writeText('-'));
    const copied = await chromium.worker.evaluate(async (i) => {
      const [tab] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
      return handleMenuCommand(i, tab);
    }, info);
    assert.equal(copied, expected, `${command} ${JSON.stringify(where)}`);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), expected, 'clipboard');
  }
});

test('the options: exact reading, sites left alone, marking off, a click that opens the address', async () => {
  const exact = (input) => jsonLines(korvelCli(['--json', '--', input]))[0].address;
  const percentLink = 'thunder://QUFodHRwOi8vYS5leGFtcGxlL3ggeS56aXBaWg%3D%3D';
  const rows = [
    [{tolerant: false}, 'percent-text', [exact(percentLink)]],
    // The exact rules read no capital scheme and no escaped "://": such links
    // are not marked (nor shown as their own address).
    [{tolerant: false}, 'caps-text', []],
    [{tolerant: false}, 'escaped-text', []],
    [{tolerant: false}, 'gbk-href', [exact('thunder://QUFodHRwOi8vwP3X0y7W0Ln6L7Xn07Av0Me8yrSp1L0ubWt2Wlo=')]],
    [{excludedSites: ['example.org', '127.0.0.1']}, 'gbk-href', []],
    [{marking: false}, 'gbk-href', []],
  ];
  for (const [options, id, addresses] of rows) {
    await setOptions({tolerant: true, marking: true, excludedSites: [], ...options});
    await openFixture();
    const marks = (await marksOf(page)).filter((mark) => mark.id === id);
    assert.deepEqual(marks.map((mark) => mark.address), addresses, JSON.stringify(options));
  }
  await setOptions({marking: true, excludedSites: [], tolerant: true, clickOpens: true});
  await openFixture();
  await Promise.all([page.waitForNavigation(), page.click('#open a')]);
  assert.equal(page.url(), `${server.origin}/opened`);
  await setOptions({clickOpens: false});
});

test('a marked link shows a small mark that the page\'s style does not hide, and the option removes', async () => {
  await setOptions({tolerant: true, marking: true, excludedSites: [], showMarks: true});
  await openFixture();
  await page.addStyleTag({content: 'a + *, span + * { display: none !important; } korvel-mark { visibility: hidden !important; }'});
  const shown = () => page.$$eval('[data-korvel-address]', (nodes) => nodes.map((node) => {
    const mark = node.nextElementSibling;
    if (!mark || mark.localName !== 'korvel-mark') return null;
    const box = mark.getBoundingClientRect();
    return getComputedStyle(mark).visibility === 'visible' && box.width > 0 && box.height > 0;
  }));
  const marks = await shown();
  assert.ok(marks.length > 10);
  assert.deepEqual(marks, marks.map(() => true));
  // The mark is no part of the link's text.
  assert.equal(await page.$eval('#gbk-text', (p) => p.textContent),
    '资料：thunder://QUFmdHA6Ly9maWxlcy5leGFtcGxlLm5ldC/XysHPL7GouOYyMDI0LnBkZlpa 请用迅雷打开');
  await setOptions({showMarks: false});
  await page.waitForFunction(() => document.querySelectorAll('korvel-mark').length === 0);
  await setOptions({showMarks: true});
});

test('a click that a page\'s script makes opens nothing', async () => {
  await setOptions({tolerant: true, marking: true, excludedSites: [], clickOpens: true});
  await openFixture();
  const url = page.url();
  await page.$eval('#open a', (a) => {
    a.addEventListener('click', (event) => event.preventDefault());  // the page itself would follow the href
    a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 0}));
  });
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(page.url(), url);
  await setOptions({clickOpens: false});
});

test('only the extension\'s own pages may write the clipboard through its offscreen document', async () => {
  await openFixture();
  const context = await page.browserContext();
  await context.overridePermissions(server.origin, ['clipboard-read', 'clipboard-sanitized-write']);
  await page.evaluate(() => navigator.clipboard.writeText('before'));
  // The content script's own world, as a page that drives it could use it.
  const session = await page.createCDPSession();
  const contexts = [];
  session.on('Runtime.executionContextCreated', ({context: created}) => contexts.push(created));
  await session.send('Runtime.enable');
  const isolated = contexts.find((created) => created.auxData?.type === 'isolated' && created.origin.startsWith('chrome-extension://'));
  assert.ok(isolated, 'the content script\'s world was not found');
  // First make sure the offscreen document exists, as a menu command makes it.
  await chromium.worker.evaluate(async () => {
    const [tab] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
    return handleMenuCommand({menuItemId: 'copy-address', selectionText: 'abc', frameId: 0}, tab);
  });
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'abc');
  const {result} = await session.send('Runtime.evaluate', {
    contextId: isolated.id, awaitPromise: true, returnByValue: true,
    expression: `chrome.runtime.sendMessage({type: 'offscreen-copy', text: 'from a content script'}).then((r) => r ?? null, (e) => String(e))`,
  });
  assert.notDeepEqual(result.value, {copied: true});
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'abc');
  await session.detach();
});

test('Chromium loads the extension without a warning about its manifest', async () => {
  const internals = await chromium.browser.newPage();
  await internals.goto('chrome://extensions-internals');
  const dump = JSON.parse(await internals.$eval('pre', (pre) => pre.textContent));
  const ours = dump.find((extension) => extension.id === chromium.extensionId);
  assert.ok(ours, 'the extension is not listed');
  assert.deepEqual(ours.install_warnings ?? [], []);
  assert.deepEqual(ours.manifest_errors ?? [], []);
  await internals.close();
});

test('the popup takes the selected link from the frame that holds it, not an empty one', async () => {
  await openFixture();
  await page.evaluate(() => {
    const frame = document.createElement('iframe');
    frame.srcdoc = '<p>nothing selected here</p>';
    document.body.prepend(frame);
    return new Promise((resolve) => frame.addEventListener('load', resolve));
  });
  await new Promise((resolve) => setTimeout(resolve, 300));  // its content script starts
  const popup = await popupWithSelection('#gbk-text');
  assert.equal(await popup.$eval('#address', (box) => box.value), 'ftp://files.example.net/资料/报告2024.pdf');
  await popup.close();
});

test('the popup: the selected link filled in, and conversions as korvel-cli --json gives them', async () => {
  await openFixture();
  const popup = await popupWithSelection('#gbk-text');
  const boxes = () => popup.$$eval('#address, #thunder, #flashget, #qqdl, #plain', (inputs) => inputs.map((i) => i.value));
  const expected = (address) => {
    const reading = jsonLines(korvelCli(['--json', '--', address]))[0];
    return [reading.thunder, reading.flashget, reading.qqdl, reading.address];
  };
  const selected = 'ftp://files.example.net/资料/报告2024.pdf';
  assert.deepEqual(await boxes(), [selected, ...expected(selected)]);
  for (const address of ['http://例子.中国/电影/星际穿越.mkv', 'flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=']) {
    await popup.$eval('#address', (box, text) => { box.value = text; box.focus(); }, address);
    await popup.keyboard.press('Enter');
    await popup.waitForSelector('#results[data-state="done"]');
    assert.deepEqual((await boxes()).slice(1), expected(address));
  }
  await popup.close();
});

test('Firefox marks the same links from the same files', async () => {
  const firefox = await launchFirefoxWithExtension(server.port);
  try {
    const tab = await firefox.newPage();
    const requests = [];
    tab.on('request', (request) => requests.push(request.url()));
    await tab.goto(`${server.origin}/fixture.html`);
    await tab.waitForSelector('body[data-fixture="complete"]');
    const native = jsonLines(korvelCli(['--scan', '--json'], fixture)).map((link) => link.address);
    const addresses = () => tab.$$eval('[data-korvel-address]', (nodes) => nodes.map((n) => n.getAttribute('data-korvel-address')));
    const started = Date.now();
    while ((await addresses()).length < native.length && Date.now() - started < 120000) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(await addresses(), native);
    assert.deepEqual(requests.filter((url) => !kLocal.test(url)), []);
  } finally {
    await firefox.close();
  }
});

test('no request leaves 127.0.0.1', (t) => {
  assert.ok(chromium.requests.length > kBulk / 100, 'requests were watched');
  assert.deepEqual(chromium.requests.filter((url) => !kLocal.test(url)), []);
  // The browser's own (update and time checks) never reach out: the proxy refuses them.
  if (server.outside.length > 0) t.diagnostic(`the browser's own requests, refused: ${server.outside.join(', ')}`);
});
