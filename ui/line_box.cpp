// SPDX-License-Identifier: MIT
#include "line_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

#include "box_colours.h"
#include "line_box_accessible.h"
#include "pasted_text.h"

namespace korvel::ui {
namespace {

// As a line edit: the text keeps 2 pixels from the panel's inner edge.
constexpr int kHorizontalMargin = 2;
// Characters laid out on either side of a position at first, and at most.
constexpr qsizetype kFirstSpan = 256;
// This is 262144 characters per side. From kFirstSpan a side grows 256, 1024, 4096, 16384, 65536,
// 262144, and then stops growing.
constexpr qsizetype kLargestSpan = qsizetype{1} << 18;
// A position this close to the edge of the laid-out piece lays out afresh.
constexpr qsizetype kPieceMargin = 64;
// Word searches look this far around a position at first, and at most.
constexpr qsizetype kFirstWordReach = 4096;
// This is 4194304 characters. From kFirstWordReach the reach grows 4096, 16384, 65536, 262144,
// 1048576, 4194304, which makes six searches at most.
constexpr qsizetype kLargestWordReach = qsizetype{1} << 22;
// The text around the caret that an input method is shown.
constexpr qsizetype kSurroundingReach = 1024;

// As a line edit shows them: control characters and separators as blanks.
void BlankNonPrintable(QString& piece) {
  for (QChar& c : piece) {
    // Tab (0x09) is kept; the other C0 controls are blanked. Each replacement is one unit for one
    // unit, so offsets in the piece still match positions in the text.
    if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
        c == QChar::ObjectReplacementCharacter) {
      c = QChar(u' ');
    }
  }
}

// A key sequence as the line edit's menu shows it after the command.
QString Accelerator(QKeySequence::StandardKey key) {
  const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
  // Empty when the key has no binding on this platform. Otherwise a tab comes first, and the menu
  // shows what follows a tab as the shortcut.
  return keys.isEmpty() ? QString() : QLatin1Char('\t') + keys;
}

QString LineEditText(const char* text) {
  // Uses QLineEdit's translation context, so the menu gets Qt's own translated command texts.
  return QCoreApplication::translate("QLineEdit", text);
}

// Typed text that goes into the box: printable, or a format character, and
// not a shortcut.
bool IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Ctrl together with Alt (AltGr on some layouts) can type characters, so that pair is not
  // treated as a shortcut. Meta with anything is.
  const bool shortcut = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  if (shortcut || (modifiers & Qt::MetaModifier)) return false;
  // Only the first code point is checked. A zero-width joiner, for example, counts as typed text
  // because it is a format character.
  const char32_t first = text.toUcs4().value(0);
  return QChar::isPrint(first) || QChar::category(first) == QChar::Other_Format;
}

}  // namespace

LineBox::LineBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  // The LineEdit control type lets the style space this box as it spaces line edits.
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  // This sets the input-method and drop attributes for an editable box.
  setReadOnly(false);
  ApplyBoxColours(this);
}

LineBox::~LineBox() = default;

void LineBox::setReadOnly(bool read_only) {
  read_only_ = read_only;
  setAttribute(Qt::WA_InputMethodEnabled, !read_only);
  setAcceptDrops(!read_only);
  // restartBlinking never restarts the timer while the box is read-only.
  if (read_only) blink_.stop();
  update();
}

void LineBox::setText(const QString& text) {
  setContent(BoxText::FromString(text));
}

void LineBox::replaceText(Text text) {
  setContent(BoxText::FromText(std::move(text)));
}

void LineBox::setContent(BoxText content) {
  // A text of megabytes is compared only when someone listens for a change.
  const bool changed = textChangedIsConnected() && !(content == text_);
  // The old text is captured before text_ is replaced, for the accessibility announcement below.
  const QString removed = AnnouncedPiece(text_, 0, text_.size());
  text_ = std::move(content);
  // The caret, selection, input method text, history, layout and scroll all refer to positions in
  // the old text, so all are reset.
  cursor_ = anchor_ = 0;
  preedit_.clear();
  undo_.clear();
  redo_.clear();
  piece_valid_ = false;
  scroll_ = 0;
  update();
  if (changed) textHasChanged();
  AnnounceTextChange(this, 0, removed, AnnouncedPiece(text_, 0, text_.size()));
  announceCaret();
}

bool LineBox::textChangedIsConnected() const {
  // The signal's meta method is looked up once; after that each check is only a connection test.
  static const QMetaMethod text_changed = QMetaMethod::fromSignal(&LineBox::textChanged);
  return isSignalConnected(text_changed);
}

