// The picture pages over the real device wrapper and control layer on scripted cards: each card's
// inputs and analog standards as a test gives them, and a traced device that answers the colour,
// record-format and time-shift queries from values the test sets and keeps what it was sent.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "player/device/control/testing/fake_control_device.h"
#include "player/data/program_collector.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_av/picture/tests/av_picture_fixture.h"

namespace av_testing {

struct AvCard {
  std::string name;
  DWORD mask = 0, mask2 = 0;
  INT standards = 0;  // the analog standards the card decodes
};

class AvCardSource : public control_testing::ScriptedSource {
 public:
  BOOL TryBuildDevice(KORVAN::DEVICE::CardInfo& card) override;
  std::vector<INT> standards;
};

// A colour property's range as the device gives it: minimum, maximum, step, default.
struct DeviceRange {
  INT minimum, maximum, step, defaultValue;
};

class AvDevice : public control_testing::TracedDevice {
 public:
  using TracedDevice::TracedDevice;
  BOOL GetColorControlRange(INT property, INT* minimum, INT* maximum, INT* step, INT* defaultValue, INT* flags) override;
  BOOL SetColorControlValues(INT property, INT value, INT flags) override;
  BOOL GetMPEG2SupportFormat(INT standard, INT* m1, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*,
                             INT*) override;
  BOOL GetTimeShiftSupportFormatEx(INT source, INT standard, INT* m1, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*,
                                   INT*, INT*, INT*) override;
  BOOL IsMultiDtvSystem(INT* multi) override;

  std::map<INT, DeviceRange> ranges;  // a property without a range fails its query
  std::vector<std::pair<INT, INT>> sent;  // (property, value) in order
  INT mpegMask = 0x7F;
  INT timeshiftMask = 0x246;
  bool multiDtv = false;
  std::vector<INT> queryArguments;  // source and standard of the last time-shift query, standard of the MPEG one
};

std::vector<AvDevice*>& AvDevices();

class AvCardsTest : public AvPageTest {
 protected:
  void TearDown() override;
  // Loads the cards through the real wrapper; device 0 becomes the current one, named "Card0".
  void LoadCards(const std::vector<AvCard>& cards);
  // The frame on device `index` with a window in `state` showing `source`, then page `page`.
  bool OpenOn(int index, int source, int state, int page, int basePage = 32);
  AvDevice& Device(int index) { return *AvDevices()[static_cast<size_t>(index)]; }
  // The staged country index, with a list folder of the test's own.
  KORVAN::PROGRAM::ProgramCollector* Collector();

  AvCardSource source_;
  KORVAN::DEVICE::DeviceCreators creators_{};
  control_testing::NoAccelerationProbe probe_;
  std::unique_ptr<KORVAN::CONTROL::CVylControl> vyl_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
};

}  // namespace av_testing
