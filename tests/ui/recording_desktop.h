// SPDX-License-Identifier: MIT
// A Desktop for tests: records every platform call of the window instead of
// making it, and answers with results that the test chooses.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop.h"

namespace korvel::ui::testing {

class RecordingDesktop : public Desktop {
public:
  RecordingDesktop() : previous_(SetDesktop(this)) {}
  ~RecordingDesktop() override { SetDesktop(previous_); }

  bool OpenWebAddress(const QString& address) override {
    opened_addresses << address;
    return open_succeeds;
  }
  bool StartHtmlHandler(const QString& address) override {
    html_handler_addresses << address;
    return html_handler_succeeds;
  }
  void ShowMessage(const MessageBoxRequest& request) override { messages << request; }
  bool StartWindowMove(QWidget* window) override {
    moved_windows << window;
    return true;
  }
  void EndWindowMove(QWidget* window) override { ended_moves << window; }
  // A move was started and not ended since.
  [[nodiscard]] bool moving() const { return moved_windows.size() > ended_moves.size(); }

  bool open_succeeds = true;
  bool html_handler_succeeds = true;
  QStringList opened_addresses;
  QStringList html_handler_addresses;
  QList<MessageBoxRequest> messages;
  QList<QPointer<QWidget>> moved_windows;
  QList<QPointer<QWidget>> ended_moves;

private:
  Desktop* previous_;
};

}  // namespace korvel::ui::testing
