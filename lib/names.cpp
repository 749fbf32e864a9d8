// SPDX-License-Identifier: MIT
// korvel.h: the version, the statuses' messages, and the names of forms,
// charsets, repairs and notices.
#include <string_view>

#include "korvel.h"
#include "korvel_version.h"
#include "notice.h"
#include "result_object.h"
#include "tolerant_link.h"

namespace {

// Calls `label` only for a number from 0 up to `count` minus one and gives a null pointer
// otherwise, so the casts in the callers never see a number outside the enum; with a count of 5,
// numbers 0 to 4 are named and -1 or 5 give nullptr.
template <class Label>
const char* Named(int number, int count, Label label) {
  return number >= 0 && number < count ? label(number).data() : nullptr;
}

}  // namespace

extern "C" {

KORVEL_API const char* korvel_version(void) { return KORVEL_VERSION; }

KORVEL_API int korvel_version_number(void) { return KORVEL_VERSION_NUMBER; }

// Any number that is none of the listed statuses, such as one cast in by the caller, falls out of
// the switch to "unknown status".
KORVEL_API const char* korvel_status_message(korvel_status status) {
  switch (korvel::c_api::NumberOf(status)) {
    case KORVEL_OK: return "success";
    case KORVEL_NOT_A_LINK: return "the input is no link";
    case KORVEL_UNREADABLE: return "the link reads as no usable address";
    case KORVEL_TOO_LONG: return "a link longer than 64 MiB was skipped";
    case KORVEL_END: return "no more links in the input given so far";
    case KORVEL_BUFFER_TOO_SMALL: return "the buffer is too small";
    case KORVEL_OUT_OF_MEMORY: return "out of memory";
    case KORVEL_INVALID_ARGUMENT: return "invalid argument";
    case KORVEL_INTERNAL: return "a fault inside the library";
  }
  return "unknown status";
}

// The five statuses returning 0 report what was found in the input rather than a failed call;
// every other number, including unknown ones, counts as an error.
KORVEL_API int korvel_status_is_error(korvel_status status) {
  switch (korvel::c_api::NumberOf(status)) {
    case KORVEL_OK:
    case KORVEL_NOT_A_LINK:
    case KORVEL_UNREADABLE:
    case KORVEL_TOO_LONG:
    case KORVEL_END: return 0;
  }
  return 1;
}

// A null `name` is accepted only with a zero `size`, where it reads as an empty name; the "all"
// form is refused because korvel_form has no value for it, and any other form without its own case
// maps to KORVEL_PLAIN.
KORVEL_API korvel_status korvel_form_named(const char* name, size_t size, korvel_form* form) {
  if ((name == nullptr && size > 0) || form == nullptr) return KORVEL_INVALID_ARGUMENT;
  const std::string_view text(name, size);
  const auto named = korvel::FormNamed(text);
  if (!named || *named == korvel::Form::kAll) return KORVEL_INVALID_ARGUMENT;
  switch (*named) {
    case korvel::Form::kFlashGet: *form = KORVEL_FLASHGET; break;
    case korvel::Form::kQqdl: *form = KORVEL_QQDL; break;
    case korvel::Form::kThunder: *form = KORVEL_THUNDER; break;
    default: *form = KORVEL_PLAIN; break;
  }
  return KORVEL_OK;
}

// A name CharsetNamed does not know is KORVEL_INVALID_ARGUMENT and leaves `charset` untouched.
KORVEL_API korvel_status korvel_charset_named(const char* name, size_t size, korvel_charset* charset) {
  if ((name == nullptr && size > 0) || charset == nullptr) return KORVEL_INVALID_ARGUMENT;
  const auto named = korvel::CharsetNamed(std::string_view(name, size));
  if (!named) return KORVEL_INVALID_ARGUMENT;
  switch (*named) {
    case korvel::Charset::kAuto: *charset = KORVEL_CHARSET_AUTO; break;
    case korvel::Charset::kGbk: *charset = KORVEL_CHARSET_GBK; break;
    case korvel::Charset::kUtf8: *charset = KORVEL_CHARSET_UTF8; break;
  }
  return KORVEL_OK;
}

// Gives nullptr for a number outside the repair range; the Chinese label below follows the same
// bounds.
KORVEL_API const char* korvel_repair_name(int repair) {
  return Named(repair, korvel::tolerant::kRepairCount,
               [](int i) { return korvel::tolerant::NameOf(static_cast<korvel::tolerant::Repair>(i)); });
}

KORVEL_API const char* korvel_repair_label_zh(int repair) {
  return Named(repair, korvel::tolerant::kRepairCount,
               [](int i) { return korvel::tolerant::ChineseLabelOf(static_cast<korvel::tolerant::Repair>(i)); });
}

KORVEL_API const char* korvel_notice_name(int notice) {
  return Named(notice, korvel::kNoticeCount, [](int i) { return korvel::NameOf(static_cast<korvel::Notice>(i)); });
}

KORVEL_API const char* korvel_notice_label_zh(int notice) {
  return Named(notice, korvel::kNoticeCount,
               [](int i) { return korvel::ChineseLabelOf(static_cast<korvel::Notice>(i)); });
}

}  // extern "C"

// These checks keep the counts in korvel.h equal to the library's own, so the bounds passed to
// Named match what C callers are told.
static_assert(KORVEL_REPAIR_COUNT == korvel::tolerant::kRepairCount);
static_assert(KORVEL_NOTICE_COUNT == korvel::kNoticeCount);
