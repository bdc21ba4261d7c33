/*
 * Emulates the packet driver over a table of adapters that tests fill and inspect. Enumeration
 * hands out entry handles that map to adapter indexes, and opening an adapter gives it a handle
 * that byHandle searches for on every call. A send is recorded on its adapter and passed to the
 * wire. A frame from receive() either arrives at once or waits in a queue sorted by due time.
 * Queued frames are delivered whenever the program sends, polls or asks for a completion count.
 * Each arrival passes the packet filter and the BPF program, then fills the oldest posted read or
 * is counted as dropped.
 */
#include "platform/emu_netpkt.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace lc {

size_t EmuNetpkt::addAdapter(std::string name, const MacAddress& mac) {
  EmuAdapter a;
  a.name = std::move(name);
  a.mac = mac;
  adapters_.push_back(std::move(a));
  // Each watch starts with no handle and points at the shared delayed-frame word with mask 1, so
  // it shows an arrival exactly while queued frames wait.
  watches_.push_back(CompletionWatch{kNoHandle, nullptr, &delayedWord_, 1});
  // The table may have moved: the watches follow the counts.
  for (size_t i = 0; i < adapters_.size(); ++i) watches_[i].completions = &adapters_[i].completions;
  return adapters_.size() - 1;
}

NetHandle EmuNetpkt::enumStart() {
  if (failEnumeration) return kNoHandle;
  // There is only one list handle, 1, so starting a second enumeration resets the cursor the first
  // one uses; lists_ counts starts not yet ended.
  ++lists_;
  cursor_ = 0;
  return 1;
}

NetHandle EmuNetpkt::enumFirst(NetHandle list) {
  if (list != 1) return kNoHandle;
  cursor_ = 0;
  return enumNext(list);
}

NetHandle EmuNetpkt::enumNext(NetHandle list) {
  if (list != 1 || cursor_ >= adapters_.size()) return kNoHandle;
  // An unplugged adapter is not listed.
  while (cursor_ < adapters_.size() && !adapters_[cursor_].present) ++cursor_;
  if (cursor_ >= adapters_.size()) return kNoHandle;
  // Entry handles count up from 1000 and are never reused, and entries_ keeps each one until it is
  // released.
  const NetHandle entry = nextEntry_++;
  entries_[entry] = cursor_++;
  return entry;
}

uint32_t EmuNetpkt::enumName(NetHandle entry, char* buffer, int32_t* size) {
  auto it = entries_.find(entry);
  if (it == entries_.end() || size == nullptr) return 87;  // invalid parameter
  const EmuAdapter& a = adapters_[it->second];
  if (a.nameQueryError != 0) return a.nameQueryError;
  const auto needed = static_cast<int32_t>(a.name.size() + 1);
  // A null buffer with *size 0 is the size query, and it returns the adapter's nameSizeResult
  // fault. Any other short buffer returns kErrorInsufficientBuffer. For "eth0" both report 5.
  if (buffer == nullptr || *size < needed) {
    const bool sizeQuery = buffer == nullptr && *size == 0;
    *size = needed;
    return sizeQuery ? a.nameSizeResult : kErrorInsufficientBuffer;
  }
  std::memcpy(buffer, a.name.c_str(), a.name.size() + 1);
  *size = needed;
  return 0;
}

void EmuNetpkt::enumRelease(NetHandle entry) {
  entries_.erase(entry);
}

void EmuNetpkt::enumEnd(NetHandle list) {
  if (list == 1 && lists_ > 0) --lists_;
}

NetHandle EmuNetpkt::W32N_OpenAdapterA(const char* name) {
  for (auto& a : adapters_) {
    if (a.name != name) continue;
    // A matching but unplugged or faulted adapter stops the search, so a later adapter with the
    // same name is never opened.
    if (a.failOpen || !a.present) return kNoHandle;
    // Reopening gives a fresh handle and clears the filter, the program and the posted reads, so
    // frames are dropped until the program sets them up again.
    a.handle = nextHandle_++;
    a.packetFilter = 0;
    a.filterProgram.clear();
    a.posted.clear();
    ++a.opens;
    return a.handle;
  }
  return kNoHandle;
}

EmuAdapter* EmuNetpkt::byHandle(NetHandle handle) {
  if (handle == kNoHandle) return nullptr;
  for (auto& a : adapters_)
    if (a.handle == handle) return &a;
  return nullptr;
}

