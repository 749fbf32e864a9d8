// SPDX-License-Identifier: MIT
// Writes the results of a reading (reading.h) as korvel-cli prints them: a
// link form or the plain address per line, or one JSON object per line with
// every form.  korvel-cli, the library and the page all write through it,
// so their bytes agree.
//
// A long link or JSON field goes out a piece at a time (the sink commits
// each), so that a result of many megabytes is never held twice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "address_text.h"
#include "link.h"
#include "notice.h"
#include "reading.h"

namespace korvel {

// What the lines show.
enum class Form : std::uint8_t { kFlashGet, kQqdl, kThunder, kPlain, kAll };

// The form named `name`, in any case: "flashget", "qqdl", "thunder", "plain" or "all".
[[nodiscard]] std::optional<Form> FormNamed(std::string_view name);

// Where the results go: a buffer appended to, and a call after each piece,
// which may write the buffer out and empty it.
class ResultSink {
public:
  [[nodiscard]] virtual std::string& buffer() = 0;
  virtual void Commit() = 0;

protected:
  ~ResultSink() = default;
};

// A sink that keeps everything in one string.
class StringSink final : public ResultSink {
public:
  [[nodiscard]] std::string& buffer() override { return text; }
  void Commit() override {}
  std::string text;
};

// Where a link was found, for JSON: `file` with its line and byte offset,
// and in a web archive the page and the record it came from.
struct FoundPlace {
  std::string_view file;
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
  std::optional<std::string_view> page;    // the record's WARC-Target-URI
  std::optional<std::string_view> record;  // its WARC-Record-ID
};

class ResultWriter {
public:
  // Told of every notice that writing a result raises (bytes that do not
  // convert, an address with a line break …), as it arises.
  using Notify = std::function<void(const Note&)>;

  // `form` is what lines show; JSON shows every form.
  ResultWriter(Form form, Charset charset, bool json, ResultSink& out, Notify notify);

  // Writes the result of `reading`; `input` is what JSON shows as its input
  // (the reading's own, or a found link as found), `place` where a found
  // link was.  The reading's own notices are not told again here: its
  // reader's caller has them.
  void Write(std::string_view input, const LinkReading& reading, const FoundPlace* place = nullptr);

  // Only the link of `address_bytes` in the form `scheme`, without a line's
  // end: for a caller that wants one form.
  void WriteLinkText(std::string_view address_bytes, LinkScheme scheme);

private:
  // The bytes a reading's links carry (converted where the address is text).
  std::string_view LinkBytes(const LinkReading& reading);
  void WriteForms(std::string_view link_bytes, const LinkReading& reading);
  void WriteLink(std::string_view address_bytes, LinkScheme scheme);
  void WritePlain(const LinkReading& reading);
  void WriteJson(std::string_view input, const LinkReading& reading, const FoundPlace* place);

  Form form_;
  Charset charset_;
  bool json_;
  ResultSink& out_;
  Notify notify_;
  std::string shown_;       // scratch for texts made readable
  std::string link_bytes_;  // a typed address's bytes for its links
};

}  // namespace korvel
