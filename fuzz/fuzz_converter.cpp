// SPDX-License-Identifier: MIT
// The converter on any standard input, through a pipe or from a file, in
// every form and charset: it succeeds, and its output is line by line what
// the conversion gives for each non-empty input line, so no line of a batch
// is lost, doubled or split.
//
// The first byte of the input picks the form, the charset and the kind of
// standard input; the rest is standard input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address_text.h"
#include "charset.h"
#include "converter.h"
#include "fuzz_check.h"
#include "input_lines.h"
#include "link.h"
#include "memory_file.h"
#include "options.h"

namespace {

using namespace korvel;
using cli::Charset;
using cli::Form;

struct FormChoice {
  Form form;
  const char* name;
};
constexpr FormChoice kForms[] = {{Form::kFlashGet, "flashget"},
                                 {Form::kQqdl, "qqdl"},
                                 {Form::kThunder, "thunder"},
                                 {Form::kPlain, "plain"},
                                 {Form::kAll, "all"}};

struct CharsetChoice {
  Charset charset;
  const char* name;
};
constexpr CharsetChoice kCharsets[] = {{Charset::kGbk, "gbk"}, {Charset::kUtf8, "utf-8"}, {Charset::kAuto, "auto"}};

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

// What the converter should print for one address, from the library alone.
// A line that is no valid UTF-8 (up to its first zero byte) is an address's
// bytes: its links carry them unchanged, and the charset shows them.
void AppendExpected(std::string& out, std::string_view address, Form form, Charset charset) {
  std::string scratch;
  std::size_t passed_through = 0;
  const std::string_view typed = address.substr(0, address.find('\0'));
  const bool bytes = !charset::IsValidUtf8(typed);
  const Text input(bytes ? address : LinkBytesOf(address, charset, scratch, passed_through));
  switch (form) {
    case Form::kFlashGet: return AppendLine(out, ConvertLink(input, kFlashGet).view());
    case Form::kQqdl: return AppendLine(out, ConvertLink(input, kQqWhirlwind).view());
    case Form::kThunder: return AppendLine(out, ConvertLink(input, kThunder).view());
    case Form::kPlain:
      // An address that is no link is shown as typed, up to its first zero byte.
      if (!IsLink(input.view())) {
        return AppendLine(out, bytes ? ShownAddressOf(typed, charset, scratch, passed_through) : typed);
      }
      return AppendLine(out, ShownAddressOf(NormaliseLink(input).view(), charset, scratch, passed_through));
    case Form::kAll:
      AppendLine(out, ConvertLink(input, kFlashGet).view());
      AppendLine(out, ConvertLink(input, kQqWhirlwind).view());
      AppendLine(out, ConvertLink(input, kThunder).view());
      return;
  }
}

// Standard input through a pipe that already holds all of it.
class FilledPipe {
public:
  explicit FilledPipe(std::string_view content) {
    if (pipe2(fds_, O_CLOEXEC) != 0) std::abort();
    fuzz::MemoryFile::WriteAll(fds_[1], content);
    close(fds_[1]);
  }
  ~FilledPipe() { close(fds_[0]); }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  [[nodiscard]] int fd() const { return fds_[0]; }

private:
  int fds_[2];
};

constexpr std::size_t kPipeCapacity = 64 * 1024;  // Linux's default: filled without a reader

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const FormChoice form = kForms[choice % 5];
  const CharsetChoice charset = kCharsets[choice / 5 % 3];
  const bool through_pipe = choice / 15 % 2 == 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string expected;
  for (const std::string_view line : fuzz::InputLines(input)) {
    if (!line.empty()) AppendExpected(expected, line, form.form, charset.charset);
  }

  const std::vector<std::string> arguments{"--to", form.name, "--charset", charset.name};
  const fuzz::MemoryFile out;
  fuzz::MemoryStream err;
  int status = 0;
  if (through_pipe && input.size() <= kPipeCapacity) {
    const FilledPipe in(input);
    status = cli::RunConverter(arguments, in.fd(), out.fd(), err.stream());
  } else {
    const fuzz::MemoryFile in(input);
    status = cli::RunConverter(arguments, in.fd(), out.fd(), err.stream());
  }
  KORVEL_FUZZ_CHECK(status == 0);
  KORVEL_FUZZ_CHECK(out.Content() == expected);
  // Only warnings, each naming its input line, and after the first few of
  // a kind the count of those not shown.
  constexpr std::string_view kWarning = "korvel-cli: warning: line ";
  constexpr std::string_view kCount = "korvel-cli: warning: ";
  constexpr std::string_view kNotShown = " more warning(s) of this kind (";
  const std::string messages = err.Text();
  for (std::size_t at = 0; at < messages.size();) {
    const std::size_t end = messages.find('\n', at);
    KORVEL_FUZZ_CHECK(end != std::string::npos);
    const std::string_view message(messages.data() + at, end - at);
    KORVEL_FUZZ_CHECK(message.starts_with(kWarning) ||
                      (message.starts_with(kCount) && message.find(kNotShown) != std::string_view::npos));
    at = end + 1;
  }
  return 0;
}