void LineBox::textHasChanged() {
  // The whole text as a QString is made only for a listener.
  if (textChangedIsConnected()) emit textChanged(text_.whole());
}

void LineBox::setCursorPosition(qsizetype position) {
  // Out-of-range positions clamp: -5 gives 0, and size + 3 gives size.
  moveCursor(std::clamp<qsizetype>(position, 0, text_.size()), false);
}

QString LineBox::selectedText() const {
  return hasSelectedText() ? text_.mid(selectionStart(), selectionLength()) : QString();
}

void LineBox::setSelection(qsizetype start, qsizetype length) {
  const qsizetype size = text_.size();
  start = std::clamp<qsizetype>(start, 0, size);
  // A negative length selects backwards: start 10 with length -4 puts the anchor at 10 and the
  // caret at 6.
  const qsizetype end = std::clamp<qsizetype>(start + length, 0, size);
  anchor_ = start;
  moveCursor(end, true);
}

void LineBox::selectAll() {
  anchor_ = 0;
  moveCursor(text_.size(), true);
}

void LineBox::deselect() {
  if (!hasSelectedText()) return;
  // The selection collapses onto the caret, and the caret does not move.
  anchor_ = cursor_;
  update();
  announceCaret();
}

void LineBox::copy() const {
  if (hasSelectedText()) QGuiApplication::clipboard()->setText(selectedText());
}

