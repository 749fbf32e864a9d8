// SPDX-License-Identifier: MIT
#include "link.h"

#include <algorithm>

#include "string_buffer.h"

namespace korvel {
namespace {

constexpr LinkForm kFlashGetForm{"flashget://", "[FLASHGET]", "[FLASHGET]"};
constexpr LinkForm kQqWhirlwindForm{"qqdl://", "", ""};
constexpr LinkForm kThunderForm{"thunder://", "AA", "ZZ"};

// Recognition order: the first form whose prefix matches decides.
constexpr const LinkForm* kRecognitionOrder[] = {&kThunderForm, &kFlashGetForm, &kQqWhirlwindForm};

const LinkForm* RecognisedForm(std::string_view input) {
  for (const LinkForm* form : kRecognitionOrder) {
    if (input.starts_with(form->prefix)) return form;
  }
  return nullptr;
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

static_assert(kUnwrapRoom >= base64::kInPlaceRoom);

bool IsLink(std::string_view input) { return RecognisedForm(input) != nullptr; }

LinkEncoder::LinkEncoder(const LinkForm& form, std::string& out) : form_(form) {
  out.append(form.prefix);
  encoder_.Append(form.head, out);
}

void LinkEncoder::Append(std::string_view address_piece, std::string& out) { encoder_.Append(address_piece, out); }

void LinkEncoder::Finish(std::string& out) {
  encoder_.Append(form_.tail, out);
  encoder_.Finish(out);
}

std::size_t UnwrapRoom(std::string_view input) {
  const LinkForm* form = RecognisedForm(input);
  if (form == nullptr) return 0;
  return base64::InPlaceRoom(form->prefix.size(), input.size() - form->prefix.size(), 0);
}

AddressSpan UnwrapInPlace(char* bytes, std::size_t size) {
  const LinkForm* form = RecognisedForm(std::string_view(bytes, size));
  if (form == nullptr) return {0, size};
  const std::size_t payload = size - form->prefix.size();
  const std::size_t decoded = base64::DecodeInPlace(bytes, form->prefix.size(), payload, 0);
  // The decoded bytes become a Text, which ends at its first zero byte; then
  // the markers come off by count alone.
  std::string_view wrapped(bytes, decoded);
  wrapped = wrapped.substr(0, wrapped.find('\0'));
  const std::size_t markers = form->head.size() + form->tail.size();
  if (wrapped.size() <= markers) return {0, 0};
  return {form->head.size(), wrapped.size() - markers};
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

Text NormaliseLink(Text input) {
  if (!IsLink(input.view())) return input;
  std::string bytes = std::move(input).release();
  const std::size_t size = bytes.size();
  bytes.resize(size + UnwrapRoom(bytes));
  const AddressSpan address = UnwrapInPlace(bytes.data(), size);
  bytes.resize(address.offset + address.size);
  bytes.erase(0, address.offset);
  return Text(std::move(bytes));
}

Text ConvertLink(Text input, LinkScheme scheme, int /*unused*/) {
  Text plain = NormaliseLink(std::move(input));
  if (FormOf(scheme) == nullptr) return plain;
  std::string link;
  AppendLink(plain.view(), scheme, link);
  return Text(std::move(link));
}

}  // namespace korvel
