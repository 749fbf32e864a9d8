// SPDX-License-Identifier: MIT
#include "warc_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "shown_text.h"

namespace korvel::archive {
namespace {

constexpr std::string_view kMagic = "WARC/";
// Its 11 bytes are the most kDetect gathers before it decides what the input is.
constexpr std::string_view kArcMagic = "filedesc://";
// A record's first line, as a new one starts: "WARC/1.0" or "WARC/1.1";
// in ARC, the URL of a page ("http://…", "https://…"), which is where
// reading goes on after damage (a record of another scheme, such as
// "dns:", is one no record is looked for at).
constexpr std::string_view kRecordStart = "WARC/1.";
constexpr std::string_view kArcRecordStart = "http";
// Cap on a header gathered in memory; without an end mark past it, the record is faulted.
constexpr std::size_t kLongestHeader = std::size_t{1} << 20;

// ASCII comparison that ignores case, as header names and record types are matched here; lengths
// must be equal first.
bool NameIs(std::string_view name, std::string_view wanted) {
  return name.size() == wanted.size() &&
         std::equal(name.begin(), name.end(), wanted.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Only these types get a payload; the blocks of all others are still counted through remaining_
// but never fed.
bool IsScanned(std::string_view type) {
  return NameIs(type, "response") || NameIs(type, "resource") || NameIs(type, "conversion");
}

}  // namespace

WarcReader::WarcReader(PayloadSink& sink) : sink_(sink), http_(sink) {}

// Uncompressed input only has its offset noted. Inside a block, a new member is peeked at to see
// whether a new record cut the last one short; while resyncing, a member start is taken as a
// possible record start via kGap.
void WarcReader::StreamStart(std::uint64_t offset, Compression compression) {
  compressed_ = compression != Compression::kNone;
  stream_offset_ = offset;
  if (!compressed_) return;
  if (state_ == State::kBlock) {
    peeking_ = true;  // a record cut short, or one written over several members: its first bytes tell
    peek_.clear();
  } else if (state_ == State::kResync) {
    state_ = State::kGap;  // a new member: a record may start here
    carry_.clear();
  }
}

// Each handler consumes a prefix of bytes and may switch state, so the loop goes on until the
// piece is used; a pending peek is served before any state.
void WarcReader::Bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    if (peeking_) {
      OnPeekBytes(bytes);
      continue;
    }
    switch (state_) {
      case State::kDetect: {
        // Bytes enough to tell "WARC/" from "filedesc://" from neither.
        const std::size_t take = std::min(bytes.size(), kArcMagic.size() - header_.size());
        header_.append(bytes.substr(0, take));
        position_ += take;
        bytes.remove_prefix(take);
        const bool warc = header_.starts_with(kMagic);
        const bool arc = header_.starts_with(kArcMagic);
        if (!warc && !arc && !kMagic.starts_with(header_) && !kArcMagic.starts_with(header_)) {
          state_ = State::kPlain;
          sink_.Begin(nullptr);
          // The moved-from string is cleared so header_ is surely empty afterwards.
          std::string head = std::move(header_);
          header_.clear();
          sink_.Payload(head);
        } else if (warc || arc) {
          format_ = arc ? Format::kArc : Format::kWarc;
          state_ = State::kHeader;
          header_position_ = 0;
          // Read again as the header's first bytes.
          const std::string held = std::move(header_);
          header_.clear();
          // The held bytes were counted already; position_ is rewound because OnHeaderBytes counts
          // them again.
          position_ -= held.size();
          std::string_view head = held;
          OnHeaderBytes(head);
        }
        break;
      }
      case State::kPlain:
        position_ += bytes.size();
        sink_.Payload(bytes);
        return;
      case State::kHeader: OnHeaderBytes(bytes); break;
      case State::kBlock: OnBlockBytes(bytes); break;
      case State::kGap: {
        // The CR LF CR LF after a block, and any more line ends.
        const std::size_t skip = std::min(bytes.find_first_not_of("\r\n"), bytes.size());
        position_ += skip;
        bytes.remove_prefix(skip);
        if (!bytes.empty()) {
          state_ = State::kHeader;
          header_.clear();
          header_position_ = position_;
        }
        break;
      }
      case State::kResync: Resync(bytes); break;
    }
  }
}

void WarcReader::OnHeaderBytes(std::string_view& bytes) {
  // A WARC header ends at an empty line; an ARC header is one line.
  const std::string_view end_mark = format_ == Format::kArc ? "\n" : "\r\n\r\n";
  const std::size_t before = header_.size();
  // The search restarts end_mark.size() - 1 bytes back so a mark split across pieces is found:
  // with 100 bytes held ending "\r\n\r", the search starts at 97.
  const std::size_t searched = before >= end_mark.size() ? before - (end_mark.size() - 1) : 0;
  // Appends no more than brings the header to kLongestHeader + 4 bytes, the 4 leaving room for the
  // end mark; once there, nothing more is appended.
  header_.append(bytes.substr(0, kLongestHeader + 4 - std::min(kLongestHeader + 4, before)));
  const std::size_t end = header_.find(end_mark, searched);
  if (end == std::string::npos) {
    position_ += header_.size() - before;
    bytes.remove_prefix(header_.size() - before);
    if (header_.size() > kLongestHeader) {
      Fault(compressed_ ? stream_offset_ : header_position_,
            format_ == Format::kArc ? "an ARC record's header is longer than 1 MiB" : "a WARC record's header is longer than 1 MiB");
    } else if (format_ == Format::kWarc && !header_.starts_with(kMagic.substr(0, std::min(header_.size(), kMagic.size())))) {
      Fault(compressed_ ? stream_offset_ : header_position_, "no WARC record starts here");
    }
    return;
  }
  // Only this piece's bytes up to the end of the mark are used; the rest stays in bytes for the
  // block.
  const std::size_t used = end + end_mark.size() - before;
  position_ += used;
  bytes.remove_prefix(used);
  // A WARC header keeps the last line's CR LF and drops the empty line; an ARC header drops its
  // newline.
  header_.resize(format_ == Format::kArc ? end : end + 2);
  StartRecord(header_);
}

std::string_view WarcReader::RecordStart() const { return format_ == Format::kArc ? kArcRecordStart : kRecordStart; }

// The URL runs to the first space and the length follows the last; a line with a single space
// fails, as does a last field such as "512x" that is not wholly digits.
bool WarcReader::ReadArcHeader(std::string_view line) {
  line = Trimmed(line);
  const std::size_t url_end = line.find(' ');
  const std::size_t length_start = line.rfind(' ');
  if (url_end == std::string_view::npos || length_start == url_end) return false;
  const std::string_view length = line.substr(length_start + 1);
  const auto [end_of_number, error] = std::from_chars(length.data(), length.data() + length.size(), record_.length);
  if (error != std::errc{} || end_of_number != length.data() + length.size()) return false;
  const std::string_view url = line.substr(0, url_end);
  // The first record describes the file itself: not a page.
  record_.type = url.starts_with(kArcMagic) ? "filedesc" : "response";
  record_.target_uri = url;
  record_.has_target_uri = true;
  return true;
}

void WarcReader::StartRecord(std::string_view header) {
  // When compressed, decompressed positions do not map to the file, so the member's start is
  // reported instead.
  const std::uint64_t offset = compressed_ ? stream_offset_ : header_position_;
  record_ = WarcRecord{};
  record_.offset = offset;
  if (format_ == Format::kArc) {
    if (!ReadArcHeader(header)) return Fault(offset, "no ARC record starts here");
    return StartBlock();
  }
  if (!header.starts_with(kMagic)) return Fault(offset, "no WARC record starts here");
  bool has_length = false;
  // The first line is the version and is skipped; later lines are split at their first colon, and
  // lines without one are ignored.
  std::size_t at = header.find('\n');
  while (at != std::string_view::npos && at + 1 < header.size()) {
    const std::size_t end = header.find('\n', at + 1);
    const std::string_view line = header.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (NameIs(name, "WARC-Type")) {
      record_.type = value;
    } else if (NameIs(name, "WARC-Target-URI")) {
      const bool bracketed = value.size() >= 2 && value.front() == '<' && value.back() == '>';
      record_.target_uri = bracketed ? value.substr(1, value.size() - 2) : value;
      record_.has_target_uri = true;
    } else if (NameIs(name, "WARC-Record-ID")) {
      record_.record_id = value;
      record_.has_record_id = true;
    } else if (NameIs(name, "Content-Length")) {
      const auto [end_of_number, error] = std::from_chars(value.data(), value.data() + value.size(), record_.length);
      // A later Content-Length overrides an earlier one, and has_length reflects only the last.
      has_length = error == std::errc{} && end_of_number == value.data() + value.size();
    }
  }
  if (!has_length) return Fault(offset, "a WARC record has no Content-Length that is a number");
  StartBlock();
}

void WarcReader::StartBlock() {
  // Every record with a readable header is counted, scanned or not.
  ++records_;
  remaining_ = record_.length;
  scanning_ = IsScanned(record_.type);
  begun_ = false;
  head_.clear();
  through_http_ = false;
  state_ = State::kBlock;
  header_.clear();
  // A zero-length block ends here, so an empty scanned record still gets Begin and End.
  if (remaining_ == 0) EndRecord();
}

void WarcReader::OnBlockBytes(std::string_view& bytes) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
  std::string_view block = bytes.substr(0, take);
  bytes.remove_prefix(take);
  position_ += take;
  remaining_ -= take;
  if (scanning_ && !begun_) {
    // A response's block is an HTTP message when it starts as one: its
    // first five bytes tell, whichever pieces they come in.
    constexpr std::string_view kHttp = "HTTP/";
    const bool response = NameIs(record_.type, "response");  // every ARC record but the first
    // Only responses wait for five bytes, and only while the block goes on: pieces "HT" then
    // "TP/1.1 200" hold "HT", then probe "HTTP/".
    if (response && head_.size() + block.size() < kHttp.size() && remaining_ > 0) {
      head_.append(block);
      return;
    }
    std::string head = std::move(head_);
    head_.clear();
    const std::string probe = head + std::string(block.substr(0, kHttp.size()));
    BeginPayload(response && probe.starts_with(kHttp));
    // The held bytes go out before this piece's so the payload keeps its order.
    FeedPayload(head);
  }
  if (scanning_) FeedPayload(block);
  if (remaining_ == 0) EndRecord();
}

