// The choice pages (42 analog, 49 digital, 125 HD capture) on a scripted device: what they list
// for the device's answers, what they store and where, and the save question; and what every
// recording-format page refused on activation leaves on the main window.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iim.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/setting_dtv_cfg_record_page.h"
#include "player/pages/settings_av/setting_hd_cfg_record_page.h"
#include "player/pages/settings_av/setting_radio_cfg_record_page.h"
#include "player/pages/settings_av/tests/record_page_fixture.h"

namespace choice_pages_test {

namespace {

using Choice = CSettingAtvCfgRecordPageI;
using Digital = CSettingDtvCfgRecordPage;
using Hd = CSettingHDCfgRecordPage;
using Mpeg = CSettingAtvCfgRecordPageIIs;
using Avi = CSettingAtvCfgRecordPageIIm;
using H264 = CSettingAtvCfgH264RecordPage;
using Radio = CSettingRadioCfgRecordPage;

std::vector<HWND> Children(CWnd& main) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(main.m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

TEST_F(RecordPageTest, ChoicePageListsTheDeviceMaskWithItsItemData) {
  ScriptedDevice& device = AddDevice(u"Analog#0");
  device.formats = 1 | 2 | 4 | 8 | 512;  // 4 (MPEG-4) offers nothing
  auto* page = dynamic_cast<Choice*>(Open(42));
  ASSERT_NE(page, nullptr);
  const std::vector<std::u16string> names = {u"MPEG1", u"MPEG2", u"AVI", u"H.264", u"iPod", u"iPhone", u"iPad", u"AppleTV"};
  std::vector<std::u16string> shown;
  for (const CString& name : page->FormatNames()) shown.emplace_back(name.GetString());
  EXPECT_EQ(shown, names);
  EXPECT_EQ(Items(Choice::kFormatCombo),
            (std::vector<std::u16string>{u"MPEG-1", u"MPEG-2", u"AVI", u"H.264", u"iPod", u"iPhone", u"iPad", u"AppleTV"}));
  EXPECT_EQ(ItemData(Choice::kFormatCombo), (std::vector<DWORD>{1, 2, 8, 512, 512, 512, 512, 512}));
  // "MPEG2" is the stored default of no device yet: nothing stored selects the first item.
  EXPECT_EQ(Selected(Choice::kFormatCombo), u"MPEG-1");
  // Of the five items with data 512, only "H.264" has details.
  constexpr std::array<bool, 8> kDetails{true, true, true, true, false, false, false, false};
  for (size_t i = 0; i < kDetails.size(); ++i) {
    Select(Choice::kFormatCombo, static_cast<int>(i));
    EXPECT_EQ(Ctrl(Choice::kDetailsButton)->IsWindowEnabled() != FALSE, kDetails[i]) << "item " << i;
  }
}

TEST_F(RecordPageTest, ChoicePageSelectsTheStoredFormatAndFailsWithoutDeviceKey) {
  ScriptedDevice& device = AddDevice(u"Stored#0");
  device.formats = 2 | 64;
  Store(u"Stored#0", 1, u"DVD");
  ASSERT_NE(Open(42), nullptr);
  EXPECT_EQ(Selected(Choice::kFormatCombo), u"DVD drive");  // text 233
  frame_->deviceName = u"No key here";
  EXPECT_EQ(Reopen(42), nullptr);
}

TEST_F(RecordPageTest, ChoiceOkCopiesToDevicesHoldingTheCutName) {
  struct Case {
    std::array<const char16_t*, 4> names;  // the first is the current device
    std::array<bool, 4> copied;
  };
  constexpr Case kCases[] = {
      // Cut before the second "#": "Card#1" is held by the second name only.
      {{u"Card#1#a", u"Card#1#b", u"Other#2#c", u"Card#2#d"}, {true, true, false, false}},
      // Fewer than two "#": the cut text is empty and every device gets the choice.
      {{u"Model", u"Model#1", u"Else", u"Third"}, {true, true, true, true}},
  };
  int run = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(run);
    host_.devices.clear();
    std::array<std::u16string, 4> names;
    for (size_t i = 0; i < 4; ++i) {
      names[i] = std::u16string(c.names[i]) + u"-" + std::u16string(1, static_cast<char16_t>(u'0' + run));
      if (i == 0) frame_->deviceName = names[i].c_str();
      ScriptedDevice& d = AddDevice(names[i]);
      d.formats = 2 | 64;
      Store(names[i], 1, u"MPEG2");
    }
    frame_->deviceName = names[0].c_str();
    ASSERT_NE(Reopen(42), nullptr);
    Select(Choice::kFormatCombo, 1);  // DVD
    Press(Choice::kOkButton);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(std::u16string(Stored(names[i], 1).GetString()), c.copied[i] ? u"DVD" : u"MPEG2") << i;
    }
    ++run;
  }
}

TEST_F(RecordPageTest, ChoiceSaveAsksOnceOnlyForAChange) {
  ScriptedDevice& device = AddDevice(u"Save#0");
  device.formats = 2 | 64;
  Store(u"Save#0", 1, u"MPEG2");
  ASSERT_NE(Open(42), nullptr);
  linker_->GetActivePage()->Save();
  EXPECT_TRUE(host_.boxes.empty());  // unchanged: no question

  Select(Choice::kFormatCombo, 1);
  host_.answers = {IDCANCEL};
  linker_->GetActivePage()->Save();
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, u"Save the changed settings?");
  EXPECT_EQ(host_.boxes[0].caption, u"Settings changed");
  EXPECT_EQ(host_.boxes[0].type, 1u);
  EXPECT_EQ(std::u16string(Stored(u"Save#0", 1).GetString()), u"MPEG2");