void EmuNetpkt::W32N_CloseAdapter(NetHandle handle) {
  EmuAdapter* a = byHandle(handle);
  if (a == nullptr) return;
  // Reads still posted end as cancelled, and the watch loses its handle so the program stops
  // trusting it.
  for (auto& p : a->posted) p.record->status = kStatusCancelled;
  a->posted.clear();
  a->handle = kNoHandle;
  a->packetFilter = 0;
  ++a->closes;
  watches_[static_cast<size_t>(a - adapters_.data())].handle = kNoHandle;
}

uint32_t EmuNetpkt::W32N_MakeNdisRequest(NetHandle handle, NdisRequest& request) {
  EmuAdapter* a = byHandle(handle);
  if (a == nullptr || request.buffer == nullptr) return 1;
  // Only two requests are served: the address query, which needs at least 6 bytes, and the filter
  // set, which needs exactly 4. Anything else returns 1.
  if (request.requestType == kRequestQuery && request.oid == kOidCurrentAddress &&
      request.bufferLength >= 6) {
    if (a->failAddressQuery) return 1;
    std::memcpy(request.buffer, a->mac.data(), 6);
    request.bytesDone = 6;
    return 0;
  }
  if (request.requestType == kRequestSet && request.oid == kOidPacketFilter &&
      request.bufferLength == 4) {
    std::memcpy(&a->packetFilter, request.buffer, 4);
    return 0;
  }
  return 1;
}

int EmuNetpkt::W32N_SetBPFProgram(NetHandle handle, const uint8_t* program, uint32_t length) {
  EmuAdapter* a = byHandle(handle);
  // A length of 0 passes this check and leaves an empty program, and arrive() then runs no filter
  // program at all.
  if (a == nullptr || program == nullptr || length % sizeof(BpfInstruction) != 0) return 0;
  a->filterProgram.resize(length / sizeof(BpfInstruction));
  std::memcpy(a->filterProgram.data(), program, length);
  return 1;
}

int EmuNetpkt::W32N_PacketSend(NetHandle handle, const uint8_t* frame, uint32_t length,
                               uint32_t* bytesSent, SendOverlapped& overlapped) {
  // Frames already due arrive before this send reaches the wire, so they come in ahead of any
  // answer the wire gives.
  deliverDue();
  EmuAdapter* a = byHandle(handle);
  if (a == nullptr || !a->present || a->sendMode == SendMode::Refuse) return 0;
  a->sent.emplace_back(frame, frame + length);
  if (a->sendMode == SendMode::Complete) {
    overlapped.pending = 0;
    if (bytesSent != nullptr) *bytesSent = length;
  } else {
    // NeverComplete leaves pending at 1, and waitForSend then reports a timeout.
    overlapped.pending = a->sendMode == SendMode::WaitFails ? 2 : 1;
  }
  // The wire may answer from inside this call through receive(), and the frame is already in
  // `sent` by then.
  if (wire_ != nullptr)
    wire_->onFrameSent(static_cast<size_t>(a - adapters_.data()), frame, length);
  return 1;
}

WaitResult EmuNetpkt::waitForSend(SendOverlapped& overlapped, uint32_t ms) {
  if (overlapped.pending == 0) return WaitResult::Completed;
  if (overlapped.pending == 2) return WaitResult::Failed;  // a WaitFails send
  // Sleeping on the program's clock moves a VirtualClock on by ms, so a wait that never completes
  // still ends.
  sleepMs(ms);
  return WaitResult::TimedOut;
}

int EmuNetpkt::W32N_PacketRead(NetHandle handle, uint32_t slot, PacketRecord& record) {
  EmuAdapter* a = byHandle(handle);
  if (a == nullptr) return 0;
  // Posting a record again takes out its earlier post first, so a record is queued at most once
  // and keeps a single place in the order.
  std::erase_if(a->posted, [&](const EmuAdapter::Posted& p) { return p.record == &record; });
  record.status = kStatusPending;
  a->posted.push_back({slot, &record});
  return 1;
}

int EmuNetpkt::W32N_CancelPacketRead(NetHandle handle, uint32_t, PacketRecord& record) {
  EmuAdapter* a = byHandle(handle);
  if (a == nullptr) return 0;
  // A record is posted at most once (W32N_PacketRead takes it out first), so
  // the search stops at the match: closing cancels in posting order, and
  // each cancel then finds its read at the front.
  const auto it = std::find_if(a->posted.begin(), a->posted.end(),
                               [&](const EmuAdapter::Posted& p) { return p.record == &record; });
  if (it != a->posted.end()) {
    a->posted.erase(it);
    record.status = kStatusCancelled;
  }
  return 1;
}

