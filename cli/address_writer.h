// SPDX-License-Identifier: MIT
// Writes the results for one address: its links or plain address as lines,
// or one JSON object, with the warnings that go with them.  Every mode of the
// converter writes through it (converter.cpp, modes.h).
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

  // `typed` up to its first zero byte, with a warning where it holds one.
  std::string_view UpToZeroByte(std::string_view typed, const Place& place);

  // The bytes that a link carries for an address typed as `typed`: up to its
  // first zero byte, converted into `scratch` where the charset asks for it.
  // Warns of the zero byte and of bytes that do not convert.
  std::string_view LinkBytes(std::string_view typed, const Place& place, std::string& scratch);

  // `input` is the address as typed or found; `reading` its reading: a
  // link's decoded address, or (no link unwrapped) the text typed for a plain
  // address.  Repairs are warned of where asked; JSON shows every form.
  void Write(std::string_view input, const tolerant::Reading& reading, const Place& place);

  // The decoded address `address` in the form asked for, as lines.
  void WriteForms(std::string_view address, const Place& place);

  // A plain address, `typed` (no zero byte in it), in the form asked for:
  // the plain form shows it as typed, the links carry its bytes.
  void WriteTyped(std::string_view typed, const Place& place);

  void Warn(const Place& place, const std::string& message);

private:
  // A link longer than kPieceSize bytes is written out a piece at a time.
  void WriteLink(std::string_view address, LinkScheme scheme);
  void WriteLinkText(std::string_view address, LinkScheme scheme);  // without the line's end
  void WritePlain(std::string_view address, const Place& place);
  void WriteJson(std::string_view input, const tolerant::Reading& reading, const Place& place);
  // Warns where a link gave no readable address, or where a text held
  // several links and only the first was read.
  void WarnOfReading(const tolerant::Reading& reading, const Place& place);

  const Options& options_;
  Form form_;
  bool warn_repairs_;
  Output& out_;
  std::FILE* err_;
  std::string shown_;  // scratch for texts made readable
  std::string typed_bytes_;  // a typed address's bytes for its links
};

}  // namespace korvel::cli
