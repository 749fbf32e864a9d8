#include "fatal_error.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charset.h"
#include "desktop.h"
#include "gbk_text.h"

namespace korvel::ui {
namespace {

constexpr std::size_t kEmergencyReserveBytes = std::size_t{8} << 20;

std::atomic<void*> emergency_reserve{nullptr};
std::atomic<bool> failing{false};
thread_local std::size_t last_failed_allocation = 0;

Text GbkFromUtf8(std::string_view utf8) {
  return Text(charset::Utf8ToGbk(utf8).bytes);
}

void ReleaseEmergencyStorage() {
  std::free(emergency_reserve.exchange(nullptr));
}

bool OnUserInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread() &&
         qobject_cast<const QApplication*>(app) != nullptr;
}

// The last way out, when the box cannot be shown: without the toolkit, on
// another thread, or while the box of an earlier fatal error is up.  Writes
// the text to the standard error stream without asking for storage.
[[noreturn]] void EndWithoutBox(std::string_view message) {
  static constexpr char kHead[] = "运行时出错!\n\n错误信息：";
  std::fwrite(kHead, 1, sizeof kHead - 1, stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(-1);
}

}  // namespace

Text TemplateLoadFailedMessage() { return GbkFromUtf8("载入窗口模板数据段出错!"); }
Text MainWindowLoadFailedMessage() { return GbkFromUtf8("载入启动窗口失败"); }

Text StorageFailedMessage(std::size_t bytes) {
  return GbkFromUtf8("分配 " + std::to_string(bytes) + " 字节内存失败!");
}

Text FatalErrorText(const Text& message) {
  return GbkFromUtf8("运行时出错!\r\n\r\n错误信息：") + message + Text("\r\n");
}

void FatalError(const Text& message) {
  ReleaseEmergencyStorage();
  if (failing.exchange(true) || !OnUserInterfaceThread()) EndWithoutBox(message.view());
  Desktop& desktop = CurrentDesktop();
  desktop.ShowMessage({QStringFromText(FatalErrorText(message)), QStringLiteral("错误"),
                       QMessageBox::Critical, Qt::NonModal});
  desktop.EndProcess(-1);
  std::_Exit(-1);  // not reached
}

void OutOfStorage(std::size_t bytes) {
  ReleaseEmergencyStorage();
  if (failing.load()) {
    // Storage ran out again while the box is being shown: say so without
    // asking for more.
    char message[64];
    const int length = std::snprintf(message, sizeof message, "分配 %zu 字节内存失败!", bytes);
    EndWithoutBox(std::string_view(message, length > 0 ? std::min(static_cast<std::size_t>(length), sizeof message - 1) : 0));
  }
  FatalError(StorageFailedMessage(bytes));
}

void ReserveEmergencyStorage() {
  if (emergency_reserve.load() != nullptr) return;
  void* reserve = std::malloc(kEmergencyReserveBytes);
  if (reserve == nullptr) return;
  std::memset(reserve, 0, kEmergencyReserveBytes);  // touched, so that it is really there
  emergency_reserve.store(reserve);
}

std::size_t LastFailedAllocation() { return last_failed_allocation; }
void NoteFailedAllocation(std::size_t bytes) { last_failed_allocation = bytes; }

}  // namespace korvel::ui
