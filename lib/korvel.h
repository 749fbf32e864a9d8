/* SPDX-License-Identifier: MIT */
/*
 * korvel.h: Korvel's library, the one interface to its rules.
 *
 * Download managers pass addresses around in link forms of their own:
 *
 *   FlashGet      flashget://  Base64("[FLASHGET]" address "[FLASHGET]")
 *   QQ Whirlwind  qqdl://      Base64(address)
 *   Thunder       thunder://   Base64("AA" address "ZZ")
 *
 * (Base64 as RFC 4648 section 4 defines it, with '=' padding.)  An address
 * travels as bytes: GBK by default, the code page the forms grew up with.
 * This library reads a link in any form back to its plain address (by the
 * forms' exact rules, or tolerantly, repairing what web pages and posts do
 * to links), writes an address in all three forms, and finds every link in
 * a text or a page.  korvel-cli is a program over the same functions: what
 * it prints, this library gives, byte for byte.
 *
 * Conventions, for every function:
 *  - Input is bytes with an explicit size; no input needs a terminating
 *    zero.  Text is UTF-8.  A null pointer is allowed where the size is 0.
 *  - Every function that can fail returns a korvel_status; KORVEL_OK (0)
 *    is success, and korvel_status_message() says what another status
 *    means.  The library never prints, never aborts on bad input, and keeps
 *    no state of its own between calls: objects are independent, and one
 *    object may be used by one thread at a time (different objects by
 *    different threads at once).
 *  - Objects are opaque and made by a function that hands them over
 *    (korvel_reader_new, korvel_scanner_new, korvel_archive_scanner_new);
 *    the caller frees each with its free function, which takes NULL too.
 *    A result (korvel_result) belongs to the reader or scanner that made
 *    it.
 *  - Bytes come out into caller-owned buffers: pass the buffer and its
 *    capacity, and get the size written.  A buffer that is too small (or
 *    NULL) gets nothing, the status KORVEL_BUFFER_TOO_SMALL, and the size
 *    it needs: call again with a buffer that large.  Nothing written is
 *    ever terminated by a zero byte; sizes are exact.
 *
 * The library's interface number (the 1 of libkorvel.so.1) changes only
 * when a function here changes in a way that breaks a program built
 * against an earlier version.
 */
#ifndef KORVEL_H
#define KORVEL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(KORVEL_BUILDING_SHARED)
#define KORVEL_API __declspec(dllexport)
#elif defined(_WIN32) && defined(KORVEL_SHARED)
#define KORVEL_API __declspec(dllimport)
#elif defined(__GNUC__)
#define KORVEL_API __attribute__((visibility("default")))
#else
#define KORVEL_API
#endif

/* A status that a caller ignores is warned of, where the compiler can. */
#if defined(__GNUC__)
#define KORVEL_NODISCARD __attribute__((warn_unused_result))
#else
#define KORVEL_NODISCARD
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Versions and statuses --------------------------------------------- */

/* The version of this header.  A program can hold it against the library
 * it runs with: korvel_version_number() == KORVEL_VERSION_NUMBER. */
#define KORVEL_VERSION_MAJOR 1
#define KORVEL_VERSION_MINOR 0
#define KORVEL_VERSION_PATCH 0
#define KORVEL_VERSION_NUMBER (KORVEL_VERSION_MAJOR * 10000 + KORVEL_VERSION_MINOR * 100 + KORVEL_VERSION_PATCH)
#define KORVEL_VERSION_STRING "1.0.0"

/* The library's version, "MAJOR.MINOR.PATCH", a static string. */
KORVEL_API const char *korvel_version(void);
/* The library's version as a number, MAJOR * 10000 + MINOR * 100 + PATCH. */
KORVEL_API int korvel_version_number(void);

