// SPDX-License-Identifier: MIT
// A base for tests that drive the Convert command through real clicks: each
// test gets a new main window wired to ConvertCommand and a recording desktop
// in place of the real one.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <memory>

#include "convert_command.h"
#include "line_box.h"
#include "main_window.h"
#include "recording_desktop.h"

namespace korvel::ui::testing {

// A main window whose 按钮1 runs the Convert command, as the application binds it.
inline MainWindow* NewConvertWindow() {
  auto* window = new MainWindow;
  QObject::connect(window, &MainWindow::convertClicked, window, [window] { ConvertCommand(*window); });
  return window;
}

class ConvertWindowTest : public QObject {
protected:
  // Call from init(): true once the new window is active.
  [[nodiscard]] bool openWindow() {
    desktop_ = std::make_unique<RecordingDesktop>();
    window_ = NewConvertWindow();
    window_->Open();
    return QTest::qWaitForWindowActive(window_);
  }

  // Call from cleanup(); a window that a test closed is gone already.
  void closeWindow() {
    delete window_.data();
    desktop_.reset();
  }

  EditBox* box(const char* name) const { return window_->findChild<EditBox*>(QString::fromUtf8(name)); }
  OutputBox* output(const char* name) const { return window_->findChild<OutputBox*>(QString::fromUtf8(name)); }
  QPushButton* convertButton() const { return window_->findChild<QPushButton*>(QStringLiteral("按钮1")); }
  void press() { QTest::mouseClick(convertButton(), Qt::LeftButton); }

  // Replaces the text of 编辑框1 as a user does: clipboard and Ctrl+V.
  void pasteIntoInput(const QString& text) {
    EditBox* input = box("编辑框1");
    input->clear();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
  }

  // The texts of 编辑框2, 编辑框3 and 编辑框4.
  QStringList outputs() const {
    return {output("编辑框2")->text(), output("编辑框3")->text(), output("编辑框4")->text()};
  }

  std::unique_ptr<RecordingDesktop> desktop_;
  QPointer<窗口> window_;
};

}  // namespace korvel::ui::testing
