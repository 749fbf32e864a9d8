// SPDX-License-Identifier: MIT
// Writes the clipboard for the service worker, which has none (Chromium).
'use strict';

chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (!message || message.type !== 'offscreen-copy' || sender.id !== chrome.runtime.id) return false;
  const box = document.getElementById('clipboard');
  box.value = message.text;
  box.select();
  reply({copied: document.execCommand('copy')});
  return false;
});
