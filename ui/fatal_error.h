// SPDX-License-Identifier: MIT
// The end of the program when it cannot go on: the fatal error box.
//
// FatalError shows a message box without an owner, caption "错误", the stop
// icon and one OK button, modal to the whole program, with the text
//   "运行时出错!" CR LF CR LF "错误信息：" message CR LF
// and when the user has closed it ends the process at once with exit code -1:
// the exit routine does not run.  A second fatal error while the box is being
// shown, or one on a thread other than the user-interface thread, writes the
// text to the standard error stream and ends the process the same way.
//
// Storage that runs out is never reported where it ran out, which may be deep
// inside the toolkit: the failed request is noted (NoteStorageExhausted), the
// program gives back the storage it set aside so that the work under way can
// finish, the event loop is left, and the box is shown from the start routine
// (EndForExhaustedStorage), with the size of the first failed request.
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

// Puts storage aside, really in memory: some to let the work under way finish
// once storage has run out, some for showing the fatal error box.  Installs
// the last ways out (see below) too.
void ReserveEmergencyStorage();

// A request for `bytes` could not be met (0: its size is not known).  Notes
// the first such size and gives back the storage put aside for finishing the
// work under way; LeaveEventLoopsIfStorageExhausted then ends the event loops.
// Asks for no storage itself, so the allocation functions may call it.
void NoteStorageExhausted(std::size_t bytes) noexcept;
[[nodiscard]] bool StorageExhausted() noexcept;
// Ends every running event loop once storage has run out; the application
// object calls it after each event.
void LeaveEventLoopsIfStorageExhausted();
// The box for exhausted storage, from a place where the toolkit is in a
// state to show it: "分配 %d 字节内存失败!" with the first failed size, or
// an empty message when no size is known; then exit code -1.
[[noreturn]] void EndForExhaustedStorage();

// The last ways out, once storage has run out: where the toolkit cannot go on
// (a fatal toolkit message, std::terminate, a fault in its C code), the text
// of the box goes to the standard error stream and the process ends with -1.
// Any other fault keeps its ordinary ending.

}  // namespace korvel::ui
