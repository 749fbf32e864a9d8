// SPDX-License-Identifier: MIT
// korvel/core: libkorvel (korvel.h) compiled to WebAssembly, for
// JavaScript.  This file only moves values across the boundary: UTF-8 bytes
// in, bytes out, through the library's C interface; every rule is the
// library's.  It imports nothing, so that it also runs where modules cannot
// import (a worker made from a Blob): give it the WebAssembly yourself.
//
//   import { instantiate } from 'korvel/core';
//   const k = await instantiate(wasmBytesOrModule);
//
// ('korvel' itself loads the WebAssembly beside it: `await load()`.)

const kForms = ['plain', 'flashget', 'qqdl', 'thunder'];
const kCharsets = { auto: 0, gbk: 1, gb18030: 1, 'utf-8': 2, utf8: 2 };

// korvel.h's statuses.
const OK = 0;
const NOT_A_LINK = 1;
const TOO_LONG = 3;
const END = 4;
const BUFFER_TOO_SMALL = 5;
const OUT_OF_MEMORY = 6;

const TOLERANT = 1;
const BYTES = 2;

/**
 * The input is no link, or a link that reads as no usable address.
 * `reason` says why, in a word that programs can compare (Python's
 * korvel.LinkError has the same): 'not-a-link', 'decodes-to-nothing',
 * 'control-bytes', 'markers-astray', 'looks-cut', or 'unreadable'.
 */
export class LinkError extends Error {
  /**
   * @param {string} message
   * @param {string} [reason]
   */
  constructor(message, reason = 'unreadable') {
    super(message);
    this.name = 'LinkError';
    this.reason = reason;
  }
}

/**
 * The library's memory ran out (its WebAssembly memory can grow no
 * further): a RangeError, as JavaScript's own are when room runs out.
 * Thrown by a scan, it carries what the scan found before in `links` and
 * `warnings`, which would otherwise be lost; a scanner that threw it can
 * only be freed.  Elsewhere both are empty.
 */
export class OutOfMemoryError extends RangeError {
  /**
   * @param {object[]} [links] the links found before memory ran out
   * @param {string[]} [warnings] the warnings given before
   */
  constructor(links = [], warnings = []) {
    super('korvel: out of memory');
    this.name = 'OutOfMemoryError';
    this.links = links;
    this.warnings = warnings;
  }
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'object') return value.constructor?.name ?? 'object';
  return typeof value;
}

function argumentError(fn, name, expected, value) {
  return new TypeError(`${fn}: ${name} must be ${expected}, not ${describe(value)}`);
}

function nameOf(table, value, fn, what, list) {
  if (typeof value !== 'string') throw argumentError(fn, what, 'a string', value);
  const number = table[value.toLowerCase()];
  if (number === undefined) throw new RangeError(`${fn}: unknown ${what} '${value}' (use ${list})`);
  return number;
}

function charsetOf(options, fn) {
  return options.charset === undefined ? 0
    : nameOf(kCharsets, options.charset, fn, 'charset', 'auto, gbk, gb18030 or utf-8');
}

function flagOf(options, name, fn, fallback) {
  const value = options[name];
  if (value === undefined) return fallback;
  if (typeof value !== 'boolean') throw argumentError(fn, `options.${name}`, 'a boolean', value);
  return value;
}

function optionsOf(options, fn) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object') throw argumentError(fn, 'options', 'an object', options);
  return options;
}

// Bytes gathered in JavaScript memory, the room doubling as they come.
class ByteOutput {
  constructor(capacity) {
    this.buffer = new Uint8Array(capacity);
    this.size = 0;
  }

  room(more) {
    if (this.size + more <= this.buffer.length) return;
    const larger = new Uint8Array(Math.max(this.buffer.length * 2, this.size + more));
    larger.set(this.buffer.subarray(0, this.size));
    this.buffer = larger;
  }

  append(bytes) {
    this.room(bytes.length);
    this.buffer.set(bytes, this.size);
    this.size += bytes.length;
  }

  byte(value) {
    this.room(1);
    this.buffer[this.size++] = value;
  }

  // What was gathered: a view, good until the next append.
  bytes() {
    return this.buffer.subarray(0, this.size);
  }
}

