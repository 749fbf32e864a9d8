// SPDX-License-Identifier: MIT
#include "link_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

#include "charset.h"
#include "escaped_link.h"
#include "link_syntax.h"

namespace korvel {
namespace {

// Bytes kept before the next separator to look for a scheme name behind it:
// the longest name, the character before it, and the three bytes before
// that which may tell what it is (a "%XX" escape, a UTF-8 character, a
// GB18030 four-byte character).
constexpr std::size_t kLookBehind = syntax::kLongestSchemeName + 1 + 3;

// Bytes that a "%XX", an HTML reference or a JSON escape, with the character
// after it, may need to be told apart.
constexpr std::size_t kPercentLookAhead = 4;
constexpr std::size_t kReferenceLookAhead = syntax::kLongestHtmlReference + 1;
constexpr std::size_t kJsonEscapeLookAhead = 7;

bool IsPayload(char c) { return syntax::kIsPayloadCharacter[static_cast<unsigned char>(c)]; }

bool IsLeadOrTrailByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// Whether a separator may start at `at`: ":/", ":\\" or "%3A" (any case).
bool MayStartSeparator(const char* at) {
  return (at[0] == ':' && (at[1] == '/' || at[1] == '\\')) || (at[0] == '%' && at[1] == '3' && (at[2] | 0x20) == 'a');
}

// The first place in [from, end - 2) where a separator may start (its first
// three bytes match), or `end`.  Sixteen positions at a time with the
// compiler's vector types (SSE2 on x86-64, whatever the target has
// elsewhere): HTML holds many ':' (styles, scripts, JSON) but few "://", so
// each hit is worth its look.
std::size_t FindSeparator(const char* bytes, std::size_t from, std::size_t end) {
  std::size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    using Block = char __attribute__((vector_size(16)));
    const Block colons = Block{} + ':', slashes = Block{} + '/', backslashes = Block{} + '\\',
                percents = Block{} + '%', threes = Block{} + '3', lower_a = Block{} + 'a', case_bit = Block{} + 0x20;
    for (; at + 18 <= end; at += 16) {
      Block first, second, third;
      std::memcpy(&first, bytes + at, 16);
      std::memcpy(&second, bytes + at + 1, 16);
      std::memcpy(&third, bytes + at + 2, 16);
      const auto hits = ((first == colons) & ((second == slashes) | (second == backslashes))) |
                        ((first == percents) & (second == threes) & ((third | case_bit) == lower_a));
      std::uint64_t halves[2];
      std::memcpy(halves, &hits, 16);
      if (halves[0] != 0) return at + static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
      if (halves[1] != 0) return at + 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
    }
  }
  for (; at + 3 <= end; ++at) {
    if (MayStartSeparator(bytes + at)) return at;
  }
  return end;
}

// The LFs in [begin, end), sixteen bytes at a time: each compare gives -1 in
// the bytes that hold an LF, which byte-wide counters add up (for at most 255
// blocks, so that none overflows) before they are summed.
std::uint64_t CountLineFeeds(const char* begin, const char* end) {
  using Block = char __attribute__((vector_size(16)));
  const Block line_feeds = Block{} + '\n';
  std::uint64_t count = 0;
  while (end - begin >= 16) {
    Block counters{};
    for (int blocks = 0; blocks < 255 && end - begin >= 16; ++blocks, begin += 16) {
      Block bytes;
      std::memcpy(&bytes, begin, 16);
      counters -= (bytes == line_feeds);
    }
    unsigned char sums[16];
    std::memcpy(sums, &counters, 16);
    for (const unsigned char sum : sums) count += sum;
  }
  for (; begin != end; ++begin) count += *begin == '\n';
  return count;
}

}  // namespace

LinkScanner::LinkScanner(std::size_t chunk_size, std::size_t longest_link)
    : chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      longest_link_(longest_link),
      buffer_(new char[chunk_size_ + kLookBehind]),
      capacity_(chunk_size_ + kLookBehind) {}

