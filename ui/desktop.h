// SPDX-License-Identifier: MIT
// The platform calls of the window that a test cannot make for real: opening
// a web page, starting a web browser for it, showing a
// modal message box, starting and ending a window move and ending the process.
//
// Every such call of the program goes through CurrentDesktop(), and nowhere
// else, so that a test can put a recording Desktop in its place.
#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

class QWidget;

namespace korvel::ui {

struct MessageBoxRequest {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::ApplicationModal;
};

class Desktop {
public:
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  virtual ~Desktop();

  // Hands `address` to the desktop's default handler; true when a handler
  // was started.  Quiet when there is none.
  virtual bool OpenWebAddress(const QString& address);
  // Starts the web browser that Debian's alternatives name, x-www-browser,
  // else sensible-browser, with `address` as its one argument and without a
  // shell, for when the desktop has no default handler; true when one started.
  virtual bool StartHtmlHandler(const QString& address);
  // Shows a message box with a single OK button, without an owner, and
  // returns when the user has closed it.  Without a running toolkit the
  // message goes to the standard error stream instead.
  virtual void ShowMessage(const MessageBoxRequest& request);
  // Lets the window manager move `window` as if its title bar had been
  // grabbed, while the left mouse button is still down; false where the
  // platform cannot or the button is already up.
  virtual bool StartWindowMove(QWidget* window);
  // Ends a move of `window` that the window manager began after the button
  // had been released already.
  virtual void EndWindowMove(QWidget* window);
  // Ends the process at once with `code`: no exit routine and no destructor runs.
  [[noreturn]] virtual void EndProcess(int code);
};

// The message box that ShowMessage shows; Ctrl+C in it copies its title, text
// and button.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request);

// The desktop that the program talks to: the real one unless a test has
// installed another.
[[nodiscard]] Desktop& CurrentDesktop();
// Installs `desktop` (nullptr puts the real one back) and returns the one
// installed before.  The caller keeps ownership.
Desktop* SetDesktop(Desktop* desktop);

}  // namespace korvel::ui
