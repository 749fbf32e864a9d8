// SPDX-License-Identifier: MIT
#include "codec_object.h"

namespace korvel {

BASE64类* CodecObject = nullptr;

const BASE64类& Codec() {
  static const BASE64类 without_start_up;
  // When no start-up has set CodecObject, a function-local codec is built on the first call and
  // returned instead.
  return CodecObject != nullptr ? *CodecObject : without_start_up;
}

}  // namespace korvel
