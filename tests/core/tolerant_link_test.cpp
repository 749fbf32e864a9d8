// SPDX-License-Identifier: MIT
#include "tolerant_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base64.h"
#include "link.h"

namespace korvel {
namespace {

using namespace std::string_literals;
using tolerant::Repair;

std::string LinkOf(const std::string& address, LinkScheme scheme) {
  std::string link;
  AppendLink(address, scheme, link);
  return link;
}

// A link of `address` inside `depth` qqdl links.
std::string Nested(std::string address, int depth) {
  for (int i = 0; i < depth; ++i) address = LinkOf(address, kQqWhirlwind);
  return address;
}

struct Row {
  const char* rule;
  std::string found;
  std::string address;
  std::vector<Repair> repairs;
  std::optional<std::string> exact;  // the exact reader's result, where it differs
  std::size_t links_in_text = 0;
};

// Links made with Python's base64 module, or by AppendLink where built here.
const Row kRows[] = {
    // 1. Blanks, quotes and one pair of < > around the link are trimmed.
    {"blanks and ASCII quotes", " \t\"thunder://QUFhYmNaWg==\"\r\n", "abc", {Repair::kTrimmed},
     " \t\"thunder://QUFhYmNaWg==\"\r\n"},
    {"angle brackets", "<thunder://QUFhYmNaWg==>", "abc", {Repair::kTrimmed}, "<thunder://QUFhYmNaWg==>"},
    {"full-width quotes and blank in UTF-8", "\u3000\u201Cthunder://QUFhYmNaWg==\u201D", "abc", {Repair::kTrimmed},
     "\u3000\u201Cthunder://QUFhYmNaWg==\u201D"},
    {"corner brackets in GBK", "\xA1\xB8qqdl://YWJj\xA1\xB9", "abc", {Repair::kTrimmed},
     "\xA1\xB8qqdl://YWJj\xA1\xB9"},
    {"a plain address is only trimmed", " 'http://a.b/c&amp;d%20e.zip' ", "http://a.b/c&amp;d%20e.zip",
     {Repair::kTrimmed}, " 'http://a.b/c&amp;d%20e.zip' "},
    {"a plain address", "http://a.b/c&amp;d%20e.zip", "http://a.b/c&amp;d%20e.zip", {}, std::nullopt},
    // 2. The scheme in any case.
    {"scheme in capitals", "Thunder://QUFhYmNaWg==", "abc", {Repair::kSchemeCase}, "Thunder://QUFhYmNaWg=="},
    {"qqdl in capitals", "QQDL://YWJj", "abc", {Repair::kSchemeCase}, "QQDL://YWJj"},
    // 2. A link in the text around it, as pasted from a post.
    {"in parentheses", "(thunder://QUFhYmNaWg==)", "abc", {Repair::kLinkInText}, "(thunder://QUFhYmNaWg==)", 1},
    {"in full-width parentheses", "\uFF08thunder://QUFhYmNaWg==\uFF09", "abc", {Repair::kLinkInText},
     "\uFF08thunder://QUFhYmNaWg==\uFF09", 1},
    {"in lenticular brackets", "\u3010thunder://QUFhYmNaWg==\u3011", "abc", {Repair::kLinkInText},
     "\u3010thunder://QUFhYmNaWg==\u3011", 1},
    {"in corner brackets with a word before", "\u4E0B\u8F7D\u300Cqqdl://YWJj\u300D", "abc", {Repair::kLinkInText},
     "\u4E0B\u8F7D\u300Cqqdl://YWJj\u300D", 1},
    {"after a full-width colon", "\u94FE\u63A5\uFF1Athunder://QUFhYmNaWg==", "abc", {Repair::kLinkInText},
     "\u94FE\u63A5\uFF1Athunder://QUFhYmNaWg==", 1},
    {"after a GBK full-width colon", "\xC1\xB4\xBD\xD3\xA3\xBAthunder://QUFhYmNaWg==", "abc", {Repair::kLinkInText},
     "\xC1\xB4\xBD\xD3\xA3\xBAthunder://QUFhYmNaWg==", 1},
    {"between a label and a code, trimmed first", " \u4E0B\u8F7D\u5730\u5740: Thunder://QUFhYmNaWg \u63D0\u53D6\u7801 1234 ",
     "abc", {Repair::kLinkInText, Repair::kSchemeCase, Repair::kMissingPadding},
     " \u4E0B\u8F7D\u5730\u5740: Thunder://QUFhYmNaWg \u63D0\u53D6\u7801 1234 ", 1},
    {"several links: the first is read", "a qqdl://YWJj b qqdl://ZGVm", "abc", {Repair::kLinkInText},
     "a qqdl://YWJj b qqdl://ZGVm", 2},
    {"an address with no link in it", "http://a.b/thunder://", "http://a.b/thunder://", {}, std::nullopt},
    // 3. HTML character references.
    {"numeric references", "thunder://QUFhYmNaWg&#61;&#x3D;", "abc", {Repair::kHtmlReferences},
     "abcZZ\t\x9A\xEB^\xDA"},
    {"&amp; before a FlashGet referrer", "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=&amp;abc123", "abc",
     {Repair::kHtmlReferences, Repair::kReferrerTail}, "abc[FLASHGET]"},
    // 4. Percent-encoding.
    {"percent-encoded padding", "thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D", "http://a.b/c.zip",
     {Repair::kPercentEncoding}, "http://a.b/c.zipZZ%"},
    {"percent-encoded + and /", "qqdl://aHR0cDovL2EuYi8%2FPz8%3d", "http://a.b/???", {Repair::kPercentEncoding},
     "http://a.b/%\xD8S\xF3"},
    // 5. The FlashGet referrer tail.
    {"referrer tail", "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd&abc123", "http://a.b/c.zip",
     {Repair::kReferrerTail}, "http://a.b/c.zip[FLASH"},
    // 6. Blanks and line breaks inside.
    {"line breaks and blanks inside", "thunder://QUFh\r\nYmNa\n Wg==", "abc", {Repair::kBlanksInside}, "abcZ"},
    {"full-width space inside", "qqdl://YW\xE3\x80\x80Jj", "abc", {Repair::kBlanksInside}, "ax"},
    // 7. A trailing slash.
    {"slash after padding", "thunder://QUFodHRwOi8vYS5iL2MuemlwWlo=/", "http://a.b/c.zip", {Repair::kTrailingSlash},
     "http://a.b/c.zipZZ"},
    {"slash one over whole groups", "qqdl://YWJj/", "abc", {Repair::kTrailingSlash}, "abc\xFC"},
    {"a slash that is Base64 stays", "qqdl://aHR0cDovL2EuYi8/Pz8=", "http://a.b/???", {}, std::nullopt},
    {"no padding and a slash, Thunder", "thunder://QUFhYmNaWg/", "abc", {Repair::kTrailingSlash, Repair::kMissingPadding},
     "abcZZ"},
    {"no padding and a slash, qqdl", "qqdl://YWJjZA/", "abcd", {Repair::kTrailingSlash, Repair::kMissingPadding},
     "abcd\x0F\xC0"},
    {"no padding and a slash ending a group: the markers tell", "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0/", "abc",
     {Repair::kTrailingSlash, Repair::kMissingPadding}, "abc["},
    {"the same in a Thunder link", "thunder://QUFhWlo/", "a", {Repair::kTrailingSlash, Repair::kMissingPadding}, "aZ"},
    {"a canonical qqdl link ending in a slash stays", "qqdl://YWI/", "ab?", {}, std::nullopt},
    {"a slash ending a group stays where the markers tell nothing", "thunder://YWI/", "ab?", {Repair::kMarkersMissing},
     ""},
    // 8. The URL-safe alphabet.
    {"URL-safe alphabet", "thunder://QUFodHRwOi8vYS5iLz8_P1pa", "http://a.b/???", {Repair::kUrlSafeAlphabet},
     "http://a.b/?_?"},
    // 9. The Base64 text: padding, a stray last character, what follows.
    {"missing padding, 4n+2", "thunder://QUFhYmNaWg", "abc", {Repair::kMissingPadding}, std::nullopt},
    {"missing padding, 4n+3", "qqdl://YWI", "ab", {Repair::kMissingPadding}, std::nullopt},
    {"extra padding", "qqdl://YWJj==", "abc", {Repair::kExtraPadding}, "ab"},
    {"a stray last character", "qqdl://YWJjZ", "abc", {Repair::kStrayCharacter}, "abcd"},
    {"junk after the Base64 text", "thunder://QUFhYmNaWg==\xEF\xBC\x8C", "abc", {Repair::kJunkAfterBase64}, "abcZ"},
    {"an '&' tail on a Thunder link is junk", "thunder://QUFhYmNaWg==&ref=1", "abc", {Repair::kJunkAfterBase64},
     "abcZZ\x0F" "Z"},
    // 10. The markers are checked.
    {"Thunder markers missing", "thunder://YWJjZGVm", "abcdef", {Repair::kMarkersMissing}, "cd"},
    {"FlashGet markers missing", "flashget://YWJj", "abc", {Repair::kMarkersMissing}, ""},
    {"only the end marker missing", "thunder://QUFhYmM=", "abc", {Repair::kEndMarkerMissing}, "a"},
    {"a Thunder link missing only its ZZ", "thunder://QUFodHRwOi8vYS5iL2Muemlw", "http://a.b/c.zip",
     {Repair::kEndMarkerMissing}, "http://a.b/c.z"},
    {"a FlashGet link missing its end marker", "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXA=", "http://a.b/c.zip",
     {Repair::kEndMarkerMissing}, "http:/"},
    {"only the start marker missing: all is kept", "thunder://aHR0cDovL2EuYi9jLnppcFpa", "http://a.b/c.zipZZ",
     {Repair::kMarkersMissing}, "tp://a.b/c.zip"},
    {"an address made of marker bytes keeps them", "thunder://QUFBQXhaWlpa", "AAxZZ", {}, std::nullopt},
    {"a prefix alone", "thunder://", "", {Repair::kMarkersMissing}, std::nullopt},
    // 11. A zero byte ends the address, after the markers came off.
    {"zero byte in a qqdl address", "qqdl://YQBi", "a", {Repair::kZeroByte}, std::nullopt},
    {"zero byte in a Thunder address", "thunder://QUFhAGJaWg==", "a", {Repair::kZeroByte}, ""},
    // 12. Nested links.
    {"thunder of flashget of an address",
     "thunder://QUFmbGFzaGdldDovL1cwWk1RVk5JUjBWVVhXaDBkSEE2THk5aExtSXZZeTU2YVhCYlJreEJVMGhIUlZSZFpa",
     "http://a.b/c.zip", {Repair::kNestedLink}, "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd"},
    {"eight levels", Nested("abc", 8), "abc", {Repair::kNestedLink}, Nested("abc", 7)},
    {"nine levels stop at eight", Nested("abc", 9), Nested("abc", 1),
     {Repair::kNestedLink, Repair::kNestingTooDeep}, Nested("abc", 8)},
    {"an inner link in capitals", "qqdl://VGh1bmRlcjovL1FVRmhZbU5hV2c9PQ==", "abc",
     {Repair::kSchemeCase, Repair::kNestedLink}, "Thunder://QUFhYmNaWg=="},
    // Chinese addresses come back as their bytes.
    {"a GBK address", "thunder://QUFodHRwOi8vwP3X0y5jbi/OxLz+LnppcFpa", "http://\xC0\xFD\xD7\xD3.cn/\xCE\xC4\xBC\xFE.zip",
     {}, std::nullopt},
};

TEST(TolerantReaderTest, EachRule) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.rule);
    const tolerant::Reading reading = tolerant::ReadTolerantly(row.found);
    EXPECT_EQ(reading.address, row.address);
    EXPECT_EQ(reading.repairs.List(), row.repairs) << reading.repairs.Names();
    EXPECT_EQ(NormaliseLink(Text(row.found)).view(), row.exact.value_or(row.address));
    EXPECT_EQ(reading.links_in_text, row.links_in_text);
  }
}