void EmuNetpkt::pollRead(NetHandle, uint32_t, PacketRecord&) {
  // The emulated driver stores frames straight into the posted records, as
  // the real one does; polling only lets delayed frames arrive.
  if (!delayed_.empty()) deliverDue();
}

uint64_t EmuNetpkt::completionCount(NetHandle handle) {
  // Due frames are delivered first, so the count already includes reads they complete.
  if (!delayed_.empty()) deliverDue();
  const EmuAdapter* a = byHandle(handle);
  return a == nullptr ? kCompletionsUnknown : a->completions;
}

const CompletionWatch* EmuNetpkt::completionWatch(NetHandle handle) {
  const EmuAdapter* a = byHandle(handle);
  if (a == nullptr) return nullptr;
  CompletionWatch& w = watches_[static_cast<size_t>(a - adapters_.data())];
  // The watch takes the handle on each call. Closing the adapter sets it back to kNoHandle.
  w.handle = handle;
  return &w;
}

void EmuNetpkt::receive(size_t index, const uint8_t* frame, size_t length, uint32_t delayMs) {
  if (index >= adapters_.size()) return;
  if (delayMs == 0) {
    deliverDue();
    arrive(index, frame, length);
    return;
  }
  // Ties on due time are broken by the receive order. Two frames received at tick 1000 with delay
  // 5 are both due at 1005 and arrive in the order they were given.
  Delayed d{clock().peek() + delayMs, delayedOrder_++, index, Frame(frame, frame + length)};
  auto pos =
      std::upper_bound(delayed_.begin(), delayed_.end(), d, [](const Delayed& x, const Delayed& y) {
        return x.due != y.due ? x.due < y.due : x.order < y.order;
      });
  delayed_.insert(pos, std::move(d));
  // A nonzero word makes every watch report an arrival, so the program asks the driver and the
  // queue gets drained.
  delayedWaiting_ = 1;
}

void EmuNetpkt::deliverDue() {
  const uint32_t now = clock().peek();
  size_t n = 0;
  while (n < delayed_.size() && delayed_[n].due <= now) ++n;
  if (n == 0) return;
  std::vector<Delayed> due(std::make_move_iterator(delayed_.begin()),
                           std::make_move_iterator(delayed_.begin() + static_cast<long>(n)));
  delayed_.erase(delayed_.begin(), delayed_.begin() + static_cast<long>(n));
  // The queue and the waiting word are updated before any frame arrives, so the watches are
  // already current when reads complete.
  delayedWaiting_ = delayed_.empty() ? 0 : 1;
  for (auto& d : due) arrive(d.index, d.frame.data(), d.frame.size());
}

void EmuNetpkt::arrive(size_t index, const uint8_t* frame, size_t length) {
  EmuAdapter& a = adapters_[index];
  // A frame on a closed or unplugged adapter vanishes without being counted as filtered or
  // dropped.
  if (a.handle == kNoHandle || !a.present) return;
  if (a.packetFilter == 0) {
    ++a.filtered;
    return;
  }
  if (!a.filterProgram.empty()) {
    const uint32_t accept = runBpf(a.filterProgram.data(), a.filterProgram.size(), frame, length);
    if (accept == 0) {
      ++a.filtered;
      return;
    }
    // A nonzero filter result caps the frame. An accept of 64 on a 100-byte frame stores 64 bytes.
    length = std::min<size_t>(length, accept);
  }
  if (a.posted.empty()) {
    ++a.dropped;
    return;
  }
  PacketRecord& r = *a.posted.front().record;
  a.posted.pop_front();
  // A capacity of 0 counts as kFrameCapacity, and the copy never exceeds kFrameCapacity. A
  // 1600-byte frame stores 1500 bytes.
  const size_t n = std::min<size_t>(length, r.capacity ? r.capacity : kFrameCapacity);
  std::memcpy(r.frameData, frame, std::min<size_t>(n, kFrameCapacity));
  r.frameLength = static_cast<uint32_t>(std::min<size_t>(n, kFrameCapacity));
  r.status = 0;
  ++a.completions;
}

}  // namespace lc
