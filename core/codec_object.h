// The program's one codec object, which link conversion uses.
//
// An application creates it at start-up and releases it at shutdown.  Where
// none exists (a test, a tool that needs no start-up), conversion uses a
// built-in object instead: the class holds no state, so the two behave alike.
#pragma once

#include "base64.h"

namespace korvel {

extern BASE64类* CodecObject;

// CodecObject, or the built-in object while there is none.
[[nodiscard]] const BASE64类& ActiveCodec();

}  // namespace korvel
