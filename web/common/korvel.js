// SPDX-License-Identifier: MIT
// korvel-cli in the browser: the converter compiled to WebAssembly
// (korvel-core.js, which defines createKorvelCore), run as korvel-cli runs,
// over files in Emscripten's file system.  No conversion rule lives here:
// this file only moves bytes in and out.
//
//   const korvel = await loadKorvel();
//   korvel.run(args, input?)        -> { status, stdout: Uint8Array, stderr: string }
//       args: korvel-cli's arguments (without the program name); input: its
//       standard input, a Uint8Array or a string (written as UTF-8).
//   korvel.convertOne(address, { tolerant, charset })
//                                   -> { status, stderr, input, address, flashget, qqdl, thunder, repairs }
//       one address or link through `korvel-cli --json [--tolerant] -- ADDRESS`;
//       the fields are empty strings when korvel-cli gave no result.
//   korvel.scanText(text, { name })
//                                   -> { status, stderr, stdout, links: [{ file, line, offset, input, address, ... }] }
//       `korvel-cli --scan --json` over the text as standard input.
//   korvel.scanFile(file, { onProgress, form })  (in a worker only: it reads the File lazily through WORKERFS)
//                                   -> { status, stderr, stdout }
//       `korvel-cli --scan --json NAME` over a File or Blob, read a piece at a
//       time; onProgress(bytesRead, size) is called as the pieces are read.
/* global createKorvelCore */
'use strict';

// Where the runs' files live in the module's file system.
const kRunDirectory = '/run';
const kInputPath = '/run/stdin';
const kOutputPath = '/run/stdout';
const kErrorPath = '/run/stderr';
const kFilesDirectory = '/files';
const kEIO = 29;  // Emscripten's errno for an input/output error

async function loadKorvel(moduleOptions = {}) {
  const core = await createKorvelCore({
    print: () => {},
    printErr: () => {},
    ...moduleOptions,
  });
  const FS = core.FS;
  FS.mkdir(kRunDirectory);
  FS.mkdir(kFilesDirectory);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let progress = null;  // the running scan's reporter, while a File is read
  hookWorkerfsReads(core, (node, end) => progress && progress(end, node.size));

  // Copies `args` as C strings into the module's memory; returns what to free.
  function writeArguments(args) {
    const encoded = args.map((arg) => encoder.encode(String(arg)));
    const pointers = core._malloc(4 * Math.max(1, encoded.length));
    const blocks = [pointers];
    encoded.forEach((bytes, i) => {
      const block = core._malloc(bytes.length + 1);
      blocks.push(block);
      core.HEAPU8.set(bytes, block);
      core.HEAPU8[block + bytes.length] = 0;
      new Uint32Array(core.HEAPU8.buffer, pointers + 4 * i, 1)[0] = block;
    });
    return { pointer: pointers, count: encoded.length, blocks };
  }

  function cString(text) {
    const bytes = encoder.encode(text);
    const block = core._malloc(bytes.length + 1);
    core.HEAPU8.set(bytes, block);
    core.HEAPU8[block + bytes.length] = 0;
    return block;
  }

  function readAndRemove(path) {
    const bytes = FS.readFile(path);
    FS.unlink(path);
    return bytes;
  }

  function run(args, input) {
    FS.writeFile(kInputPath, input === undefined ? new Uint8Array(0) : input);
    const argv = writeArguments(args);
    const paths = [kInputPath, kOutputPath, kErrorPath].map(cString);
    let status;
    try {
      status = core._korvel_run(argv.count, argv.pointer, paths[0], paths[1], paths[2]);
    } finally {
      argv.blocks.concat(paths).forEach((block) => core._free(block));
    }
    FS.unlink(kInputPath);
    const stdout = readAndRemove(kOutputPath);
    const stderr = decoder.decode(readAndRemove(kErrorPath));
    return { status, stdout, stderr };
  }

  function jsonLines(bytes) {
    const text = decoder.decode(bytes);
    return text.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  }

  function convertOne(address, { tolerant = false, charset = 'auto' } = {}) {
    const args = ['--json', '-c', charset];
    if (tolerant) args.push('--tolerant');
    args.push('--', address);
    const result = run(args);
    const [found] = jsonLines(result.stdout);
    const empty = { input: address, address: '', flashget: '', qqdl: '', thunder: '', repairs: [] };
    return { status: result.status, stderr: result.stderr, ...empty, ...found };
  }

  function scanText(text) {
    const result = run(['--scan', '--json'], text);
    return { ...result, links: jsonLines(result.stdout) };
  }

  // Scans one File through WORKERFS, so that only the piece in hand is in
  // memory.  The file gets a directory of its own, and korvel-cli is given its
  // bare name, which its JSON then names as `file`.
  let scans = 0;
  function scanFile(file, { onProgress = null, args = ['--scan', '--json'] } = {}) {
    const directory = `${kFilesDirectory}/${++scans}`;
    FS.mkdir(directory);
    FS.mount(core.WORKERFS, { files: [file] }, directory);
    const previous = FS.cwd();
    FS.chdir(directory);
    progress = onProgress;
    try {
      return run([...args, '--', file.name]);
    } finally {
      progress = null;
      FS.chdir(previous);
      FS.unmount(directory);
      FS.rmdir(directory);
    }
  }

  return { run, convertOne, scanText, scanFile, jsonLines, module: core };
}

// WORKERFS reads a File a piece at a time with FileReaderSync.  A piece that
// cannot be read (the file was removed or changed since it was chosen) becomes
// an input/output error, which korvel-cli reports and scans on, instead of an
// exception through the WebAssembly; each piece read is reported to `onRead`.
function hookWorkerfsReads(core, onRead) {
  const WORKERFS = core.WORKERFS;
  const read = WORKERFS.stream_ops.read;
  WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    let got;
    try {
      if (!WORKERFS.reader) WORKERFS.reader = new FileReaderSync();
      // A file that has vanished can look empty: its first read is made anyway.
      if (position === 0 && stream.node.size === 0) WORKERFS.reader.readAsArrayBuffer(stream.node.contents);
      got = read(stream, buffer, offset, length, position);
    } catch (error) {
      if (error instanceof core.FS.ErrnoError) throw error;
      throw new core.FS.ErrnoError(kEIO);
    }
    onRead(stream.node, position + got);
    return got;
  };
}

if (typeof self !== 'undefined') self.loadKorvel = loadKorvel;
