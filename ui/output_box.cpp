#include "output_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

#include "box_colours.h"

namespace korvel::ui {
namespace {

// As a line edit: the text keeps 2 pixels from the panel's inner edge.
constexpr int kHorizontalMargin = 2;
// Characters laid out on either side of a position at first, and at most.
constexpr qsizetype kFirstSpan = 256;
constexpr qsizetype kLargestSpan = qsizetype{1} << 18;
// A position this close to the edge of the laid-out piece lays out afresh.
constexpr qsizetype kPieceMargin = 64;
// Word searches look this far around a position at first, and at most.
constexpr qsizetype kFirstWordReach = 4096;
constexpr qsizetype kLargestWordReach = qsizetype{1} << 22;

// As a line edit shows them: control characters and separators as blanks.
void BlankNonPrintable(QString& piece) {
  for (QChar& c : piece) {
    if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
        c == QChar::ObjectReplacementCharacter) {
      c = QChar(u' ');
    }
  }
}

// A key sequence as the line edit's menu shows it after the command.
QString Accelerator(QKeySequence::StandardKey key) {
  const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
  return keys.isEmpty() ? QString() : QLatin1Char('\t') + keys;
}

}  // namespace

OutputBox::OutputBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::IBeamCursor);
  setBackgroundRole(QPalette::Base);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  ApplyBoxColours(this);
}

OutputBox::~OutputBox() = default;

Text OutputBox::readText() const {
  return text_.toText();
}

void OutputBox::replaceText(Text text) {
  setContent(BoxText::FromText(std::move(text)));
}

void OutputBox::setText(const QString& text) {
  setContent(BoxText::FromString(text));
}

void OutputBox::setContent(BoxText content) {
  const bool changed = !(content == text_);
  const bool had_selection = hasSelectedText();
  text_ = std::move(content);
  cursor_ = anchor_ = 0;
  piece_valid_ = false;
  scroll_ = 0;
  update();
  if (had_selection) emit selectionChanged();
  // The whole text as a QString is made only for a listener.
  static const QMetaMethod text_changed = QMetaMethod::fromSignal(&OutputBox::textChanged);
  if (changed && isSignalConnected(text_changed)) emit textChanged(text_.whole());
}

void OutputBox::setCursorPosition(qsizetype position) {
  moveCursor(std::clamp<qsizetype>(position, 0, text_.size()), false);
}

QString OutputBox::selectedText() const {
  return hasSelectedText() ? text_.mid(selectionStart(), selectionLength()) : QString();
}

void OutputBox::setSelection(qsizetype start, qsizetype length) {
  const qsizetype size = text_.size();
  start = std::clamp<qsizetype>(start, 0, size);
  const qsizetype end = std::clamp<qsizetype>(start + length, 0, size);
  anchor_ = start;
  moveCursor(end, true);
}

void OutputBox::selectAll() {
  anchor_ = 0;
  moveCursor(text_.size(), true);
}

void OutputBox::deselect() {
  if (!hasSelectedText()) return;
  anchor_ = cursor_;
  update();
  emit selectionChanged();
}

void OutputBox::copy() const {
  if (hasSelectedText()) QGuiApplication::clipboard()->setText(selectedText());
}

void OutputBox::copyToSelectionClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (hasSelectedText() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

qsizetype OutputBox::firstVisiblePosition() {
  ensureLayout();
  return piece_start_ + piece_.lineAt(0).xToCursor(scroll_, QTextLine::CursorOnCharacter);
}

QMenu* OutputBox::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  QAction* copy_action =
      menu->addAction(QCoreApplication::translate("QLineEdit", "&Copy") + Accelerator(QKeySequence::Copy));
  copy_action->setEnabled(hasSelectedText());
  copy_action->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
  connect(copy_action, &QAction::triggered, this, &OutputBox::copy);
  menu->addSeparator();
  QAction* select_all = menu->addAction(QCoreApplication::translate("QLineEdit", "Select All") +
                                        Accelerator(QKeySequence::SelectAll));
  select_all->setEnabled(!text_.isEmpty() && selectionLength() != text_.size());
  select_all->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all")));
  connect(select_all, &QAction::triggered, this, &OutputBox::selectAll);
  return menu;
}

