// SPDX-License-Identifier: MIT
// What a reading or a conversion noticed that whoever shows its result
// should say: an address cut at a zero byte, bytes that do not convert, a
// link that reads as nothing useful.  Each notice has its message, as
// korvel-cli words its warnings, and a Chinese label for the page, the
// extension and the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

enum class Notice : std::uint8_t {
  kZeroByte,          // the input holds a zero byte; the address ends there
  kNotUtf8,           // count: bytes of typed text that are no UTF-8 went into the link unchanged
  kRepaired,          // the tolerant reader repaired the link (the repairs say what)
  kSeveralLinks,      // count: links in the text; the first was read
  kDecodesToNothing,  // the link is no readable link: it decodes to nothing
  kControlBytes,      // the link is no readable link: it decodes to control bytes
  kMarkersAstray,     // the exact reading: the form's markers are not at the ends of the decoded text
  kLooksCut,          // the link's text ends before its end marker: it looks cut
  kNotGbk,            // count: bytes of a decoded address that GBK cannot write were shown unchanged
  kLineBreak,         // a decoded address holds a line break
  kTooLong,           // count: the byte offset of a found link longer than the longest link; it was skipped
};
inline constexpr int kNoticeCount = 11;

struct Note {
  Notice notice;
  std::uint64_t count = 0;  // what the notice counts, where it counts anything
  // The exact reader gave this result; the tolerant one may read the link
  // (said with the notices of a link that reads as nothing useful).
  bool tolerant_may_help = false;
  friend bool operator==(const Note&, const Note&) = default;
};

// A short name for programs ("zero-byte", "looks-cut" …).
[[nodiscard]] std::string_view NameOf(Notice notice);

// The message, as korvel-cli's warnings put it after "warning: PLACE: ".
// `repair_names` fills kRepaired's ("repaired: trimmed, scheme-case").
[[nodiscard]] std::string MessageOf(const Note& note, std::string_view repair_names = {});

// A short Chinese label of the notice, for people.
[[nodiscard]] std::string_view ChineseLabelOf(Notice notice);

// Whether the notice says that the link read as nothing useful.
[[nodiscard]] constexpr bool SaysUnreadable(Notice notice) {
  return notice == Notice::kDecodesToNothing || notice == Notice::kControlBytes ||
         notice == Notice::kMarkersAstray || notice == Notice::kLooksCut;
}

}  // namespace korvel
