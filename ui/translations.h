// SPDX-License-Identifier: MIT
// Qt's own texts in Chinese: the edit boxes' context menus, the message
// boxes' buttons and the like, whatever the desktop's language.
#pragma once

class QCoreApplication;

namespace korvel::ui {

// Loads Qt's Simplified Chinese translations (qtbase_zh_CN.qm, from the
// toolkit's translations folder) into `application`; false when they are not
// installed, and the texts then stay as Qt has them.
bool InstallToolkitTranslations(QCoreApplication& application);

}  // namespace korvel::ui