QSize OutputBox::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QSize text(17 * metrics.horizontalAdvance(QLatin1Char('x')) + 2 * kHorizontalMargin,
                   metrics.height() + 2);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
}

QSize OutputBox::minimumSizeHint() const {
  return QSize(sizeHint().height(), sizeHint().height());
}

void OutputBox::initStyleOption(QStyleOptionFrame* option) const {
  option->initFrom(this);
  option->rect = contentsRect();
  option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
  option->midLineWidth = 0;
  option->state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
  option->features = QStyleOptionFrame::None;
}

QRect OutputBox::lineRect() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const int height = fontMetrics().height();
  const int top = contents.y() + (contents.height() - height + 1) / 2;
  return QRect(contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height);
}

// ---------------------------------------------------------------------------
// The laid-out piece and the view over it

void OutputBox::layoutAround(qsizetype position, qreal screen_x) {
  const qsizetype size = text_.size();
  const qreal width = std::max<qreal>(1, lineWidth());
  qsizetype before = kFirstSpan;
  qsizetype after = kFirstSpan;
  for (;;) {
    qsizetype start = std::max<qsizetype>(0, position - before);
    qsizetype end = std::min(size, position + after);
    if (text_.splitsPair(start)) --start;
    if (text_.splitsPair(end)) ++end;

    QString piece = text_.mid(start, end - start);
    BlankNonPrintable(piece);
    piece_.clearLayout();
    piece_.setText(piece);
    piece_.setFont(font());
    QTextOption option = piece_.textOption();
    option.setTextDirection(Qt::LeftToRight);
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
      scroll_ = x - screen_x;
      return;
    }
    if (short_before) before *= 4;
    if (short_after) after *= 4;
  }
}

qreal OutputBox::pieceX(qsizetype position) const {
  const int offset = static_cast<int>(std::clamp<qsizetype>(position - piece_start_, 0, piece_end_ - piece_start_));
  return piece_.lineAt(0).cursorToX(offset);
}

void OutputBox::ensureLayout() {
  if (piece_valid_) return;
  // The caret keeps its place on the screen where it can; a new text starts
  // at the left edge.
  const qreal width = lineWidth();
  layoutAround(cursor_, cursor_ == 0 ? 0 : std::clamp<qreal>(width - 1, 0, width));
  settle();
}

void OutputBox::settle() {
  const qsizetype size = text_.size();
  const qreal width = lineWidth();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (cursor_ < piece_start_ || cursor_ > piece_end_) layoutAround(cursor_, cursor_ < piece_start_ ? 0 : width - 1);
    const qreal caret = pieceX(cursor_);
    const bool all_laid_out = piece_start_ == 0 && piece_end_ == size;
    if (all_laid_out && piece_width_ + 1 <= width) {
      scroll_ = 0;  // the whole text fits: shown from its start
    } else if (caret - scroll_ >= width) {
      scroll_ = caret - width + 1;
    } else if (caret - scroll_ < 0) {
      scroll_ = caret;
    } else if (piece_end_ == size && piece_width_ + 1 - scroll_ < width) {
      scroll_ = piece_width_ + 1 - width;  // the end of the text at the right edge
    }
    if (piece_start_ == 0) scroll_ = std::max<qreal>(0, scroll_);
    const bool covered = (piece_start_ == 0 || scroll_ >= 0) && (piece_end_ == size || piece_width_ >= scroll_ + width);
    if (covered) return;
    layoutAround(cursor_, caret - scroll_);
  }
}

void OutputBox::keepInPiece(qsizetype position) {
  ensureLayout();
  const bool near_start = piece_start_ > 0 && position < piece_start_ + kPieceMargin;
  const bool near_end = piece_end_ < text_.size() && position > piece_end_ - kPieceMargin;
  if (!near_start && !near_end) return;
  const qreal width = lineWidth();
  const bool inside = position >= piece_start_ && position <= piece_end_;
  const qreal screen_x = inside ? std::clamp<qreal>(pieceX(position) - scroll_, 0, width) : (near_start ? 0 : width);
  layoutAround(position, screen_x);
}

