// SPDX-License-Identifier: MIT
#include "reading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace korvel {
namespace {

// Whether `bytes` hold a control byte (00-1F, 7F): eight bytes at a time,
// since every link read asks it of its address.
bool HoldsControlByte(std::string_view bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    const std::uint64_t del = word ^ (0x7F * kOnes);
    // A byte below 20, or one equal to 7F, sets its high bit here (bytes from
    // 80 up never do).
    if ((((word - 0x20 * kOnes) | (del - kOnes)) & ~word & kHigh) != 0) return true;
  }
  return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}


}  // namespace

std::optional<Note> UnreadableNote(std::string_view address, bool tolerant, MarkerFit markers,
                                   const tolerant::Repairs& repairs) {
  const auto note = [tolerant](Notice notice) { return Note{notice, 0, !tolerant}; };
  // A link of nothing reads as nothing however it is read: a damaged
  // payload still decodes to something.
  if (address.empty()) return Note{Notice::kDecodesToNothing};
  if (tolerant && repairs.Has(tolerant::Repair::kEndMarkerMissing)) markers = MarkerFit::kCut;
  if (markers == MarkerFit::kCut) return note(Notice::kLooksCut);
  if (!tolerant && markers == MarkerFit::kAstray) return note(Notice::kMarkersAstray);
  if (HoldsControlByte(address)) return note(Notice::kControlBytes);
  return std::nullopt;
}

void LinkReader::StartReading() {
  reading_.input = {};
  reading_.address = {};
  reading_.address_is_text = false;
  reading_.form = kPlainForm;
  reading_.links = 0;
  reading_.repairs = {};
  reading_.links_in_text = 0;
  reading_.notes.clear();
}

std::string_view LinkReader::UpToZeroByte(std::string_view typed) {
  const std::size_t zero = typed.find('\0');
  reading_.input = typed;
  if (zero == std::string_view::npos) return typed;
  reading_.notes.push_back({Notice::kZeroByte});
  reading_.input = typed.substr(0, zero);
  return reading_.input;
}

const LinkReading& LinkReader::Read(char* typed, std::size_t size) {
  StartReading();
  const std::string_view text = UpToZeroByte({typed, size});
  if (options_.tolerant) {
    ReadTolerantly(text, {});
  } else {
    ReadExactly(typed, text.size(), true);
  }
  return reading_;
}

const LinkReading& LinkReader::Read(std::string_view typed, tolerant::Repairs repairs) {
  StartReading();
  const std::string_view text = UpToZeroByte(typed);
  if (options_.tolerant) {
    ReadTolerantly(text, repairs);
  } else {
    ReadExactly(const_cast<char*>(text.data()), text.size(), false);  // copied before anything is written
  }
  return reading_;
}

void LinkReader::ReadExactly(char* typed, std::size_t size, bool writable) {
  const std::string_view text(typed, size);
  if (!IsLink(text)) {
    reading_.address = text;
    reading_.address_is_text = !options_.bytes;
    return;
  }
  // A link's text is ASCII as written; whatever else it holds goes to the
  // decoder as the link's bytes in the chosen charset.
  std::string_view bytes = text;
  if (!options_.bytes) {
    std::size_t passed_through = 0;
    bytes = LinkBytesOf(text, options_.charset, link_bytes_, passed_through);
    if (passed_through > 0) reading_.notes.push_back({Notice::kNotUtf8, passed_through});
  }
  char* place = typed;
  if (bytes.data() != typed || !writable) {
    if (bytes.data() != link_bytes_.data()) link_bytes_.assign(bytes);
    place = link_bytes_.data();
  }
  const AddressSpan span = UnwrapInPlace(place, bytes.size());
  reading_.address = {place + span.offset, span.size};
  reading_.form = SchemeOf(*span.form);
  reading_.links = 1;
  if (const auto note = UnreadableNote(reading_.address, false, span.markers, {})) reading_.notes.push_back(*note);
}

void LinkReader::ReadTolerantly(std::string_view typed, tolerant::Repairs repairs) {
  // The tolerant reader reads the text as typed: a link's prefix and Base64
  // are ASCII in any charset.
  tolerant_.Read(typed, tolerant_reading_);
  tolerant::Reading& read = tolerant_reading_;
  read.repairs.Add(repairs);
  reading_.address = read.address;
  reading_.address_is_text = read.links == 0 && !options_.bytes;
  reading_.form = static_cast<LinkScheme>(read.form);
  reading_.links = read.links;
  reading_.repairs = read.repairs;
  reading_.links_in_text = read.links_in_text;
  if (!read.repairs.empty()) reading_.notes.push_back({Notice::kRepaired});
  if (read.links_in_text > 1) reading_.notes.push_back({Notice::kSeveralLinks, read.links_in_text});
  if (read.links == 0) return;
  if (const auto note = UnreadableNote(read.address, true, MarkerFit::kFits, read.repairs)) {
    reading_.notes.push_back(*note);
  }
}

}  // namespace korvel
