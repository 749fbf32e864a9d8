// SPDX-License-Identifier: MIT
// What screen readers see of the window (through AT-SPI on Linux).
//
// Each LineBox is an editable text object, read-only for an output box, named
// by the label that has it as buddy.  Its text, caret and selection are read
// through the text interface, which reads only the range asked for: a word,
// a sentence or a character around an offset is looked for in a stretch of
// text that grows only while the piece reaches the stretch's ends, so that a
// box of many megabytes answers as fast as a short one.  The input box takes
// edits through the editable text interface too.  The hyperlink label is a
// link, named by its text, that its press action opens.
//
// The box tells of its changes (AnnounceTextChange, AnnounceCaret) only while
// an assistive technology listens (QAccessible::isActive()).
#pragma once

#include <QString>

class QObject;

namespace korvel::ui {

class BoxText;
class LineBox;

// Lets the toolkit make the interfaces above; once is enough.
void InstallAccessibleInterfaces();

// `removed` was replaced with `inserted` at `position` in `box`.  The text of
// a change goes out at most a few ten thousand characters long (a screen
// reader reads more through the text interface, when it wants it); the
// removed text, which the box no longer holds, is taken beforehand with
// AnnouncedPiece, which gives nothing while no one listens.
void AnnounceTextChange(LineBox* box, qsizetype position, const QString& removed, const QString& inserted);
[[nodiscard]] QString AnnouncedPiece(const BoxText& text, qsizetype start, qsizetype length);
// The caret of `box` has moved, or its selection changed, or both.
void AnnounceCaret(LineBox* box, bool moved, bool selection_changed);

}  // namespace korvel::ui
