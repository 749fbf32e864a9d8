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
  detail::ResizeForOverwrite(copy, bytes.size());
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  return copy;
}

Text CopyOf(const Text& text, Span span) {
  return TextAccess::FromBytesWithoutZero(CopyOfBytes(text.view().substr(span.offset, span.size)));
}

Text InPlace(Text&& text, Span span) {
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

Text Left(const Text& text, Count n) { return CopyOf(text, LeftSpan(text.length(), n)); }

Text Right(const Text& text, Count n) { return CopyOf(text, RightSpan(text.length(), n)); }

Text Right(Text&& text, Count n) {
  const Span span = RightSpan(text.length(), n);
  return InPlace(std::move(text), span);
}

Text Mid(const Text& text, Count start, Count n) { return CopyOf(text, MidSpan(text.length(), start, n)); }

Text Mid(Text&& text, Count start, Count n) {
  const Span span = MidSpan(text.length(), start, n);
  return InPlace(std::move(text), span);
}

ByteString BytesOf(const Text& text) { return ByteString(CopyOfBytes(text.view())); }

ByteString BytesOf(Text&& text) { return ByteString(std::move(text).release()); }

Text ToText(ByteString bytes) { return Text(std::move(bytes).release()); }

Text operator+(const Text& a, const Text& b) {
  std::string joined;
  detail::ReserveForLargeData(joined, a.view().size() + b.view().size());
  joined.append(a.view()).append(b.view());
  return TextAccess::FromBytesWithoutZero(std::move(joined));
}

Text operator+(Text&& a, const Text& b) {
  std::string joined = std::move(a).release();
  joined.append(b.view());
  return TextAccess::FromBytesWithoutZero(std::move(joined));
}

Text operator+(const Text& a, Text&& b) {
  std::string joined = std::move(b).release();
  joined.insert(0, a.view());
  return TextAccess::FromBytesWithoutZero(std::move(joined));
}

Text operator+(Text&& a, Text&& b) {
  // Grow whichever side already holds most of the bytes.
  if (a.length() >= b.length()) return std::move(a) + static_cast<const Text&>(b);
  return static_cast<const Text&>(a) + std::move(b);
}

}  // namespace korvel
