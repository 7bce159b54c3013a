// SPDX-License-Identifier: Apache-2.0
// libkesp.so's one export: the core's score under the C name.
#include "kesp.h"

#include <cstdint>

#include "kesp_core/score.h"

extern "C" std::int32_t kesp_score() { return kesp::score(); }
