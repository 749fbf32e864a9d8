// SPDX-License-Identifier: MIT
// korvel.h: finding links in an input given a piece at a time.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "found_link.h"
#include "korvel.h"
#include "link_scanner.h"
#include "result_object.h"

using namespace korvel;
using namespace korvel::c_api;

struct korvel_scanner {
  korvel_scanner(ReadOptions read_options, std::string input_name)
      : options(read_options), name(std::move(input_name)), reader(read_options) {}

  // The scanner of the input in hand; a new one after the input has ended.
  LinkScanner& Scanner() {
    if (!scanner) scanner.emplace();
    return *scanner;
  }

  // Queues what the core decided for `link`: a link read, or one skipped.
  // A deque moves no element it holds, so each result's address view stays
  // on its own copy.
  void Found(const LinkScanner::Link& link) {
    const FoundLink& found = reader.Read(link);
    if (found.kind == FoundLink::Kind::kPassedOver) return;
    korvel_result& result = ready.emplace_back();
    result.options = options;
    result.found = true;
    result.too_long = found.kind == FoundLink::Kind::kSkipped;
    result.found_text.assign(found.text);
    result.input = result.found_text;
    result.file = name;
    result.offset = found.offset;
    result.line = found.line;
    result.reading = *found.reading;
    result.address.assign(found.reading->address);
    result.reading.address = result.address;
    if (!result.too_long) result.Complete();
  }

  // Drops the link handed out last: it was the caller's until this call.
  void DropHandedOut() {
    if (handed_out) ready.pop_front();
    handed_out = false;
  }

  // Runs `work` on the scanner, which finds links as it goes; memory that
  // runs out leaves it broken, with the links found before still ready.
  template <class Work>
  korvel_status Run(Work work) {
    if (broken) return KORVEL_OUT_OF_MEMORY;
    DropHandedOut();
    const korvel_status status = Guarded([&] {
      work();
      return KORVEL_OK;
    });
    if (status == KORVEL_OUT_OF_MEMORY) broken = true;
    return status;
  }

  ReadOptions options;
  std::string name;
  FoundLinkReader reader;
  std::optional<LinkScanner> scanner;
  const LinkScanner::Found on_found = [this](const LinkScanner::Link& link) { Found(link); };
  std::deque<korvel_result> ready;  // links found, in input order, waiting to be taken
  bool handed_out = false;          // ready.front() was handed out
  std::size_t room = 0;             // bytes that korvel_scanner_space last offered
  bool broken = false;
};