void LineBox::copyToSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (hasSelectedText() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

qsizetype LineBox::firstVisiblePosition() {
  ensureLayout();
  // The character under the line's left edge, found at x = scroll_ in the piece, is mapped back to
  // a text position.
  return positionOf(piece_.lineAt(0).xToCursor(scroll_, QTextLine::CursorOnCharacter));
}

// ---------------------------------------------------------------------------
// Editing

void LineBox::insert(const QString& text) {
  if (read_only_) return;
  // With a selection, the selection is replaced. Without one, selectionLength() is 0 and the text
  // goes in at the caret.
  const qsizetype start = hasSelectedText() ? selectionStart() : cursor_;
  change(start, selectionLength(), text);
}

void LineBox::cut() {
  if (read_only_ || !hasSelectedText()) return;
  copy();
  removeSelection();
}

void LineBox::paste() {
  if (read_only_) return;
  const QString clip = WithoutTrailingLineBreaks(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
  // Trailing line breaks are stripped first. An empty clipboard with a selection still removes the
  // selection.
  if (!clip.isEmpty() || hasSelectedText()) insert(clip);
}

void LineBox::removeSelection() {
  if (hasSelectedText()) change(selectionStart(), selectionLength(), QString());
}

void LineBox::removeSelectionOr(qsizetype from, qsizetype to) {
  if (hasSelectedText()) {
    removeSelection();
  } else {
    change(from, to - from, QString());
  }
}

void LineBox::undo() {
  if (read_only_ || undo_.isEmpty()) return;
  const Edit edit = undo_.takeLast();
  // Undo puts the removed text back in place of the inserted text, at the same position; redo does
  // the reverse. apply() is used so only these two stacks change.
  apply(edit.position, edit.inserted.size(), edit.removed);
  redo_.append(edit);
}

void LineBox::redo() {
  if (read_only_ || redo_.isEmpty()) return;
  const Edit edit = redo_.takeLast();
  apply(edit.position, edit.removed.size(), edit.inserted);
  undo_.append(edit);
}

void LineBox::change(qsizetype start, qsizetype length, const QString& with, bool typed) {
  // A change that does nothing adds no history and keeps the redo stack.
  if (length == 0 && with.isEmpty()) return;
  // The removed text is taken before apply() changes text_.
  Edit edit{start, text_.mid(start, length), with, typed};
  apply(start, length, with);
  Edit* last = undo_.isEmpty() ? nullptr : &undo_.last();
  // Typing that continues where the last typed edit ended extends that edit. "a", "b", "c" typed
  // at 5 become one step {5, "", "abc"}. Typing over a selection (length > 0) starts a new step.
  if (typed && length == 0 && last != nullptr && last->typed && last->position + last->inserted.size() == start) {
    last->inserted += with;
  } else {
    undo_.append(std::move(edit));
  }
  // Any new change makes the redo stack meaningless, so it is cleared.
  redo_.clear();
}

void LineBox::apply(qsizetype start, qsizetype length, const QString& with) {
  // The character at the left edge stays where it is, unless the change
  // reaches it; then the caret is brought into view as usual.
  ensureLayout();
  // ensureLayout has just made the piece valid, which firstVisiblePosition needs.
  const qsizetype left = firstVisiblePosition();
  const qreal left_x = pieceX(left) - scroll_;

  const QString removed = AnnouncedPiece(text_, start, length);
  text_.replace(start, length, with);
  // The caret goes after the new text, and any selection is gone.
  cursor_ = anchor_ = start + with.size();
  // A left-edge character after the changed range shifts by the size difference: left 100, with 5
  // removed and 2 inserted at 10, becomes 97. One inside the range moves to its start; one before
  // it stays.
  const qsizetype new_left = left >= start + length ? left + with.size() - length : std::min(left, start);
  // The piece is laid out so that this character keeps its screen x. settle() then scrolls only if
  // the caret is out of view.
  layoutAround(new_left, left_x);
  settle();
  restartBlinking();
  update();
  textHasChanged();
  AnnounceTextChange(this, start, removed, with);
  announceCaret();
}

// ---------------------------------------------------------------------------
// The laid-out piece and the view over it

void LineBox::layoutAround(qsizetype position, qreal screen_x) {
  const qsizetype size = text_.size();
  // At least 1, so that a box with no width still gets a usable line width.
  const qreal width = std::max<qreal>(1, lineWidth());
  qsizetype before = kFirstSpan;
  qsizetype after = kFirstSpan;
  for (;;) {
    qsizetype start = std::max<qsizetype>(0, position - before);
    qsizetype end = std::min(size, position + after);
    // The caret, with an input method's text, is always in the piece.
    if (!preedit_.isEmpty()) {
      start = std::min(start, cursor_);
      end = std::max(end, cursor_);
    }
    // Each end of the piece moves outward by one when splitsPair reports it, so the piece never
    // ends between the two halves of a pair.
    if (text_.splitsPair(start)) --start;
    if (text_.splitsPair(end)) ++end;

    QString piece = text_.mid(start, end - start);
    // The input method text sits at the caret inside the piece. pieceOffset and positionOf account
    // for its length.
    if (!preedit_.isEmpty()) piece.insert(cursor_ - start, preedit_);
    BlankNonPrintable(piece);
    piece_.clearLayout();
    piece_.setText(piece);
    piece_.setFont(font());
    QTextOption option = piece_.textOption();
    option.setTextDirection(Qt::LeftToRight);
    // IncludeTrailingSpaces gives trailing blanks their width, so a caret after them is placed
    // past them.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setWrapMode(QTextOption::NoWrap);
    piece_.setTextOption(option);
    piece_.beginLayout();
    piece_.createLine();
    piece_.endLayout();
    piece_start_ = start;
    piece_end_ = end;
    piece_width_ = piece_.lineAt(0).naturalTextWidth();
    piece_valid_ = true;

    const qreal x = pieceX(position);
    // Enough on the left to reach the line's left edge, and on the right to
    // reach its right edge; else take in more characters, up to a limit.
    const bool short_before = start > 0 && x < screen_x && before < kLargestSpan;
    const bool short_after = end < size && piece_width_ - x < width - screen_x && after < kLargestSpan;
    if (!short_before && !short_after) {
      // This scroll puts `position` at `screen_x`.
      scroll_ = x - screen_x;
      return;
    }
    if (short_before) before *= 4;
    if (short_after) after *= 4;
  }
}

int LineBox::pieceOffset(qsizetype position) const {
  // Positions outside the piece map to its nearest end.
  position = std::clamp(position, piece_start_, piece_end_);
  // Piece start 100, caret 110, input text "ab": position 115 gives 17, and the caret itself gives
  // 10, before the input text.
  const qsizetype after_preedit = !preedit_.isEmpty() && position > cursor_ ? preedit_.size() : 0;
  return static_cast<int>(position - piece_start_ + after_preedit);
}

qsizetype LineBox::positionOf(qsizetype offset) const {
  // An offset inside an input method's text is the caret.
  const qsizetype caret = cursor_ - piece_start_;
  if (preedit_.isEmpty() || offset <= caret) return piece_start_ + offset;
  // This inverts pieceOffset. With the caret at offset 10 and input text "ab", offsets 11 and 12
  // give the caret, and 13 gives caret + 1.
  return piece_start_ + std::max(caret, offset - preedit_.size());
}

qreal LineBox::pieceX(qsizetype position) const {
  return piece_.lineAt(0).cursorToX(pieceOffset(position));
}

void LineBox::ensureLayout() {
  if (piece_valid_) return;
  // A new text starts at the left edge; otherwise the caret goes to the
  // right edge, as after moving to it from the left.
  const qreal width = lineWidth();
  layoutAround(cursor_, cursor_ == 0 ? 0 : std::max<qreal>(0, width - 1));
  settle();
}

void LineBox::settle() {
  const qsizetype size = text_.size();
  const qreal width = lineWidth();
  // A layout from the last step can change the scroll, so a second pass checks again. After two
  // passes the result is kept as it is.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A caret outside the piece is laid out again: at the left edge if it lies before the piece,
    // at the right edge if after.
    if (cursor_ < piece_start_ || cursor_ > piece_end_) layoutAround(cursor_, cursor_ < piece_start_ ? 0 : width - 1);
    // The caret stands after an input method's text.
    const qreal caret = piece_.lineAt(0).cursorToX(pieceOffset(cursor_) + static_cast<int>(preedit_.size()));
    const bool all_laid_out = piece_start_ == 0 && piece_end_ == size;
    // The +1 leaves room for the one-pixel caret after the last character.
    if (all_laid_out && piece_width_ + 1 <= width) {
      scroll_ = 0;  // the whole text fits: shown from its start
    } else if (caret - scroll_ >= width) {
      scroll_ = caret - width + 1;
    } else if (caret - scroll_ < 0) {
      scroll_ = caret;
    } else if (piece_end_ == size && piece_width_ + 1 - scroll_ < width) {
      scroll_ = piece_width_ + 1 - width;  // the end of the text at the right edge
    }
    // Only a piece that starts the text clamps at zero. Elsewhere a negative scroll means unlaid
    // text is on screen, which `covered` catches.
    if (piece_start_ == 0) scroll_ = std::max<qreal>(0, scroll_);
    // The piece covers the line when it reaches from scroll_ to scroll_ + width, or ends where the
    // text itself ends.
    const bool covered = (piece_start_ == 0 || scroll_ >= 0) && (piece_end_ == size || piece_width_ >= scroll_ + width);
    if (covered) return;
    // The caret keeps its screen x while more text is laid out around it.
    layoutAround(cursor_, caret - scroll_);
  }
}

void LineBox::keepInPiece(qsizetype position) {
  ensureLayout();
  // Caret moves ask the layout for the next position. Within 64 characters of a piece edge that is
  // not the text's end, that position could fall outside the piece, so the piece is rebuilt first.
  const bool near_start = piece_start_ > 0 && position < piece_start_ + kPieceMargin;
  const bool near_end = piece_end_ < text_.size() && position > piece_end_ - kPieceMargin;
  if (!near_start && !near_end) return;
  const qreal width = lineWidth();
  const bool inside = position >= piece_start_ && position <= piece_end_;
  // A position inside the piece keeps its screen x, clamped to the line. One outside it goes to
  // the edge it is near.
  const qreal screen_x = inside ? std::clamp<qreal>(pieceX(position) - scroll_, 0, width) : (near_start ? 0 : width);
  layoutAround(position, screen_x);
}

QRect LineBox::characterRect(qsizetype position) {
  ensureLayout();
  // Characters outside the laid-out piece give an empty rect.
  if (position < piece_start_ || position >= piece_end_) return {};
  // A position reported by splitsPair spans two units, so its rect covers both.
  const qsizetype next = text_.splitsPair(position + 1) ? position + 2 : position + 1;
  const QRect line = lineRect();
  const int left = line.left() + qRound(pieceX(position) - scroll_);
  const int right = line.left() + qRound(pieceX(next) - scroll_);
  // At least one pixel wide, even for a character with no width.
  return QRect(left, line.top(), std::max(1, right - left), line.height());
}

qsizetype LineBox::positionAt(qreal widget_x) {
  ensureLayout();
  const qreal x = widget_x - lineRect().left() + scroll_;
  // Between characters: the nearest caret boundary, used for clicks and drops.
  return positionOf(piece_.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters));
}