typedef enum korvel_status {
  KORVEL_OK = 0,
  KORVEL_NOT_A_LINK = 1,           /* korvel_result_check: the input is a plain address */
  KORVEL_UNREADABLE = 2,           /* korvel_result_check: the link reads as no usable address */
  KORVEL_TOO_LONG = 3,             /* korvel_scanner_next: a link longer than 64 MiB was skipped */
  KORVEL_END = 4,                  /* korvel_scanner_next: no more links in the input given so far */
  KORVEL_BUFFER_TOO_SMALL = 5,     /* the size needed was set; nothing was written */
  KORVEL_OUT_OF_MEMORY = 6,        /* the object is unchanged, or (a scanner) can only be freed */
  KORVEL_INVALID_ARGUMENT = 7,     /* a null pointer where one is needed, an unknown value */
  KORVEL_INTERNAL = 8              /* a fault inside the library, not the caller's: please report it */
} korvel_status;

/* A short English sentence for `status`, a static string; "unknown
 * status" for a value that is none of the above. */
KORVEL_API const char *korvel_status_message(korvel_status status);

/* 1 when `status` says that a call failed (KORVEL_BUFFER_TOO_SMALL,
 * KORVEL_OUT_OF_MEMORY, KORVEL_INVALID_ARGUMENT, KORVEL_INTERNAL, or a
 * value that is no status), 0 when it is success or an outcome to act on
 * (KORVEL_OK, KORVEL_NOT_A_LINK, KORVEL_UNREADABLE, KORVEL_TOO_LONG,
 * KORVEL_END). */
KORVEL_API int korvel_status_is_error(korvel_status status);

/* ---- Forms, charsets, repairs and notices ------------------------------ */

typedef enum korvel_form {
  KORVEL_PLAIN = 0,     /* the plain address */
  KORVEL_FLASHGET = 1,
  KORVEL_QQDL = 2,
  KORVEL_THUNDER = 3
} korvel_form;

/* How text becomes the bytes in a link, and decoded bytes text again. */
typedef enum korvel_charset {
  KORVEL_CHARSET_AUTO = 0, /* writes GBK; shows a decoded address in the reading a person would pick */
  KORVEL_CHARSET_GBK = 1,  /* writes GBK (GB18030 where GBK lacks a character), reads GBK */
  KORVEL_CHARSET_UTF8 = 2  /* bytes pass through unchanged both ways */
} korvel_charset;

/* The form or charset named by the `size` bytes at `name`, in any case:
 * "plain", "flashget", "qqdl", "thunder"; "auto", "gbk", "gb18030" (which
 * is gbk), "utf-8", "utf8".
 * Returns KORVEL_OK with *form or *charset set; KORVEL_INVALID_ARGUMENT for
 * any other name or a null pointer (nothing set). */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_form_named(const char *name, size_t size, korvel_form *form);
KORVEL_API KORVEL_NODISCARD korvel_status korvel_charset_named(const char *name, size_t size, korvel_charset *charset);

/* What the tolerant reader may repair, numbered from 0: bit i of a
 * repairs set is repair i.  Each has a short English name ("trimmed",
 * "scheme-case" …), the same in every version, for programs and logs, and
 * a Chinese label for people.
 * Returns a static UTF-8 string; NULL for a number out of range. */
#define KORVEL_REPAIR_COUNT 19
KORVEL_API const char *korvel_repair_name(int repair);
KORVEL_API const char *korvel_repair_label_zh(int repair);

/* What a reading noticed that whoever shows its result should say,
 * numbered from 0 in this order: zero-byte, not-utf-8, repaired,
 * several-links, decodes-to-nothing, control-bytes, markers-astray,
 * looks-cut, not-gbk, line-break, too-long.  Names and Chinese labels as
 * for repairs.
 * Returns a static UTF-8 string; NULL for a number out of range. */
#define KORVEL_NOTICE_COUNT 11
KORVEL_API const char *korvel_notice_name(int notice);
KORVEL_API const char *korvel_notice_label_zh(int notice);

/* ---- Reading one address or link -------------------------------------- */

typedef struct korvel_reader korvel_reader;
typedef struct korvel_result korvel_result;

/* Flags of korvel_reader_new and korvel_scanner_new. */
#define KORVEL_TOLERANT 1u /* read links as found on web pages, repairing them */
#define KORVEL_BYTES 2u    /* korvel_reader: the input is an address's bytes, not text: links carry them unchanged */