std::span<char> LinkScanner::Space() {
  Compact();
  if (capacity_ - end_ < chunk_size_) {
    // A link held is at most the longest link, and what follows it that was
    // read but not yet run over at most a look-ahead.
    const std::size_t most = longest_link_ + kReferenceLookAhead + kLookBehind + chunk_size_;
    std::size_t capacity = std::max(end_ + chunk_size_, capacity_ * 2);
    // Past half of that, one more doubling would overshoot it: the buffer
    // takes all of it at once rather than being copied once more.
    if (capacity > most / 2) capacity = std::max(end_ + chunk_size_, most);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
  return {buffer_.get() + end_, capacity_ - end_};
}

void LinkScanner::Scanned(std::size_t size, const Found& found) {
  end_ += size;
  Process(false, found);
}

void LinkScanner::Scan(std::string_view chunk, const Found& found) {
  while (!chunk.empty()) {
    const std::span<char> space = Space();
    const std::size_t size = std::min(space.size(), chunk.size());
    std::memcpy(space.data(), chunk.data(), size);
    chunk.remove_prefix(size);
    Scanned(size, found);
  }
}

void LinkScanner::Finish(const Found& found) { Process(true, found); }

void LinkScanner::Restart() {
  end_ = scan_ = counted_ = 0;
  base_ = lines_ = 0;
  odd_run_before_ = in_link_ = flashget_ = in_tail_ = skipping_ = false;
  link_start_ = payload_start_ = run_at_ = 0;
}

// Drops the bytes that no link can need any more: everything before the link
// in hand, or before the look-behind of the next search.
void LinkScanner::Compact() {
  const std::size_t behind = (in_link_ && skipping_) ? run_at_ : scan_;
  const std::size_t keep = (in_link_ && !skipping_) ? link_start_ : behind - std::min(behind, kLookBehind);
  if (keep == 0) return;
  if (in_link_ && skipping_) link_start_ = payload_start_ = keep;  // what the end of the run is checked against
  CountLinesTo(keep);
  std::size_t run = 0;  // bytes 81-FE that end right before the new buffer_[0]
  while (run < keep && IsLeadOrTrailByte(buffer_[keep - 1 - run])) ++run;
  odd_run_before_ = (run % 2 == 1) != (run == keep && odd_run_before_);
  std::memmove(buffer_.get(), buffer_.get() + keep, end_ - keep);
  end_ -= keep;
  scan_ -= keep;
  counted_ -= keep;
  base_ += keep;
  if (in_link_) {
    link_start_ -= keep;
    payload_start_ -= keep;
    run_at_ -= keep;
  }
}

void LinkScanner::CountLinesTo(std::size_t position) {
  if (position <= counted_) return;
  lines_ += CountLineFeeds(buffer_.get() + counted_, buffer_.get() + position);
  counted_ = position;
}

void LinkScanner::Report(std::size_t start, std::size_t end, const Found& found) {
  CountLinesTo(start);
  found(Link{std::string_view(buffer_.get() + start, end - start), base_ + start, lines_ + 1});
}

bool LinkScanner::EndsDoubleByteCharacter(std::size_t at) const {
  const char* const bytes = buffer_.get();
  if (!(bytes[at] >= 'A' && bytes[at] <= 'Z') && !(bytes[at] >= 'a' && bytes[at] <= 'z')) return false;  // no digit is a second byte
  std::size_t run = 0;
  while (run < at && IsLeadOrTrailByte(bytes[at - 1 - run])) ++run;
  const bool odd = (run % 2 == 1) != (run == at && odd_run_before_);
  if (!odd) return false;
  // A UTF-8 character right before the letter: the letter is a letter.
  std::size_t first = at;
  while (first > 0 && at - first < 4 && (static_cast<unsigned char>(bytes[first - 1]) & 0xC0) == 0x80) --first;
  if (first == 0 || at - first >= 4) return true;
  --first;
  return charset::Utf8SequenceLength(std::string_view(bytes + first, at - first)) != at - first;
}

bool LinkScanner::EndsFourByteCharacter(std::size_t at) const {
  const char* const bytes = buffer_.get();
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (at < 3 || !digit(bytes[at]) || !digit(bytes[at - 2]) || !IsLeadOrTrailByte(bytes[at - 1]) ||
      !IsLeadOrTrailByte(bytes[at - 3])) {
    return false;
  }
  // Its first byte is a first byte: the bytes 81-FE that end with it are odd
  // in number, as for a double-byte character.
  const std::size_t first = at - 3;
  std::size_t run = 1;
  while (run <= first && IsLeadOrTrailByte(bytes[first - run])) ++run;
  return (run % 2 == 1) != (run == first + 1 && odd_run_before_);
}

bool LinkScanner::NameMayStartAt(std::size_t start) const {
  const char* const bytes = buffer_.get();
  if (start == 0 || !syntax::IsAsciiLetterOrDigit(bytes[start - 1])) return true;
  const bool in_escape = start >= 3 && bytes[start - 3] == '%' && syntax::IsHexDigit(bytes[start - 2]) &&
                         syntax::IsHexDigit(bytes[start - 1]);
  const char before = in_escape ? static_cast<char>(syntax::HexValue(bytes[start - 2]) * 16 +
                                                    syntax::HexValue(bytes[start - 1]))
                                : bytes[start - 1];
  return !syntax::IsAsciiLetterOrDigit(before) || EndsDoubleByteCharacter(start - 1) ||
         (!in_escape && EndsFourByteCharacter(start - 1));
}

bool LinkScanner::StartLink(std::size_t at, std::size_t separator) {
  const char* const bytes = buffer_.get();
  const std::size_t from = at - std::min(at, syntax::kLongestSchemeName);
  const syntax::Scheme* scheme = syntax::SchemeNameEndingAt(std::string_view(bytes + from, at - from));
  if (scheme == nullptr) return false;
  const std::size_t start = at - scheme->name.size();
  if (!NameMayStartAt(start)) return false;
  in_link_ = true;
  flashget_ = scheme->scheme == kFlashGet;
  in_tail_ = false;
  skipping_ = false;
  link_start_ = start;
  payload_start_ = run_at_ = at + separator;
  return true;
}

LinkScanner::Run LinkScanner::RunLink(bool final) {
  const char* const bytes = buffer_.get();
  std::size_t at = run_at_;
  while (at < end_) {
    const char c = bytes[at];
    if (in_tail_) {
      if (!syntax::IsAsciiLetterOrDigit(c)) break;
      ++at;
      continue;
    }
    if (IsPayload(c)) {
      ++at;
      continue;
    }
    if (c != '%' && c != '&' && c != '\\') break;
    const std::string_view rest(bytes + at, end_ - at);
    const std::size_t look_ahead = c == '%' ? kPercentLookAhead : c == '&' ? kReferenceLookAhead : kJsonEscapeLookAhead;
    if (!final && rest.size() < look_ahead) {
      run_at_ = at;
      return Run::kNeedMore;
    }
    char stands_for = '&';
    std::size_t length = 1;
    if (c == '%') {
      const auto escaped = syntax::ReadPercentEscape(rest);
      if (!escaped) break;
      stands_for = *escaped;
      length = 3;
    } else if (c == '\\') {
      const auto escape = escaped::ReadJsonEscape(rest);
      if (!escape) break;
      std::tie(stands_for, length) = *escape;
    } else if (const auto reference = syntax::ReadHtmlReference(rest)) {
      if (reference->code_point >= 0x80) break;
      stands_for = static_cast<char>(reference->code_point);
      length = reference->length;
    }
    if (IsPayload(stands_for)) {
      at += length;
      continue;
    }
    const bool tail_follows = at + length < end_ && syntax::IsAsciiLetterOrDigit(bytes[at + length]);
    if (stands_for != '&' || !flashget_ || !tail_follows) break;
    in_tail_ = true;
    at += length;
  }
  run_at_ = at;
  return at < end_ || final ? Run::kEnded : Run::kNeedMore;
}

void LinkScanner::Process(bool final, const Found& found) {
  const char* const bytes = buffer_.get();
  while (true) {
    if (in_link_) {
      const Run run_state = RunLink(final);
      if (!skipping_ && run_at_ - link_start_ > longest_link_) {
        CountLinesTo(link_start_);
        found(Link{std::string_view(bytes + link_start_, payload_start_ - link_start_), base_ + link_start_,
                   lines_ + 1, true});
        skipping_ = true;
      }
      if (run_state == Run::kNeedMore) return;
      std::size_t end = run_at_;
      // A scheme name at the end of the run, with a separator after it,
      // starts the next link.
      if (const std::size_t separator = escaped::SeparatorAt(std::string_view(bytes + end, end_ - end)); separator != 0) {
        if (separator == escaped::kTooShort && !final) return;
        if (separator != escaped::kTooShort) {
          const std::string_view run(bytes + payload_start_, end - payload_start_);
          const syntax::Scheme* next =
              syntax::SchemeNameEndingAt(run.substr(run.size() - std::min(run.size(), syntax::kLongestSchemeName)));
          // By the same rule as any link's start, so that the two links never overlap.
          if (next != nullptr && NameMayStartAt(end - next->name.size())) end -= next->name.size();
        }
      }
      in_link_ = false;
      if (end > payload_start_ && !skipping_) Report(link_start_, end, found);
      scan_ = std::max(end, payload_start_);
      continue;
    }
    const std::size_t at = FindSeparator(bytes, scan_, end_);
    if (at == end_) {
      // The last two positions wait for the bytes that tell whether a
      // separator starts at them.
      scan_ = final ? end_ : std::max(scan_, end_ - std::min<std::size_t>(end_, 2));
      return;
    }
    const std::size_t separator = escaped::SeparatorAt(std::string_view(bytes + at, end_ - at));
    if (separator == escaped::kTooShort && !final) {
      scan_ = at;  // the rest of the separator has not arrived yet
      return;
    }
    if (separator == 0 || separator == escaped::kTooShort || !StartLink(at, separator)) scan_ = at + 1;
  }
}

}  // namespace korvel
