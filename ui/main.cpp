// SPDX-License-Identifier: MIT
// Korvel: converts a download address into its FlashGet, QQ Whirlwind and
// Thunder links, in one small window.
#include "application_frame.h"

int main() {
  return korvel::ui::ApplicationMain();
}
