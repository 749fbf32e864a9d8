// SPDX-License-Identifier: MIT
// The codec's inner loops for its common case, long runs of alphabet
// characters, chosen once per process: AVX2 where the build is for x86-64
// and the processor has it, else portable C++ that gives the same results on
// every architecture.  Setting the environment variable KORVEL_PORTABLE to
// anything but "0" forces the portable loops, so that tests and benchmarks
// can run both on one machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel::base64::detail {

// True when the vector loops are in use.
[[nodiscard]] bool VectorKernelsInUse();

// Encodes whole 3-byte groups of `in` into 4 characters each, as many as it
// likes (at least all but the last 30 bytes); returns the bytes consumed, a
// multiple of 3.  `out` needs 32 bytes of room past what it writes.
std::size_t EncodeGroups(const std::uint8_t* in, std::size_t size, char* out);

// Decodes the leading four-character groups of `in` that hold alphabet
// characters only, and stops at the first group that holds anything else (or
// has fewer than four characters).  With `skip_line_breaks`, CR LF pairs that
// lie between two groups are stepped over, as the cleaning rules delete them
// from text that holds nothing else to clean.  Writes 3 bytes a group.
// `out` may lie at or before `in` (decoding in place); otherwise it needs 32
// bytes of room past what it writes.
struct DecodeProgress {
  std::size_t read = 0;     // characters consumed, line breaks included
  std::size_t written = 0;  // bytes written, 3 a group
};
DecodeProgress DecodeAlphabetGroups(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                    bool skip_line_breaks);

// Copies text to `out` without its CR LF pairs, found left to right, and
// stops early before the first byte that needs the full cleaning rules (a
// space or a byte of 0x80 or above) or near the end; the rest is the
// caller's.  `out` needs 32 bytes of room past what it writes.  Sets
// `consumed` and returns the number of bytes written.
std::size_t CopyWithoutCrLfPairs(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                 std::size_t& consumed);

}  // namespace korvel::base64::detail
