// SPDX-License-Identifier: MIT
#include "text.h"

#include <algorithm>
#include <cstring>

#include "string_buffer.h"

namespace korvel {

// Parts and joins of Texts hold no zero byte, so they skip the search for one.
struct TextAccess {
  static Text FromBytesWithoutZero(std::string&& bytes) { return Text(std::move(bytes), Text::NoZeroBytes{}); }
};

namespace {

std::string_view UpToFirstZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// Where a part lies inside a Text: [offset, offset + size).
struct Span {
  std::size_t offset = 0;
  std::size_t size = 0;
};

Span LeftSpan(Count length, Count n) {
  if (n <= 0) return {};
  return {0, static_cast<std::size_t>(std::min(n, length))};
}

Span RightSpan(Count length, Count n) {
  if (n <= 0) return {};
  const Count kept = std::min(n, length);
  return {static_cast<std::size_t>(length - kept), static_cast<std::size_t>(kept)};
}

Span MidSpan(Count length, Count start, Count n) {
  if (start < 1 || start > length || n <= 0) return {};
  const Count available = length - (start - 1);
  return {static_cast<std::size_t>(start - 1), static_cast<std::size_t>(std::min(n, available))};
}

std::string CopyOfBytes(std::string_view bytes) {
  std::string copy;
  detail::Overwrite(copy, bytes.size(), [bytes](char* data, std::size_t size) noexcept {
    if (size > 0) std::memcpy(data, bytes.data(), size);
    return size;
  });
  return copy;
}

Text InPlace(Text text, Span span) {
  std::string bytes = std::move(text).release();
  bytes.erase(0, span.offset);
  bytes.resize(span.size);
  return TextAccess::FromBytesWithoutZero(std::move(bytes));
}

}  // namespace

Text::Text(std::string_view bytes) : bytes_(CopyOfBytes(UpToFirstZero(bytes))) {}

Text::Text(std::string&& bytes) : bytes_(std::move(bytes)) {
  if (auto zero = bytes_.find('\0'); zero != std::string::npos) bytes_.resize(zero);
}

Text Left(const Text& text, Count n) {
  const Span span = LeftSpan(text.length(), n);
  return TextAccess::FromBytesWithoutZero(CopyOfBytes(text.view().substr(span.offset, span.size)));
}

Text Right(Text text, Count n) {
  const Span span = RightSpan(text.length(), n);
  return InPlace(std::move(text), span);
}

Text Mid(Text text, Count start, Count n) {
  const Span span = MidSpan(text.length(), start, n);
  return InPlace(std::move(text), span);
}

ByteString BytesOf(Text text) { return ByteString(std::move(text).release()); }

Text ToText(ByteString bytes) { return Text(std::move(bytes).release()); }

Text operator+(Text a, const Text& b) {
  std::string joined = std::move(a).release();
  detail::ReserveForLargeData(joined, joined.size() + b.view().size());
  joined.append(b.view());
  return TextAccess::FromBytesWithoutZero(std::move(joined));
}

}  // namespace korvel