/* A reader of addresses and links, one after another: a link (read by the
 * forms' exact rules, or with KORVEL_TOLERANT tolerantly) is decoded to its
 * plain address; anything else is a plain address.  It keeps its buffers
 * from one input to the next.
 * Returns KORVEL_OK with *reader set to a new reader (free it with
 * korvel_reader_free); KORVEL_INVALID_ARGUMENT for a null `reader`, an
 * unknown charset or flag; KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_reader_new(korvel_charset charset, unsigned flags, korvel_reader **reader);

/* Frees `reader` and its results; NULL is allowed. */
KORVEL_API void korvel_reader_free(korvel_reader *reader);

/* Reads the `size` bytes at `input`.  An input ends at its first zero byte
 * (noticed: zero-byte).  The result belongs to the reader and stays valid
 * until it reads again or is freed; it refers to `input`, whose bytes must
 * stay unchanged as long.
 * Returns KORVEL_OK with *result set; KORVEL_INVALID_ARGUMENT for a null
 * `reader` or `result`, or a null `input` with a size; KORVEL_OUT_OF_MEMORY,
 * which leaves the reader as it was. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_reader_read(korvel_reader *reader, const char *input, size_t size,
                                            const korvel_result **result);

/* The result in `form`, into `buffer` by the convention above: the link
 * (the address's bytes in the form's markers, Base64), or for KORVEL_PLAIN
 * the plain address as text: a plain address as given, a decoded one read
 * by the charset (bytes that form no character are kept as they are).
 * Returns KORVEL_OK; KORVEL_BUFFER_TOO_SMALL with *size the room needed;
 * KORVEL_TOO_LONG with *size 0 and nothing written for a link that a
 * scanner skipped for its length (it was never read);
 * KORVEL_INVALID_ARGUMENT for a null `result` or `size`, or an unknown
 * form; KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_result_text(const korvel_result *result, korvel_form form, char *buffer,
                                            size_t capacity, size_t *size);

/* The plain address's bytes: what its links carry (a decoded address as
 * decoded; a plain address in the charset's bytes), into `buffer`.
 * Returns KORVEL_OK; KORVEL_BUFFER_TOO_SMALL with *size the room needed;
 * KORVEL_INVALID_ARGUMENT for a null `result` or `size`. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_result_address_bytes(const korvel_result *result, char *buffer, size_t capacity,
                                                     size_t *size);

/* The input as given, or for a link found by a scanner, as found, into
 * `buffer`.
 * Returns KORVEL_OK; KORVEL_BUFFER_TOO_SMALL with *size the room needed;
 * KORVEL_INVALID_ARGUMENT for a null `result` or `size`. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_result_input(const korvel_result *result, char *buffer, size_t capacity,
                                             size_t *size);

/* The result as one line of JSON with its final line feed, into `buffer`:
 * an object with "input", "address", "flashget", "qqdl", "thunder" and
 * "repairs" (a list of repair names), and for a link found by a scanner
 * first "file" (the scanner's name), "line" and "offset".
 * Returns KORVEL_OK; KORVEL_BUFFER_TOO_SMALL with *size the room needed;
 * KORVEL_TOO_LONG with *size 0 for a link skipped for its length, as
 * korvel_result_text; KORVEL_INVALID_ARGUMENT for a null `result` or
 * `size`; KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_result_json(const korvel_result *result, char *buffer, size_t capacity,
                                            size_t *size);

/* Returns the form of the link read (the outermost one); KORVEL_PLAIN for
 * a plain address or a null `result`. */
KORVEL_API korvel_form korvel_result_form(const korvel_result *result);

/* Returns the repairs made, one bit each (see KORVEL_REPAIR_COUNT); 0 when
 * the exact reader read it, or for a null `result`. */
KORVEL_API uint32_t korvel_result_repairs(const korvel_result *result);