void WarcReader::BeginPayload(bool http) {
  begun_ = true;
  through_http_ = http;
  sink_.Begin(&record_);
  if (through_http_) http_.Start();
}

void WarcReader::FeedPayload(std::string_view bytes) {
  if (!scanning_ || bytes.empty()) return;
  if (!through_http_) {
    sink_.Payload(bytes);
    return;
  }
  http_.Push(bytes);
  // On an HTTP fault the damage names the URI through ShownText and the payload ends; the rest of
  // the block is still consumed by remaining_ but no longer fed.
  if (!http_.fault().empty()) {
    sink_.Damaged({record_.offset, "the record of " + ShownText(record_.target_uri) + ": " + http_.fault()});
    scanning_ = false;
    sink_.End();
  }
}

void WarcReader::EndRecord() {
  if (scanning_) {
    // head_ may hold up to four bytes that never told whether the block was HTTP; they are sent as
    // a plain payload.
    if (!begun_) {  // a short block, or none: a page with little or nothing to scan
      std::string head = std::move(head_);
      head_.clear();
      BeginPayload(false);
      FeedPayload(head);
    }
    if (scanning_) sink_.End();
  }
  scanning_ = false;
  // kGap then swallows the line ends between this block and the next header.
  state_ = State::kGap;
}

