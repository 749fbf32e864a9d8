// SPDX-License-Identifier: MIT
// libkorvel's archive scanner (korvel.h) over web archives made by
// hand, one rule a row: which records are read, how an HTTP body is
// de-chunked and decoded, how damage is told; its lines equal korvel-cli's
// for the same file, fed whole or a byte at a time; its statuses.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "../support/child_process.h"
#include "../support/deflated.h"
#include "korvel.h"

namespace korvel {
namespace {

using namespace std::string_literals;
using testing::Deflated;

std::string Record(const std::string& type, const std::string& uri, const std::string& block,
                   const std::string& content_type = "application/http;msgtype=response", long extra_length = 0) {
  return "WARC/1.1\r\nWARC-Type: " + type + "\r\nWARC-Target-URI: " + uri +
         "\r\nWARC-Record-ID: <urn:uuid:" + uri.substr(uri.size() - 1) + ">\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(static_cast<long>(block.size()) + extra_length) + "\r\n\r\n" + block +
         "\r\n\r\n";
}

// Makes an HTTP 200 response with no Content-Length, so its body is the rest of the WARC block.
// Each header passed in must end in its own CRLF, because the text is joined as it stands.
std::string Response(const std::string& headers, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + headers + "Content-Type: text/html\r\n\r\n" + body;
}

// Cuts the body into chunks of `size` bytes, each headed by its length in hex and a chunk
// extension. It ends with a zero chunk and a trailer field, so a de-chunker must pass over both.
// For kPage, 55 bytes, with size 7 this gives seven chunks headed "7;ext=1" and a last one headed
// "6;ext=1". The link at bytes 9 to 19 falls across the second and third chunks.
std::string Chunked(const std::string& body, std::size_t size) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += size) {
    const std::string piece = body.substr(at, size);
    char length[32];
    // %zx writes the length in lowercase hex with no leading zeros. 32 bytes hold any size_t in
    // hex, plus the extension and the CRLF.
    std::snprintf(length, sizeof length, "%zx;ext=1\r\n", piece.size());
    out += length + piece + "\r\n";
  }
  return out + "0\r\nTrailer: x\r\n\r\n";
}


