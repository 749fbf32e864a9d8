// SPDX-License-Identifier: MIT
// The three download-manager link forms and conversion between them.
//
// Each link is a scheme prefix followed by the Base64 text (see base64.h) of
// the address wrapped in the form's marker bytes:
//
//   FlashGet      "flashget://"  Base64("[FLASHGET]" address "[FLASHGET]")
//   QQ Whirlwind  "qqdl://"      Base64(address)
//   Thunder       "thunder://"   Base64("AA" address "ZZ")
//
// Addresses are carried as the bytes of their Text (GBK in the window), with
// no change of character set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base64.h"
#include "text.h"

namespace korvel {

// The target of a conversion.  Any value other than the three named ones asks
// for the plain address.
enum LinkScheme : int {
  kFlashGet = 1,
  kQqWhirlwind = 2,
  kThunder = 3,
};

// Reduces a link to its plain address:
//  - the prefixes "thunder://", "flashget://" and "qqdl://" are tested in this
//    order, byte for byte and case-sensitively; an input shorter than a
//    prefix, or with anything before it, does not match;
//  - the payload after the prefix is decoded leniently, cut at its first zero
//    byte, and the marker bytes are cut off by count alone (two at each end
//    for Thunder, ten for FlashGet), never compared;
//  - only one level is unwrapped;
//  - any other input is returned unchanged.
// The result is made in the storage of `input`.
[[nodiscard]] Text NormaliseLink(Text input);

// Writes NormaliseLink(input) in the form `scheme`: the codec object
// (codec_object.h) decodes the link and encodes the address in its markers.
// Schemes other than the three forms return the plain address itself.
// `unused` is accepted for the callers that pass it; the result does not
// depend on it.
[[nodiscard]] Text ConvertLink(Text input, LinkScheme scheme, int unused = 1);

// A link form: its prefix and the marker bytes around the address.
struct LinkForm {
  std::string_view prefix;
  std::string_view head;  // marker bytes before the address
  std::string_view tail;  // marker bytes after it
};

// The form of `scheme`, or nullptr for a scheme that asks for the plain address.
[[nodiscard]] const LinkForm* FormOf(LinkScheme scheme);

// True when `input` starts with one of the three prefixes.
[[nodiscard]] bool IsLink(std::string_view input);

// The same rules on raw bytes, for callers that convert many addresses and
// reuse their buffers.
//
// How the text that a link decodes to sits in its form's markers, which the
// exact reader cuts off by count without looking: whether it reads as the
// form writes it.
enum class MarkerFit : std::uint8_t {
  kFits,    // both markers at the ends (or a form without markers)
  kAstray,  // the markers are not at the ends: the count cuts the wrong bytes
  kCut,     // the head marker is there and the text ends without the tail one
};

// Where the plain address lies in a buffer: [offset, offset + size).
struct AddressSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
  const LinkForm* form = nullptr;  // the form read, or none for an input that is no link
  MarkerFit markers = MarkerFit::kFits;
};
// NormaliseLink of the `size` bytes at `bytes` (no zero byte among them),
// decoded over them; nothing past them is written.  Any other input is left
// as it is and spans all of `size`.
[[nodiscard]] AddressSpan UnwrapInPlace(char* bytes, std::size_t size);

// The scheme of `form`, one of the three.
[[nodiscard]] LinkScheme SchemeOf(const LinkForm& form);
// Appends `address` in the form `scheme` to `out`, or the address itself for
// a scheme other than the three forms.
void AppendLink(std::string_view address, LinkScheme scheme, std::string& out);

// Writes a link of `form` a piece of its address at a time, so that a long
// link can go out as it is made instead of being held whole.
class LinkEncoder {
public:
  // Appends the prefix (and what the head marker begins) to `out`.
  LinkEncoder(const LinkForm& form, std::string& out);
  void Append(std::string_view address_piece, std::string& out);
  // Appends the rest: the tail marker and the padding.
  void Finish(std::string& out);

private:
  const LinkForm& form_;
  base64::Encoder encoder_;
};

}  // namespace korvel
