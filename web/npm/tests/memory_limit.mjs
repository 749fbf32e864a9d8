// SPDX-License-Identifier: MIT
// For tests of memory that runs out: the library with a small memory.

// `wasm` (bytes) with its memory allowed to grow to `pages` of 64 KiB and no
// further: its section of memories rewritten, everything else as it was.
export function withMemoryLimit(wasm, pages) {
  const leb = (at) => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = wasm[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if (!(byte & 0x80)) return [value, at];
    }
  };
  const uleb = (value) => {
    const out = [];
    do {
      out.push((value & 0x7f) | (value >= 0x80 ? 0x80 : 0));
      value = Math.floor(value / 0x80);
    } while (value > 0);
    return out;
  };
  for (let at = 8; at < wasm.length;) {
    const [size, body] = leb(at + 1);
    if (wasm[at] === 5) {  // memories: one, with its limits
      const [count, limits] = leb(body);
      if (count !== 1) throw new Error(`the WebAssembly has ${count} memories`);
      const [initial] = leb(limits + 1);
      const section = [...uleb(1), 1, ...uleb(initial), ...uleb(pages)];
      return Buffer.concat([wasm.subarray(0, at), Buffer.from([5, ...uleb(section.length), ...section]),
        wasm.subarray(body + size)]);
    }
    at = body + size;
  }
  throw new Error('the WebAssembly has no memory of its own');
}