// Compresses at quality 5 in text mode. The output starts at the encoder's worst-case size and is
// cut down to the size the encoder reports back through `size`.
std::string Brotli(const std::string& body) {
  std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                        reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// "abc" as links; "qqdl://YWJj" straddles chunks of 7 bytes.
const std::string kPage = "<a href=\"qqdl://YWJj\">x</a> thunder://QUFhYmNaWg== end\n";

// One rule of the scanner: an input, the page expected for each link, and the start of the first
// damage message.
struct Row {
  const char* name;
  std::string input;
  std::vector<std::string> pages;  // of each link found, in order ("" for none)
  std::string damage;              // the first damage message, or empty
};

// The request and metadata records each hold kPage too. The row that puts them ahead of a resource
// record shows their links are not read: only the resource's two links remain. Each clean row
// expects its target twice, since kPage holds two links.
std::vector<Row> Rows() {
  const std::string request = Record("request", "http://a/q", "GET / HTTP/1.1\r\nHost: a\r\n\r\n" + kPage,
                                     "application/http;msgtype=request");
  const std::string metadata = Record("metadata", "http://a/m", kPage, "application/warc-fields");
  // Damage texts are matched as substrings of the first message only. A record whose chunked body
  // cannot be read gives no links, while after an unknown or broken coding the next record is
  // still read.
  return {
      // Which records: response, resource, conversion; not request, metadata.
      {"a response's body", Record("response", "http://a/1", Response("", kPage)), {"http://a/1", "http://a/1"}, ""},
      {"request and metadata records are passed over", request + metadata + Record("resource", "http://a/2", kPage, "text/html"),
       {"http://a/2", "http://a/2"}, ""},
      {"a conversion record", Record("conversion", "http://a/3", kPage, "text/plain"), {"http://a/3", "http://a/3"}, ""},
      {"a response that is no HTTP message is read whole", Record("response", "dns:a", kPage, "text/dns"),
       {"dns:a", "dns:a"}, ""},
      {"a target in angle brackets", Record("response", "<http://a/4>", Response("", kPage)),
       {"http://a/4", "http://a/4"}, ""},
      // HTTP bodies: de-chunked, decoded.
      {"chunked", Record("response", "http://a/5", Response("Transfer-Encoding: chunked\r\n", Chunked(kPage, 7))),
       {"http://a/5", "http://a/5"}, ""},
      {"gzip, chunked",
       Record("response", "http://a/6",
              Response("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", Chunked(Deflated(kPage, 31), 5))),
       {"http://a/6", "http://a/6"}, ""},
      {"deflate as zlib", Record("response", "http://a/7", Response("Content-Encoding: deflate\r\n", Deflated(kPage, 15))),
       {"http://a/7", "http://a/7"}, ""},
      {"deflate raw", Record("response", "http://a/8", Response("Content-Encoding: deflate\r\n", Deflated(kPage, -15))),
       {"http://a/8", "http://a/8"}, ""},
      {"br", Record("response", "http://a/9", Response("Content-Encoding: br\r\n", Brotli(kPage))),
       {"http://a/9", "http://a/9"}, ""},
      {"headers ended by a lone LF", Record("response", "http://a/a", "HTTP/1.0 200 OK\nX: y\n\n" + kPage),
       {"http://a/a", "http://a/a"}, ""},
      // Damage: told, and the records after it still read.
      {"an unknown coding", Record("response", "http://a/b", Response("Content-Encoding: compress\r\n", kPage)) +
                                Record("resource", "http://a/c", kPage, "text/html"),
       {"http://a/c", "http://a/c"}, "byte offset 0: the record of http://a/b: its body's Content-Encoding 'compress' is not one Korvel reads"},
      {"a body that does not decode",
       Record("response", "http://a/d", Response("Content-Encoding: gzip\r\n", "\x1f\x8b\x08\0\0\0\0\0\0\x03"s + std::string(20, '\xff'))) +
           Record("resource", "http://a/e", kPage, "text/html"),
       {"http://a/e", "http://a/e"}, "byte offset 0: the record of http://a/d: its gzip body does not decode"},
      {"a bad chunk size", Record("response", "http://a/f", Response("Transfer-Encoding: chunked\r\n", "zz\r\n" + kPage)),
       {}, "byte offset 0: the record of http://a/f: a chunk size of its chunked body is no number"},
      {"no WARC record where one should start", Record("resource", "http://a/g", kPage, "text/html") + "junk\r\n\r\n" +
                                                    Record("resource", "http://a/h", kPage, "text/html"),
       {"http://a/g", "http://a/g", "http://a/h", "http://a/h"}, "no WARC record starts here; reading goes on at the next record"},
      {"a record that runs past the end", Record("resource", "http://a/i", kPage, "text/html", 100),
       {"http://a/i", "http://a/i"}, "byte offset 0: a WARC record runs past the end of the input"},
      // Not an archive: one text.
      {"a plain page", kPage, {"", ""}, ""},
  };
}

// What one scan gives: its JSON lines joined, every damage message, and its counts.
struct Scanned {
  std::string lines;
  std::vector<std::string> damage;
  korvel_archive_counts counts{};
};

// Feeds `input` in pieces of `piece` bytes; a piece longer than the input makes a single feed. A
// feed may take less than it is offered, so each piece is fed again from where the last feed
// stopped. The ready lines are drained after every feed and once more after finish. Damage
// messages are read by index once the counts say how many there are.
Scanned Scan(const std::string& input, std::size_t piece, const std::string& name = "in") {
  korvel_archive_scanner* scanner = nullptr;
  EXPECT_EQ(korvel_archive_scanner_new(KORVEL_CHARSET_AUTO, name.data(), name.size(), &scanner), KORVEL_OK);
  Scanned out;
  // Works in two calls. With no buffer, KORVEL_OK means no lines are waiting. Otherwise the first
  // call gives the size needed, and the second fills a string of that size.
  const auto take = [&] {
    std::size_t size = 0;
    const korvel_status status = korvel_archive_scanner_lines(scanner, nullptr, 0, &size);
    if (status == KORVEL_OK) return;
    EXPECT_EQ(status, KORVEL_BUFFER_TOO_SMALL);
    std::string lines(size, '\0');
    EXPECT_EQ(korvel_archive_scanner_lines(scanner, lines.data(), size, &size), KORVEL_OK);
    out.lines += lines;
  };
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::string part = input.substr(at, piece);
    for (std::size_t fed = 0; fed < part.size();) {
      std::size_t taken = 0;
      EXPECT_EQ(korvel_archive_scanner_feed(scanner, part.data() + fed, part.size() - fed, &taken), KORVEL_OK);
      // A feed that takes nothing would leave this loop spinning; the break ends it once the
      // expectation has failed.
      EXPECT_GT(taken, 0u);
      if (taken == 0) break;
      fed += taken;
      take();
    }
  }
  EXPECT_EQ(korvel_archive_scanner_finish(scanner), KORVEL_OK);
  take();
  // The caller sets the struct's size first. The library refuses a size too small for its fields,
  // as the Statuses test shows.
  out.counts.size = sizeof out.counts;
  EXPECT_EQ(korvel_archive_scanner_counts(scanner, &out.counts), KORVEL_OK);
  for (std::size_t i = 0; i < out.counts.damaged; ++i) {
    char message[512];
    std::size_t size = 0;
    // `size` gives the length of the message written into the 512-byte buffer, so only those bytes
    // are kept.
    EXPECT_EQ(korvel_archive_scanner_damage(scanner, i, message, sizeof message, &size), KORVEL_OK);
    out.damage.emplace_back(message, size);
  }
  korvel_archive_scanner_free(scanner);
  return out;
}

