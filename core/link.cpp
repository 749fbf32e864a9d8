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
constexpr LinkForm kRecognitionOrder[] = {kThunderForm, kFlashGetForm, kQqWhirlwindForm};

bool HasPrefix(const Text& input, std::string_view prefix) {
  const auto length = static_cast<Count>(prefix.size());
  return Left(input, length) == Text(prefix);
}

Text Unwrap(const Text& input, const LinkForm& form) {
  const auto prefix_length = static_cast<Count>(form.prefix.size());
  const Text payload = Right(input, input.length() - prefix_length);
  const Text wrapped = ToText(ActiveCodec().Decode(payload));
  const auto head = static_cast<Count>(form.head.size());
  const auto tail = static_cast<Count>(form.tail.size());
  if (head == 0 && tail == 0) return wrapped;
  return Mid(wrapped, head + 1, wrapped.length() - head - tail);
}

Text Wrap(const Text& address, const LinkForm& form) {
  const Text wrapped = Text(form.head) + address + Text(form.tail);
  return Text(form.prefix) + ActiveCodec().Encode(BytesOf(wrapped));
}

}  // namespace

Text NormaliseLink(const Text& input) {
  for (const LinkForm& form : kRecognitionOrder) {
    if (HasPrefix(input, form.prefix)) return Unwrap(input, form);
  }
  return input;
}

Text ConvertLink(const Text& input, LinkScheme scheme, int /*unused*/) {
  const Text address = NormaliseLink(input);
  switch (scheme) {
    case kFlashGet: return Wrap(address, kFlashGetForm);
    case kQqWhirlwind: return Wrap(address, kQqWhirlwindForm);
    case kThunder: return Wrap(address, kThunderForm);
  }
  return address;
}

}  // namespace korvel
