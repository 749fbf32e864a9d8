// SPDX-License-Identifier: MIT
// What require('korvel') finds: korvel is an ES module only (its
// WebAssembly loads asynchronously), and Node's own refusal names no way out.
'use strict';

const error = new Error("korvel is an ES module and cannot be loaded with require(): "
  + "load it with `const korvel = await import('korvel')` (in an ES module: `import { load } from 'korvel'`)");
error.code = 'ERR_REQUIRE_ESM';
throw error;