std::vector<std::string> PagesOf(const std::string& lines) {
  std::vector<std::string> pages;
  // ++at moves past the match just found, so the next search starts after it.
  for (std::size_t at = 0; (at = lines.find("\"line\":", at)) != std::string::npos; ++at) {
    const std::size_t page = lines.find("\"page\":\"", at);
    const std::size_t end = lines.find('\n', at);
    pages.push_back(page < end ? lines.substr(page + 8, lines.find('"', page + 8) - page - 8) : "");
  }
  return pages;
}

// Each row is scanned whole, then a byte at a time, and both must give the same lines and damage.
// One link is counted for each page expected.
TEST(ArchiveInterface, OneRuleARow) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Scanned whole = Scan(row.input, row.input.size() + 1);
    EXPECT_EQ(PagesOf(whole.lines), row.pages) << whole.lines;
    if (row.damage.empty()) {
      // front() is evaluated only when the expectation fails, that is, only when there is a
      // message to show.
      EXPECT_TRUE(whole.damage.empty()) << whole.damage.front();
    } else {
      ASSERT_FALSE(whole.damage.empty());
      EXPECT_NE(whole.damage.front().find(row.damage), std::string::npos) << whole.damage.front();
    }
    // A byte at a time gives the same.
    const Scanned bytewise = Scan(row.input, 1);
    EXPECT_EQ(bytewise.lines, whole.lines);
    EXPECT_EQ(bytewise.damage, whole.damage);
    // bytes_in counts all input fed, including records passed over and damaged ones.
    EXPECT_EQ(whole.counts.bytes_in, row.input.size());
    EXPECT_EQ(whole.counts.links, row.pages.size());
  }
}

