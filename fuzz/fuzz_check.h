// SPDX-License-Identifier: MIT
// A check that stops a fuzz target on a broken property, so that libFuzzer
// keeps the input that broke it (and the seed replay fails).
#pragma once

#include <cstdio>
#include <cstdlib>

#define KORVEL_FUZZ_CHECK(condition)                                                     \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
