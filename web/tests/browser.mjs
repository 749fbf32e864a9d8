// SPDX-License-Identifier: MIT
// Debian's Chromium, headless, driven by puppeteer-core, for the page's tests
// and benchmarks: korvel.html opened from disk, with every request that leaves
// the page (anything but file:, data: and blob:) recorded as a fault.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = path.resolve(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname), '../..');
export const pagePath = process.env.KORVEL_PAGE ?? path.join(repoRoot, 'build/web/korvel.html');
export const pageUrl = pathToFileURL(pagePath).href;
const kLocalSchemes = ['file:', 'data:', 'blob:'];

export async function launchBrowser({ colorScheme } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), 'korvel-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KORVEL_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--allow-file-access-from-files'],
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Opens the page and waits for its core; `outside` collects every request
// that is not to the page itself.
export async function openPage(browser, { width = 1100, height = 900, colorScheme = 'light' } = {}) {
  const page = await browser.newPage();
  const outside = [];
  const consoleErrors = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (kLocalSchemes.some((scheme) => request.url().startsWith(scheme))) {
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
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-korvel="ready"]', { timeout: 20000 });
  return { page, outside, consoleErrors };
}
