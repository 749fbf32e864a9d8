// SPDX-License-Identifier: MIT
#include "link_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace std::string_literals;

// One link as the test records it: its text copied into a std::string, its byte offset from the
// start of the whole input, and its line counted from 1; the defaulted == lets whole vectors of
// them be compared with EXPECT_EQ.
struct Found {
  std::string text;
  std::uint64_t offset;
  std::uint64_t line;
  friend bool operator==(const Found&, const Found&) = default;
};

// GoogleTest finds this PrintTo beside Found and uses it to print expected and actual links in
// failure messages.
void PrintTo(const Found& found, std::ostream* os) {
  *os << "{\"" << found.text << "\" at " << found.offset << ", line " << found.line << "}";
}

// Scans `text` given in chunks of `chunk` bytes (0: all at once).
std::vector<Found> Scan(const std::string& text, std::size_t chunk = 0, std::size_t buffer = 64) {
  // The buffer size goes straight to the scanner's constructor; rows use the default 64 bytes
  // unless a test passes a smaller one.
  LinkScanner scanner(buffer);
  std::vector<Found> found;
  // Links are collected in the order the scanner reports them, which the expected vectors must
  // match.
  const LinkScanner::Found collect = [&](const LinkScanner::Link& link) {
    found.push_back({std::string(link.text), link.offset, link.line});
  };
  // Chunk 0 stands for the whole text in one call; taking at least 1 keeps the loop's step above
  // zero.
  if (chunk == 0) chunk = std::max<std::size_t>(text.size(), 1);
  // substr clips the last chunk, so 10 bytes cut by 3 are fed as 3, 3, 3 and 1.
  for (std::size_t at = 0; at < text.size(); at += chunk) scanner.Scan(text.substr(at, chunk), collect);
  // Finish follows the last chunk; a link that runs to the very end of the input, as in "a link
  // cut off by the end", has no later byte to end it.
  scanner.Finish(collect);
  return found;
}

// One case: its name, the input, and every link expected in order.
struct Row {
  const char* name;
  std::string text;
  std::vector<Found> links;
};

