// SPDX-License-Identifier: MIT
// Types of korvel (korvel.js).
export * from './core.js';
import type { Korvel } from './core.js';

/** The library, ready to call: `const k = await load()`; one instance shared by every call. */
export function load(): Promise<Korvel>;
/** A new instance of the library, with memory of its own. */
export function instantiate(): Promise<Korvel>;
