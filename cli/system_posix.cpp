// SPDX-License-Identifier: MIT
// system.h on POSIX systems: the calls themselves.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.h"

namespace korvel::cli::system {

int OpenForReading(const std::string& name) { return open(name.c_str(), O_RDONLY | O_CLOEXEC); }

void Close(int fd) { close(fd); }

bool NamesRegularFile(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::ptrdiff_t ReadSome(int fd, char* at, std::size_t size) {
  while (true) {
    const ssize_t got = read(fd, at, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

char* ReserveAddressSpace(std::size_t size) {
  void* stretch = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return stretch == MAP_FAILED ? nullptr : static_cast<char*>(stretch);
}

void ReleaseAddressSpace(char* data, std::size_t size) { munmap(data, size); }

void WriteMessage(std::FILE* err, std::string_view text) { std::fwrite(text.data(), 1, text.size(), err); }

}  // namespace korvel::cli::system
