// SPDX-License-Identifier: MIT
// The line reader hands out every line whole, in order, whatever its length
// and wherever the reads of the input happen to end.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <thread>
#include <vector>

namespace korvel::cli {
namespace {

constexpr std::size_t kBuffer = LineReader::kBufferSize;

#if defined(_WIN32)
int MakePipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY); }
constexpr const char* kNullDevice = "NUL";
#else
int MakePipe(int fds[2]) { return pipe(fds); }
constexpr const char* kNullDevice = "/dev/null";
#endif

// The lines as the reader must give them: LF ends a line and a CR before it
// goes too; a last line without LF counts, with any CR it ends in.  A UTF-8
// byte-order mark at the start is no part of the first line.
std::vector<std::string> ExpectedLines(const std::string& input) {
  std::vector<std::string> lines;
  std::size_t at = input.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < input.size()) {
    const std::size_t lf = input.find('\n', at);
    if (lf == std::string::npos) {
      lines.push_back(input.substr(at));
      break;
    }
    std::string line = input.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = lf + 1;
  }
  return lines;
}

// Reads `input` through a pipe that a writer fills `chunk` bytes at a time;
// `mark` tells whether the reader saw a byte-order mark.
std::vector<std::string> ReadThroughPipe(const std::string& input, std::size_t chunk, bool& mark) {
  int fds[2];
  EXPECT_EQ(MakePipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      const std::size_t size = std::min(chunk, input.size() - at);
      EXPECT_EQ(write(fds[1], input.data() + at, static_cast<unsigned>(size)), static_cast<int>(size));
    }
    close(fds[1]);
  });
  std::vector<std::string> lines;
  LineReader reader(fds[0]);
  while (reader.Next() == LineReader::Status::kLine) {
    lines.emplace_back(reader.data(), reader.size());
    // The caller may write over the line without harm to the next.
    std::fill(reader.data(), reader.data() + reader.size(), '#');
  }
  mark = reader.byte_order_mark();
  writer.join();
  close(fds[0]);
  return lines;
}

std::string Text(std::size_t length, char seed) {
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return text;
}

struct Row {
  const char* name;
  std::string input;
};

const Row kRows[] = {
    {"short lines with LF and CR LF", "abc\ndef\r\n\nghi"},
    {"a last line that keeps its CR", "abc\r\ndef\r"},
    {"a byte-order mark at the start", "\xEF\xBB\xBF" "abc\n\xEF\xBB\xBF" "def\n"},
    {"part of a byte-order mark is no mark", "\xEF\xBB" "abc\n"},
    {"a byte-order mark after the start is no mark", "a\n\xEF\xBB\xBF\n"},
    {"only a byte-order mark", "\xEF\xBB\xBF"},
    {"a byte-order mark before a long line", "\xEF\xBB\xBF" + Text(kBuffer + 7, 9) + "\n"},
    {"a line that just fills the buffer", Text(kBuffer - 1, 1) + "\n" + "after\n"},
    {"a line as long as the buffer", Text(kBuffer, 2) + "\nafter\n"},
    {"its CR LF across the buffer's end", Text(kBuffer - 1, 3) + "\r\nafter\r\n"},
    {"a long line, then short ones", Text(3 * kBuffer + 5, 4) + "\r\nx\ny\n" + Text(kBuffer + 1, 5)},
    {"long lines one after another", Text(kBuffer + 10, 6) + "\n" + Text(2 * kBuffer, 7) + "\n"},
    {"a long last line without LF", "a\n" + Text(kBuffer * 2 + 3, 8)},
    {"many short lines across many reads", [] {
       std::string lines;
       for (int i = 0; lines.size() < 3 * kBuffer; ++i) lines += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
       return lines;
     }()},
};

TEST(LineReaderTest, EveryLineWholeAndInOrder) {
  for (const Row& row : kRows) {
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}, kBuffer - 1}) {
      SCOPED_TRACE(std::string(row.name) + ", written " + std::to_string(chunk) + " bytes at a time");
      bool mark = false;
      const std::vector<std::string> lines = ReadThroughPipe(row.input, chunk, mark);
      const std::vector<std::string> expected = ExpectedLines(row.input);
      EXPECT_EQ(mark, row.input.starts_with("\xEF\xBB\xBF"));  // --ansi reads such input as UTF-8
      ASSERT_EQ(lines.size(), expected.size());
      for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i] == expected[i]) << "line " << i + 1;
    }
  }
}

TEST(LineReaderTest, EndAndErrors) {
  const int nothing = open(kNullDevice, O_RDONLY);
  LineReader empty(nothing);
  EXPECT_EQ(empty.Next(), LineReader::Status::kEnd);
  EXPECT_EQ(empty.Next(), LineReader::Status::kEnd);
  close(nothing);
#if !defined(_WIN32)  // Windows opens no folder as a file to read
  const int root = open("/", O_RDONLY | O_DIRECTORY);
  LineReader folder(root);
  EXPECT_EQ(folder.Next(), LineReader::Status::kError);
  close(root);
#endif
}

}  // namespace
}  // namespace korvel::cli
