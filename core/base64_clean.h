// The decoder's first two steps, blank removal and CR LF removal, done fast.
#pragma once

#include <string>
#include <string_view>

namespace korvel::base64::detail {

// Returns `text` with blanks and CR LF pairs removed by the decoder's rules.
// When nothing needs removing it returns `text` itself and leaves `storage`
// alone; otherwise the cleaned bytes live in `storage`.
[[nodiscard]] std::string_view CleanForDecoding(std::string_view text, std::string& storage);

}  // namespace korvel::base64::detail
