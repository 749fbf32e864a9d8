// SPDX-License-Identifier: MIT
// korvel-cli in the browser: the converter compiled to WebAssembly
// (korvel-core.js, which defines createKorvelCore), run as korvel-cli runs,
// over files in Emscripten's file system.  No conversion rule lives here:
// this file only moves bytes in and out.
//
//   const korvel = await loadKorvel();
//   korvel.run(args, input?)        -> { status, stdout: Uint8Array, stderr: string }
//       args: korvel-cli's arguments (without the program name), strings or
//       Uint8Array bytes; input: its standard input, a Uint8Array or a string
//       (written as UTF-8).
//   korvel.convertOne(address, { tolerant, charset })
//                                   -> { status, stderr, input, address, flashget, qqdl, thunder, repairs }
//       one address or link as `korvel-cli [--tolerant] -t all` and `-t plain`
//       give it (address: the plain address); the fields are empty strings
//       when korvel-cli gave no result; repairs: the names of --tolerant's repairs.
//   korvel.convertOneBytes(address, options): the same with each of the four
//       results as a list of Uint8Array views of korvel-cli's output bytes, for
//       moving them on without decoding or joining; korvel.textOf(list) is its
//       text (the plain address is UTF-8 unless korvel-cli kept bytes that
//       convert to nothing, as it then says in stderr).
//   korvel.scanText(text)
//                                   -> { status, stderr, stdout, links: [{ file, line, offset, input, address, ... }] }
//       `korvel-cli --scan --json` over the text as standard input.
//   korvel.scanFile(file, { onProgress, args })  (in a worker only: it reads the File lazily through WORKERFS)
//                                   -> { status, stderr, stdout }
//       `korvel-cli --scan --json -- NAME` (args: what replaces --scan --json)
//       over a File, read a piece at a time; onProgress(bytesRead, size) is
//       called as the pieces are read.
//   await korvel.scanRows(source, { onRows, onProgress, stopped })
//                                   -> { status, stderr, links, stopped }
//       the links `korvel-cli --scan` finds in `source` (a Blob or File, read
//       as a stream, a piece at a time; or text or bytes), as the page's
//       table shows them: onRows(bytes) receives each block of table rows
//       (`tr`s, UTF-8 markup; the bytes are the callee's to keep) as the scan
//       makes it; onProgress(bytesRead, size) follows each piece; stopped()
//       is asked between pieces and ends the scan early when true.  links:
//       how many were found.
//   korvel.jsonLines(bytes) -> the objects of JSON Lines output.
/* global createKorvelCore */
'use strict';

// Where a run's standard streams live in the module's file system: devices
// that read from and write to JavaScript arrays, which is many times faster
// than in-memory files for outputs of megabytes.
const kInputPath = '/dev/korvel-stdin';
const kOutputPath = '/dev/korvel-stdout';
const kErrorPath = '/dev/korvel-stderr';
const kRowsPath = '/dev/korvel-rows';  // where a scan writes its table rows
const kFilesDirectory = '/files';
const kEIO = 29;  // Emscripten's errno for an input/output error

