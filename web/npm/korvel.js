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
import { instantiate, LinkError } from './core.js';

export { LinkError };

function wasmBytes() {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(wasmBase64);
  if (typeof Buffer === 'function') return Buffer.from(wasmBase64, 'base64');
  return Uint8Array.from(atob(wasmBase64), (character) => character.charCodeAt(0));
}

let compiled = null;

/** Compiles the library once, and returns a new instance of it each call. */
export async function load() {
  compiled ??= WebAssembly.compile(wasmBytes());
  return instantiate(await compiled);
}
