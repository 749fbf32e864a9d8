// SPDX-License-Identifier: MIT
// Types of korvel/core (core.js).

declare global {
  interface SymbolConstructor {
    /** What `using` calls; declared for TypeScript libraries without esnext.disposable. */
    readonly dispose: unique symbol;
  }
}

export type Form = 'flashget' | 'qqdl' | 'thunder' | 'plain';
export type Charset = 'auto' | 'gbk' | 'gb18030' | 'utf-8' | 'utf8';

export interface ReadOptions {
  /** How text becomes a link's bytes and decoded bytes text again; 'auto' by default. */
  charset?: Charset;
  /** Read links as found on web pages, repairing them; false by default. */
  tolerant?: boolean;
}

/** One input in every form, as one line of korvel-cli --json gives it. */
export interface Conversion {
  flashget: string;
  qqdl: string;
  thunder: string;
  /** The plain address as text, as korvel-cli -t plain shows it. */
  plain: string;
  /** The plain address's bytes as korvel-cli prints them: `plain` is their
   *  text, but bytes that form no character are kept only here. */
  plainBytes: Uint8Array;
  /** The address's bytes, as its links carry them. */
  addressBytes: Uint8Array;
  /** The names of the repairs the tolerant reader made. */
  repairs: string[];
  /** The form the input was in. */
  form: Form;
  /** Names of what the reading noticed ('repaired', 'looks-cut' …; labels has them in Chinese). */
  notices: string[];
  /** What korvel-cli would warn of, in its words. */
  warnings: string[];
  /** The line korvel-cli --json prints, with its line feed: with { json: true }. */
  json?: string;
}

/** A link found by scan(), as korvel-cli --scan --json lists it. */
export interface Link {
  /** The byte offset of its first byte in the (UTF-8) input, from 0. */
  offset: number;
  /** The link as found. */
  link: string;
  /** Its plain address, as text. */
  address: string;
  repairs: string[];
  /** Names of what the reading noticed (e.g. 'looks-cut'), where it noticed anything. */
  notices?: string[];
  /** korvel-cli --scan --json's line, with { json: true }. */
  json?: string;
}

export interface ScanOptions {
  /** Read links tolerantly (korvel-cli --scan's way); true by default. */
  tolerant?: boolean;
  charset?: Charset;
  /** Told of each link skipped for being longer than 64 MiB, in korvel-cli's words. */
  onWarning?: (message: string) => void;
}

/** What a piece of input brought. */
export interface Found {
  links: Link[];
  /** korvel-cli's warnings for links too long to read. */
  warnings: string[];
}

/** A scan fed a piece at a time; free() it when done. */
export interface Scanner {
  /** The links that `data` completes.  @throws {OutOfMemoryError} with the links this call found before. */
  push(data: Uint8Array | string): Found;
  /** The links the end of the input completes.  @throws {OutOfMemoryError} as push() does. */
  end(): Found;
  /** Frees the scanner's memory in the library; a second call does nothing. */
  free(): void;
  /** free(), for `using scanner = k.scanner()`; there only where the runtime has Symbol.dispose. */
  [Symbol.dispose](): void;
}

/** The library, ready to call. */
export interface Korvel {
  /** The library's version, "MAJOR.MINOR.PATCH". */
  readonly version: string;
  encode(address: string | Uint8Array, form: Form, options?: { charset?: Charset }): string;
  /** @throws {LinkError} when `link` is no link or reads as no usable address. */
  decode(link: string | Uint8Array, options?: ReadOptions): string;
  /** decode() of many links at once, faster than one by one; null where decode() would throw. */
  decodeAll(links: string[], options?: ReadOptions): (string | null)[];
  convert(text: string | Uint8Array, options?: ReadOptions & { json?: boolean }): Conversion;
  /** Each line converted as korvel-cli converts the lines of its standard input: its output's bytes, and
   *  what each line's reading noticed, by line number. */
  convertLines(text: string | Uint8Array, options?: ReadOptions & { form?: Form | 'all' | 'json' }):
    { output: Uint8Array; noticed: { line: number; repairs: string[]; notices: string[] }[] };
  /** @throws {OutOfMemoryError} with the links found before. */
  scan(data: Uint8Array | string, options?: ScanOptions): Link[] & { warnings: string[] };
  /** A scan fed a piece at a time: see Scanner.  A scanner dropped without free() is freed when it is
   *  collected, some time later. */
  scanner(options?: { tolerant?: boolean; charset?: Charset; name?: string; json?: boolean }): Scanner;
  /** Chinese labels of the repairs and notices, by their names. */
  readonly labels: { repairs: Record<string, string>; notices: Record<string, string> };
}

/** The input is no link, or a link that reads as no usable address; `reason` says why. */
export class LinkError extends Error {
  readonly reason: 'not-a-link' | 'decodes-to-nothing' | 'control-bytes' | 'markers-astray' | 'looks-cut' | 'unreadable';
}

/** The library's memory ran out.  From a scan or a scanner, `links` and `warnings` hold what that call
 *  found before (elsewhere they are empty); the scanner can then only be freed. */
export class OutOfMemoryError extends RangeError {
  readonly links: Link[];
  readonly warnings: string[];
}

/** The library from its WebAssembly, an instance with memory of its own.
 *  @throws {Error} with `version`, when the WebAssembly is of another version. */
export function instantiate(wasm: BufferSource | WebAssembly.Module, options?: { version?: string }): Promise<Korvel>;
