// The device key's defaults as one table (which card gets the value, what the value is) and
// the HD record blocks derived from their standard-definition ones.
#pragma once

#include <span>

#include "player/base/vyl_configure.h"

namespace KORVAN::DEVICE {
class CardInfo;
}

struct DeviceKeyDefault {
  enum class When : uint8_t {
    kAlways, kVideoInputs, kAnalogTv, kSVideo, kComposite, kComponent, kHdmi, kAtsc, kDvbtAndDmbth, kDigital
  };
  enum class Value : uint8_t {
    kFixed,              // `number`
    kCountry,            // the running country code
    kNtscFlag,           // 1 for a 60 Hz first standard of the country
    kFirstVideoInput,    // analog TV 1, S-Video 3, composite 2, component 11, HDMI 12, D-Sub 13
    kAnalogSourceType,   // 1 when the country's default video input is 1
    kDefOverscan,        // the machine's DefOverscan, 10 when missing
    kExternalFormat,     // the country's standard, or the decoder's when the card lacks it
    kDigitalSourceType,  // 5 DVB-T, 6 DVB-S, 7 DVB-C, 8 ATSC, 10 DMB-TH (DMB-TH first in 86 and 852)
  };
  VylSettingId id;
  When when;
  Value value;
  DWORD number;
};

std::span<const DeviceKeyDefault> DeviceKeyDefaults();
bool DeviceKeyDefaultApplies(DeviceKeyDefault::When when, const KORVAN::DEVICE::CardInfo& card);
// 5, 6, 7, 8 or 10 by the first digital system of the card; 0 for a card with none.
int DigitalSourceTypeOf(const KORVAN::DEVICE::CardInfo& card);
int FirstVideoInputOf(const KORVAN::DEVICE::CardInfo& card);

struct HdFormatDerivation {
  const char16_t* name;
  const char16_t* base;
  bool fullHd;  // width 1920, height 1080, video bit rate 30000
};
std::span<const HdFormatDerivation> HdFormatDerivations();
// Each HD block written when it is missing (or not 1080 bytes) and its base block is there.
void DeriveHdFormatBlocks();