qsizetype LineBox::characterAt(qreal widget_x) {
  ensureLayout();
  const qreal x = widget_x - lineRect().left() + scroll_;
  // On a character: the character under x, whatever half of it is hit.
  return positionOf(piece_.lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter));
}

qsizetype LineBox::nextCursorPosition(qsizetype position, QTextLayout::CursorMode mode) {
  keepInPiece(position);
  // While input method text is shown, the step is one unit, without consulting the layout.
  if (!preedit_.isEmpty()) return std::min(position + 1, text_.size());
  // Without input method text, a piece offset is just position minus piece_start_.
  return piece_start_ + piece_.nextCursorPosition(pieceOffset(position), mode);
}

qsizetype LineBox::previousCursorPosition(qsizetype position, QTextLayout::CursorMode mode) {
  keepInPiece(position);
  if (!preedit_.isEmpty()) return std::max<qsizetype>(position - 1, 0);
  return piece_start_ + piece_.previousCursorPosition(pieceOffset(position), mode);
}

// ---------------------------------------------------------------------------
// Caret and selection

void LineBox::moveCursor(qsizetype position, bool mark) {
  // The layout is made valid before the caret moves, since settle() reads the piece.
  ensureLayout();
  cursor_ = std::clamp<qsizetype>(position, 0, text_.size());
  // Without mark the selection collapses onto the new caret; with it the anchor stays and the
  // selection grows.
  if (!mark) anchor_ = cursor_;
  settle();
  restartBlinking();
  update();
  announceCaret();
}

