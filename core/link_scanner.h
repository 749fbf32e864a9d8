// SPDX-License-Identifier: MIT
// Finding links in text or HTML: every "thunder://", "flashget://" and
// "qqdl://" link, wherever it stands (in attributes, text, scripts, JSON).
//
// A link starts at a scheme name in any case followed by "://", where the
// character before the name is no ASCII letter or digit (so "xthunder://"
// and "Thunderbird://" hold no link, and neither does "thunder:/x").  It then
// runs over the characters that a link can hold and ends at anything else:
//  - the Base64 alphabet, '=', '-' and '_';
//  - "%XX" and HTML character references ("&#61;", "&amp;" …) that stand for
//    one of those characters;
//  - in a FlashGet link, a referrer tail: '&' (or "&amp;", "%26") followed by
//    letters and digits, up to the first other character.
// A link with nothing after its "://" is no link.  Where a link's run ends
// with a scheme name that the next "://" follows, the name starts the next
// link.  A link cut off by the end of the input ends there.
//
// The input arrives in chunks of any size, and a link may straddle them.
// The scanner holds a fixed buffer plus room for the longest link it has met
// (the buffer grows by doubling, so at most twice that), never the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace korvel {

class LinkScanner {
public:
  struct Link {
    std::string_view text;  // as found, scheme first; valid during the call only
    std::uint64_t offset;   // of its first byte, counted from 0 in the input
    std::uint64_t line;     // of its first byte, counted from 1 (LF ends a line)
  };
  using Found = std::function<void(const Link&)>;

  static constexpr std::size_t kDefaultChunkSize = std::size_t{256} << 10;

  explicit LinkScanner(std::size_t chunk_size = kDefaultChunkSize);
  LinkScanner(const LinkScanner&) = delete;
  LinkScanner& operator=(const LinkScanner&) = delete;

  // Room for the next bytes of input, at least the chunk size: write into it
  // and call Scanned with the count.  Reading straight into it saves a copy.
  [[nodiscard]] std::span<char> Space();
  // `size` bytes were written at the start of Space(): calls `found` for
  // every link that ends within what has arrived so far.
  void Scanned(std::size_t size, const Found& found);
  // The same for bytes held elsewhere.
  void Scan(std::string_view chunk, const Found& found);
  // The input has ended: reports the links still open.
  void Finish(const Found& found);

  // Bytes of memory the buffer holds now.
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
  enum class Run { kEnded, kNeedMore };

  void Process(bool final, const Found& found);
  Run RunLink(bool final);
  // Starts a link when one begins at the ':' at `colon`, which has two
  // bytes after it; false when none does.
  bool StartLink(std::size_t colon);
  void Report(std::size_t start, std::size_t end, const Found& found);
  void CountLinesTo(std::size_t position);
  void Compact();

  std::size_t chunk_size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t end_ = 0;    // bytes of input in the buffer
  std::size_t scan_ = 0;   // where the search for the next ':' goes on
  std::uint64_t base_ = 0; // the input offset of buffer_[0]
  std::uint64_t lines_ = 0;    // LFs before `counted_`
  std::size_t counted_ = 0;

  // The link being run over, when in_link_.
  bool in_link_ = false;
  bool flashget_ = false;
  bool in_tail_ = false;
  std::size_t link_start_ = 0;
  std::size_t payload_start_ = 0;
  std::size_t run_at_ = 0;
};

}  // namespace korvel
