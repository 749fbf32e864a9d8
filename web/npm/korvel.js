// SPDX-License-Identifier: MIT
// korvel: FlashGet, QQ Whirlwind and Thunder download links for JavaScript,
// from libkorvel compiled to WebAssembly, which comes inside this package
// (nothing is fetched at run time).
//
//   const k = await (await import('korvel')).load();
//   k.encode('abc', 'thunder')          // 'thunder://QUFhYmNaWg=='
//   k.decode('qqdl://YWJj')             // 'abc'
//   k.convert(text, { charset, tolerant })
//   k.scan(bytesOrString, { tolerant })
import { wasmBase64 } from './korvel-wasm.js';
import { instantiate as instantiateModule, LinkError } from './core.js';

export { LinkError };

function wasmBytes() {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(wasmBase64);
  if (typeof Buffer === 'function') return Buffer.from(wasmBase64, 'base64');
  return Uint8Array.from(atob(wasmBase64), (character) => character.charCodeAt(0));
}

let compiled = null;
let shared = null;

function compiledModule() {
  compiled ??= WebAssembly.compile(wasmBytes());
  return compiled;
}

/**
 * The library, ready to call: one instance, shared by every caller of
 * load() (its memory is made once).  A load that failed is tried again by
 * the next call.
 * @returns {Promise<import('./core.js').Korvel>}
 */
export function load() {
  shared ??= compiledModule().then(instantiateModule).catch((error) => {
    compiled = shared = null;
    throw error;
  });
  return shared;
}

/**
 * A new instance of the library, with memory of its own, for a caller that
 * wants one apart from load()'s.
 * @returns {Promise<import('./core.js').Korvel>}
 */
export async function instantiate() {
  return instantiateModule(await compiledModule());
}
