// SPDX-License-Identifier: MIT
#include "base64_avx2.h"

#include <immintrin.h>

#include <cstring>

namespace korvel::base64::detail {
namespace {

#define KORVEL_AVX2 __attribute__((target("avx2")))

// Puts the 6-bit values of each 3-byte group into the four bytes of a lane
// word (after Mula and Lemire's method).
KORVEL_AVX2 __m256i SplitIntoSextets(__m256i in) {
  const __m256i spread = _mm256_shuffle_epi8(
      in, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                           1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  const __m256i first_and_third = _mm256_mulhi_epu16(
      _mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
  const __m256i second_and_fourth = _mm256_mullo_epi16(
      _mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(first_and_third, second_and_fourth);
}

// Maps values 0..63 to their alphabet characters by adding a per-range offset.
KORVEL_AVX2 __m256i SextetsToCharacters(__m256i values) {
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,  //
                                           65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  __m256i index = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  index = _mm256_sub_epi8(index, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, index));
}

// A mask with 0xFF in every byte that is an alphabet character.  Each byte is
// looked up by its low and its high nibble; the two classes share a bit
// exactly for the bytes outside the alphabet (after Mula and Lemire).
KORVEL_AVX2 __m256i AlphabetMask(__m256i chars, __m256i high_nibbles) {
  const __m256i by_low = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                          0x1B, 0x1B, 0x1B, 0x1A,  //
                                          0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                          0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i by_high = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10,  //
                                           0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10);
  const __m256i low_nibbles = _mm256_and_si256(chars, _mm256_set1_epi8(0x0F));
  const __m256i shared = _mm256_and_si256(_mm256_shuffle_epi8(by_low, low_nibbles),
                                          _mm256_shuffle_epi8(by_high, high_nibbles));
  return _mm256_cmpeq_epi8(shared, _mm256_setzero_si256());
}

// Characters known to be in the alphabet to their values: the offset depends
// on the high nibble, with '/' moved one row up to tell it from '+'.
KORVEL_AVX2 __m256i CharactersToSextets(__m256i chars, __m256i high_nibbles) {
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i is_slash = _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('/'));
  return _mm256_add_epi8(chars, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(is_slash, high_nibbles)));
}

// Joins each lane word of four sextets into three bytes, 24 bytes in the low
// three quarters of the register.
KORVEL_AVX2 __m256i JoinSextets(__m256i values) {
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i bytes = _mm256_shuffle_epi8(
      words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

}  // namespace

bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }

KORVEL_AVX2 std::size_t EncodeGroupsAvx2(const std::uint8_t* in, std::size_t size, char* out) {
  std::size_t done = 0;
  for (; size - done >= 28; done += 24, out += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 12));
    const __m256i block = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), SextetsToCharacters(SplitIntoSextets(block)));
  }
  return done;
}

KORVEL_AVX2 DecodeProgress DecodeAlphabetGroupsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                    bool skip_line_breaks) {
  std::size_t read = 0;
  std::uint8_t* const start = out;
  while (size - read >= 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + read));
    const __m256i high_nibbles = _mm256_and_si256(_mm256_srli_epi32(chars, 4), _mm256_set1_epi8(0x0F));
    const auto alphabet = static_cast<std::uint32_t>(_mm256_movemask_epi8(AlphabetMask(chars, high_nibbles)));
    const __m256i bytes = JoinSextets(CharactersToSextets(chars, high_nibbles));
    if (alphabet == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
      read += 32;
      out += 24;
      continue;
    }
    // The block's leading whole groups of alphabet characters still count.
    const auto first_other = static_cast<std::size_t>(__builtin_ctz(~alphabet));
    const std::size_t groups = first_other / 4;
    if (groups > 0) {
      // The store covers 32 bytes; where those could reach text not yet read
      // (decoding in place, near the start), only the decoded bytes are copied.
      const auto store_begin = reinterpret_cast<std::uintptr_t>(out);
      const auto unread_begin = reinterpret_cast<std::uintptr_t>(in + read + groups * 4);
      const auto unread_end = reinterpret_cast<std::uintptr_t>(in + size);
      if (store_begin + 32 <= unread_begin || store_begin >= unread_end) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
      } else {
        alignas(32) std::uint8_t decoded[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(decoded), bytes);
        std::memcpy(out, decoded, groups * 3);
      }
      read += groups * 4;
      out += groups * 3;
    }
    // A wrapped line ends between two groups: step over its CR LF.  (`read`
    // is now at the first character that is not in the alphabet only when
    // it begins a group.)
    if (skip_line_breaks && in[read] == '\r' && size - read >= 2 && in[read + 1] == '\n') {
      read += 2;
      continue;
    }
    break;
  }
  return {read, static_cast<std::size_t>(out - start)};
}

KORVEL_AVX2 std::size_t CopyWithoutCrLfPairsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                  std::size_t& consumed) {
  std::size_t read = 0, written = 0;
  while (size - read >= 33) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + read));
    const __m256i blanks_or_high = _mm256_or_si256(block, _mm256_cmpeq_epi8(block, _mm256_set1_epi8(' ')));
    if (_mm256_movemask_epi8(blanks_or_high) != 0) break;
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + read + 1));
    const auto pairs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n')))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), block);
    const auto first = static_cast<std::size_t>(__builtin_ctz(pairs | 0x80000000u));
    if (pairs == 0) {
      read += 32;
      written += 32;
    } else if ((pairs & (pairs - 1)) == 0 && first <= 30 && size - read >= 64) {
      // One pair inside the block, the common case of wrapped lines: close the
      // gap with a second store, keeping the step through the input fixed.
      const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + read + first + 2));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written + first), after);
      read += 32;
      written += 30;
    } else {  // keep what comes before the first pair; go on after it
      const auto before = static_cast<std::size_t>(__builtin_ctz(pairs));
      written += before;
      read += before + 2;
    }
  }
  consumed = read;
  return written;
}

}  // namespace korvel::base64::detail
