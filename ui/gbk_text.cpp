#include "gbk_text.h"

#include <QByteArray>

#include "charset.h"

namespace korvel::ui {

Text TextFromQString(const QString& string) {
  const QByteArray utf8 = string.toUtf8();
  const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (charset::IsAscii(bytes)) return Text(bytes);  // ASCII is the same in GBK
  return Text(charset::Utf8ToGbk(bytes).bytes);
}

QString QStringFromText(const Text& text) {
  const std::string_view bytes = text.view();
  const auto size = static_cast<qsizetype>(bytes.size());
  if (charset::IsAscii(bytes)) return QString::fromLatin1(bytes.data(), size);
  const std::string utf8 = charset::GbkToUtf8(bytes).bytes;
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace korvel::ui
