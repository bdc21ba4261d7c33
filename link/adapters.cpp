#include "link/adapters.h"

#include <cstring>
#include <memory>

#include "link/transfer.h"

namespace lc {

AdapterSlot adapterSlots[kMaxAdapters];
int32_t adapterCount = 0;
int32_t currentAdapter = 0;

// Four classic BPF instructions, 8 bytes each (code, jt, jf, k; little-endian):
//   ldh [12]; jeq #0x887B, 0, 1; ret #0xFFFFFFFF; ret #0
const uint8_t kFrameFilterProgram[32] = {
    0x28, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,  //
    0x15, 0x00, 0x00, 0x01, 0x7B, 0x88, 0x00, 0x00,  //
    0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  //
    0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

namespace {

// Reads the adapter's own address; all zero when the driver cannot tell.
void queryHostMac(AdapterSlot& slot) {
  uint8_t address[6] = {};
  NdisRequest request{};
  request.requestType = kRequestQuery;
  request.oid = kOidCurrentAddress;
  request.buffer = address;
  request.bufferLength = 6;
  request.bytesDone = 0;
  request.bytesNeeded = 6;
  if (netpkt().W32N_MakeNdisRequest(slot.handle, request) != 0) std::memset(address, 0, 6);
  std::memcpy(slot.hostMac.data(), address, 6);
}

// Opens the adapter that `entry` names into the next free slot. Returns
// whether a slot was filled.
bool openEntry(Netpkt& driver, NetHandle entry, int index) {
  int32_t size = 0;
  const uint32_t sized = driver.enumName(entry, nullptr, &size);
  if (sized != 0 && sized != kErrorInsufficientBuffer) return false;
  if (size <= 0) return false;
  std::unique_ptr<char[]> name(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!name) return false;
  if (driver.enumName(entry, name.get(), &size) != 0 || size <= 0) return false;
  name[static_cast<size_t>(size)] = '\0';  // the driver's terminator, guaranteed
  const NetHandle handle = driver.W32N_OpenAdapterA(name.get());
  if (handle == kNoHandle) return false;
  AdapterSlot& slot = adapterSlots[index];
  slot.handle = handle;
  std::strncpy(slot.adapterName, name.get(), kAdapterNameMax);
  slot.adapterName[kAdapterNameMax] = '\0';
  return true;
}

}  // namespace

int openAdapters() {
  Netpkt& driver = netpkt();
  const NetHandle list = driver.enumStart();
  if (list == kNoHandle) return 0;

  int opened = 0;
  for (NetHandle entry = driver.enumFirst(list); entry != kNoHandle;
       entry = driver.enumNext(list)) {
    // The table holds 16 adapters; later entries are listed and released
    // but not opened, so no adapter is held that the program cannot use.
    if (opened < kMaxAdapters && openEntry(driver, entry, opened)) ++opened;
    driver.enumRelease(entry);
  }
  driver.enumEnd(list);
  adapterCount = opened;

  for (int a = 0; a < adapterCount; ++a) {
    AdapterSlot& slot = adapterSlots[a];
    queryHostMac(slot);
    for (auto& rs : receiveRings[a]) rs.packet.capacity = kFrameCapacity;
    driver.W32N_SetBPFProgram(slot.handle, kFrameFilterProgram, sizeof kFrameFilterProgram);
    setPacketFilter(a, kPacketTypePromiscuous);
    postReceives(a);
  }
  sendToggle = 0;
  return 1;
}

int setPacketFilter(int adapter, uint32_t value) {
  NdisRequest request{};
  request.requestType = kRequestSet;
  request.oid = kOidPacketFilter;
  request.buffer = &value;
  request.bufferLength = 4;
  request.bytesDone = 0;
  request.bytesNeeded = 0;
  return netpkt().W32N_MakeNdisRequest(adapterSlots[adapter].handle, request) == 0 ? 1 : 0;
}

void postReceives(int adapter) {
  const NetHandle handle = adapterSlots[adapter].handle;
  for (uint32_t s = 0; s < kRingSlots; ++s)
    netpkt().W32N_PacketRead(handle, s, receiveRings[adapter][s].packet);
}

void cancelReceives(int adapter) {
  const NetHandle handle = adapterSlots[adapter].handle;
  for (uint32_t s = 0; s < kRingSlots; ++s)
    netpkt().W32N_CancelPacketRead(handle, s, receiveRings[adapter][s].packet);
}

int closeAdapters() {
  for (int a = 0; a < adapterCount; ++a) {
    setPacketFilter(a, 0);
    cancelReceives(a);
    netpkt().W32N_CloseAdapter(adapterSlots[a].handle);
  }
  adapterCount = 0;
  return 1;
}

void resetLinkState() {
  std::memset(adapterSlots, 0, sizeof adapterSlots);
  std::memset(receiveRings, 0, sizeof receiveRings);
  std::memset(sendSlots, 0, sizeof sendSlots);
  adapterCount = 0;
  currentAdapter = 0;
  sendToggle = 0;
  selfFrameSeen = 0;
  resetRingScans();
}

}  // namespace lc