// Gathers a member's first bytes until they match the format's record start or stop being a prefix
// of it; peeked bytes are not yet counted in position_.
void WarcReader::OnPeekBytes(std::string_view& bytes) {
  const std::string_view record_start = RecordStart();
  const std::size_t take = std::min(bytes.size(), record_start.size() - peek_.size());
  peek_.append(bytes.substr(0, take));
  bytes.remove_prefix(take);
  const bool starts_record = peek_ == record_start;
  if (record_start.starts_with(peek_) && !starts_record) return;  // not yet told
  peeking_ = false;
  std::string peeked = std::move(peek_);
  peek_.clear();
  // A match means the record in hand ended early: the bytes still owed are reported, and header
  // reading starts at this member.
  if (starts_record) {
    const std::uint64_t offset = record_.offset;
    const std::uint64_t missing = remaining_;
    if (scanning_) sink_.End();
    scanning_ = false;
    sink_.Damaged({offset, std::string(format_ == Format::kArc ? "an ARC record ends " : "a WARC record ends ") +
                               std::to_string(missing) + " bytes before its length says (the next record starts there)"});
    state_ = State::kHeader;
    header_.clear();
    header_position_ = position_;
  }
  // Replayed through Bytes, which counts them: as a header's start after a match, or as more of
  // the block otherwise.
  std::string_view rest = peeked;
  Bytes(rest);
}

