// SPDX-License-Identifier: MIT
#include "assets.h"

#include <QFile>
#include <QString>

namespace korvel::ui {
namespace {

// The one list of sizes read by both ApplicationIcon and AssetsPresent, so the check looks at
// exactly the files that the icon is built from.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 72, 96, 128};

// The resource path of one icon size; 48, for example, gives ":/korvel/icons/korvel-48.png".
QString IconPath(int size) {
  return QStringLiteral(":/korvel/icons/korvel-%1.png").arg(size);
}

const QString kJoinButtonPath = QStringLiteral(":/korvel/join-button.png");

}  // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addFile(IconPath(size), QSize(size, size));
  return icon;
}

QImage JoinButtonPicture() {
  return QImage(kJoinButtonPath);
}

// Returns false at the first icon size whose file is absent.
bool AssetsPresent() {
  for (const int size : kIconSizes) {
    if (!QFile::exists(IconPath(size))) return false;
  }
  return QFile::exists(kJoinButtonPath);
}

}  // namespace korvel::ui