const Row kRows[] = {
    // Where links stand.
    {"an attribute", "<a href=\"thunder://QUFhYmNaWg==\">x</a>", {{"thunder://QUFhYmNaWg==", 9, 1}}},
    {"text between Chinese characters", "\xE4\xB8\x8B\xE8\xBD\xBD\xEF\xBC\x9Aqqdl://YWJj\xE3\x80\x82",
     {{"qqdl://YWJj", 9, 1}}},
    {"a script string with a FlashGet tail", "var u='flashget://W0ZMQVNIR0VUXQ==&abc123';",
     {{"flashget://W0ZMQVNIR0VUXQ==&abc123", 7, 1}}},
    {"a JSON blob", "{\"a\":\"qqdl://YWJj\",\"b\":[\"Thunder://QUFh\"]}",
     {{"qqdl://YWJj", 6, 1}, {"Thunder://QUFh", 25, 1}}},
    {"line numbers", "a\nb\r\n\nthunder://QUFh\nx qqdl://YWJj", {{"thunder://QUFh", 6, 4}, {"qqdl://YWJj", 23, 5}}},
    {"any case", "FLASHGET://YWJj QqDl://YWJj", {{"FLASHGET://YWJj", 0, 1}, {"QqDl://YWJj", 16, 1}}},
    // After a double-byte character whose second byte is a letter: GBK
    // "下載" (CF C2 DD 64) and "載" alone, Big5 "迅雷" (A8 B3 B9 70).
    {"after GBK 下載", "\xCF\xC2\xDD" "dthunder://QUFh", {{"thunder://QUFh", 4, 1}}},
    {"after GBK 載 alone", "\xDD" "dqqdl://YWJj", {{"qqdl://YWJj", 2, 1}}},
    {"after Big5 迅雷", "<p>\xA8\xB3\xB9pthunder://QUFh</p>", {{"thunder://QUFh", 7, 1}}},
    {"a letter after a whole GBK character", "\xD6\xD0xthunder://QUFh", {}},
    {"a letter after a UTF-8 character", "\xE4\xB8\xAD" "xthunder://QUFh \xC3\xA9xqqdl://YWJj", {}},
    {"a digit is no second byte", "\xDD" "3thunder://QUFh", {}},
    // After a GB18030 four-byte character (94 39 FC 36, which Korvel writes
    // for characters GBK lacks), whose last byte is a digit.
    {"after a GB18030 four-byte character", "\x94\x39\xFC\x36thunder://QUFh", {{"thunder://QUFh", 4, 1}}},
    {"after two of them", "\x81\x30\x81\x30\x94\x39\xFC\x36qqdl://YWJj", {{"qqdl://YWJj", 8, 1}}},
    {"after a whole GBK character and the digits' look-alike", "\xD6\xD0\x94\x39\xFC\x36" "1thunder://QUFh", {}},
    {"a digit glued to a scheme", "see 1thunder://QUFh x9qqdl://YWJj", {}},
    {"a lead byte taken by a character before", "\xB0\x94\x39\xFC\x36thunder://QUFh", {}},
    {"a letter of a percent escape", "?a=1&u%3Dthunder://QUFh", {{"thunder://QUFh", 9, 1}}},
    {"a link's run ends in an escape, then a scheme", "flashget://YWJj%2dthunder://QUFh",
     {{"flashget://YWJj%2d", 0, 1}, {"thunder://QUFh", 18, 1}}},
    {"a link's run ends in a letter, then a scheme", "flashget://YWJjthunder://QUFh", {{"flashget://YWJjthunder", 0, 1}}},
    // "://" escaped, as JSON and other URLs write it.
    {"JSON with escaped slashes", "{\"u\":\"thunder:\\/\\/QUFh\\/YmNaWg==\"}", {{"thunder:\\/\\/QUFh\\/YmNaWg==", 6, 1}}},
    {"JSON with \\u escapes", "[\"qqdl:\\u002F\\u002fYWJj\\u003D\\u0022\"]",
     {{"qqdl:\\u002F\\u002fYWJj\\u003D", 2, 1}}},
    {"percent-encoded in a query", "href=\"/go?u=thunder%3A%2F%2FQUFhYmNaWg%3D%3D&amp;x=1\"",
     {{"thunder%3A%2F%2FQUFhYmNaWg%3D%3D", 12, 1}}},
    {"percent-encoded in lower case", "u=qqdl%3a%2f%2fYWJj", {{"qqdl%3a%2f%2fYWJj", 2, 1}}},
    {"half an escaped separator", "thunder:\\/QUFh thunder%3A%2FQUFh thunder:\\u002F/QUFh", {}},
    // What a link runs over, and what ends it.
    {"URL-safe characters and padding", "(qqdl://a-b_c==)", {{"qqdl://a-b_c==", 1, 1}}},
    {"references that stand for Base64 characters", "href=\"thunder://QUFhYmNaWg&#61;&#x3D;\"",
     {{"thunder://QUFhYmNaWg&#61;&#x3D;", 6, 1}}},
    {"&amp; starts a FlashGet tail", "\"flashget://YWJj&amp;abc123&amp;x\"", {{"flashget://YWJj&amp;abc123", 1, 1}}},
    {"%26 starts a FlashGet tail", "flashget://YWJj%26r1 x", {{"flashget://YWJj%26r1", 0, 1}}},
    {"'&' with no letter after it ends a FlashGet link", "flashget://YWJj&=1", {{"flashget://YWJj", 0, 1}}},
    {"'&' ends a Thunder link", "thunder://QUFh&ref1", {{"thunder://QUFh", 0, 1}}},
    {"&quot; ends a link", "{&quot;u&quot;:&quot;thunder://QUFh&quot;}", {{"thunder://QUFh", 21, 1}}},
    {"percent escapes of Base64 characters", "thunder://QUFhYmNaWg%3D%3d%20x", {{"thunder://QUFhYmNaWg%3D%3d", 0, 1}}},
    {"a blank ends a link", "thunder://QUFh YmNa", {{"thunder://QUFh", 0, 1}}},
    {"a trailing slash stays with the link", "thunder://QUFh=/ x", {{"thunder://QUFh=/", 0, 1}}},
    {"a link cut off by the end", "see thunder://QUFhYm", {{"thunder://QUFhYm", 4, 1}}},
    {"a reference cut off by the end", "thunder://QUFh&#6", {{"thunder://QUFh", 0, 1}}},
    // Two links with nothing between them.
    {"after padding", "thunder://QUFhYmNaWg==thunder://YWJj",
     {{"thunder://QUFhYmNaWg==", 0, 1}, {"thunder://YWJj", 22, 1}}},
    {"after a slash", "qqdl://YWJj/qqdl://YWJj", {{"qqdl://YWJj/", 0, 1}, {"qqdl://YWJj", 12, 1}}},
    // Distractors.
    {"no links", "thunderbird://x xthunder://QUFh thunder:/x thunder: // mythunder://QUFh 3qqdl://YWJj", {}},
    {"a scheme with nothing after it", "thunder:// qqdl://\"", {}},
    {"a scheme at the very end", "text thunder:", {}},
    {"zero bytes and high bytes around a link", "\0\xFFqqdl://YWJj\0"s, {{"qqdl://YWJj", 2, 1}}},
};