qsizetype OutputBox::positionAt(qreal widget_x) {
  ensureLayout();
  const qreal x = widget_x - lineRect().left() + scroll_;
  return piece_start_ + piece_.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
}

qsizetype OutputBox::nextCursorPosition(qsizetype position, QTextLayout::CursorMode mode) {
  keepInPiece(position);
  const int offset = static_cast<int>(position - piece_start_);
  return piece_start_ + piece_.nextCursorPosition(offset, mode);
}

qsizetype OutputBox::previousCursorPosition(qsizetype position, QTextLayout::CursorMode mode) {
  keepInPiece(position);
  const int offset = static_cast<int>(position - piece_start_);
  return piece_start_ + piece_.previousCursorPosition(offset, mode);
}

// ---------------------------------------------------------------------------
// Caret and selection

void OutputBox::moveCursor(qsizetype position, bool mark) {
  const qsizetype old_start = selectionStart();
  const qsizetype old_length = selectionLength();
  ensureLayout();
  cursor_ = std::clamp<qsizetype>(position, 0, text_.size());
  if (!mark) anchor_ = cursor_;
  settle();
  update();
  if (selectionStart() != old_start || selectionLength() != old_length) emit selectionChanged();
}

void OutputBox::selectWordAt(qsizetype position) {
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
    finder.setPosition(std::min(position + 1, to) - from);
    const qsizetype start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(start);
    const qsizetype end = finder.toNextBoundary();
    word_start = from + start;
    word_end = end < 0 ? to : from + end;
    const bool cut = (word_start == from && from > 0) || (word_end == to && to < size);
    if (!cut || reach >= kLargestWordReach) break;
  }
  // As an edit box does: the blanks after the word are not part of it.
  while (word_end > position && text_.mid(word_end - 1, 1).at(0).isSpace()) --word_end;
  anchor_ = word_start;
  moveCursor(std::max(word_start, word_end), true);
}

// ---------------------------------------------------------------------------
// Events

void OutputBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  painter.setClipRect(contents);
  ensureLayout();

  const QRect line = lineRect();
  const QPalette& colours = palette();
  QList<QTextLayout::FormatRange> selections;
  if (hasFocus() && hasSelectedText()) {
    const qsizetype start = std::max(selectionStart(), piece_start_);
    const qsizetype end = std::min(selectionStart() + selectionLength(), piece_end_);
    if (end > start) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(start - piece_start_);
      range.length = static_cast<int>(end - start);
      range.format.setBackground(colours.brush(QPalette::Highlight));
      range.format.setForeground(colours.brush(QPalette::HighlightedText));
      selections << range;
    }
  }
  painter.setPen(colours.color(QPalette::Text));
  piece_.draw(&painter, QPointF(line.left() - scroll_, line.top()), selections, contents);
}

void OutputBox::keyPressEvent(QKeyEvent* event) {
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
  } else {
    // Typing, pasting, Enter and Esc do nothing here: read-only.
    event->ignore();
    return;
  }
  event->accept();
}

void OutputBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;  // the context menu
  const QPoint at = event->position().toPoint();
  if (triple_click_.isValid() && triple_click_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      (at - triple_click_at_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.invalidate();
    selectAll();
    return;
  }
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  moveCursor(positionAt(event->position().x()), extend);
}

void OutputBox::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) moveCursor(positionAt(event->position().x()), true);
}

void OutputBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) copyToSelectionClipboard();
}

void OutputBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selectWordAt(positionAt(event->position().x()));
  triple_click_.start();
  triple_click_at_ = event->position().toPoint();
}

void OutputBox::focusInEvent(QFocusEvent* event) {
  // As an edit box: reached by the keyboard, the whole text is selected.
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) &&
      !hasSelectedText()) {
    selectAll();
  }
  update();
  QWidget::focusInEvent(event);
}

void OutputBox::focusOutEvent(QFocusEvent* event) {
  // The selection goes with the focus, but survives the window being
  // deactivated and the box's own context menu.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) deselect();
  update();
  QWidget::focusOutEvent(event);
}

void OutputBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void OutputBox::resizeEvent(QResizeEvent* event) {
  piece_valid_ = false;
  QWidget::resizeEvent(event);
}

void OutputBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    piece_valid_ = false;
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace korvel::ui
