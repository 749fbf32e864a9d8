// SPDX-License-Identifier: MIT
#include "escaped_link.h"

#include <algorithm>

#include "link_syntax.h"

namespace korvel::escaped {
namespace {

// The ways "://" is written, in lower case.
constexpr std::string_view kSeparators[] = {"://", ":\\/\\/", ":\\u002f\\u002f", "%3a%2f%2f"};

}  // namespace

// Each separator is compared case-blind over the bytes both have. A full match returns its length
// at once; no two separators agree past their second byte, so at most one can match. When `rest`
// matches only as a prefix, for example ":\/" or "%3A%2", the result is kTooShort, and an empty
// `rest` gives kTooShort as well.
std::size_t SeparatorAt(std::string_view rest) {
  std::size_t result = 0;
  for (const std::string_view separator : kSeparators) {
    const std::size_t compared = std::min(separator.size(), rest.size());
    bool same = true;
    for (std::size_t i = 0; i < compared && same; ++i) same = syntax::LowerAscii(rest[i]) == separator[i];
    if (!same) continue;
    if (compared == separator.size()) return separator.size();
    result = kTooShort;
  }
  return result;
}

std::optional<std::pair<char, std::size_t>> ReadJsonEscape(std::string_view text) {
  if (text.size() >= 2 && text[1] == '/') return std::pair{'/', std::size_t{2}};
  if (text.size() < 6 || text[1] != 'u' || text[2] != '0' || text[3] != '0' || !syntax::IsHexDigit(text[4]) ||
      !syntax::IsHexDigit(text[5]) || syntax::HexValue(text[4]) > 7) {
    return std::nullopt;
  }
  return std::pair{static_cast<char>(syntax::HexValue(text[4]) * 16 + syntax::HexValue(text[5])), std::size_t{6}};
}

std::string_view Unescaped(std::string_view found, std::string& scratch, tolerant::Repairs& repairs) {
  // The first ':' or '%' ends the scheme name. The separator must match there whole; a cut-off one
  // leaves `found` as it is.
  const std::size_t name = found.find_first_of(":%");
  if (name == std::string_view::npos) return found;
  const std::size_t separator = SeparatorAt(found.substr(name));
  if (separator == 0 || separator == kTooShort) return found;
  const bool percent = found[name] == '%';
  const std::string_view payload = found.substr(name + separator);
  const bool json = separator != 3 && !percent;
  // A plain "://" still takes the JSON path when a backslash appears in the payload.
  if (!percent && !json && payload.find('\\') == std::string_view::npos) return found;

  scratch.clear();
  // The separator becomes three bytes and decoding only shrinks the payload, so this reserve is
  // enough.
  scratch.reserve(name + 3 + payload.size());
  scratch.append(found.substr(0, name)).append("://");
  if (percent) {
    // A link percent-encoded whole: its escapes are decoded here, once, so
    // that the reader need not copy it again; unless that brings out a '&'
    // or a '%', which the reader must see as escapes come in its own order.
    repairs.Add(tolerant::Repair::kPercentEncoding);
    for (std::size_t at = 0; at < payload.size();) {
      if (const auto byte = syntax::ReadPercentEscape(payload.substr(at))) {
        scratch.push_back(*byte);
        at += 3;
      } else {
        scratch.push_back(payload[at++]);
      }
    }
    if (scratch.find_first_of("&%", name + 3) == std::string::npos) return scratch;
    // For example "%2526" would decode to "%26", so the decoded text is dropped and the payload is
    // written back raw after "://".
    scratch.resize(name + 3);
    scratch.append(payload);
    return scratch;
  }
  repairs.Add(tolerant::Repair::kJsonEscapes);
  std::string_view rest = payload;
  // Text up to each backslash is copied. A backslash that starts no readable escape is kept as it
  // is, and the search moves on by one byte.
  for (std::size_t backslash = rest.find('\\'); backslash != std::string_view::npos; backslash = rest.find('\\')) {
    scratch.append(rest.substr(0, backslash));
    rest.remove_prefix(backslash);
    if (const auto escape = ReadJsonEscape(rest)) {
      scratch.push_back(escape->first);
      rest.remove_prefix(escape->second);
    } else {
      scratch.push_back('\\');
      rest.remove_prefix(1);
    }
  }
  scratch.append(rest);
  return scratch;
}

}  // namespace korvel::escaped
