// SPDX-License-Identifier: MIT
#include "no_display.h"

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace korvel::ui {
namespace {

// The log context holds only pointers, so each held message keeps its own copies of file, function
// and category (a null one as empty) to build a context again when it is passed on.
struct HeldMessage {
  QtMsgType type;
  std::string file;
  std::string function;
  std::string category;
  int line;
  QString text;
};

// The handler that was installed before the guard's: held messages go to it, and the guard's
// destructor puts it back; while it is null, passed-on messages are dropped.
QtMessageHandler earlier_handler = nullptr;
// Created by the guard's constructor and deleted by its destructor; HoldMessage appends to it only
// while it is the installed handler.
QList<HeldMessage>* held = nullptr;
// Whether a platform plugin said that it could not connect to its display.
bool display_unreachable = false;

// The platform plugins' words when their display cannot be reached: X11's
// and Wayland's.
bool SaysDisplayUnreachable(const char* category, const QString& text) {
  // A message without a category compares as empty and so never counts as a display failure.
  const std::string_view from = category != nullptr ? category : "";
  // rfind with position 0 is a prefix test: any category that begins with qt.qpa.wayland matches.
  return (from == "qt.qpa.xcb" && text.startsWith(QLatin1String("could not connect to display"))) ||
         (from.rfind("qt.qpa.wayland", 0) == 0 && text.startsWith(QLatin1String("Failed to create wl_display")));
}

// The rebuilt context points into the strings of `message`, so it is valid only while `message`
// lives.
void PassOn(const HeldMessage& message) {
  const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                   message.category.c_str());
  if (earlier_handler != nullptr) earlier_handler(message.type, context, message.text);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  HeldMessage message{type, context.file != nullptr ? context.file : "",
                      context.function != nullptr ? context.function : "",
                      context.category != nullptr ? context.category : "", context.line, text};
  // A fatal message never returns from here; the display warning that sets the flag comes before
  // it.
  if (type == QtFatalMsg) {
    // The toolkit found no platform that it could start on.
    if (display_unreachable) {
      // An unset DISPLAY goes in as a null string, which NoDisplayLine words as "DISPLAY is not
      // set".
      const QByteArray line = NoDisplayLine(qEnvironmentVariableIsSet("DISPLAY") ? qEnvironmentVariable("DISPLAY")
                                                                                  : QString())
                                  .toLocal8Bit();
      std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
      std::fputc('\n', stderr);
    } else {
      // Something else failed: the toolkit's own words say what.
      for (const HeldMessage& earlier : *held) PassOn(earlier);
      PassOn(message);
    }
    // std::_Exit runs no exit handlers and flushes nothing, so the line is flushed first; on POSIX
    // the parent sees -1 as 255.
    std::fflush(stderr);
    std::_Exit(-1);
  }
  // The warning itself is still held, and is dropped with the rest if the toolkit then gives up.
  if (SaysDisplayUnreachable(context.category, text)) display_unreachable = true;
  held->append(std::move(message));
}

}  // namespace

// For ":0" the line reads "(DISPLAY=:0 cannot be reached)"; for a null display, "(DISPLAY is not
// set)".
QString NoDisplayLine(const QString& display) {
  const QString where = display.isNull() ? QStringLiteral("DISPLAY is not set")
                                         : QStringLiteral("DISPLAY=%1 cannot be reached").arg(display);
  return QStringLiteral("korvel: no display to show the window on (%1); korvel-cli converts addresses without one")
      .arg(where);
}

NoDisplayGuard::NoDisplayGuard() {
  held = new QList<HeldMessage>;
  // The list exists before the handler is installed, since a message can arrive as soon as it is.
  earlier_handler = qInstallMessageHandler(&HoldMessage);
}

NoDisplayGuard::~NoDisplayGuard() {
  // The earlier handler is back before the held messages are replayed, so anything logged
  // meanwhile goes straight to it; the exchange leaves `held` null.
  qInstallMessageHandler(earlier_handler);
  QList<HeldMessage>* messages = std::exchange(held, nullptr);
  for (const HeldMessage& message : *messages) PassOn(message);
  delete messages;
}

}  // namespace korvel::ui
