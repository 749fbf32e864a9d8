// SPDX-License-Identifier: MIT
#include "tolerant_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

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
    {"only one marker there", "thunder://QUFhYmM=", "AAabc", {Repair::kMarkersMissing}, "a"},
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