// Each row is scanned in one piece with the default buffer.
TEST(LinkScannerTest, FindsEveryLink) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Scan(row.text), row.links);
  }
}

// A link may straddle chunks anywhere: every way of cutting the input gives
// the same links.
TEST(LinkScannerTest, ChunksDoNotMatter) {
  // All rows joined into one input, each followed by a newline, with their expected links moved to
  // match.
  std::string text;
  std::vector<Found> expected;
  for (const Row& row : kRows) {
    for (Found link : row.links) {
      // A row's links move by the bytes of all rows before it.
      link.offset += text.size();
      link.line += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
      expected.push_back(link);
    }
    text += row.text + "\n";
  }
  // The joined input is checked whole first, so a later failure can only come from how it is cut.
  ASSERT_EQ(Scan(text), expected);
  // Cuts of 1 and small primes fall at every position inside schemes, escapes and references, and
  // the 8-byte buffer is shorter than most links, so links straddle both chunks and buffer
  // refills.
  for (const std::size_t chunk : {1, 2, 3, 5, 7, 11, 64, 100}) {
    SCOPED_TRACE(chunk);
    ASSERT_EQ(Scan(text, chunk, 8), expected);
  }
}

// A link longer than the longest is reported by its offset alone, the scan
// goes on after it, and the buffer never grows past the longest link.
TEST(LinkScannerTest, ALinkTooLongIsSkipped) {
  // Passed as the scanner's second constructor argument, the link-length limit.
  constexpr std::size_t kLongest = 1000;
  // The link is 10 prefix bytes plus 8000 payload bytes, far past the limit.
  std::string text = "<p>thunder://";
  for (int i = 0; i < 2000; ++i) text += "QUFh";
  text += "</p>\nqqdl://YWJj";
  // A fresh scanner for each cutting: 7 bytes, 64 bytes and the whole text.
  for (const std::size_t chunk : {std::size_t{7}, std::size_t{64}, text.size()}) {
    SCOPED_TRACE(chunk);
    LinkScanner scanner(64, kLongest);
    std::vector<std::pair<Found, bool>> found;
    const LinkScanner::Found collect = [&](const LinkScanner::Link& link) {
      // too_long is recorded beside each link so both reports can be checked.
      found.push_back({{std::string(link.text), link.offset, link.line}, link.too_long});
    };
    for (std::size_t at = 0; at < text.size(); at += chunk) scanner.Scan(text.substr(at, chunk), collect);
    scanner.Finish(collect);
    ASSERT_EQ(found.size(), 2u);
    // The over-long link keeps only its scheme as text, with its offset and line, and is flagged.
    EXPECT_EQ(found[0], std::pair(Found{"thunder://", 3, 1}, true));
    EXPECT_EQ(found[1], std::pair(Found{"qqdl://YWJj", text.size() - 11, 2}, false));
    // The bound allows the limit plus twice the 64-byte buffer, though the link was 8010 bytes.
    EXPECT_LE(scanner.capacity(), kLongest + 64 + 64);
  }
}

// Memory holds the fixed buffer and the longest link, not the input.
TEST(LinkScannerTest, MemoryIsTheBufferPlusTheLongestLink) {
  constexpr std::size_t kBuffer = 4096;
  std::string page;
  // Each line holds one qqdl link, 2000 per page.
  for (int i = 0; i < 2000; ++i) page += "<p>text " + std::to_string(i) + " <a href=\"qqdl://YWJj\">a</a></p>\n";
  std::string long_link = "thunder://";
  // 10 prefix bytes plus 400000 payload bytes.
  for (int i = 0; i < 100000; ++i) long_link += "QUFh";
  // The quote ends the long link; the two pages give 4000 links and the long one makes 4001.
  const std::string text = page + long_link + "\"" + page;

  LinkScanner scanner(kBuffer);
  std::size_t links = 0, longest = 0;
  const LinkScanner::Found count = [&](const LinkScanner::Link& link) {
    ++links;
    longest = std::max(longest, link.text.size());
  };
  // 1000-byte chunks, so the long link spans hundreds of Scan calls.
  for (std::size_t at = 0; at < text.size(); at += 1000) scanner.Scan(text.substr(at, 1000), count);
  scanner.Finish(count);
  EXPECT_EQ(links, 4001u);
  EXPECT_EQ(longest, long_link.size());
  // The bound is twice the long link plus the buffer.
  EXPECT_LE(scanner.capacity(), 2 * (long_link.size() + kBuffer));
}

}  // namespace
}  // namespace korvel
