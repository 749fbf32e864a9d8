// SPDX-License-Identifier: MIT
// system.h on POSIX systems: the calls themselves.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system.h"

namespace korvel::cli::system {

// O_CLOEXEC keeps the descriptor from passing to any program this process starts with exec.
int OpenForReading(const std::string& name) { return open(name.c_str(), O_RDONLY | O_CLOEXEC); }

void Close(int fd) { close(fd); }

std::int64_t RegularFileSize(const std::string& name) {
  struct stat status {};
  // stat follows symbolic links; a folder, device or pipe gives -1, which makes the summed total
  // for --progress 0.
  if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

std::string TemporaryFolder() {
  const char* set = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return set != nullptr && *set != '\0' ? set : "/tmp";
}

int OpenTemporaryFile() {
  const std::string folder = TemporaryFolder();
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only the errors meaning the kernel or file system lacks O_TMPFILE fall through to a named
  // file; any other failure, such as a missing folder, returns -1 with its own errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, its name removed at once.
  std::string name = folder + "/korvel-XXXXXX";
  // mkostemp fills in the six X's in place, so name then holds the created file's name for unlink;
  // the open descriptor keeps the file alive until closed.
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

bool WriteAt(int fd, const void* bytes, std::size_t size, std::uint64_t at) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = pwrite(fd, static_cast<const char*>(bytes) + done, size - done, static_cast<off_t>(at + done));
    if (written < 0 && errno == EINTR) continue;
    // A zero count ends the loop as a failure rather than spinning; interrupted calls go round
    // again without advancing done.
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool ReadAt(int fd, void* bytes, std::size_t size, std::uint64_t at) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = pread(fd, static_cast<char*>(bytes) + done, size - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    // For pread a zero count means the file ended before all size bytes came, which counts as
    // failure.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::ptrdiff_t ReadSome(int fd, char* at, std::size_t size) {
  while (true) {
    const ssize_t got = read(fd, at, size);
    // Only an interruption repeats the read; 0 at the end and other errors go back as they are.
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool IsTerminal(std::FILE* stream) { return IsTerminal(fileno(stream)); }

unsigned AnsiCodePage() { return 0; }

bool TextFromCodePage(std::string_view, unsigned, std::string&) { return false; }

char* ReserveAddressSpace(std::size_t size) {
  // MAP_NORESERVE asks for no swap to be set aside, so the stretch costs memory only as its pages
  // are first written.
  void* stretch = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return stretch == MAP_FAILED ? nullptr : static_cast<char*>(stretch);
}

void ReleaseAddressSpace(char* data, std::size_t size) { munmap(data, size); }

void WriteMessage(std::FILE* err, std::string_view text) { std::fwrite(text.data(), 1, text.size(), err); }

}  // namespace korvel::cli::system
