// AVX2 kernels for the codec's common case: long runs of alphabet characters.
// Each kernel does whole blocks only and leaves the rest to the scalar code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel::base64::detail {

[[nodiscard]] bool HasAvx2();

// Encodes 24-byte blocks of `in` while at least 28 bytes are left to read.
// Writes 32 characters per block; returns the number of bytes consumed.
std::size_t EncodeBlocksAvx2(const std::uint8_t* in, std::size_t size, char* out);

// Decodes 32-character blocks of `in` as long as every character of a block
// is in the alphabet; stops at the first block that is not.  Writes 24 bytes
// per block and stores 8 bytes past them, so `out` needs 8 bytes of slack.
// Returns the number of characters consumed, a multiple of 32.
std::size_t DecodeBlocksAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out);

// Copies text to `out` without its CR LF pairs, found left to right, while
// at least 33 bytes are left to read; stops early before the first 32-byte
// block that holds a space or a byte of 0x80 or above, which need the full
// cleaning rules.  Stores up to 32 bytes at a time, so `out` needs 32 bytes of
// slack.  Sets `consumed` and returns the number of bytes written.
std::size_t CopyWithoutCrLfPairsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                     std::size_t& consumed);

}  // namespace korvel::base64::detail
