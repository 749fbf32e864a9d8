// SPDX-License-Identifier: MIT
#include "link_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "link_syntax.h"

namespace korvel {
namespace {

// Bytes kept before the next ':' to look for a scheme name behind it: the
// longest name and the character before it.
constexpr std::size_t kLookBehind = syntax::kLongestSchemeName + 1;

// Bytes that a "%XX" or an HTML reference, with the character after it, may
// need to be told apart.
constexpr std::size_t kPercentLookAhead = 4;
constexpr std::size_t kReferenceLookAhead = syntax::kLongestHtmlReference + 1;

bool IsPayload(char c) { return syntax::kIsPayloadCharacter[static_cast<unsigned char>(c)]; }

// The first "://" that starts in [from, end - 2), as the position of its
// ':', or `end`.  Sixteen positions at a time with the compiler's vector
// types (SSE2 on x86-64, whatever the target has elsewhere): HTML holds many
// ':' (styles, scripts, JSON) but few "://", so each hit is worth its look.
std::size_t FindSeparator(const char* bytes, std::size_t from, std::size_t end) {
  std::size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    using Block = char __attribute__((vector_size(16)));
    const Block colons = Block{} + ':', slashes = Block{} + '/';
    for (; at + 18 <= end; at += 16) {
      Block first, second, third;
      std::memcpy(&first, bytes + at, 16);
      std::memcpy(&second, bytes + at + 1, 16);
      std::memcpy(&third, bytes + at + 2, 16);
      const auto hits = (first == colons) & (second == slashes) & (third == slashes);
      std::uint64_t halves[2];
      std::memcpy(halves, &hits, 16);
      if (halves[0] != 0) return at + static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
      if (halves[1] != 0) return at + 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
    }
  }
  for (; at + 3 <= end; ++at) {
    if (bytes[at] == ':' && bytes[at + 1] == '/' && bytes[at + 2] == '/') return at;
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

LinkScanner::LinkScanner(std::size_t chunk_size)
    : chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      buffer_(new char[chunk_size_ + kLookBehind]),
      capacity_(chunk_size_ + kLookBehind) {}

std::span<char> LinkScanner::Space() {
  Compact();
  if (capacity_ - end_ < chunk_size_) {
    const std::size_t capacity = std::max(end_ + chunk_size_, capacity_ * 2);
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

// Drops the bytes that no link can need any more: everything before the link
// in hand, or before the look-behind of the next search.
void LinkScanner::Compact() {
  const std::size_t keep = in_link_ ? link_start_ : scan_ - std::min(scan_, kLookBehind);
  if (keep == 0) return;
  CountLinesTo(keep);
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

bool LinkScanner::StartLink(std::size_t colon) {
  const char* const bytes = buffer_.get();
  if (bytes[colon + 1] != '/' || bytes[colon + 2] != '/') return false;
  const std::size_t from = colon - std::min(colon, syntax::kLongestSchemeName);
  const syntax::Scheme* scheme = syntax::SchemeNameEndingAt(std::string_view(bytes + from, colon - from));
  if (scheme == nullptr) return false;
  const std::size_t start = colon - scheme->name.size();
  if (start > 0 && syntax::IsAsciiLetterOrDigit(bytes[start - 1])) return false;
  in_link_ = true;
  flashget_ = scheme->scheme == kFlashGet;
  in_tail_ = false;
  link_start_ = start;
  payload_start_ = run_at_ = colon + 3;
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
    if (c != '%' && c != '&') break;
    const std::string_view rest(bytes + at, end_ - at);
    if (!final && rest.size() < (c == '%' ? kPercentLookAhead : kReferenceLookAhead)) {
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
      if (RunLink(final) == Run::kNeedMore) return;
      std::size_t end = run_at_;
      // A scheme name at the end of the run, with "://" after it, starts
      // the next link.
      if (end < end_ && bytes[end] == ':') {
        if (end + 3 > end_ && !final) return;
        if (end + 3 <= end_ && bytes[end + 1] == '/' && bytes[end + 2] == '/') {
          const std::string_view run(bytes + payload_start_, end - payload_start_);
          const syntax::Scheme* next =
              syntax::SchemeNameEndingAt(run.substr(run.size() - std::min(run.size(), syntax::kLongestSchemeName)));
          if (next != nullptr && !syntax::IsAsciiLetterOrDigit(bytes[end - next->name.size() - 1])) {
            end -= next->name.size();
          }
        }
      }
      in_link_ = false;
      if (end > payload_start_) Report(link_start_, end, found);
      scan_ = std::max(end, payload_start_);
      continue;
    }
    const std::size_t at = FindSeparator(bytes, scan_, end_);
    if (at == end_) {
      // The last two positions wait for the bytes that tell whether "//"
      // follows them.
      scan_ = final ? end_ : std::max(scan_, end_ - std::min<std::size_t>(end_, 2));
      return;
    }
    if (!StartLink(at)) scan_ = at + 1;
  }
}

}  // namespace korvel
