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
[[nodiscard]] Text NormaliseLink(const Text& input);
// The same for an input that the caller gives up: its storage is reused.
[[nodiscard]] Text NormaliseLink(Text&& input);

// Writes NormaliseLink(input) in the form `scheme`.  Schemes other than the
// three forms return the plain address itself.  `unused` is accepted for the
// callers that pass it; the result does not depend on it.
[[nodiscard]] Text ConvertLink(const Text& input, LinkScheme scheme, int unused = 1);
[[nodiscard]] Text ConvertLink(Text&& input, LinkScheme scheme, int unused = 1);

}  // namespace korvel
