// SPDX-License-Identifier: MIT
// The program's one codec object.
//
// The window creates it at start-up and releases it at shutdown
// (ReleaseCodec); link conversion (link.h) encodes and decodes through it.
#pragma once

#include "base64.h"

namespace korvel {

extern BASE64类* CodecObject;

// CodecObject, or where no start-up made one (the converter, tests) a codec of
// the same class: it holds no state, so the two convert alike.
[[nodiscard]] const BASE64类& Codec();

}  // namespace korvel
