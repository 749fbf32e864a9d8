// SPDX-License-Identifier: MIT
// Writes the clipboard for the service worker, which has none (Chromium).
'use strict';

// Only the extension's own pages (its service worker) may write the
// clipboard: never a content script, which a page can drive.
function fromExtensionPage(sender) {
  return sender.id === chrome.runtime.id && !sender.tab && String(sender.url).startsWith(chrome.runtime.getURL(''));
}

chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (!message || message.type !== 'offscreen-copy' || !fromExtensionPage(sender)) return false;
  const box = document.getElementById('clipboard');
  box.value = message.text;
  box.select();
  reply({copied: document.execCommand('copy')});
  return false;
});
