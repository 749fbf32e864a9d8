// SPDX-License-Identifier: MIT
// The application object: the toolkit's QApplication, with storage
// exhaustion inside an event handler ending the event loop.
//
// A failed request for storage is noted where it fails (fatal_error.h); one
// that the toolkit turns into std::bad_alloc is caught here, after it has
// unwound the handler that asked, before it can unwind the event loop.  After
// every event, once storage has run out, the event loops are told to end, so
// that the start routine can show the fatal error box.  Any other exception
// that a handler lets out is a fatal error (fatal_error.h), whose box names
// the exception's type and what().
#pragma once

#include <QApplication>

namespace korvel::ui {

class KorvelApplication : public QApplication {
  Q_OBJECT

public:
  KorvelApplication(int& argc, char** argv);
  ~KorvelApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvel::ui
