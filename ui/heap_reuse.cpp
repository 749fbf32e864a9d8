// SPDX-License-Identifier: MIT
#include "heap_reuse.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's features

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvel::ui {

void ReuseHeapForLongTexts() {
#if defined(__GLIBC__)
  // Advice: the program runs either way.
  constexpr int kLargestHeapBlock = 32 << 20;
  constexpr int kFreeHeapKept = 64 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kFreeHeapKept);
#endif
}

}  // namespace korvel::ui
