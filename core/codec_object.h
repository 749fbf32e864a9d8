// SPDX-License-Identifier: MIT
// The program's one codec object.
//
// An application creates it at start-up and releases it at shutdown.  The
// class holds no state, so link conversion calls the codec's functions
// (base64.h) directly and needs no object to exist: a tool without the
// start-up, such as the converter, converts just the same.
#pragma once

#include "base64.h"

namespace korvel {

extern BASE64类* CodecObject;

}  // namespace korvel
