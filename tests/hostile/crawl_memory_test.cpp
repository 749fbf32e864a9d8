// SPDX-License-Identifier: MIT
// Scanning crawls holds the 64 MiB link cap plus a fixed amount per job,
// whatever the files' sizes: under a cap on its address space, korvel-cli
// scans two web archives at once whose pages are many times the cap, one
// holding a link longer than the longest link.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "../support/child_process.h"
#include "../support/sanitizers.h"

namespace korvel {
namespace {

using testing::ChildResult;
using testing::ScratchFolder;

constexpr rlim_t kMiB = 1 << 20;

// A gzip member holding one WARC response record whose HTTP body is `body`
// repeated `times` times, with `tail` after it.
void WriteRecord(gzFile out, const std::string& body, std::size_t times, const std::string& tail) {
  const std::string http = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const std::uint64_t length = http.size() + body.size() * times + tail.size();
  const std::string header = "WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://example.com/\r\n"
                             "WARC-Record-ID: <urn:uuid:1>\r\nContent-Type: application/http;msgtype=response\r\n"
                             "Content-Length: " + std::to_string(length) + "\r\n\r\n" + http;
  gzwrite(out, header.data(), static_cast<unsigned>(header.size()));
  for (std::size_t i = 0; i < times; ++i) gzwrite(out, body.data(), static_cast<unsigned>(body.size()));
  gzwrite(out, tail.data(), static_cast<unsigned>(tail.size()));
  gzwrite(out, "\r\n\r\n", 4);
}

TEST(CrawlMemoryTest, TwoArchivesAtOnceInBoundedMemory) {
#if defined(KORVEL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "a cap on the address space cannot apply under AddressSanitizer";
#endif
  ScratchFolder scratch;
  const std::string page = "<p>a page of the crawl <a href=\"qqdl://YWJj\">abc</a> and more text.</p>\n";
  std::string block;
  while (block.size() < 1'000'000) block += page;
  const std::size_t links_per_block = block.size() / page.size();
  const std::string files[] = {scratch.File("a.warc.gz"), scratch.File("b.warc.gz")};
  for (const std::string& file : files) {
    gzFile out = gzopen(file.c_str(), "wb1");
    ASSERT_NE(out, nullptr);
    // 300 MB of page, then a link of 70 MB, which is skipped.
    WriteRecord(out, block, 300, "");
    std::string long_link = "thunder://";
    long_link.append(70'000'000, 'Q');
    WriteRecord(out, "", 0, long_link + " qqdl://YWJj\n");
    gzclose(out);
  }
  const std::string command = std::string(KORVEL_CLI_PATH) + " --scan -j 2 '" + files[0] + "' '" + files[1] + "' | wc -l";
  const ChildResult result =
      testing::RunChild("/bin/sh", {"-c", command}, "/dev/null", testing::AddressSpaceCap(320 * kMiB));
  ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(std::stoul(result.out), 2 * (300 * links_per_block + 1));
  EXPECT_NE(result.err.find("is longer than 64 MiB; it was skipped"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace korvel
