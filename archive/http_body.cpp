// SPDX-License-Identifier: MIT
#include "http_body.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "shown_text.h"
#include "warc_reader.h"

namespace korvel::archive {
namespace {

// Push keeps at most four bytes past this cap, so a terminator that straddles the cap can still be
// found before the body stops.
constexpr std::size_t kLongestHeaders = std::size_t{256} << 10;
// The decoder's output buffer, allocated on the first coded body and reused for later messages.
constexpr std::size_t kDecodedSize = std::size_t{256} << 10;

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// CR counts as blank because lines are split at LF only, so "gzip\r" trims to "gzip".
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The codings of a header value ("gzip", "gzip, chunked"), in order, less
// "identity".
std::vector<std::string> CodingsOf(std::string_view value) {
  std::vector<std::string> codings;
  // Example: " gzip, Identity ,CHUNKED" gives {"gzip", "chunked"}; an empty item such as ",," is
  // skipped.
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string coding = Lower(Trimmed(value.substr(0, comma)));
    if (!coding.empty() && coding != "identity") codings.push_back(coding);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return codings;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // OR-ing 0x20 folds an ASCII capital to lower case, so 'B' and 'b' both give 11.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

}  // namespace

HttpBody::HttpBody(PayloadSink& out) : out_(out) {}
HttpBody::~HttpBody() = default;

// Every per-message field is reset here, but the decoded_ buffer is kept for the next message.
void HttpBody::Start() {
  state_ = State::kHeaders;
  headers_.clear();
  chunked_ = false;
  chunk_ = Chunk::kSize;
  chunk_left_ = 0;
  size_digits_ = 0;
  decoder_.reset();
  decoder_ended_ = false;
  gzip_ = false;
  held_.clear();
  fault_.clear();
}

void HttpBody::Push(std::string_view bytes) {
  if (state_ == State::kHeaders) {
    // Headers end at an empty line (CR LF or a lone LF, as some servers write).
    const std::size_t before = headers_.size();
    // The search starts three bytes before the old end, so a terminator split across pushes is
    // found: with 10 bytes held, it starts at offset 7.
    const std::size_t searched = before > 3 ? before - 3 : 0;
    headers_.append(bytes.substr(0, kLongestHeaders + 4 - std::min(kLongestHeaders + 4, before)));
    std::size_t end = headers_.find("\r\n\r\n", searched);
    std::size_t after = end + 4;
    const std::size_t lf_end = headers_.find("\n\n", searched);
    // Whichever terminator comes first ends the headers, so a lone "\n\n" ahead of a CR LF pair
    // wins.
    if (lf_end != std::string::npos && (end == std::string::npos || lf_end < end)) {
      end = lf_end;
      after = lf_end + 2;
    }
    if (end == std::string::npos) {
      if (headers_.size() > kLongestHeaders) Stop("its HTTP headers are longer than 256 KiB");
      return;
    }
    // Body bytes appended past the terminator are dropped here and taken from `bytes` below
    // instead.
    headers_.resize(after);
    ReadHeaders(headers_);
    if (state_ == State::kStopped) return;
    state_ = State::kBody;
    // Only after - before bytes of this push were header: with 100 held and the end at 130, the
    // push's first 30 bytes are skipped.
    bytes.remove_prefix(after - before);
  }
  if (state_ != State::kBody || bytes.empty()) return;
  if (chunked_) {
    Dechunk(bytes);
  } else {
    Decode(bytes);
  }
}

void HttpBody::ReadHeaders(std::string_view headers) {
  std::vector<std::string> content_codings;
  // The first line is taken as the status line and never parsed; lines with no colon are skipped.
  std::size_t at = headers.find('\n');  // past the status line
  while (at != std::string_view::npos && at + 1 < headers.size()) {
    const std::size_t end = headers.find('\n', at + 1);
    const std::string_view line = headers.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = Lower(Trimmed(line.substr(0, colon)));
    const std::string_view value = line.substr(colon + 1);
    if (name == "transfer-encoding") {
      const std::vector<std::string> codings = CodingsOf(value);
      // Only a last coding of "chunked" counts, and each Transfer-Encoding header replaces what an
      // earlier one set.
      chunked_ = !codings.empty() && codings.back() == "chunked";
    } else if (name == "content-encoding") {
      // Codings add up across headers, so two Content-Encoding headers of one coding each also
      // stop the body.
      for (std::string& coding : CodingsOf(value)) content_codings.push_back(std::move(coding));
    }
  }
  if (content_codings.empty()) return;
  if (content_codings.size() > 1) return Stop("its body has several Content-Encodings, which Korvel does not read");
  const std::string& coding = content_codings.front();
  Coding known;
  if (coding == "gzip" || coding == "x-gzip") {
    known = Coding::kGzip;
  } else if (coding == "deflate") {
    known = Coding::kDeflate;
  } else if (coding == "br") {
    known = Coding::kBrotli;
  } else if (coding == "zstd") {
    known = Coding::kZstd;
  } else {
    return Stop("its body's Content-Encoding '" + ShownText(coding) + "' is not one Korvel reads");
  }
  decoder_ = MakeDecoder(known);
  if (!decoder_) return Stop("its body is in '" + coding + "', which this build of Korvel cannot read");
  gzip_ = known == Coding::kGzip;
  coding_ = coding;
  if (!decoded_) decoded_.reset(new char[kDecodedSize]);
}

void HttpBody::Dechunk(std::string_view bytes) {
  while (!bytes.empty() && state_ == State::kBody) {
    const char c = bytes.front();
    switch (chunk_) {
      case Chunk::kSize: {
        const int digit = HexDigit(c);
        // Fifteen hex digits keep chunk_left_ below 2^60; a sixteenth digit falls to the fault
        // below.
        if (digit >= 0 && size_digits_ < 15) {
          chunk_left_ = chunk_left_ * 16 + static_cast<unsigned>(digit);
          ++size_digits_;
        } else if (size_digits_ > 0 && (c == ';' || c == ' ' || c == '\t' || c == '\r')) {
          chunk_ = Chunk::kExtension;
        } else if (size_digits_ > 0 && c == '\n') {
          // A chunk of size zero is the last one, and the trailer follows it.
          chunk_ = chunk_left_ == 0 ? Chunk::kTrailer : Chunk::kData;
          // Set so that an empty line right away ends the trailer.
          trailer_line_empty_ = true;
        } else {
          return Stop("a chunk size of its chunked body is no number");
        }
        bytes.remove_prefix(1);
        break;
      }
      case Chunk::kExtension: {
        const std::size_t line_end = bytes.find('\n');
        if (line_end == std::string_view::npos) return;
        bytes.remove_prefix(line_end + 1);
        chunk_ = chunk_left_ == 0 ? Chunk::kTrailer : Chunk::kData;
        trailer_line_empty_ = true;
        break;
      }
      case Chunk::kData: {
        // A chunk's data may span pushes: chunk_left_ carries what is still owed.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left_, bytes.size()));
        Decode(bytes.substr(0, take));
        bytes.remove_prefix(take);
        chunk_left_ -= take;
        if (chunk_left_ == 0) chunk_ = Chunk::kDataEnd;
        break;
      }
      case Chunk::kDataEnd:  // the CR LF after a chunk's data
        // A lone LF is taken as well as CR LF.
        if (c == '\n') {
          chunk_ = Chunk::kSize;
          size_digits_ = 0;
        } else if (c != '\r') {
          return Stop("a chunk of its chunked body does not end where its size says");
        }
        bytes.remove_prefix(1);
        break;
      case Chunk::kTrailer:  // header lines up to an empty one
        if (c == '\n') {
          // Two line ends with only CR between them end the body: "0\r\n\r\n" reaches kDone.
          if (trailer_line_empty_) chunk_ = Chunk::kDone;
          trailer_line_empty_ = true;
        } else if (c != '\r') {
          trailer_line_empty_ = false;
        }
        bytes.remove_prefix(1);
        break;
      // Bytes after the trailer are ignored.
      case Chunk::kDone: return;
    }
  }
}

void HttpBody::Decode(std::string_view bytes) {
  if (!decoder_) {
    // With no Content-Encoding the bytes go out unchanged, and nothing is held.
    if (!bytes.empty()) out_.Payload(bytes);
    return;
  }
  std::string joined;
  // Bytes held back by the last push go ahead of the new ones.
  if (!held_.empty()) {
    joined = std::move(held_);
    held_.clear();
    joined.append(bytes);
    bytes = joined;
  }
  while (!bytes.empty() && state_ == State::kBody) {
    if (decoder_ended_) {
      // After its end a gzip body may hold another member; anything else
      // after a stream's end is no part of it.
      if (!gzip_ || bytes.front() != '\x1f') return;
      decoder_->Reset();
      decoder_ended_ = false;
    }
    const StreamDecoder::Step step = decoder_->Decode({bytes.data(), bytes.size()}, {decoded_.get(), kDecodedSize});
    bytes.remove_prefix(step.taken);
    if (step.made > 0) out_.Payload({decoded_.get(), step.made});
    if (step.status == StreamDecoder::Status::kError) {
      return Stop("its " + coding_ + " body does not decode (" + std::string(decoder_->error()) + ")");
    }
    if (step.status == StreamDecoder::Status::kEnd) decoder_ended_ = true;
    // With no progress and no end, the decoder needs more input, as a deflate body does after one
    // byte; the bytes wait in held_.
    if (step.taken == 0 && step.made == 0 && step.status == StreamDecoder::Status::kMore) {
      held_.assign(bytes);  // too few bytes to tell the stream's wrapper yet
      return;
    }
  }
}

// Once stopped, Push does nothing until Start, since the state is neither kHeaders nor kBody.
void HttpBody::Stop(std::string fault) {
  state_ = State::kStopped;
  fault_ = std::move(fault);
}

}  // namespace korvel::archive