// On every canonical link whose address is no link and holds no zero byte,
// the tolerant reader gives the exact reader's result and repairs nothing,
// whatever bytes the address holds (marker bytes at its ends included).
TEST(TolerantReaderTest, CanonicalLinksReadAsTheExactReaderReadsThem) {
  std::mt19937 random(29);
  const std::string pieces[] = {"AA", "ZZ", "[FLASHGET]", "http://", "&amp;", "%3D", "=", "/", " ", "\xA1\xA1"};
  tolerant::TolerantReader reader;  // one reader for all: its buffers are reused
  tolerant::Reading reading;
  for (int i = 0; i < 3000; ++i) {
    std::string address;
    const std::size_t parts = random() % 6;
    for (std::size_t j = 0; j < parts; ++j) {
      if (random() % 2 == 0) {
        address += pieces[random() % std::size(pieces)];
      } else {
        address.push_back(static_cast<char>(1 + random() % 255));
      }
    }
    if (tolerant::StartsLikeALink(address)) continue;
    for (const LinkScheme scheme : {kFlashGet, kQqWhirlwind, kThunder}) {
      const std::string link = LinkOf(address, scheme);
      SCOPED_TRACE(link);
      reader.Read(link, reading);
      ASSERT_EQ(reading.address, NormaliseLink(Text(link)).view());
      ASSERT_EQ(reading.address, address);
      ASSERT_TRUE(reading.repairs.empty()) << reading.repairs.Names();
      ASSERT_EQ(reading.links, 1);
    }
  }
}