/**
 * The library from its WebAssembly (`wasm`: its bytes, or a compiled
 * WebAssembly.Module), ready to call: encode, decode, convert, scan and the
 * rest (see core.d.ts).  Each call makes an instance with memory of its own.
 * With `options.version`, a WebAssembly of another version is refused: this
 * module calls it by its C interface as that version has it.
 * @param {BufferSource | WebAssembly.Module} wasm
 * @param {{ version?: string }} [options]
 * @returns {Promise<object>}
 * @throws {Error} when the WebAssembly is not the version asked for.
 */
export async function instantiate(wasm, options) {
  const wanted = optionsOf(options, 'instantiate').version;
  if (wanted !== undefined && typeof wanted !== 'string') {
    throw argumentError('instantiate', 'options.version', 'a string', wanted);
  }
  // Views of the module's memory, made again when it grows (the module says
  // so); reading memory.buffer at every call costs more than the calls.
  const views = { bytes: new Uint8Array(0), words: new Uint32Array(0) };
  let memory = null;
  const refresh = () => {
    views.bytes = new Uint8Array(memory.buffer);
    views.words = new Uint32Array(memory.buffer);
  };
  const imports = {
    env: { emscripten_notify_memory_growth: () => refresh() },
    wasi_snapshot_preview1: {
      proc_exit: (code) => { throw new Error(`korvel: the library stopped (${code})`); },
    },
  };
  const made = wasm instanceof WebAssembly.Module
    ? await WebAssembly.instantiate(wasm, imports)
    : (await WebAssembly.instantiate(wasm, imports)).instance;
  const c = made.exports;
  memory = c.memory;
  refresh();
  c._initialize();
  // Before anything else is called: another version's functions may take
  // other arguments, and would fail far from the cause.
  if (wanted !== undefined) {
    const found = typeof c.korvel_version === 'function' ? versionOf(views.bytes, c.korvel_version()) : 'unknown';
    if (found !== wanted) {
      throw new Error(`korvel: the WebAssembly (korvel.wasm) is version ${found}, but this module is version ${wanted}: `
        + 'they come from different versions of the package; install it again');
    }
  }
  return makeKorvel(c, views);
}

function versionOf(heap, at) {
  let end = at;
  while (end < heap.length && heap[end] !== 0) end += 1;
  return new TextDecoder().decode(heap.subarray(at, end));
}