  host_.answers = {IDOK};
  linker_->GetActivePage()->Save();
  EXPECT_EQ(host_.boxes.size(), 2u);
  EXPECT_EQ(std::u16string(Stored(u"Save#0", 1).GetString()), u"DVD");
}

TEST_F(RecordPageTest, DigitalPagePlacesOfferedPresetsAtTheNextFreeIndex) {
  ScriptedDevice& device = AddDevice(u"Dvbt#0");
  device.accepted = {u"iPad"};
  SetSourceType(u"Dvbt#0", 5);
  Store(u"Dvbt#0", 5, u"iPad");
  auto* page = dynamic_cast<Digital*>(Open(49));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Items(Digital::kFormatCombo),
            (std::vector<std::u16string>{u"MPEG-2 (DVB)", u"Audio only", u"Windows Media video", u"Windows Media audio",
                                         u"iPad"}));
  EXPECT_EQ(Combo(Digital::kFormatCombo)->GetCurSel(), 4);
  EXPECT_EQ(page->NameAt(4), CString(u"iPad"));
  EXPECT_FALSE(Ctrl(Digital::kDetailsButton)->IsWindowEnabled());  // no "H.264": no details at 4
  EXPECT_EQ(Ctrl(Digital::kResetButton)->IsWindowVisible(), FALSE);

  // Reset selects item 0 and writes nothing.
  Press(Digital::kResetButton);
  EXPECT_EQ(Combo(Digital::kFormatCombo)->GetCurSel(), 0);
  EXPECT_EQ(std::u16string(Stored(u"Dvbt#0", 5).GetString()), u"iPad");
  EXPECT_TRUE(Ctrl(Digital::kNoteLabel)->IsWindowVisible());
}

TEST_F(RecordPageTest, DigitalChoiceOnAtscCardGoesToTheOtherAtscCardOnly) {
  ScriptedDevice& first = AddDevice(u"Atsc#A");
  first.atsc = true;
  AddDevice(u"Atsc#B").atsc = true;
  AddDevice(u"Dvbt#C");
  for (const char16_t* name : {u"Atsc#A", u"Atsc#B", u"Dvbt#C"}) {
    SetSourceType(name, 8);
    Store(name, 8, u"MPEG2");
  }
  ASSERT_NE(Open(49), nullptr);
  EXPECT_EQ(Items(Digital::kFormatCombo)[0], u"MPEG-2 (ATSC)");
  Select(Digital::kFormatCombo, 2);  // "WMV"
  Press(Digital::kOkButton);
  EXPECT_EQ(std::u16string(Stored(u"Atsc#A", 8).GetString()), u"WMV");
  EXPECT_EQ(std::u16string(Stored(u"Atsc#B", 8).GetString()), u"WMV");
  EXPECT_EQ(std::u16string(Stored(u"Dvbt#C", 8).GetString()), u"MPEG2");
}

