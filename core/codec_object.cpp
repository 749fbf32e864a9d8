// SPDX-License-Identifier: MIT
#include "codec_object.h"

namespace korvel {

BASE64类* CodecObject = nullptr;

}  // namespace korvel
