#include "line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "string_buffer.h"

namespace korvel::cli {
namespace {

constexpr std::size_t kReadSize = 1 << 20;

// Lines at least this long are handed over in the buffer itself rather than
// copied, so a line of hundreds of megabytes is held only once.
constexpr std::size_t kHandOverSize = 1 << 20;

}  // namespace

bool LineReader::Fill() {
  if (begin_ > 0) {  // drop what was handed out before reading more
    buffer_.erase(0, begin_);
    begin_ = 0;
  }
  const std::size_t used = buffer_.size();
  if (buffer_.capacity() - used < kReadSize / 2) {
    // A file says how much is left to read: room for all of it at once, so a
    // huge line is not copied as the buffer grows.  A pipe grows by doubling.
    struct stat status {};
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    const bool sized = fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && position >= 0 &&
                       status.st_size > position;
    const std::size_t wanted = sized ? used + static_cast<std::size_t>(status.st_size - position) + 1
                                     : 2 * buffer_.capacity();
    korvel::detail::ReserveForLargeData(buffer_, std::max(wanted, used + kReadSize));
  }
  const std::size_t room = buffer_.capacity() - used;
  korvel::detail::ResizeForOverwrite(buffer_, used + room);
  while (true) {
    const ssize_t got = read(fd_, buffer_.data() + used, room);
    if (got < 0 && errno == EINTR) continue;
    buffer_.resize(used + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got < 0) failed_ = true;
    if (got <= 0) at_end_ = true;
    return got > 0;
  }
}

LineReader::Status LineReader::Next(std::string& line) {
  while (true) {
    const std::size_t available = buffer_.size() - begin_;
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start + scanned_, '\n', available - scanned_);
    std::size_t length = 0;
    std::size_t consumed = 0;
    if (newline != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
      consumed = length + 1;
    } else if (!at_end_) {
      scanned_ = available;
      Fill();
      continue;
    } else if (failed_) {
      return Status::kError;
    } else if (available == 0) {
      return Status::kEnd;
    } else {
      length = consumed = available;
    }
    scanned_ = 0;
    // Only a line that an LF ends can end in CR LF: a last line without LF
    // keeps a CR at its end.
    const bool crlf = newline != nullptr && length > 0 && start[length - 1] == '\r';
    const std::size_t content = crlf ? length - 1 : length;
    if (begin_ == 0 && content >= kHandOverSize) {
      std::string rest = buffer_.substr(consumed);
      buffer_.resize(content);
      line = std::move(buffer_);
      buffer_ = std::move(rest);
    } else {
      line.assign(start, content);
      begin_ += consumed;
    }
    return Status::kLine;
  }
}

}  // namespace korvel::cli
