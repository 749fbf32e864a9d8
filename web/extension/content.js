// SPDX-License-Identifier: MIT
// Marks the links of the three forms on a page: each `a` whose href is such a
// link gets data-korvel-address (its plain address) and a tooltip with it; a
// link in the page's text is wrapped in a span with the same.  Korvel's core
// reads the links in the background (the texts go there by message), so the
// page's main thread only walks the page and marks it, in short slices, and
// content the page adds later is marked as it comes.  Only text nodes and
// attributes are ever written; nothing of the page's is run or parsed as HTML.
'use strict';

(() => {
  const kAttribute = 'data-korvel-address';
  // Main-thread budget of one slice.  Each slice's changes cost the page a
  // layout and paint of their own, so a few long slices cost it far less
  // than many short ones; this leaves room under 50 ms for the last steps.
  const kSliceMs = 30;
  const kBatchTexts = 1000;        // texts per message to the background
  const kBatchChars = 1 << 18;

  let settings = KorvelSettings.defaults;
  const ownSpans = new WeakSet();
  const ownTitles = new WeakMap();   // marked a → its title before marking (null: none)
  const pendingRoots = [];           // nodes whose subtrees wait to be walked
  let walk = null;                   // the subtree being walked: {root, node (the next to visit)}
  let batch = newBatch();
  const readyToMark = [];            // batches read by the core: {items, where, addresses, next, link}
  let inFlight = 0;
  let scheduled = false;
  let observer = null;
  let lastContextTarget = null;
  const stats = {slices: 0, busyMs: 0, longestMs: 0, marked: 0};

  // One slice of work: mutations first, then marking what has been read,
  // then walking; each step checks the clock.
  function slice() {
    scheduled = false;
    const started = performance.now();
    const deadline = started + kSliceMs;
    if (observer) takeMutations(observer.takeRecords());
    while (readyToMark.length > 0 && performance.now() < deadline) markSome(readyToMark[0], deadline);
    while ((walk || pendingRoots.length > 0) && performance.now() < deadline) walkSome(deadline);
    if (batch.items.length > 0) send();
    if (observer) observer.takeRecords();  // our own changes
    const spent = performance.now() - started;
    stats.slices += 1;
    stats.busyMs += spent;
    stats.longestMs = Math.max(stats.longestMs, spent);
    if (readyToMark.length > 0 || walk || pendingRoots.length > 0 || batch.items.length > 0) schedule();
  }

  const channel = new MessageChannel();
  channel.port1.onmessage = slice;
  function schedule() {
    if (scheduled) return;
    scheduled = true;
    channel.port2.postMessage(null);  // a new task, without setTimeout's clamping
  }

  // Elements whose text is not shown as text, or that the user edits.
  const kSkippedTags = new Set(['script', 'style', 'noscript', 'textarea', 'template', 'title']);
  const kSkipped = [...kSkippedTags, '[contenteditable]'].join(', ');
  function skippedElement(element) {
    return kSkippedTags.has(element.localName) || element.hasAttribute('contenteditable');
  }
  function insideSkipped(node) {
    const parent = node.parentElement;
    return parent !== null && parent.closest(kSkipped) !== null;  // one look up the ancestors, by the browser
  }

  // Walks the subtrees in pendingRoots in document order, a node at a time
  // with no per-root setup (an endless page adds thousands of small roots),
  // and resumes where the slice's time ran out.
  function walkSome(deadline) {
    let count = 0;
    for (;;) {
      if (!walk) {
        if (pendingRoots.length === 0) return;
        const root = pendingRoots.shift();
        if (!root.isConnected || ownSpans.has(root) || ownSpans.has(root.parentNode) || insideSkipped(root)) continue;
        walk = {root, node: root};
      }
      // The page may have moved the node to resume at meanwhile: the walk
      // starts over (what is marked already is skipped or marked the same).
      if (!walk.root.isConnected) {
        walk = null;
        continue;
      }
      if (!walk.root.contains(walk.node)) walk.node = walk.root;
      let node = walk.node;
      while (node) {
        let descend = false;
        if (node.nodeType === Node.TEXT_NODE) {
          if (mayHoldLink(node.data)) collectText(node);
        } else if (node.nodeType === Node.ELEMENT_NODE) {
          if (ownSpans.has(node) || skippedElement(node)) {
            descend = false;
          } else {
            if (node.localName === 'a') collectAnchor(node);
            descend = true;
          }
        } else {
          descend = node.nodeType === Node.DOCUMENT_NODE || node.nodeType === Node.DOCUMENT_FRAGMENT_NODE;
        }
        node = nextInWalk(node, walk.root, descend);
        if ((++count & 127) === 0 && performance.now() >= deadline) {
          if (node) walk.node = node;
          else walk = null;
          return;
        }
      }
      walk = null;
    }
  }

  // Text where a link may stand: "://", and in tolerant reading the ways
  // JSON and other URLs write it escaped, which the library reads too.
  const kEscapedSeparator = /%3a%2f%2f|:\\\/\\\/|:\\u002f/i;
  function mayHoldLink(text) {
    return text.includes('://') || (settings.tolerant && kEscapedSeparator.test(text));
  }

  function nextInWalk(node, root, descend) {
    if (descend && node.firstChild) return node.firstChild;
    for (; node && node !== root; node = node.parentNode) {
      if (node.nextSibling) return node.nextSibling;
    }
    return null;
  }

  function collectAnchor(anchor) {
    const href = anchor.getAttribute('href');
    if (href !== null && href.includes('://')) add({kind: 'anchor', node: anchor, text: href});
    else if (ownTitles.has(anchor)) unmarkAnchor(anchor);
  }

  function collectText(node) {
    add({kind: 'text', node, text: node.data});
  }

  function add(item) {
    batch.items.push(item);
    batch.texts.push(item.text);
    batch.lengths.push(item.text.length);
    batch.chars += item.text.length;
    if (batch.items.length >= kBatchTexts || batch.chars >= kBatchChars) send();
  }

  function newBatch() {
    return {items: [], texts: [], lengths: [], chars: 0};
  }

  // The batch goes as one string (its texts joined by line breaks, with their
  // lengths), and its links come back as flat lists: a message of a few long
  // values costs the page far less than one of thousands of short ones.
  function send() {
    const {items, texts, lengths} = batch;
    batch = newBatch();
    inFlight += 1;
    chrome.runtime.sendMessage({type: 'read', text: texts.join('\n'), lengths, tolerant: settings.tolerant})
      .then((reply) => {
        if (observer && reply && reply.where) readyToMark.push({items, ...reply, next: 0, link: 0});
      })
      .catch(() => {})  // the extension reloaded meanwhile: this page keeps what it has
      .finally(() => { inFlight -= 1; schedule(); });
  }

  // `where` holds three numbers for each link of the batch, in order: the
  // index of its text, its start and its end there; `addresses` its address.
  function markSome(read, deadline) {
    const {items, where} = read;
    while (read.next < items.length) {
      const i = read.next++;
      const first = read.link;
      while (read.link < where.length / 3 && where[3 * read.link] === i) ++read.link;
      if (items[i].kind === 'anchor') markAnchor(items[i], read, first, read.link);
      else if (read.link > first) markText(items[i], read, first, read.link);
      if ((i & 63) === 63 && performance.now() >= deadline) return;
    }
    readyToMark.shift();
  }

  function markAnchor({node, text}, {where, addresses}, first, last) {
    if (node.getAttribute('href') !== text) return pendingRoots.push(node);  // changed meanwhile: read again
    const lead = text.length - text.trimStart().length;
    let link = first;
    while (link < last && where[3 * link + 1] !== lead) ++link;
    if (link === last) {
      if (ownTitles.has(node)) unmarkAnchor(node);
      return;
    }
    const address = addresses[link];
    if (!ownTitles.has(node)) ownTitles.set(node, node.getAttribute('title'));
    const title = ownTitles.get(node);
    node.setAttribute(kAttribute, address);
    node.setAttribute('title', title ? title + '\n' + address : address);
    addMark(node);
    stats.marked += 1;
  }

  function unmarkAnchor(anchor) {
    removeMark(anchor);
    const title = ownTitles.get(anchor);
    ownTitles.delete(anchor);
    anchor.removeAttribute(kAttribute);
    if (title === null) anchor.removeAttribute('title');
    else anchor.setAttribute('title', title);
  }

  // Wraps each link of a text node in a span of its own: the node is
  // replaced in one step by the text between the links (as plain strings,
  // which become text nodes) and the spans.
  function markText({node, text}, {where, addresses}, first, last) {
    if (!node.isConnected || node.data !== text) return pendingRoots.push(node);
    const parts = [];
    let base = 0;
    for (let link = first; link < last; ++link) {
      const start = where[3 * link + 1];
      const end = where[3 * link + 2];
      const address = addresses[link];
      if (start > base) parts.push(text.slice(base, start));
      const span = document.createElement('span');
      span.setAttribute(kAttribute, address);
      span.setAttribute('title', address);
      span.textContent = text.slice(start, end);
      ownSpans.add(span);
      parts.push(span);
      base = end;
    }
    if (base < text.length) parts.push(text.slice(base));
    node.replaceWith(...parts);
    for (const part of parts) if (typeof part !== 'string') addMark(part);
    stats.marked += last - first;
  }

  // A small mark after each marked link, so that marks show without a
  // hover.  It is an element of its own with its look in its inline style
  // (which the page's style sheets cannot outrank) and its text in a closed
  // shadow root (which they cannot reach), so that no rule of the page's
  // hides it by accident.
  const marks = new Map();  // marked node → its mark
  function addMark(node) {
    if (!settings.showMarks || marks.has(node)) return;
    const mark = document.createElement('korvel-mark');
    mark.setAttribute('aria-hidden', 'true');  // the address is in the link's title
    for (const [property, value] of [['all', 'initial'], ['display', 'inline-block'], ['margin', '0 0 0 2px'],
      ['padding', '0 2px'], ['font', 'bold 10px/1 sans-serif'], ['color', '#ffffff'], ['background', '#1b6ac9'],
      ['border-radius', '3px'], ['vertical-align', 'super'], ['visibility', 'visible'], ['opacity', '1'],
      ['position', 'static'], ['pointer-events', 'none']]) {
      mark.style.setProperty(property, value, 'important');
    }
    mark.attachShadow({mode: 'closed'}).textContent = 'K';
    ownSpans.add(mark);
    marks.set(node, mark);
    node.after(mark);
  }
  function removeMark(node) {
    marks.get(node)?.remove();
    marks.delete(node);
  }
  function showMarks(on) {
    if (!on) {
      for (const node of [...marks.keys()]) removeMark(node);
      return;
    }
    for (const node of document.querySelectorAll('[' + kAttribute + ']')) {
      if (ownSpans.has(node) || ownTitles.has(node)) addMark(node);
    }
  }

  function takeMutations(records) {
    for (const record of records) {
      if (record.type === 'childList') {
        for (const node of record.addedNodes) if (!ownSpans.has(node)) pendingRoots.push(node);
      } else if (record.type === 'characterData') {
        if (!ownSpans.has(record.target.parentNode)) pendingRoots.push(record.target);
      } else if (record.target.localName === 'a') {
        pendingRoots.push(record.target);
      }
    }
    if (pendingRoots.length > 0) schedule();
  }

  function start() {
    if (observer) return;
    observer = new MutationObserver(takeMutations);
    observer.observe(document, {childList: true, subtree: true, characterData: true,
                                attributes: true, attributeFilter: ['href']});
    pendingRoots.push(document.body || document.documentElement);
    schedule();
  }

  // Marking switched off or the site left alone: what is marked stays, nothing more is.
  function stop() {
    if (!observer) return;
    observer.disconnect();
    observer = null;
    pendingRoots.length = 0;
    readyToMark.length = 0;
    walk = null;
    batch = newBatch();
  }

  // A click on a marked link opens its plain address when the user chose so,
  // for addresses a browser opens itself (never script or data URLs).
  const kOpenable = /^(https?|ftp):\/\//i;
  document.addEventListener('click', (event) => {
    // Only the user's own clicks: a page's script can make clicks too.
    if (!event.isTrusted || !settings.clickOpens || event.defaultPrevented || event.button !== 0) return;
    if (event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    const anchor = event.target instanceof Element ? event.target.closest('a[' + kAttribute + ']') : null;
    if (!anchor || !ownTitles.has(anchor)) return;
    const address = anchor.getAttribute(kAttribute);
    if (!kOpenable.test(address)) return;
    event.preventDefault();
    if (anchor.target && anchor.target !== '_self') window.open(address, '_blank', 'noopener');
    else window.location.assign(address);
  }, true);

  document.addEventListener('contextmenu', (event) => { lastContextTarget = event.target; }, true);

  // The link under the context menu, and the selected link for the popup.
  function linkText(target) {
    const element = target instanceof Element ? target : target && target.parentElement;
    if (!element) return '';
    const span = element.closest('span[' + kAttribute + ']');
    if (span && ownSpans.has(span)) return span.textContent;
    const anchor = element.closest('a[href]');
    return anchor ? anchor.getAttribute('href') : '';
  }

  chrome.runtime.onMessage.addListener((message, sender, reply) => {
    if (!message || sender.id !== chrome.runtime.id) return false;
    if (message.type === 'context-target') {
      reply({text: linkText(lastContextTarget)});
    } else if (message.type === 'selected-link') {
      // A frame with nothing selected does not answer, so that the popup
      // gets the answer of the frame that has something (a tab's frames all
      // hear the question, and the first answer is the one taken).
      const selection = String(window.getSelection() || '').trim();
      const text = selection || linkText(document.activeElement);
      if (text) reply({text});
    } else if (message.type === 'marking-stats') {
      reply({...stats, pending: pendingRoots.length + readyToMark.length + inFlight + batch.items.length
                                 + (walk ? 1 : 0)});
    }
    return false;
  });

  function wanted() {
    return settings.marking && !KorvelSettings.siteExcluded(location.hostname, settings.excludedSites);
  }

  KorvelSettings.load().then((loaded) => {
    settings = loaded;
    if (wanted()) start();
  });

  chrome.storage.onChanged.addListener((changes, area) => {
    if (area !== 'local') return;
    const marksWereShown = settings.showMarks;
    for (const [key, {newValue}] of Object.entries(changes)) {
      if (key in KorvelSettings.defaults) settings = {...settings, [key]: newValue ?? KorvelSettings.defaults[key]};
    }
    if (settings.showMarks !== marksWereShown) showMarks(settings.showMarks);
    if (wanted()) start();
    else stop();
  });
})();
