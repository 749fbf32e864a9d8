// SPDX-License-Identifier: MIT
// A single-line edit box that stays quick with texts of any length: the
// window's input box 编辑框1 (EditBox) and its three read-only output boxes
// 编辑框2 to 编辑框4 (OutputBox), which the Convert command fills as Text.
//
// It looks and behaves like a single-line edit box: sunken frame and white
// panel drawn by the style, black text centred vertically.  It takes the focus
// (reached by Tab, it selects its whole text), and its text can be selected by
// mouse (press and drag, Shift+click, double-click for a word, triple-click
// for all) and by keyboard (Shift with the arrows, Home and End, Ctrl for
// words, Ctrl+A), and copied whole (Ctrl+C, Ctrl+Insert, the context menu; a
// mouse selection also goes to the X11 primary selection).  The view scrolls
// sideways to keep the caret in sight.  The selection is drawn only while the
// box has the focus, and moving the focus elsewhere in the window clears it.
//
// An editable box shows a blinking caret and takes typing, pasting (Ctrl+V,
// Shift+Insert, the middle button, dropping text; without the line breaks and
// tabs at the pasted text's end, pasted_text.h), cutting, deleting (by
// character, by word), undo and redo, and input methods.  A read-only box
// shows no caret and changes only through setText.
//
// Unlike a line edit, which lays out and shapes its whole text whenever the
// text changes or is drawn, this box lays out only a piece of the text around
// the part in view (a few screen widths of characters, measured with the
// box's own font), so that a text of many megabytes costs no more than holding
// its characters.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include "box_text.h"
#include "text.h"

class QMenu;
class QStyleOptionFrame;

namespace korvel::ui {

class LineBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
  explicit LineBox(QWidget* parent = nullptr);
  ~LineBox() override;

  // The whole content as GBK bytes (gbk_text.h).
  [[nodiscard]] Text readText() const { return text_.toText(); }
  // Whether readText() would give the empty Text, without making it: a Text
  // ends at its first zero byte, and only U+0000 has one in GBK.
  [[nodiscard]] bool readsAsEmptyText() const { return text_.isEmpty() || text_.at(0).unicode() == 0; }

  [[nodiscard]] QString text() const { return text_.whole(); }
  // Sets the whole content, with the caret and the view at its start and
  // nothing selected; clears the undo history.  The focus stays where it is.
  void setText(const QString& text);
  // The same from GBK bytes; an ASCII text is kept as it is, without a copy.
  void replaceText(Text text);
  [[nodiscard]] qsizetype length() const { return text_.size(); }

  [[nodiscard]] bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only);

  [[nodiscard]] qsizetype cursorPosition() const { return cursor_; }
  void setCursorPosition(qsizetype position);
  [[nodiscard]] bool hasSelectedText() const { return cursor_ != anchor_; }
  [[nodiscard]] QString selectedText() const;
  [[nodiscard]] qsizetype selectionStart() const { return hasSelectedText() ? std::min(cursor_, anchor_) : -1; }
  [[nodiscard]] qsizetype selectionLength() const { return std::max(cursor_, anchor_) - std::min(cursor_, anchor_); }
  // Selects `length` characters from `start`; the caret goes to the far end.
  void setSelection(qsizetype start, qsizetype length);

  // Replaces the selection, if any, with `text` at the caret, as typing does.
  void insert(const QString& text);
  [[nodiscard]] bool isUndoAvailable() const { return !undo_.isEmpty(); }
  [[nodiscard]] bool isRedoAvailable() const { return !redo_.isEmpty(); }

  // The position of the first character in view, at the left edge.
  [[nodiscard]] qsizetype firstVisiblePosition();
  // How many characters are laid out now: a few screen widths, not the text.
  [[nodiscard]] qsizetype laidOutLength() const { return piece_end_ - piece_start_; }

  // The edit commands that apply, in the toolkit's own words.
  [[nodiscard]] QMenu* createStandardContextMenu();

  // For the accessible interface (line_box_accessible.h): the text itself;
  // where the character at `position` is drawn, in widget coordinates (null
  // when it is not laid out); the character drawn at `widget_x`.
  [[nodiscard]] const BoxText& content() const { return text_; }
  [[nodiscard]] QRect characterRect(qsizetype position);
  [[nodiscard]] qsizetype characterAt(qreal widget_x);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
  void selectAll();
  void deselect();
  void copy() const;
  void cut();
  void paste();
  void undo();
  void redo();
  void clear() { setText(QString()); }