void LineBox::announceCaret() {
  // A selection as its two ends in order; none is the same at any caret.
  const auto ends = [](qsizetype a, qsizetype b) {
    return a == b ? std::pair<qsizetype, qsizetype>(-1, -1) : std::pair(std::min(a, b), std::max(a, b));
  };
  // Moving the caret from 3 to 5 with no selection is moved but not a selection change: both give
  // (-1, -1).
  const bool moved = cursor_ != announced_cursor_;
  const bool selection_changed = ends(cursor_, anchor_) != ends(announced_cursor_, announced_anchor_);
  announced_cursor_ = cursor_;
  announced_anchor_ = anchor_;
  if (moved || selection_changed) AnnounceCaret(this, moved, selection_changed);
}

void LineBox::selectWordAt(qsizetype position) {
  // The word that holds the character at `position`, by the Unicode rules,
  // looked for in a stretch of text around it that grows while the word
  // reaches the stretch's ends.
  const qsizetype size = text_.size();
  qsizetype word_start = position;
  qsizetype word_end = position;
  for (qsizetype reach = kFirstWordReach;; reach *= 4) {
    const qsizetype from = std::max<qsizetype>(0, position - reach);
    const qsizetype to = std::min(size, position + reach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text_.mid(from, to - from));
    // The finder is set after the character, so the previous boundary is the start of the word
    // that holds it. In "ab cd", position 3 sets 4, which gives start 3 and end 5: "cd".
    finder.setPosition(std::min(position + 1, to) - from);
    // toPreviousBoundary gives -1 when it finds no boundary, which is taken as the stretch start.
    const qsizetype start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(start);
    const qsizetype end = finder.toNextBoundary();
    word_start = from + start;
    // toNextBoundary gives -1 when it finds no boundary, which is taken as the stretch end.
    word_end = end < 0 ? to : from + end;
    // A word touching a stretch edge that is not the text's edge may go on beyond it, so the reach
    // is multiplied by four.
    const bool cut = (word_start == from && from > 0) || (word_end == to && to < size);
    if (!cut || reach >= kLargestWordReach) break;
  }
  // As an edit box does: the blanks after the word are not part of it.
  while (word_end > position && word_end > word_start && text_.at(word_end - 1).isSpace()) --word_end;
  anchor_ = word_start;
  // The max keeps the caret from landing before the anchor.
  moveCursor(std::max(word_start, word_end), true);
}

void LineBox::restartBlinking() {
  // The caret is shown at once after every move or edit, and blinking starts over from there.
  caret_shown_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // A flash time below 2 (0 turns blinking off) leaves a steady caret. Otherwise each phase lasts
  // half of it: 1000 ms toggles every 500 ms.
  if (!read_only_ && hasFocus() && flash >= 2) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

void LineBox::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  caret_shown_ = !caret_shown_;
  update();
}

// ---------------------------------------------------------------------------
// Drawing

void LineBox::initStyleOption(QStyleOptionFrame* option) const {
  option->initFrom(this);
  option->rect = contentsRect();
  // The frame width comes from the style, as for a line edit frame.
  option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
  option->midLineWidth = 0;
  option->state |= QStyle::State_Sunken;
  if (read_only_) option->state |= QStyle::State_ReadOnly;
  option->features = QStyleOptionFrame::None;
}

QRect LineBox::lineRect() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const int height = fontMetrics().height();
  // The line is centred vertically, with the +1 rounding down to the lower half: contents 23 high
  // with a font 16 high gives top + 4.
  const int top = contents.y() + (contents.height() - height + 1) / 2;
  return QRect(contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height);
}

