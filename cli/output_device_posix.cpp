// SPDX-License-Identifier: MIT
// output_device.h on POSIX systems: bytes go out as they are.
#include <unistd.h>

#include <cerrno>

#include "output_device.h"
#include "system.h"

namespace korvel::cli {

class OutputDevice::Transcoder {};

OutputDevice::OutputDevice(int fd) : fd_(fd), terminal_(system::IsTerminal(fd)) {}

OutputDevice::~OutputDevice() = default;

void OutputDevice::UseCodePage() {}

bool OutputDevice::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace korvel::cli
