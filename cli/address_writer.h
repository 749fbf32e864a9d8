// SPDX-License-Identifier: MIT
// Writes the results for one address that was read tolerantly (or exactly,
// for JSON): its links or plain address as lines, or one JSON object.  Used
// by the tolerant, JSON and scan modes (modes.h); the default mode has its
// own, faster converter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "link.h"
#include "options.h"
#include "output.h"
#include "tolerant_link.h"

namespace korvel::cli {

// Where an address came from.
struct Place {
  const char* kind = "argument";      // "argument" or "line", with its number
  std::uint64_t number = 0;
  const std::string* file = nullptr;  // scan mode: the file as named ("-": standard input)
  std::uint64_t line = 0;             // scan mode: where the link starts
  std::uint64_t offset = 0;

  // For messages: "argument 2", "line 7", "page.html:12".
  [[nodiscard]] std::string Label() const;
};

class AddressWriter {
public:
  // `form` is what text lines show (JSON shows every form); `warn_repairs`
  // asks for one warning per address that needed repairs.
  AddressWriter(const Options& options, Form form, bool warn_repairs, Output& out, std::FILE* err);

  // `input` is the address as typed or found; `reading` its plain address.
  void Write(std::string_view input, const tolerant::Reading& reading, const Place& place);

  void Warn(const Place& place, const std::string& message);

private:
  void WriteLink(std::string_view address, LinkScheme scheme);
  void WritePlain(std::string_view address, const Place& place);
  void WriteJson(std::string_view input, const tolerant::Reading& reading, const Place& place);

  const Options& options_;
  Form form_;
  bool warn_repairs_;
  Output& out_;
  std::FILE* err_;
  std::string shown_;  // scratch for texts made readable
  std::string link_;
};

}  // namespace korvel::cli