TEST_F(RecordPageTest, HdPageListsH264OnlyWhenItsHdCopyIsAcceptedAndStoresThePlainName) {
  ScriptedDevice& device = AddDevice(u"Hd#0");
  device.acceptedHd = {u"iPod"};  // "H.264" itself is not tested: only its HD copy is
  device.accepted = {u"H.264"};
  ASSERT_NE(Open(125), nullptr);
  EXPECT_EQ(Items(Hd::kFormatCombo),
            (std::vector<std::u16string>{u"MPEG-2", u"AVI", u"Windows Media audio", u"Windows Media video", u"iPod"}));

  RecordFormatParams h264 = Record(u"H.264");
  ASSERT_EQ(store_->SetRecordFormatParams(u"H.264_HD", &h264), 0);
  h264.part.h264.meanBitrate = 2000;  // the HD copy differs from "H.264"
  ASSERT_EQ(store_->SetRecordFormatParams(u"H.264_HD", &h264), 0);
  device.acceptedHd = {u"H.264_HD"};
  ASSERT_NE(Reopen(125), nullptr);
  EXPECT_EQ(Items(Hd::kFormatCombo),
            (std::vector<std::u16string>{u"MPEG-2", u"AVI", u"Windows Media audio", u"Windows Media video", u"H.264"}));
  EXPECT_EQ(ItemData(Hd::kFormatCombo), (std::vector<DWORD>{2, 8, 256, 256, 512}));
  Combo(Hd::kFormatCombo)->SetCurSel(4);
  Press(Hd::kOkButton);
  EXPECT_EQ(std::u16string(Stored(u"Hd#0", 12).GetString()), u"H.264");
}

// The linker drops a refused page without deactivating it, so a recording-format page refused for
// want of the device key, or of what the device or the store must give it, leaves no band, clock
// timer or control of its own on the main window.
TEST_F(RecordPageTest, RefusedRecordPagesLeaveNothingBehind) {
  ScriptedDevice& device = AddDevice(u"Keyed#0");  // stores no radio value
  device.h264ProfileFails = true;
  struct Case {
    int pageId;
    LONG formatCode;  // set on the detail pages before activation; 0 keeps the page's own
    bool keyed;       // the current device has its key
    int control;      // one of the page's controls
  };
  constexpr Case kCases[] = {
      {42, 0, false, Choice::kFormatCombo},
      {43, 0, false, Mpeg::kSizeCombo},          // the record of the stored choice
      {43, 64, false, Mpeg::kSizeCombo},         // DVD: the record of that format
      {128, 0, false, Mpeg::kSizeCombo},
      {44, 8, false, Avi::kVideoCodecCombo},     // AVI
      {157, 128, false, Avi::kAudioCodecCombo},  // WAV on the HD side
      {49, 0, false, Digital::kFormatCombo},
      {125, 0, false, Hd::kFormatCombo},
      {86, 0, false, H264::kProfileCombo},
      {119, 0, false, H264::kProfileCombo},
      {129, 0, false, H264::kProfileCombo},
      {86, 0, true, H264::kProfileCombo},  // the device's profile query fails
      {129, 0, true, H264::kProfileCombo},
      {112, 0, false, Radio::kFormatCombo},
      {113, 0, false, Radio::kFormatCombo},
      {112, 0, true, Radio::kFormatCombo},  // no stored value
      {113, 0, true, Radio::kFormatCombo},
  };
  CWnd& main = frame_->Host();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "page " << c.pageId << " code " << c.formatCode << " keyed " << c.keyed);
    frame_->deviceName = c.keyed ? u"Keyed#0" : u"No key here";
    std::unique_ptr<CVylPage> page(linker_->CreatePage(c.pageId, nullptr));
    ASSERT_NE(page, nullptr);
    if (c.formatCode != 0) {
      if (auto* mpeg = dynamic_cast<Mpeg*>(page.get())) mpeg->SetFormatCode(c.formatCode);
      if (auto* avi = dynamic_cast<Avi*>(page.get())) avi->SetFormatCode(c.formatCode);
    }
    const std::vector<HWND> before = Children(main);
    EXPECT_FALSE(page->Activate());
    EXPECT_FALSE(page->IsTitleVisible());
    EXPECT_FALSE(page->IsSubtitleVisible());
    EXPECT_EQ(main.GetDlgItem(c.control), nullptr);
    EXPECT_EQ(Children(main), before);
    EXPECT_EQ(main.KillTimer(kClockTimer), FALSE) << "a clock timer of the page";
    // What a half-made page left is taken down here so that the next case starts clean.
    if (page->IsTitleVisible() || main.GetDlgItem(c.control) != nullptr) page->Deactivate();
  }
  // A detail page without a format loads nothing and so opens without the key.
  frame_->deviceName = u"No key here";
  EXPECT_NE(Reopen(44), nullptr);
}

}  // namespace

}  // namespace choice_pages_test
