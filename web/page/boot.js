// SPDX-License-Identifier: MIT
// Starts the page's worker as soon as the page begins to load, so that its
// start-up runs beside the page's own layout.  The worker is one classic
// script made of the npm package's korvel/core and web/page/worker.js (a
// module worker from a Blob is refused by Chromium on a page opened from
// disk).  The WebAssembly goes to it as the base64 text it is kept in, which
// the worker decodes and compiles itself: nothing of it waits for this
// thread, which is busy laying out the page meanwhile.  page.js takes the
// worker over, with what it said before then.
'use strict';

// A browser may refuse the worker outright (a SecurityError from its
// constructor): `refused` then says why, for page.js to tell the user.
const korvelBoot = (() => {
  const $ = (id) => document.getElementById(id);
  const source = new Blob([$('korvel-worker-source').textContent], { type: 'text/javascript' });
  let worker;
  try {
    worker = new Worker(URL.createObjectURL(source));
  } catch (error) {
    return { worker: null, early: [], refused: String(error?.message ?? error) };
  }
  // What the worker says (or an error it meets) before page.js is there to hear it.
  const early = [];
  worker.onmessage = (event) => early.push(event);
  worker.onerror = (event) => {
    event.preventDefault();
    early.push(event);
  };
  worker.postMessage({ kind: 'wasm', base64: $('korvel-wasm').textContent.trim() });
  return { worker, early, refused: null };
})();