async function loadKorvel(moduleOptions = {}) {
  const core = await createKorvelCore({
    print: () => {},
    printErr: () => {},
    ...moduleOptions,
  });
  const FS = core.FS;
  FS.mkdir(kFilesDirectory);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let progress = null;  // the running scan's reporter, while a File is read
  hookWorkerfsReads(core, (node, end) => progress && progress(end, node.size));

  const streams = { input: new Uint8Array(0), output: new Collector(), error: new Collector() };
  makeDevice(FS, kInputPath, 0, {
    read(stream, buffer, offset, length, position) {
      const piece = streams.input.subarray(position, position + length);
      buffer.set(piece, offset);
      return piece.length;
    },
  });
  makeDevice(FS, kOutputPath, 1, { write: (stream, buffer, offset, length) => streams.output.add(buffer, offset, length) });
  makeDevice(FS, kErrorPath, 2, { write: (stream, buffer, offset, length) => streams.error.add(buffer, offset, length) });
  // Scans may interleave (each awaits its reads), so the rows' receiver is
  // set before each call into a scan, which runs to its end undisturbed.
  let rowsReceiver = () => {};
  makeDevice(FS, kRowsPath, 3, {
    write(stream, buffer, offset, length) {
      rowsReceiver(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      return length;
    },
  });

  // Copies `texts` as C strings into the module's memory, one block each;
  // returns their addresses.
  // A string is encoded straight into the module's memory.
  function cStrings(texts) {
    return texts.map((text) => {
      if (typeof text !== 'string') {
        const block = core._malloc(text.length + 1);
        core.HEAPU8.set(text, block);
        core.HEAPU8[block + text.length] = 0;
        return block;
      }
      const room = 3 * text.length + 1;  // UTF-8 takes at most 3 bytes per UTF-16 unit
      const block = core._malloc(room);
      const { written } = encoder.encodeInto(text, core.HEAPU8.subarray(block, block + room - 1));
      core.HEAPU8[block + written] = 0;
      return block;
    });
  }

  // Calls `entry` with the standard streams' paths and `texts` as C strings,
  // with `input` as the standard input; the streams' bytes are gathered.
  function invoke(input, texts, entry) {
    streams.input = typeof input === 'string' ? encoder.encode(input) : (input ?? new Uint8Array(0));
    streams.output = new Collector();
    streams.error = new Collector();
    const blocks = cStrings([kInputPath, kOutputPath, kErrorPath, ...texts]);
    try {
      return entry(blocks);
    } finally {
      blocks.forEach((block) => core._free(block));
      streams.input = new Uint8Array(0);
    }
  }

  // With { pieces: true }, stdout is the list of pieces korvel-cli wrote
  // (Uint8Array each), not joined into one array: a copy of megabytes less.
  function run(args, input, { pieces = false } = {}) {
    const status = invoke(input, args.map((arg) => (arg instanceof Uint8Array ? arg : String(arg))), (blocks) => {
      const argv = core._malloc(4 * Math.max(1, args.length));
      new Uint32Array(core.HEAPU8.buffer, argv, args.length).set(blocks.slice(3));
      try {
        return core._korvel_run(args.length, argv, blocks[0], blocks[1], blocks[2]);
      } finally {
        core._free(argv);
      }
    });
    const stdout = pieces ? streams.output.pieces : streams.output.bytes();
    return { status, stdout, stderr: decoder.decode(streams.error.bytes()) };
  }

  // The links that `korvel-cli --scan` finds in `source`, as the table rows
  // that web/wasm/korvel_scan_rows.cpp makes of them, block by block.
  async function scanRows(source, { onRows = () => {}, onProgress = null, stopped = () => false } = {}) {
    const blob = source instanceof Blob ? source : new Blob([source]);
    const name = isFile(source) ? source.name : '-';
    const [path] = cStrings([kRowsPath]);
    const scan = core._korvel_rows_begin(path);
    core._free(path);
    if (!scan) return { status: 1, stderr: 'korvel-cli: cannot open the run\'s files\n', links: 0, stopped: false };
    // The browser reads the stream ahead while each piece is scanned.  A file
    // that has vanished since it was chosen, or changed, fails to read.
    const reader = blob.stream().getReader();
    let read = 0;
    let readErrno = 0;
    let stop = false;
    let status;
    let links;
    try {
      for (;;) {
        let piece;
        try {
          piece = await reader.read();
        } catch {
          readErrno = kEIO;  // korvel-cli reports it, with the links found before it
          break;
        }
        if (piece.done) break;
        read += piece.value.length;
        rowsReceiver = onRows;
        feed(scan, piece.value);
        if (onProgress) onProgress(read, blob.size);
        stop = stopped();
        if (stop) {
          reader.cancel().catch(() => {});
          break;
        }
      }
    } finally {
      // The scan always ends, which frees it, however the loop was left.
      rowsReceiver = stop ? () => {} : onRows;
      const count = core._malloc(8);
      status = invoke(undefined, [name], (blocks) => core._korvel_rows_end(scan, blocks[3], readErrno, blocks[2], count));
      links = core.HEAPF64[count / 8];
      core._free(count);
      rowsReceiver = () => {};
    }
    return { status, stderr: decoder.decode(streams.error.bytes()), links, stopped: stop };
  }

  // Hands `bytes` to the scan, as much at a time as it has room for.
  function feed(scan, bytes) {
    const size = core._malloc(4);
    try {
      for (let at = 0; at < bytes.length;) {
        const room = core._korvel_rows_room(scan, size);
        const length = Math.min(core.HEAPU32[size / 4], bytes.length - at);
        if (length === 0) return;  // out of memory: the scan's end says so
        core.HEAPU8.set(bytes.subarray(at, at + length), room);  // the heap as it is after making room
        core._korvel_rows_scanned(scan, length);
        at += length;
      }
    } finally {
      core._free(size);
    }
  }

  // The first `count` lines in `pieces` (a list of Uint8Array), each a list
  // of views of the pieces, without its LF; a line that is missing is empty.
  // With `rest`, the last line runs to the end, less one LF at the end.
  function splitLines(pieces, count, rest = false) {
    const lines = [[]];
    for (const piece of pieces) {
      let start = 0;
      while (start <= piece.length) {
        const end = lines.length === count && rest ? -1 : piece.indexOf(10, start);
        if (end < 0) {
          if (start < piece.length) lines[lines.length - 1].push(piece.subarray(start));
          break;
        }
        lines[lines.length - 1].push(piece.subarray(start, end));
        lines.push([]);
        start = end + 1;
      }
    }
    const last = lines[count - 1];
    if (rest && last && last.length > 0) {
      const tail = last[last.length - 1];
      if (tail.length > 0 && tail[tail.length - 1] === 10) last[last.length - 1] = tail.subarray(0, tail.length - 1);
    }
    while (lines.length < count) lines.push([]);
    return lines.slice(0, count);
  }

  // The text of a list of byte pieces, as UTF-8 (a character may span two).
  function textOf(pieces) {
    const streaming = new TextDecoder();
    return pieces.map((piece) => streaming.decode(piece, { stream: true })).join('') + streaming.decode();
  }

  function jsonLines(bytes) {
    const text = decoder.decode(bytes);
    return text.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  }

  // One address through `korvel-cli -t all` and `-t plain` (with
  // --tolerant when asked): two runs of the fast exact path rather than one of
  // --json, which costs several times as much on a link of megabytes.  The
  // results are views of korvel-cli's output bytes; the repairs are the names
  // in its "repaired:" warning.
  function convertOneBytes(address, { tolerant = false, charset = 'auto' } = {}) {
    const options = ['-c', charset, ...(tolerant ? ['--tolerant'] : [])];
    const links = run(['-t', 'all', ...options, '--', address], undefined, { pieces: true });
    const plain = run(['-t', 'plain', ...options, '--', address], undefined, { pieces: true });
    const lines = splitLines(links.stdout, 3);
    const [plainAddress] = splitLines(plain.stdout, 1, true);
    const repaired = /^korvel-cli: warning: argument 1: repaired: (.*)$/m.exec(links.stderr);
    const messages = [...new Set((links.stderr + plain.stderr).split('\n').filter((line) => line !== ''))];
    return {
      status: Math.max(links.status, plain.status),
      stderr: messages.map((line) => `${line}\n`).join(''),
      flashget: lines[0], qqdl: lines[1], thunder: lines[2],
      address: plainAddress,
      repairs: repaired ? repaired[1].split(', ') : [],
    };
  }

  function convertOne(address, options) {
    const result = convertOneBytes(address, options);
    const text = textOf;
    return { ...result, input: address, flashget: text(result.flashget), qqdl: text(result.qqdl),
      thunder: text(result.thunder), address: text(result.address) };
  }

  function scanText(text) {
    const result = run(['--scan', '--json'], text);
    return { ...result, links: jsonLines(result.stdout) };
  }

  // Scans one File through WORKERFS, so that only the piece in hand is in
  // memory.  The file gets a directory of its own, and korvel-cli is given its
  // bare name, which its JSON then names as `file`.
  function scanFile(file, { onProgress = null, args = ['--scan', '--json'] } = {}) {
    return withFile(file, onProgress, () => run([...args, '--', file.name]));
  }

  // Runs `work` in a directory that holds `file` alone, read through WORKERFS.
  let scans = 0;
  function withFile(file, onProgress, work) {
    const directory = `${kFilesDirectory}/${++scans}`;
    FS.mkdir(directory);
    FS.mount(core.WORKERFS, { files: [file] }, directory);
    const previous = FS.cwd();
    FS.chdir(directory);
    progress = onProgress;
    try {
      return work();
    } finally {
      progress = null;
      FS.chdir(previous);
      FS.unmount(directory);
      FS.rmdir(directory);
    }
  }

  return { run, convertOne, convertOneBytes, scanText, scanFile, scanRows, jsonLines, textOf, module: core };
}

function isFile(source) {
  return typeof File !== 'undefined' && source instanceof File;
}

// WORKERFS reads a File with FileReaderSync, a slice for each read of the
// program.  Each such read is a round trip to the browser's file reader, so
// slices of kReadAhead bytes are read instead and the program's reads served
// from the last.  A slice that cannot be read (the file was removed or changed
// since it was chosen) becomes an input/output error, which korvel-cli
// reports and scans on, instead of an exception through the WebAssembly; each
// read is reported to `onRead`.
const kReadAhead = 8 << 20;

function hookWorkerfsReads(core, onRead) {
  const WORKERFS = core.WORKERFS;
  let cached = { file: null, start: 0, bytes: new Uint8Array(0) };
  WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const file = stream.node.contents;
    try {
      if (!WORKERFS.reader) WORKERFS.reader = new FileReaderSync();
      const inCache = cached.file === file && position >= cached.start && position < cached.start + cached.bytes.length;
      // A file that has vanished can look empty: it is read all the same, to find out.
      if (!inCache && (position < file.size || position === 0)) {
        const end = Math.min(file.size, position + Math.max(length, kReadAhead));
        const slice = file.size === 0 ? file : file.slice(position, end);  // an empty slice reads nothing
        cached = { file, start: position, bytes: new Uint8Array(WORKERFS.reader.readAsArrayBuffer(slice)) };
      }
    } catch (error) {
      cached = { file: null, start: 0, bytes: new Uint8Array(0) };
      throw new core.FS.ErrnoError(kEIO);
    }
    if (cached.file !== file) return 0;
    const piece = cached.bytes.subarray(position - cached.start, position - cached.start + length);
    buffer.set(piece, offset);
    onRead(stream.node, position + piece.length);
    if (position + piece.length >= file.size) cached = { file: null, start: 0, bytes: new Uint8Array(0) };
    return piece.length;
  };
}

// The bytes written to a device, gathered in pieces and joined once at the end.
class Collector {
  constructor() {
    this.pieces = [];
    this.size = 0;
  }

  add(heap, offset, length) {
    this.pieces.push(new Uint8Array(heap.buffer, heap.byteOffset + offset, length).slice());
    this.size += length;
    return length;
  }

  bytes() {
    if (this.pieces.length === 1) return this.pieces[0];
    const all = new Uint8Array(this.size);
    let at = 0;
    for (const piece of this.pieces) {
      all.set(piece, at);
      at += piece.length;
    }
    return all;
  }
}

// A character device at `path` whose reads and writes are `operations`.
function makeDevice(FS, path, minor, operations) {
  const device = FS.makedev(64, minor);
  FS.registerDevice(device, { open() {}, close() {}, ...operations });
  FS.mkdev(path, device);
}

if (typeof self !== 'undefined') self.loadKorvel = loadKorvel;
