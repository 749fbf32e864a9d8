// SPDX-License-Identifier: MIT
// The toolbar popup: one address to the three link forms and back, with the
// selected link of the page filled in when there is one.
'use strict';

(async () => {
  const address = document.getElementById('address');
  const tolerant = document.getElementById('tolerant');
  const results = document.getElementById('results');
  const repairs = document.getElementById('repairs');
  const boxes = {thunder: 'thunder', flashget: 'flashget', qqdl: 'qqdl', plain: 'address'};
  let latest = 0;

  async function convert() {
    const press = ++latest;
    results.dataset.state = 'working';
    const reply = await chrome.runtime.sendMessage({type: 'convert', text: address.value, tolerant: tolerant.checked});
    if (press !== latest) return;  // a later press supersedes this one
    const reading = reply && reply.reading;
    for (const [id, field] of Object.entries(boxes)) {
      document.getElementById(id).value = reading ? reading[field] || '' : '';
    }
    repairs.textContent = reading && reading.labels && reading.labels.length > 0
      ? '已修复：' + reading.labels.join('；') : '';
    results.dataset.state = 'done';
  }

  document.getElementById('converter').addEventListener('submit', (event) => {
    event.preventDefault();
    convert();
  });
  tolerant.addEventListener('change', () => { if (address.value) convert(); });
  for (const button of document.querySelectorAll('[data-copy]')) {
    button.addEventListener('click', () => navigator.clipboard.writeText(document.getElementById(button.dataset.copy).value));
  }

  // The page's selected link (or the marked link with the keyboard focus), read
  // as the options say, fills the box.
  const settings = await KorvelSettings.load();
  tolerant.checked = settings.tolerant;
  const [tab] = await chrome.tabs.query({active: true, currentWindow: true});
  let selected = '';
  try {
    const reply = tab && await chrome.tabs.sendMessage(tab.id, {type: 'selected-link'});
    selected = reply && reply.text || '';
  } catch {
    // No content script there (a browser page, or a site left alone).
  }
  if (selected) {
    const reply = await chrome.runtime.sendMessage({type: 'readOne', text: selected, tolerant: settings.tolerant});
    if (reply && reply.reading) {
      address.value = reply.reading.address;
      await convert();
    }
  }
  address.focus();
  document.body.dataset.korvel = 'ready';
})();