QSize LineBox::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  QStyleOptionFrame option;
  initStyleOption(&option);
  // The hint is room for 17 'x' characters plus the margins, one font height plus 2, and then
  // whatever frame the style adds.
  const QSize text(17 * metrics.horizontalAdvance(QLatin1Char('x')) + 2 * kHorizontalMargin, metrics.height() + 2);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
}

QSize LineBox::minimumSizeHint() const {
  // The minimum is a square as wide as the hinted height.
  return QSize(sizeHint().height(), sizeHint().height());
}

void LineBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  painter.setClipRect(contents);
  ensureLayout();

  const QRect line = lineRect();
  const QPalette& colours = palette();
  QList<QTextLayout::FormatRange> formats;
  // The selection is drawn only while the box has focus. It is cut to the piece, since nothing
  // outside the piece is laid out.
  if (hasFocus() && hasSelectedText()) {
    const qsizetype start = std::max(selectionStart(), piece_start_);
    const qsizetype end = std::min(selectionStart() + selectionLength(), piece_end_);
    if (end > start) {
      QTextLayout::FormatRange range;
      range.start = pieceOffset(start);
      range.length = pieceOffset(end) - range.start;
      range.format.setBackground(colours.brush(QPalette::Highlight));
      range.format.setForeground(colours.brush(QPalette::HighlightedText));
      formats << range;
    }
  }
  if (!preedit_.isEmpty()) {
    QTextLayout::FormatRange range;
    // pieceOffset(cursor_) is the offset just before the input text, so the underline covers
    // exactly that text.
    range.start = pieceOffset(cursor_);
    range.length = static_cast<int>(preedit_.size());
    range.format.setFontUnderline(true);
    formats << range;
  }
  painter.setPen(colours.color(QPalette::Text));
  const QPointF origin(line.left() - scroll_, line.top());
  piece_.draw(&painter, origin, formats, contents);
  if (!read_only_ && hasFocus() && caret_shown_) {
    // The caret is drawn after the input method text, one pixel wide.
    piece_.drawCursor(&painter, origin, pieceOffset(cursor_) + static_cast<int>(preedit_.size()), 1);
  }
}

// ---------------------------------------------------------------------------
// Events

bool LineBox::event(QEvent* event) {
  // The box's own keys come before any shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting ShortcutOverride makes Qt deliver the key as a key press instead of firing the
    // window's shortcut. Copy and Select All are taken even when read-only.
    if (key == QKeySequence::Copy || key == QKeySequence::SelectAll ||
        (!read_only_ && (key == QKeySequence::Paste || key == QKeySequence::Cut || key == QKeySequence::Undo ||
                         key == QKeySequence::Redo || key == QKeySequence::Delete || IsTypedText(key)))) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

bool LineBox::editKey(QKeyEvent* event) {
  if (event == QKeySequence::Undo) {
    undo();
  } else if (event == QKeySequence::Redo) {
    redo();
  } else if (event == QKeySequence::Cut) {
    cut();
  } else if (event == QKeySequence::Paste) {
    paste();
  } else if (event == QKeySequence::Delete) {
    removeSelectionOr(cursor_, nextCursorPosition(cursor_, QTextLayout::SkipCharacters));
  } else if (event->key() == Qt::Key_Backspace &&
             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    // One character back, a surrogate pair as one.
    const qsizetype back = cursor_ > 0 && text_.splitsPair(cursor_ - 1) ? 2 : 1;
    removeSelectionOr(std::max<qsizetype>(cursor_ - back, 0), cursor_);
  } else if (event == QKeySequence::DeleteStartOfWord) {
    removeSelectionOr(previousCursorPosition(cursor_, QTextLayout::SkipWords), cursor_);
  } else if (event == QKeySequence::DeleteEndOfWord) {
    removeSelectionOr(cursor_, nextCursorPosition(cursor_, QTextLayout::SkipWords));
  } else if (event == QKeySequence::DeleteEndOfLine) {
    // Delete to end of line ignores any selection and removes from the caret to the end.
    change(cursor_, text_.size() - cursor_, QString());
  } else if (IsTypedText(event)) {
    const qsizetype start = hasSelectedText() ? selectionStart() : cursor_;
    // Marked as typed, so consecutive keystrokes merge into one undo step.
    change(start, selectionLength(), event->text(), true);
  } else {
    return false;
  }
  return true;
}

void LineBox::keyPressEvent(QKeyEvent* event) {
  // The size is read before any edit, and is used only by the moves below, which do not edit.
  const qsizetype size = text_.size();
  const auto forward = [&](QTextLayout::CursorMode mode, bool mark) {
    moveCursor(nextCursorPosition(cursor_, mode), mark);
  };
  const auto back = [&](QTextLayout::CursorMode mode, bool mark) {
    moveCursor(previousCursorPosition(cursor_, mode), mark);
  };

  if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event == QKeySequence::Deselect) {
    deselect();
  } else if (event == QKeySequence::MoveToNextChar) {
    // With a selection, the arrow collapses it to its far end instead of stepping one character.
    if (hasSelectedText()) {
      moveCursor(selectionStart() + selectionLength(), false);
    } else {
      forward(QTextLayout::SkipCharacters, false);
    }
  } else if (event == QKeySequence::MoveToPreviousChar) {
    if (hasSelectedText()) {
      moveCursor(selectionStart(), false);
    } else {
      back(QTextLayout::SkipCharacters, false);
    }
  } else if (event == QKeySequence::SelectNextChar) {
    forward(QTextLayout::SkipCharacters, true);
  } else if (event == QKeySequence::SelectPreviousChar) {
    back(QTextLayout::SkipCharacters, true);
  } else if (event == QKeySequence::MoveToNextWord) {
    forward(QTextLayout::SkipWords, false);
  } else if (event == QKeySequence::MoveToPreviousWord) {
    back(QTextLayout::SkipWords, false);
  } else if (event == QKeySequence::SelectNextWord) {
    forward(QTextLayout::SkipWords, true);
  } else if (event == QKeySequence::SelectPreviousWord) {
    back(QTextLayout::SkipWords, true);
  } else if (event == QKeySequence::MoveToStartOfLine || event == QKeySequence::MoveToStartOfBlock ||
             event == QKeySequence::MoveToStartOfDocument) {
    moveCursor(0, false);
  } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock ||
             event == QKeySequence::MoveToEndOfDocument) {
    moveCursor(size, false);
  } else if (event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectStartOfBlock ||
             event == QKeySequence::SelectStartOfDocument) {
    moveCursor(0, true);
  } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock ||
             event == QKeySequence::SelectEndOfDocument) {
    moveCursor(size, true);
  } else if (read_only_ || !editKey(event)) {
    // Enter, Esc and the rest are not the box's; nor is typing when read-only.
    event->ignore();
    return;
  }
  event->accept();
}

