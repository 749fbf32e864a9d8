// The end of the program when it cannot go on: the fatal error box.
//
// FatalError shows a message box without an owner, caption "错误", the stop
// icon and one OK button, with the text
//   "运行时出错!" CR LF CR LF "错误信息：" message CR LF
// and when the user has closed it ends the process at once with exit code -1:
// the exit routine does not run.  A second fatal error while the box is being
// shown, or one on a thread other than the user-interface thread, writes the
// text to the standard error stream and ends the process the same way.
#pragma once

#include <cstddef>

#include "text.h"

namespace korvel::ui {

// The messages of the program's fatal errors.
[[nodiscard]] Text TemplateLoadFailedMessage();    // "载入窗口模板数据段出错!"
[[nodiscard]] Text MainWindowLoadFailedMessage();  // "载入启动窗口失败"
[[nodiscard]] Text StorageFailedMessage(std::size_t bytes);  // "分配 %d 字节内存失败!"

// The text of the fatal error box for `message`.
[[nodiscard]] Text FatalErrorText(const Text& message);

[[noreturn]] void FatalError(const Text& message);

// Storage for `bytes` could not be obtained: FatalError with
// StorageFailedMessage(bytes), after giving back the emergency reserve so that
// the box itself can be shown.
[[noreturn]] void OutOfStorage(std::size_t bytes);

// Puts storage aside for showing the fatal error box when storage has run out.
void ReserveEmergencyStorage();

// The size of the last request that the C allocation functions could not
// satisfy on this thread, or 0; kept by the storage guard of the executable.
[[nodiscard]] std::size_t LastFailedAllocation();
void NoteFailedAllocation(std::size_t bytes);

}  // namespace korvel::ui
