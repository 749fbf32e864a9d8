#include "desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "html_handler.h"

namespace korvel::ui {
namespace {

Desktop* installed = nullptr;

}  // namespace

Desktop::~Desktop() = default;

bool Desktop::OpenWebAddress(const QString& address) {
  return QDesktopServices::openUrl(QUrl(address));
}

bool Desktop::StartHtmlHandler(const QString& address) {
  const std::optional<ProgramCall> call = FindHtmlHandler(address);
  if (!call) return false;
  return QProcess::startDetached(call->program, call->arguments);
}

void Desktop::ShowMessage(const MessageBoxRequest& request) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    const QByteArray line = (request.title + QStringLiteral(": ") + request.text).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return;
  }
  QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok);
  box.setWindowModality(request.modality);
  box.exec();
}

bool Desktop::StartWindowMove(QWidget* window) {
  QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
  return handle != nullptr && handle->startSystemMove();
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
