// SPDX-License-Identifier: MIT
#include "box_text.h"

#include <algorithm>
#include <utility>

#include "charset.h"
#include "gbk_text.h"
#include "pending_events.h"
#include "string_buffer.h"

namespace korvel::ui {
namespace {

// How much of a text is read between two turns of the window: a mebibyte
// copies in well under a time slice, even into fresh memory.
constexpr qsizetype kReadPiece = qsizetype{1} << 20;

}  // namespace

BoxText BoxText::FromText(Text text) {
  BoxText result;
  // An ASCII Text's bytes move into the shared string without a copy; any other text is decoded
  // from GBK into UTF-16.
  if (charset::IsAscii(text.view())) {
    *result.ascii_ = std::move(text).release();
  } else {
    result.ascii_form_ = false;
    result.wide_ = QStringFromText(text);
  }
  return result;
}

namespace {

// Only units below 0x80 count, so a string holding a surrogate pair is never ASCII.
bool IsAscii(QStringView string) {
  return std::all_of(string.begin(), string.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

BoxText BoxText::FromString(const QString& string) {
  BoxText result;
  if (IsAscii(string)) {
    // Each ASCII unit becomes one byte, so positions agree in both forms.
    const QByteArray bytes = string.toLatin1();
    result.ascii_->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  } else {
    result.ascii_form_ = false;
    result.wide_ = string;
  }
  return result;
}

void BoxText::replace(qsizetype start, qsizetype length, const QString& with) {
  const qsizetype size = this->size();
  start = std::clamp<qsizetype>(start, 0, size);
  // Length is clipped to what follows start: size 5, start 3, length 10 gives 2.
  length = std::clamp<qsizetype>(length, 0, size - start);
  if (ascii_form_ && IsAscii(with)) {
    const QByteArray bytes = with.toLatin1();
    ownAscii().replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), bytes.constData(),
                   static_cast<std::size_t>(bytes.size()));
    return;
  }
  // A non-ASCII insertion widens the whole text once; ascii_ becomes a fresh empty string, so
  // shared bytes are not kept. Replacing 1 unit at 1 in "abc" with "中" gives the wide "a中c".
  if (ascii_form_) {
    wide_ = whole();
    ascii_form_ = false;
    ascii_ = std::make_shared<std::string>();
  }
  wide_.replace(start, length, with);
}

QString BoxText::mid(qsizetype start, qsizetype count) const {
  const qsizetype length = size();
  start = std::clamp<qsizetype>(start, 0, length);
  count = std::clamp<qsizetype>(count, 0, length - start);
  if (!ascii_form_) return wide_.mid(start, count);
  return QString::fromLatin1(ascii_->data() + start, count);
}

QString BoxText::whole() const {
  return ascii_form_ ? QString::fromLatin1(ascii_->data(), static_cast<qsizetype>(ascii_->size())) : wide_;
}

Text BoxText::toText() const {
  // Events may edit or destroy this text's box: the copy keeps what it holds.
  const BoxText text = *this;
  std::string gbk;
  if (text.ascii_form_) {
    const std::string& ascii = *text.ascii_;
    detail::ReserveForLargeData(gbk, ascii.size());
    // Events are served only between pieces, never before the first.
    for (std::size_t at = 0; at < ascii.size(); at += kReadPiece) {
      if (at > 0) ProcessPendingEvents();
      gbk.append(ascii, at, kReadPiece);
    }
  } else {
    for (qsizetype at = 0; at < text.size();) {
      qsizetype end = std::min(at + kReadPiece, text.size());
      // A piece that would end inside a surrogate pair takes the low half too, so neither half is
      // converted alone.
      if (text.splitsPair(end)) ++end;
      if (at > 0) ProcessPendingEvents();
      AppendGbkOf(QStringView(text.wide_).sliced(at, end - at), gbk);
      at = end;
    }
  }
  return Text(std::move(gbk));
}

std::string& BoxText::ownAscii() {
  // Copy on write: the bytes are duplicated only while another BoxText still shares them.
  if (ascii_.use_count() > 1) ascii_ = std::make_shared<std::string>(*ascii_);
  return *ascii_;
}

bool BoxText::splitsPair(qsizetype position) const {
  if (ascii_form_ || position <= 0 || position >= wide_.size()) return false;
  return wide_.at(position - 1).isHighSurrogate() && wide_.at(position).isLowSurrogate();
}

// After edits, a wide text may hold only ASCII, so mixed forms are compared as QStrings; two ASCII
// forms compare bytes.
bool operator==(const BoxText& a, const BoxText& b) {
  if (a.size() != b.size()) return false;
  if (a.ascii_form_ && b.ascii_form_) return *a.ascii_ == *b.ascii_;
  return a.whole() == b.whole();
}

}  // namespace korvel::ui
