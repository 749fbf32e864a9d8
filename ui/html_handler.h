// SPDX-License-Identifier: MIT
// Finding the program that a freedesktop.org desktop has registered for
// ".htm" documents, for the hyperlink label's fallback when the desktop's
// default handler refuses a web address.
//
// The search follows the freedesktop.org rules for MIME applications:
//  - the MIME type of ".htm" comes from the shared MIME database
//    ("text/html");
//  - the mimeapps.list files are read in their order of precedence
//    ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications,
//    $XDG_DATA_DIRS/applications, each with the desktop-specific
//    "<desktop>-mimeapps.list" before the plain one): first their
//    [Default Applications], then their [Added Associations], less what
//    [Removed Associations] takes away; then the mimeinfo.cache files;
//  - the first entry that is installed, not hidden, whose TryExec program
//    exists and whose Exec line parses is taken.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvel::ui {

// A program and its argument list, to be started without a shell.
struct ProgramCall {
  QString program;
  QStringList arguments;

  friend bool operator==(const ProgramCall&, const ProgramCall&) = default;
};

// What an Exec line may refer to besides the target.
struct DesktopEntryFacts {
  QString name;   // %c
  QString icon;   // %i gives "--icon" and this, when it is not empty
  QString path;   // %k
};

// Splits the Exec value of a desktop entry (its string escapes already
// resolved) into words by the desktop entry rules: words are separated by
// blanks; a word in double quotes keeps its blanks, and inside the quotes a
// backslash makes the next '"', '`', '$' or '\' literal.  Field codes:
// %u %U %f %F give `target` (once, as a whole word), %i %c %k as above,
// %% a percent sign; the obsolete %d %D %n %N %v %m give nothing.  When no
// %u %U %f %F occurs, `target` is appended as the last word.  Returns nothing
// for an empty line, an unterminated quote, a field code inside quotes or an
// unknown field code.
[[nodiscard]] std::optional<QStringList> ExpandExecLine(const QString& exec, const QString& target,
                                                       const DesktopEntryFacts& facts);

// Resolves the string escapes of a desktop entry value: \s \n \t \r \\.
[[nodiscard]] QString UnescapeDesktopValue(const QString& value);

// The program registered for ".htm" documents, called with `target`; the
// program is resolved to an executable file on PATH.  Nothing when no usable
// entry is registered.
[[nodiscard]] std::optional<ProgramCall> FindHtmlHandler(const QString& target);

}  // namespace korvel::ui