void LineBox::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) {
    event->ignore();
    return;
  }
  const QString commit = event->commitString();
  if (!commit.isEmpty() || event->replacementLength() > 0) {
    // The selection is removed first, as its own undo step, and the caret then stands at its
    // start.
    if (hasSelectedText()) removeSelection();
    // The replacement is relative to the caret: caret 5, start -2, length 2 replaces positions 3
    // to 5.
    const qsizetype start = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
    const qsizetype length = std::clamp<qsizetype>(event->replacementLength(), 0, text_.size() - start);
    change(start, length, commit, true);
  }
  if (preedit_ != event->preeditString()) {
    preedit_ = event->preeditString();
    // The caret keeps its screen x while the new input text is laid out, so the text beside it
    // does not jump.
    layoutAround(cursor_, std::clamp<qreal>(pieceX(cursor_) - scroll_, 0, lineWidth()));
    settle();
    update();
  }
  event->accept();
}

QVariant LineBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The input method sees at most 1024 units before the caret and 2048 in all. Caret 5000 gives a
  // window from 3976, with the caret at 1024 in it.
  const qsizetype surrounding_start = std::max<qsizetype>(0, cursor_ - kSurroundingReach);
  const auto caret_rect = [this](qsizetype position) {
    const QRect line = lineRect();
    const int x = line.left() + qRound(pieceX(position) - scroll_);
    return QRect(x, line.top(), 1, line.height());
  };
  switch (query) {
    case Qt::ImEnabled:
      return !read_only_;
    case Qt::ImReadOnly:
      return read_only_;
    case Qt::ImFont:
      return font();
    case Qt::ImCursorRectangle:
      return caret_rect(cursor_);
    case Qt::ImAnchorRectangle:
      // The anchor is clamped into the piece, since only the piece has x coordinates.
      return caret_rect(std::clamp(anchor_, piece_start_, piece_end_));
    case Qt::ImCursorPosition:
      return QVariant::fromValue<qlonglong>(cursor_ - surrounding_start);
    case Qt::ImAnchorPosition:
      // The anchor is clamped into the window of surrounding text sent to the input method.
      return QVariant::fromValue<qlonglong>(std::clamp(anchor_ - surrounding_start, qsizetype{0}, 2 * kSurroundingReach));
    case Qt::ImSurroundingText:
      return text_.mid(surrounding_start, 2 * kSurroundingReach);
    case Qt::ImCurrentSelection:
      return selectedText();
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void LineBox::mousePressEvent(QMouseEvent* event) {
  // The right button is left to contextMenuEvent.
  if (event->button() == Qt::RightButton) return;  // the context menu
  const QPoint at = event->position().toPoint();
  // A press soon after a double-click, within the drag distance of it, is a triple click and
  // selects all.
  if (triple_click_.isValid() && triple_click_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      (at - triple_click_at_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.invalidate();
    selectAll();
    return;
  }
  // Shift extends the selection to the click instead of moving the caret.
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  moveCursor(positionAt(event->position().x()), extend);
}

void LineBox::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) moveCursor(positionAt(event->position().x()), true);
}

