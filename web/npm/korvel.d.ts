// SPDX-License-Identifier: MIT
// Types of korvel (korvel.js).
export * from './core.js';
import type { Korvel } from './core.js';

/** The library, ready to call: `const k = await load()`; one instance shared by every call.
 *  @throws {Error} when korvel.wasm cannot be loaded, or is of another version than the module. */
export function load(): Promise<Korvel>;
/** A new instance of the library, with memory of its own.  @throws {Error} as load() does. */
export function instantiate(): Promise<Korvel>;
