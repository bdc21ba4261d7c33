// The adapter table: every network adapter the packet driver lists and can
// open, in the order it delivered them, with what the program knows about
// the local powerline device behind it.
//
// Owns: adapterSlots, adapterCount, currentAdapter, the frame filter program
// and the open/close sequences. Calls: Netpkt (platform), postReceives and
// cancelReceives of the receive rings (link/transfer.h).
#pragma once

#include <cstdint>

#include "platform/mac.h"
#include "platform/netpkt.h"

namespace lc {

inline constexpr int kMaxAdapters = 16;
inline constexpr int kAdapterNameMax = 100;  // characters, without the NUL

struct AdapterSlot {
  NetHandle handle;    // written by openAdapters
  MacAddress hostMac;  // the adapter's own address; all zero when the query failed
  uint8_t missCount;   // consecutive unanswered discovery passes
  char adapterName[kAdapterNameMax + 1];
  int32_t localDevicePresent;  // 1 while a local device is known behind the adapter
  int32_t localDeviceKind;     // low 7 bits of the first data byte of its NetStats reply
  int32_t configBlockValid;    // 1 once a ConfigBlockMsg reply of block source 1 arrived
  MacAddress localDeviceMac;   // all zero until first learned
  uint8_t configBlock[50];     // block of the last such reply
};

// Program-wide, all zero at start. openAdapters writes only handle,
// adapterName and hostMac; closeAdapters clears no field, so what was
// learned about a local device survives a close and reopen.
extern AdapterSlot adapterSlots[kMaxAdapters];
extern int32_t adapterCount;
extern int32_t currentAdapter;

// The frame filter: accept ethertype 0x887B, drop everything else.
// Installed unchanged on every adapter.
extern const uint8_t kFrameFilterProgram[32];

// 0 when the enumeration cannot start (nothing opened); else 1, also when
// no adapter could be opened. Opens at most kMaxAdapters adapters: further
// entries are released unopened. Names over kAdapterNameMax characters are
// opened by their full name and kept cut to kAdapterNameMax characters.
int openAdapters();
// Always 1. Safe to call when nothing is open.
int closeAdapters();
// 1 when the driver accepted the request.
int setPacketFilter(int adapter, uint32_t value);
void postReceives(int adapter);
void cancelReceives(int adapter);

// Puts the adapter table, rings and send slots back to their start state
// (tests only; the program never needs it).
void resetLinkState();

}  // namespace lc
