// SPDX-License-Identifier: MIT
#include "gbk_text.h"

#include <QByteArray>

#include "charset.h"

namespace korvel::ui {

void AppendGbkOf(QStringView string, std::string& gbk) {
  const QByteArray utf8 = string.toUtf8();
  std::string converted;
  std::size_t passed_through = 0;
  // `converted` and `passed_through` are the charset call's extra outputs, not used here; only the
  // bytes it returns are appended to `gbk`.
  gbk += charset::GbkOfUtf8({utf8.constData(), static_cast<std::size_t>(utf8.size())}, converted, passed_through);
}

Text TextFromQString(QStringView string) {
  std::string gbk;
  AppendGbkOf(string, gbk);
  return Text(std::move(gbk));
}

QString QStringFromText(const Text& text) {
  std::string converted;
  std::size_t passed_through = 0;
  // `utf8` is a view that may point into `converted`, so it is copied into the QString while
  // `converted` still exists.
  const std::string_view utf8 = charset::Utf8OfGbk(text.view(), converted, passed_through);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace korvel::ui
