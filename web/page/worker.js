// SPDX-License-Identifier: MIT
// The page's worker: every conversion and scan runs here, off the page's
// thread, through korvel-cli compiled to WebAssembly (web/common/korvel.js).
// The page builds this worker from a Blob of korvel-core.js, korvel.js and
// this file.  Requests come as { id, kind, ... }; each answer carries the id.
/* global loadKorvel */
'use strict';

const kProgressInterval = 50;  // ms between progress reports of a scan

// The latest scan asked for: an earlier one still running stops at its next piece.
let latestScan = 0;

// Scans `source` for the page's table: each block of rows goes to the page
// as it is made (its bytes moved, not copied), so that the page puts rows in
// place while the scan goes on.  The request `id` is the latest scan.
function scanForTable(korvel, id, source, onProgress) {
  return korvel.scanRows(source, {
    onRows: (bytes) => postMessage({ id, kind: 'rows', bytes }, [bytes.buffer]),
    onProgress,
    stopped: () => latestScan !== id,
  });
}

// The page sends the WebAssembly as base64, first of all (web/page/boot.js);
// the runtime starts meanwhile and instantiates it when it comes.
let wasmArrived;
const wasmBase64 = new Promise((resolve) => { wasmArrived = resolve; });
const decodeBase64 = (text) => (Uint8Array.fromBase64
  ? Uint8Array.fromBase64(text) : Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
let wasmFailed;  // the runtime waits for ever on a WebAssembly that failed: this says so
const failure = new Promise((resolve, reject) => { wasmFailed = reject; });
const korvelReady = Promise.race([failure, loadKorvel({
  instantiateWasm(imports, receive) {
    wasmBase64.then((base64) => WebAssembly.instantiate(decodeBase64(base64), imports))
      .then((result) => receive(result.instance, result.module), (error) => wasmFailed(error));
    return {};  // the exports come later, through receive
  },
})]).then(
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

  // The table's rows only: the JSON Lines are made when they are downloaded.
  async scanText(korvel, { id, text }) {
    latestScan = id;
    const { status, stderr, links, stopped } = await scanForTable(korvel, id, text);
    return stopped ? null : { status, stderr, links };
  },

  // One answer per file, as each is done, with its rows and progress reports before it.
  async scanFiles(korvel, { id, files }) {
    latestScan = id;
    const total = files.reduce((sum, file) => sum + file.size, 0);
    let before = 0;
    let reported = 0;
    for (const [index, file] of files.entries()) {
      if (latestScan !== id) return null;
      const onProgress = (read) => {
        const now = Date.now();
        if (now - reported < kProgressInterval) return;
        reported = now;
        postMessage({ id, kind: 'progress', read: before + read, total });
      };
      const { status, stderr, links, stopped } = await scanForTable(korvel, id, file, onProgress);
      if (stopped) return null;
      before += file.size;
      postMessage({ id, kind: 'scannedFile', index, name: file.name, last: index === files.length - 1, status, stderr, links });
    }
    return null;
  },

  // The JSON Lines of a scan shown before, asked for when the user downloads
  // them: korvel-cli --scan --json over the same files (one after another) or text.
  scanJson(korvel, { files, text }) {
    const parts = files ? files.map((file) => korvel.scanFile(file).stdout) : [korvel.run(['--scan', '--json'], text).stdout];
    return { blob: new Blob(parts, { type: 'application/jsonl' }) };
  },
};

onmessage = async ({ data }) => {
  if (data.kind === 'wasm') {
    wasmArrived(data.base64);
    return;
  }
  const korvel = await korvelReady;
  let answer;
  try {
    answer = await handlers[data.kind](korvel, data);
  } catch (error) {
    answer = { status: 1, stderr: `korvel: ${error && error.message || error}\n`, error: true };
  }
  if (answer === null) return;
  const { transfer = [], ...message } = answer;
  postMessage({ ...message, id: data.id, kind: data.kind }, [...new Set(transfer)]);
};
