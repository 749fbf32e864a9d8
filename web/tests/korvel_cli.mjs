// SPDX-License-Identifier: MIT
// korvel-cli's native build, what the page's results are held against.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { repoRoot } from './browser.mjs';

const cli = path.resolve(process.env.KORVEL_CLI ?? path.join(repoRoot, 'build/default/cli/korvel-cli'));

// korvel-cli's standard output (bytes) for `args` and standard input `input`.
export function runCli(args, input = '', options = {}) {
  try {
    return execFileSync(cli, args, { input, maxBuffer: 1 << 30, stdio: ['pipe', 'pipe', 'pipe'], ...options });
  } catch (error) {
    if (error.stdout) return error.stdout;  // a warning's exit status 1 still has its output
    throw error;
  }
}

// What korvel-cli gives for one address: the three links and the plain address.
export function cliConversion(address, { tolerant = false } = {}) {
  const options = tolerant ? ['--tolerant'] : [];
  const links = runCli(['-t', 'all', ...options], `${address}\n`).toString().split('\n');
  const plain = runCli(['-t', 'plain', ...options], `${address}\n`).toString().replace(/\n$/, '');
  return { flashget: links[0], qqdl: links[1], thunder: links[2], plain };
}

// The table's rows that korvel-cli --scan --json's output (bytes) stands for:
// [link as found, plain address] each.
export function scanRowsOf(jsonLines) {
  return jsonLines.toString().trim().split('\n').map((line) => JSON.parse(line)).map((link) => [link.input, link.address]);
}
