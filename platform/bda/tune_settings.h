// What a back end needs to tune, worked out from a tune request (or the device's properties):
// delivery system, frequency in Hz and the modulation parameters; for satellites also the LNB and
// switch, from which SatelliteRouteFor derives the intermediate frequency, tone, voltage and the
// committed DiSEqC switch message.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bda/bda_types.h"

struct ITuneRequest;

enum class DeliverySystem { None, DvbT, DvbT2, DvbC, DvbS, DvbS2, Atsc, AtscQam, Dtmb };

// "DVB-T", "DVB-T2", "DVB-C", "DVB-S", "DVB-S2", "ATSC", "ATSC-QAM", "DMB-TH"; nullopt otherwise.
std::optional<DeliverySystem> DeliverySystemFromName(const std::string& name);
const char* DeliverySystemName(DeliverySystem system);
bool IsSatellite(DeliverySystem system);
// True when a receiver of `card` can demodulate a signal of `signal` (a DVB-T2 card takes DVB-T,
// a DVB-S2 card DVB-S, an ATSC card clear QAM).
bool CanReceive(DeliverySystem card, DeliverySystem signal);

struct TuneSettings {
  DeliverySystem system = DeliverySystem::None;
  uint64_t frequencyHz = 0;  // satellites: the transponder's downlink frequency
  uint32_t bandwidthHz = 0;  // 0: the system's default
  uint32_t symbolRate = 0;   // symbols per second
  LONG modulation = BDA_MOD_NOT_SET;
  LONG innerFecRate = BDA_BCC_RATE_NOT_SET;
  LONG guard = BDA_GUARD_NOT_SET;
  LONG transmissionMode = BDA_XMIT_MODE_NOT_SET;
  LONG hierarchy = BDA_HALPHA_NOT_SET;
  LONG inversion = BDA_SPECTRAL_INVERSION_NOT_SET;
  LONG polarisation = BDA_POLARISATION_NOT_SET;
  // LNB in kHz; 0 or negative: the universal LNB (9 750 000 / 10 600 000 / 11 700 000), or a
  // C-band LNB (5 150 000) for downlinks below 5 GHz.
  LONG lnbLowKHz = -1;
  LONG lnbHighKHz = -1;
  LONG lnbSwitchKHz = -1;
  LONG switchPort = -1;  // committed DiSEqC port 0-3; -1 no switch
};

// How a satellite tune reaches the tuner.
struct SatelliteRoute {
  uint32_t intermediateKHz = 0;
  bool highBand = false;  // 22 kHz tone on
  int voltage = 13;       // 13 V vertical / right, 18 V horizontal / left
  std::vector<uint8_t> switchMessage;  // E0 10 38 Fx, empty without a switch port
};
SatelliteRoute SatelliteRouteFor(const TuneSettings& settings);

// Physical channel of the ATSC air plan to its centre frequency in Hz (2-69); 0 outside.
uint32_t AtscAirChannelHz(LONG channel);

// From a tune request and its tuning space. `deviceSystems` picks what the DVB-T locator means
// (DMB-TH on a card that has no DVB-T) and whether a QAM ATSC request is cable.
HRESULT TuneSettingsFromRequest(ITuneRequest* request, const std::vector<DeliverySystem>& deviceSystems,
                                TuneSettings* settings);

CORVEXA_EXPORT_END
