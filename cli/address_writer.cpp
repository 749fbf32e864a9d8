// SPDX-License-Identifier: MIT
#include "address_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "address_charset.h"
#include "base64.h"
#include "json_text.h"
#include "link.h"

namespace korvel::cli {
namespace {

// A link longer than this is written out as it is made, a piece at a time.
constexpr std::size_t kPieceSize = std::size_t{192} << 10;

}  // namespace

AddressWriter::AddressWriter(const Options& options, Form form, bool warn_repairs, Output& out, std::FILE* err)
    : options_(options), form_(form), warn_repairs_(warn_repairs), out_(out), err_(err) {}

// Without a file, the label is the kind and its number, as "argument 2"; in scan mode it is the
// file and line, with "-" named "standard input".
std::string Place::Label() const {
  if (file == nullptr) return std::string(kind) + " " + std::to_string(number);
  return (*file == "-" ? std::string("standard input") : *file) + ":" + std::to_string(line);
}

void AddressWriter::Warn(const Place& place, const std::string& message) {
  std::fprintf(err_, "%s: warning: %s: %s\n", kProgram.data(), place.Label().c_str(), message.c_str());
}

// Cuts the text at its first zero byte, so "ab\0cd" becomes "ab" with one warning; text without a
// zero byte comes back whole and unwarned.
std::string_view AddressWriter::UpToZeroByte(std::string_view typed, const Place& place) {
  const std::size_t zero = typed.find('\0');
  if (zero == std::string_view::npos) return typed;
  Warn(place, "holds a zero byte; the address ends there");
  return typed.substr(0, zero);
}

std::string_view AddressWriter::LinkBytes(std::string_view typed, const Place& place, std::string& scratch) {
  // The cut comes first, so the zero byte and everything after it never reach the charset
  // conversion or the link.
  typed = UpToZeroByte(typed, place);
  std::size_t passed_through = 0;
  const std::string_view bytes = LinkBytesOf(typed, options_.charset, scratch, passed_through);
  if (passed_through > 0) {
    Warn(place, std::to_string(passed_through) + " byte(s) are not valid UTF-8 and went into the link unchanged");
  }
  return bytes;
}

// JSON writes everything itself and returns early; otherwise a reading with no link unwrapped is a
// typed plain address, whose link bytes still have to be made, while a decoded address already is
// link bytes.
void AddressWriter::Write(std::string_view input, const tolerant::Reading& reading, const Place& place) {
  if (options_.json) return WriteJson(input, reading, place);
  if (warn_repairs_ && !reading.repairs.empty()) Warn(place, "repaired: " + reading.repairs.Names());
  WarnOfReading(reading, place);
  if (reading.links == 0) return WriteTyped(reading.address, place);
  WriteForms(reading.address, place);
}

// With `warn_repairs_` off, nothing here warns; the several-links warning can come even for a
// plain address, while the empty and control-byte checks apply only to decoded links.
void AddressWriter::WarnOfReading(const tolerant::Reading& reading, const Place& place) {
  if (!warn_repairs_) return;
  if (reading.links_in_text > 1) {
    Warn(place, "holds " + std::to_string(reading.links_in_text) +
                    " links; only the first was read (--scan reads every link)");
  }
  if (reading.links == 0) return;
  const std::string_view address = reading.address;
  if (address.empty()) return Warn(place, "is no readable link: it decodes to nothing");
  // The unsigned cast keeps bytes of 0x80 and above, such as UTF-8 or GBK text, from counting as
  // control bytes.
  const bool control = std::any_of(address.begin(), address.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control) Warn(place, "is no readable link: it decodes to control bytes");
}

void AddressWriter::WriteForms(std::string_view address, const Place& place) {
  switch (form_) {
    case Form::kFlashGet: return WriteLink(address, kFlashGet);
    case Form::kQqdl: return WriteLink(address, kQqWhirlwind);
    case Form::kThunder: return WriteLink(address, kThunder);
    case Form::kPlain: return WritePlain(address, place);
    // All three links go out as three lines, always in the order FlashGet, QQ Whirlwind, Thunder.
    case Form::kAll:
      WriteLink(address, kFlashGet);
      WriteLink(address, kQqWhirlwind);
      WriteLink(address, kThunder);
      return;
  }
}

void AddressWriter::WriteTyped(std::string_view typed, const Place& place) {
  // Link forms get the typed text converted into `typed_bytes_`; the plain form prints it
  // unchanged, with no charset conversion and no line-break check.
  if (form_ != Form::kPlain) return WriteForms(LinkBytes(typed, place, typed_bytes_), place);
  out_.Write(typed);
  out_.Write("\n");
}

void AddressWriter::WriteLink(std::string_view address, LinkScheme scheme) {
  WriteLinkText(address, scheme);
  out_.buffer().push_back('\n');
  out_.Commit();
}

// Up to kPieceSize (192 KiB) the link is made in one go; a 500 KiB address instead goes through
// three Append calls at offsets 0, 192 Ki and 384 Ki, with a Commit after each so the buffer never
// holds more than about one piece's encoding.
void AddressWriter::WriteLinkText(std::string_view address, LinkScheme scheme) {
  std::string& out = out_.buffer();
  if (address.size() <= kPieceSize) {
    AppendLink(address, scheme, out);
    return;
  }
  LinkEncoder link(*FormOf(scheme), out);
  for (std::size_t at = 0; at < address.size(); at += kPieceSize) {
    link.Append(address.substr(at, kPieceSize), out);
    out_.Commit();
  }
  link.Finish(out);
}

void AddressWriter::WritePlain(std::string_view address, const Place& place) {
  std::size_t passed_through = 0;
  const std::string_view shown = ShownAddressOf(address, options_.charset, shown_, passed_through);
  if (passed_through > 0) {
    Warn(place, "decodes to " + std::to_string(passed_through) +
                          " byte(s) that GBK cannot write; they are printed unchanged");
  }
  // The output is one address per line, so a decoded CR or LF would split one address across
  // lines; it is still printed, but warned of.
  if (std::memchr(shown.data(), '\n', shown.size()) != nullptr ||
      std::memchr(shown.data(), '\r', shown.size()) != nullptr) {
    Warn(place, "decodes to an address with a line break in it");
  }
  out_.Write(shown);
  out_.Write("\n");
}

// A JSON line goes out as it is made, a piece at a time, so that a long
// address costs no more memory than its text and one piece: its fields are
// never all held at once.
void AddressWriter::WriteJson(std::string_view input, const tolerant::Reading& reading, const Place& place) {
  JsonLine json(out_.buffer());
  // Long strings go out in kPieceSize pieces with a Commit between, so no field is held whole in
  // the buffer.
  const auto string_field = [&](std::string_view name, std::string_view utf8) {
    json.OpenString(name);
    for (std::size_t at = 0; at < utf8.size(); at += kPieceSize) {
      json.StringPiece(utf8.substr(at, kPieceSize));
      out_.Commit();
    }
    json.CloseString();
  };
  bool exact = true;
  if (place.file != nullptr) {
    json.String("file", ShowableText(*place.file, Charset::kUtf8, shown_, exact));
    json.Number("line", place.line);
    json.Number("offset", place.offset);
  }
  // The input, and a plain address, as typed: the charset is how addresses
  // travel in links, not how the terminal writes.
  const bool typed = reading.links == 0;
  string_field("input", ShowableText(input, Charset::kUtf8, shown_, exact));
  if (!exact) string_field("input_base64", base64::Encode(input));
  string_field("address", ShowableText(reading.address, typed ? Charset::kUtf8 : options_.charset, shown_, exact));
  if (!exact) string_field("address_base64", base64::Encode(reading.address));
  // The links carry the typed address converted as WriteTyped does, or the decoded address's bytes
  // as they are.
  const std::string_view link_bytes = typed ? LinkBytes(reading.address, place, typed_bytes_) : reading.address;
  constexpr struct {
    std::string_view name;
    LinkScheme scheme;
  } kForms[] = {{"flashget", kFlashGet}, {"qqdl", kQqWhirlwind}, {"thunder", kThunder}};
  // JSON always holds all three forms, whatever `form_` asks for text lines.
  for (const auto& form : kForms) {
    // A link is Base64 text: nothing in it needs escaping.
    json.OpenString(form.name);
    WriteLinkText(link_bytes, form.scheme);
    json.CloseString();
  }
  std::vector<std::string_view> repairs;
  for (const tolerant::Repair repair : reading.repairs.List()) repairs.push_back(tolerant::NameOf(repair));
  json.Strings("repairs", repairs);
  // Closing the object and committing hands the rest of the line to the output.
  json.End();
  out_.Commit();
}

}  // namespace korvel::cli
