// SPDX-License-Identifier: MIT
#include "gb18030.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "gb18030_tables.h"

namespace korvel::charset::detail {
namespace {

// Two-byte codes counted in order: 190 trail bytes to a lead byte, 40 to 7E
// and 80 to FE.
constexpr unsigned kTrailsPerLead = 190;
constexpr std::uint32_t PairIndex(unsigned lead, unsigned trail) {
  // Trail 0x7F is skipped, so trails 0x7E and 0x80 get neighbouring numbers, 62 and 63. The lead
  // is kept as lead * 190, so the index divides back into lead and trail: 81 80 gives 129 * 190 +
  // 63 = 24573.
  return lead * kTrailsPerLead + trail - (trail > 0x7F ? 0x41 : 0x40);
}
constexpr std::uint32_t PairIndex(unsigned code) { return PairIndex(code >> 8, code & 0xFF); }

// Four-byte codes counted in order from 81 30 81 30 (0): ten second and
// fourth bytes (30 to 39), 126 first and third bytes (81 to FE).
constexpr std::uint32_t FourByteIndex(const std::uint8_t* s) {
  // The digits are mixed-radix: 81 30 81 31 is 1, and 81 31 81 30 is 1260. For 90 30 81 30 this
  // gives (15 * 10 * 126) * 10 = 189000.
  return ((static_cast<std::uint32_t>(s[0] - 0x81) * 10 + (s[1] - 0x30)) * 126 + (s[2] - 0x81)) * 10 + (s[3] - 0x30);
}
// 90 30 81 30, where U+10000 and the characters after it begin.
constexpr std::uint32_t kFirstSupplementaryIndex = FourByteIndex(std::array<std::uint8_t, 4>{0x90, 0x30, 0x81, 0x30}.data());
// The characters U+10000 to U+10FFFF, one code each.
constexpr std::uint32_t kSupplementaryCharacters = 0x100000;

bool IsIn(unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// The tables turned around for writing: runs of characters, each with the
// number of its first code, sorted by character.
struct CharacterRun {
  char32_t first_character;
  std::uint32_t first_index;
  std::uint32_t count;
};

template <std::size_t N>
constexpr std::array<CharacterRun, N> SortedByCharacter(std::array<CharacterRun, N> runs) {
  for (std::size_t i = 1; i < N; ++i) {  // insertion sort: std::sort is not constexpr in every library we build with
    for (std::size_t j = i; j > 0 && runs[j].first_character < runs[j - 1].first_character; --j) {
      std::swap(runs[j], runs[j - 1]);
    }
  }
  return runs;
}

constexpr auto kPairsByCharacter = [] {
  // The pair runs keep their first code as a pair index, so the writer can work back to lead and
  // trail bytes by division.
  std::array<CharacterRun, std::size(kGb18030PairRuns)> runs{};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Gb18030PairRun& run = kGb18030PairRuns[i];
    runs[i] = {run.first_character, PairIndex(run.first_code), run.count};
  }
  return SortedByCharacter(runs);
}();

constexpr auto kFourByteCodesByCharacter = [] {
  constexpr auto& ranges = kGb18030FourByteRanges;
  std::array<CharacterRun, std::size(ranges)> runs{};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // A range gives only its first index; its length runs to the next range's start, and for the
    // last range to kGb18030FourByteBmpCodes. Ranges with no character get count 0, so a lookup
    // never lands in them.
    const std::uint32_t end = i + 1 < runs.size() ? ranges[i + 1].first_index : kGb18030FourByteBmpCodes;
    const bool none = ranges[i].first_character == kNoCharacter;
    runs[i] = {ranges[i].first_character, ranges[i].first_index, none ? 0 : end - ranges[i].first_index};
  }
  return SortedByCharacter(runs);
}();

// The number of the code of `c` in `runs`, or -1 when it has none there.
template <std::size_t N>
std::int64_t IndexOf(const std::array<CharacterRun, N>& runs, char32_t c) {
  // The last run starting at or before `c` is found, so `c - first_character` cannot go below
  // zero. For a run {0x100, 500, 3}, c = 0x102 gives 502 and c = 0x103 gives -1.
  const auto after = std::upper_bound(runs.begin(), runs.end(), c,
                                      [](char32_t value, const CharacterRun& run) { return value < run.first_character; });
  if (after == runs.begin()) return -1;
  const CharacterRun& run = *std::prev(after);
  return c - run.first_character < run.count ? std::int64_t{run.first_index} + (c - run.first_character) : -1;
}

}  // namespace