// Joins every archive row that reads without damage and gives two links under a page into one
// file. The library's lines are then checked against korvel-cli --scan --json on that file.
TEST(ArchiveInterface, LinesEqualKorvelCliAndOffsetsCountInTheBody) {
  testing::ScratchFolder scratch;
  std::string archive;
  for (const Row& row : Rows()) {
    if (row.damage.empty() && row.pages.size() == 2 && !row.pages[0].empty()) archive += row.input;
  }
  const std::string path = scratch.Write("archive.warc", archive);
  const testing::ChildResult cli = testing::RunChild(KORVEL_CLI_PATH, {"--scan", "--json", path}, "/dev/null");
  ASSERT_EQ(cli.status, 0) << cli.err;
  // The scanner is named by the file's path, so the "file" field of each line matches
  // korvel-cli's.
  const Scanned scanned = Scan(archive, 4096, path);
  EXPECT_EQ(scanned.lines, cli.out);
  // Each page's links at offsets 9 and 28 of kPage, whatever its encoding.
  EXPECT_NE(scanned.lines.find("\"line\":1,\"offset\":9,\"page\":\"http://a/6\""), std::string::npos) << scanned.lines;
  EXPECT_NE(scanned.lines.find("\"line\":1,\"offset\":28,\"page\":\"http://a/9\""), std::string::npos);
}

