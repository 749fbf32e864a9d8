// A read-only output box of the main window that stays quick with texts of
// any length.
//
// It looks and behaves like a read-only single-line edit box: sunken frame
// and white panel drawn by the style, black text centred vertically, no caret;
// it takes the focus (Tab selects the whole text, as an edit box does), and
// its text can be selected by mouse (press and drag, Shift+click, double-click
// for a word, triple-click for all) and by keyboard (Shift with the arrows,
// Home and End, Ctrl for words, Ctrl+A), and copied whole (Ctrl+C,
// Ctrl+Insert, the context menu; a mouse selection also goes to the X11
// primary selection).  The view scrolls sideways to keep the caret position
// in sight, as an edit box's does.  The selection is drawn only while the box
// has the focus, and moving the focus elsewhere in the window clears it.
//
// Unlike a line edit, which lays out and shapes its whole text whenever the
// text is set or drawn, this box lays out only a piece of the text around the
// part in view (a few screen widths of characters, measured with the box's
// own font), so putting a result of many megabytes into it costs no more than
// holding the bytes.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include "box_text.h"
#include "text.h"

class QMenu;
class QStyleOptionFrame;

namespace korvel::ui {

class OutputBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
  explicit OutputBox(QWidget* parent = nullptr);
  ~OutputBox() override;

  // The whole content as GBK bytes (gbk_text.h).
  [[nodiscard]] Text readText() const;
  // Sets the whole content to `text`, with the caret and the view at its
  // start and nothing selected.  The focus stays where it is.
  void replaceText(Text text);

  [[nodiscard]] QString text() const { return text_.whole(); }
  void setText(const QString& text);
  [[nodiscard]] qsizetype length() const { return text_.size(); }

  // What the edit boxes answer too: one read-only line with a frame.
  [[nodiscard]] static bool isReadOnly() { return true; }
  [[nodiscard]] static bool hasFrame() { return true; }
  [[nodiscard]] static Qt::Alignment alignment() { return Qt::AlignLeft | Qt::AlignVCenter; }

  [[nodiscard]] qsizetype cursorPosition() const { return cursor_; }
  void setCursorPosition(qsizetype position);
  [[nodiscard]] bool hasSelectedText() const { return cursor_ != anchor_; }
  [[nodiscard]] QString selectedText() const;
  [[nodiscard]] qsizetype selectionStart() const { return hasSelectedText() ? std::min(cursor_, anchor_) : -1; }
  [[nodiscard]] qsizetype selectionLength() const { return std::max(cursor_, anchor_) - std::min(cursor_, anchor_); }
  // Selects `length` characters from `start`; the caret goes to the far end.
  void setSelection(qsizetype start, qsizetype length);

  // The position of the first character in view, at the left edge.
  [[nodiscard]] qsizetype firstVisiblePosition();
  // How many characters are laid out now: a few screen widths, not the text.
  [[nodiscard]] qsizetype laidOutLength() const { return piece_end_ - piece_start_; }

  // Copy and Select All, in the toolkit's own words.
  [[nodiscard]] QMenu* createStandardContextMenu();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

public slots:
  void selectAll();
  void deselect();
  void copy() const;
  void clear() { setText(QString()); }

signals:
  void textChanged(const QString& text);
  void selectionChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void setContent(BoxText content);
  void initStyleOption(QStyleOptionFrame* option) const;
  // Where the line of text is drawn, in widget coordinates.
  [[nodiscard]] QRect lineRect() const;
  [[nodiscard]] qreal lineWidth() const { return lineRect().width(); }

  // Lays out the characters around `position` so that it appears `screen_x`
  // pixels right of the line's left edge, with enough text on either side to
  // fill the line.
  void layoutAround(qsizetype position, qreal screen_x);
  // Scrolls as an edit box does: the caret stays in view, a text that fits
  // is shown from its start, and the end of the text does not leave the right
  // edge while there is text hidden on the left.
  void settle();
  void ensureLayout();
  // The x of `position` within the laid-out piece, which must hold it.
  [[nodiscard]] qreal pieceX(qsizetype position) const;
  [[nodiscard]] qsizetype positionAt(qreal widget_x);
  [[nodiscard]] qsizetype nextCursorPosition(qsizetype position, QTextLayout::CursorMode mode);
  [[nodiscard]] qsizetype previousCursorPosition(qsizetype position, QTextLayout::CursorMode mode);
  // Lays out afresh when `position` is near the edge of the laid-out piece.
  void keepInPiece(qsizetype position);

  void moveCursor(qsizetype position, bool mark);
  void selectWordAt(qsizetype position);
  void copyToSelectionClipboard() const;

  BoxText text_;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;

  // The laid-out piece [piece_start_, piece_end_) and the view over it:
  // scroll_ is the x within the piece that the line's left edge shows.
  QTextLayout piece_;
  qsizetype piece_start_ = 0;
  qsizetype piece_end_ = 0;
  qreal piece_width_ = 0;
  qreal scroll_ = 0;
  bool piece_valid_ = false;

  QElapsedTimer triple_click_;
  QPoint triple_click_at_;
};

}  // namespace korvel::ui
