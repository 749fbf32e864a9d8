// SPDX-License-Identifier: MIT
// The objects behind korvel.h's opaque handles, and what the C functions
// share: turning the core's types into the interface's and back, and
// writing bytes into a caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "korvel.h"
#include "reading.h"
#include "result_writer.h"

// One reading: of an input given to a reader, or of a link a scanner found.
struct korvel_result {
  korvel::ReadOptions options;
  std::string_view input;           // as given (the caller keeps it), or as found (found_text)
  korvel::LinkReading reading;      // its address lies in the reader's buffers, the input or `address`
  std::string address;              // a found link's own copy of its address
  std::string found_text;           // a found link as found
  std::string_view file;            // a found link's input, as its scanner names it
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  bool found = false;
  bool too_long = false;
  // Made once per reading: the bytes its links carry, and its plain form.
  std::string_view link_bytes;
  std::string_view shown;

  // Makes link_bytes and shown, adding the notices that korvel-cli says as
  // it writes them (bytes that do not convert, a line break) to the
  // reading's.
  void Complete();

private:
  std::string link_bytes_scratch_;
  std::string shown_scratch_;
};

// A reader and its one result, reused from input to input.
struct korvel_reader {
  explicit korvel_reader(korvel::ReadOptions read_options) : reader(read_options) { result.options = read_options; }
  korvel::LinkReader reader;
  korvel_result result;
};

namespace korvel::c_api {

// The number a C caller passed as an enumeration, read from its bytes: a
// value that names none of its members is no valid C++ value of the type,
// and only its bytes may be looked at.
template <class Enumeration>
[[nodiscard]] int NumberOf(const Enumeration& value) {
  static_assert(sizeof(Enumeration) == sizeof(int));
  int number = 0;
  std::memcpy(&number, &value, sizeof number);
  return number;
}

// Converts the interface's values into the core's; false (or none) for a
// value that names no member.
[[nodiscard]] bool ToCharset(const korvel_charset& charset, Charset& out);
[[nodiscard]] std::optional<LinkScheme> ToScheme(const korvel_form& form);
[[nodiscard]] korvel_form ToForm(LinkScheme scheme);

// Copies `bytes` into the caller's buffer as the interface says: all or
// nothing, with the size set either way.
korvel_status Give(std::string_view bytes, char* buffer, std::size_t capacity, std::size_t* size);

// Runs `work`, which returns a status; memory that runs out inside it is
// KORVEL_OUT_OF_MEMORY, any other exception (a fault of the library's own)
// KORVEL_INTERNAL: never an exception through the C interface.
template <class Work>
korvel_status Guarded(Work work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return KORVEL_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return KORVEL_OUT_OF_MEMORY;
  } catch (...) {
    return KORVEL_INTERNAL;  // the core throws nothing else: a fault of ours, not the caller's
  }
}

}  // namespace korvel::c_api
