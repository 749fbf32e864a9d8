// SPDX-License-Identifier: MIT
// The page's worker: every conversion and scan runs here, off the page's
// thread, through korvel-cli compiled to WebAssembly (web/common/korvel.js).
// The page builds this worker from a Blob of korvel-core.js, korvel.js and
// this file.  Requests come as { id, kind, ... }; each answer carries the id.
/* global loadKorvel */
'use strict';

const kProgressInterval = 50;  // ms between progress reports of a scan

const korvelReady = loadKorvel().then(
  (korvel) => {
    postMessage({ kind: 'ready' });
    return korvel;
  },
  (error) => {
    postMessage({ kind: 'failed', message: String(error && error.message || error) });
    throw error;
  });

function toleranceArgs(tolerant) {
  return tolerant ? ['--tolerant'] : [];
}

// A scan's JSON Lines as the table's rows: [link as found, plain address].
function rowsOf(korvel, stdout) {
  return korvel.jsonLines(stdout).map((link) => [link.input, link.address]);
}

const handlers = {
  // Each box's text goes in a message of its own, so that the page takes in
  // (and shows) one box per task however long they are; the last message
  // closes the request.
  convert(korvel, { id, address, tolerant }) {
    const result = korvel.convertOneBytes(address, { tolerant });
    const boxes = { flashget: result.flashget, qqdl: result.qqdl, thunder: result.thunder, plain: result.address };
    for (const [field, pieces] of Object.entries(boxes)) {
      postMessage({ id, kind: 'box', field, text: korvel.textOf(pieces) });
    }
    return { status: result.status, stderr: result.stderr, repairs: result.repairs };
  },

  batch(korvel, { text, form, tolerant }) {
    const formArgs = form === 'json' ? ['--json'] : ['-t', form];
    const result = korvel.run([...formArgs, ...toleranceArgs(tolerant)], text);
    // Only the bytes go, moved rather than copied: the page decodes them.
    return { status: result.status, stderr: result.stderr, bytes: result.stdout, transfer: [result.stdout.buffer] };
  },

  scanText(korvel, { text }) {
    const result = korvel.run(['--scan', '--json'], text);
    return { ...result, bytes: result.stdout, rows: rowsOf(korvel, result.stdout), transfer: [result.stdout.buffer] };
  },

  // One answer per file, as each is done, with progress reports between.
  scanFiles(korvel, { id, files }) {
    const total = files.reduce((sum, file) => sum + file.size, 0);
    let before = 0;
    let reported = 0;
    files.forEach((file, index) => {
      const onProgress = (read) => {
        const now = Date.now();
        if (now - reported < kProgressInterval) return;
        reported = now;
        postMessage({ id, kind: 'progress', read: before + read, total });
      };
      const result = korvel.scanFile(file, { onProgress });
      before += file.size;
      postMessage({ id, kind: 'scannedFile', index, name: file.name, last: index === files.length - 1,
        status: result.status, stderr: result.stderr, bytes: result.stdout, rows: rowsOf(korvel, result.stdout) },
      [result.stdout.buffer]);
    });
    return null;
  },
};

onmessage = async ({ data }) => {
  const korvel = await korvelReady;
  let answer;
  try {
    answer = handlers[data.kind](korvel, data);
  } catch (error) {
    answer = { status: 1, stderr: `korvel: ${error && error.message || error}\n`, error: true };
  }
  if (answer === null) return;
  const { transfer = [], ...message } = answer;
  postMessage({ ...message, id: data.id, kind: data.kind }, [...new Set(transfer)]);
};
