/*
 * Updates the slot of the adapter a frame came on, ignoring adapters out of range: a
 * self-addressed frame or local device report records the address at bytes 6-11 as present, and an
 * EEPROM block reply copies the block from byte 18.
 */
#include "protocol/classify.h"

#include "link/transfer.h"
#include "protocol/frames.h"

namespace lc {

void classifyFrame(int adapter, const uint8_t* data, size_t length) {
  if (adapter < 0 || adapter >= kMaxAdapters) return;
  const FrameReader f(data, length);
  AdapterSlot& slot = adapterSlots[adapter];

  const bool selfAddressed = isSelfAddressed(data, length);
  if (selfAddressed) selfFrameSeen = 1;
  if (selfAddressed || isLocalDeviceReport(data, length)) {
    slot.localDeviceMac = f.mac(6);
    slot.localDevicePresent = 1;
    // A self-addressed NetStats frame sets the kind whatever its bit 7 says.
    if (f.type() == kTypeNetStats) slot.localDeviceKind = f.firstData() & 0x7F;
  }

  if (carriesEepromBlock(data, length)) {
    slot.configBlockValid = 1;
    f.copy(18, slot.configBlock, sizeof slot.configBlock);
  }
}

}  // namespace lc
