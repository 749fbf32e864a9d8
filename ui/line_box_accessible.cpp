// SPDX-License-Identifier: MIT
#include "line_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

#include "hyperlink_label.h"
#include "line_box.h"
#include "main_window.h"

namespace korvel::ui {
namespace {

// The stretch of text around an offset that a word or sentence is looked for
// in: this far on either side at first, and at most.
constexpr qsizetype kFirstReach = 4096;
// Starting at kFirstReach and growing fourfold, the reach goes 4096, 16384, 65536, 262144 and then
// 1048576, where it stops, so PieceAt reads at most five stretches.
constexpr qsizetype kLargestReach = qsizetype{1} << 20;
// The longest text that a change announces.
constexpr qsizetype kAnnouncedLength = qsizetype{1} << 15;

// An end-exclusive span of the text; the default -1, -1 stands for no piece, which piece() reports
// as an empty string with both positions -1.
struct Range {
  qsizetype start = -1;
  qsizetype end = -1;
};

// Character and any other boundary fall back to grapheme clusters, so a "character" is what the
// reader sees as one, even when it spans several code units.
QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType boundary) {
  switch (boundary) {
    case QAccessible::WordBoundary:
      return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
      return QTextBoundaryFinder::Sentence;
    default:
      return QTextBoundaryFinder::Grapheme;
  }
}

// The character, word or sentence of `text` that holds `offset` (< its size),
// from one boundary that starts or ends an item to the next, as the toolkit's
// own text objects find it, but in a stretch of the text around the offset.
Range PieceAt(const BoxText& text, qsizetype offset, QTextBoundaryFinder::BoundaryType type) {
  // Boundaries that neither start nor end an item are stepped over, so a piece runs from one item
  // edge to the next.
  constexpr auto kItemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
  const qsizetype size = text.size();
  Range piece;
  for (qsizetype reach = kFirstReach;; reach *= 4) {
    qsizetype from = std::max<qsizetype>(0, offset - reach);
    qsizetype to = std::min(size, offset + reach);
    // An end of the stretch that text.splitsPair reports is moved outward by one code unit, so the
    // stretch is not cut there.
    if (text.splitsPair(from)) --from;
    if (text.splitsPair(to)) ++to;
    const QString stretch = text.mid(from, to - from);
    QTextBoundaryFinder finder(type, stretch);
    // The offset within the stretch: for offset 10000 in a 20000-unit text, from is 5904, to is
    // 14096 and at is 4096.
    qsizetype at = offset - from;
    finder.setPosition(at);
    while (at > 0 && !(finder.boundaryReasons() & kItemEdge)) at = finder.toPreviousBoundary();
    // toPreviousBoundary gives -1 when no boundary is left, which is clamped to the stretch start.
    at = std::max<qsizetype>(at, 0);
    finder.setPosition(at);
    piece.start = from + at;
    qsizetype next = finder.toNextBoundary();
    while (next >= 0 && next < stretch.size() && !(finder.boundaryReasons() & kItemEdge)) next = finder.toNextBoundary();
    // A -1 from toNextBoundary means no boundary follows, so the piece ends with the stretch.
    piece.end = next < 0 ? to : from + next;
    // A piece that reaches a cut end of the stretch may go on beyond it.
    const bool cut = (piece.start == from && from > 0) || (piece.end == to && to < size);
    if (!cut || reach >= kLargestReach) return piece;
  }
}

// The accessibility interfaces count in int, so larger positions are clamped to INT_MAX rather
// than wrapped.
int ToInt(qsizetype value) {
  return static_cast<int>(std::clamp<qsizetype>(value, INT_MIN, INT_MAX));
}

// Keeps at most 32768 code units; when the last kept unit is a high surrogate it is dropped too,
// giving 32767, so no half pair is announced.
QString Announced(const QString& text) {
  if (text.size() <= kAnnouncedLength) return text;
  const bool splits_pair = text.at(kAnnouncedLength - 1).isHighSurrogate();
  return text.left(kAnnouncedLength - (splits_pair ? 1 : 0));
}

// Exposes a LineBox as editable text by reading its content and driving its caret, selection and
// insert directly.
class LineBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
  explicit LineBoxAccessible(LineBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    // The editing interface is offered only while the box is editable, so the output boxes can be
    // read and selected but not edited this way.
    if (type == QAccessible::EditableTextInterface && !box()->isReadOnly()) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = box()->isReadOnly();
    state.editable = !box()->isReadOnly();
    // Both kinds of box let their text be selected, so this holds read-only or not.
    state.selectableText = true;
    return state;
  }

