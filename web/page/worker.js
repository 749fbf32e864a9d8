// SPDX-License-Identifier: MIT
// The page's worker: every conversion and scan runs here, off the page's
// thread, through the npm package's module (korvel/core, whose source comes
// right before this file in the same script: web/build_page.py).  Requests
// come as { id, kind, ... }; each answer carries the id.
/* global instantiate, OutOfMemoryError */

const kProgressInterval = 50;  // ms between progress reports of a scan
const kRowsPerBlock = 2000;    // found links per message to the page
const kReadPiece = 8 << 20;    // bytes of a file read at a time

// The page sends the WebAssembly as base64 first of all (web/page/boot.js).
let wasmArrived;
const wasmBase64 = new Promise((resolve) => { wasmArrived = resolve; });
const decodeBase64 = (text) => (Uint8Array.fromBase64
  ? Uint8Array.fromBase64(text) : Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));

// It comes gzip-compressed; the browser's own stream inflates it.
const inflate = (bytes) => new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
const korvelReady = wasmBase64.then((base64) => inflate(decodeBase64(base64))).then((wasm) => instantiate(wasm)).then(
  (korvel) => {
    postMessage({ kind: 'ready', labels: korvel.labels });
    return korvel;
  },
  (error) => {
    postMessage({ kind: 'failed', message: String(error?.message ?? error) });
    throw error;
  });

// The latest scan asked for: an earlier one still running stops at its next piece.
let latestScan = 0;

// Found links go to the page a block at a time: their texts as one string
// (link, address, link, address … between zero characters, which neither
// holds) and their repairs and notices as numbers.
class RowBlocks {
  constructor(id, korvel) {
    this.id = id;
    this.noticeBits = Object.fromEntries(Object.keys(korvel.labels.notices).map((name, i) => [name, 1 << i]));
    this.repairBits = Object.fromEntries(Object.keys(korvel.labels.repairs).map((name, i) => [name, 1 << i]));
    this.start();
  }

  start() {
    this.texts = [];
    this.repairs = [];
    this.notices = [];
  }

  add(links) {
    for (const link of links) {
      this.texts.push(link.link, link.address);
      this.repairs.push(link.repairs.reduce((bits, name) => bits | this.repairBits[name], 0));
      this.notices.push((link.notices ?? []).reduce((bits, name) => bits | this.noticeBits[name], 0));
      if (this.repairs.length === kRowsPerBlock) this.flush();
    }
  }

  flush() {
    if (this.repairs.length === 0) return;
    const repairs = Uint32Array.from(this.repairs);
    const notices = Uint32Array.from(this.notices);
    postMessage({ id: this.id, kind: 'rows', texts: this.texts.join('\0'), repairs, notices },
      [repairs.buffer, notices.buffer]);
    this.start();
  }
}

// Scans `source` (a File, or text) for the page's table, a piece at a time.
async function scanForTable(korvel, id, source, name, onProgress) {
  const scanner = korvel.scanner({ name });
  const rows = new RowBlocks(id, korvel);
  const warnings = [];
  let links = 0;
  let outOfMemory = false;
  let unreadable = false;
  let stopped = false;
  const take = (found) => {
    rows.add(found.links);
    links += found.links.length;
    warnings.push(...found.warnings);
  };
  // Memory running out ends the scan; the links found before it did are listed.
  const takeFrom = (call) => {
    try {
      take(call());
    } catch (error) {
      if (!(error instanceof OutOfMemoryError)) throw error;
      take(error);
      outOfMemory = true;
    }
  };
  try {
    if (typeof source === 'string') {
      takeFrom(() => scanner.push(source));
    } else {
      // Large slices, the next one read while this one is scanned: the
      // browser hands a slice over in one piece, where a stream comes in
      // pieces of 64 KiB, each a round trip.  A file removed or changed
      // since it was chosen fails to read.
      // An empty file is read too, whole (an empty slice reads nothing): one
      // that has vanished looks empty, and fails to read.
      const slice = (at) => (source.size === 0 ? source : source.slice(at, at + kReadPiece)).arrayBuffer();
      let next = slice(0);
      for (let at = 0; next !== null; at += kReadPiece) {
        let piece;
        try {
          piece = new Uint8Array(await next);
        } catch {
          unreadable = true;
          break;
        }
        next = at + kReadPiece < source.size ? slice(at + kReadPiece) : null;
        takeFrom(() => scanner.push(piece));
        onProgress?.(at + piece.length, source.size);
        rows.flush();  // the page lists what came, while the rest is read
        if (outOfMemory || latestScan !== id) {
          stopped = latestScan !== id;
          break;
        }
      }
      next?.catch(() => {});  // a read no longer wanted
    }
    if (!outOfMemory && !stopped) takeFrom(() => scanner.end());
  } finally {
    scanner.free();
  }
  if (!stopped) rows.flush();
  return { links, warnings, outOfMemory, unreadable, stopped };
}

const handlers = {
  // Each box's text goes in a message of its own, so that the page takes in
  // (and shows) one box per task however long they are; the last message
  // closes the request.
  convert(korvel, { id, address, tolerant }) {
    const result = korvel.convert(address, { tolerant });
    for (const field of ['flashget', 'qqdl', 'thunder', 'plain']) {
      postMessage({ id, kind: 'box', field, text: result[field] });
    }
    return { repairs: result.repairs, notices: result.notices, warnings: result.warnings, form: result.form };
  },

  // One result per line, korvel-cli's bytes, and what the lines' readings
  // noticed, by line, for the page to group.
  batch(korvel, { text, form, tolerant }) {
    const { output, noticed } = korvel.convertLines(text, { form, tolerant });
    return { bytes: output, noticed, transfer: [output.buffer] };
  },

  async scanText(korvel, { id, text }) {
    latestScan = id;
    const scanned = await scanForTable(korvel, id, text, '-');
    return scanned.stopped ? null : scanned;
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
      const scanned = await scanForTable(korvel, id, file, file.name, onProgress);
      if (scanned.stopped) return null;
      before += file.size;
      postMessage({ id, kind: 'scannedFile', index, name: file.name, last: index === files.length - 1, ...scanned });
      if (scanned.outOfMemory) return null;
    }
    return null;
  },

  // The JSON Lines of a scan shown before, asked for when the user downloads
  // them: korvel-cli --scan --json's lines, over the same files (one after
  // another) or text.
  async scanJson(korvel, { files, text }) {
    const parts = [];
    for (const source of files ?? [text]) {
      const scanner = korvel.scanner({ name: typeof source === 'string' ? '-' : source.name, json: true });
      const keep = (found) => { for (const link of found.links) parts.push(link.json); };
      try {
        if (typeof source === 'string') {
          keep(scanner.push(source));
        } else {
          const reader = source.stream().getReader();
          for (let piece; !(piece = await reader.read()).done;) keep(scanner.push(piece.value));
        }
        keep(scanner.end());
      } finally {
        scanner.free();
      }
    }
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
    answer = { error: String(error?.message ?? error) };
  }
  if (answer === null) return;
  const { transfer = [], ...message } = answer;
  postMessage({ ...message, id: data.id, kind: data.kind }, transfer);
};
