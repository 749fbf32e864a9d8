// SPDX-License-Identifier: MIT
#include "base64_kernels.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "base64_alphabet.h"
#if defined(KORVEL_HAVE_AVX2)
#include "base64_avx2.h"
#endif

namespace korvel::base64::detail {
namespace {

#if defined(KORVEL_HAVE_AVX2)
bool PortableForced() {
  const char* value = std::getenv("KORVEL_PORTABLE");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}
#endif

bool ChooseVectorKernels() {
#if defined(KORVEL_HAVE_AVX2)
  return !PortableForced() && ProcessorHasAvx2();
#else
  return false;
#endif
}

bool UseVector() {
  static const bool chosen = ChooseVectorKernels();
  return chosen;
}

// For each byte, its six-bit value moved to where it lands in a group of
// four: the four tables OR together to the group's 24 bits.  A byte outside
// the alphabet sets bit 24, which no value reaches.  (The zero byte, which
// the rules read as value 0, is left to the caller's group-by-group path.)
constexpr std::uint32_t kOutside = 1u << 24;

constexpr std::array<std::uint32_t, 256> ShiftedValues(unsigned shift) {
  std::array<std::uint32_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::uint8_t value = kDecodeTable[byte];
    table[byte] = byte == 0 || value == kNotInAlphabet ? kOutside : std::uint32_t{value} << shift;
  }
  return table;
}

constexpr auto kFirst = ShiftedValues(18);
constexpr auto kSecond = ShiftedValues(12);
constexpr auto kThird = ShiftedValues(6);
constexpr auto kFourth = ShiftedValues(0);

DecodeProgress DecodeAlphabetGroupsPortable(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                            bool skip_line_breaks) {
  DecodeProgress done;
  while (size - done.read >= 4) {
    const std::uint8_t* group = in + done.read;
    const std::uint32_t bits = kFirst[group[0]] | kSecond[group[1]] | kThird[group[2]] | kFourth[group[3]];
    if (bits & kOutside) {
      if (!skip_line_breaks || group[0] != '\r' || group[1] != '\n') break;
      done.read += 2;  // a wrapped line's CR LF between two groups
      continue;
    }
    out[done.written] = static_cast<std::uint8_t>(bits >> 16);
    out[done.written + 1] = static_cast<std::uint8_t>(bits >> 8);
    out[done.written + 2] = static_cast<std::uint8_t>(bits);
    done.read += 4;
    done.written += 3;
  }
  return done;
}

std::size_t EncodeGroupsPortable(const std::uint8_t* in, std::size_t size, char* out) {
  std::size_t read = 0;
  for (; size - read >= 3; read += 3, out += 4) {
    const unsigned b1 = in[read], b2 = in[read + 1], b3 = in[read + 2];
    out[0] = kAlphabet[b1 >> 2];
    out[1] = kAlphabet[((b1 & 3) << 4) | (b2 >> 4)];
    out[2] = kAlphabet[((b2 & 15) << 2) | (b3 >> 6)];
    out[3] = kAlphabet[b3 & 63];
  }
  return read;
}

}  // namespace

bool VectorKernelsInUse() { return UseVector(); }

std::size_t EncodeGroups(const std::uint8_t* in, std::size_t size, char* out) {
  std::size_t done = 0;
#if defined(KORVEL_HAVE_AVX2)
  if (UseVector()) done = EncodeGroupsAvx2(in, size, out);
#endif
  return done + EncodeGroupsPortable(in + done, size - done, out + done / 3 * 4);
}

DecodeProgress DecodeAlphabetGroups(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                    bool skip_line_breaks) {
  DecodeProgress done;
#if defined(KORVEL_HAVE_AVX2)
  // The vector loop stops at a group it cannot take or short of a whole
  // block; the portable loop takes what alphabet groups remain.
  if (UseVector()) done = DecodeAlphabetGroupsAvx2(in, size, out, skip_line_breaks);
#endif
  const DecodeProgress rest =
      DecodeAlphabetGroupsPortable(in + done.read, size - done.read, out + done.written, skip_line_breaks);
  return {done.read + rest.read, done.written + rest.written};
}

std::size_t CopyWithoutCrLfPairs([[maybe_unused]] const std::uint8_t* in, [[maybe_unused]] std::size_t size,
                                 [[maybe_unused]] std::uint8_t* out, std::size_t& consumed) {
#if defined(KORVEL_HAVE_AVX2)
  if (UseVector()) return CopyWithoutCrLfPairsAvx2(in, size, out, consumed);
#endif
  consumed = 0;  // the caller's character-by-character cleaning does it all
  return 0;
}

}  // namespace korvel::base64::detail
