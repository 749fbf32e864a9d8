// SPDX-License-Identifier: MIT
// Starts the page's worker as soon as the page begins to load, so that its
// start-up runs beside the page's own layout.  The worker is a module made
// of the npm package's korvel/core and web/page/worker.js; the WebAssembly
// goes to it as the base64 text it is kept in, which the worker decodes and
// compiles itself: nothing of it waits for this thread, which is busy laying
// out the page meanwhile.  page.js takes the worker over, with what it said
// before then.
'use strict';

const korvelBoot = (() => {
  const $ = (id) => document.getElementById(id);
  const source = new Blob([$('korvel-worker-source').textContent], { type: 'text/javascript' });
  const worker = new Worker(URL.createObjectURL(source), { type: 'module' });
  const early = [];
  worker.onmessage = (event) => early.push(event);
  worker.postMessage({ kind: 'wasm', base64: $('korvel-wasm').textContent.trim() });
  return { worker, early };
})();
