// SPDX-License-Identifier: MIT
// The converter's command line: any argument vector either parses or names
// its fault, and the whole converter agrees with the parser (exit status 2 on
// a usage error, else one result per address).
//
// The input is the argument vector, each argument ended by a zero byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "fuzz_check.h"
#include "json_check.h"
#include "memory_file.h"
#include "options.h"

namespace {

std::vector<std::string> SplitArguments(std::string_view data) {
  std::vector<std::string> arguments;
  while (!data.empty()) {
    const std::size_t end = std::min(data.find('\0'), data.size());
    arguments.emplace_back(data.substr(0, end));
    data.remove_prefix(std::min(end + 1, data.size()));
  }
  return arguments;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const std::string& item : part) {
    at = std::find(at, whole.end(), item);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

std::size_t CountLines(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel::cli;
  using korvel::fuzz::MemoryFile;
  using korvel::fuzz::MemoryStream;
  const std::vector<std::string> arguments = SplitArguments({reinterpret_cast<const char*>(data), size});

  const ParseResult parsed = ParseOptions(arguments);
  KORVEL_FUZZ_CHECK(parsed.options.has_value() == parsed.error.empty());
  if (parsed.options) KORVEL_FUZZ_CHECK(IsSubsequence(parsed.options->addresses, arguments));

  // In scan mode the addresses name files to read: the scanner has a fuzz
  // target of its own, and this one reads no file that an input names.
  if (parsed.options && parsed.options->scan && !parsed.options->help && !parsed.options->version) return 0;

  const MemoryFile in(""), out;
  MemoryStream err;
  const int status = RunConverter(arguments, in.fd(), out.fd(), err.stream());
  const std::string output = out.Content(), messages = err.Text();
  if (!parsed.options) {
    KORVEL_FUZZ_CHECK(status == 2);
    KORVEL_FUZZ_CHECK(output.empty());
    KORVEL_FUZZ_CHECK(messages.find(parsed.error) != std::string::npos);
    return 0;
  }
  KORVEL_FUZZ_CHECK(status == 0);
  const Options& options = *parsed.options;
  if (options.help) {
    KORVEL_FUZZ_CHECK(output == UsageText());
  } else if (!options.version && options.json) {
    // One JSON object per address, whatever it holds.
    KORVEL_FUZZ_CHECK(korvel::fuzz::AllLinesAreJsonObjects(output));
    KORVEL_FUZZ_CHECK(CountLines(output) == options.addresses.size());
  } else if (!options.version && options.form != Form::kPlain) {
    // Links hold no line break: one line per address and form.
    const std::size_t per_address = options.form == Form::kAll ? 3 : 1;
    KORVEL_FUZZ_CHECK(CountLines(output) == options.addresses.size() * per_address);
  }
  return 0;
}
