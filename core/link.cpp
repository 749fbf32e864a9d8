// SPDX-License-Identifier: MIT
#include "link.h"

#include <algorithm>
#include <iterator>

#include "codec_object.h"
#include "string_buffer.h"

namespace korvel {
namespace {

constexpr LinkForm kFlashGetForm{"flashget://", "[FLASHGET]", "[FLASHGET]"};
constexpr LinkForm kQqWhirlwindForm{"qqdl://", "", ""};
constexpr LinkForm kThunderForm{"thunder://", "AA", "ZZ"};

// Recognition order: the first form whose prefix matches decides.
constexpr const LinkForm* kRecognitionOrder[] = {&kThunderForm, &kFlashGetForm, &kQqWhirlwindForm};

// A payload decoded over its prefix, two or more bytes ahead of it, never
// needs room past the link.
// (std::all_of: the WebAssembly build's standard library has no ranges algorithms.)
static_assert(std::all_of(std::begin(kRecognitionOrder), std::end(kRecognitionOrder),
                          [](const LinkForm* form) { return form->prefix.size() >= base64::kInPlaceRoom; }));

const LinkForm* RecognisedForm(std::string_view input) {
  for (const LinkForm* form : kRecognitionOrder) {
    if (input.starts_with(form->prefix)) return form;
  }
  return nullptr;
}

// How `decoded` (cut at its first zero byte, or not when `cut_at_zero`)
// sits in the markers of `form`.
MarkerFit MarkersOf(std::string_view decoded, bool cut_at_zero, const LinkForm& form) {
  if (form.head.empty()) return MarkerFit::kFits;
  const bool head = decoded.starts_with(form.head);
  if (head && decoded.size() >= form.head.size() + form.tail.size() && decoded.ends_with(form.tail)) {
    return MarkerFit::kFits;
  }
  // A few bytes decoded from characters after the link (an added '/', an
  // escape) leave the tail marker just before the end: astray, not cut.
  constexpr std::size_t kStrayBytes = 3;
  const std::size_t near_end = decoded.size() - std::min(decoded.size(), form.tail.size() + kStrayBytes);
  const bool tail_near_end = decoded.find(form.tail, std::max(near_end, form.head.size())) != std::string_view::npos;
  return head && !tail_near_end && !cut_at_zero ? MarkerFit::kCut : MarkerFit::kAstray;
}

// Where the address lies in the decoded payload of a link of `form`: the
// payload ends at its first zero byte, and the markers come off by count alone.
AddressSpan AddressIn(std::string_view decoded, const LinkForm& form) {
  const std::size_t zero = decoded.find('\0');
  decoded = decoded.substr(0, zero);
  const MarkerFit markers = MarkersOf(decoded, zero != std::string_view::npos, form);
  const std::size_t marker_bytes = form.head.size() + form.tail.size();
  if (decoded.size() <= marker_bytes) return {0, 0, &form, markers};
  return {form.head.size(), decoded.size() - marker_bytes, &form, markers};
}

}  // namespace

const LinkForm* FormOf(LinkScheme scheme) {
  switch (scheme) {
    case kFlashGet: return &kFlashGetForm;
    case kQqWhirlwind: return &kQqWhirlwindForm;
    case kThunder: return &kThunderForm;
  }
  return nullptr;
}

bool IsLink(std::string_view input) { return RecognisedForm(input) != nullptr; }

LinkScheme SchemeOf(const LinkForm& form) {
  if (&form == &kFlashGetForm) return kFlashGet;
  if (&form == &kQqWhirlwindForm) return kQqWhirlwind;
  return kThunder;
}

LinkEncoder::LinkEncoder(const LinkForm& form, std::string& out) : form_(form) {
  out.append(form.prefix);
  encoder_.Append(form.head, out);
}

void LinkEncoder::Append(std::string_view address_piece, std::string& out) { encoder_.Append(address_piece, out); }

void LinkEncoder::Finish(std::string& out) {
  encoder_.Append(form_.tail, out);
  encoder_.Finish(out);
}

AddressSpan UnwrapInPlace(char* bytes, std::size_t size) {
  const LinkForm* form = RecognisedForm(std::string_view(bytes, size));
  if (form == nullptr) return {0, size, nullptr, MarkerFit::kFits};
  const std::size_t decoded = base64::DecodeInPlace(bytes, form->prefix.size(), size - form->prefix.size(), 0);
  return AddressIn(std::string_view(bytes, decoded), *form);
}

void AppendLink(std::string_view address, LinkScheme scheme, std::string& out) {
  const LinkForm* form = FormOf(scheme);
  if (form == nullptr) {
    out.append(address);
    return;
  }
  const std::size_t wrapped = form->head.size() + address.size() + form->tail.size();
  detail::ReserveForLargeData(out, out.size() + form->prefix.size() + (wrapped + 2) / 3 * 4 + 32);
  // A short address is wrapped in its markers on the stack and encoded in
  // one go: what most addresses of a batch take.
  constexpr std::size_t kShortLink = 1024;
  if (wrapped <= kShortLink) {
    char bytes[kShortLink];
    char* at = std::copy(form->head.begin(), form->head.end(), bytes);
    at = std::copy(address.begin(), address.end(), at);
    std::copy(form->tail.begin(), form->tail.end(), at);
    out.append(form->prefix);
    base64::Encoder encoder;
    encoder.Append(std::string_view(bytes, wrapped), out);
    encoder.Finish(out);
    return;
  }
  LinkEncoder encoder(*form, out);
  encoder.Append(address, out);
  encoder.Finish(out);
}

// The payload is decoded where it lies in the link's storage, and the parts
// are cut where they lie (text.h): a long link is never copied.
Text NormaliseLink(Text input) {
  const LinkForm* form = RecognisedForm(input.view());
  if (form == nullptr) return input;
  const Count payload = input.length() - static_cast<Count>(form->prefix.size());
  Text wrapped = ToText(Codec().Decode(Right(std::move(input), payload)));
  const auto head = static_cast<Count>(form->head.size());
  const Count address = wrapped.length() - head - static_cast<Count>(form->tail.size());
  return Mid(std::move(wrapped), head + 1, address);
}

Text ConvertLink(Text input, LinkScheme scheme, int /*unused*/) {
  Text address = NormaliseLink(std::move(input));
  const LinkForm* form = FormOf(scheme);
  if (form == nullptr) return address;
  // The markers take the room that the cuts left around the address.
  Text wrapped = Text(form->head) + std::move(address) + Text(form->tail);
  return Codec().Encode(BytesOf(std::move(wrapped)), form->prefix);
}

}  // namespace korvel
