// The colour pages (45, 127, 55) over the real device wrapper on scripted cards: ranges and
// values at the device, the bounds and typed values, the stored set per renderer, the set put
// back on leaving, the save question, and the input each page makes sure of.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/win32/utf.h"
#include "player/pages/settings_av/picture/cfg_color_page.h"
#include "player/pages/settings_av/picture/tests/av_cards_fixture.h"

namespace av_testing {
namespace colour_pages_test {
namespace {

using settings_testing::Words;

constexpr DWORD kDvbtCard = 1u << 4;
constexpr DWORD kAnalogCard = 1u << 0 | 1u << 3;
constexpr const char16_t* kKey = u"Device\\Card0";

class ColourPagesTest : public AvCardsTest {
 protected:
  // A DVB-T card whose sharpness has no range; hue runs from -180 to 180.
  CSettingDtvCfgColorPage* OpenDigital(int renderMode = 0) {
    LoadCards({{"Card0", kDvbtCard}});
    Device(0).ranges = {{0, {0, 255, 5, 128}}, {1, {0, 255, 1, 100}}, {2, {-180, 180, 1, 0}}, {3, {0, 255, 1, 64}}};
    if (!OpenOnPage(55, renderMode)) return nullptr;
    return ActiveAs<CSettingDtvCfgColorPage>();
  }
  bool OpenOnPage(int page, int renderMode) {
    OpenAv(32);
    frame_->renderMode = renderMode;
    frame_->vyl = vyl_.get();
    frame_->deviceId = 0;
    frame_->inputSource = page == 55 ? 5 : 1;
    frame_->deviceName = u"Card0";
    frame_->AddVideoWindow(2);
    return linker_->ActivatePage(page, nullptr) != FALSE;
  }
  // The last five values the device was sent, in property order.
  std::vector<INT> LastSet() {
    const auto& sent = Device(0).sent;
    std::vector<INT> values(5, -9999);
    for (size_t i = sent.size() >= 5 ? sent.size() - 5 : 0; i < sent.size(); ++i) {
      values[static_cast<size_t>(sent[i].first)] = sent[i].second;
    }
    return values;
  }
  CString Range(int low, int high) {
    CString text;
    text.Format(CString(String(1008).c_str()).GetString(), low, high);
    return text;
  }
};

TEST_F(ColourPagesTest, AFirstVisitShowsTheDeviceDefaultsWithTheControlsOff) {
  CSettingDtvCfgColorPage* page = OpenDigital();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->HasStoredValues());
  EXPECT_EQ(page->GetSupportedMask(), 0xFu);
  EXPECT_EQ(Text(3326), u"128");
  EXPECT_EQ(Text(3328), u"0");
  EXPECT_FALSE(Checked(3568));
  for (int id : {3326, 3331, 3336, 3330, 3335, 3340}) EXPECT_FALSE(Enabled(id)) << id;
  // Every value goes to the device on entry, the unsupported one too (its zero default).
  EXPECT_EQ(LastSet(), (std::vector<INT>{128, 100, 0, 64, 0}));
  Check(3568, true);
  Click(3568);
  for (int id : {3326, 3331, 3336, 3329}) EXPECT_TRUE(Enabled(id)) << id;
  // Sharpness has no range: it stays off.
  for (int id : {3330, 3335, 3340}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(ColourPagesTest, StepsAndTypedValuesStayWithinTheRange) {
  CSettingDtvCfgColorPage* page = OpenDigital();
  ASSERT_NE(page, nullptr);
  Check(3568, true);
  Click(3568);
  struct Case {
    int control;  // a button, or the edit box with `typed`
    const char16_t* typed;
    INT value;      // brightness (or hue for 3328) after it
    bool message;
    const char* what;
  };
  static constexpr Case kCases[] = {
      {3326, u"252", 252, false, "typed inside"},   {3331, nullptr, 255, false, "plus to the bound"},
      {3331, nullptr, 255, true, "plus at the bound"}, {3326, u"3", 3, false, "typed near the floor"},
      {3336, nullptr, 0, false, "minus to the bound"}, {3336, nullptr, 0, true, "minus at the bound"},
      {3326, u"999", 0, true, "typed above the range"}, {3326, u"abc", 0, false, "letters read as 0"},
      {3326, u"40x", 40, false, "leading digits"},   {3328, u"-5", -5, false, "negative hue"},
      {3328, u"-181", -5, true, "hue below the range"},
  };
  for (const Case& c : kCases) {
    const size_t boxes = frame_->boxes.size();
    const size_t sent = Device(0).sent.size();
    if (c.typed != nullptr) {
      Type(c.control, c.typed);
    } else {
      Click(c.control);
    }
    const int property = c.control == 3328 ? 2 : 0;
    EXPECT_EQ(page->GetValues()[static_cast<size_t>(property)], c.value) << c.what;
    ASSERT_EQ(frame_->boxes.size(), boxes + (c.message ? 1 : 0)) << c.what;
    if (c.message) {
      const ColorRange& range = page->GetRange(property);
      EXPECT_EQ(frame_->boxes.back().text, Range(range.minimum, range.maximum).GetString()) << c.what;
      EXPECT_EQ(frame_->boxes.back().caption, String(203 + property)) << c.what;
      EXPECT_EQ(CWnd::GetFocus(), Ctrl(3326 + 2 * (property / 2))) << c.what;
    }
    if (c.typed != nullptr && c.message) {
      // A refused value shows the default and never reaches the device.
      EXPECT_EQ(Text(c.control), Utf8ToUtf16(std::to_string(page->GetRange(property).defaultValue))) << c.what;
      const INT refused = std::stoi(Utf16ToUtf8(c.typed));
      for (size_t i = sent; i < Device(0).sent.size(); ++i) {
        EXPECT_NE(Device(0).sent[i], std::make_pair(property, refused)) << c.what;
      }
    } else if (!c.message) {
      ASSERT_GT(Device(0).sent.size(), sent) << c.what;
      EXPECT_EQ(Device(0).sent.back(), std::make_pair(property, c.value)) << c.what;
    }
  }
}

TEST_F(ColourPagesTest, EachRendererModeKeepsItsOwnSet) {
  struct Case {
    int mode;
    const char16_t* digital;
    const char16_t* analog;
  };
  static constexpr Case kCases[] = {{0, u"DigitalColorVMR", u"AnalogColorVMR"}, {1, u"DigitalColor", u"AnalogColor"},
                                    {2, u"DigitalColorVMR", u"AnalogColorVMR"}, {3, u"DigitalColorVMR", u"AnalogColorVMR"},
                                    {4, u"DigitalColorEVR", u"AnalogColorEVR"}};
  for (const Case& c : kCases) {
    EXPECT_EQ(std::u16string(ColorSetValueName(true, c.mode)), c.digital) << c.mode;
    EXPECT_EQ(std::u16string(ColorSetValueName(false, c.mode)), c.analog) << c.mode;
    ASSERT_NE(OpenDigital(c.mode), nullptr) << c.mode;
    Check(3568, true);
    Click(3568);
    Click(3331);  // brightness 128 + 5
    Click(3319);
    DWORD type = 0;
    EXPECT_EQ(RawValue(kKey, c.digital, &type), Words({133, 100, 0, 64, 0})) << c.mode;
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(RawValue(kKey, u"GlobalDigitalColor"), (std::vector<unsigned char>{1}));
    for (const char16_t* other : {u"DigitalColor", u"DigitalColorVMR", u"DigitalColorEVR"}) {
      if (std::u16string(other) != c.digital) {
        EXPECT_FALSE(HasValue(kKey, other)) << c.mode;
      }
    }
    // The global set is on: tuning keeps it instead of each channel's own colours.
    EXPECT_FALSE(vyl_->ApplyProgramColor());
    TearDown();
    SetUp();
  }
}

TEST_F(ColourPagesTest, LeavingPutsTheStoredSetBackAndABadSetReadsAsMissing) {
  SetRawBinary(kKey, u"DigitalColorVMR", Words({10, 20, 30, 40, 50}));
  SetRawBinary(kKey, u"GlobalDigitalColor", {1});
  ASSERT_EQ(store_->SetActiveDevicePnpID(CString(u"Card0")), ERROR_SUCCESS);
  CSettingDtvCfgColorPage* page = OpenDigital();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->HasStoredValues());
  EXPECT_EQ(LastSet(), (std::vector<INT>{10, 20, 30, 40, 50}));
  EXPECT_TRUE(Enabled(3326));
  Click(3331);
  Click(3337);
  EXPECT_EQ(Device(0).sent.back(), std::make_pair(1, 19));
  Click(3320);  // Cancel
  EXPECT_EQ(LastSet(), (std::vector<INT>{10, 20, 30, 40, 50}));
  EXPECT_EQ(RawValue(kKey, u"DigitalColorVMR"), Words({10, 20, 30, 40, 50}));

  // A set of 16 bytes, and a flag of 4, are no stored values: the defaults show.
  SetRawBinary(kKey, u"DigitalColorVMR", Words({10, 20, 30, 40}));
  SetRawBinary(kKey, u"GlobalDigitalColor", {1, 0, 0, 0});
  ASSERT_TRUE(linker_->ActivatePage(55, nullptr));
  page = ActiveAs<CSettingDtvCfgColorPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->HasStoredValues());
  EXPECT_EQ(Text(3326), u"128");
  // Nothing stored to go back to: the values shown on entry are sent again.
  Click(3331);
  Click(3320);
  EXPECT_EQ(LastSet(), (std::vector<INT>{128, 100, 0, 64, 0}));
}

TEST_F(ColourPagesTest, SaveAsksOnlyAfterAChange) {
  SetRawBinary(kKey, u"DigitalColorVMR", Words({10, 20, 30, 40, 50}));
  SetRawBinary(kKey, u"GlobalDigitalColor", {1});
  CSettingDtvCfgColorPage* page = OpenDigital();
  ASSERT_NE(page, nullptr);
  page->Save();
  EXPECT_TRUE(frame_->boxes.empty());
  Click(3331);
  frame_->answer = IDCANCEL;
  page->Save();
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(1047));
  EXPECT_EQ(frame_->boxes[0].caption, String(528));
  EXPECT_EQ(RawValue(kKey, u"DigitalColorVMR"), Words({10, 20, 30, 40, 50}));
  frame_->answer = IDOK;
  page->Save();
  EXPECT_EQ(RawValue(kKey, u"DigitalColorVMR"), Words({15, 20, 30, 40, 50}));
  // A switch of the global box alone counts as a change too.
  Check(3568, false);
  Click(3568);
  page->Save();
  EXPECT_EQ(RawValue(kKey, u"GlobalDigitalColor"), (std::vector<unsigned char>{0}));
  EXPECT_TRUE(vyl_->ApplyProgramColor());
}

TEST_F(ColourPagesTest, EachPageMakesSureOfAFittingInput) {
  struct Case {
    int page;
    DWORD mask, mask2;
    int source;       // the current window's input
    const char* call; // the switch asked for, "" for none
    bool opens;
  };
  static constexpr Case kCases[] = {
      {127, 0, 1, 1, "ChangeInputSource 12 1", true},          // HDMI without component
      {127, 1u << 29, 1, 1, "ChangeInputSource 11 1", true},   // component first
      {127, kAnalogCard, 0, 1, "", false},                     // neither: the page does not open
      {127, 0, 1, 12, "", true},                               // HDMI running already
      {45, kAnalogCard, 0, 5, "ChangeInputSource 1 1", true},  // from digital to analog TV
      {45, 1u << 3, 0, 11, "ChangeInputSource 2 1", true},     // from component to composite
      {45, kAnalogCard, 0, 2, "", true},                       // composite running already
      {55, kDvbtCard, 0, 1, "ChangeInputSource 5 1", true},
      {55, 1u << 7, 0, 3, "ChangeInputSource 8 1", true},
      {55, kAnalogCard, 0, 1, "", false},
  };
  for (const Case& c : kCases) {
    LoadCards({{"Card0", c.mask, c.mask2}});
    Device(0).ranges = {{0, {0, 255, 1, 128}}};
    OpenAv(32);
    frame_->vyl = vyl_.get();
    frame_->deviceId = 0;
    frame_->inputSource = c.source;
    frame_->deviceName = u"Card0";
    frame_->AddVideoWindow(2);
    const bool opened = linker_->ActivatePage(c.page, nullptr) != FALSE;
    const std::string name = std::to_string(c.page) + " from " + std::to_string(c.source);
    EXPECT_EQ(opened, c.opens) << name;
    const auto switched = std::find_if(frame_->calls.begin(), frame_->calls.end(),
                                       [](const std::string& call) { return call.rfind("ChangeInputSource", 0) == 0; });
    if (*c.call == 0) {
      EXPECT_EQ(switched, frame_->calls.end()) << name;
    } else {
      ASSERT_NE(switched, frame_->calls.end()) << name;
      EXPECT_EQ(switched->rfind(c.call, 0), 0u) << name << ": " << *switched;
    }
    if (opened && c.page == 127) {
      EXPECT_TRUE(ActiveAs<CSettingAtvCfgColorPage>()->IsHd()) << name;
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace colour_pages_test
}  // namespace av_testing
