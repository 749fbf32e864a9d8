// SPDX-License-Identifier: MIT
// AVX2 forms of the codec's inner loops (base64_kernels.h), built for x86-64
// only.  Each does whole 32-byte blocks and leaves the rest to the portable
// loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base64_kernels.h"

namespace korvel::base64::detail {

[[nodiscard]] bool ProcessorHasAvx2();

std::size_t EncodeGroupsAvx2(const std::uint8_t* in, std::size_t size, char* out);
DecodeProgress DecodeAlphabetGroupsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                        bool skip_line_breaks);
std::size_t CopyWithoutCrLfPairsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                     std::size_t& consumed);

}  // namespace korvel::base64::detail
