// SPDX-License-Identifier: MIT
// korvel: FlashGet, QQ Whirlwind and Thunder download links for JavaScript,
// from libkorvel compiled to WebAssembly.  The WebAssembly is korvel.wasm,
// a file of its own beside this module, loaded from there (nothing is
// fetched from anywhere else): a bundler sees it through
// `new URL('./korvel.wasm', import.meta.url)` and copies it along, and a page
// whose content security policy allows its own origin can load it.
//
//   const k = await (await import('korvel')).load();
//   k.encode('abc', 'thunder')          // 'thunder://QUFhYmNaWg=='
//   k.decode('qqdl://YWJj')             // 'abc'
//   k.convert(text, { charset, tolerant })
//   k.scan(bytesOrString, { tolerant })
import { instantiate as instantiateModule, LinkError, OutOfMemoryError } from './core.js';

export {
  /** The input is no link, or a link that reads as no usable address; `reason` says why. */
  LinkError,
  /** The library's memory ran out; from a scan, with what it found before. */
  OutOfMemoryError,
};

// The package's version (pack.py writes it in): korvel.wasm must be the same.
const kVersion = '@KORVEL_VERSION@';
const kWasm = new URL('./korvel.wasm', import.meta.url);
// Named apart from the import, so that bundlers for browsers leave it alone.
const kFileSystem = 'node:fs/promises';

async function compileWasm() {
  // Node.js fetches no file: URLs; it reads the file.
  if (kWasm.protocol === 'file:' && typeof process === 'object' && process.versions?.node) {
    const { readFile } = await import(/* webpackIgnore: true */ /* @vite-ignore */ kFileSystem);
    return WebAssembly.compile(await readFile(kWasm));
  }
  const response = await fetch(kWasm);
  if (!response.ok) throw new Error(`korvel: cannot load ${kWasm.href} (HTTP ${response.status})`);
  // Compiled as it downloads where the server says what it is.
  if (typeof WebAssembly.compileStreaming === 'function'
      && response.headers.get('content-type')?.split(';')[0].trim() === 'application/wasm') {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

let compiled = null;
let shared = null;

function compiledModule() {
  compiled ??= compileWasm().catch((error) => {
    compiled = null;
    throw error;
  });
  return compiled;
}

/**
 * The library, ready to call: one instance, shared by every caller of
 * load() (its memory is made once).  A load that failed is tried again by
 * the next call.
 * @returns {Promise<import('./core.js').Korvel>}
 * @throws {Error} when korvel.wasm cannot be loaded, or is of another
 *   version than this module.
 */
export function load() {
  shared ??= instantiate().catch((error) => {
    shared = null;
    throw error;
  });
  return shared;
}

/**
 * A new instance of the library, with memory of its own, for a caller that
 * wants one apart from load()'s.
 * @returns {Promise<import('./core.js').Korvel>}
 * @throws {Error} as load() does.
 */
export async function instantiate() {
  return instantiateModule(await compiledModule(), { version: kVersion });
}
