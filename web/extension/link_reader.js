// SPDX-License-Identifier: MIT
// Reads the links in many short texts (a page's text nodes, its links' href
// values) with one run of korvel-cli: --scan finds them and reads them
// tolerantly; for the exact rules the links found are read again with
// korvel-cli's default mode.  The texts go in joined by line breaks, which no
// link runs across; korvel-cli's byte offsets come back as positions in each
// text, so that a page can mark exactly the characters of each link.
'use strict';

var KorvelLinkReader = (() => {
  const encoder = new TextEncoder();

  function utf8Length(text) {
    let bytes = text.length;
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code < 0x80) continue;
      if (code < 0x800) bytes += 1;
      else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) { bytes += 2; ++i; }  // pair: 4 bytes for 2
      else bytes += 2;
    }
    return bytes;
  }

  // The position in `text` of the character that starts `byteOffset` bytes in,
  // walking on from an earlier position (`from`, `fromByte`).
  function positionAt(text, byteOffset, from, fromByte) {
    let i = from;
    let bytes = fromByte;
    while (bytes < byteOffset && i < text.length) {
      const code = text.charCodeAt(i);
      if (code < 0x80) { bytes += 1; i += 1; }
      else if (code < 0x800) { bytes += 2; i += 1; }
      else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) { bytes += 4; i += 2; }
      else { bytes += 3; i += 1; }
    }
    return i;
  }

  function jsonLines(bytes) {
    const text = new TextDecoder().decode(bytes);
    const objects = [];
    for (const line of text.split('\n')) if (line) objects.push(JSON.parse(line));
    return objects;
  }

  // The links in `texts`, in order, as flat lists: `where` holds three
  // numbers for each (the index of its text, its start and its end position
  // there), `addresses` its plain address as UTF-8 text.
  function read(korvel, texts, {tolerant = true} = {}) {
    const starts = new Array(texts.length);  // byte offset of each text in the joined input
    let bytes = 0;
    for (let i = 0; i < texts.length; ++i) {
      starts[i] = bytes;
      bytes += utf8Length(texts[i]) + 1;
    }
    const scan = korvel.run(['--scan', '--json'], encoder.encode(texts.join('\n')));
    const found = jsonLines(scan.stdout);
    if (!tolerant && found.length > 0) {
      const exact = jsonLines(korvel.run(['--json'], encoder.encode(found.map((link) => link.input).join('\n'))).stdout);
      found.forEach((link, i) => { link.address = exact[i] ? exact[i].address : link.address; });
    }

    const where = [];
    const addresses = [];
    let piece = 0;
    let position = 0;  // in texts[piece], at byte `positionByte` of the joined input
    let positionByte = 0;
    for (const link of found) {  // in input order
      while (piece + 1 < texts.length && starts[piece + 1] <= link.offset) {
        ++piece;
        position = 0;
        positionByte = starts[piece];
      }
      const text = texts[piece];
      const start = positionAt(text, link.offset, position, positionByte);
      const end = positionAt(text, link.offset + utf8Length(link.input), start, link.offset);
      where.push(piece, start, end);
      addresses.push(link.address);
      position = start;
      positionByte = link.offset;
    }
    return {where, addresses};
  }

  // The first link in `text` as korvel-cli --json reads it (address and the
  // three forms), or, when the text holds none, the text itself read as one
  // address; null for empty text.
  function readOne(korvel, text, {tolerant = true} = {}) {
    const trimmed = String(text).trim();
    if (!trimmed) return null;
    const found = jsonLines(korvel.run(['--scan', '--json'], encoder.encode(trimmed)).stdout);
    const input = found.length > 0 ? found[0].input : trimmed.split(/\r?\n/)[0];
    const args = tolerant ? ['--tolerant', '--json'] : ['--json'];
    return jsonLines(korvel.run(args, encoder.encode(input)).stdout)[0] || null;
  }

  return {read, readOne};
})();
