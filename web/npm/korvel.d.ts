// SPDX-License-Identifier: MIT
// Types of korvel (korvel.js).
export * from './core.js';
import type { Korvel } from './core.js';

/** The library, ready to call: `const k = await load()`. */
export function load(): Promise<Korvel>;