// A link damaged as pages, posts and chats damage links.
struct Damaged {
  std::string text;
  bool undone = true;  // whether the reader can give back the address
};

std::string WithoutPadding(const std::string& payload) { return payload.substr(0, payload.find('=')); }

std::string Replaced(const std::string& text, char from, const std::string& to) {
  std::string out;
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Damaged Damage(const std::string& address, LinkScheme scheme, std::mt19937& random) {
  const LinkForm& form = *FormOf(scheme);
  Damaged damaged;
  // The markers: both, or the end marker left off, or both left off.
  std::string wrapped = std::string(form.head) + address + std::string(form.tail);
  const unsigned markers = form.head.empty() ? 0 : random() % 4;
  if (markers == 1) wrapped = std::string(form.head) + address;
  if (markers == 2) wrapped = address;
  // Without its end marker, an address that ends in it, or in it and one
  // more character (whose group may end in a '/' that reads as an added
  // one), reads as a whole link.
  if (markers == 1 && address.find(form.tail, address.size() - std::min(address.size(), form.tail.size() + 1)) !=
                          std::string::npos) {
    damaged.undone = false;
  }
  std::string payload = base64::Encode(wrapped);
  // The payload.
  const std::string stripped = WithoutPadding(payload);
  switch (random() % 11) {
    case 0: break;
    case 1: payload = stripped; break;
    case 2: payload += "/"; break;
    case 3:
      payload = stripped + "/";
      // A slash that ends a whole group is Base64, unless both markers show otherwise.
      if (stripped.size() % 4 == 3 && (form.head.empty() || markers != 0)) damaged.undone = false;
      break;
    case 4: {
      const char* const kBlanks[] = {" ", "\r\n", "\t", "\u3000"};
      std::string blanked;
      for (const char c : payload) {
        if (random() % 8 == 0) blanked += kBlanks[random() % 4];
        blanked.push_back(c);
      }
      payload = blanked + (random() % 4 == 0 ? "\r\n" : "");
      break;
    }
    case 5: payload = Replaced(Replaced(Replaced(payload, '=', "%3D"), '+', "%2B"), '/', "%2F"); break;
    case 6: payload = Replaced(payload, '=', "&#61;"); break;
    case 7: payload = Replaced(Replaced(payload, '+', "-"), '/', "_"); break;
    case 8: payload += random() % 2 == 0 ? "\uFF0C" : "&ref=1"; break;
    case 9: payload.resize(payload.size() - std::min<std::size_t>(payload.size(), 1 + random() % 6)); damaged.undone = false; break;
    case 10: payload = stripped + "=="; break;
  }
  // Around the link.
  std::string prefix(form.prefix);
  const bool blanks_inside = payload.find_first_of(" \r\n\t\xE3") != std::string::npos;
  switch (random() % 6) {
    case 0: damaged.text = prefix + payload; break;
    case 1:
      for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      damaged.text = prefix + payload;
      break;
    case 2: damaged.text = "\u201C" + prefix + payload + "\u201D "; break;
    case 3: damaged.text = "<" + prefix + payload + ">"; break;
    default: {
      const std::pair<const char*, const char*> kTexts[] = {
          {"(", ")"}, {"\uFF08", "\uFF09"}, {"\u3010", "\u3011"}, {"\u300C", "\u300D"},
          {"\u94FE\u63A5\uFF1A", ""}, {"\u4E0B\u8F7D\u5730\u5740: ", " \u63D0\u53D6\u7801 1234"}};
      const auto& [before, after] = kTexts[random() % std::size(kTexts)];
      damaged.text = before + prefix + payload + after;
      if (blanks_inside) damaged.undone = false;  // a blank ends a link in text
    }
  }
  return damaged;
}

// Whatever the damage, the tolerant result is the exact reader's, or a
// repair is named; and where the damage is one the reader undoes, the result
// is the address.  Addresses are random bytes, or addresses of the usual
// shape (with GBK and UTF-8 Chinese in them) for the second part.
TEST(TolerantReaderTest, DamagedLinksNameEveryChange) {
  std::mt19937 random(31);
  const std::string pieces[] = {"a", "Z", "/", ".", "-", "_", "0", "=", "?", "&", "%20", "\xD6\xA7", "\xE4\xB8\xAD", "AA", "ZZ"};
  tolerant::TolerantReader reader;
  tolerant::Reading reading;
  for (int i = 0; i < 20000; ++i) {
    const bool usual = random() % 2 == 0;
    std::string address = usual ? "http://a.example/" : "";
    for (std::size_t parts = random() % 12; parts > 0; --parts) {
      if (usual) {
        address += pieces[random() % std::size(pieces)];
      } else {
        address.push_back(static_cast<char>(1 + random() % 255));
      }
    }
    if (tolerant::StartsLikeALink(address)) continue;
    const LinkScheme scheme = std::array{kFlashGet, kQqWhirlwind, kThunder}[random() % 3];
    const Damaged damaged = Damage(address, scheme, random);
    SCOPED_TRACE(damaged.text);
    reader.Read(damaged.text, reading);
    if (reading.repairs.empty()) {
      ASSERT_EQ(reading.address, NormaliseLink(Text(damaged.text)).view());
    }
    if (usual && damaged.undone) {
      ASSERT_EQ(reading.address, address) << reading.repairs.Names();
    }
  }
}

TEST(TolerantReaderTest, RepairsHaveNames) {
  tolerant::Repairs repairs;
  repairs.Add(Repair::kReferrerTail);
  repairs.Add(Repair::kTrimmed);
  EXPECT_EQ(repairs.Names(), "trimmed, referrer-tail");
  std::set<std::string_view> names;
  for (int i = 0; i < tolerant::kRepairCount; ++i) {
    const std::string_view name = tolerant::NameOf(static_cast<Repair>(i));
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << "two repairs are named " << name;
  }
}

// A run of a million Base64 characters after a scheme is read like any
// other: here "YWJj" repeated, with no markers, gives "abc" repeated.
TEST(TolerantReaderTest, MillionCharacterLink) {
  std::string link = "thunder://";
  for (int i = 0; i < 250000; ++i) link += "YWJj";
  const tolerant::Reading reading = tolerant::ReadTolerantly(link);
  ASSERT_EQ(reading.address.size(), 750000u);
  EXPECT_EQ(reading.address.substr(0, 6), "abcabc");
  EXPECT_EQ(reading.repairs.List(), std::vector<Repair>{Repair::kMarkersMissing});
}

}  // namespace
}  // namespace korvel
