#include "codec_object.h"

namespace korvel {

BASE64类* CodecObject = nullptr;

const BASE64类& ActiveCodec() {
  static const BASE64类 built_in;
  return CodecObject != nullptr ? *CodecObject : built_in;
}

}  // namespace korvel
