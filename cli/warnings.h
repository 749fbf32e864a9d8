// SPDX-License-Identifier: MIT
// korvel-cli's warnings on standard error: "korvel-cli: warning: PLACE:
// MESSAGE", the message being the core's words for a notice (notice.h).
// After a few warnings of one kind the rest are counted, not printed, and
// one line at the end says how many there were: binary input, say, would
// otherwise warn on every line.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "notice.h"
#include "tolerant_link.h"

namespace korvel::cli {

// Where an address came from.
struct Place {
  const char* kind = "argument";      // "argument" or "line", with its number
  std::uint64_t number = 0;
  const std::string* file = nullptr;  // scan mode: the file as named ("-": standard input)
  std::uint64_t line = 0;             // scan mode: where the link starts

  // For messages: "argument 2", "line 7", "page.html:12".
  [[nodiscard]] std::string Label() const;
};

class Warnings {
public:
  // Warnings of one kind printed before the rest are only counted.
  static constexpr std::uint64_t kShownPerKind = 5;

  explicit Warnings(std::FILE* err) : err_(err) {}
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;

  // Prints the notice `note` about the input at `place`; `repairs` names
  // what kRepaired repaired.
  void Tell(const Place& place, const Note& note, const tolerant::Repairs& repairs = {});
  // Counts a warning of `kind` in korvel-cli's own words: whether it is to
  // be said (Say) or only counted.
  [[nodiscard]] bool Shows(Notice kind);
  // A warning that is korvel-cli's own, not the core's (never counted).
  void Say(const Place& place, const std::string& message);
  // One line for each kind whose warnings were not all printed.
  void Finish();

private:
  std::FILE* err_;
  std::array<std::uint64_t, kNoticeCount> told_{};
};

}  // namespace korvel::cli