std::size_t WriteGb18030(char32_t c, char* out) {
  if (const std::int64_t pair = IndexOf(kPairsByCharacter, c); pair >= 0) {
    const auto lead = static_cast<unsigned>(pair / kTrailsPerLead);
    const auto trail = static_cast<unsigned>(pair % kTrailsPerLead);
    out[0] = static_cast<char>(lead);
    // This reverses PairIndex: trail numbers 0 to 62 map to 40 to 7E, and 63 upward map to 80
    // upward, skipping 7F.
    out[1] = static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
    return 2;
  }
  // Characters past the Basic Multilingual Plane need no table: their codes follow one another
  // from 90 30 81 30.
  std::int64_t index = c >= 0x10000 ? std::int64_t{kFirstSupplementaryIndex} + (c - 0x10000)
                                    : IndexOf(kFourByteCodesByCharacter, c);
  if (index < 0) return 0;
  // Digits are written from the last byte back: radix 10 with 0x30 at odd positions, radix 126
  // with 0x81 at even ones. Index 1 gives 81 30 81 31.
  for (std::size_t i = 4; i-- > 0;) {
    const unsigned radix = i % 2 == 1 ? 10 : 126;
    out[i] = static_cast<char>(index % radix + (radix == 10 ? 0x30 : 0x81));
    index /= radix;
  }
  return 4;
}

std::size_t ReadGb18030(const std::uint8_t* s, std::size_t left, char32_t& c) {
  if (left < 2 || !IsIn(s[0], 0x81, 0xFE)) return 0;
  if (IsIn(s[1], 0x30, 0x39)) {
    if (left < 4 || !IsIn(s[2], 0x81, 0xFE) || !IsIn(s[3], 0x30, 0x39)) return 0;
    const std::uint32_t index = FourByteIndex(s);
    if (index < kGb18030FourByteBmpCodes) {
      const auto after = std::upper_bound(
          std::begin(kGb18030FourByteRanges), std::end(kGb18030FourByteRanges), index,
          [](std::uint32_t value, const Gb18030FourByteRange& range) { return value < range.first_index; });
      const Gb18030FourByteRange& range = *std::prev(after);
      if (range.first_character == kNoCharacter) return 0;
      c = range.first_character + (index - range.first_index);
      return 4;
    }
    // This rejects indices between the end of the BMP table and 189000, and those past U+10FFFF.
    if (index < kFirstSupplementaryIndex || index - kFirstSupplementaryIndex >= kSupplementaryCharacters) return 0;
    c = 0x10000 + (index - kFirstSupplementaryIndex);
    return 4;
  }
  // Two-byte trails run from 40 to FE without 7F.
  if (!IsIn(s[1], 0x40, 0xFE) || s[1] == 0x7F) return 0;
  const std::uint32_t index = PairIndex(s[0], s[1]);
  const auto after = std::upper_bound(
      std::begin(kGb18030PairRuns), std::end(kGb18030PairRuns), index,
      [](std::uint32_t value, const Gb18030PairRun& run) { return value < PairIndex(run.first_code); });
  // An index before the first run, or in a gap after the run that precedes it, has no character.
  if (after == std::begin(kGb18030PairRuns)) return 0;
  const Gb18030PairRun& run = *std::prev(after);
  if (index - PairIndex(run.first_code) >= run.count) return 0;
  c = run.first_character + (index - PairIndex(run.first_code));
  return 2;
}

}  // namespace korvel::charset::detail
