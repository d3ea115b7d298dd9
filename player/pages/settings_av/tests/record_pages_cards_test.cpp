// The recording-format pages over the virtual analog card through the real device wrapper: the
// choice page lists what the card reports, the MPEG page's choice is stored, and the stored record
// is the format of the next recording, as ffprobe reads it.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <cstring>
#include <thread>

#include "platform/testing/eventually.h"
#include "platform/testing/run_command.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/tests/vyl_control_seen_fixture.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "player/pages/settings_av/cfg_wmv_record_page.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/pages/settings_av/wmf_profile_manager.h"
#include "interfaces/record_format_params.h"
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/vyl_record_page_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"

namespace record_pages_cards_test {

namespace {

namespace fs = std::filesystem;
using Choice = CSettingAtvCfgRecordPageI;
using Mpeg = CSettingAtvCfgRecordPageIIs;
using H264 = CSettingAtvCfgH264RecordPage;
constexpr INT kHdmiSource = 12;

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
    host_.reset();
    store_.reset();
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

  // The store, a device key of that name (NTSC), the host over the wrapper with `index` as the
  // current device, the skin and the pages on the test frame.
  void OpenPages(INT index, const CString& device) {
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              0);
    RegCloseKey(machine);
    store_ = std::make_unique<CVylConfigure>();
    ASSERT_TRUE(store_->Init());
    // The wrapper names the virtual card by its interface path ("\\?\virtual#..."), which cannot
    // name a registry key; the main window's key name for the device stands in.
    CVylRegKey* key = store_->CreateDeviceKey(device);
    ASSERT_NE(key, nullptr) << Utf16ToUtf8(device.GetString());
    store_->SetIsNTSC(key, TRUE);
    store_->CloseDeviceKey(key);
    current_ = index;
    host_ = std::make_unique<CVylRecordPageHost>(&vyl_, store_.get(), [this] { return current_; },
                                                 [this](const CString&, const CString&, UINT) {
                                                   ++boxes_;
                                                   return IDOK;
                                                 });
    SetRecordPageHost(host_.get());
    holder_ =
        std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"), 1033, 0);
    ASSERT_TRUE(holder_->Init());
    frame_ = std::make_unique<CTestFrame>(holder_.get(), 1280, 1024);
    frame_->deviceName = device;
    RegisterSettingsAvPages(factory_);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &factory_);
    frame_->SetLinker(linker_.get());
  }
  std::vector<DWORD> ItemData(int id) {
    std::vector<DWORD> out;
    CBitmapComboBox* combo = Combo(id);
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) out.push_back(combo->GetItemData(i));
    return out;
  }

  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<CVylRecordPageHost> host_;
  int boxes_ = 0;
  INT current_ = -1;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CTestFrame> frame_;
  PageFactory factory_;
  std::unique_ptr<CPageLinker> linker_;
};

TEST_F(RecordPagesOnCards, AnalogFormatChosenAndDetailedIsTheNextRecording) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, KORVAN::CONTROL::kInputAnalogTV, 1));

  const CString device = u"Virtual analog";
  ASSERT_NO_FATAL_FAILURE(OpenPages(analog, device));
  CVylConfigure& store = *store_;
  CVylRegKey* key = nullptr;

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
  EXPECT_EQ(boxes_, 0);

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
  const auto probe = [&] {
    const std::string read = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,"
                                        "height -of csv=p=0 '" + file + "' 2>/dev/null");
    return read.substr(0, read.find('\n'));
  };
  // Recorded until the growing file reads as the finished one must (a loaded machine takes longer).
  Eventually([&] { return probe() == "mpeg2video,352,240,"; }, 30000);
  vyl_.StopDevice(analog);
  EXPECT_EQ(probe(), "mpeg2video,352,240,");
}

