// SPDX-License-Identifier: MIT
// korvel.h: reading one address or link, and what its result gives.
#include <cstring>

#include "address_text.h"
#include "korvel.h"
#include "link.h"
#include "result_object.h"

namespace korvel::c_api {
namespace {

// A sink that counts what a writer writes and copies it to a caller's
// buffer as it goes, a piece at a time; with no buffer it only counts.
class BufferSink final : public ResultSink {
public:
  // With a null `out` the sink only counts; with a buffer, a piece is copied only when it fits in
  // full after what came before, but `size_` grows either way, so it always reports the total the
  // writer wanted.
  BufferSink(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  [[nodiscard]] std::string& buffer() override { return piece_; }
  void Commit() override {
    if (out_ != nullptr && size_ + piece_.size() <= capacity_) std::memcpy(out_ + size_, piece_.data(), piece_.size());
    size_ += piece_.size();
    piece_.clear();
  }
  [[nodiscard]] std::size_t size() const { return size_; }

private:
  char* out_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::string piece_;
};

// Writes what `write` writes into the caller's buffer: once to count it,
// and once more into the buffer when it fits, so that nothing is written
// where it does not fit.
template <class Write>
korvel_status WriteInto(Write write, char* buffer, std::size_t capacity, std::size_t* size) {
  // `write` runs twice, once to measure and once to copy, so it must produce the same bytes both
  // times; if 40 bytes are wanted and `capacity` is 32, `*size` becomes 40, the status is
  // KORVEL_BUFFER_TOO_SMALL and the buffer is never touched.
  if (size == nullptr) return KORVEL_INVALID_ARGUMENT;
  BufferSink counting(nullptr, 0);
  write(counting);
  counting.Commit();
  *size = counting.size();
  // An empty output is KORVEL_OK even with a null buffer.
  if (buffer == nullptr || counting.size() > capacity) return counting.size() == 0 ? KORVEL_OK : KORVEL_BUFFER_TOO_SMALL;
  BufferSink writing(buffer, capacity);
  write(writing);
  writing.Commit();
  return KORVEL_OK;
}

// The exact size of the link of `bytes` in `form`.
std::size_t LinkSize(std::size_t bytes, const LinkForm& form) {
  // Four characters for each started group of three bytes, as in padded base64; with a 10-byte
  // prefix, 2-byte head and tail and 10 bytes, (2 + 10 + 2 + 2) / 3 is 5 groups, 20 characters, 30
  // in all.
  return form.prefix.size() + (form.head.size() + bytes + form.tail.size() + 2) / 3 * 4;
}

}  // namespace

// Returns false and leaves `out` unchanged for a number that is no known charset; callers turn
// that into KORVEL_INVALID_ARGUMENT.
bool ToCharset(const korvel_charset& charset, Charset& out) {
  switch (NumberOf(charset)) {
    case KORVEL_CHARSET_AUTO: out = Charset::kAuto; return true;
    case KORVEL_CHARSET_GBK: out = Charset::kGbk; return true;
    case KORVEL_CHARSET_UTF8: out = Charset::kUtf8; return true;
  }
  return false;
}

std::optional<LinkScheme> ToScheme(const korvel_form& form) {
  switch (NumberOf(form)) {
    case KORVEL_PLAIN: return kPlainForm;
    case KORVEL_FLASHGET: return kFlashGet;
    case KORVEL_QQDL: return kQqWhirlwind;
    case KORVEL_THUNDER: return kThunder;
  }
  return std::nullopt;
}

// Any scheme without its own case, the plain form among them, maps to KORVEL_PLAIN.
korvel_form ToForm(LinkScheme scheme) {
  switch (scheme) {
    case kFlashGet: return KORVEL_FLASHGET;
    case kQqWhirlwind: return KORVEL_QQDL;
    case kThunder: return KORVEL_THUNDER;
  }
  return KORVEL_PLAIN;
}

// `*size` is set before any other check, so on KORVEL_BUFFER_TOO_SMALL the caller learns the
// capacity to retry with; empty bytes succeed with a null buffer.
korvel_status Give(std::string_view bytes, char* buffer, std::size_t capacity, std::size_t* size) {
  if (size == nullptr) return KORVEL_INVALID_ARGUMENT;
  *size = bytes.size();
  if (bytes.empty()) return KORVEL_OK;
  if (buffer == nullptr || bytes.size() > capacity) return KORVEL_BUFFER_TOO_SMALL;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return KORVEL_OK;
}

}  // namespace korvel::c_api

using namespace korvel;
using namespace korvel::c_api;

// Fills the two views from whichever side the reading produced: text is converted to link bytes in
// the chosen charset, or raw bytes are converted to shown text, with the converted copy kept in a
// scratch member of the result so the view stays valid as long as the result does.
void korvel_result::Complete() {
  std::size_t passed_through = 0;
  if (reading.address_is_text) {
    link_bytes = LinkBytesOf(reading.address, options.charset, link_bytes_scratch_, passed_through);
    // Bytes that could not be converted and were passed through unchanged become one notice with
    // their count.
    if (passed_through > 0) reading.notes.push_back({Notice::kNotUtf8, passed_through});
    shown = reading.address;
    return;
  }
  link_bytes = reading.address;
  shown = ShownAddressOf(reading.address, options.charset, shown_scratch_, passed_through);
  if (passed_through > 0) reading.notes.push_back({Notice::kNotGbk, passed_through});
  // Line breaks are flagged only on the bytes side, where the shown text comes from decoded link
  // bytes.
  if (std::memchr(shown.data(), '\n', shown.size()) != nullptr || std::memchr(shown.data(), '\r', shown.size()) != nullptr) {
    reading.notes.push_back({Notice::kLineBreak});
  }
}

extern "C" {

KORVEL_API korvel_status korvel_reader_new(korvel_charset charset, unsigned flags, korvel_reader** reader) {
  ReadOptions options;
  // Any flag bit beyond KORVEL_TOLERANT and KORVEL_BYTES is refused, so unknown bits never pass
  // silently.
  if (reader == nullptr || !ToCharset(charset, options.charset) || (flags & ~(KORVEL_TOLERANT | KORVEL_BYTES)) != 0) {
    return KORVEL_INVALID_ARGUMENT;
  }
  options.tolerant = (flags & KORVEL_TOLERANT) != 0;
  options.bytes = (flags & KORVEL_BYTES) != 0;
  return Guarded([&] {
    *reader = new korvel_reader(options);
    return KORVEL_OK;
  });
}

KORVEL_API void korvel_reader_free(korvel_reader* reader) { delete reader; }

KORVEL_API korvel_status korvel_reader_read(korvel_reader* reader, const char* input, size_t size,
                                            const korvel_result** result) {
  if (reader == nullptr || result == nullptr || (input == nullptr && size > 0)) return KORVEL_INVALID_ARGUMENT;
  *result = nullptr;
  return Guarded([&] {
    // The reader owns one result and reuses it: each read overwrites the previous one, so a result
    // pointer from an earlier call shows the newest reading.
    korvel_result& read = reader->result;
    read.input = std::string_view(input == nullptr ? "" : input, size);
    read.reading = reader->reader.Read(read.input);  // its address lies in the reader's buffers, or in the input
    read.Complete();
    *result = &read;
    return KORVEL_OK;
  });
}

namespace {

// A link skipped for its length was never read: it has no forms to give.
korvel_status Skipped(size_t* size) {
  *size = 0;
  return KORVEL_TOO_LONG;
}

}  // namespace

KORVEL_API korvel_status korvel_result_text(const korvel_result* result, korvel_form form, char* buffer,
                                            size_t capacity, size_t* size) {
  const std::optional<LinkScheme> scheme = ToScheme(form);
  if (result == nullptr || size == nullptr || !scheme) return KORVEL_INVALID_ARGUMENT;
  if (result->too_long) return Skipped(size);
  // The plain form copies the shown text; the encoded forms check their exact size before anything
  // is written.
  return Guarded([&] {
    if (*scheme == kPlainForm) return Give(result->shown, buffer, capacity, size);
    *size = LinkSize(result->link_bytes.size(), *FormOf(*scheme));
    if (buffer == nullptr || *size > capacity) return KORVEL_BUFFER_TOO_SMALL;
    BufferSink sink(buffer, capacity);
    // Notices raised while writing are dropped by the empty callback; the result's notes stay as
    // Complete left them.
    ResultWriter(Form::kPlain, result->options.charset, false, sink, [](const Note&) {})
        .WriteLinkText(result->link_bytes, *scheme);
    sink.Commit();
    return KORVEL_OK;
  });
}

KORVEL_API korvel_status korvel_result_address_bytes(const korvel_result* result, char* buffer, size_t capacity,
                                                     size_t* size) {
  if (result == nullptr) return KORVEL_INVALID_ARGUMENT;
  return Give(result->link_bytes, buffer, capacity, size);
}

KORVEL_API korvel_status korvel_result_input(const korvel_result* result, char* buffer, size_t capacity,
                                             size_t* size) {
  if (result == nullptr) return KORVEL_INVALID_ARGUMENT;
  return Give(result->input, buffer, capacity, size);
}

KORVEL_API korvel_status korvel_result_json(const korvel_result* result, char* buffer, size_t capacity,
                                            size_t* size) {
  if (result == nullptr || size == nullptr) return KORVEL_INVALID_ARGUMENT;
  if (result->too_long) return Skipped(size);
  return Guarded([&] {
    // The place is written only for a link found inside a larger input; otherwise the reading's
    // own input is used.
    const FoundPlace place{result->file, result->line, result->offset, std::nullopt, std::nullopt};
    return WriteInto(
        [&](ResultSink& sink) {
          ResultWriter(Form::kAll, result->options.charset, true, sink, [](const Note&) {})
              .Write(result->found ? result->input : result->reading.input, result->reading,
                     result->found ? &place : nullptr);
        },
        buffer, capacity, size);
  });
}

KORVEL_API korvel_form korvel_result_form(const korvel_result* result) {
  return result == nullptr ? KORVEL_PLAIN : ToForm(result->reading.form);
}

KORVEL_API uint32_t korvel_result_repairs(const korvel_result* result) {
  return result == nullptr ? 0 : result->reading.repairs.bits();
}

KORVEL_API korvel_status korvel_result_check(const korvel_result* result) {
  if (result == nullptr) return KORVEL_INVALID_ARGUMENT;
  // Not being a link outranks any unreadable notice, and the first notice that says unreadable
  // decides.
  if (result->too_long || result->reading.links == 0) return KORVEL_NOT_A_LINK;
  for (const Note& note : result->reading.notes) {
    if (SaysUnreadable(note.notice)) return KORVEL_UNREADABLE;
  }
  return KORVEL_OK;
}

KORVEL_API size_t korvel_result_notice_count(const korvel_result* result) {
  return result == nullptr ? 0 : result->reading.notes.size();
}

KORVEL_API int korvel_result_notice(const korvel_result* result, size_t i) {
  // -1 stands for a null result or an index past the last notice.
  if (result == nullptr || i >= result->reading.notes.size()) return -1;
  return static_cast<int>(result->reading.notes[i].notice);
}

KORVEL_API korvel_status korvel_result_notice_message(const korvel_result* result, size_t i, char* buffer,
                                                      size_t capacity, size_t* size) {
  // An index past the last notice is an invalid argument here rather than a -1.
  if (result == nullptr || i >= result->reading.notes.size()) return KORVEL_INVALID_ARGUMENT;
  return Guarded([&] {
    return Give(MessageOf(result->reading.notes[i], result->reading.repairs.Names()), buffer, capacity, size);
  });
}

KORVEL_API uint64_t korvel_result_offset(const korvel_result* result) { return result == nullptr ? 0 : result->offset; }

KORVEL_API uint64_t korvel_result_line(const korvel_result* result) { return result == nullptr ? 0 : result->line; }

}  // extern "C"
