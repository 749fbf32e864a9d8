// SPDX-License-Identifier: MIT
// Memory for texts of megabytes, reused from one press to the next.
//
// glibc maps a block above its mmap threshold fresh from the kernel and
// unmaps it when freed, returns free memory at the top of its heap to the
// kernel, and moves both limits as blocks come and go.  Whether a press then
// pays page faults for every text it writes depends on where earlier blocks
// happen to lie: the same 1 MiB press took 1 ms or 10 ms.  Fixed limits make
// it steady: blocks up to 32 MiB (glibc's own largest threshold) come from
// the heap, and up to 64 MiB of freed heap is kept for the next press.
// Larger texts are mapped and unmapped as before.
#pragma once

namespace korvel::ui {

void ReuseHeapForLongTexts();

}  // namespace korvel::ui
