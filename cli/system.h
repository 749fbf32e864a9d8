// SPDX-License-Identifier: MIT
// The few calls of korvel-cli that differ between POSIX systems and Windows,
// in one place: system_posix.cpp makes them the POSIX calls they always
// were; system_windows.cpp makes them what a Windows user expects (UTF-8
// file names as UTF-16, binary reads, the console read as UTF-16).
// File names and text are UTF-8 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvel::cli::system {

// Opens the file `name` for reading as bytes.  Returns its descriptor, or -1
// with errno set (EISDIR for a folder, on Windows too).
[[nodiscard]] int OpenForReading(const std::string& name);
void Close(int fd);

// The size of the regular file `name` (not a folder or a device); -1 when
// it names none or cannot be asked.
[[nodiscard]] std::int64_t RegularFileSize(const std::string& name);

// A file of the temporary folder (TMPDIR, or the system's) that no name
// leads to and that goes when closed or when the process ends.  Returns its
// descriptor, or -1 with errno set.
[[nodiscard]] int OpenTemporaryFile();
// That folder, for messages (UTF-8).
[[nodiscard]] std::string TemporaryFolder();

// Writes, or reads, all `size` bytes at byte `at` of `fd`, without moving
// its position (two threads may use one file at different places).  False
// on an error or, for ReadAt, an early end.
[[nodiscard]] bool WriteAt(int fd, const void* bytes, std::size_t size, std::uint64_t at);
[[nodiscard]] bool ReadAt(int fd, void* bytes, std::size_t size, std::uint64_t at);

// Reads at most `size` bytes into `at`, retrying when interrupted.  Returns
// the bytes read, 0 at the end, -1 on error with errno set.  On Windows a
// console is read as UTF-16 and handed out as UTF-8; a line that starts
// with Ctrl-Z ends the input there, as the console's own programs take it.
[[nodiscard]] std::ptrdiff_t ReadSome(int fd, char* at, std::size_t size);

// Whether `fd` is a terminal (on Windows: a console) that someone reads.
[[nodiscard]] bool IsTerminal(int fd);
[[nodiscard]] bool IsTerminal(std::FILE* stream);

// The code page of --ansi: the console's (as chcp shows it), or the ANSI
// code page when there is no console.  0 on POSIX systems, where text is
// bytes in the locale's charset already.
[[nodiscard]] unsigned AnsiCodePage();

// The UTF-8 of `bytes` read in code page `code_page`, into `utf8`.  False
// when they hold a sequence that the code page has no character for, or
// where there are no code pages (POSIX).
[[nodiscard]] bool TextFromCodePage(std::string_view bytes, unsigned code_page, std::string& utf8);

// A stretch of address space of `size` bytes that takes no memory until its
// pages are written, or nullptr where the system offers none (Windows, where
// memory must be committed before use; the caller then grows an ordinary
// block).  ReleaseAddressSpace gives it back.
[[nodiscard]] char* ReserveAddressSpace(std::size_t size);
void ReleaseAddressSpace(char* data, std::size_t size);

// Writes a message (UTF-8) to `err`: as it is, except that on Windows
// standard error on a console gets the characters (as UTF-16), whatever
// the console's code page.
void WriteMessage(std::FILE* err, std::string_view text);

}  // namespace korvel::cli::system
