// Runs a program as a child process with given standard input, and collects
// its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::testing {

struct ProcessResult {
  int status = -1;  // the exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Output goes through temporary files, so a child that writes a lot cannot
// block on a full pipe.  `out_path` replaces the captured standard output
// (e.g. "/dev/full") when given.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& input, const std::string& out_path = {}) {
  char directory_template[] = "/tmp/korvel-test-XXXXXX";
  const std::string directory = mkdtemp(directory_template);
  const std::string in_file = directory + "/in", out_file = directory + "/out", err_file = directory + "/err";
  std::ofstream(in_file, std::ios::binary) << input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.empty() ? out_file.c_str() : out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  ProcessResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadWholeFile(out_file);
  result.err = ReadWholeFile(err_file);
  std::remove(in_file.c_str());
  std::remove(out_file.c_str());
  std::remove(err_file.c_str());
  rmdir(directory.c_str());
  return result;
}

}  // namespace korvel::testing