// The source-aware queries the HD pages ask are answered by the broker's analog object with the
// card's own answers (the graph library refuses them), for either standard.
TEST_F(RecordPagesOnCards, SourceAwareQueriesGiveTheCardsAnswers) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, KORVAN::CONTROL::kInputAnalogTV, 1));
  using Query = std::function<BOOL(INT standard, INT* out)>;
  struct Pair {
    const char* what;
    Query plain, ex;
  };
  const Pair pairs[] = {
      {"MPEG-2",
       [&](INT st, INT* o) {
         return vyl_.GetMPEG2SupportFormat(analog, st, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8, o + 9,
                                           o + 10, o + 11);
       },
       [&](INT st, INT* o) {
         return vyl_.GetMPEG2SupportFormatEx(analog, kHdmiSource, st, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6,
                                             o + 7, o + 8, o + 9, o + 10, o + 11);
       }},
      {"capture pin", [&](INT st, INT* o) { return vyl_.GetCapturePinSupportFormat(analog, st, o, o + 1); },
       [&](INT st, INT* o) { return vyl_.GetCapturePinSupportFormatEx(analog, kHdmiSource, st, o, o + 1); }},
      {"H.264 profile mask 1, level mask 0x100",
       [&](INT st, INT* o) {
         return vyl_.GetH264SupportFormat(analog, TRUE, st, 1, 1 << 8, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6,
                                          o + 7, o + 8);
       },
       [&](INT st, INT* o) {
         return vyl_.GetH264SupportFormatEx(analog, TRUE, kHdmiSource, st, 1, 1 << 8, o, o + 1, o + 2, o + 3, o + 4,
                                            o + 5, o + 6, o + 7, o + 8);
       }},
      {"H.264 profiles and levels",
       [&](INT st, INT* o) { return vyl_.GetH264SupportProfile(analog, TRUE, st, o, o + 1, o + 2); },
       [&](INT, INT* o) { return vyl_.GetH264SupportParamEx(analog, TRUE, kHdmiSource, o, o + 1, o + 2, o + 3); }},
  };
  for (const Pair& pair : pairs) {
    for (INT standard : {1, 2}) {
      SCOPED_TRACE(std::string(pair.what) + (standard == 1 ? ", NTSC" : ", PAL"));
      std::array<INT, 12> plain{}, ex{};
      ex.fill(-7);  // what the answer leaves unwritten shows
      plain.fill(-7);
      ASSERT_EQ(pair.plain(standard, plain.data()), 1);
      ASSERT_EQ(pair.ex(standard, ex.data()), 1);
      if (std::string(pair.what) == "H.264 profiles and levels") {
        EXPECT_EQ(ex[3], 0);  // the Ex form's fourth value
        ex[3] = plain[3];
      }
      EXPECT_EQ(ex, plain);
      EXPECT_NE(plain[0] | plain[1], 0) << "the card reports something";
    }
  }
  // The checks agree with the card's own: a size the capture pin takes and one it does not.
  INT sizes = 0, rates = 0;
  ASSERT_EQ(vyl_.GetCapturePinSupportFormat(analog, 1, &sizes, &rates), 1);
  for (const ResolutionSize& size : kResolutionSizes) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(size.text)));
    const INT rate = rates & -rates;
    EXPECT_EQ(vyl_.GetControllayer()->IsCapturePinSupportFormatEx(analog, kHdmiSource, 1, size.flag, rate),
              (sizes & size.flag) ? 1 : 0);
  }
}

// The H.264 pages list the sizes the device reports for the record's profile and level: the
// analog and HD pages on the virtual analog card, the digital page on the virtual DVB-T card.
TEST_F(RecordPagesOnCards, H264PagesListTheSizesTheCardReports) {
  const INT analog = DeviceOf(u"AnalogTV");
  const INT digital = DeviceOf(u"DigitalTV");
  ASSERT_GE(analog, 0);
  ASSERT_GE(digital, 0);
  ASSERT_TRUE(SelectAnalog(analog, KORVAN::CONTROL::kInputAnalogTV, 1));
  ASSERT_NO_FATAL_FAILURE(OpenPages(analog, u"Virtual analog"));
  struct Row {
    int page;
    const char16_t* name;
    bool analog;
  };
  constexpr Row kRows[] = {{86, u"H.264", true}, {129, u"H.264_HD", true}, {119, u"H.264", false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.page);
    current_ = row.analog ? analog : digital;
    ASSERT_TRUE(linker_->ActivatePage(row.page, nullptr));
    auto* page = dynamic_cast<H264*>(linker_->GetActivePage());
    ASSERT_NE(page, nullptr);
    page->LoadRecord(CString(row.name));
    page->ShowRecord();
    EXPECT_EQ(page->RecordName(), CString(row.name));
    CBitmapComboBox* profile = Combo(H264::kProfileCombo);
    CBitmapComboBox* level = Combo(H264::kLevelCombo);
    ASSERT_GE(profile->GetCurSel(), 0);
    ASSERT_GE(level->GetCurSel(), 0);
    INT out[9] = {};
    ASSERT_EQ(vyl_.GetH264SupportFormat(current_, row.analog ? TRUE : FALSE, 1,
                                        1 << profile->GetItemData(profile->GetCurSel()),
                                        1 << level->GetItemData(level->GetCurSel()), out, out + 1, out + 2, out + 3,
                                        out + 4, out + 5, out + 6, out + 7, out + 8),
              1);
    std::vector<DWORD> expected;
    for (LONG flag : kResolutionListOrder) {
      if (out[1] & flag) expected.push_back(static_cast<DWORD>(flag));
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ItemData(H264::kSizeCombo), expected) << Items(H264::kSizeCombo);
    EXPECT_EQ(page->MinimumBitrate(), out[3]);
    EXPECT_EQ(page->MaximumBitrate(), out[4]);
  }
}