function makeKorvel(c, views) {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const bytes = () => views.bytes;
  const words = () => views.words;

  function check(status) {
    if (status === OUT_OF_MEMORY) throw new OutOfMemoryError();
    if (status !== OK) throw new Error(`korvel: ${cString(c.korvel_status_message(status))}`);
  }

  function cString(at) {
    const heap = bytes();
    let end = at;
    while (heap[end] !== 0) end += 1;
    return decoder.decode(heap.subarray(at, end));
  }

  // A block of the module's memory, reused between calls and grown as needed.
  const scratch = { at: 0, size: 0 };
  function room(size) {
    if (size <= scratch.size) return scratch.at;
    if (scratch.at) c.free(scratch.at);
    scratch.size = Math.max(size, 4096, scratch.size * 2);
    scratch.at = c.malloc(scratch.size);
    if (!scratch.at) {
      scratch.size = 0;
      throw new OutOfMemoryError();
    }
    return scratch.at;
  }
  const sizeSlot = c.malloc(8);
  const pointerSlot = c.malloc(8);

  // Input: a string as its UTF-8, or bytes as they are, copied into the
  // module's own block of memory.  Returns [address, size, isBytes].
  const input = { at: 0, size: 0 };
  function place(value, fn, name) {
    let bytesIn;
    if (typeof value === 'string') {
      const most = value.length * 3;  // UTF-8 takes at most 3 bytes per UTF-16 unit
      if (most > input.size) {
        if (input.at) c.free(input.at);
        input.size = Math.max(most, 4096);
        input.at = c.malloc(input.size);
        if (!input.at) {
          input.size = 0;
          throw new OutOfMemoryError();
        }
      }
      const { written } = encoder.encodeInto(value, bytes().subarray(input.at, input.at + most));
      return [input.at, written, false];
    }
    if (value instanceof Uint8Array) bytesIn = value;
    else if (value instanceof ArrayBuffer) bytesIn = new Uint8Array(value);
    else throw argumentError(fn, name, 'a string or a Uint8Array', value);
    if (bytesIn.length > input.size) {
      if (input.at) c.free(input.at);
      input.size = Math.max(bytesIn.length, 4096);
      input.at = c.malloc(input.size);
      if (!input.at) {
        input.size = 0;
        throw new OutOfMemoryError();
      }
    }
    bytes().set(bytesIn, input.at);
    return [input.at, bytesIn.length, true];
  }

  // The bytes a result function writes (korvel.h's buffer protocol), as a view
  // of the scratch block: valid until the next call.
  function written(get) {
    let at = scratch.at || room(4096);
    let status = get(at, scratch.size, sizeSlot);
    if (status === BUFFER_TOO_SMALL) {
      at = room(views.words[sizeSlot >> 2]);
      status = get(at, scratch.size, sizeSlot);
    }
    if (status !== OK) check(status);
    return views.bytes.subarray(at, at + views.words[sizeSlot >> 2]);
  }
  const text = (get) => decoder.decode(written(get));

  const readers = new Array(12).fill(0);  // by charset and flags, made when first asked for
  function readerFor(charset, flags) {
    const key = charset * 4 + flags;
    if (readers[key] === 0) {
      check(c.korvel_reader_new(charset, flags, pointerSlot));
      readers[key] = views.words[pointerSlot >> 2];
    }
    return readers[key];
  }

  function read(value, charset, tolerant, fn, name) {
    const [at, size, isBytes] = place(value, fn, name);
    const reader = readerFor(charset, (tolerant ? TOLERANT : 0) | (isBytes ? BYTES : 0));
    check(c.korvel_reader_read(reader, at, size, pointerSlot));
    return views.words[pointerSlot >> 2];
  }

  const formText = (result, form) => text((at, size, slot) => c.korvel_result_text(result, form, at, size, slot));
  function bitsNamed(bits, names) {
    const named = [];
    for (let i = 0; bits >>> i !== 0; i += 1) if ((bits >>> i) & 1) named.push(names[i]);
    return named;
  }
  const repairsOf = (result) => bitsNamed(c.korvel_result_repairs(result), repairNames);
  function noticeMessage(result, i) {
    return text((at, size, slot) => c.korvel_result_notice_message(result, i, at, size, slot));
  }
  function noticesOf(result) {
    const names = [];
    const count = c.korvel_result_notice_count(result);
    for (let i = 0; i < count; i += 1) names.push(noticeNames[c.korvel_result_notice(result, i)]);
    return names;
  }
  function warningsOf(result) {
    const messages = [];
    const count = c.korvel_result_notice_count(result);
    for (let i = 0; i < count; i += 1) {
      if (noticeNames[c.korvel_result_notice(result, i)] !== 'repaired') messages.push(noticeMessage(result, i));
    }
    return messages;
  }
  function raiseUnlessReadable(result, value) {
    const status = c.korvel_result_check(result);
    if (status === OK) return;
    const shown = typeof value === 'string' ? value : decoder.decode(value);
    const quoted = `'${shown.length > 60 ? `${shown.slice(0, 60)}…` : shown}' `;
    if (status === NOT_A_LINK) {
      throw new LinkError(`${quoted}is no link: it starts with none of thunder://, flashget://, qqdl://`, 'not-a-link');
    }
    const count = c.korvel_result_notice_count(result);
    for (let i = 0; i < count; i += 1) {
      const name = noticeNames[c.korvel_result_notice(result, i)];
      if (['decodes-to-nothing', 'control-bytes', 'markers-astray', 'looks-cut'].includes(name)) {
        throw new LinkError(quoted + noticeMessage(result, i), name);
      }
    }
    throw new LinkError(`${quoted}is no readable link`, 'unreadable');
  }

  const repairNames = [];
  const repairLabels = {};
  for (let i = 0; c.korvel_repair_name(i) !== 0; i += 1) {
    repairNames.push(cString(c.korvel_repair_name(i)));
    repairLabels[repairNames[i]] = cString(c.korvel_repair_label_zh(i));
  }
  const noticeNames = [];
  const noticeLabels = {};
  for (let i = 0; c.korvel_notice_name(i) !== 0; i += 1) {
    noticeNames.push(cString(c.korvel_notice_name(i)));
    noticeLabels[noticeNames[i]] = cString(c.korvel_notice_label_zh(i));
  }

  /**
   * The link of `address` in `form` ('flashget', 'qqdl', 'thunder' or
   * 'plain'); a link given is read first.
   * @param {string | Uint8Array} address
   * @param {string} form
   * @param {{ charset?: string }} [options]
   * @returns {string}
   */
  function encode(address, form, options) {
    const fn = 'encode';
    const opts = optionsOf(options, fn);
    const formNumber = nameOf({ plain: 0, flashget: 1, qqdl: 2, thunder: 3 }, form, fn, 'form',
      'flashget, qqdl, thunder or plain');
    return formText(read(address, charsetOf(opts, fn), false, fn, 'address'), formNumber);
  }

  /**
   * The plain address of `link`.
   * @param {string | Uint8Array} link
   * @param {{ charset?: string, tolerant?: boolean }} [options]
   * @returns {string}
   * @throws {LinkError} when `link` is no link or reads as no usable address.
   */
  function decode(link, options) {
    const fn = 'decode';
    const opts = optionsOf(options, fn);
    const result = read(link, charsetOf(opts, fn), flagOf(opts, 'tolerant', fn, false), fn, 'link');
    raiseUnlessReadable(result, link);
    return formText(result, 0);
  }

  /**
   * decode() of many links at once, null where decode() would throw.
   * @param {string[]} links
   * @param {{ charset?: string, tolerant?: boolean }} [options]
   * @returns {(string | null)[]}
   */
  function decodeAll(links, options) {
    // Their texts go into the module in one piece and their addresses come
    // out in one, decoded once, which saves most of what a call costs beside
    // the work.
    const fn = 'decodeAll';
    if (!Array.isArray(links)) throw argumentError(fn, 'links', 'an array', links);
    const opts = optionsOf(options, fn);
    const charset = charsetOf(opts, fn);
    const tolerant = flagOf(opts, 'tolerant', fn, false);
    const joined = [];
    for (const link of links) {
      if (typeof link !== 'string') throw argumentError(fn, 'links[]', 'a string', link);
      // A zero ends an address (as decode() reads it): cut there, so that
      // the zeros between the links stay the only ones.
      const zero = link.indexOf('\0');
      joined.push(zero < 0 ? link : link.slice(0, zero));
    }
    const [at, total] = place(joined.join('\0'), fn, 'links');
    const reader = readerFor(charset, tolerant ? TOLERANT : 0);
    const refused = [];
    const out = new ByteOutput(1 << 16);
    for (let i = 0, start = at; i < links.length; i += 1) {
      // (The view is taken again each time: a read may grow the memory.)
      const heap = views.bytes;
      let stop = start;
      if (i + 1 < links.length) while (heap[stop] !== 0) stop += 1;
      else stop = at + total;
      check(c.korvel_reader_read(reader, start, stop - start, pointerSlot));
      start = stop + 1;
      const result = views.words[pointerSlot >> 2];
      if (c.korvel_result_check(result) !== OK) {
        refused.push(i);
      } else {
        out.append(written((into, capacity, slot) => c.korvel_result_text(result, 0, into, capacity, slot)));
      }
      out.byte(0);
    }
    const addresses = decoder.decode(out.bytes()).split('\0');
    addresses.pop();
    for (const i of refused) addresses[i] = null;
    return addresses;
  }

  const kLineForms = { plain: [0], flashget: [1], qqdl: [2], thunder: [3], all: [1, 2, 3], json: [] };
  /**
   * The lines of `text` converted as korvel-cli converts the lines of its
   * standard input (LF or CR LF ends a line, empty lines are skipped, a
   * byte-order mark at the start is no part of the first), its output bytes
   * in one piece: `form` is flashget, qqdl, thunder, plain, all (the
   * default) or json.  What each line's reading noticed comes with its line
   * number.
   * @param {string | Uint8Array} text
   * @param {{ form?: string, charset?: string, tolerant?: boolean }} [options]
   * @returns {{ output: Uint8Array, noticed: { line: number, repairs: string[], notices: string[] }[] }}
   */
  function convertLines(text, options) {
    const fn = 'convertLines';
    const opts = optionsOf(options, fn);
    const form = opts.form ?? 'all';
    if (!Object.hasOwn(kLineForms, form)) {
      throw new RangeError(`${fn}: unknown form '${form}' (use flashget, qqdl, thunder, plain, all or json)`);
    }
    const charset = charsetOf(opts, fn);
    const tolerant = flagOf(opts, 'tolerant', fn, false);
    const [at, total] = place(text, fn, 'text');
    const reader = readerFor(charset, tolerant ? TOLERANT : 0);
    const out = new ByteOutput(Math.max(1 << 16, total * 2));
    const noticed = [];
    let start = at;
    const end = at + total;
    if (views.bytes[start] === 0xef && views.bytes[start + 1] === 0xbb && views.bytes[start + 2] === 0xbf) start += 3;
    for (let number = 1; start < end; number += 1) {
      let stop = start;
      while (stop < end && views.bytes[stop] !== 0x0a) stop += 1;
      const next = stop + 1;
      if (stop > start && views.bytes[stop - 1] === 0x0d && stop < end) stop -= 1;
      if (stop > start) {
        check(c.korvel_reader_read(reader, start, stop - start, pointerSlot));
        const result = views.words[pointerSlot >> 2];
        if (form === 'json') {
          out.append(written((into, capacity, slot) => c.korvel_result_json(result, into, capacity, slot)));
        } else {
          for (const shown of kLineForms[form]) {
            out.append(written((into, capacity, slot) => c.korvel_result_text(result, shown, into, capacity, slot)));
            out.byte(0x0a);
          }
        }
        const repairs = c.korvel_result_repairs(result);
        if (repairs !== 0 || c.korvel_result_notice_count(result) > 0) {
          noticed.push({ line: number, repairs: bitsNamed(repairs, repairNames), notices: noticesOf(result) });
        }
      }
      start = next;
    }
    return { output: out.bytes().slice(), noticed };
  }

  function conversionOf(result, withJson) {
    const conversion = {
      flashget: formText(result, 1),
      qqdl: formText(result, 2),
      thunder: formText(result, 3),
      plain: formText(result, 0),
      plainBytes: written((at, size, slot) => c.korvel_result_text(result, 0, at, size, slot)).slice(),
      addressBytes: written((at, size, slot) => c.korvel_result_address_bytes(result, at, size, slot)).slice(),
      repairs: repairsOf(result),
      form: kForms[c.korvel_result_form(result)],
      notices: noticesOf(result),
      warnings: warningsOf(result),
    };
    // The JSON line only when asked for: for a long link it is the largest
    // field of all, and most callers need none.
    if (withJson) conversion.json = text((at, size, slot) => c.korvel_result_json(result, at, size, slot));
    return conversion;
  }

  /**
   * One input in every form, as one line of korvel-cli --json gives it (see
   * Conversion in core.d.ts); with `json: true`, that line too.
   * @param {string | Uint8Array} value
   * @param {{ charset?: string, tolerant?: boolean, json?: boolean }} [options]
   * @returns {object}
   */
  function convert(value, options) {
    const fn = 'convert';
    const opts = optionsOf(options, fn);
    return conversionOf(read(value, charsetOf(opts, fn), flagOf(opts, 'tolerant', fn, false), fn, 'text'),
      flagOf(opts, 'json', fn, false));
  }

  // Scanners dropped without free(): their C scanners and blocks are freed
  // once the scanner objects are collected, so that a forgotten free() costs
  // memory only for a while.  (free() is still the way: collection may come
  // late, or never before the program ends.)
  function release(held) {
    if (held.handle) c.korvel_scanner_free(held.handle);
    if (held.recordsAt) c.free(held.recordsAt);
    if (held.textsAt) c.free(held.textsAt);
    held.handle = held.recordsAt = held.textsAt = 0;
  }
  const dropped = typeof FinalizationRegistry === 'function' ? new FinalizationRegistry(release) : null;

  /**
   * A scan fed a piece at a time.  push(data) and end() return what the
   * input so far brought, { links, warnings }; when memory runs out they
   * throw OutOfMemoryError, with the links and warnings of that call found
   * before, and the scanner can then only be freed.  free() it when done
   * (end() does not); [Symbol.dispose]() is free() too, where the runtime
   * has Symbol.dispose.
   * @param {{ tolerant?: boolean, charset?: string, name?: string, json?: boolean }} [options]
   */
  function scanner(options) {
    const fn = 'scanner';
    const opts = optionsOf(options, fn);
    const name = opts.name === undefined ? '-' : opts.name;
    if (typeof name !== 'string') throw argumentError(fn, 'options.name', 'a string', name);
    // Every option is checked before the scanner is made: a refused one
    // leaves nothing behind to free.
    const charset = charsetOf(opts, fn);
    const flags = flagOf(opts, 'tolerant', fn, true) ? TOLERANT : 0;
    const withJson = flagOf(opts, 'json', fn, false);
    const [nameAt, nameSize] = place(name, fn, 'options.name');
    check(c.korvel_scanner_new(charset, flags, nameAt, nameSize, pointerSlot));
    // What the module holds for this scanner.  Neither it nor the functions
    // below refer to the scanner object, which the registry could otherwise
    // never see collected.
    const held = { handle: views.words[pointerSlot >> 2], recordsAt: 0, textsAt: 0 };
    // Memory ran out: the C scanner can only be freed.
    let spent = false;
    // A string pushed may end with the first half of a surrogate pair whose
    // second half comes with the next push: it waits for it.
    let heldHalf = '';

    function outOfMemory(found) {
      spent = true;
      return new OutOfMemoryError(found.links, found.warnings);
    }

    // The links ready, each read off the module; their texts are gathered
    // as UTF-8 and decoded once for all of them (a zero byte, which neither
    // holds, between each).
    let packed = new Uint8Array(1 << 16);
    function pack(view, at) {
      if (at + view.length + 1 > packed.length) {
        const larger = new Uint8Array(Math.max(packed.length * 2, at + view.length + 1));
        larger.set(packed.subarray(0, at));
        packed = larger;
      }
      packed.set(view, at);
      packed[at + view.length] = 0;
      return at + view.length + 1;
    }

    // The links ready, many at a time (korvel_scanner_take): records into one
    // block of the module's memory, their texts into another, decoded once
    // per call.  Records are as wide as this file reads them; a library with
    // wider ones fills only these words.
    const kRecords = 4096;
    const kRecordWords = 6;
    let textRoom = 1 << 20;
    function takeMany(found, status) {
      if (!held.recordsAt) {
        held.recordsAt = c.malloc(kRecords * kRecordWords * 4);
        held.textsAt = c.malloc(textRoom);
        if (!held.recordsAt || !held.textsAt) throw outOfMemory(found);
      }
      for (;;) {
        const next = c.korvel_scanner_take(held.handle, held.recordsAt, kRecordWords, kRecords, held.textsAt, textRoom,
          sizeSlot, pointerSlot);
        if (next === BUFFER_TOO_SMALL) {  // one link's texts need more room
          c.free(held.textsAt);
          textRoom = Math.max(textRoom * 2, views.words[pointerSlot >> 2]);
          held.textsAt = c.malloc(textRoom);
          if (!held.textsAt) throw outOfMemory(found);
          continue;
        }
        if (next === END) break;
        if (next === OUT_OF_MEMORY) throw outOfMemory(found);
        check(next);
        const count = views.words[sizeSlot >> 2];
        const texts = decoder.decode(views.bytes.subarray(held.textsAt, held.textsAt + views.words[pointerSlot >> 2]))
          .split('\0');
        const words = views.words;
        for (let i = 0, w = held.recordsAt >> 2; i < count; i += 1, w += kRecordWords) {
          if (words[w + 4] === 1) {
            found.warnings.push(texts[2 * i + 1]);
            continue;
          }
          const link = { offset: words[w] + words[w + 1] * 4294967296, link: texts[2 * i], address: texts[2 * i + 1],
            repairs: bitsNamed(words[w + 2], repairNames) };
          if (words[w + 3] !== 0) link.notices = bitsNamed(words[w + 3], noticeNames);
          found.links.push(link);
        }
      }
      if (status === OUT_OF_MEMORY) throw outOfMemory(found);
      check(status);
      return found;
    }

    function take(found, status) {
      if (!withJson) return takeMany(found, status);
      const start = found.links.length;
      let at = 0;
      let ranOut = status === OUT_OF_MEMORY;
      for (let next; (next = c.korvel_scanner_next(held.handle, pointerSlot)) !== END;) {
        if (next === OUT_OF_MEMORY) {
          ranOut = true;
          break;
        }
        const result = views.words[pointerSlot >> 2];
        if (next === TOO_LONG) {
          found.warnings.push(noticeMessage(result, 0));
          continue;
        }
        const link = { offset: Number(c.korvel_result_offset(result)), link: '', address: '', repairs: repairsOf(result) };
        if (c.korvel_result_notice_count(result) > 0) link.notices = noticesOf(result);
        at = pack(written((into, size, slot) => c.korvel_result_input(result, into, size, slot)), at);
        at = pack(written((into, size, slot) => c.korvel_result_text(result, 0, into, size, slot)), at);
        at = pack(written((into, size, slot) => c.korvel_result_json(result, into, size, slot)), at);
        found.links.push(link);
      }
      if (at > 0) {
        const texts = decoder.decode(packed.subarray(0, at)).split('\0');
        for (let i = start, t = 0; i < found.links.length; i += 1, t += 3) {
          const link = found.links[i];
          link.link = texts[t];
          link.address = texts[t + 1];
          link.json = texts[t + 2];
        }
      }
      if (ranOut) throw outOfMemory(found);
      check(status);
      return found;
    }

    // Scans `piece` into the module's room a part at a time; what it brings goes into `found`.
    function feed(piece, found) {
      for (let from = 0; from < piece.length;) {
        const at = c.korvel_scanner_space(held.handle, sizeSlot);
        if (!at) return take(found, OUT_OF_MEMORY);
        const length = Math.min(views.words[sizeSlot >> 2], piece.length - from);
        bytes().set(piece.subarray(from, from + length), at);
        from += length;
        take(found, c.korvel_scanner_scanned(held.handle, length));
      }
      return found;
    }

    function usable() {
      if (!held.handle) throw new Error('korvel: the scanner was freed');
      if (spent) throw new Error('korvel: the scanner ran out of memory; it can only be freed');
    }

    function free() {
      release(held);
      dropped?.unregister(held);
    }

    const made = {
      push(data) {
        usable();
        let piece = data;
        if (typeof data === 'string') {
          let text = heldHalf + data;
          const last = text.charCodeAt(text.length - 1);
          heldHalf = last >= 0xd800 && last <= 0xdbff ? text.slice(-1) : '';
          if (heldHalf) text = text.slice(0, -1);
          piece = encoder.encode(text);
        } else if (heldHalf && data instanceof Uint8Array) {
          piece = concatenated(encoder.encode(heldHalf), data);  // a lone half, as the encoder writes it
          heldHalf = '';
        }
        if (!(piece instanceof Uint8Array)) throw argumentError('push', 'data', 'a string or a Uint8Array', data);
        return feed(piece, { links: [], warnings: [] });
      },
      end() {
        usable();
        const found = { links: [], warnings: [] };
        if (heldHalf) feed(encoder.encode(heldHalf), found);  // a lone half, as the encoder writes it
        heldHalf = '';
        return take(found, c.korvel_scanner_finish(held.handle));
      },
      free,
    };
    if (typeof Symbol.dispose === 'symbol') made[Symbol.dispose] = free;
    dropped?.register(made, held, held);
    return made;
  }

  function concatenated(first, second) {
    const whole = new Uint8Array(first.length + second.length);
    whole.set(first);
    whole.set(second, first.length);
    return whole;
  }

  /**
   * The links in `data` (bytes, or a string as its UTF-8), as korvel-cli
   * --scan --json lists them; their `warnings` beside.  Memory running out
   * throws OutOfMemoryError with the links found before.
   * @param {Uint8Array | string} data
   * @param {{ tolerant?: boolean, charset?: string, onWarning?: (message: string) => void }} [options]
   */
  function scan(data, options) {
    const fn = 'scan';
    if (typeof data !== 'string' && !(data instanceof Uint8Array)) {
      throw argumentError(fn, 'data', 'a string or a Uint8Array', data);
    }
    const opts = optionsOf(options, fn);
    const scan = scanner({ tolerant: flagOf(opts, 'tolerant', fn, true), charset: opts.charset ?? 'auto' });
    try {
      const pushed = scan.push(data);
      let ended;
      try {
        ended = scan.end();
      } catch (error) {
        if (error instanceof OutOfMemoryError) {
          error.links = [...pushed.links, ...error.links];
          error.warnings = [...pushed.warnings, ...error.warnings];
        }
        throw error;
      }
      const links = [...pushed.links, ...ended.links];
      links.warnings = [...pushed.warnings, ...ended.warnings];
      if (opts.onWarning) links.warnings.forEach((message) => opts.onWarning(message));
      return links;
    } finally {
      scan.free();
    }
  }

  return {
    /** The library's version, "MAJOR.MINOR.PATCH". */
    version: cString(c.korvel_version()),
    encode,
    decode,
    decodeAll,
    convert,
    convertLines,
    scan,
    scanner,
    /** Chinese labels of the repairs and notices, by their names. */
    labels: { repairs: repairLabels, notices: noticeLabels },
  };
}