  // Text

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // Only one selection exists; any other index, or no selection, reports 0, 0.
    if (index != 0 || !box()->hasSelectedText()) return;
    *start = ToInt(box()->selectionStart());
    *end = ToInt(box()->selectionStart() + box()->selectionLength());
  }
  [[nodiscard]] int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) box()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    // The length is computed in qsizetype so that end - start cannot overflow int.
    if (index == 0) box()->setSelection(start, qsizetype{end} - start);
  }
  [[nodiscard]] int cursorPosition() const override { return ToInt(box()->cursorPosition()); }
  void setCursorPosition(int position) override { box()->setCursorPosition(position); }

  [[nodiscard]] QString text(int start, int end) const override {
    // A negative end means up to the end of the text.
    if (end < 0) end = characterCount();
    return content().mid(start, qsizetype{end} - start);
  }
  [[nodiscard]] QString text(QAccessible::Text kind) const override { return QAccessibleWidget::text(kind); }
  [[nodiscard]] int characterCount() const override { return ToInt(content().size()); }

  [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                     int* end) const override {
    const qsizetype size = content().size();
    const qsizetype at = Offset(offset);
    // For the whole-line boundaries an empty text gives no piece at all rather than an empty one
    // at 0.
    if (IsWholeLine(boundary)) return piece(size > 0 ? Range{0, size} : Range{}, start, end);
    // Out-of-range offsets, an empty text and the character after the last one give no piece.
    if (at < 0 || at > size || (at == size && boundary == QAccessible::CharBoundary) || size == 0) {
      return piece({}, start, end);
    }
    // At the end of the text: the word or sentence that ends there.
    return piece(PieceAt(content(), std::min(at, size - 1), FinderType(boundary)), start, end);
  }

  [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                         int* end) const override {
    const qsizetype size = content().size();
    const qsizetype at = Offset(offset);
    if (IsWholeLine(boundary) || at <= 0 || at > size) return piece({}, start, end);
    // An offset at the end has no item of its own, and PieceAt needs an offset below the size, so
    // the end itself is used. For "abc" by characters: offset 2 finds "c" starting at 2, then "b"
    // as [1, 2); offset 3 gives "c".
    const qsizetype before = at == size ? size : PieceAt(content(), at, FinderType(boundary)).start;
    if (before <= 0) return piece({}, start, end);
    return piece(PieceAt(content(), before - 1, FinderType(boundary)), start, end);
  }

  [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                        int* end) const override {
    const qsizetype size = content().size();
    const qsizetype at = Offset(offset);
    if (IsWholeLine(boundary) || at < 0 || at >= size) return piece({}, start, end);
    // For "abc" by characters, offset 0 ends its item at 1 and gives "b"; offset 2 ends at 3, the
    // size, and gives nothing.
    const qsizetype after = PieceAt(content(), at, FinderType(boundary)).end;
    if (after >= size) return piece({}, start, end);
    return piece(PieceAt(content(), after, FinderType(boundary)), start, end);
  }

  [[nodiscard]] QRect characterRect(int offset) const override {
    const QRect rect = box()->characterRect(offset);
    // A null rect, for a character not laid out, is passed on as it is; otherwise it is moved to
    // screen coordinates.
    return rect.isNull() ? rect : QRect(box()->mapToGlobal(rect.topLeft()), rect.size());
  }
  [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = box()->mapFromGlobal(point);
    // The point comes in screen coordinates; outside the box there is no character, reported as
    // -1.
    return box()->rect().contains(local) ? ToInt(box()->characterAt(local.x())) : -1;
  }
  void scrollToSubstring(int start, int end) override {
    // As the toolkit's line edit: the caret brings the range into view.
    box()->setCursorPosition(end);
    box()->setCursorPosition(start);
  }
  [[nodiscard]] QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // Editable text, for the input box

  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override {
    // The inserted text lands at the offset through the same path as typing, so it joins the undo
    // history.
    box()->setCursorPosition(offset);
    box()->insert(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    // Selecting the range and inserting replaces it; deleteText uses this with an empty text.
    box()->setSelection(start, qsizetype{end} - start);
    box()->insert(text);
  }

private:
  // MakeInterface makes this interface only for a LineBox, so the cast holds.
  [[nodiscard]] LineBox* box() const { return static_cast<LineBox*>(widget()); }
  [[nodiscard]] const BoxText& content() const { return box()->content(); }

  // By the toolkit's convention, -1 stands for the end of the text and -2 for the caret.
  [[nodiscard]] qsizetype Offset(int offset) const {
    if (offset == -1) return content().size();
    if (offset == -2) return box()->cursorPosition();
    return offset;
  }

  // A one-line box is one line, one paragraph, one piece without boundaries.
  static bool IsWholeLine(QAccessible::TextBoundaryType boundary) {
    return boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary ||
           boundary == QAccessible::NoBoundary;
  }

  // Writes the positions even for no piece, where both become -1 and the text is empty.
  QString piece(Range range, int* start, int* end) const {
    *start = ToInt(range.start);
    *end = ToInt(range.end);
    return range.start < 0 ? QString() : content().mid(range.start, range.end - range.start);
  }
};

