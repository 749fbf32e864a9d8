/* SPDX-License-Identifier: MIT */
/*
 * korvel_archive.h: libkorvel's reading of crawls, beside korvel.h and in
 * its conventions (statuses, caller-owned buffers, opaque objects freed by
 * their free function, one object per thread at a time).
 *
 * An archive scanner reads one input as korvel-cli --scan reads a file:
 * gzip (any number of members) or zstd compressed or not, told by its
 * first bytes; a web archive (WARC/1.0, WARC/1.1) record by record, the
 * payloads of response, resource and conversion records (a response's HTTP
 * body de-chunked and decoded), or any other input as one text.  What it
 * gives are korvel-cli --scan --json's lines for the input, byte for byte,
 * with "page" and "record" in an archive.  Damage (a gzip member or zstd
 * frame that is corrupt or cut short, a record that runs past the end of
 * the input, a body that does not decode) is passed over, and said by the
 * byte offset where it starts.
 */
#ifndef KORVEL_ARCHIVE_H
#define KORVEL_ARCHIVE_H

#include "korvel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct korvel_archive_scanner korvel_archive_scanner;

typedef struct korvel_archive_counts {
  uint64_t bytes_in;      /* input taken, as given (compressed) */
  uint64_t bytes_scanned; /* payload bytes scanned */
  uint64_t records;       /* web archive records read, of any type */
  uint64_t links;         /* links written as JSON lines */
  uint64_t damaged;       /* damaged parts passed over: korvel_archive_scanner_damage's count */
} korvel_archive_counts;

/* A scanner of one input, its links read tolerantly as korvel-cli --scan
 * reads them.  `name` (`name_size` bytes, may be NULL: "-") is the input's
 * name in the lines' "file", as korvel-cli names a file.
 * KORVEL_INVALID_ARGUMENT for a null `scanner` or an unknown charset. */
KORVEL_API korvel_status korvel_archive_scanner_new(korvel_charset charset, const char *name, size_t name_size,
                                                    korvel_archive_scanner **scanner);

KORVEL_API void korvel_archive_scanner_free(korvel_archive_scanner *scanner);

/* Gives the scanner the next `size` bytes of the input, all of them.  The
 * lines that they complete wait for korvel_archive_scanner_lines: take them
 * after each piece, so that memory stays at the scanner's fixed amount
 * plus the longest link met plus the lines of one piece.
 * KORVEL_OUT_OF_MEMORY leaves the scanner good for taking the lines made
 * before and being freed. */
KORVEL_API korvel_status korvel_archive_scanner_feed(korvel_archive_scanner *scanner, const char *data, size_t size);

/* The input has ended: the links still open, and damage at the end (a
 * member, frame or record cut short), are made.  Feeding after this is
 * KORVEL_INVALID_ARGUMENT. */
KORVEL_API korvel_status korvel_archive_scanner_finish(korvel_archive_scanner *scanner);

/* The JSON lines made and not yet taken, each with its line feed, into
 * `buffer` as korvel.h's convention says; on KORVEL_OK they are handed
 * over and the scanner holds none (a size of 0 when there were none). */
KORVEL_API korvel_status korvel_archive_scanner_lines(korvel_archive_scanner *scanner, char *buffer, size_t capacity,
                                                      size_t *size);

/* The i-th damaged part passed over, in input order, as korvel-cli words
 * its warning after "FILE: ": "byte offset N: WHAT". */
KORVEL_API korvel_status korvel_archive_scanner_damage(const korvel_archive_scanner *scanner, size_t i, char *buffer,
                                                       size_t capacity, size_t *size);

/* What the scan has read and made so far.  Nothing is set when either
 * pointer is NULL. */
KORVEL_API void korvel_archive_scanner_counts(const korvel_archive_scanner *scanner, korvel_archive_counts *counts);

#ifdef __cplusplus
}
#endif

#endif /* KORVEL_ARCHIVE_H */
