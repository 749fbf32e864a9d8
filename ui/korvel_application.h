// The application object: the toolkit's QApplication, with storage
// exhaustion inside an event handler ending in the fatal error box.
//
// The toolkit reports a failed allocation of its own data by throwing
// std::bad_alloc out of the handler that asked for it.  notify() catches it
// there, before it can unwind through the event loop, and calls OutOfStorage
// with the size that the C library last refused (LastFailedAllocation).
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