signals:
  void textChanged(const QString& text);

protected:
  // Replaces the whole content, as setText does, taking `content` over.
  void setContent(BoxText content);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  // One change of the text, as the undo history keeps it.
  struct Edit {
    qsizetype position;
    QString removed;
    QString inserted;
    bool typed;  // a run of typed characters undoes as one
  };

  void initStyleOption(QStyleOptionFrame* option) const;
  // Where the line of text is drawn, in widget coordinates.
  [[nodiscard]] QRect lineRect() const;
  [[nodiscard]] qreal lineWidth() const { return lineRect().width(); }

  // Lays out the characters around `position` so that it appears `screen_x`
  // pixels right of the line's left edge, with enough text on either side to
  // fill the line.
  void layoutAround(qsizetype position, qreal screen_x);
  // Scrolls as an edit box does: the caret stays in view, a text that fits is
  // shown from its start, and the end of the text does not leave the right
  // edge while there is text hidden on the left.
  void settle();
  void ensureLayout();
  // Where text `position` is in the laid-out piece, which holds the preedit
  // text of an input method at the caret as well.
  [[nodiscard]] int pieceOffset(qsizetype position) const;
  // The text position at `offset` in the laid-out piece: pieceOffset undone.
  [[nodiscard]] qsizetype positionOf(qsizetype offset) const;
  [[nodiscard]] qreal pieceX(qsizetype position) const;
  [[nodiscard]] qsizetype positionAt(qreal widget_x);
  [[nodiscard]] qsizetype nextCursorPosition(qsizetype position, QTextLayout::CursorMode mode);
  [[nodiscard]] qsizetype previousCursorPosition(qsizetype position, QTextLayout::CursorMode mode);
  // Lays out afresh when `position` is near the edge of the laid-out piece.
  void keepInPiece(qsizetype position);

  void moveCursor(qsizetype position, bool mark);
  void selectWordAt(qsizetype position);
  void copyToSelectionClipboard() const;
  [[nodiscard]] bool editKey(QKeyEvent* event);

  // Replaces [start, start + length) with `with`, leaving the caret after it;
  // kept for undo.  When storage runs out (a paste of many megabytes), the
  // application object takes the failure and the program ends in the fatal
  // error box (korvel_application.h).
  void change(qsizetype start, qsizetype length, const QString& with, bool typed = false);
  void apply(qsizetype start, qsizetype length, const QString& with);
  void removeSelection();
  // The selection if there is one, else the text from `from` to `to`.
  void removeSelectionOr(qsizetype from, qsizetype to);
  [[nodiscard]] bool textChangedIsConnected() const;
  void textHasChanged();
  // Tells an assistive technology where the caret and selection went.
  void announceCaret();
  void restartBlinking();

  BoxText text_;
  bool read_only_ = false;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;
  QString preedit_;  // an input method's text not yet committed
  qsizetype announced_cursor_ = 0;
  qsizetype announced_anchor_ = 0;

  QList<Edit> undo_;
  QList<Edit> redo_;

  // The laid-out piece [piece_start_, piece_end_) and the view over it:
  // scroll_ is the x within the piece that the line's left edge shows.
  QTextLayout piece_;
  qsizetype piece_start_ = 0;
  qsizetype piece_end_ = 0;
  qreal piece_width_ = 0;
  qreal scroll_ = 0;
  bool piece_valid_ = false;

  QBasicTimer blink_;
  bool caret_shown_ = false;
  QElapsedTimer triple_click_;
  QPoint triple_click_at_;
};

// The window's names for its two kinds of box: the same line box, read-only
// for the outputs.
using EditBox = LineBox;
using OutputBox = LineBox;

}  // namespace korvel::ui
