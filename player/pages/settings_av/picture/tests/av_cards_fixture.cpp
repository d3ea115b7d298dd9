/*
 * Runs scripted cards through the real control layer and hands the tests the devices it creates.
 * LoadCards has to come first: it builds the control layer and fills AvDevices, which Device and
 * OpenOn rely on. OpenOn then points the test frame at one card and opens a page. TearDown takes
 * it all apart in reverse.
 */
#include "player/pages/settings_av/picture/tests/av_cards_fixture.h"

#include <cstdlib>

namespace av_testing {

BOOL AvCardSource::TryBuildDevice(KORVAN::DEVICE::CardInfo& card) {
  const BOOL built = ScriptedSource::TryBuildDevice(card);
  // Standards are matched to cards by index; a card beyond the end of the list keeps what the base
  // class gave it.
  const auto index = static_cast<size_t>(card.GetIndex());
  if (index < standards.size()) card.SetAnalogCaps(standards[index], 0, 0);
  return built;
}

BOOL AvDevice::GetColorControlRange(INT property, INT* minimum, INT* maximum, INT* step, INT* defaultValue, INT* flags) {
  Hit("GetColorControlRange");
  const auto it = ranges.find(property);
  // On failure the outputs are left untouched.
  if (it == ranges.end()) return 0;
  *minimum = it->second.minimum;
  *maximum = it->second.maximum;
  *step = it->second.step;
  *defaultValue = it->second.defaultValue;
  *flags = 2;
  return 1;
}

BOOL AvDevice::SetColorControlValues(INT property, INT value, INT) {
  Hit("SetColorControlValues");
  sent.emplace_back(property, value);
  return 1;
}

BOOL AvDevice::GetMPEG2SupportFormat(INT standard, INT* m1, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*,
                                     INT*) {
  Hit("GetMPEG2SupportFormat");
  // Both format queries replace this list, so its length tells which came last: one entry here,
  // two for time-shift.
  queryArguments = {standard};
  *m1 = mpegMask;
  return 1;
}

BOOL AvDevice::GetTimeShiftSupportFormatEx(INT source, INT standard, INT* m1, INT*, INT*, INT*, INT*, INT*, INT*, INT*,
                                           INT*, INT*, INT*, INT*) {
  Hit("GetTimeShiftSupportFormatEx");
  queryArguments = {source, standard};
  *m1 = timeshiftMask;
  return 1;
}

BOOL AvDevice::IsMultiDtvSystem(INT* multi) {
  Hit("IsMultiDtvSystem");
  *multi = multiDtv ? 1 : 0;
  return 1;
}

// Holds plain pointers to devices owned elsewhere. The list outlives a test, so its entries are
// valid only from LoadCards until that test's TearDown.
std::vector<AvDevice*>& AvDevices() {
  static std::vector<AvDevice*> devices;
  return devices;
}

void AvCardsTest::LoadCards(const std::vector<AvCard>& cards) {
  KORVAN::CONTROL::InstallFileSystemRoots([] { return std::vector<std::string>{}; });
  source_.cards.clear();
  source_.standards.clear();
  for (const AvCard& card : cards) {
    source_.cards.push_back({card.name, card.name, card.name, card.mask, card.mask2});
    source_.standards.push_back(card.standards);
  }
  AvDevices().clear();
  // Every creator slot gets the same function, so whichever one the control layer picks for a
  // card, the result is an AvDevice.
  for (auto& c : creators_) {
    c = [](const KORVAN::DEVICE::CardInfo& card) -> std::unique_ptr<KORVAN::DEVICE::TVDevice> {
      auto device = std::make_unique<AvDevice>(card);
      // Noted before ownership is handed over; moving the unique_ptr doesn't change the device's
      // address.
      AvDevices().push_back(device.get());
      return device;
    };
  }
  KORVAN::CONTROL::ControlOptions options;
  options.cards = &source_;
  options.creators = &creators_;
  options.probe = &probe_;
  vyl_ = std::make_unique<KORVAN::CONTROL::CVylControl>();
  ASSERT_EQ(vyl_->Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u"",
                             options),
            1);
  // Device(index) relies on one device for each card.
  ASSERT_EQ(AvDevices().size(), cards.size());
  // The main window's device set-up makes each card's key.
  for (const AvCard& card : cards) store_->CloseDeviceKey(store_->CreateDeviceKey(CString(card.name.c_str())));
}

bool AvCardsTest::OpenOn(int index, int source, int state, int page, int basePage) {
  OpenAv(basePage);
  frame_->vyl = vyl_.get();
  frame_->deviceId = index;
  frame_->inputSource = source;
  frame_->deviceName = CString(source_.cards[static_cast<size_t>(index)].display.c_str());
  // State 0 opens the page without a video window.
  if (state != 0) frame_->AddVideoWindow(state);
  return linker_->ActivatePage(page, nullptr) != FALSE;
}

KORVAN::PROGRAM::ProgramCollector* AvCardsTest::Collector() {
  // Built on the first call and shared for the rest of the test.
  if (collector_ == nullptr) {
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString(u"" SKIN_APP_FOLDER "/Native/"),
                                                                     CString((MakeFolder("lists") + u"/").c_str()));
  }
  return collector_.get();
}

void AvCardsTest::TearDown() {
  // The pages and the frame go first, because the frame holds a plain pointer to the control layer
  // released below.
  AvPageTest::TearDown();
  collector_.reset();
  // A test that never loaded cards has no control layer to shut down.
  if (vyl_ != nullptr) vyl_->Uninitialize();
  vyl_.reset();
  KORVAN::CONTROL::InstallFileSystemRoots(nullptr);
}

}  // namespace av_testing