/* Whether the reading gave a usable address.
 * Returns KORVEL_OK when the input was a link that reads as a usable
 * address; KORVEL_NOT_A_LINK for a plain address (or a link skipped for its
 * length); KORVEL_UNREADABLE when the link decodes to nothing or to control
 * bytes, or (exactly read) its markers are astray, or it looks cut: the
 * notices say which; KORVEL_INVALID_ARGUMENT for a null `result`. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_result_check(const korvel_result *result);

/* What the reading noticed, in the order it arose.
 * korvel_result_notice_count returns how many (0 for a null `result`);
 * korvel_result_notice returns the number of the i-th (as for
 * korvel_notice_name), -1 for an i out of range or a null `result`;
 * korvel_result_notice_message writes the i-th as an English sentence for
 * people (the place it concerns is the caller's to say before it) and
 * returns KORVEL_OK, KORVEL_BUFFER_TOO_SMALL with *size the room needed,
 * KORVEL_INVALID_ARGUMENT for an i out of range or a null pointer, or
 * KORVEL_OUT_OF_MEMORY. */
KORVEL_API size_t korvel_result_notice_count(const korvel_result *result);
KORVEL_API int korvel_result_notice(const korvel_result *result, size_t i);
KORVEL_API KORVEL_NODISCARD korvel_status korvel_result_notice_message(const korvel_result *result, size_t i, char *buffer,
                                                      size_t capacity, size_t *size);

/* Where a found link starts in its input.
 * Returns its byte offset from 0 (korvel_result_offset) or its line from 1,
 * a line feed ending a line (korvel_result_line); 0 for a reader's result
 * or a null `result`. */
KORVEL_API uint64_t korvel_result_offset(const korvel_result *result);
KORVEL_API uint64_t korvel_result_line(const korvel_result *result);

/* ---- Finding links ------------------------------------------------------ */

/*
 * Both scanners below, the link scanner and the archive scanner, are fed
 * alike:
 *  - korvel_..._feed(scanner, data, size, &taken) takes up to `size` bytes
 *    (a bounded piece: at most a few hundred KiB to 1 MiB a call) and sets
 *    *taken to how many.  What they complete waits in the scanner: take it
 *    after each call, then feed the rest (data + taken).
 *  - korvel_..._finish(scanner) ends the input: what was still open is
 *    made.  The next feed starts a new input, its offsets (and the archive
 *    scanner's counts and damage) from 0 again.  A finish with nothing fed
 *    since the last one does nothing.
 *  - KORVEL_OUT_OF_MEMORY from either leaves the scanner good for taking
 *    what was made before and for being freed; every later feed or finish
 *    gives it again.
 */

typedef struct korvel_scanner korvel_scanner;

/* A scanner that finds every link in a text or page given a piece at a
 * time: in attributes, text, scripts or JSON, escaped or not, in any case,
 * after GBK or Big5 characters.  Each link is read tolerantly with
 * KORVEL_TOLERANT; without it only links that the exact reader takes
 * (lower-case scheme, "://" as it is) are found, read exactly.  A link
 * longer than 64 MiB is skipped (see korvel_scanner_next).  Memory stays at
 * a fixed amount plus the longest link met plus the links not yet taken,
 * whatever the input's size.  `name` (`name_size` bytes, may be NULL: "-")
 * names the input in JSON lines' "file".
 * Returns KORVEL_OK with *scanner set to a new scanner (free it with
 * korvel_scanner_free); KORVEL_INVALID_ARGUMENT for a null `scanner`, a
 * null `name` with a size, an unknown charset or flag;
 * KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_scanner_new(korvel_charset charset, unsigned flags, const char *name,
                                            size_t name_size, korvel_scanner **scanner);

/* Frees `scanner` and its results; NULL is allowed. */
KORVEL_API void korvel_scanner_free(korvel_scanner *scanner);

/* Gives the scanner the next bytes of input, as the scanners' feeding
 * above says.  The links that end within what it has taken are then ready
 * for korvel_scanner_next or korvel_scanner_take.
 * Returns KORVEL_OK with *taken set (0 only when `size` is 0);
 * KORVEL_INVALID_ARGUMENT for a null `scanner` or `taken`, or a null `data`
 * with a size; KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_scanner_feed(korvel_scanner *scanner, const char *data, size_t size,
                                             size_t *taken);

/* The same without a copy: korvel_scanner_space offers room for the next
 * bytes and returns it (*size bytes of it, at least 64 KiB), or NULL (with
 * *size 0) when memory runs out or a pointer is null; the caller writes
 * into it and hands over what it wrote with korvel_scanner_scanned(count).
 * The room may be used once, and only until the next korvel_scanner_feed or
 * korvel_scanner_finish.
 * korvel_scanner_scanned returns KORVEL_OK; KORVEL_INVALID_ARGUMENT, with
 * nothing scanned, for a null `scanner`, a count larger than the room last
 * offered, or any count but 0 with no room offered since;
 * KORVEL_OUT_OF_MEMORY. */
