// SPDX-License-Identifier: MIT
#include "no_display.h"

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace korvel::ui {
namespace {

struct HeldMessage {
  QtMsgType type;
  std::string file;
  std::string function;
  std::string category;
  int line;
  QString text;
};

QtMessageHandler earlier_handler = nullptr;
QList<HeldMessage>* held = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The toolkit found no platform that it could start on.
    const QByteArray line = NoDisplayLine(qEnvironmentVariableIsSet("DISPLAY") ? qEnvironmentVariable("DISPLAY")
                                                                                : QString())
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(-1);
  }
  held->append({type, context.file != nullptr ? context.file : "", context.function != nullptr ? context.function : "",
                context.category != nullptr ? context.category : "", context.line, text});
}

}  // namespace

QString NoDisplayLine(const QString& display) {
  const QString where = display.isNull() ? QStringLiteral("DISPLAY is not set")
                                         : QStringLiteral("DISPLAY=%1 cannot be reached").arg(display);
  return QStringLiteral("korvel: no display to show the window on (%1); korvel-cli converts addresses without one")
      .arg(where);
}

NoDisplayGuard::NoDisplayGuard() {
  held = new QList<HeldMessage>;
  earlier_handler = qInstallMessageHandler(&HoldMessage);
}

NoDisplayGuard::~NoDisplayGuard() {
  qInstallMessageHandler(earlier_handler);
  QList<HeldMessage>* messages = std::exchange(held, nullptr);
  for (const HeldMessage& message : *messages) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    if (earlier_handler != nullptr) earlier_handler(message.type, context, message.text);
  }
  delete messages;
}

}  // namespace korvel::ui
