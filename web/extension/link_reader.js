// SPDX-License-Identifier: MIT
// Reads the links in many short texts (a page's text nodes, its links' href
// values) with one scan by Korvel's library, as the settings say: tolerantly
// (every link, escaped ones included, repaired) or exactly (only the links
// the exact rules read).  The texts go in joined by line breaks, which no
// link runs across; the library's byte offsets come back as positions in
// each text (UTF-16, as the page's strings count), so that a page can mark
// exactly the characters of each link.

const kEncoder = new TextEncoder();

// Maps byte offsets in the UTF-8 of `text` (as TextEncoder writes it: a
// lone surrogate is the three bytes of U+FFFD) to positions in `text`,
// walking on from the last one asked for; asked in increasing order.
class Positions {
  constructor(text) {
    this.text = text;
    this.position = 0;
    this.byte = 0;
    this.scratch = new Uint8Array(256);
  }

  at(byteOffset) {
    while (this.byte < byteOffset) {
      const wanted = byteOffset - this.byte;
      if (this.scratch.length < wanted) this.scratch = new Uint8Array(wanted);
      // The platform's encoder says how much of the text fills that many bytes.
      // (No more units than bytes can fill them.)
      const {read, written} = kEncoder.encodeInto(this.text.slice(this.position, this.position + wanted),
                                                  this.scratch.subarray(0, wanted));
      if (read === 0) break;  // the offset falls inside a character: it starts at the next
      this.position += read;
      this.byte += written;
    }
    return this.position;
  }
}

// The links in `texts`, in order, as flat lists: `where` holds three numbers
// for each (the index of its text, its start and its end position there),
// `addresses` its plain address.
export function readLinks(korvel, texts, {tolerant = true} = {}) {
  // The texts' UTF-8, one after another, each where the encoder put it.
  const starts = new Array(texts.length);
  const joined = new Uint8Array(texts.reduce((size, text) => size + 3 * text.length + 1, 0));
  let bytes = 0;
  for (let i = 0; i < texts.length; ++i) {
    starts[i] = bytes;
    bytes += kEncoder.encodeInto(texts[i], joined.subarray(bytes)).written;
    joined[bytes++] = 0x0a;
  }
  const encoded = joined.subarray(0, bytes);
  const scanner = korvel.scanner({tolerant});
  let found = [];
  try {
    found = scanner.push(encoded).links;
    found = found.concat(scanner.end().links);
  } catch (error) {
    // Memory ran out: the links found before it did are still marked.
    if (error?.name !== 'OutOfMemoryError') throw error;
    found = found.concat(error.links);
  } finally {
    scanner.free();
  }

  const where = [];
  const addresses = [];
  let piece = -1;
  let positions = null;
  for (const link of found) {  // in input order
    while (piece + 1 < texts.length && starts[piece + 1] <= link.offset) {
      ++piece;
      positions = new Positions(texts[piece]);
    }
    const start = positions.at(link.offset - starts[piece]);
    const end = positions.at(link.offset - starts[piece] + link.link.length);  // a link as found is ASCII
    where.push(piece, start, end);
    addresses.push(link.address);
  }
  return {where, addresses};
}

// The first link in `text` as the library reads it (its address, its three
// forms and its repairs), or, when the text holds none, the text itself read
// as one address; null for empty text.
export function readOne(korvel, text, {tolerant = true} = {}) {
  const trimmed = String(text).trim();
  if (!trimmed) return null;
  const [first] = korvel.scan(trimmed, {tolerant});
  const input = first ? first.link : trimmed.split(/\r?\n/)[0];
  const reading = korvel.convert(input, {tolerant});
  return {...reading, address: reading.plain, labels: reading.repairs.map((name) => korvel.labels.repairs[name])};
}