// A null out-pointer, a charset one past KORVEL_CHARSET_UTF8, and a null name with a non-zero
// length are refused. A null name of length 0 is taken, and its lines name the file "-".
TEST(ArchiveInterface, Statuses) {
  korvel_archive_scanner* scanner = nullptr;
  EXPECT_EQ(korvel_archive_scanner_new(KORVEL_CHARSET_AUTO, nullptr, 0, nullptr), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_archive_scanner_new(static_cast<korvel_charset>(KORVEL_CHARSET_UTF8 + 1), nullptr, 0, &scanner), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_archive_scanner_new(KORVEL_CHARSET_AUTO, nullptr, 3, &scanner), KORVEL_INVALID_ARGUMENT);
  ASSERT_EQ(korvel_archive_scanner_new(KORVEL_CHARSET_AUTO, nullptr, 0, &scanner), KORVEL_OK);
  std::size_t taken = 0;
  // Null data with a non-zero length is refused, and so is a call with no place to put the count
  // taken.
  EXPECT_EQ(korvel_archive_scanner_feed(scanner, nullptr, 1, &taken), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_archive_scanner_feed(scanner, "x", 1, nullptr), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_archive_scanner_feed(scanner, kPage.data(), kPage.size(), &taken), KORVEL_OK);
  EXPECT_EQ(taken, kPage.size());
  EXPECT_EQ(korvel_archive_scanner_finish(scanner), KORVEL_OK);
  EXPECT_EQ(korvel_archive_scanner_finish(scanner), KORVEL_OK);  // nothing fed since: nothing more made
  std::size_t size = 0;
  char small[4];
  // A 4-byte buffer cannot hold the line, so the call reports the larger size needed and writes
  // nothing.
  EXPECT_EQ(korvel_archive_scanner_lines(scanner, small, sizeof small, &size), KORVEL_BUFFER_TOO_SMALL);
  EXPECT_GT(size, sizeof small);
  std::string lines(size, '\0');
  EXPECT_EQ(korvel_archive_scanner_lines(scanner, lines.data(), size, &size), KORVEL_OK);
  EXPECT_TRUE(lines.starts_with("{\"file\":\"-\",\"line\":1,\"offset\":9,")) << lines;
  EXPECT_EQ(korvel_archive_scanner_lines(scanner, nullptr, 0, &size), KORVEL_OK);  // taken: none left
  EXPECT_EQ(size, 0u);
  // The plain page has no damage, so index 0 names no message.
  EXPECT_EQ(korvel_archive_scanner_damage(scanner, 0, small, sizeof small, &size), KORVEL_INVALID_ARGUMENT);
  // The counts' size is the caller's: one too small for this version's fields is refused, untouched.
  korvel_archive_counts counts{};
  // offsetof(damaged) is a size that stops just before the damaged field. The 77 set in links is
  // the value that must remain after the refusal.
  counts.size = offsetof(korvel_archive_counts, damaged);
  counts.links = 77;
  EXPECT_EQ(korvel_archive_scanner_counts(scanner, &counts), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(counts.links, 77u);
  EXPECT_EQ(korvel_archive_scanner_counts(scanner, nullptr), KORVEL_INVALID_ARGUMENT);
  counts.size = sizeof counts;
  EXPECT_EQ(korvel_archive_scanner_counts(nullptr, &counts), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_archive_scanner_counts(scanner, &counts), KORVEL_OK);
  // The two links of kPage.
  EXPECT_EQ(counts.links, 2u);
  korvel_archive_scanner_free(scanner);
  // Freeing null is accepted.
  korvel_archive_scanner_free(nullptr);
}

// A feed after finish starts a new input: its lines, counts and damage are its own.
TEST(ArchiveInterface, AFeedAfterFinishStartsANewInput) {
  // cut declares 100 bytes more than it holds, so finishing it leaves one damage. whole is a
  // complete record, and it must read on the same scanner just as it does on a new one.
  const std::string cut = Record("resource", "http://a/i", kPage, "text/html", 100);
  const std::string whole = Record("resource", "http://a/j", kPage, "text/html");
  korvel_archive_scanner* scanner = nullptr;
  ASSERT_EQ(korvel_archive_scanner_new(KORVEL_CHARSET_AUTO, "in", 2, &scanner), KORVEL_OK);
  // Feeds one input whole, finishes it, and takes its lines and counts. Both inputs here yield
  // lines, so the first call with no buffer must ask for room.
  const auto scan = [&](const std::string& input) {
    std::size_t taken = 0;
    EXPECT_EQ(korvel_archive_scanner_feed(scanner, input.data(), input.size(), &taken), KORVEL_OK);
    EXPECT_EQ(taken, input.size());
    EXPECT_EQ(korvel_archive_scanner_finish(scanner), KORVEL_OK);
    std::size_t size = 0;
    EXPECT_EQ(korvel_archive_scanner_lines(scanner, nullptr, 0, &size), KORVEL_BUFFER_TOO_SMALL);
    std::string lines(size, '\0');
    EXPECT_EQ(korvel_archive_scanner_lines(scanner, lines.data(), size, &size), KORVEL_OK);
    korvel_archive_counts counts{};
    counts.size = sizeof counts;
    EXPECT_EQ(korvel_archive_scanner_counts(scanner, &counts), KORVEL_OK);
    return std::pair{lines, counts};
  };
  const auto [first, first_counts] = scan(cut);
  EXPECT_EQ(first_counts.damaged, 1u);
  const auto [second, second_counts] = scan(whole);
  // The measure is a new scanner with the same name "in", fed the same record.
  EXPECT_EQ(second, Scan(whole, whole.size(), "in").lines);
  EXPECT_EQ(second_counts.bytes_in, whole.size());
  EXPECT_EQ(second_counts.damaged, 0u);
  EXPECT_EQ(second_counts.links, 2u);
  korvel_archive_scanner_free(scanner);
}

// One feed takes a bounded piece: the rest is the caller's to feed again.
TEST(ArchiveInterface, AFeedTakesABoundedPiece) {
  // 3 << 20 = 3,145,728 spaces with a link after them. One feed takes some of this input but not
  // all of it, and Scan, which feeds the rest again, still finds the link at the end.
  std::string big(3u << 20, ' ');
  big += "qqdl://YWJj";
  korvel_archive_scanner* scanner = nullptr;
  ASSERT_EQ(korvel_archive_scanner_new(KORVEL_CHARSET_AUTO, nullptr, 0, &scanner), KORVEL_OK);
  std::size_t taken = 0;
  EXPECT_EQ(korvel_archive_scanner_feed(scanner, big.data(), big.size(), &taken), KORVEL_OK);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, big.size());
  korvel_archive_scanner_free(scanner);
  EXPECT_NE(Scan(big, big.size()).lines.find("qqdl://YWJj"), std::string::npos);
}

}  // namespace
}  // namespace korvel
