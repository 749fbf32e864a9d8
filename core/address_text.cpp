// SPDX-License-Identifier: MIT
#include "address_text.h"

#include "auto_charset.h"
#include "charset.h"
#include "link_syntax.h"

namespace korvel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// `text` with every byte that starts no valid UTF-8 sequence shown as U+FFFD.
void ReplaceInvalidUtf8(std::string_view text, std::string& out) {
  // Clearing first lets callers reuse one scratch string across calls.
  out.clear();
  while (!text.empty()) {
    // A length of 0 means no valid sequence starts here; only that one byte is replaced, so C3 41
    // gives U+FFFD followed by "A".
    const std::size_t length = charset::Utf8SequenceLength(text);
    if (length == 0) {
      out.append(kReplacement);
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
}

}  // namespace

std::optional<Charset> CharsetNamed(std::string_view name) {
  std::string lower(name);
  // Only case is folded: "UTF-8" and "Utf8" match, while any other difference gives nullopt.
  for (char& c : lower) c = syntax::LowerAscii(c);
  if (lower == "gbk" || lower == "gb18030") return Charset::kGbk;
  if (lower == "utf-8" || lower == "utf8") return Charset::kUtf8;
  if (lower == "auto") return Charset::kAuto;
  return std::nullopt;
}

std::string_view LinkBytesOf(std::string_view address, Charset chosen, std::string& scratch,
                             std::size_t& passed_through) {
  // Both gbk and auto write GBK; only utf-8 leaves the typed bytes as they are.
  if (chosen == Charset::kUtf8) return address;
  return charset::GbkOfUtf8(address, scratch, passed_through);
}

std::string_view ShownAddressOf(std::string_view plain, Charset chosen, std::string& scratch,
                                std::size_t& passed_through) {
  if (chosen == Charset::kUtf8) return plain;
  // Auto shows the bytes unchanged whenever AutoReadsAsGbk prefers their UTF-8 reading.
  if (chosen == Charset::kAuto && !charset::AutoReadsAsGbk(plain)) return plain;
  return charset::Utf8OfGbk(plain, scratch, passed_through);
}

std::string_view ShowableText(std::string_view bytes, Charset chosen, std::string& scratch, bool& exact) {
  exact = true;
  // AutoReadsAsGbk returns true for invalid UTF-8, so under auto `as_utf8` implies valid bytes;
  // only the utf-8 charset can fail the next check.
  const bool as_utf8 = chosen == Charset::kUtf8 || (chosen == Charset::kAuto && !charset::AutoReadsAsGbk(bytes));
  if (as_utf8 && charset::IsValidUtf8(bytes)) return bytes;
  std::string_view text = bytes;
  std::string converted;
  if (chosen != Charset::kUtf8) {
    std::size_t passed_through = 0;
    text = charset::Utf8OfGbk(bytes, converted, passed_through);
    if (passed_through == 0) {
      // A GBK reading that is still a view into `bytes` needs no copy; otherwise the converted
      // text is swapped into `scratch`.
      if (text.data() == bytes.data()) return bytes;
      scratch.swap(converted);
      return scratch;
    }
  }
  // This is reached for invalid bytes under utf-8, or for GBK bytes that passed through
  // unconverted.
  exact = false;
  ReplaceInvalidUtf8(text, scratch);  // `text` lies in `bytes` or `converted`, never in `scratch`
  return scratch;
}

}  // namespace korvel
