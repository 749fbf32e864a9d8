#include "text.h"

#include <algorithm>

namespace korvel {
namespace {

std::string_view UpToFirstZero(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

Text::Text(std::string_view bytes) : bytes_(UpToFirstZero(bytes)) {}

Text::Text(std::string&& bytes) : bytes_(std::move(bytes)) {
  if (auto zero = bytes_.find('\0'); zero != std::string::npos) bytes_.resize(zero);
}

Text Left(const Text& text, Count n) {
  if (n <= 0) return Text();
  return Text(text.view().substr(0, static_cast<std::size_t>(std::min(n, text.length()))));
}

Text Right(const Text& text, Count n) {
  if (n <= 0) return Text();
  const Count kept = std::min(n, text.length());
  return Text(text.view().substr(static_cast<std::size_t>(text.length() - kept)));
}

Text Mid(const Text& text, Count start, Count n) {
  if (start < 1 || start > text.length() || n <= 0) return Text();
  const Count available = text.length() - (start - 1);
  return Text(text.view().substr(static_cast<std::size_t>(start - 1),
                                 static_cast<std::size_t>(std::min(n, available))));
}

ByteString BytesOf(const Text& text) { return ByteString(text.str()); }

Text ToText(ByteString bytes) { return Text(std::move(bytes).release()); }

Text operator+(const Text& a, const Text& b) {
  std::string joined;
  joined.reserve(a.view().size() + b.view().size());
  joined.append(a.view()).append(b.view());
  return Text(std::move(joined));
}

}  // namespace korvel