// The carry holds up to the last seven bytes of earlier pieces so a record start split between
// pieces is still found.
void WarcReader::Resync(std::string_view& bytes) {
  // A record starts at a line that starts "WARC/1." (ARC: "http").
  const std::string_view record_start = RecordStart();
  std::string joined;
  std::string_view text = bytes;
  if (!carry_.empty()) {
    joined = carry_ + std::string(bytes);
    text = joined;
  }
  const std::size_t carried = text.size() - bytes.size();
  std::size_t found = text.find(record_start);
  while (found != std::string_view::npos && found > 0 && text[found - 1] != '\n') found = text.find(record_start, found + 1);
  if (found == std::string_view::npos) {
    const std::size_t keep = std::min(text.size(), record_start.size());
    carry_.assign(text.substr(text.size() - keep));
    position_ += bytes.size();
    bytes = {};
    return;
  }
  carry_.clear();
  state_ = State::kHeader;
  header_.clear();
  // The carried bytes were counted already: with 3 carried and the start found at 1, the header
  // begins 2 bytes before position_.
  header_position_ = position_ + found - carried;
  if (found < carried) {
    // The record's first bytes were carried over from the last piece.
    std::string start(text.substr(found, carried - found));
    // Carried bytes of the start will not come again, so they seed header_; the rest is still in
    // bytes.
    header_ = start;
  }
  const std::size_t skip = found > carried ? found - carried : 0;
  position_ += skip;
  bytes.remove_prefix(skip);
}

// Damage from decompression is passed on; in the plain and detect states reading simply continues,
// otherwise the payload ends and a record start is looked for.
void WarcReader::Damaged(const Damage& damage) {
  sink_.Damaged(damage);
  if (state_ == State::kPlain || state_ == State::kDetect) return;
  if (state_ == State::kBlock && scanning_) sink_.End();
  scanning_ = false;
  peeking_ = false;
  state_ = State::kResync;
  carry_.clear();
}

void WarcReader::Finish() {
  // A peek with fewer bytes than a record start is replayed so that its bytes are not lost.
  if (peeking_) {
    peeking_ = false;
    std::string peeked = std::move(peek_);
    peek_.clear();
    Bytes(peeked);
  }
  switch (state_) {
    // Input too short to tell, such as "WAR" alone, becomes one plain payload.
    case State::kDetect:
      sink_.Begin(nullptr);
      if (!header_.empty()) sink_.Payload(header_);
      sink_.End();
      break;
    case State::kPlain: sink_.End(); break;
    case State::kHeader:
      // Only line ends or blanks left after the last record are no damage.
      if (!Trimmed(header_).empty()) {
        sink_.Damaged({compressed_ ? stream_offset_ : header_position_,
                       std::string(format_ == Format::kArc ? "an ARC" : "a WARC") +
                           " record's header is cut short at the end of the input"});
      }
      break;
    case State::kBlock:
      if (scanning_) sink_.End();
      sink_.Damaged({record_.offset, std::string(format_ == Format::kArc ? "an ARC" : "a WARC") +
                                         " record runs past the end of the input (" + std::to_string(remaining_) +
                                         " of its " + std::to_string(record_.length) + " bytes are missing)"});
      break;
    case State::kGap:
    case State::kResync: break;
  }
  // Left in kGap so a second Finish reports nothing more.
  state_ = State::kGap;
}

// Header bytes are dropped so that resync starts from an empty header.
void WarcReader::Fault(std::uint64_t offset, std::string what) {
  sink_.Damaged({offset, std::move(what) + "; reading goes on at the next record"});
  state_ = State::kResync;
  carry_.clear();
  header_.clear();
}

}  // namespace korvel::archive
