// Receive classification: every management frame any caller fetches passes
// here first, so the adapter table's picture of each local device (address,
// presence, kind, configuration block) stays current whoever reads the
// rings.
//
// Owns nothing; writes the AdapterSlot of the adapter the frame arrived on
// and raises selfFrameSeen (link/transfer.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lc {

// `frame` holds `length` received bytes; bytes past the end read as zero.
void classifyFrame(int adapter, const uint8_t* frame, size_t length);

}  // namespace lc
