// SPDX-License-Identifier: MIT
#include "fatal_error.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include <cxxabi.h>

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
// The first failed request whose size is known: `count` items of `size`
// bytes, one item but for calloc.
std::atomic<bool> request_noted{false};
std::atomic<std::size_t> failed_count{0};
std::atomic<std::size_t> failed_size{0};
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

// A message put together without asking for storage, for a signal handler.
class MessageBuffer {
public:
  void Add(std::string_view text) {
    const std::size_t room = sizeof data_ - length_;
    const std::size_t taken = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < taken; ++i) data_[length_ + i] = text[i];
    length_ += taken;
  }
  void AddNumber(std::size_t number) {
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) Add(std::string_view(&digits[--count], 1));
  }
  [[nodiscard]] std::string_view view() const { return {data_, length_}; }

private:
  char data_[192];
  std::size_t length_ = 0;
};

// What ran out, in the words of the box: the size of the first failed
// request where it is known.  A calloc whose size does not fit in a number
// asked for no real amount: it is named by its two factors.
MessageBuffer StorageMessage() {
  MessageBuffer message;
  const std::size_t size = failed_size.load();
  const std::size_t count = failed_count.load();
  std::size_t bytes = 0;
  if (size == 0) {
    message.Add("内存不足，分配内存失败!");
  } else if (__builtin_mul_overflow(count, size, &bytes)) {
    message.Add("分配 ");
    message.AddNumber(count);
    message.Add(" × ");
    message.AddNumber(size);
    message.Add(" 字节内存失败：所需大小超出地址范围!");
  } else {
    message.Add("分配 ");
    message.AddNumber(bytes);
    message.Add(" 字节内存失败!");
  }
  return message;
}

void WriteStorageMessage() {
  Write(kHead, sizeof kHead - 1);
  const MessageBuffer message = StorageMessage();
  Write(message.view().data(), message.view().size());
  Write("\n", 1);
}

// The box's text on the standard error stream, the message as UTF-8.
void WriteFatalText(const Text& message) {
  const std::string utf8 = charset::GbkToUtf8(message.view()).bytes;
  Write(kHead, sizeof kHead - 1);
  Write(utf8.data(), utf8.size());
  Write("\n", 1);
}

// The last way out, when the box cannot be shown: without the toolkit, on
// another thread, or while the box of an earlier fatal error is up.
[[noreturn]] void EndWithoutBox(const Text& message) {
  WriteFatalText(message);
  std::_Exit(-1);
}

[[noreturn]] void EndWithoutBoxForStorage() {
  WriteStorageMessage();
  std::_Exit(-1);
}

// The exception that std::terminate was called for, in the C++ runtime's
// words: its type and what().
void WriteUncaughtException() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) {
    static constexpr char kNone[] = "terminate called without an active exception\n";
    Write(kNone, sizeof kNone - 1);
    return;
  }
  static constexpr char kThrown[] = "terminate called after throwing an instance of '";
  Write(kThrown, sizeof kThrown - 1);
  const std::string name = ExceptionTypeName(*type);
  Write(name.data(), name.size());
  Write("'\n", 2);
  try {
    throw;
  } catch (const std::exception& exception) {
    static constexpr char kWhat[] = "  what():  ";
    const std::string_view what = exception.what();
    Write(kWhat, sizeof kWhat - 1);
    Write(what.data(), what.size());
    Write("\n", 1);
  } catch (...) {
  }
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
  // Room for the exception's name, once storage has run out.
  std::free(box_reserve.exchange(nullptr));
  WriteUncaughtException();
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

std::string ExceptionTypeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = readable != nullptr ? readable : type.name();
  std::free(readable);
  return name;
}

Text CaughtExceptionMessage() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  std::string message = type != nullptr ? ExceptionTypeName(*type) : std::string("unknown exception");
  try {
    throw;
  } catch (const std::exception& exception) {
    message += std::string(": ") + exception.what();
  } catch (...) {
  }
  return GbkFromUtf8(message);
}

Text FatalErrorText(const Text& message) {
  return GbkFromUtf8("运行时出错!\r\n\r\n错误信息：") + message + Text("\r\n");
}

void FatalError(const Text& message) {
  std::free(work_reserve.exchange(nullptr));
  std::free(box_reserve.exchange(nullptr));
  if (failing.exchange(true) || !OnUserInterfaceThread()) EndWithoutBox(message);
  // On the standard error stream first, in case the box cannot be shown.
  WriteFatalText(message);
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
  NoteStorageExhausted(1, bytes);
}

void NoteStorageExhausted(std::size_t count, std::size_t size) noexcept {
  bool noted = false;
  if (count != 0 && size != 0 && request_noted.compare_exchange_strong(noted, true)) {
    failed_count.store(count);
    failed_size.store(size);
  }
  exhausted.store(true);
  std::free(work_reserve.exchange(nullptr));
}

bool StorageExhausted() noexcept {
  return exhausted.load();
}

void LeaveEventLoopsIfStorageExhausted() {
  // Not once the box is up: its own event loop would end with its first event.
  if (exhausted.load() && !failing.load() && QCoreApplication::instance() != nullptr) QCoreApplication::exit(-1);
}

void EndForExhaustedStorage() {
  std::free(box_reserve.exchange(nullptr));
  if (failing.load()) EndWithoutBoxForStorage();
  FatalError(GbkFromUtf8(StorageMessage().view()));
}

}  // namespace korvel::ui
