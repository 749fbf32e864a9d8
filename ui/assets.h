// SPDX-License-Identifier: MIT
// The pictures built into the program (assets/ in the source tree).
#pragma once

#include <QIcon>
#include <QImage>

namespace korvel::ui {

// The application icon in all its sizes: 16, 24, 32, 48, 64, 72, 96, 128.
[[nodiscard]] QIcon ApplicationIcon();
// The 82 x 25 picture of 超级按钮1.
[[nodiscard]] QImage JoinButtonPicture();
// True when every picture above is there to be read.
[[nodiscard]] bool AssetsPresent();

}  // namespace korvel::ui
