// SPDX-License-Identifier: MIT
// The tolerant reader on any input: it never fails, its address holds no
// zero byte, it differs from the exact reader's only with a repair named,
// and on the canonical link of any address that is no link and
// holds no zero byte it gives the exact reader's result with no repair.
// korvel-cli --tolerant --json writes one valid JSON object in valid UTF-8
// per non-empty input line, whatever the bytes.
//
// The first byte picks the link form for the canonical link and the
// charset for the converter; the rest is the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "fuzz_check.h"
#include "input_lines.h"
#include "json_check.h"
#include "link.h"
#include "memory_file.h"
#include "tolerant_link.h"

namespace {

using namespace korvel;

constexpr LinkScheme kForms[] = {kFlashGet, kQqWhirlwind, kThunder};
constexpr const char* kCharsets[] = {"auto", "gbk", "utf-8"};

std::size_t NonEmptyLines(std::string_view input) {
  const std::vector<std::string_view> lines = fuzz::InputLines(input);
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](std::string_view line) { return !line.empty(); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  tolerant::TolerantReader reader;
  tolerant::Reading reading;
  reader.Read(input, reading);
  KORVEL_FUZZ_CHECK(reading.address.find('\0') == std::string::npos);
  KORVEL_FUZZ_CHECK(reading.links >= 0 && reading.links <= tolerant::kMostNestedLinks);
  if (reading.links == 0) KORVEL_FUZZ_CHECK(input.find(reading.address) != std::string_view::npos);
  const tolerant::Reading again = tolerant::ReadTolerantly(input);  // a fresh reader agrees
  KORVEL_FUZZ_CHECK(again.address == reading.address && again.repairs == reading.repairs);
  // What differs from the exact reading has a repair named.
  if (reading.repairs.empty()) KORVEL_FUZZ_CHECK(reading.address == NormaliseLink(Text(std::string(input))).view());

  if (input.find('\0') == std::string_view::npos && !tolerant::StartsLikeALink(input)) {
    std::string link;
    AppendLink(input, kForms[data[0] % 3], link);
    reader.Read(link, reading);
    KORVEL_FUZZ_CHECK(reading.address == input);
    KORVEL_FUZZ_CHECK(reading.address == NormaliseLink(Text(link)).view());
    KORVEL_FUZZ_CHECK(reading.repairs.empty());
    KORVEL_FUZZ_CHECK(reading.links == 1);
  }

  const fuzz::MemoryFile in(input), out;
  fuzz::MemoryStream err;
  const int status = cli::RunConverter({"--tolerant", "--json", "--charset", kCharsets[data[0] / 3 % 3]}, in.fd(),
                                       out.fd(), err.stream());
  KORVEL_FUZZ_CHECK(status == 0);
  std::size_t lines = 0;
  KORVEL_FUZZ_CHECK(fuzz::AllLinesAreJsonObjects(out.Content(), &lines));
  KORVEL_FUZZ_CHECK(lines == NonEmptyLines(input));
  return 0;
}
