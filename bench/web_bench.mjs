#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The browser page's speed as a user meets it, in headless Chromium, each
// figure beside its goal and beside korvel-cli doing the same work on the
// same bytes in the same run (ours in the page, then korvel-cli, alternately):
//   page load until the core is ready, beside a page that only starts an
//   empty worker (the floor of this harness); a 1 MiB and an 8 MiB thunder
//   link pressed into all four boxes, with the longest main-thread task
//   meanwhile; the first long press in a new tab and in a tab used for a
//   while, from the click to the results painted; 100 000 real-looking
//   addresses to `all`; 100 MB pages (many links, few) scanned through the
//   file input, and one pasted link of an 8 MiB address, with the longest
//   main-thread task meanwhile; the size of korvel.html and its gzip size.
// Medians of RUNS runs (default 9); PARTS (comma-separated: load, press,
// batch, scan; default all) picks the figures to measure.
//   node bench/web_bench.mjs KORVEL_CLI [RUNS] [PARTS]
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { boxText, launchBrowser, openPage, pagePath, pageUrl } from '../web/tests/browser.mjs';

const cli = path.resolve(process.argv[2] ?? 'build/default/cli/korvel-cli');
const runs = Number(process.argv[3] ?? 9);
const parts = new Set((process.argv[4] ?? 'load,press,batch,scan').split(','));
const here = path.dirname(new URL(import.meta.url).pathname);
const work = mkdtempSync(path.join(tmpdir(), 'korvel-web-bench-'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
function report(name, value, goal, beside) {
  console.log(`${name.padEnd(44)} ${value.padStart(12)}   goal ${goal.padEnd(10)} ${beside}`);
}

// korvel-cli's whole-process time for `args` on the file `input`, output to /dev/null.
function nativeMs(args, input) {
  const start = process.hrtime.bigint();
  const fd = input ? openSync(input, 'r') : 'ignore';
  const result = spawnSync(cli, args, { stdio: [fd, 'ignore', 'ignore'] });
  if (input) closeSync(fd);
  if (result.error) throw result.error;
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// In the page: runs `start` and waits until `selector` says data-state="done"
// and the frame after that is painted; returns the milliseconds to done and
// to painted, and the longest main-thread task meanwhile.
async function timedInPage(page, selector, start) {
  return page.evaluate(async (selector, startSource) => {
    const element = document.querySelector(selector);
    element.dataset.state = 'idle';
    let longest = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
    });
    observer.observe({ type: 'longtask' });
    const done = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (element.dataset.state === 'done') {
          watch.disconnect();
          resolve(performance.now());
        }
      });
      watch.observe(element, { attributes: true, attributeFilter: ['data-state'] });
    });
    const begin = performance.now();
    (0, eval)(startSource)();
    const end = await done;
    // The frame with the results is painted before the one after it begins.
    const painted = await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))));
    await new Promise((resolve) => setTimeout(resolve, 50));  // the last task's entry arrives after it
    observer.disconnect();
    return { ms: end - begin, painted: painted - begin, longest };
  }, selector, start);
}

// Lets the page lay out what was just put in it, so that a run measures the press alone.
async function settle(page) {
  await page.evaluate(async () => {
    for (let i = 0; i < 3; ++i) await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    await new Promise((resolve) => setTimeout(resolve, 200));
  });
}

