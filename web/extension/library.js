// SPDX-License-Identifier: MIT
// Korvel's library for the extension's background: the npm package's
// korvel/core with the WebAssembly inside the extension as base64
// (korvel/korvel-wasm.js, written by package.py).  The package's own
// korvel.js fetches korvel.wasm, which the extension's pages may not do
// (connect-src 'none').
import {instantiate} from './korvel/core.js';
import {wasmBase64, wasmVersion} from './korvel/korvel-wasm.js';

function wasmBytes() {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(wasmBase64);
  return Uint8Array.from(atob(wasmBase64), (character) => character.charCodeAt(0));
}

let shared = null;

/**
 * The library, ready to call; one instance for the whole background.  A
 * load that failed is tried again by the next call.
 * @returns {Promise<import('./korvel/core.js').Korvel>}
 */
export function load() {
  shared ??= instantiate(wasmBytes(), {version: wasmVersion}).catch((error) => {
    shared = null;
    throw error;
  });
  return shared;
}