KORVEL_API char *korvel_scanner_space(korvel_scanner *scanner, size_t *size);
KORVEL_API KORVEL_NODISCARD korvel_status korvel_scanner_scanned(korvel_scanner *scanner, size_t count);

/* Ends the input, as the scanners' feeding above says: the links still
 * open are ready.
 * Returns KORVEL_OK; KORVEL_INVALID_ARGUMENT for a null `scanner`;
 * KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_scanner_finish(korvel_scanner *scanner);

/* Takes the next link ready, in input order.  *found belongs to the
 * scanner, valid until the next call on it.
 * Returns KORVEL_OK with *found set to the link, read; KORVEL_TOO_LONG with
 * *found set to a result that holds only the link's scheme (as its input),
 * its offset, its line and the too-long notice; KORVEL_END when none is
 * ready (*found NULL); KORVEL_OUT_OF_MEMORY, once the links found before are
 * taken, when memory ran out; KORVEL_INVALID_ARGUMENT for a null pointer. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_scanner_next(korvel_scanner *scanner, const korvel_result **found);

/* Takes the links ready, as korvel_scanner_next takes them but many at
 * once, in a compact form for callers that list many links (a table in a
 * web page, a script's loop).
 *
 * For each link, a record of `record_words` 32-bit words in `records` (room
 * for `record_capacity` records): pass KORVEL_RECORD_WORDS, the width this
 * header knows.  A library that knows more words writes only the first
 * `record_words`; one that knows fewer sets the rest to 0.  The words:
 *   0, 1  its byte offset in the input, low and high 32 bits
 *   2     its repairs, one bit each (as korvel_result_repairs)
 *   3     its notices, bit i for notice i (as korvel_notice_name)
 *   4     1 when it was too long and skipped, else 0
 *   5     its line, from 1 (low 32 bits)
 * And two texts in `texts` (`text_capacity` bytes), each followed by a zero
 * byte, which no text holds: the link as found, then its plain address as
 * korvel_result_text gives it with KORVEL_PLAIN, or for a link too long its
 * scheme, then an English sentence that says it was skipped.
 *
 * Takes as many as fit and sets *count and *text_size to what it wrote.
 * Returns KORVEL_OK with at least one taken; KORVEL_END with none ready;
 * KORVEL_BUFFER_TOO_SMALL, nothing taken, when the first does not fit
 * (*text_size: the text room it needs); KORVEL_OUT_OF_MEMORY as
 * korvel_scanner_next; KORVEL_INVALID_ARGUMENT for a null pointer where
 * one is needed or a `record_words` of 0. */
#define KORVEL_RECORD_WORDS 6
KORVEL_API KORVEL_NODISCARD korvel_status korvel_scanner_take(korvel_scanner *scanner, uint32_t *records, size_t record_words,
                                             size_t record_capacity, char *texts, size_t text_capacity, size_t *count,
                                             size_t *text_size);

/*
 * Crawls.  An archive scanner reads one input as a file of a crawl: gzip
 * (any number of members) or zstd compressed or not, told by its first
 * bytes; a web archive (WARC/1.0, WARC/1.1) record by record, the payloads
 * of response, resource and conversion records (a response's HTTP body
 * de-chunked and decoded), or any other input as one text.  Its links are
 * read tolerantly, and what it gives for each is one JSON line, as
 * korvel_result_json writes it, in a web archive with "page" (the
 * record's WARC-Target-URI) and "record" (its WARC-Record-ID) after
 * "offset", which counts bytes within the record's payload.  Damage (a
 * gzip member or zstd frame that is corrupt or cut short, a record that
 * runs past the end of the input, a body that does not decode) is passed
 * over, and said by the byte offset where it starts.  A format that this
 * build cannot read (on Windows: zstd and Brotli) is said the same way.
 * The WebAssembly build reads no crawls and has none of these functions.
 */

