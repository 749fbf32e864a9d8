// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "assets.h"
#include "desktop.h"
#include "line_box.h"
#include "hyperlink_label.h"
#include "line_box_accessible.h"
#include "picture_button.h"
#include "web_addresses.h"

namespace korvel::ui {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  InstallAccessibleInterfaces();
  setObjectName(QStringLiteral("窗口"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Korvel"));
  setWindowIcon(ApplicationIcon());
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  // Created hidden, already in its place; the frame is not known yet.
  setFixedSize(kOuterSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(CentredPosition(screen->geometry()));

  edit1_ = new LineBox(this);
  edit1_->setObjectName(QStringLiteral("编辑框1"));
  edit1_->setGeometry(90, 34, 408, 24);
  label1_ = MakeLabel("标签1", {15, 35, 72, 24}, QStringLiteral("需转换地址："));
  edit2_ = MakeOutputBox("编辑框2", {88, 104, 416, 32});
  edit3_ = MakeOutputBox("编辑框3", {88, 144, 416, 32});
  edit4_ = MakeOutputBox("编辑框4", {88, 184, 416, 32});
  label2_ = MakeLabel("标签2", {10, 112, 40, 24}, QStringLiteral("快车："));
  label3_ = MakeLabel("标签3", {10, 152, 48, 24}, QStringLiteral("QQ旋风："));
  label4_ = MakeLabel("标签4", {10, 192, 40, 24}, QStringLiteral("迅雷："));
  // Each box is named by its label, for screen readers.
  label1_->setBuddy(edit1_);
  label2_->setBuddy(edit2_);
  label3_->setBuddy(edit3_);
  label4_->setBuddy(edit4_);

  button1_ = new QPushButton(QStringLiteral("转换"), this);
  button1_->setObjectName(QStringLiteral("按钮1"));
  button1_->setGeometry(108, 70, 82, 25);
  button1_->setAutoDefault(false);
  button1_->setDefault(false);
  button1_->setFocusPolicy(Qt::StrongFocus);

  link1_ = new HyperlinkLabel(this);
  link1_->setObjectName(QStringLiteral("超级链接框1"));
  link1_->setGeometry(88, 4, 320, 16);
  link1_->setText(QStringLiteral(" Tumbrix 软 件 区 "));
  link1_->setTarget(QString::fromLatin1(kMakerSiteAddress));
  link1_->setAccessibleName(QStringLiteral("Tumbrix 软件区"));

  picture_button1_ = new PictureButton(this);
  picture_button1_->setObjectName(QStringLiteral("超级按钮1"));
  picture_button1_->setGeometry(367, 68, 82, 25);
  picture_button1_->setPicture(JoinButtonPicture());
  picture_button1_->setAccessibleName(QStringLiteral("立即加入"));  // what the picture says

  QWidget::setTabOrder(edit1_, edit2_);
  QWidget::setTabOrder(edit2_, edit3_);
  QWidget::setTabOrder(edit3_, edit4_);
  QWidget::setTabOrder(edit4_, button1_);
  QWidget::setTabOrder(button1_, picture_button1_);

  connect(button1_, &QPushButton::clicked, this, &MainWindow::convertClicked);
  connect(picture_button1_, &PictureButton::clicked, this, &MainWindow::joinClicked);
}

MainWindow::~MainWindow() = default;

QPoint MainWindow::CentredPosition(const QRect& screen) {
  // Halves rounded toward zero, as C++ integer division does.
  return screen.topLeft() + QPoint((screen.width() - kOuterSize.width()) / 2,
                                   (screen.height() - kOuterSize.height()) / 2);
}

void MainWindow::Open() {
  emit created();
  edit1_->setFocus(Qt::OtherFocusReason);
  show();
}

QLabel* MainWindow::MakeLabel(const char* name, const QRect& place, const QString& text) {
  auto* label = new QLabel(this);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(place);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setFocusPolicy(Qt::NoFocus);
  label->setBackgroundRole(QPalette::Window);
  label->setAutoFillBackground(true);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(colours);
  label->installEventFilter(this);
  return label;
}

LineBox* MainWindow::MakeOutputBox(const char* name, const QRect& place) {
  auto* box = new LineBox(this);
  box->setObjectName(QString::fromUtf8(name));
  box->setReadOnly(true);
  box->setGeometry(place);
  return box;
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
      FitToFrame();
      break;
    default:
      break;
  }
  return handled;
}

void MainWindow::FitToFrame() {
  const QWindow* handle = windowHandle();
  if (handle == nullptr) return;
  const QMargins frame = handle->frameMargins();
  if (frame == frame_) return;
  frame_ = frame;
  const QSize client(std::max(kMinimumClientSize.width(), kOuterSize.width() - frame.left() - frame.right()),
                     std::max(kMinimumClientSize.height(), kOuterSize.height() - frame.top() - frame.bottom()));
  setFixedSize(client);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The label sees no left press, nor the moves and the release that follow.
  const QEvent::Type type = event->type();
  const bool mouse =
      type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  if (mouse && qobject_cast<QLabel*>(watched) != nullptr && TakeForMove(static_cast<QMouseEvent*>(event))) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (!TakeForMove(event)) QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!TakeForMove(event)) QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (!TakeForMove(event)) QWidget::mouseReleaseEvent(event);
}

bool MainWindow::TakeForMove(QMouseEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:  // passed on by mouseDoubleClickEvent
      if (event->button() != Qt::LeftButton) return false;
      // The move is started on the first motion with the button still held,
      // not on the press: a click that is released at once starts nothing
      // that the window manager could take after the release and then hold
      // with no button down.
      move_ = MoveState::kArmed;
      break;
    case QEvent::MouseMove:
      if (move_ == MoveState::kIdle) return false;
      MoveWithButton(event->buttons());
      break;
    case QEvent::MouseButtonRelease:
      if (event->button() != Qt::LeftButton || move_ == MoveState::kIdle) return false;
      ReleaseAfterMove();
      break;
    default:
      return false;
  }
  event->accept();
  return true;
}

void MainWindow::MoveWithButton(Qt::MouseButtons buttons) {
  if (move_ != MoveState::kArmed) return;
  if (!(buttons & Qt::LeftButton)) {
    move_ = MoveState::kIdle;
    return;
  }
  move_ = CurrentDesktop().StartWindowMove(this) ? MoveState::kStarted : MoveState::kIdle;
}

void MainWindow::ReleaseAfterMove() {
  // Once the window manager moves the window, the release goes to it; one
  // that comes here instead was too early for it, and a move that it starts
  // now would wait for a release that never comes.
  if (move_ == MoveState::kStarted) CurrentDesktop().EndWindowMove(this);
  move_ = MoveState::kIdle;
}

}  // namespace korvel::ui
