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
#include <string>
#include <typeinfo>

#include "text.h"

namespace korvel::ui {

// The messages of the program's fatal errors.
[[nodiscard]] Text TemplateLoadFailedMessage();    // "载入窗口模板数据段出错!"
[[nodiscard]] Text MainWindowLoadFailedMessage();  // "载入启动窗口失败"
[[nodiscard]] Text StorageFailedMessage(std::size_t bytes);  // "分配 %d 字节内存失败!"
// The readable name of an exception's type.
[[nodiscard]] std::string ExceptionTypeName(const std::type_info& type);
// Inside a catch block: the message for the exception being handled, which
// no handler of the program expected: "type: what()", or its type alone.
[[nodiscard]] Text CaughtExceptionMessage();

// The text of the fatal error box for `message`.
[[nodiscard]] Text FatalErrorText(const Text& message);

[[noreturn]] void FatalError(const Text& message);

// Puts storage aside, really in memory: some to let the work under way finish
// once storage has run out, some for showing the fatal error box.  Installs
// the last ways out (see below) too.
void ReserveEmergencyStorage();

// A request for `bytes` could not be met (0: its size is not known), or one
// for `count` items of `size` bytes (calloc's, whose product may not fit in a
// number).  Notes the first such request whose size is known and gives back
// the storage put aside for finishing the work under way;
// LeaveEventLoopsIfStorageExhausted then ends the event loops.  Asks for no
// storage itself, so the allocation functions may call it.
void NoteStorageExhausted(std::size_t bytes) noexcept;
void NoteStorageExhausted(std::size_t count, std::size_t size) noexcept;
[[nodiscard]] bool StorageExhausted() noexcept;
// Ends every running event loop once storage has run out; the application
// object calls it after each event.
void LeaveEventLoopsIfStorageExhausted();
// The box for exhausted storage, from a place where the toolkit is in a
// state to show it: "分配 %d 字节内存失败!" with the first failed size,
// "内存不足，分配内存失败!" when no size is known, and for a calloc whose
// size does not fit in a number "分配 %d × %d 字节内存失败：所需大小超出地址范围!";
// then exit code -1.
[[noreturn]] void EndForExhaustedStorage();

// The last ways out, once storage has run out: where the toolkit cannot go on
// (a fatal toolkit message, std::terminate, a fault in its C code), the text
// of the box goes to the standard error stream and the process ends with -1.
// Any other fault keeps its ordinary ending.  std::terminate writes the type
// and what() of the exception that no handler caught first, as the C++
// runtime does.  The text of every fatal error box goes to the standard error
// stream too, before the box is shown, so that it is not lost when the box
// cannot be shown.

}  // namespace korvel::ui