extern "C" {

KORVEL_API korvel_status korvel_scanner_new(korvel_charset charset, unsigned flags, const char* name,
                                            size_t name_size, korvel_scanner** scanner) {
  ReadOptions options;
  if (scanner == nullptr || (name == nullptr && name_size > 0) || !ToCharset(charset, options.charset) ||
      (flags & ~KORVEL_TOLERANT) != 0) {
    return KORVEL_INVALID_ARGUMENT;
  }
  options.tolerant = (flags & KORVEL_TOLERANT) != 0;
  return Guarded([&] {
    *scanner = new korvel_scanner(options, name == nullptr ? std::string("-") : std::string(name, name_size));
    return KORVEL_OK;
  });
}

KORVEL_API void korvel_scanner_free(korvel_scanner* scanner) { delete scanner; }

KORVEL_API korvel_status korvel_scanner_feed(korvel_scanner* scanner, const char* data, size_t size,
                                             size_t* taken) {
  if (scanner == nullptr || taken == nullptr || (data == nullptr && size > 0)) return KORVEL_INVALID_ARGUMENT;
  *taken = 0;
  scanner->room = 0;  // the room offered before is taken by this copy
  return scanner->Run([&] {
    LinkScanner& links = scanner->Scanner();
    const std::span<char> space = links.Space();
    const std::size_t take = std::min(space.size(), size);
    if (take > 0) std::memcpy(space.data(), data, take);
    *taken = take;
    links.Scanned(take, scanner->on_found);
  });
}

KORVEL_API char* korvel_scanner_space(korvel_scanner* scanner, size_t* size) {
  if (scanner == nullptr || size == nullptr) return nullptr;
  *size = 0;
  char* room = nullptr;
  scanner->Run([&] {
    const std::span<char> space = scanner->Scanner().Space();
    room = space.data();
    *size = space.size();
  });
  scanner->room = *size;
  return room;
}

KORVEL_API korvel_status korvel_scanner_scanned(korvel_scanner* scanner, size_t count) {
  if (scanner == nullptr) return KORVEL_INVALID_ARGUMENT;
  // More than the room last offered would scan bytes past it: refused, and
  // the room stays offered.  Once scanned, it is gone.
  if (count > scanner->room) return KORVEL_INVALID_ARGUMENT;
  scanner->room = 0;
  return scanner->Run([&] { scanner->Scanner().Scanned(count, scanner->on_found); });
}

KORVEL_API korvel_status korvel_scanner_finish(korvel_scanner* scanner) {
  if (scanner == nullptr) return KORVEL_INVALID_ARGUMENT;
  scanner->room = 0;  // the next input has its own room
  return scanner->Run([&] {
    scanner->Scanner().Finish(scanner->on_found);
    scanner->scanner.reset();  // the next input starts from 0
  });
}

KORVEL_API korvel_status korvel_scanner_next(korvel_scanner* scanner, const korvel_result** found) {
  if (scanner == nullptr || found == nullptr) return KORVEL_INVALID_ARGUMENT;
  *found = nullptr;
  scanner->DropHandedOut();
  if (scanner->ready.empty()) return scanner->broken ? KORVEL_OUT_OF_MEMORY : KORVEL_END;
  scanner->handed_out = true;
  *found = &scanner->ready.front();
  return scanner->ready.front().too_long ? KORVEL_TOO_LONG : KORVEL_OK;
}

KORVEL_API korvel_status korvel_scanner_take(korvel_scanner* scanner, uint32_t* records, size_t record_words,
                                             size_t record_capacity, char* texts, size_t text_capacity, size_t* count,
                                             size_t* text_size) {
  if (scanner == nullptr || count == nullptr || text_size == nullptr || record_words == 0 ||
      (records == nullptr && record_capacity > 0) || (texts == nullptr && text_capacity > 0)) {
    return KORVEL_INVALID_ARGUMENT;
  }
  *count = 0;
  *text_size = 0;
  scanner->DropHandedOut();
  return Guarded([&] {
    std::string message;
    for (; !scanner->ready.empty(); scanner->ready.pop_front()) {
      const korvel_result& found = scanner->ready.front();
      if (found.too_long) message = MessageOf(found.reading.notes.front());
      const std::string_view second = found.too_long ? std::string_view(message) : found.shown;
      const std::size_t needed = found.input.size() + 1 + second.size() + 1;
      if (*count == record_capacity || *text_size + needed > text_capacity) {
        if (*count > 0) return KORVEL_OK;
        *text_size = needed;
        return KORVEL_BUFFER_TOO_SMALL;
      }
      std::uint32_t notices = 0;
      for (const Note& note : found.reading.notes) notices |= 1u << static_cast<unsigned>(note.notice);
      // The caller's records may be narrower (built against an older
      // header) or wider (a newer one) than this library's: the words both
      // know are written, the rest zero.
      const uint32_t words[KORVEL_RECORD_WORDS] = {static_cast<uint32_t>(found.offset),
                                                   static_cast<uint32_t>(found.offset >> 32),
                                                   found.reading.repairs.bits(),
                                                   notices,
                                                   found.too_long ? 1u : 0u,
                                                   static_cast<uint32_t>(found.line)};
      uint32_t* record = records + *count * record_words;
      const std::size_t known = std::min<std::size_t>(record_words, KORVEL_RECORD_WORDS);
      std::copy_n(words, known, record);
      std::fill(record + known, record + record_words, 0u);
      char* at = texts + *text_size;
      std::memcpy(at, found.input.data(), found.input.size());
      at[found.input.size()] = '\0';
      at += found.input.size() + 1;
      std::memcpy(at, second.data(), second.size());
      at[second.size()] = '\0';
      *text_size += needed;
      ++*count;
    }
    if (*count > 0) return KORVEL_OK;
    return scanner->broken ? KORVEL_OUT_OF_MEMORY : KORVEL_END;
  });
}

}  // extern "C"
