// SPDX-License-Identifier: MIT
// The two web pages that the window leads to.  Fixed addresses of the
// program; both lie in the reserved example.org domain until the real pages
// exist.
#pragma once

#include "text.h"

namespace korvel::ui {

// The maker's web site: the target of the hyperlink label 超级链接框1.
inline constexpr char kMakerSiteAddress[] = "https://www.example.org/";

// The maker's chat-group join page, opened by the picture button 超级按钮1.
inline const Text ChatGroupPageAddress{"https://www.example.org/join"};

}  // namespace korvel::ui
