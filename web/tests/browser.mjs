// SPDX-License-Identifier: MIT
// Debian's Chromium and Firefox ESR, headless, driven by puppeteer-core, for
// the page's tests and benchmarks: korvel.html opened from disk or served on
// 127.0.0.1, with every request that leaves the page recorded as a fault.
// The browsers run with their default security: no flag or preference that
// relaxes what a page opened from disk may do (Chromium's --no-sandbox only
// because the tests run as root, where it refuses to start without it).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = path.resolve(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname), '../..');
export const pagePath = process.env.KORVEL_PAGE ?? path.join(repoRoot, 'build/web/korvel.html');
export const pageUrl = pathToFileURL(pagePath).href;
const kLocalSchemes = ['file:', 'data:', 'blob:'];
// How long a wait for the browser may last: long enough for a busy machine
// (a wait ends as soon as what it waits for is there).
export const kWait = 120000;

// Whether a request stays within the page: its own file, data and blob URLs,
// or the server it came from.
export function isLocal(url, origin = null) {
  return kLocalSchemes.some((scheme) => url.startsWith(scheme)) || (origin !== null && url.startsWith(`${origin}/`));
}

export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'korvel-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KORVEL_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    timeout: kWait,
    userDataDir: profile,
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Firefox's own traffic (updates, telemetry) goes to a proxy at `proxyPort`,
// by default one where nothing listens.  Everything else as Firefox ships.
export function launchFirefox({ proxyPort = 9 } = {}) {
  const proxy = (kind) => ({ [`network.proxy.${kind}`]: '127.0.0.1', [`network.proxy.${kind}_port`]: proxyPort });
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    timeout: kWait,
    extraPrefsFirefox: { 'network.proxy.type': 1, ...proxy('http'), ...proxy('ssl') },
  });
}

// Serves the page, and nothing else, on 127.0.0.1 as a web server would:
// { url, close }.
export async function servePage() {
  const html = readFileSync(pagePath);
  const server = createServer((request, response) => {
    if (new URL(request.url, 'http://127.0.0.1').pathname === '/korvel.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': html.length });
      response.end(html);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/korvel.html`;
  const close = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(resolve);
  });
  return { url, close };
}

// Opens the page (from disk unless `url` says otherwise) and, unless told
// not to, waits for its core; `outside` collects every request that is not
// to the page itself, `consoleErrors` what went wrong in it.
export async function openPage(browser, { width = 1100, height = 900, colorScheme = 'light', url = pageUrl,
  ready = true, beforeLoad = null } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(kWait);
  const origin = url.startsWith('http') ? new URL(url).origin : null;
  const outside = [];
  const consoleErrors = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (isLocal(request.url(), origin)) {
      request.continue();
    } else {
      outside.push(request.url());
      request.abort('blockedbyclient');
    }
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
  await page.setViewport({ width, height });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: colorScheme }]);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url);
  if (ready) await page.waitForSelector('body[data-korvel="ready"]');
  return { page, outside, consoleErrors };
}

// The whole text of each of the page's result boxes `ids` (flashget, qqdl,
// thunder, plain, batch-output), as the user sees and copies it: a long one
// is shown by a view, not kept in its textarea.
export function boxTexts(page, ids) {
  return page.evaluate((names) => Object.fromEntries(names.map((id) => [id, window.korvelBoxText(id)])), ids);
}

export async function boxText(page, id) {
  return (await boxTexts(page, [id]))[id];
}
