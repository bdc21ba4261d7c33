// The station table of the current adapter (configRecords[currentAdapter]
// .stations) and the link-quality figure folded from its rates.
//
// Free entries may lie between entries in use (ageing frees entries
// anywhere; new stations take the lowest free entry). Every walk here skips
// them, as the Network page's list and the monitor's polls do, so a gap
// never hides the stations behind it.
//
// Calls: the window hooks (Device page bar 1018 and text 1083).
#pragma once

#include <cstdint>

#include "platform/window_hooks.h"

namespace lc {

// `frame` is a received frame of at least 204 bytes (pollFrame's buffer).
void recordStation(const uint8_t* frame);
void ageStations();
void updateRates(const uint8_t* frame);
void updateLinkQuality();

// The pieces of the link-quality figure, for the window and for tests.
double meanRate();
int linkQualityPosition(double mean);
struct LinkQualityBand {
  const char* text;
  Colour colour;
};
LinkQualityBand linkQualityBand(double mean);
// The data rate in Mbps of a NetStats rate value.
double rateFromValue(uint16_t value);

}  // namespace lc
