// SPDX-License-Identifier: MIT
// What the extension's tests and benchmark share: the unpacked extension
// loaded into Debian's Chromium (headless, over a pipe), a server on
// 127.0.0.1 for the test page that is also the browser's proxy, so that any
// request meant for anywhere else arrives there and is recorded, and
// korvel-cli's native build for the expected results.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import http from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

import {launchFirefox} from '../../tests/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../../..');
export const extensionDir = process.env.KORVEL_EXTENSION_DIR || path.join(root, 'build/web/extension-chromium');
export const firefoxExtensionDir = process.env.KORVEL_FIREFOX_EXTENSION_DIR || path.join(root, 'build/web/extension-firefox');
export const nativeCli = process.env.KORVEL_CLI || path.join(root, 'build/default/cli/korvel-cli');
export const fixtureHtml = readFileSync(path.join(here, 'fixture.html'), 'utf8');

// korvel-cli's native build on `input`; its standard output.
export function korvelCli(args, input = '') {
  return execFileSync(nativeCli, args, {input, encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['pipe', 'pipe', 'ignore']});
}

export function jsonLines(text) {
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// Serves `pages` ({path: [type, body]}) on 127.0.0.1; as the browser's proxy
// it answers every request for another host with an error and records it.
export async function startServer(pages) {
  const outside = [];
  const server = http.createServer((request, response) => {
    if (!request.url.startsWith('/')) {  // an absolute URL: a request through the proxy
      outside.push(`${request.method} ${request.url}`);
      response.writeHead(403).end();
      return;
    }
    const page = pages[new URL(request.url, 'http://127.0.0.1').pathname];
    if (!page) return response.writeHead(404).end();
    response.writeHead(200, {'content-type': page[0], 'cache-control': 'no-store'}).end(page[1]);
  });
  server.on('connect', (request, socket) => {  // https, websockets
    outside.push(`CONNECT ${request.url}`);
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const {port} = server.address();
  return {origin: `http://127.0.0.1:${port}`, port, outside, close: () => new Promise((r) => server.close(r))};
}

// Chromium with the extension; `worker` is the extension's service worker.
export async function launchWithExtension(proxyPort) {
  const profile = mkdtempSync(path.join(tmpdir(), 'korvel-extension-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    pipe: true,
    enableExtensions: [extensionDir],
    userDataDir: profile,
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-default-apps', '--disable-domain-reliability',
      '--no-pings', '--metrics-recording-only', `--proxy-server=http://127.0.0.1:${proxyPort}`,
    ],
  });
  const requests = watchRequests(browser);
  const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().endsWith('/background.js'));
  const worker = await target.worker();
  worker.client.on('Network.requestWillBeSent', (event) => requests.push(event.request.url));
  await worker.client.send('Network.enable');
  const close = async () => {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
  };
  return {browser, worker, extensionId: new URL(target.url()).host, requests, close};
}

// The URL of every request that a page, the extension's service worker or
// one of its pages makes (the browser's own update and time checks are none
// of these), as DevTools sees them.
function watchRequests(browser) {
  const requests = [];
  const watch = async (target) => {
    // The service worker is watched through puppeteer's own session with it.
    if (!['page', 'background_page', 'other', 'shared_worker', 'worker'].includes(target.type())) return;
    try {
      const session = await target.createCDPSession();
      session.on('Network.requestWillBeSent', (event) => requests.push(event.request.url));
      await session.send('Network.enable');
    } catch {
      // The target closed meanwhile.
    }
  };
  browser.on('targetcreated', watch);
  for (const target of browser.targets()) watch(target);
  return requests;
}

// Firefox (ESR) with the same extension files, as a temporary add-on, through
// the same proxy.
export async function launchFirefoxWithExtension(proxyPort) {
  const browser = await launchFirefox({proxyPort});
  await browser.installExtension(firefoxExtensionDir);
  return browser;
}

// Waits until the content script in the active tab has nothing left to mark;
// returns its figures (slices, busyMs, longestMs, marked).
export async function markingDone(worker, {timeoutMs = 120000} = {}) {
  const deadline = Date.now() + timeoutMs;
  let quiet = 0;
  for (;;) {
    const stats = await worker.evaluate(async () => {
      const [tab] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
      try {
        return await chrome.tabs.sendMessage(tab.id, {type: 'marking-stats'});
      } catch {
        return null;  // the content script is not there yet
      }
    });
    quiet = stats && stats.pending === 0 ? quiet + 1 : 0;
    if (quiet >= 3) return stats;
    if (Date.now() > deadline) throw new Error('marking did not finish: ' + JSON.stringify(stats));
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
}

// Every mark on the page in document order: the marked element, the link it
// holds as the page has it, its address and its tooltip.
export function marksOf(page) {
  return page.$$eval('[data-korvel-address]', (nodes) => nodes.map((node) => ({
    tag: node.localName,
    id: node.closest('[id]') ? node.closest('[id]').id : '',
    link: node.localName === 'a' ? node.getAttribute('href') : node.textContent,
    address: node.getAttribute('data-korvel-address'),
    title: node.getAttribute('title'),
  })));
}
