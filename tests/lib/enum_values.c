/* SPDX-License-Identifier: MIT */
/* Calls of the C interface with enumeration values that name no member, as
 * C callers may make them (C takes any int for an enumeration; C++ does
 * not, so the test calls these). */
#include "korvel.h"

korvel_status korvel_test_reader_with_charset(int charset, korvel_reader **reader) {
  return korvel_reader_new((korvel_charset)charset, 0, reader);
}

korvel_status korvel_test_text_in_form(const korvel_result *result, int form, size_t *size) {
  return korvel_result_text(result, (korvel_form)form, NULL, 0, size);
}

const char *korvel_test_status_message(int status) { return korvel_status_message((korvel_status)status); }

int korvel_test_status_is_error(int status) { return korvel_status_is_error((korvel_status)status); }
