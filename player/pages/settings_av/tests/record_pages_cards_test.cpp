// The recording-format pages over the virtual analog card through the real device wrapper: the
// choice page lists what the card reports, the MPEG page's choice is stored, and the stored record
// is the format of the next recording, as ffprobe reads it.
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/testing/run_command.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/tests/vyl_control_seen_fixture.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/vyl_record_page_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"

namespace {

using Choice = CSettingAtvCfgRecordPageI;
using Mpeg = CSettingAtvCfgRecordPageIIs;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class RecordPagesOnCards : public vyl_seen::VylSeen {
 protected:
  void TearDown() override {
    if (frame_) frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    SetRecordPageHost(nullptr);
    VylSeen::TearDown();
  }
  std::string Items(int id) {
    std::string out;
    CBitmapComboBox* combo = Combo(id);
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
      CString item;
      combo->GetLBText(i, item);
      out += Utf16ToUtf8(item.GetString()) + "; ";
    }
    return out;
  }
  CBitmapComboBox* Combo(int id) { return dynamic_cast<CBitmapComboBox*>(frame_->Host().GetDlgItem(id)); }
  int ItemOf(int id, const std::u16string& text) {
    CBitmapComboBox* combo = Combo(id);
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
      CString item;
      combo->GetLBText(i, item);
      if (item == text.c_str()) return i;
    }
    return -1;
  }
  void Select(int id, int index) {
    Combo(id)->SetCurSel(index);
    LRESULT result = 0;
    linker_->GetActivePage()->OnMessage(WM_COMMAND, MAKEWPARAM(id, 1), 0, &result);
  }
  void Press(int id) {
    linker_->GetActivePage()->OnCtrl(static_cast<UINT>(id));
    Pump();
  }

  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CTestFrame> frame_;
  PageFactory factory_;
  std::unique_ptr<CPageLinker> linker_;
};

TEST_F(RecordPagesOnCards, AnalogFormatChosenAndDetailedIsTheNextRecording) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, KORVAN::CONTROL::kInputAnalogTV, 1));

  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            0);
  RegCloseKey(machine);
  CVylConfigure store;
  ASSERT_TRUE(store.Init());
  // The wrapper names the virtual card by its interface path ("\\?\virtual#..."), which cannot
  // name a registry key; the main window's key name for the device stands in.
  const CString device = u"Virtual analog";
  CVylRegKey* key = store.CreateDeviceKey(device);
  ASSERT_NE(key, nullptr) << Utf16ToUtf8(device.GetString());
  store.SetIsNTSC(key, TRUE);
  store.CloseDeviceKey(key);

  int boxes = 0;
  CVylRecordPageHost host(&vyl_, &store, [analog] { return analog; },
                          [&boxes](const CString&, const CString&, UINT) {
                            ++boxes;
                            return IDOK;
                          });
  SetRecordPageHost(&host);
  holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033, 0);
  ASSERT_TRUE(holder_->Init());
  frame_ = std::make_unique<CTestFrame>(holder_.get(), 1280, 1024);
  frame_->deviceName = device;
  RegisterSettingsAvPages(factory_);
  linker_ = std::make_unique<CPageLinker>(frame_.get(), &factory_);
  frame_->SetLinker(linker_.get());

  // The choice page lists what the card's capability answers.
  INT mask = 0;
  ASSERT_EQ(vyl_.GetCardSupportFormat(analog, &mask), 1);
  ASSERT_TRUE(linker_->ActivatePage(42, nullptr));
  auto* choice = dynamic_cast<Choice*>(linker_->GetActivePage());
  ASSERT_NE(choice, nullptr);
  std::vector<std::u16string> names;
  for (const CString& name : choice->FormatNames()) names.emplace_back(name.GetString());
  EXPECT_EQ(std::count(names.begin(), names.end(), u"MPEG2"), (mask & 2) ? 1 : 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"DVD"), (mask & 64) ? 1 : 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"H.264"), (mask & 512) ? 1 : 0);
  ASSERT_TRUE(mask & 2) << "the virtual analog card offers MPEG-2";

  // MPEG-2, Details, 352x240 (the virtual card's MPEG-2 sizes are 320x240, 352x240, 640x480 and
  // 720x480): the bit rate follows to 4000; OK, OK.
  const auto mpeg2 = std::find(names.begin(), names.end(), u"MPEG2") - names.begin();
  Select(Choice::kFormatCombo, static_cast<int>(mpeg2));
  Press(Choice::kDetailsButton);
  ASSERT_EQ(linker_->GetActivePageId(), 43);
  const int size = ItemOf(Mpeg::kSizeCombo, u"352x240 / 352x288");
  ASSERT_GE(size, 0) << "the card offers 352x240: " << Items(Mpeg::kSizeCombo);
  Select(Mpeg::kSizeCombo, size);
  CString rate;
  frame_->Host().GetDlgItem(Mpeg::kBitrateEdit)->GetWindowText(rate);
  EXPECT_EQ(rate, CString(u"4000"));
  Press(Mpeg::kOkButton);
  ASSERT_EQ(linker_->GetActivePageId(), 42);
  Press(Choice::kOkButton);
  EXPECT_EQ(boxes, 0);

  CString chosen;
  key = store.OpenDeviceKey(device);
  ASSERT_EQ(store.GetSourceRecordFormat(key, 1, chosen, FALSE), 0);
  store.CloseDeviceKey(key);
  EXPECT_EQ(chosen, CString(u"MPEG2"));
  RecordFormatParams record{};
  ASSERT_EQ(store.GetRecordFormatParams(chosen, &record), 0);
  EXPECT_EQ(record.part.mpeg.videoWidth, 352);
  EXPECT_EQ(record.part.mpeg.videoHeight, 240);
  EXPECT_EQ(record.part.mpeg.videoBitrate, 4000);
  EXPECT_EQ(record.part.mpeg.audioSampleRate, 48000);  // the card's only MPEG-2 rates
  EXPECT_EQ(record.part.mpeg.audioBitrate, 384);

  // The next recording is made from the stored record, as the main window hands it on.
  frame_->SetLinker(nullptr);
  linker_.reset();
  SetRecordPageHost(nullptr);
  const std::string file = (home_ / "record.mpg").string();
  const std::u16string path = Utf8ToUtf16(file);
  std::memcpy(record.outputPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  ASSERT_EQ(vyl_.StartRecord(analog, nullptr, record, 0, 1), 1);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  vyl_.StopDevice(analog);
  const std::string probe = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                       "-of csv=p=0 '" + file + "' 2>/dev/null");
  EXPECT_EQ(probe.substr(0, probe.find('\n')), "mpeg2video,352,240,") << probe;
}

}  // namespace
