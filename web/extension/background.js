// SPDX-License-Identifier: MIT
// The extension's background: holds the one copy of Korvel's library (the
// npm package's module with its WebAssembly, library.js) for every tab,
// reads the texts that the pages' content scripts send, and carries out the
// context menu's commands.  Chromium runs it as a service worker, Firefox as
// a background page: a module either way.
import {load} from './library.js';
import {readLinks, readOne} from './link_reader.js';
import './settings.js';

const {KorvelSettings} = globalThis;

let corePromise = null;
function core() {
  corePromise ??= load().catch((error) => { corePromise = null; throw error; });
  return corePromise;
}

// The context menu: one entry to copy the plain address, one per link form.
const kMenuCommands = [
  {id: 'copy-address', title: '复制真实地址', field: 'address'},
  {id: 'copy-thunder', title: '转换为 迅雷', field: 'thunder'},
  {id: 'copy-flashget', title: '转换为 快车', field: 'flashget'},
  {id: 'copy-qqdl', title: '转换为 QQ旋风', field: 'qqdl'},
];

chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.removeAll(() => {
    for (const {id, title} of kMenuCommands) {
      chrome.contextMenus.create({id, title, contexts: ['link', 'selection']});
    }
  });
});

// The link under the context menu as the page has it (the href as written,
// before the browser's URL parser lower-cases its scheme), when the page's
// content script can say; else what the browser passes.
async function contextText(info, tab) {
  if (info.selectionText) return info.selectionText;
  if (tab && tab.id >= 0) {
    try {
      const reply = await chrome.tabs.sendMessage(tab.id, {type: 'context-target'}, {frameId: info.frameId || 0});
      if (reply && reply.text) return reply.text;
    } catch {
      // No content script in that page (a site left alone, a browser page).
    }
  }
  return info.linkUrl || '';
}

// Runs one of the context menu's commands: returns the text copied, or ''
// when the link or selection holds nothing to read.
async function handleMenuCommand(info, tab) {
  const command = kMenuCommands.find((entry) => entry.id === info.menuItemId);
  if (!command) return '';
  const [text, korvel, settings] = await Promise.all([contextText(info, tab), core(), KorvelSettings.load()]);
  const reading = readOne(korvel, text, {tolerant: settings.tolerant});
  const result = reading ? reading[command.field] || '' : '';
  if (result) await copyText(result);
  return result;
}

chrome.contextMenus.onClicked.addListener((info, tab) => { handleMenuCommand(info, tab); });
// Reachable from the worker's console (and the tests) as the menu reaches it.
globalThis.handleMenuCommand = handleMenuCommand;

// Chromium's service worker has no clipboard: an offscreen document writes it.
// Firefox's background page writes it itself.
async function copyText(text) {
  if (!chrome.offscreen) return navigator.clipboard.writeText(text);
  const url = chrome.runtime.getURL('offscreen.html');
  const existing = await chrome.runtime.getContexts({contextTypes: ['OFFSCREEN_DOCUMENT'], documentUrls: [url]});
  if (existing.length === 0) {
    await chrome.offscreen.createDocument({url, reasons: ['CLIPBOARD'], justification: '复制转换结果'})
      .catch((error) => { if (!/single offscreen/i.test(String(error))) throw error; });
  }
  await chrome.runtime.sendMessage({type: 'offscreen-copy', text});
}

const kMessageHandlers = {
  // A content script's texts: the links in each, read as the settings say.
  async read(message) {
    const korvel = await core();
    const texts = [];
    let at = 0;
    for (const length of message.lengths) {
      texts.push(message.text.slice(at, at + length));
      at += length + 1;
    }
    return readLinks(korvel, texts, {tolerant: message.tolerant !== false});
  },
  // The popup's converter: one address or link, as korvel-cli --json reads
  // it, with the repairs' Chinese labels.
  async convert(message) {
    const korvel = await core();
    const reading = korvel.convert(String(message.text), {tolerant: message.tolerant === true});
    return {reading: {...reading, address: reading.plain,
                      labels: reading.repairs.map((name) => korvel.labels.repairs[name])}};
  },
  // The popup's question: the link in this text, read.
  async readOne(message) {
    const korvel = await core();
    return {reading: readOne(korvel, message.text, {tolerant: message.tolerant !== false})};
  },
};

chrome.runtime.onMessage.addListener((message, sender, reply) => {
  const handler = message && Object.hasOwn(kMessageHandlers, message.type) ? kMessageHandlers[message.type] : null;
  if (!handler || sender.id !== chrome.runtime.id) return false;
  handler(message).then(reply, (error) => reply({error: String(error && error.message || error)}));
  return true;  // the reply comes later
});