// Presents a HyperlinkLabel as a link: its name falls back to the label's text, its description to
// its target, it counts as traversed once visited, and its press action opens the target.
class HyperlinkLabelAccessible : public QAccessibleWidget {
public:
  explicit HyperlinkLabelAccessible(HyperlinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  [[nodiscard]] QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && label()->accessibleName().isEmpty()) return label()->text().simplified();
    if (kind == QAccessible::Description && label()->accessibleDescription().isEmpty()) return label()->target();
    return QAccessibleWidget::text(kind);
  }
  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    state.traversed = label()->visited();
    return state;
  }
  [[nodiscard]] QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << pressAction();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      label()->openTarget();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

private:
  [[nodiscard]] HyperlinkLabel* label() const { return static_cast<HyperlinkLabel*>(widget()); }
};

QAccessibleInterface* MakeInterface(const QString& /*class_name*/, QObject* object) {
  if (auto* box = qobject_cast<LineBox*>(object)) return new LineBoxAccessible(box);
  if (auto* label = qobject_cast<HyperlinkLabel*>(object)) return new HyperlinkLabelAccessible(label);
  // A top-level widget is a plain "filler" to the toolkit: the window is a frame.
  if (auto* window = qobject_cast<MainWindow*>(object)) return new QAccessibleWidget(window, QAccessible::Window);
  // Any other object gets no interface from here, which leaves it to the toolkit's own factories.
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  // A function-local static is initialised only once, so calling this again does not install the
  // factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(&MakeInterface);
    return true;
  }();
  (void)installed;
}

void AnnounceTextChange(LineBox* box, qsizetype position, const QString& removed, const QString& inserted) {
  // Nothing is built while no assistive technology listens, nor for a change that removes and
  // inserts nothing.
  if (!QAccessible::isActive() || (removed.isEmpty() && inserted.isEmpty())) return;
  const int at = ToInt(position);
  // The event kind follows which side is empty: insert, remove, or update for a replacement.
  if (removed.isEmpty()) {
    QAccessibleTextInsertEvent event(box, at, Announced(inserted));
    QAccessible::updateAccessibility(&event);
  } else if (inserted.isEmpty()) {
    QAccessibleTextRemoveEvent event(box, at, Announced(removed));
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(box, at, Announced(removed), Announced(inserted));
    QAccessible::updateAccessibility(&event);
  }
}

QString AnnouncedPiece(const BoxText& text, qsizetype start, qsizetype length) {
  if (!QAccessible::isActive()) return {};
  // One unit more than is announced is copied, so a longer piece still goes through Announced's
  // trimming and its check for a split surrogate pair.
  return Announced(text.mid(start, std::min(length, kAnnouncedLength + 1)));
}

void AnnounceCaret(LineBox* box, bool moved, bool selection_changed) {
  if (!QAccessible::isActive()) return;
  if (selection_changed) {
    // With nothing selected the selection event reports an empty range at the caret.
    const qsizetype start = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    QAccessibleTextSelectionEvent event(box, ToInt(start), ToInt(start + box->selectionLength()));
    event.setCursorPosition(ToInt(box->cursorPosition()));
    QAccessible::updateAccessibility(&event);
  }
  // A caret event is sent only when the caret moved, apart from any selection event.
  if (moved) {
    QAccessibleTextCursorEvent event(box, ToInt(box->cursorPosition()));
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace korvel::ui
