// SPDX-License-Identifier: MIT
// Test input compressed by zlib, the reference encoder.
#pragma once

#include <zlib.h>

#include <string>

namespace korvel::testing {

// `data` deflated at `level` (0 stores, 9 packs hardest) in the wrapper
// that zlib's `window_bits` chooses: 31 gzip, 15 zlib, -15 raw deflate.
inline std::string Deflated(const std::string& data, int window_bits, int level = 6) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace korvel::testing