typedef struct korvel_archive_scanner korvel_archive_scanner;

/* What an archive scanner has read and made.  The caller sets `size` to
 * sizeof(korvel_archive_counts) before the call: a later version may add
 * fields at the end, and fills only what the caller's size holds. */
typedef struct korvel_archive_counts {
  size_t size;            /* set by the caller: sizeof(korvel_archive_counts) */
  uint64_t bytes_in;      /* input taken, as given (compressed) */
  uint64_t bytes_scanned; /* payload bytes scanned */
  uint64_t records;       /* web archive records read, of any type */
  uint64_t links;         /* links written as JSON lines */
  uint64_t damaged;       /* damaged parts passed over: korvel_archive_scanner_damage's count */
} korvel_archive_counts;

/* A scanner of a crawl's file.  `name` (`name_size` bytes, may be NULL:
 * "-") is the input's name in the lines' "file".
 * Returns KORVEL_OK with *scanner set to a new scanner (free it with
 * korvel_archive_scanner_free); KORVEL_INVALID_ARGUMENT for a null
 * `scanner`, a null `name` with a size, or an unknown charset;
 * KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_archive_scanner_new(korvel_charset charset, const char *name, size_t name_size,
                                                    korvel_archive_scanner **scanner);

/* Frees `scanner`; NULL is allowed. */
KORVEL_API void korvel_archive_scanner_free(korvel_archive_scanner *scanner);

/* Gives the scanner the next bytes of the input, as the scanners' feeding
 * above says (at most 1 MiB a call).  The lines that they complete wait for
 * korvel_archive_scanner_lines: take them after each call, so that memory
 * stays at the scanner's fixed amount plus the longest link met plus the
 * lines of one piece.
 * Returns KORVEL_OK with *taken set (0 only when `size` is 0);
 * KORVEL_INVALID_ARGUMENT for a null `scanner` or `taken`, or a null `data`
 * with a size; KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_archive_scanner_feed(korvel_archive_scanner *scanner, const char *data, size_t size,
                                                    size_t *taken);

/* Ends the input, as the scanners' feeding above says: the links still
 * open, and damage at the end (a member, frame or record cut short), are
 * made.
 * Returns KORVEL_OK; KORVEL_INVALID_ARGUMENT for a null `scanner`;
 * KORVEL_OUT_OF_MEMORY. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_archive_scanner_finish(korvel_archive_scanner *scanner);

/* The JSON lines made and not yet taken, each with its line feed, into
 * `buffer` by the convention above.
 * Returns KORVEL_OK, the lines handed over and none held (a size of 0 when
 * there were none); KORVEL_BUFFER_TOO_SMALL with *size the room needed;
 * KORVEL_INVALID_ARGUMENT for a null `scanner` or `size`. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_archive_scanner_lines(korvel_archive_scanner *scanner, char *buffer, size_t capacity,
                                                      size_t *size);

/* The i-th damaged part passed over in the input, in input order, into
 * `buffer` as "byte offset N: WHAT" (WHAT an English phrase).
 * Returns KORVEL_OK; KORVEL_BUFFER_TOO_SMALL with *size the room needed;
 * KORVEL_INVALID_ARGUMENT for an i at or past the count
 * (korvel_archive_counts.damaged) or a null pointer. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_archive_scanner_damage(const korvel_archive_scanner *scanner, size_t i, char *buffer,
                                                       size_t capacity, size_t *size);

/* What the scan of the input in hand has read and made so far, into
 * *counts (whose `size` the caller has set).
 * Returns KORVEL_OK; KORVEL_INVALID_ARGUMENT for a null pointer or a
 * `size` smaller than this first version's structure. */
KORVEL_API KORVEL_NODISCARD korvel_status korvel_archive_scanner_counts(const korvel_archive_scanner *scanner,
                                                       korvel_archive_counts *counts);

#ifdef __cplusplus
}
#endif

#endif /* KORVEL_H */
