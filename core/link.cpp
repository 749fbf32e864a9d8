#include "link.h"

#include "codec_object.h"

namespace korvel {
namespace {

struct LinkForm {
  std::string_view prefix;
  std::string_view head;  // marker bytes before the address
  std::string_view tail;  // marker bytes after it
};

constexpr LinkForm kFlashGetForm{"flashget://", "[FLASHGET]", "[FLASHGET]"};
constexpr LinkForm kQqWhirlwindForm{"qqdl://", "", ""};
constexpr LinkForm kThunderForm{"thunder://", "AA", "ZZ"};

// Recognition order: the first form whose prefix matches decides.
constexpr const LinkForm* kRecognitionOrder[] = {&kThunderForm, &kFlashGetForm, &kQqWhirlwindForm};

Count LengthOf(std::string_view bytes) { return static_cast<Count>(bytes.size()); }

const LinkForm* RecognisedForm(const Text& input) {
  for (const LinkForm* form : kRecognitionOrder) {
    if (Left(input, LengthOf(form->prefix)) == Text(form->prefix)) return form;
  }
  return nullptr;
}

// `input` starts with the form's prefix.  Works for both a copy and an input
// given up by the caller.
template <typename InputText>
Text Unwrap(InputText&& input, const LinkForm& form) {
  const Count payload_length = input.length() - LengthOf(form.prefix);
  Text payload = Right(std::forward<InputText>(input), payload_length);
  Text wrapped = ToText(ActiveCodec().Decode(std::move(payload)));
  const Count head = LengthOf(form.head);
  const Count tail = LengthOf(form.tail);
  if (head == 0 && tail == 0) return wrapped;
  const Count address_length = wrapped.length() - head - tail;
  return Mid(std::move(wrapped), head + 1, address_length);
}

Text Wrap(Text&& address, const LinkForm& form) {
  Text wrapped = std::move(address);
  if (!form.head.empty()) wrapped = Text(form.head) + std::move(wrapped);
  if (!form.tail.empty()) wrapped = std::move(wrapped) + Text(form.tail);
  return ActiveCodec().Encode(BytesOf(std::move(wrapped)), form.prefix);
}

Text WrapAs(Text&& address, LinkScheme scheme) {
  switch (scheme) {
    case kFlashGet: return Wrap(std::move(address), kFlashGetForm);
    case kQqWhirlwind: return Wrap(std::move(address), kQqWhirlwindForm);
    case kThunder: return Wrap(std::move(address), kThunderForm);
  }
  return std::move(address);
}

}  // namespace

Text NormaliseLink(const Text& input) {
  const LinkForm* form = RecognisedForm(input);
  return form != nullptr ? Unwrap(input, *form) : input;
}

Text NormaliseLink(Text&& input) {
  const LinkForm* form = RecognisedForm(input);
  return form != nullptr ? Unwrap(std::move(input), *form) : std::move(input);
}

Text ConvertLink(const Text& input, LinkScheme scheme, int /*unused*/) {
  return WrapAs(NormaliseLink(input), scheme);
}

Text ConvertLink(Text&& input, LinkScheme scheme, int /*unused*/) {
  return WrapAs(NormaliseLink(std::move(input)), scheme);
}

}  // namespace korvel
