// SPDX-License-Identifier: MIT
#include "fatal_error.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include <unistd.h>

#include "charset.h"
#include "desktop.h"
#include "gbk_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_SANITIZED 1
#endif
#endif

namespace korvel::ui {
namespace {

// Enough to finish the work under way once storage has run out, and to show
// the box afterwards.
constexpr std::size_t kWorkReserveBytes = std::size_t{16} << 20;
constexpr std::size_t kBoxReserveBytes = std::size_t{8} << 20;

std::atomic<void*> work_reserve{nullptr};
std::atomic<void*> box_reserve{nullptr};
std::atomic<bool> exhausted{false};
std::atomic<std::size_t> first_failed_size{0};
std::atomic<bool> failing{false};
QtMessageHandler earlier_message_handler = nullptr;

Text GbkFromUtf8(std::string_view utf8) {
  return Text(charset::Utf8ToGbk(utf8).bytes);
}

// Storage that is really there, not just promised: every page is written
// with a pattern that no compiler can turn into a request for zeroed pages.
void* TouchedStorage(std::size_t bytes) {
  void* block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  auto* pages = static_cast<volatile unsigned char*>(block);
  for (std::size_t at = 0; at < bytes; at += 4096) pages[at] = 0xA5;
  return block;
}

bool OnUserInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread() &&
         qobject_cast<const QApplication*>(app) != nullptr;
}

// Writes without asking for storage; safe in a signal handler.
void Write(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The head of the box's text, as the standard error stream shows it.
constexpr char kHead[] = "运行时出错!\n\n错误信息：";

void WriteStorageMessage() {
  Write(kHead, sizeof kHead - 1);
  const std::size_t size = first_failed_size.load();
  if (size != 0) {
    char digits[24];
    std::size_t count = 0;
    for (std::size_t rest = size; rest > 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
    static constexpr char kBefore[] = "分配 ";
    static constexpr char kAfter[] = " 字节内存失败!";
    Write(kBefore, sizeof kBefore - 1);
    while (count > 0) Write(&digits[--count], 1);
    Write(kAfter, sizeof kAfter - 1);
  }
  Write("\n", 1);
}

// The last way out, when the box cannot be shown: without the toolkit, on
// another thread, or while the box of an earlier fatal error is up.
[[noreturn]] void EndWithoutBox(std::string_view message) {
  Write(kHead, sizeof kHead - 1);
  Write(message.data(), message.size());
  Write("\n", 1);
  std::_Exit(-1);
}

[[noreturn]] void EndWithoutBoxForStorage() {
  WriteStorageMessage();
  std::_Exit(-1);
}

// Once storage has run out: the toolkit's warnings about what it could not
// lay out are noise, and a fatal message of it ends the program with -1.
void StorageAwareMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (exhausted.load()) {
    if (type == QtFatalMsg) EndWithoutBoxForStorage();
    if (type == QtWarningMsg || type == QtDebugMsg || type == QtInfoMsg) return;
  }
  if (earlier_message_handler != nullptr) earlier_message_handler(type, context, message);
}

void EndOnTerminate() {
  if (exhausted.load()) EndWithoutBoxForStorage();
  std::abort();
}

[[maybe_unused]] void EndOnFault(int signal) {
  if (exhausted.load()) EndWithoutBoxForStorage();
  // Any other fault ends as it would have: the handler is reset already.
  std::raise(signal);
}

void InstallLastWaysOut() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  earlier_message_handler = qInstallMessageHandler(&StorageAwareMessageHandler);
  std::set_terminate(&EndOnTerminate);
#if !defined(KORVEL_SANITIZED)
  // A sanitizer reports faults itself.
  struct sigaction action {};
  action.sa_handler = &EndOnFault;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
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
  std::free(work_reserve.exchange(nullptr));
  std::free(box_reserve.exchange(nullptr));
  if (failing.exchange(true) || !OnUserInterfaceThread()) EndWithoutBox(message.view());
  Desktop& desktop = CurrentDesktop();
  desktop.ShowMessage({QStringFromText(FatalErrorText(message)), QStringLiteral("错误"), QMessageBox::Critical,
                       Qt::ApplicationModal});
  desktop.EndProcess(-1);
  std::_Exit(-1);  // not reached
}

void ReserveEmergencyStorage() {
  InstallLastWaysOut();
  if (work_reserve.load() == nullptr) work_reserve.store(TouchedStorage(kWorkReserveBytes));
  if (box_reserve.load() == nullptr) box_reserve.store(TouchedStorage(kBoxReserveBytes));
}

void NoteStorageExhausted(std::size_t bytes) noexcept {
  std::size_t none = 0;
  if (bytes != 0) first_failed_size.compare_exchange_strong(none, bytes);
  exhausted.store(true);
  std::free(work_reserve.exchange(nullptr));
}

bool StorageExhausted() noexcept {
  return exhausted.load();
}

void LeaveEventLoopsIfStorageExhausted() {
  if (exhausted.load() && QCoreApplication::instance() != nullptr) QCoreApplication::exit(-1);
}

void EndForExhaustedStorage() {
  std::free(box_reserve.exchange(nullptr));
  if (failing.load()) EndWithoutBoxForStorage();
  const std::size_t size = first_failed_size.load();
  FatalError(size != 0 ? StorageFailedMessage(size) : Text());
}

}  // namespace korvel::ui
