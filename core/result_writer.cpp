// SPDX-License-Identifier: MIT
#include "result_writer.h"

#include <cstring>
#include <vector>

#include "base64.h"
#include "json_line.h"
#include "link_syntax.h"

namespace korvel {
namespace {

// A link or field longer than this goes out as it is made, a piece at a time.
constexpr std::size_t kPieceSize = std::size_t{192} << 10;

}  // namespace

std::optional<Form> FormNamed(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = syntax::LowerAscii(c);
  if (lower == "flashget") return Form::kFlashGet;
  if (lower == "qqdl") return Form::kQqdl;
  if (lower == "thunder") return Form::kThunder;
  if (lower == "plain") return Form::kPlain;
  if (lower == "all") return Form::kAll;
  return std::nullopt;
}

ResultWriter::ResultWriter(Form form, Charset charset, bool json, ResultSink& out, Notify notify)
    : form_(form), charset_(charset), json_(json), out_(out), notify_(std::move(notify)) {}

void ResultWriter::Write(std::string_view input, const LinkReading& reading, const FoundPlace* place) {
  if (json_) return WriteJson(input, reading, place);
  if (form_ == Form::kPlain) return WritePlain(reading);
  WriteForms(LinkBytes(reading), reading);
}

std::string_view ResultWriter::LinkBytes(const LinkReading& reading) {
  if (!reading.address_is_text) return reading.address;
  std::size_t passed_through = 0;
  const std::string_view bytes = LinkBytesOf(reading.address, charset_, link_bytes_, passed_through);
  if (passed_through > 0) notify_({Notice::kNotUtf8, passed_through});
  return bytes;
}

void ResultWriter::WriteForms(std::string_view link_bytes, const LinkReading& reading) {
  switch (form_) {
    case Form::kFlashGet: return WriteLink(link_bytes, kFlashGet);
    case Form::kQqdl: return WriteLink(link_bytes, kQqWhirlwind);
    case Form::kThunder: return WriteLink(link_bytes, kThunder);
    case Form::kPlain: return WritePlain(reading);
    case Form::kAll:
      WriteLink(link_bytes, kFlashGet);
      WriteLink(link_bytes, kQqWhirlwind);
      WriteLink(link_bytes, kThunder);
      return;
  }
}

void ResultWriter::WriteLink(std::string_view address_bytes, LinkScheme scheme) {
  WriteLinkText(address_bytes, scheme);
  out_.buffer().push_back('\n');
  out_.Commit();
}

void ResultWriter::WriteLinkText(std::string_view address_bytes, LinkScheme scheme) {
  std::string& out = out_.buffer();
  if (address_bytes.size() <= kPieceSize) {
    AppendLink(address_bytes, scheme, out);
    return;
  }
  LinkEncoder link(*FormOf(scheme), out);
  for (std::size_t at = 0; at < address_bytes.size(); at += kPieceSize) {
    link.Append(address_bytes.substr(at, kPieceSize), out);
    out_.Commit();
  }
  link.Finish(out);
}

// The plain form shows a typed address as typed, and a decoded one as the
// charset reads it.
void ResultWriter::WritePlain(const LinkReading& reading) {
  std::string_view shown = reading.address;
  if (!reading.address_is_text) {
    std::size_t passed_through = 0;
    shown = ShownAddressOf(reading.address, charset_, shown_, passed_through);
    if (passed_through > 0) notify_({Notice::kNotGbk, passed_through});
    if (std::memchr(shown.data(), '\n', shown.size()) != nullptr ||
        std::memchr(shown.data(), '\r', shown.size()) != nullptr) {
      notify_({Notice::kLineBreak});
    }
  }
  std::string& out = out_.buffer();
  for (std::size_t at = 0; at < shown.size(); at += kPieceSize) {
    out.append(shown.substr(at, kPieceSize));
    out_.Commit();
  }
  out.push_back('\n');
  out_.Commit();
}

// A JSON line goes out as it is made, a piece at a time, so that a long
// address costs no more memory than its text and one piece: its fields are
// never all held at once.
void ResultWriter::WriteJson(std::string_view input, const LinkReading& reading, const FoundPlace* place) {
  JsonLine json(out_.buffer());
  const auto string_field = [&](std::string_view name, std::string_view utf8) {
    json.OpenString(name);
    for (std::size_t at = 0; at < utf8.size(); at += kPieceSize) {
      json.StringPiece(utf8.substr(at, kPieceSize));
      out_.Commit();
    }
    json.CloseString();
  };
  bool exact = true;
  if (place != nullptr) {
    json.String("file", ShowableText(place->file, Charset::kUtf8, shown_, exact));
    json.Number("line", place->line);
    json.Number("offset", place->offset);
    if (place->page) json.String("page", ShowableText(*place->page, Charset::kUtf8, shown_, exact));
    if (place->record) json.String("record", ShowableText(*place->record, Charset::kUtf8, shown_, exact));
  }
  // The input, and a plain address, as typed: the charset is how addresses
  // travel in links, not how the terminal writes.
  string_field("input", ShowableText(input, Charset::kUtf8, shown_, exact));
  if (!exact) string_field("input_base64", base64::Encode(input));
  const Charset shown_as = reading.address_is_text ? Charset::kUtf8 : charset_;
  string_field("address", ShowableText(reading.address, shown_as, shown_, exact));
  if (!exact) string_field("address_base64", base64::Encode(reading.address));
  const std::string_view link_bytes = LinkBytes(reading);
  constexpr struct {
    std::string_view name;
    LinkScheme scheme;
  } kForms[] = {{"flashget", kFlashGet}, {"qqdl", kQqWhirlwind}, {"thunder", kThunder}};
  for (const auto& form : kForms) {
    // A link is Base64 text: nothing in it needs escaping.
    json.OpenString(form.name);
    WriteLinkText(link_bytes, form.scheme);
    json.CloseString();
  }
  std::vector<std::string_view> repairs;
  for (const tolerant::Repair repair : reading.repairs.List()) repairs.push_back(tolerant::NameOf(repair));
  json.Strings("repairs", repairs);
  json.End();
  out_.Commit();
}

}  // namespace korvel
