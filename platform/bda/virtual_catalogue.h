// The virtual-card catalogue: "virtual_tuners.xml" in the configuration folder (or the file
// CORVEXA_VIRTUAL_TUNERS names; without either, the build's sample catalogue) lists cards and, per
// card, the multiplexes it receives:
//
//   <VirtualTuners Paced="1">
//     <Card Name="Corvexa Virtual DVB-T" CardId="901" Standards="DVB-T,DMB-TH" Inputs="Antenna">
//       <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File="dvbt.ts"
//            Strength="82" Quality="90"/>
//       <Mux Standard="DVB-S" Frequency="11778000" Polarisation="V" SymbolRate="27500"
//            Port="1" File="dvbs-v-low-p1.ts"/>
//       <Mux Standard="DVB-S" Frequency="11362000" Polarisation="H" SymbolRate="22000"
//            Position="12" File="dvbs-h-pos12.ts"/>
//     </Card>
//   </VirtualTuners>
//
// Frequencies in kHz, bandwidth in MHz, symbol rates in kSymbols/s, Modulation by BDA number,
// Polarisation H, V, L or R, Port 0-3 (absent: any), Position 1-59 (the positioner's stored
// position of the satellite; absent: wherever the dish points), Longitude in degrees east (west
// negative; the satellite is received while a positioner points the dish within
// kVirtualBeamDegrees of it, moving or not: a small dish's beam, and wide enough that a person
// watching the meters can stop the drive on it). A card's GotoMs (default 2000) is how long a
// positioner goto takes on the clock, its DegreesPerSecond (default 1.9) how fast its motor turns
// the dish while it drives; its CaptureKHz (default 250) how far from a
// terrestrial or cable multiplex's centre its demodulator still locks, and its LockMs (default 0)
// how long after a tune the lock comes, on the clock. A relative File is read from the catalogue's
// folder. A mux with an unknown standard or a missing file, and a card with no known standard,
// are skipped and logged. Paced="0" hands the streams out as fast as they are read.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cmath>
#include <string>
#include <vector>

#include "platform/bda/tune_settings.h"

struct VirtualMux {
  DeliverySystem system = DeliverySystem::None;
  uint32_t frequencyKHz = 0;
  uint32_t bandwidthMHz = 0;
  uint32_t symbolRateKs = 0;
  LONG modulation = BDA_MOD_NOT_SET;
  char polarisation = 0;  // 'H', 'V', 'L', 'R' or 0
  LONG port = -1;         // -1: reached through any port
  LONG position = -1;     // positioner's stored position of its satellite; -1: any dish angle
  double longitude = NAN;  // degrees east of the satellite a positioner turns to; NaN: none
  std::string file;       // absolute
  LONG strength = 80;
  LONG quality = 90;
};

struct VirtualCard {
  std::u16string name;
  LONG cardId = 0;
  std::vector<DeliverySystem> standards;
  std::vector<std::string> inputs;
  std::vector<VirtualMux> muxes;
  uint32_t gotoMs = 2000;  // how long the positioner takes to reach a stored position
  double degreesPerSecond = 1.9;  // how fast the positioner's drive turns the dish
  uint32_t captureKHz = 250;
  uint32_t lockMs = 0;
};

struct VirtualCatalogue {
  bool paced = true;
  std::vector<VirtualCard> cards;

  // CORVEXA_VIRTUAL_TUNERS, else <configuration folder>/virtual_tuners.xml when it is there, else
  // the sample catalogue the build made (SamplePath), else the configuration folder's path.
  static std::string DefaultPath();
  static std::string UserPath();
  // "samples/virtual_tuners.xml" beside the platform libraries' folder, or empty.
  static std::string SamplePath();
  // An absent or unreadable file gives an empty catalogue (logged when unreadable).
  static VirtualCatalogue Load(const std::string& path);
  static VirtualCatalogue LoadDefault() { return Load(DefaultPath()); }
};

// The mux a virtual card's dish and cable deliver for these settings, or null: terrestrial and
// cable by frequency (within the card's capture range) and a receivable standard (a card with DVB-T and DMB-TH finds
// either with a DVB-T tune, as dual demodulators do); satellites through a universal
// (or C-band) LNB, so the band the tone picks, the polarisation the voltage picks and the switch
// port must all be the mux's.
const VirtualMux* FindVirtualMux(const VirtualCard& card, const TuneSettings& settings);

// What the dish's DiSEqC equipment selected since the tune: band and polarisation (-1: as the tone
// and voltage of the tune say) and the positioner's resting position (-1: between positions).
struct DishSelection {
  int highBand = -1;
  int horizontal = -1;
  int position = -1;
  double angle = NAN;  // where a positioner points the dish (degrees east); NaN without one
};

// Half the width of the dish's beam: how far from a satellite's longitude it is still received.
inline constexpr double kVirtualBeamDegrees = 1.0;
const VirtualMux* FindVirtualMux(const VirtualCard& card, const TuneSettings& settings, const DishSelection& dish);

CORVEXA_EXPORT_END