// A custom profile made on the pages over the virtual analog card is the format of the next
// recording: the list offers the card's system profiles, the editor the card's capture sizes;
// saved, chosen and handed on as the main window hands a kind 10 record on, it records an ASF file
// that ffprobe reads with the chosen size, rate and sound.
TEST_F(RecordPagesOnCards, ACustomProfileMadeOnThePagesIsTheNextRecording) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, KORVAN::CONTROL::kInputAnalogTV, 1));
  ASSERT_NO_FATAL_FAILURE(OpenPages(analog, u"Virtual analog"));
  const fs::path user = home_ / "user";
  fs::create_directories(user);
  ASSERT_EQ(store_->SetUserPath(CString(Utf8ToUtf16(user.string()).c_str())), 0);
  CWmfProfileManager profiles(store_.get());
  profiles.SetProfileFolder(CString(Utf8ToUtf16(user.string()).c_str()));
  profiles.LoadCustomProfiles();
  host_->SetWmfProfileStore(&profiles);

  auto* list = CSettingRecordWmfPage::OpenFor(linker_.get(), false, CString(u"WMV"), 1, FALSE);
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->Summaries().empty()) << "the card lists its system profiles";
  Press(CSettingRecordWmfPage::kEditButton);  // "Add" on a system profile
  auto* editor = dynamic_cast<CCfgWMVRecordPage*>(linker_->GetActivePage());
  ASSERT_NE(editor, nullptr);
  auto choose = [this](int id, const std::u16string& text) {
    const int at = ItemOf(id, text);
    ASSERT_GE(at, 0) << Utf16ToUtf8(text) << " in " << Items(id);
    Combo(id)->SetCurSel(at);
    LRESULT result = 0;
    linker_->GetActivePage()->OnMessage(1125, static_cast<WPARAM>(id), 0, &result);
  };
  ASSERT_NO_FATAL_FAILURE(choose(CCfgWMVRecordPage::kSizeCombo, u"640 x 480"));
  ASSERT_NO_FATAL_FAILURE(choose(CCfgWMVRecordPage::kFrameRateCombo, u"25"));
  ASSERT_NO_FATAL_FAILURE(choose(CCfgWMVRecordPage::kAudioFormatCombo, u"128 kbps, 44 kHz, stereo CBR"));
  frame_->Host().GetDlgItem(CCfgWMVRecordPage::kBitrateEdit)->SetWindowText(CString(u"1500"));
  frame_->Host().GetDlgItem(CCfgWMVRecordPage::kNameEdit)->SetWindowText(CString(u"Sofa 480p"));
  const GUID id = editor->ProfileId();
  Press(CSettingRecordWmfPage::kOkButton);  // the editor's save (3844)
  ASSERT_EQ(linker_->GetActivePageId(), 107);
  Press(CSettingRecordWmfPage::kOkButton);  // the list's OK
  RecordFormatParams record{};
  ASSERT_EQ(store_->GetRecordFormatParams(CString(u"WMV"), &record), 0);
  ASSERT_EQ(record.kind, 10);
  ASSERT_EQ(0, std::memcmp(&record.part.wm.profileId, &id, sizeof id));
  EXPECT_EQ(boxes_, 0);

  // As the main window starts it: the store's profile object in the record.
  frame_->SetLinker(nullptr);
  linker_.reset();
  SetRecordPageHost(nullptr);
  IWMProfile* custom = profiles.GetCustomProfile(id);
  ASSERT_NE(custom, nullptr);
  std::memcpy(record.part.bytes, &custom, sizeof custom);
  const std::string file = (home_ / "sofa.asf").string();
  const std::u16string path = Utf8ToUtf16(file);
  std::memcpy(record.outputPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  ASSERT_EQ(vyl_.StartRecord(analog, nullptr, record, 0, 1), 1);
  const auto video = [&] {
    const std::string read = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,"
                                        "height,r_frame_rate -of csv=p=0 '" + file + "' 2>/dev/null");
    return read.substr(0, read.find('\n'));
  };
  const auto audio = [&] {
    const std::string read = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,"
                                        "sample_rate,channels -of csv=p=0 '" + file + "' 2>/dev/null");
    return read.substr(0, read.find('\n'));
  };
  // Recorded until the growing file reads as the finished one must (a loaded machine takes longer).
  Eventually([&] { return video() == "wmv2,640,480,25/1" && audio() == "wmav2,44100,2"; }, 30000);
  vyl_.StopDevice(analog);
  EXPECT_EQ(video(), "wmv2,640,480,25/1");
  EXPECT_EQ(audio(), "wmav2,44100,2");
}

}  // namespace

}  // namespace record_pages_cards_test
