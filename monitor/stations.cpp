#include "monitor/stations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "link/adapters.h"
#include "store/config.h"

namespace lc {

namespace {

StationEntry* currentStations() {
  return configRecords[currentAdapter].stations;
}

bool sameMac(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, 6) == 0;
}

// NetStats reply: 15 station entries of 12 bytes from frame byte 24; in each,
// bytes 0-5 a station address and bytes 6-7 its rate value, low byte first.
constexpr int kNetStatsEntries = 15;
constexpr int kNetStatsFirstEntry = 24;
constexpr int kNetStatsEntrySize = 12;

const uint8_t* netStatsEntry(const uint8_t* frame, int k) {
  return frame + kNetStatsFirstEntry + kNetStatsEntrySize * k;
}

}  // namespace

void recordStation(const uint8_t* frame) {
  const uint8_t* source = frame + 6;
  if (sameMac(source, adapterSlots[currentAdapter].localDeviceMac.data())) return;
  StationEntry* stations = currentStations();
  for (int i = 0; i < kStationCount; ++i) {
    if (stations[i].inUse && sameMac(stations[i].mac.data(), source)) {
      ++stations[i].seenCount;
      return;
    }
  }
  for (int i = 0; i < kStationCount; ++i) {
    if (!stations[i].inUse) {
      // rate and seenCount stay as the entry holds them: the first reply of
      // a new station is not counted as a sighting.
      std::memcpy(stations[i].mac.data(), source, 6);
      stations[i].inUse = 1;
      return;
    }
  }
}

void ageStations() {
  StationEntry* stations = currentStations();
  for (int i = 0; i < kStationCount; ++i) {
    StationEntry& s = stations[i];
    if (!s.inUse) continue;
    if (s.seenCount == 0) {
      s.inUse = 0;
      s.rate = 0.0;
    } else {
      s.seenCount = 0;
    }
  }
}

double rateFromValue(uint16_t value) {
  // Left to right in double precision, as the devices' figures are scaled.
  return static_cast<double>(value) * 0.023809523809523808 * 1.1434511434511434 -
         0.12978912978912938;
}

void updateRates(const uint8_t* frame) {
  StationEntry* stations = currentStations();
  for (int i = 0; i < kStationCount; ++i) {
    StationEntry& s = stations[i];
    if (!s.inUse) continue;
    const uint8_t* match = nullptr;
    for (int k = 0; k < kNetStatsEntries && match == nullptr; ++k)
      if (sameMac(netStatsEntry(frame, k), s.mac.data())) match = netStatsEntry(frame, k);
    // The device may list a station with bit 0 of its first byte set.
    for (int k = 0; k < kNetStatsEntries && match == nullptr; ++k) {
      const uint8_t* e = netStatsEntry(frame, k);
      if (e[0] == (s.mac[0] | 0x01) && std::memcmp(e + 1, s.mac.data() + 1, 5) == 0) match = e;
    }
    if (match != nullptr) s.rate = rateFromValue(static_cast<uint16_t>(match[6] | match[7] << 8));
  }
}

double meanRate() {
  const StationEntry* stations = currentStations();
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < kStationCount; ++i) {
    if (stations[i].inUse && stations[i].rate != 0.0) {
      sum += stations[i].rate;
      ++count;
    }
  }
  return sum == 0.0 ? 0.0 : sum / count;
}

int linkQualityPosition(double mean) {
  if (!(mean > 0.0)) return 3;
  const double x = mean * 0.0809192425958893;
  const double y = 0.8810417437578193 * (std::log10(x) + 1.13502);
  return static_cast<int>(100.0 * std::max(x, y));
}

LinkQualityBand linkQualityBand(double mean) {
  if (mean < 0.905) return {"Link Quality: Poor", rgb(230, 0, 0)};
  if (mean <= 2.5) return {"Link Quality: Fair", rgb(230, 230, 0)};
  return {"Link Quality: Excellent", rgb(0, 230, 0)};
}

void updateLinkQuality() {
  WindowHooks& window = windowHooks();
  if (!window.devicePageExists()) return;
  const double mean = meanRate();
  window.setDeviceProgress(linkQualityPosition(mean));
  const LinkQualityBand band = linkQualityBand(mean);
  window.setDeviceBarColour(band.colour);
  window.setDeviceText(band.text);
}

}  // namespace lc
