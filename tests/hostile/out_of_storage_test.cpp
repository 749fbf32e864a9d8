// SPDX-License-Identifier: MIT
// The converter when memory runs out: under a cap on its address space, a
// conversion that cannot get its memory ends with a message that names the
// address and exit status 1, never with a crash or without a word.  What was
// converted before it is still written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/sanitizers.h"

namespace korvel {
namespace {

using testing::ChildResult;
using testing::ScratchFolder;

constexpr std::uint64_t kMiB = 1 << 20;

struct Row {
  const char* name;
  std::vector<std::string> arguments;
  std::uint64_t address_space;
  std::string out;      // what comes out before memory runs out
  std::string message;  // a part of standard error
};

// Standard input for every row: a short line, then a line of 40 MB that
// needs more memory than the cap allows.
const Row kRows[] = {
    {"every form of a long line", {}, 48 * kMiB,
     "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\nqqdl://YWJj\nthunder://QUFhYmNaWg==\n",
     "korvel-cli: out of memory at line 2; it and the addresses after it were not converted\n"},
    {"a long line that does not fit at all", {"-t", "qqdl"}, 48 * kMiB, "qqdl://YWJj\n",
     "korvel-cli: out of memory at line 2;"},
    {"a long line read tolerantly", {"--tolerant", "-t", "qqdl"}, 48 * kMiB, "qqdl://YWJj\n",
     "korvel-cli: out of memory at line 2;"},
    {"a long line as JSON", {"--json"}, 48 * kMiB,
     R"({"input":"abc","address":"abc","flashget":"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=","qqdl":"qqdl://YWJj","thunder":"thunder://QUFhYmNaWg==","repairs":[]})" "\n",
     "korvel-cli: out of memory at line 2;"},
};

class OutOfStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(KORVEL_ADDRESS_SANITIZER)
    // AddressSanitizer reserves terabytes of address space at start-up and
    // ends the program itself when an allocation fails.
    GTEST_SKIP() << "a cap on the address space cannot apply under AddressSanitizer";
#elif defined(KORVEL_EMULATED)
    // qemu-user answers a guest's setrlimit(RLIMIT_AS) with success and sets
    // nothing, and a cap set from outside stops qemu itself before the program
    // starts (it cannot map its translation buffer).
    GTEST_SKIP() << "a cap on the address space cannot apply to a program run by qemu-user";
#elif defined(_WIN32)
    // A job object's memory limit would be the counterpart, not written here.
    GTEST_SKIP() << "Windows has no setrlimit to cap a program's address space";
#endif
  }
};

TEST_F(OutOfStorageTest, AConversionWithoutMemoryEndsWithAMessage) {
  ScratchFolder scratch;
  const std::string input = scratch.Write("in", "abc\n" + std::string(40'000'000, 'x') + "\ndef\n");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ChildResult result = testing::RunChild(KORVEL_CLI_PATH, row.arguments, input, testing::AddressSpaceCap(row.address_space));
    ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, row.out);
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  }
}

// A file larger than the memory allowed: the reader cannot make room for it.
TEST_F(OutOfStorageTest, AFileLargerThanTheMemoryAllowed) {
  ScratchFolder scratch;
  const std::string path = scratch.File("large");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);  // 1 GiB of zero bytes that take no disk
  close(fd);

  const ChildResult result = testing::RunChild(KORVEL_CLI_PATH, {"-t", "qqdl"}, path, testing::AddressSpaceCap(128 * kMiB));
  ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "korvel-cli: out of memory at line 1; it and the addresses after it were not converted\n");
}

// Reading holds no more than the longest line and a fixed buffer, from a
// file as from a pipe: a batch many times the size of the cap converts whole.
TEST_F(OutOfStorageTest, ABatchLargerThanTheMemoryAllowed) {
  std::string batch;
  for (int i = 0; batch.size() < 96 * kMiB; ++i) batch += "http://example.org/files/" + std::to_string(i) + ".zip\n";
  const std::size_t lines = static_cast<std::size_t>(std::count(batch.begin(), batch.end(), '\n'));
  ScratchFolder scratch;
  const std::string input = scratch.Write("batch", batch);
  batch.clear();
  batch.shrink_to_fit();
  for (const bool through_pipe : {false, true}) {
    SCOPED_TRACE(through_pipe ? "through a pipe" : "from a file");
    const std::string command = through_pipe ? "cat '" + input + "' | " KORVEL_CLI_PATH " -t qqdl | wc -l"
                                             : std::string(KORVEL_CLI_PATH " -t qqdl < '") + input + "' | wc -l";
    const ChildResult result = testing::RunChild("/bin/sh", {"-c", command}, "/dev/null", testing::AddressSpaceCap(32 * kMiB));
    ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(std::stoul(result.out), lines);
  }
}

// A scheme followed by an endless run of Base64 characters: the link is
// reported too long by its offset, the scan goes on after it, and memory
// stays bounded (a 100 MB run under a cap of 128 MiB).
TEST_F(OutOfStorageTest, AnEndlessLinkIsSkippedInBoundedMemory) {
  const std::string command = "{ printf 'x thunder://'; yes QUFhYmNa | tr -d '\\n' | head -c 100000000; "
                              "printf ' qqdl://YWJj\\n'; } | " KORVEL_CLI_PATH " --scan";
  const ChildResult result = testing::RunChild("/bin/sh", {"-c", command}, "/dev/null", testing::AddressSpaceCap(128 * kMiB));
  ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "abc\n");
  EXPECT_EQ(result.err,
            "korvel-cli: warning: standard input:1: the link at byte offset 2 is longer than 64 MiB; it was skipped\n");
}

// A scan that runs out of memory names the file and where in it.
TEST_F(OutOfStorageTest, AScanWithoutMemoryNamesTheFileAndOffset) {
  ScratchFolder scratch;
  std::string page = "<p>qqdl://YWJj</p>\n<a href=\"thunder://";
  for (int i = 0; page.size() < 40'000'000; ++i) page += "QUFh" + std::to_string(i % 10);
  const std::string path = scratch.Write("page.html", page + "\">");
  const ChildResult result =
      testing::RunChild(KORVEL_CLI_PATH, {"--scan", path}, "/dev/null", testing::AddressSpaceCap(48 * kMiB));
  ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "abc\n");
  EXPECT_EQ(result.err, "korvel-cli: out of memory scanning '" + path +
                            "' at byte offset 28; the rest of it and the files after it were not scanned\n");
}

// The cap leaves room for ordinary work: the same cap with a short line works.
TEST_F(OutOfStorageTest, ShortLinesNeedLittleMemory) {
  ScratchFolder scratch;
  const ChildResult result =
      testing::RunChild(KORVEL_CLI_PATH, {"-t", "qqdl"}, scratch.Write("in", "abc\n"), testing::AddressSpaceCap(48 * kMiB));
  ASSERT_TRUE(result.exited) << result.How() << "\n" << result.err;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "qqdl://YWJj\n");
}

}  // namespace
}  // namespace korvel
