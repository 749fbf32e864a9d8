// SPDX-License-Identifier: MIT
#include "warnings.h"

#include "messages.h"
#include "options.h"

namespace korvel::cli {

std::string Place::Label() const {
  // Without a file the place is the numbered argument or input line, as "argument 2"; with a file
  // it is the file name and the line where the link starts, and "-" reads as standard input.
  if (file == nullptr) return std::string(kind) + " " + std::to_string(number);
  return (*file == "-" ? std::string("standard input") : *file) + ":" + std::to_string(line);
}

void Warnings::Say(const Place& place, const std::string& message) {
  PrintMessage(err_, "%s: warning: %s: %s\n", kProgram.data(), place.Label().c_str(), message.c_str());
}

void Warnings::Tell(const Place& place, const Note& note, const tolerant::Repairs& repairs) {
  if (!Shows(note.notice)) return;
  Say(place, MessageOf(note, repairs.Names()));
}

// Every call is counted, including the ones held back: with kShownPerKind at 5, the first five
// calls for a kind return true and the sixth returns false, leaving the full count for Finish.
bool Warnings::Shows(Notice kind) { return ++told_[static_cast<std::size_t>(kind)] <= kShownPerKind; }

void Warnings::Finish() {
  for (int i = 0; i < kNoticeCount; ++i) {
    const std::uint64_t told = told_[static_cast<std::size_t>(i)];
    // A count of 5 or less was printed in full; a count of 8 reports 3 not shown.
    if (told <= kShownPerKind) continue;
    PrintMessage(err_, "%s: warning: %llu more warning(s) of this kind (%s) were not shown\n", kProgram.data(),
                 static_cast<unsigned long long>(told - kShownPerKind), NameOf(static_cast<Notice>(i)).data());
  }
  // With the counts at zero, a later batch of warnings again shows five of each kind.
  told_ = {};
}

}  // namespace korvel::cli
