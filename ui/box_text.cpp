// SPDX-License-Identifier: MIT
#include "box_text.h"

#include <algorithm>
#include <utility>

#include "charset.h"
#include "gbk_text.h"

namespace korvel::ui {

BoxText BoxText::FromText(Text text) {
  BoxText result;
  if (charset::IsAscii(text.view())) {
    result.ascii_ = std::move(text).release();
  } else {
    result.ascii_form_ = false;
    result.wide_ = QStringFromText(text);
  }
  return result;
}

namespace {

bool IsAscii(QStringView string) {
  return std::all_of(string.begin(), string.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

BoxText BoxText::FromString(const QString& string) {
  BoxText result;
  if (IsAscii(string)) {
    const QByteArray bytes = string.toLatin1();
    result.ascii_.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  } else {
    result.ascii_form_ = false;
    result.wide_ = string;
  }
  return result;
}

void BoxText::replace(qsizetype start, qsizetype length, const QString& with) {
  const qsizetype size = this->size();
  start = std::clamp<qsizetype>(start, 0, size);
  length = std::clamp<qsizetype>(length, 0, size - start);
  if (ascii_form_ && IsAscii(with)) {
    const QByteArray bytes = with.toLatin1();
    ascii_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), bytes.constData(),
                   static_cast<std::size_t>(bytes.size()));
    return;
  }
  if (ascii_form_) {
    wide_ = whole();
    ascii_form_ = false;
    std::string().swap(ascii_);
  }
  wide_.replace(start, length, with);
}

QString BoxText::mid(qsizetype start, qsizetype count) const {
  const qsizetype length = size();
  start = std::clamp<qsizetype>(start, 0, length);
  count = std::clamp<qsizetype>(count, 0, length - start);
  if (!ascii_form_) return wide_.mid(start, count);
  return QString::fromLatin1(ascii_.data() + start, count);
}

QString BoxText::whole() const {
  return ascii_form_ ? QString::fromLatin1(ascii_.data(), static_cast<qsizetype>(ascii_.size())) : wide_;
}

Text BoxText::toText() const {
  return ascii_form_ ? Text(std::string_view(ascii_)) : TextFromQString(wide_);
}

bool BoxText::splitsPair(qsizetype position) const {
  if (ascii_form_ || position <= 0 || position >= wide_.size()) return false;
  return wide_.at(position - 1).isHighSurrogate() && wide_.at(position).isLowSurrogate();
}

bool operator==(const BoxText& a, const BoxText& b) {
  if (a.size() != b.size()) return false;
  if (a.ascii_form_ && b.ascii_form_) return a.ascii_ == b.ascii_;
  return a.whole() == b.whole();
}

}  // namespace korvel::ui