void LineBox::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::LeftButton) {
    // A left release puts the selection into the primary selection, where the platform has one.
    copyToSelectionClipboard();
  } else if (event->button() == Qt::MiddleButton && !read_only_ && clipboard->supportsSelection()) {
    // X11: the middle button pastes the primary selection where it was pressed.
    anchor_ = cursor_;
    insert(WithoutTrailingLineBreaks(clipboard->text(QClipboard::Selection)));
  }
}

void LineBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selectWordAt(positionAt(event->position().x()));
  // The timer and point are what a following press is checked against for a triple click.
  triple_click_.start();
  triple_click_at_ = event->position().toPoint();
}

void LineBox::focusInEvent(QFocusEvent* event) {
  // As an edit box: reached by the keyboard, the whole text is selected.
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) &&
      !hasSelectedText()) {
    selectAll();
  }
  // hasFocus() is true now, so blinking can start.
  restartBlinking();
  update();
  QWidget::focusInEvent(event);
}

void LineBox::focusOutEvent(QFocusEvent* event) {
  // The selection goes with the focus, but survives the window being
  // deactivated and the box's own context menu.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) deselect();
  // Without focus the caret is not drawn, so the timer stops.
  blink_.stop();
  update();
  QWidget::focusOutEvent(event);
}

QMenu* LineBox::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, const char* icon, bool enabled,
                                auto slot) {
    // Each command gets its shortcut unless it is UnknownKey, as for Delete.
    QAction* action = menu->addAction(LineEditText(text) + (key != QKeySequence::UnknownKey ? Accelerator(key) : QString()));
    action->setEnabled(enabled);
    action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    connect(action, &QAction::triggered, this, slot);
  };
  if (!read_only_) {
    add("&Undo", QKeySequence::Undo, "edit-undo", isUndoAvailable(), &LineBox::undo);
    add("&Redo", QKeySequence::Redo, "edit-redo", isRedoAvailable(), &LineBox::redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, "edit-cut", hasSelectedText(), &LineBox::cut);
  }
  add("&Copy", QKeySequence::Copy, "edit-copy", hasSelectedText(), &LineBox::copy);
  if (!read_only_) {
    // Paste is enabled whenever the clipboard holds text.
    add("&Paste", QKeySequence::Paste, "edit-paste", !QGuiApplication::clipboard()->text().isEmpty(), &LineBox::paste);
    add("Delete", QKeySequence::UnknownKey, "edit-delete", hasSelectedText(), &LineBox::removeSelection);
  }
  menu->addSeparator();
  // Select All is disabled for an empty text, or when everything is already selected.
  add("Select All", QKeySequence::SelectAll, "edit-select-all",
      !text_.isEmpty() && selectionLength() != text_.size(), &LineBox::selectAll);
  return menu;
}

void LineBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // The menu deletes itself once closed, since popup() returns without waiting.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LineBox::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when it holds text and the box is editable.
  if (!read_only_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void LineBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!read_only_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void LineBox::dropEvent(QDropEvent* event) {
  if (read_only_ || !event->mimeData()->hasText()) return;
  // The caret moves to the drop point, dropping any selection, so the text goes in there.
  moveCursor(positionAt(event->position().x()), false);
  insert(WithoutTrailingLineBreaks(event->mimeData()->text()));
  event->acceptProposedAction();
}

void LineBox::resizeEvent(QResizeEvent* event) {
  // A new width changes what must be laid out, so the next ensureLayout lays out afresh.
  piece_valid_ = false;
  QWidget::resizeEvent(event);
}

void LineBox::changeEvent(QEvent* event) {
  // A font or style change alters the text widths, so the piece is laid out again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    piece_valid_ = false;
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace korvel::ui
