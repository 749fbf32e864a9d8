// SPDX-License-Identifier: MIT
// Runs a program as a child process, the way a user or a hostile caller
// might: standard input from any file, a cap on its address space, and a
// deadline.  Reports how the child ended, so that a test can tell an exit
// from a crash or a hang.  Output goes through files, so a child that writes
// a lot cannot block on a full pipe.  On Windows the child is started with
// CreateProcessW and has no cap on its address space (tests that need one
// skip there).
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

// No cap on the address space.
inline constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

struct ChildLimits {
  std::uint64_t address_space = kNoCap;  // bytes, for RLIMIT_AS
  std::chrono::seconds deadline{120};
  std::string out_path;  // where standard output goes instead of being captured (e.g. "/dev/full")
};

inline ChildLimits AddressSpaceCap(std::uint64_t bytes) {
  ChildLimits limits;
  limits.address_space = bytes;
  return limits;
}

struct ChildResult {
  bool exited = false;  // ended by exit(); else by a signal or the deadline
  int status = -1;      // the exit status when exited
  int signal = 0;       // the signal that ended it, if one did (Windows: the exception code)
  bool timed_out = false;
  std::string out;
  std::string err;

  // For failure messages: how the child ended.
  [[nodiscard]] std::string How() const {
    if (timed_out) return "killed at the deadline";
#if defined(_WIN32)
    if (!exited) return "ended by exception " + std::to_string(static_cast<unsigned>(signal));
#else
    if (!exited) return "ended by signal " + std::to_string(signal);
#endif
    return "exit status " + std::to_string(status);
  }
};

// A temporary folder, removed with what is in it.  Its paths are written
// with '/' on Windows too, which Windows takes, so that they read the same
// in JSON.
class ScratchFolder {
public:
  ScratchFolder() {
#if defined(_WIN32)
    static int made = 0;
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0) std::abort();
    for (DWORD i = 0; i < length; ++i) path_.push_back(temporary[i] == L'\\' ? '/' : static_cast<char>(temporary[i]));
    const std::string base = path_ + "korvel-test-" + std::to_string(GetCurrentProcessId()) + "-";
    do {  // a folder of an earlier process with the same number may be there
      path_ = base + std::to_string(++made);
    } while (!CreateDirectoryA(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    if (GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES) std::abort();
#else
    char name[] = "/tmp/korvel-test-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    path_ = name;
#endif
  }
  ~ScratchFolder() {
#if defined(_WIN32)
    // By their UTF-16 names: some are Chinese, which no ANSI name can hold.
    for (const std::string& file : files_) DeleteFileW(Utf16(file).c_str());
    RemoveDirectoryA(path_.c_str());
#else
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(path_.c_str());
#endif
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A path inside the folder, removed with it.
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

  std::string Write(const std::string& name, const std::string& content) {
    std::string path = File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

private:
#if defined(_WIN32)
  static std::wstring Utf16(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return wide;
  }
#endif

  std::string path_;
  std::vector<std::string> files_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

#if defined(_WIN32)
namespace windows {

inline std::wstring Widen(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// One argument of a command line, quoted so that the C library's parser
// (and CommandLineToArgvW) gives it back as it is.
inline std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

inline HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts `program` with the whole `command` line and standard handles as
// `startup` gives them, inheriting the inheritable handles.  Wine refuses a
// start now and then (ERROR_INTERNAL_ERROR, when many programs start one
// after another): a refusal is tried again, twice.
inline bool Start(const std::string& program, std::wstring command, STARTUPINFOW& startup,
                  PROCESS_INFORMATION& process) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateProcessW(Widen(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace windows
#endif

// Whether `text` can be given to a program as an argument: anything without
// a zero byte on POSIX systems; on Windows, whose arguments are UTF-16,
// valid UTF-8 alone.
inline bool CanBeAnArgument(const std::string& text) {
#if defined(_WIN32)
  return text.find('\0') == std::string::npos &&
         (text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                              nullptr, 0) != 0);
#else
  return text.find('\0') == std::string::npos;
#endif
}

// Runs `program` with `arguments` and standard input read from `in_path`.
inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& in_path, const ChildLimits& limits = {}) {
  ScratchFolder scratch;
  const std::string out_path = limits.out_path.empty() ? scratch.File("out") : limits.out_path;
  const std::string err_path = scratch.File("err");
  ChildResult result;
#if defined(_WIN32)
  if (limits.address_space != kNoCap) std::abort();  // tests that need a cap skip on Windows
  const HANDLE in = windows::OpenInherited(in_path, false);
  const HANDLE out = windows::OpenInherited(out_path, true);
  const HANDLE err = windows::OpenInherited(err_path, true);
  std::wstring command = windows::Quoted(windows::Widen(program));
  for (const std::string& argument : arguments) command += L" " + windows::Quoted(windows::Widen(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                       windows::Start(program, command, startup, process);
  const DWORD start_error = GetLastError();
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  SetLastError(start_error);
  if (!started) {
    result.err = "could not start " + program + ": Windows error " + std::to_string(GetLastError());
    return result;
  }
  const auto deadline_ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline).count();
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(deadline_ms)) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    result.timed_out = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // An exception that ended the program (an access violation, say) is its
  // exit code, from 0xC0000000 on.
  const bool exception = code >= 0xC0000000u;
  result.exited = !result.timed_out && !exception;
  if (result.exited) result.status = static_cast<int>(code);
  if (exception) result.signal = static_cast<int>(code);
#else
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls until exec
    const rlimit cap{static_cast<rlim_t>(limits.address_space), static_cast<rlim_t>(limits.address_space)};
    if (limits.address_space != kNoCap && setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  if (pid < 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
  int wait_status = 0;
  while (waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wait_status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exited = !result.timed_out && WIFEXITED(wait_status);
  if (result.exited) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
#endif
  if (limits.out_path.empty()) result.out = ReadAll(out_path);
  result.err = ReadAll(err_path);
  return result;
}

// The same with standard input holding `input`.
inline ChildResult RunChildWithInput(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& input, const ChildLimits& limits = {}) {
  ScratchFolder scratch;
  return RunChild(program, arguments, scratch.Write("in", input), limits);
}

}  // namespace korvel::testing
