// SPDX-License-Identifier: MIT
#include "auto_charset.h"

#include "charset.h"

namespace korvel::charset {
namespace {

// The scripts whose letters can make up a word in a UTF-8 reading that GBK
// bytes also give: ASCII letters count as Latin.
enum Script : unsigned { kNoLetter = 0, kLatin = 1, kGreek = 2, kCyrillic = 4 };

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The combining marks that Latin, Greek and Cyrillic letters take.
bool IsCombiningMark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// A character of Armenian, Hebrew, Arabic, Syriac, Thaana or N'Ko: scripts
// that the marks above never go with.
bool IsOtherScript(char32_t c) { return c >= 0x531 && c <= 0x7FF; }

Script ScriptOf(char32_t c) {
  if (IsAsciiLetter(c)) return kLatin;
  if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return kLatin;  // not × and ÷
  if (c >= 0x386 && c <= 0x3CE && c != 0x387) return kGreek;
  if (c >= 0x400 && c <= 0x45F) return kCyrillic;
  return kNoLetter;
}

// A run of letters, as the walk meets it.
struct Run {
  unsigned scripts = 0;
  std::size_t letters = 0;
  bool ascii_letter = false;
  bool wide_letter = false;  // a letter from U+0080 up

  // Whether its letters from U+0080 up stand in a word.
  [[nodiscard]] bool InAWord() const {
    if (!wide_letter) return true;
    if (scripts == kLatin) return ascii_letter;
    if (scripts == kGreek || scripts == kCyrillic) return letters >= 2;
    return false;  // scripts mixed in one run
  }
};

// What the UTF-8 reading holds, for the rules in auto_charset.h.
struct Utf8Reading {
  bool beyond_two_bytes = false;  // a character from U+0800 up
  bool c1_control = false;
  bool odd_character = false;     // a character no one would write among Chinese ones
  bool common_gbk_only = true;    // every two-byte sequence is a GB2312 character read as GBK
  bool stray_mark = false;        // a combining mark on no letter, or beside another script's character
};

Utf8Reading Examine(std::string_view utf8) {
  Utf8Reading reading;
  Run run;
  char32_t before = 0;  // the character before, 0 at the start
  const auto end_run = [&] {
    if (!run.InAWord()) reading.odd_character = true;
    run = {};
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    char32_t c = lead;
    if (lead >= 0xE0) {
      reading.beyond_two_bytes = true;
      return reading;
    }
    if (lead >= 0x80) {  // a two-byte sequence: valid UTF-8 was checked before
      const auto trail = static_cast<unsigned char>(utf8[at + 1]);
      c = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
      // GB2312 characters whose bytes are a two-byte UTF-8 sequence are those
      // with a second byte of A1 up.
      if (trail < 0xA1) reading.common_gbk_only = false;
      at += 2;
    } else {
      ++at;
    }
    if ((IsCombiningMark(c) && (ScriptOf(before) == kNoLetter || IsCombiningMark(before))) ||
        (IsOtherScript(c) && IsCombiningMark(before))) {
      reading.stray_mark = true;
    }
    before = c;
    const Script script = ScriptOf(c);
    if (script == kNoLetter) {
      end_run();
      if (c >= 0x80 && c < 0xA0) reading.c1_control = true;
      if (c >= 0xC0) reading.odd_character = true;  // below: ASCII and the Latin-1 signs
      continue;
    }
    run.scripts |= script;
    ++run.letters;
    if (c < 0x80) {
      run.ascii_letter = true;
    } else {
      run.wide_letter = true;
    }
  }
  end_run();
  return reading;
}

}  // namespace

bool AutoReadsAsGbk(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) return true;
  if (IsAscii(bytes)) return false;
  const Utf8Reading utf8 = Examine(bytes);
  if (utf8.beyond_two_bytes) return false;
  // Every two-byte UTF-8 sequence (C2-DF, 80-BF) is a GBK character too, so
  // what is left is valid GBK, and no conversion needs to tell.
  return utf8.c1_control || utf8.stray_mark || (utf8.odd_character && utf8.common_gbk_only);
}

}  // namespace korvel::charset
