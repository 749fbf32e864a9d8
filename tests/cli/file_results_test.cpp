// SPDX-License-Identifier: MIT
// What a file's scan hands to the printing thread: order kept through the
// temporary file that output goes to when the printer is busy elsewhere,
// and that file let go as soon as the printer stops taking.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_results.h"

namespace korvel::cli {
namespace {

constexpr std::size_t kPieceOfOutput = std::size_t{300} << 10;
constexpr int kPieces = 12;  // well past what waits in memory

// The descriptors this process has open; -1 where the system does not say.
// (Under wine /proc/self/fd lists the Linux process's own, which wine opens
// and closes as it pleases.)
int OpenDescriptors() {
#if defined(_WIN32)
  return -1;
#endif
  std::error_code error;
  std::filesystem::directory_iterator listing("/proc/self/fd", error);
  if (error) return -1;
  int count = 0;
  for ([[maybe_unused]] const auto& entry : listing) ++count;
  return count;
}

// Output handed over as a scan hands it, a piece at a time.
void Produce(FileResults& results) {
  for (int i = 0; i < kPieces; ++i) {
    results.buffer().assign(kPieceOfOutput, static_cast<char>('a' + i));
    results.Commit();
  }
  results.End(FileOutcome{});
}

TEST(FileResultsTest, OutputThatWaitsComesBackInOrderThroughTheTemporaryFile) {
  FileResults results;
  Produce(results);  // no printer yet: the pieces past what memory holds go to the file
  std::string printed;
  bool ended = false;
  while (!ended) {
    std::optional<FileResults::Item> item = results.Next(std::chrono::milliseconds(1000));
    ASSERT_TRUE(item.has_value());
    if (item->kind == FileResults::Item::Kind::kEnd) ended = true;
    if (item->kind == FileResults::Item::Kind::kBytes) printed += item->text;
  }
  ASSERT_EQ(printed.size(), kPieceOfOutput * kPieces);
  for (int i = 0; i < kPieces; ++i) {
    EXPECT_EQ(printed[static_cast<std::size_t>(i) * kPieceOfOutput], static_cast<char>('a' + i)) << "piece " << i;
  }
}

TEST(FileResultsTest, StoppingLetsTheTemporaryFileGo) {
  const int before = OpenDescriptors();
  if (before < 0) GTEST_SKIP() << "this system does not list a process's descriptors in /proc/self/fd";
  FileResults results;
  Produce(results);
  EXPECT_EQ(OpenDescriptors(), before + 1) << "the output that waits should be in one temporary file";
  results.Stop();  // as the printer does once a file is printed
  EXPECT_EQ(OpenDescriptors(), before) << "a stopped file's temporary file is still open";
}

}  // namespace
}  // namespace korvel::cli
