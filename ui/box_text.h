// SPDX-License-Identifier: MIT
// The text of an edit box, held as cheaply as its content allows.
//
// An ASCII text (every link is one, and most addresses) keeps its bytes, one
// byte per character, so that a text of many megabytes is neither widened to
// UTF-16 nor copied when it is put into a box, and is read back as GBK with a
// single copy.  Any other text is held as UTF-16.  Positions and sizes count
// UTF-16 units in both forms, as QString does.
//
// Copies share their storage until one of them changes it, so that a copy of
// a long text costs nothing and keeps what it held while the box is edited.
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "text.h"

namespace korvel::ui {

class BoxText {
public:
  BoxText() = default;
  // From GBK bytes (gbk_text.h); an ASCII Text gives up its storage.
  [[nodiscard]] static BoxText FromText(Text text);
  [[nodiscard]] static BoxText FromString(const QString& string);

  [[nodiscard]] qsizetype size() const { return ascii_form_ ? static_cast<qsizetype>(ascii_->size()) : wide_.size(); }
  [[nodiscard]] bool isEmpty() const { return size() == 0; }
  // At most `count` units from `start` on, clipped to the text.
  [[nodiscard]] QString mid(qsizetype start, qsizetype count) const;
  [[nodiscard]] QString whole() const;
  // The GBK bytes of the whole text, made a piece at a time with the window
  // served between the pieces (ProcessPendingEvents): a long text takes longer
  // than a time slice to copy.  The text is read as it was at the call, even
  // if its box is edited or destroyed meanwhile.
  [[nodiscard]] Text toText() const;
  // True when `position` falls between the two halves of a surrogate pair.
  [[nodiscard]] bool splitsPair(qsizetype position) const;
  [[nodiscard]] QChar at(qsizetype position) const {
    return ascii_form_ ? QChar(static_cast<char16_t>(static_cast<unsigned char>((*ascii_)[static_cast<std::size_t>(position)])))
                       : wide_.at(position);
  }
  // Replaces `length` units from `start` (both clipped to the text) with `with`.
  void replace(qsizetype start, qsizetype length, const QString& with);

  friend bool operator==(const BoxText& a, const BoxText& b);

private:
  // The ASCII bytes, for this text alone, copied first if shared.
  std::string& ownAscii();

  bool ascii_form_ = true;
  std::shared_ptr<std::string> ascii_ = std::make_shared<std::string>();
  QString wide_;  // shared by its copies on its own
};

}  // namespace korvel::ui
