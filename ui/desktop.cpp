// SPDX-License-Identifier: MIT
#include "desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "x11_window_move.h"

namespace korvel::ui {
namespace {

Desktop* installed = nullptr;

// Without a browser the toolkit says so on the standard error stream at every
// try ("Unable to detect a web browser to launch", or that the platform
// cannot open addresses); that the page does not open is no news to report.
QtMessageHandler handler_outside_open = nullptr;

void QuietWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (handler_outside_open != nullptr) handler_outside_open(type, context, message);
}

}  // namespace

Desktop::~Desktop() = default;

bool Desktop::OpenWebAddress(const QString& address) {
  handler_outside_open = qInstallMessageHandler(&QuietWhileOpening);
  const bool opened = QDesktopServices::openUrl(QUrl(address));
  qInstallMessageHandler(handler_outside_open);
  return opened;
}

bool Desktop::StartHtmlHandler(const QString& address) {
  // Debian's alternatives: the system's browser, then the user's ($BROWSER)
  // or whichever is installed.
  for (const QString& name : {QStringLiteral("x-www-browser"), QStringLiteral("sensible-browser")}) {
    const QString program = QStandardPaths::findExecutable(name);
    if (!program.isEmpty() && QProcess::startDetached(program, {address})) return true;
  }
  return false;
}

void Desktop::ShowMessage(const MessageBoxRequest& request) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    const QByteArray line = (request.title + QStringLiteral(": ") + request.text).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return;
  }
  MakeMessageBox(request)->exec();
}

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request) {
  auto box = std::make_unique<QMessageBox>(request.icon, request.title, request.text, QMessageBox::Ok);
  box->setWindowModality(request.modality);
  // A plain OK button, as on the desktop the window's look comes from.
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  ok->setIcon(QIcon());
  // Ctrl+C copies the box, as message boxes there do: its title, its text and
  // its button between dashed lines, for pasting into a report.
  auto* copy = new QShortcut(QKeySequence::Copy, box.get());
  QObject::connect(copy, &QShortcut::activated, box.get(), [request, ok] {
    const QString line = QStringLiteral("---------------------------\n");
    QGuiApplication::clipboard()->setText(line + request.title + QLatin1Char('\n') + line + request.text +
                                          QLatin1Char('\n') + line + QString(ok->text()).remove(QLatin1Char('&')) +
                                          QLatin1Char('\n') + line);
  });
  return box;
}

bool Desktop::StartWindowMove(QWidget* window) {
  QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
  return handle != nullptr && LeftButtonHeldNow(handle) && handle->startSystemMove();
}

void Desktop::EndWindowMove(QWidget* window) {
  CancelWindowMove(window != nullptr ? window->windowHandle() : nullptr);
}

void Desktop::EndProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

Desktop& CurrentDesktop() {
  static Desktop real;
  return installed != nullptr ? *installed : real;
}

Desktop* SetDesktop(Desktop* desktop) {
  Desktop* previous = installed;
  installed = desktop;
  return previous;
}

}  // namespace korvel::ui
