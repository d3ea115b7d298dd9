// The virtual analog cards, from the virtual-card catalogue file (VirtualCatalogue::DefaultPath)
// beside the digital cards:
//
//   <VirtualTuners>
//     <AnalogCard Name="Corvexa Virtual Analog" Standard="NTSC-M" Paced="1" CaptureKHz="250" LockMs="0">
//       <Channel Number="3" Frequency="61250" Script="ch3.txt" Tone="1000"/>
//       <Channel Number="4" Frequency=""/>                 (no frequency: no signal)
//       <Channel Number="7" Frequency="189250" Standard="PAL-B" Script="pal.txt"/>
//       <Radio Frequency="98100" Tone="440" Stereo="1" Rds="rds.txt"/>
//     </AnalogCard>
//   </VirtualTuners>
//
// Frequencies are the picture carrier (radio: the station) in kHz; Standard is one of the names
// of AnalogStandardFromName; a relative Script is read from the catalogue's folder; Tone in Hz
// (default 1000); a station's Rds script (rds_encoder.h), relative ones read from the catalogue's
// folder, makes it send RDS (a script that does not parse is logged and the station sends none). The tuner finds a carrier within CaptureKHz of it (default 250; an FM station
// within 100 kHz), its strength falling from 100 at the carrier to 0 at the edge, and reports it
// LockMs (default 0) after a tune. A channel whose script does not parse is skipped and logged. With no analog
// card in the file the built-in card (BuiltInAnalogCard) is used.
// Product (four hex digits, default a001) is the board's product id in its device paths
// ("ven_c0e5&dev_<product>"), which the card identification looks up as the board's model.
// CaptionField (1 or 2, default 1) is the line-21 field whose byte pairs the "CC" pin carries:
// 2 hands the XDS of field 2 to whatever decodes that pin (a V-Chip decoder), as boards whose
// caption pin carries the second field do.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analog/caption_script.h"
#include "platform/analog/rds_encoder.h"

struct AnalogChannel {
  LONG number = 0;
  uint32_t frequencyKHz = 0;  // 0: nothing airs here
  LONG standard = 0;          // AnalogVideoStandard bit; 0: the card's
  double toneHz = 1000;
  std::shared_ptr<const CaptionScript> script;  // null: no captions
};

struct AnalogRadioStation {
  uint32_t frequencyKHz = 0;
  double toneHz = 440;
  bool stereo = true;
  std::shared_ptr<const RdsEncoder> rds;  // null: the station sends no RDS
};

// How far from an FM station the tuner still hears it.
inline constexpr uint32_t kFmCaptureKHz = 100;

struct AnalogCard {
  std::u16string name;
  LONG standard = 0x1;  // AnalogVideo_NTSC_M
  bool paced = true;
  std::vector<AnalogChannel> channels;
  std::vector<AnalogRadioStation> radio;
  uint32_t captureKHz = 250;
  uint32_t lockMs = 0;
  std::string product = "a001";  // lower-case hex
  int captionField = 1;

  // "ven_c0e5&dev_<product>": the board's ids as its device paths carry them.
  std::string VendorProduct() const { return "ven_c0e5&dev_" + product; }

  // The channel whose carrier lies within the capture range (the nearest), or null.
  const AnalogChannel* ChannelAt(uint32_t frequencyKHz) const;
  const AnalogRadioStation* StationAt(uint32_t frequencyKHz) const;
  const AnalogChannel* Channel(LONG number) const;
};

// "NTSC-M", "NTSC-M-J", "PAL-B", "PAL-D", "PAL-G", "PAL-I", "PAL-M", "PAL-N", "SECAM-L" ... as
// their AnalogVideoStandard bits.
// Signal strength 0-100 at `offsetKHz` from a carrier: 100 on it, falling to 0 at `captureKHz`.
LONG StrengthAtOffset(uint32_t offsetKHz, uint32_t captureKHz);

std::optional<LONG> AnalogStandardFromName(const std::string& name);

std::vector<AnalogCard> LoadAnalogCards(const std::string& path);
// The cards of the default catalogue, else the built-in card.
std::vector<AnalogCard> DefaultAnalogCards();
// NTSC channels 2-6 (5 has no signal), each with a caption script; FM 98.1 MHz with RDS.
AnalogCard BuiltInAnalogCard();

CORVEXA_EXPORT_END
