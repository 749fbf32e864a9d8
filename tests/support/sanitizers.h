// SPDX-License-Identifier: MIT
// KORVEL_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whose own
// reservations and allocation failures make address-space limits meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_ADDRESS_SANITIZER 1
#endif
#endif
