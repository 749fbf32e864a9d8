// SPDX-License-Identifier: MIT
// Runs a program as a child process, the way a user or a hostile caller
// might: standard input from any file, a cap on its address space, and a
// deadline.  Reports how the child ended, so that a test can tell an exit
// from a crash or a hang.  Output goes through files, so a child that writes
// a lot cannot block on a full pipe.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

struct ChildLimits {
  rlim_t address_space = RLIM_INFINITY;  // bytes, for RLIMIT_AS
  std::chrono::seconds deadline{120};
  std::string out_path;  // where standard output goes instead of being captured (e.g. "/dev/full")
};

inline ChildLimits AddressSpaceCap(rlim_t bytes) {
  ChildLimits limits;
  limits.address_space = bytes;
  return limits;
}

struct ChildResult {
  bool exited = false;  // ended by exit(); else by a signal or the deadline
  int status = -1;      // the exit status when exited
  int signal = 0;       // the signal that ended it, if one did
  bool timed_out = false;
  std::string out;
  std::string err;

  // For failure messages: how the child ended.
  [[nodiscard]] std::string How() const {
    if (timed_out) return "killed at the deadline";
    if (!exited) return "ended by signal " + std::to_string(signal);
    return "exit status " + std::to_string(status);
  }
};

// A temporary folder, removed with what is in it.
class ScratchFolder {
public:
  ScratchFolder() {
    char name[] = "/tmp/korvel-test-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    path_ = name;
  }
  ~ScratchFolder() {
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(path_.c_str());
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
  std::string path_;
  std::vector<std::string> files_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Runs `program` with `arguments` and standard input read from `in_path`.
inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& in_path, const ChildLimits& limits = {}) {
  ScratchFolder scratch;
  const std::string out_path = limits.out_path.empty() ? scratch.File("out") : limits.out_path;
  const std::string err_path = scratch.File("err");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls until exec
    const rlimit cap{limits.address_space, limits.address_space};
    if (limits.address_space != RLIM_INFINITY && setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  ChildResult result;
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