// A tab used as a person uses it before a long link: a dozen addresses
// converted with the tolerant switch turned on and off, a batch of a few
// hundred lines in each output form, and a saved page scanned from a file.
async function useLikeAPerson(page, { addresses, thunder, savedPage }) {
  const untilDone = async (selector, action) => {
    await page.$eval(selector, (element) => { element.dataset.state = 'idle'; });
    await action();
    await page.waitForSelector(`${selector}[data-state="done"]`, { timeout: 120000 });
  };
  for (const [i, address] of addresses.split('\n').slice(0, 12).entries()) {
    if (i % 3 === 0) await page.click('#tolerant');
    await page.$eval('#address', (box, text) => { box.value = text; }, address);
    await untilDone('#results', () => page.click('#convert'));
  }
  for (const form of ['flashget', 'qqdl', 'thunder', 'plain', 'all', 'json']) {
    await page.$eval('#batch', (box, text) => { box.value = text; }, form === 'plain' ? thunder : addresses);
    await page.select('#form', form);
    await untilDone('#batch-output', () => page.click('#batch-run'));
  }
  await untilDone('#scan-results', async () => (await page.$('#scan-file')).uploadFile(savedPage));
}

const { browser, close } = await launchBrowser();
try {
  console.log(`korvel.html in the browser (Chromium headless), median of ${runs} runs, beside korvel-cli (${cli})`);

  // ---- Size
  const html = readFileSync(pagePath);
  report('size of korvel.html', `${(html.length / 1024).toFixed(0)} KiB`, '<= 600 KB', `gzip -9: ${(gzipSync(html, { level: 9 }).length / 1024).toFixed(0)} KiB`);

  // ---- Load, beside the floor: a page that starts an empty worker and
  // marks itself ready when the worker first speaks, opened the same way.
  if (parts.has('load')) {
    const floorPage = path.join(work, 'floor.html');
    writeFileSync(floorPage, '<!DOCTYPE html><html><head><meta charset="utf-8"><script>' +
      'const worker = new Worker(URL.createObjectURL(new Blob(["postMessage(1)"], { type: "text/javascript" })));' +
      'worker.onmessage = () => { performance.mark("korvel-ready"); document.body.dataset.korvel = "ready"; };' +
      '</script></head><body></body></html>');
    const readyIn = async (url) => {
      const tab = await browser.newPage();
      await tab.goto(url);
      await tab.waitForSelector('body[data-korvel="ready"]');
      const at = await tab.evaluate(() => performance.getEntriesByName('korvel-ready')[0].startTime);
      await tab.close();
      return at;
    };
    const ours = [];
    const floor = [];
    for (let i = 0; i < runs; ++i) {
      ours.push(await readyIn(pageUrl));
      floor.push(await readyIn(pathToFileURL(floorPage).href));
    }
    report('page load to data-korvel="ready"', ms(median(ours)), '<= 1.3x floor',
      `an empty worker's page: ${ms(median(floor))} (ours ${(median(ours) / median(floor)).toFixed(2)}x of it)`);
  }

  const { page, outside } = await openPage(browser);

  // ---- One thunder link into all boxes
  execFileSync('python3', [path.join(here, 'make_bench_data.py'), work, '100000', '1']);
  const huge1 = path.join(work, 'huge1.thunder');
  execFileSync('mv', [path.join(work, 'huge.thunder'), huge1]);
  mkdirSync(path.join(work, 'eight'));
  execFileSync('python3', [path.join(here, 'make_bench_data.py'), path.join(work, 'eight'), '1', '8']);
  const huge8 = path.join(work, 'eight', 'huge.thunder');
  mkdirSync(path.join(work, 'eleven'));
  execFileSync('python3', [path.join(here, 'make_bench_data.py'), path.join(work, 'eleven'), '1', '11']);
  const huge11 = path.join(work, 'eleven', 'huge.thunder');
  for (const [mib, file, goal] of parts.has('press') ? [[1, huge1, 100], [8, huge8, 1000]] : []) {
    const link = readFileSync(file, 'latin1').trimEnd();
    await page.$eval('#address', (box, text) => { box.value = text; }, link);
    await settle(page);
    const ours = [];
    const longest = [];
    const theirs = [];
    for (let i = 0; i < runs; ++i) {
      const got = await timedInPage(page, '#results', "() => document.getElementById('convert').click()");
      ours.push(got.ms);
      longest.push(got.longest);
      theirs.push(nativeMs(['-t', 'all'], file) + nativeMs(['-t', 'plain'], file));
      await settle(page);
    }
    const thunder = (await boxText(page, 'thunder')).length;
    if (thunder !== link.length) throw new Error(`the ${mib} MiB link came back with ${thunder} characters`);
    report(`${mib} MiB thunder link to all boxes`, ms(median(ours)), `<= ${goal} ms`,
      `korvel-cli -t all + -t plain: ${ms(median(theirs))} (${(median(ours) / median(theirs)).toFixed(1)}x)`);
    report(`  longest main-thread task (${mib} MiB)`, median(longest) === 0 ? '< 50 ms' : ms(median(longest)), '<= 100 ms',
      `worst of the runs: ${Math.max(...longest) ? ms(Math.max(...longest)) : '< 50 ms'}`);
  }
  // The first long press in a tab as a user meets it: in a page just
  // loaded (open, wait for ready, put the link in, press), and in one used
  // for a while first; from the click to the results painted.
  if (parts.has('press')) {
    const savedPage = path.join(work, 'saved.html');
    execFileSync('python3', [path.join(here, 'make_scan_page.py'), savedPage, '2', '2000']);
    const used = { addresses: readFileSync(path.join(work, 'addresses'), 'utf8').split('\n').slice(0, 400).join('\n'),
      thunder: readFileSync(path.join(work, 'thunder'), 'utf8').split('\n').slice(0, 400).join('\n'), savedPage };
    for (const [label, file, useFirst] of [['8 MiB', huge8, false], ['8 MiB', huge8, true], ['11 MiB (8 MiB address)', huge11, true]]) {
      const link = readFileSync(file, 'latin1').trimEnd();
      const painted = [];
      const longest = [];
      for (let i = 0; i < runs; ++i) {
        const { page: tab } = await openPage(browser);
        if (useFirst) await useLikeAPerson(tab, used);
        await tab.$eval('#address', (box, text) => { box.value = text; box.dispatchEvent(new Event('input')); }, link);
        await settle(tab);
        const got = await timedInPage(tab, '#results', "() => document.getElementById('convert').click()");
        painted.push(got.painted);
        longest.push(got.longest);
        if ((await boxText(tab, 'thunder')).length !== link.length) throw new Error(`the ${label} link came back cut`);
        await tab.close();
      }
      const where = useFirst ? 'a used tab' : 'a new tab';
      report(`first ${label} press, ${where}: click to painted`, ms(median(painted)), useFirst ? '<= 2000 ms' : '<= 1000 ms',
        `worst of the runs: ${ms(Math.max(...painted))}`);
      report(`  longest main-thread task (${where})`, median(longest) === 0 ? '< 50 ms' : ms(median(longest)), '<= 100 ms',
        `worst of the runs: ${Math.max(...longest) ? ms(Math.max(...longest)) : '< 50 ms'}`);
    }
  }
  await page.$eval('#address', (box) => { box.value = ''; });

  // ---- Batch
  if (parts.has('batch')) {
    const file = path.join(work, 'addresses');
    const text = readFileSync(file, 'utf8');
    await page.$eval('#batch', (box, value) => { box.value = value; }, text);
    await page.select('#form', 'all');
    await settle(page);
    const ours = [];
    const theirs = [];
    for (let i = 0; i < runs; ++i) {
      ours.push((await timedInPage(page, '#batch-output', "() => document.getElementById('batch-run').click()")).ms);
      theirs.push(nativeMs(['-t', 'all'], file));
      await settle(page);
    }
    const lines = (await boxText(page, 'batch-output')).split('\n').length - 1;
    if (lines !== 300000) throw new Error(`the batch gave ${lines} lines, not 300000`);
    report('batch of 100 000 addresses to all', ms(median(ours)), '<= 1000 ms',
      `korvel-cli -t all: ${ms(median(theirs))} (${(median(ours) / median(theirs)).toFixed(1)}x)`);
    await page.$eval('#batch', (box) => { box.value = ''; });
  }

  // ---- Scan through the file input: a page dense with links, where putting
  // 200 000 rows in the table is most of the work, and one with few, where
  // reading and scanning are.
  for (const links of parts.has('scan') ? [200000, 2000] : []) {
    const file = path.join(work, `page-${links}.html`);
    execFileSync('python3', [path.join(here, 'make_scan_page.py'), file, '100', String(links)]);
    const bytes = statSync(file).size;
    const ours = [];
    const theirs = [];
    const longest = [];
    for (let i = 0; i < runs; ++i) {
      await page.evaluate(() => {
        const input = document.getElementById('scan-file');
        input.value = '';
        window.scanStart = 0;
        window.scanLongest = 0;
        window.scanObserver?.disconnect();
        window.scanObserver = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.scanLongest = Math.max(window.scanLongest, entry.duration);
        });
        window.scanObserver.observe({ type: 'longtask' });
        input.addEventListener('change', () => { window.scanStart = performance.now(); }, { capture: true, once: true });
        document.getElementById('scan-results').dataset.state = 'idle';
      });
      await (await page.$('#scan-file')).uploadFile(file);
      await page.waitForSelector('#scan-results[data-state="done"]', { timeout: 120000 });
      ours.push(await page.evaluate(() => performance.now() - window.scanStart));
      await new Promise((resolve) => setTimeout(resolve, 50));  // the last task's entry arrives after it
      longest.push(await page.evaluate(() => window.scanLongest));
      theirs.push(nativeMs(['--scan', '--json', file]));
    }
    const rows = await page.$eval('#scan-results', (table) => Number(table.dataset.count));
    if (rows !== links) throw new Error(`the scan listed ${rows} links, not ${links}`);
    const rate = (t) => bytes / 1e6 / (t / 1000);
    report(`scan of a 100 MB page, ${links} links, file input`, `${rate(median(ours)).toFixed(0)} MB/s`,
      links > 10000 ? '>= 150 MB/s, >= 0.5x' : '>= 150 MB/s',
      `korvel-cli --scan --json: ${rate(median(theirs)).toFixed(0)} MB/s (ours ${(median(theirs) / median(ours)).toFixed(2)}x of it)`);
    report(`  longest main-thread task (${links} links)`, median(longest) === 0 ? '< 50 ms' : ms(median(longest)), '<= 100 ms',
      `worst of the runs: ${Math.max(...longest) ? ms(Math.max(...longest)) : '< 50 ms'}`);
  }
  // ---- Scan of pasted text that is one link of an 8 MiB address: its row
  // shows the link's start, and the page's thread stays free meanwhile.
  if (parts.has('scan')) {
    const file = huge11;
    const text = readFileSync(file, 'latin1');
    await page.$eval('#scan-text', (box, value) => { box.value = value; }, text);
    await settle(page);
    const ours = [];
    const longest = [];
    const theirs = [];
    for (let i = 0; i < runs; ++i) {
      const got = await timedInPage(page, '#scan-results', "() => document.getElementById('scan-run').click()");
      ours.push(got.painted);
      longest.push(got.longest);
      theirs.push(nativeMs(['--scan', '--json', file]));
      await settle(page);
    }
    report('scan of one pasted 11 MiB link: to painted', ms(median(ours)), '-',
      `korvel-cli --scan --json: ${ms(median(theirs))} (${(median(ours) / median(theirs)).toFixed(1)}x)`);
    report('  longest main-thread task (one long link)', median(longest) === 0 ? '< 50 ms' : ms(median(longest)), '<= 100 ms',
      `worst of the runs: ${Math.max(...longest) ? ms(Math.max(...longest)) : '< 50 ms'}`);
    await page.$eval('#scan-text', (box) => { box.value = ''; });
  }
  if (outside.length) throw new Error(`the page made requests: ${outside.join(' ')}`);
} finally {
  await close();
  rmSync(work, { recursive: true, force: true });
}
