// SPDX-License-Identifier: MIT
// The page starts in Chromium and in Firefox ESR as they come, opened from
// disk (double-clicked) and served over http alike: a real click into the
// address box, the address typed key by key, Enter, and the results as
// korvel-cli gives them.  And when its converter cannot start, the page says
// so in words a person can act on.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { boxTexts, isLocal, kWait, launchBrowser, launchFirefox, openPage, pageUrl, servePage } from './browser.mjs';
import { cliConversion } from './korvel_cli.mjs';

const kFields = ['flashget', 'qqdl', 'thunder', 'plain'];
// Keys a person types, and one Chinese word that arrives as an input method's text.
const kAddress = 'ftp://files.example.net/资料/report 2024.pdf';

let served;
before(async () => { served = await servePage(); });
after(async () => { await served?.close(); });

// Clicks into the box, types, presses Enter and reads the four results.
async function typeAndConvert(page) {
  await page.click('#address');
  await page.keyboard.type(kAddress);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#results[data-state="done"]');
  return boxTexts(page, kFields);
}

const kBrowsers = {
  chromium: async () => {
    const { browser, close } = await launchBrowser();
    return {
      close,
      open: async (url) => {
        const { page, outside, consoleErrors } = await openPage(browser, { url });
        return { page, outside: () => outside, errors: () => consoleErrors };
      },
    };
  },
  // Firefox through WebDriver BiDi: requests are watched, not intercepted.
  firefox: async () => {
    const browser = await launchFirefox();
    return {
      close: () => browser.close(),
      open: async (url) => {
        const page = await browser.newPage();
        page.setDefaultTimeout(kWait);
        const requests = [];
        const errors = [];
        page.on('request', (request) => requests.push(request.url()));
        page.on('pageerror', (error) => errors.push(String(error)));
        page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
        await page.goto(url);
        await page.waitForSelector('body[data-korvel="ready"]');
        const origin = url.startsWith('http') ? new URL(url).origin : null;
        return { page, outside: () => requests.filter((request) => !isLocal(request, origin)), errors: () => errors };
      },
    };
  },
};

for (const [name, launch] of Object.entries(kBrowsers)) {
  describe(`${name} with its default settings`, () => {
    let browser;
    before(async () => { browser = await launch(); });
    after(async () => { await browser?.close(); });

    for (const [how, url] of [['opened from disk', () => pageUrl], ['served over http', () => served.url]]) {
      test(`${how}: an address typed and converted`, async () => {
        const { page, outside, errors } = await browser.open(url());
        assert.deepEqual(await typeAndConvert(page), cliConversion(kAddress));
        assert.equal(await page.$eval('#address', (box) => box.value), kAddress);
        assert.deepEqual(outside(), [], 'the page made requests outside itself');
        assert.deepEqual(errors(), [], 'the page reported errors');
        await page.close();
      });
    }
  });
}

describe('a converter that stops after it started', () => {
  test('the page says so, and a press says to reopen it', async () => {
    const { browser, close } = await launchBrowser();
    try {
      const { page } = await openPage(browser, { beforeLoad: () => {
        const Made = window.Worker;
        window.Worker = function Worker(url, options) {
          window.korvelWorker = new Made(url, options);
          return window.korvelWorker;
        };
      } });
      await page.evaluate(() => {
        window.korvelWorker.terminate();
        window.korvelWorker.dispatchEvent(new ErrorEvent('error', { message: 'out of memory', cancelable: true }));
      });
      await page.waitForSelector('body[data-korvel="failed"]');
      assert.match(await page.$eval('#status', (element) => element.textContent), /^转换程序出错，已停止工作（out of memory）。请重新打开本页/);
      await page.click('#address');
      await page.keyboard.type('abc');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#results[data-state="done"]');
      assert.match(await page.$eval('#messages', (element) => element.textContent), /转换程序已停止工作/);
    } finally {
      await close();
    }
  });
});

describe('a converter that cannot start', () => {
  let browser;
  let close;
  before(async () => { ({ browser, close } = await launchBrowser()); });
  after(async () => { await close?.(); });

  // Each way the worker can fail: the browser refuses to make it (its
  // constructor throws), the browser makes it but never runs its script (an
  // error event with no message: how Chromium refuses a module worker from
  // disk), or its script fails as it starts.
  const failures = {
    'the browser refuses to make the worker': () => {
      window.Worker = function Worker() {
        throw new DOMException('The worker cannot be made here.', 'SecurityError');
      };
    },
    'the browser never starts the worker\'s script': () => {
      const Made = window.Worker;
      window.Worker = function Worker(url, options) {
        const worker = new Made(URL.createObjectURL(new Blob([''])), options);
        setTimeout(() => worker.dispatchEvent(new Event('error')));
        return worker;
      };
    },
    'the worker fails as it starts': () => {
      const Failing = window.Worker;
      window.Worker = function Worker(url, options) {
        return new Failing(URL.createObjectURL(new Blob(['throw new Error("start-up failed")'])), options);
      };
    },
  };
  for (const [name, beforeLoad] of Object.entries(failures)) {
    test(`${name}: the page says what failed and what may help`, async () => {
      const { page } = await openPage(browser, { ready: false, beforeLoad });
      await page.waitForSelector('body[data-korvel="failed"]');
      const status = await page.$eval('#status', (element) => element.textContent);
      assert.match(status, /^无法启动转换程序/);
      assert.match(status, /换一个浏览器.*http:\/\//);
      assert.doesNotMatch(status, /undefined/);

      // A press still answers, with the same advice, and keeps what was typed.
      const typed = 'abc';
      await page.click('#address');
      await page.keyboard.type(typed);
      await page.keyboard.press('Enter');
      await page.waitForSelector('#results[data-state="done"]');
      const message = await page.$eval('#messages', (element) => element.textContent);
      assert.match(message, /转换程序未能启动.*换一个浏览器/);
      assert.doesNotMatch(message, /undefined/);
      assert.equal(await page.$eval('#address', (box) => box.value), typed);
      await page.close();
    });
  }
});
