// The recording-format and channel pages on the running main window over the virtual cards: a
// format chosen on page 42 is the format of the next recording the window makes (ffprobe reads
// each one the card offers); a custom Windows Media profile made on pages 107 and 174 goes with
// the next recording and is there again after a restart; the channel pages edit the lists the
// virtual cards' scans gave, through the window's program collector.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/maker_filter_records.h"
#include "interfaces/record_format_params.h"
#include "outside/encoders/recording_filters.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/eventually.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/testing/test_rows.h"
#include "platform/testing/unwritable_folder.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/install_defaults.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/shell/tests/analog_scan.h"
#include "player/data/program_collector.h"
#include "player/data/rec_catalogue.h"
#include "player/shell/sources/source_rules.h"
#include "player/ui/pages/osd/page_device.h"
#include "player/data/program_infos.h"
#include "player/device/card_info.h"
#include "player/device/comm_params.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/device_state.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/settings_av/cfg_wmv_record_page.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/pages/settings_av/wmf_profile_manager.h"
#include "player/pages/settings_general/channel_group_store.h"
#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/pages/settings_general/setting_prog_info_pages.h"
#include "player/pages/settings_general/setting_program_group_page.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/shell/tests/box_answerer.h"
#include "player/shell/tests/frame_test_process.h"
// video
#include "platform/dshow/mediadet/media_det.h"
#include "player/pages/media/pic_live_page.h"
#include "player/pages/media/pic_main_page.h"
#include "player/pages/media/video/video_live_page.h"
#include "player/pages/media/video/video_main_page.h"
#include "player/pages/media/video/video_pages.h"
#include "player/ui/controls/basic/time_slider.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/shell/main_frame.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"
#include "platform/user/screen.h"  // av: the picture pages read the window's picture

namespace frame_pages_test {

namespace fs = std::filesystem;
using KORVAN::DEVICE::CommParams;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;

namespace {

constexpr int kAnalogTv = 1;
// The catalogue's built-in analog board (model 130); the V-Chip board of model 164 offers other formats.
constexpr const char* kBuiltInAnalogBoard = "Corvexa Virtual Analog TV";
constexpr int kDvbt = 5;
constexpr int kAtsc = 8;

// The multiplexes a source's scan finds on its card: DVB-T's demodulator takes DMB-TH too.
bool ScannedBy(int source, DeliverySystem system) {
  return source == kAtsc ? system == DeliverySystem::Atsc
                         : system == DeliverySystem::DvbT || system == DeliverySystem::Dtmb;
}

// One group file as pugixml reads it: "name: uid uid" per group.
std::string OracleGroups(const fs::path& file) {
  pugi::xml_document document;
  if (!document.load_file(file.c_str())) return "<unreadable>";
  std::string text;
  for (pugi::xml_node group : document.child("groups").children("group")) {
    text += std::string(group.attribute("name").value()) + ":";
    for (pugi::xml_node uid : group.children("UID")) text += std::string(" ") + uid.text().get();
    text += "\n";
  }
  return text;
}

void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void PumpFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

CVylPage* MakePage(const PageMakeArgs& args) { return new CVylPage(args.pageId, args.linker); }

// What ffprobe reads in a recording: the container, then per stream type the first stream's
// codec and figures.
std::string Probe(const fs::path& file, const char* select, const char* entries) {
  std::string out = RunCommand(std::string("ffprobe -v error -select_streams ") + select + " -show_entries " + entries +
                               " -of csv=p=0 '" + file.string() + "' 2>/dev/null");
  if (const size_t end = out.find('\n'); end != std::string::npos) out.resize(end);
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

std::string Container(const fs::path& file) {
  std::string out = RunCommand("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + file.string() +
                               "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

class FramePagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetUpFrameTestProcess();
  }

  void SetUp() override {
    static int tests = 0;
    home_ = MakeProcessHome("shellpages" + std::to_string(++tests));
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    InstallDefaults();
    ASSERT_TRUE(factory_.Register("CMainPage", &MakePage));
    RegisterSettingsAvPages(factory_);
    RegisterSettingsGeneralPages(factory_);
    records_ = home_ / "records";
    fs::create_directories(records_);
    CVylConfigure configure;
    ASSERT_TRUE(configure.Init());
    configure.SetSavedPath(CString(records_.u16string().c_str()));
  }
  void TearDown() override {
    frame_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    RegistryCloseStores();
  }

  // The frame up on the virtual cards with the window of the first card (named `card` when given)
  // that has `source` current.
  void Start(int source, const char* card = nullptr) {
    // DVB-T means the DVB-T card, whose multiplexes the tests scan (the combined DVB-T/S2 card
    // carries satellite ones), and analog TV the built-in board, whatever order the windows take.
    if (card == nullptr && source == kDvbt) card = "Corvexa Virtual DVB-T";
    if (card == nullptr && source == kAnalogTv) card = kBuiltInAnalogBoard;
    ASSERT_TRUE(StartUnattendedFrame(&frame_, &factory_, Pump));
    CVylControl& vyl = frame_->GetDeviceWrapper();
    window_ = -1;
    for (int i = 0; i < frame_->GetVideoWindowCount() && window_ < 0; ++i) {
      const int device = frame_->GetVideoWindow(i)->GetDeviceNumber();
      KORVAN::DEVICE::CardInfo info;
      if (card != nullptr &&
          (!vyl.GetCardInfo(device, &info, false) || info.GetName() != CString(Utf8ToUtf16(card).c_str())))
        continue;
      for (const auto& entry : vyl.GetInSources(device, false))
        if (entry.type == source) window_ = i;
    }
    ASSERT_GE(window_, 0) << "no card has source " << source;
    frame_->SetCurrentWindowIndex(&window_);
    device_ = frame_->GetCurrentDeviceId();
    ASSERT_EQ(vyl.CreateDevice(device_), 1);  // as choosing a card makes its device
  }

  CVideoWnd& Window() { return *frame_->GetVideoWindow(window_); }
  CPageLinker& Linker() { return *frame_->GetPageLinker(); }
  CBitmapComboBox* Combo(int id) { return dynamic_cast<CBitmapComboBox*>(frame_->GetDlgItem(id)); }
  void Select(int id, int index) {
    Combo(id)->SetCurSel(index);
    LRESULT handled = 0;
    Linker().GetActivePage()->OnMessage(WM_COMMAND, MAKEWPARAM(id, 1), 0, &handled);
  }
  void Press(int id) {
    Linker().GetActivePage()->OnCtrl(static_cast<UINT>(id));
    Pump();
  }

  // The analog channels the card hears, scanned; the window then shows channel `uid`.
  void ScanAnalog(LONG uid) {
    ASSERT_NO_FATAL_FAILURE(ScanAnalogChannels(*frame_, device_, uid, 2));
    ASSERT_EQ(frame_->GetCurrentChannelUid(), uid);
  }

  // The programs of every multiplex of the window's card in the source's system, found as the
  // scan page finds them through the wrapper, stored with uids 1, 2, ... where the source looks
  // for its list; the window then shows the first.
  void ScanDigital(int source) {
    CVylControl& vyl = frame_->GetDeviceWrapper();
    KORVAN::DEVICE::CardInfo card;
    ASSERT_TRUE(vyl.GetCardInfo(device_, &card, false));
    std::vector<BaseProgramInfo> found;
    for (const VirtualCard& virtualCard : VirtualCatalogue::LoadDefault().cards) {
      if (CString(virtualCard.name.c_str()) != card.GetName()) continue;
      for (const VirtualMux& mux : virtualCard.muxes) {
        if (!ScannedBy(source, mux.system)) continue;
        CommParams params;
        params.SetInputType(source);
        params.m_bGraphAudio = 1;
        params.m_bIs525Line = source == kAtsc ? 1 : 0;
        ASSERT_EQ(vyl.SetInSource(device_, source, params, 1), 1);
        ASSERT_EQ(vyl.StartPreview(device_, nullptr, 1), 1);
        BaseProgramInfo scan;
        scan.tuning.frequency = static_cast<LONG>(mux.frequencyKHz);
        scan.tuning.bandwidth = static_cast<LONG>(mux.bandwidthMHz);
        scan.Modulation = source == kAtsc ? 23 : mux.modulation;  // 8-VSB on the air
        scan.networkid = scan.tstreamid = scan.serviceid = 9;
        scan.RFCh = -1;
        auto& layer = *vyl.GetControllayer();
        // As the scan pages tune: the ATSC page through the program, the DVB-T page the channel.
        ASSERT_EQ(source == kAtsc ? vyl.SetProgram(device_, scan, 0, 2, 0) : layer.SetInChannel(device_, scan, 0), 1);
        INT parsed = 0, count = 0;
        ASSERT_TRUE(Eventually([&] {
          return layer.CheckProgramParsingOK(device_, &parsed, &count) && parsed && count > 0;
        })) << mux.file;
        for (INT i = 0; i < count; ++i) {
          BaseProgramInfo program;
          if (layer.GetCurrentProgram(device_, i, &program)) found.push_back(program);
        }
        vyl.StopDevice(device_);
      }
    }
    ASSERT_FALSE(found.empty());
    CVylConfigure& configure = *frame_->GetConfigure();
    CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    CString path;
    ASSERT_EQ(configure.GetProgramListFileName(key, source, path, 0), ERROR_SUCCESS);
    configure.SetLastChannel(key, source, 1, 0);
    configure.CloseDeviceKey(key);
    auto* list = new ProgramInfos(path);
    LONG uid = 0;
    for (const BaseProgramInfo& scanned : found) {
      auto* program = new BaseProgramInfo(scanned);
      program->SetUid(++uid);
      program->SetEnable(1);
      list->Add(program);
    }
    ASSERT_EQ(list->Save(), 1);
    ASSERT_EQ(frame_->GetProgramCollector()->AddProgramInfos(list), 1);
    const RECT rect{0, 0, 640, 360};
    ASSERT_EQ(frame_->ChangeInputSource(&rect, source, 1, 0, 0), 1);
    ASSERT_EQ(frame_->GetCurrentChannelUid(), 1);
  }

  // Records `seconds` with the device's own format for its source into the records folder.
  fs::path Record(double seconds) {
    const RECT rect{0, 0, 640, 360};
    if (frame_->StartRecord(&rect, nullptr, nullptr, -1) != 1) return {};
    const auto* record = static_cast<const CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
    const fs::path file = record != nullptr && !record->files.empty() ? fs::path(record->files.back().path.ToUtf8())
                                                                     : fs::path();
    // A busy machine starts the chain late: the time counts from the first data on disk.
    Eventually([&] {
      Pump();
      std::error_code error;
      return fs::file_size(file, error) >= 32 * 1024 && !error;
    }, 20000);
    PumpFor(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    frame_->StartPreview(&rect);
    return file;
  }

  // Page 42's choice of `name` made and confirmed as a user does; false when not offered.
  bool ChooseAnalogFormat(const CString& name) {
    using Choice = CSettingAtvCfgRecordPageI;
    if (!Linker().ActivatePage(42, nullptr)) return false;
    auto* choice = dynamic_cast<Choice*>(Linker().GetActivePage());
    if (choice == nullptr) return false;
    const std::vector<CString> names = choice->FormatNames();
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) return false;
    Select(Choice::kFormatCombo, static_cast<int>(at - names.begin()));
    Press(Choice::kOkButton);
    return true;
  }

  CString StoredAnalogFormat() {
    CString stored;
    CVylRegKey* key = frame_->GetConfigure()->OpenDeviceKey(frame_->GetCurrentDeviceName());
    if (key == nullptr) return stored;
    frame_->GetConfigure()->GetSourceRecordFormat(key, kAnalogTv, stored, FALSE);
    frame_->GetConfigure()->CloseDeviceKey(key);
    return stored;
  }

  fs::path home_, records_;
  PageFactory factory_;
  std::unique_ptr<CMainFrame> frame_;
  int window_ = -1;
  int device_ = -1;
};

// What a recording of each stored format is on the NTSC card with the default records: its
// container and, per stream type, what ffprobe reads ("" for no such stream).
struct FormatOutcome {
  const char16_t* name;
  const char* container;  // a part of ffprobe's format name
  const char* video;      // codec, width, height
  const char* audio;      // codec, sample rate, channels
};
constexpr FormatOutcome kOutcomes[] = {
    {u"MPEG1", "mpeg", "mpeg1video,320,240", "mp2,44100,2"},
    {u"MPEG2", "mpeg", "mpeg2video,720,480", "mp2,48000,2"},
    {u"VCD", "mpeg", "mpeg1video,352,240", "mp2,44100,2"},
    {u"SVCD", "mpeg", "mpeg2video,480,480", "mp2,44100,2"},
    {u"DVD", "mpeg", "mpeg2video,720,480", "mp2,48000,2"},
    {u"AVI", "avi", "rawvideo,720,480", "pcm_s16le,44100,2"},
    {u"WAV", "wav", "", "pcm_s16le,44100,2"},
    {u"WMV", "asf", "wmv2,640,480", "wmav2,44100,2"},
    {u"WMA", "asf", "", "wmav2,44100,2"},
    {u"H.264", "mp4", "h264,320,240", "aac,48000,2"},
    {u"iPod", "mp4", "h264,320,240", "aac,48000,2"},
    {u"iPhone", "mp4", "h264,640,480", "aac,48000,2"},
    {u"iPad", "mp4", "h264,720,480", "aac,48000,2"},
    {u"AppleTV", "mp4", "h264,720,480", "aac,48000,2"},
};

// Each format page 42 offers on the virtual analog card, chosen there and confirmed, is the format
// of the next recording the main window starts on analog TV.
TEST_F(FramePagesTest, EachFormatTheChoicePageOffersIsTheFormatOfTheNextRecording) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  ASSERT_TRUE(Linker().ActivatePage(42, nullptr));
  auto* choice = dynamic_cast<CSettingAtvCfgRecordPageI*>(Linker().GetActivePage());
  ASSERT_NE(choice, nullptr);
  const std::vector<CString> offered = choice->FormatNames();
  Linker().ActivatePreviousPage();
  ASSERT_GE(offered.size(), 3u);
  EXPECT_NE(std::find(offered.begin(), offered.end(), CString(u"MPEG2")), offered.end()) << "the card offers MPEG-2";
  // Each format records in real time: CTest may walk them in shares side by side.
  for (const CString& name : TestRows(std::span<const CString>(offered))) {
    SCOPED_TRACE(name.ToUtf8());
    const FormatOutcome* outcome = nullptr;
    for (const FormatOutcome& row : kOutcomes)
      if (name == row.name) outcome = &row;
    ASSERT_NE(outcome, nullptr) << "a format without an expected outcome";
    ASSERT_TRUE(ChooseAnalogFormat(name));
    ASSERT_EQ(StoredAnalogFormat(), name);
    const fs::path file = Record(2.5);
    ASSERT_FALSE(file.empty()) << "the recording did not start";
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_NE(Container(file).find(outcome->container), std::string::npos) << Container(file);
    EXPECT_EQ(Probe(file, "v:0", "stream=codec_name,width,height"), outcome->video);
    EXPECT_EQ(Probe(file, "a:0", "stream=codec_name,sample_rate,channels"), outcome->audio);
  }
}

// A custom profile made on the pages of the running window is handed on by the next recording's
// start (an ASF of its size, rate and sound), is loaded again by the next start of the window,
// and once deleted a record still naming it is refused without reading its id as a profile.
TEST_F(FramePagesTest, ACustomProfileGoesWithTheNextRecordingAndSurvivesARestart) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  CWmfProfileManager* profiles = frame_->GetWmfProfileManager();
  ASSERT_NE(profiles, nullptr) << "the window loads the profile store at start";
  EXPECT_EQ(profiles->GetCustomProfileCount(), 0);
  ASSERT_TRUE(ChooseAnalogFormat(u"WMV"));

  auto* list = CSettingRecordWmfPage::OpenFor(&Linker(), false, CString(u"WMV"), 1, FALSE);
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->Summaries().empty()) << "the card's system profiles";
  Press(CSettingRecordWmfPage::kEditButton);  // Add
  auto* editor = dynamic_cast<CCfgWMVRecordPage*>(Linker().GetActivePage());
  ASSERT_NE(editor, nullptr);
  auto choose = [&](int id, const std::u16string& text) {
    CBitmapComboBox* combo = Combo(id);
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString item;
      combo->GetLBText(i, item);
      if (item == text.c_str()) {
        combo->SetCurSel(i);
        LRESULT handled = 0;
        Linker().GetActivePage()->OnMessage(1125, static_cast<WPARAM>(id), 0, &handled);
        return;
      }
    }
    FAIL() << Utf16ToUtf8(text) << " not offered";
  };
  ASSERT_NO_FATAL_FAILURE(choose(CCfgWMVRecordPage::kSizeCombo, u"640 x 480"));
  ASSERT_NO_FATAL_FAILURE(choose(CCfgWMVRecordPage::kFrameRateCombo, u"25"));
  ASSERT_NO_FATAL_FAILURE(choose(CCfgWMVRecordPage::kAudioFormatCombo, u"128 kbps, 44 kHz, stereo CBR"));
  frame_->GetDlgItem(CCfgWMVRecordPage::kBitrateEdit)->SetWindowText(CString(u"1500"));
  frame_->GetDlgItem(CCfgWMVRecordPage::kNameEdit)->SetWindowText(CString(u"Sofa 480p"));
  const GUID id = editor->ProfileId();
  Press(CSettingRecordWmfPage::kOkButton);  // the editor's save
  ASSERT_EQ(Linker().GetActivePageId(), 107);
  Press(CSettingRecordWmfPage::kOkButton);  // the list's OK
  RecordFormatParams stored{};
  ASSERT_EQ(frame_->GetConfigure()->GetRecordFormatParams(CString(u"WMV"), &stored), 0);
  ASSERT_EQ(stored.kind, kRecordKindWmCustom);
  ASSERT_EQ(std::memcmp(&stored.part.wm.profileId, &id, sizeof id), 0);
  ASSERT_TRUE(profiles->HasCustomProfile(id));

  auto check = [&](const fs::path& file) {
    ASSERT_FALSE(file.empty()) << "the recording did not start";
    EXPECT_EQ(file.extension(), ".wmv");
    EXPECT_EQ(Probe(file, "v:0", "stream=codec_name,width,height,r_frame_rate"), "wmv2,640,480,25/1");
    EXPECT_EQ(Probe(file, "a:0", "stream=codec_name,sample_rate,channels"), "wmav2,44100,2");
  };
  ASSERT_NO_FATAL_FAILURE(check(Record(2.5)));
  // The stored record is untouched: the profile's place is filled in a copy only.
  RecordFormatParams after{};
  ASSERT_EQ(frame_->GetConfigure()->GetRecordFormatParams(CString(u"WMV"), &after), 0);
  EXPECT_EQ(std::memcmp(&after, &stored, sizeof stored), 0);

  // A restart: the store loads the profile's file again and the next recording uses it.
  frame_->StopCurrentState();
  frame_.reset();
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->ChangeInputSource(&rect, kAnalogTv, 1, 0, 0), 1);
  profiles = frame_->GetWmfProfileManager();
  ASSERT_NE(profiles, nullptr);
  EXPECT_TRUE(profiles->HasCustomProfile(id));
  ASSERT_NO_FATAL_FAILURE(check(Record(2.5)));

  // Deleted behind the record's back: the start is refused, nothing is written.
  ASSERT_TRUE(profiles->DeleteCustomProfile(id));
  auto recordings = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(records_)) count += entry.path().extension() == ".wmv" ? 1 : 0;
    return count;
  };
  const int before = recordings();
  EXPECT_EQ(frame_->StartRecord(&rect, nullptr, nullptr, -1), 0);
  EXPECT_NE(Window().GetState(), 3);
  EXPECT_EQ(frame_->GetDeviceWrapper().GetRecParam(device_), nullptr);
  EXPECT_EQ(recordings(), before);
}

// A recording whose file cannot be created is refused in words, not shown as recording: the
// folder is a read-only mount. A schedule whose own folder is that one (the settings' folder
// writable) meets the same box; then the instant recording and the time-shift buffer in it.
// After each refusal the viewer is back on what they watched, its pictures arriving again, with
// no second box: the device had already left the old state when the new one would not run.
TEST_F(FramePagesTest, AStartIntoAFolderThatCannotBeWrittenIsRefusedInWords) {
  const fs::path locked = home_ / "locked";
  fs::create_directories(locked);
  const UnwritableFolder unwritable(locked);
  const std::string& how = unwritable.How();
  if (how.empty()) GTEST_SKIP() << "no folder that cannot be written can be made here";
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  // Every box the window opens is read and answered OK.
  frame_->SetUnattended(false);
  BoxAnswerer boxes(frame_.get(), IDOK, BoxAnswerer::kEveryBox);
  const std::vector<std::string>& said = boxes.Texts();
  const std::string folderText =
      "the folder " + locked.string() + " cannot be written.";
  const RECT rect{0, 0, 640, 360};
  auto nothingRecords = [&] {
    EXPECT_NE(Window().GetState(), 3);
    EXPECT_EQ(frame_->GetDeviceWrapper().GetRecParam(device_), nullptr);
    EXPECT_TRUE(fs::is_empty(locked));
  };
  CVylControl& vyl = frame_->GetDeviceWrapper();
  // Pictures the playing graph's video decoder has handed on; 0 while nothing plays.
  auto delivered = [&]() -> DWORD {
    BYTE record[64] = {};
    if (!vyl.GetVideoInfo(device_, record)) return 0;
    DecoderStatistics statistics{};
    std::memcpy(&statistics, record, sizeof statistics);
    return statistics.values[1];
  };
  // The picture the renderer shows now, as the snapshot key saves it; "" while nothing plays.
  auto still = [&]() -> std::string {
    const fs::path file = home_ / "still.bmp";
    std::error_code gone;
    fs::remove(file, gone);
    if (!vyl.CaptureImage2File(device_, CString(file.u16string().c_str()))) return "";
    return ReadBytes(file);
  };
  auto pumped = [&](const std::function<bool()>& done) {
    return Eventually([&] {
      Pump();
      return done();
    });
  };
  const LONG carrier = Window().programList->Find(3, TRUE)->GetBaseFrequency();
  // Watching channel 3 in `state` (2 live, 4 time-shift): the window and the device agree, and
  // new pictures keep arriving.
  auto watching = [&](int state, const std::string& after) {
    EXPECT_EQ(Window().GetState(), state) << after;
    EXPECT_EQ(vyl.GetCurrentStateID(device_), state == 4 ? KORVAN::DEVICE::kStateTimeShift : KORVAN::DEVICE::kStatePreview) << after;
    EXPECT_EQ(frame_->GetCurrentChannelUid(), 3) << after;
    INT tuned = 0;
    EXPECT_TRUE(vyl.GetCurrentFrequency(device_, &tuned)) << after;
    EXPECT_EQ(tuned, carrier) << after;
    // Live, the board's picture goes to the renderer undecoded: its stills must move instead.
    if (state == 2) {
      std::string first;
      ASSERT_TRUE(pumped([&] { return !(first = still()).empty(); })) << after << ": no picture";
      EXPECT_TRUE(pumped([&] {
        const std::string next = still();
        return !next.empty() && next != first;
      })) << after << ": the picture stands still";
      return;
    }
    DWORD first = 0;
    ASSERT_TRUE(pumped([&] { return (first = delivered()) > 0; })) << after << ": no picture";
    EXPECT_TRUE(pumped([&] { return delivered() > first; })) << after << ": the picture stands still";
  };
  // What the viewer watches when the schedule comes: live or time-shifted, as the window started.
  const int watched = Window().GetState();
  ASSERT_TRUE(watched == 2 || watched == 4) << watched;
  ASSERT_NO_FATAL_FAILURE(watching(watched, "before"));

  // The due schedule, as the scheduler's event hands it to the window.
  CString id;
  auto* schedule = new KORVAN::SCHEDULE::ScheduleProgram(id);
  schedule->SetName(CString(u"Locked"));
  schedule->SetKind(0);
  schedule->SetDevice(frame_->GetCurrentDeviceName(), device_, kAnalogTv, 1, 0, 0, 0);
  schedule->SetChannel(Window().programList->GetFileName(), 3, 0, 0, 0, 0);
  schedule->SetTiming(0, static_cast<LONGLONG>(std::time(nullptr)), 1);
  schedule->SetOutput(CString(locked.u16string().c_str()), CString(), 0, CString(u"MPEG2"));
  // The schedule's own sound mode is the channel's only while it records.
  const LONG soundMode = Window().programList->Find(3, TRUE)->GetAudioMode();
  schedule->SetAudioMode(soundMode == 2 ? 1 : 2);
  ::SendMessageW(frame_->m_hWnd, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(schedule));
  Pump();
  ASSERT_EQ(said.size(), 1u) << "the refused schedule is said once";
  EXPECT_EQ(said[0], "The recording could not be started: " + folderText) << how;
  nothingRecords();
  EXPECT_EQ(Window().programList->Find(3, TRUE)->GetAudioMode(), soundMode);
  ASSERT_NO_FATAL_FAILURE(watching(watched, "the refused schedule"));

  // Time-shifting into the writable folder, a recording into the locked one: the time-shift
  // starts again.
  ASSERT_EQ(frame_->StartTimeshift(&rect), 1);
  ASSERT_NO_FATAL_FAILURE(watching(4, "time-shift"));
  const CString lockedFolder(locked.u16string().c_str());
  const CString format(u"MPEG2");
  EXPECT_EQ(frame_->StartRecord(&rect, &format, &lockedFolder, -1), 0);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1], "The recording could not be started: " + folderText);
  nothingRecords();
  ASSERT_NO_FATAL_FAILURE(watching(4, "a recording refused while time-shifting"));

  // The settings' folder is the locked one: the instant recording and the time-shift buffer.
  ASSERT_EQ(frame_->GetConfigure()->SetSavedPath(CString(locked.u16string().c_str())), ERROR_SUCCESS);
  ASSERT_EQ(frame_->StartPreview(&rect), 1);
  EXPECT_EQ(frame_->StartRecord(&rect, nullptr, nullptr, -1), 0);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[2], "The recording could not be started: " + folderText);
  nothingRecords();
  ASSERT_NO_FATAL_FAILURE(watching(2, "the refused instant recording"));
  ASSERT_EQ(frame_->StartPreview(&rect), 1);
  EXPECT_EQ(frame_->StartTimeshift(&rect), 0);
  ASSERT_EQ(said.size(), 4u);
  EXPECT_EQ(said[3], "Time-shift could not be started: " + folderText);
  EXPECT_NE(Window().GetState(), 4);
  EXPECT_TRUE(fs::is_empty(locked));
  ASSERT_NO_FATAL_FAILURE(watching(2, "the refused time-shift"));
  Pump();
  EXPECT_EQ(said.size(), 4u) << "one box per refusal";
  ::KillTimer(frame_->m_hWnd, 4717);
  frame_->SetUnattended(true);
}

// A recording whose file can grow no further once it runs (the file-size limit stands in for a
// full disk): the window stops it as the Stop key does, back to live pictures, the file written
// so far kept and catalogued, and one box says why.
TEST_F(FramePagesTest, ARecordingWhoseWritesFailStopsKeepsItsFileAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  frame_->SetUnattended(false);
  BoxAnswerer boxes(frame_.get(), IDOK, BoxAnswerer::kEveryBox);
  CVylConfigure& configure = *frame_->GetConfigure();
  CString user;
  configure.GetUserPath(user);
  const CString catalogue = user + u"/" + video_sources::CatalogueNameFor(kAnalogTv, false);
  auto catalogued = [&] {
    RecProgInfoList records;
    ReadRecCatalogue(catalogue, records);
    return records;
  };
  const size_t before = catalogued().size();
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, nullptr, -1), 1);
  ASSERT_EQ(Window().GetState(), 3);
  const auto* record = static_cast<const CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
  ASSERT_TRUE(record != nullptr && !record->files.empty());
  const fs::path file(record->files.back().path.ToUtf8());
  std::error_code error;
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return fs::file_size(file, error) >= 32 * 1024 && !error;
  })) << file;
  // From here no file of this process grows past the limit: the recording's next writes fail.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(fs::file_size(file)) + 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  const bool stopped = Eventually([&] {
    Pump();
    return Window().GetState() != 3 && boxes.Asked() > 0;
  }, 30000);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldSignal);
  ASSERT_TRUE(stopped) << "state " << Window().GetState() << ", boxes " << boxes.Asked();
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(Window().GetState(), 2);
  EXPECT_EQ(frame_->GetDeviceWrapper().GetRecParam(device_), nullptr);
  ASSERT_EQ(boxes.Asked(), 1) << "one box for one failure";
  EXPECT_NE(boxes.Texts()[0].find("could not be written further"), std::string::npos) << boxes.Texts()[0];
  EXPECT_GE(fs::file_size(file, error), 32u * 1024);
  const RecProgInfoList after = catalogued();
  ASSERT_EQ(after.size(), before + 1);
  ASSERT_FALSE(after.back()->files.empty());
  EXPECT_EQ(fs::path(after.back()->files.front().path.ToUtf8()), file);
  frame_->SetUnattended(true);
}

// On a digital card the device rebuilds its graph for a start too: a recording refused into a
// folder that cannot be written brings back the live or time-shifted programme it interrupted,
// its decoder delivering pictures again on the same service.
TEST_F(FramePagesTest, ARefusedDigitalRecordingGoesBackToWhatWasWatched) {
  const fs::path locked = home_ / "locked";
  fs::create_directories(locked);
  const UnwritableFolder unwritable(locked);
  if (unwritable.How().empty()) GTEST_SKIP() << "no folder that cannot be written can be made here";
  ASSERT_NO_FATAL_FAILURE(Start(kDvbt));
  ASSERT_NO_FATAL_FAILURE(ScanDigital(kDvbt));
  CVylControl& vyl = frame_->GetDeviceWrapper();
  auto delivered = [&]() -> DWORD {
    BYTE record[64] = {};
    if (!vyl.GetVideoInfo(device_, record)) return 0;
    DecoderStatistics statistics{};
    std::memcpy(&statistics, record, sizeof statistics);
    return statistics.values[1];
  };
  auto pumped = [&](const std::function<bool()>& done) {
    return Eventually([&] {
      Pump();
      return done();
    });
  };
  const RECT rect{0, 0, 640, 360};
  const CString folder(locked.u16string().c_str()), format(u"MPEG2");
  struct Case {
    const char* name;
    int state;
    std::function<int()> start;
  };
  const Case cases[] = {
      {"live", 2, [&] { return frame_->StartPreview(&rect); }},
      {"time-shift", 4, [&] { return frame_->StartTimeshift(&rect); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.start(), 1);
    ASSERT_TRUE(pumped([&] { return delivered() > 0; })) << "no picture before";
    const BaseProgramInfo* watched = vyl.GetCurrentProgramInfo(device_);
    ASSERT_NE(watched, nullptr);
    const LONG service = watched->serviceid;
    EXPECT_EQ(frame_->StartRecord(&rect, &format, &folder, -1), 0);
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_EQ(vyl.GetRecParam(device_), nullptr);
    EXPECT_EQ(Window().GetState(), c.state);
    EXPECT_EQ(vyl.GetCurrentStateID(device_), c.state == 4 ? KORVAN::DEVICE::kStateTimeShift : KORVAN::DEVICE::kStatePreview);
    EXPECT_EQ(frame_->GetCurrentChannelUid(), 1);
    ASSERT_NE(vyl.GetCurrentProgramInfo(device_), nullptr);
    EXPECT_EQ(vyl.GetCurrentProgramInfo(device_)->serviceid, service);
    DWORD first = 0;
    ASSERT_TRUE(pumped([&] { return (first = delivered()) > 0; })) << "no picture after the refusal";
    EXPECT_TRUE(pumped([&] { return delivered() > first; })) << "the picture stands still";
  }

  // A due schedule for another service of the list into the locked folder: the viewer's own
  // service comes back, live.
  ASSERT_EQ(frame_->StartPreview(&rect), 1);
  ProgramInfos* list = Window().programList;
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->GetCount(), 2) << "the card carries several services";
  const LONG watchedService = list->Find(1, TRUE)->serviceid;
  ASSERT_NE(list->Find(2, TRUE)->serviceid, watchedService);
  CString id;
  auto* schedule = new KORVAN::SCHEDULE::ScheduleProgram(id);
  schedule->SetName(CString(u"Locked"));
  schedule->SetKind(0);
  schedule->SetDevice(frame_->GetCurrentDeviceName(), device_, kDvbt, 1, 0, 0, 0);
  schedule->SetChannel(list->GetFileName(), 2, 0, 0, 0, 0);
  schedule->SetTiming(0, static_cast<LONGLONG>(std::time(nullptr)), 1);
  schedule->SetOutput(folder, CString(), 0, format);
  ::SendMessageW(frame_->m_hWnd, WM_RUN_SCHEDULE, 0, reinterpret_cast<LPARAM>(schedule));
  Pump();
  EXPECT_TRUE(fs::is_empty(locked));
  EXPECT_EQ(vyl.GetRecParam(device_), nullptr);
  EXPECT_EQ(Window().GetState(), 2);
  EXPECT_EQ(vyl.GetCurrentStateID(device_), KORVAN::DEVICE::kStatePreview);
  EXPECT_EQ(frame_->GetCurrentChannelUid(), 1);
  ASSERT_NE(vyl.GetCurrentProgramInfo(device_), nullptr);
  EXPECT_EQ(vyl.GetCurrentProgramInfo(device_)->serviceid, watchedService);
  DWORD first = 0;
  ASSERT_TRUE(pumped([&] { return (first = delivered()) > 0; })) << "no picture after the refused schedule";
  EXPECT_TRUE(pumped([&] { return delivered() > first; })) << "the picture stands still";
}

// The channel pages reach the window's lists: the frame answers IChannelHost with its collector,
// the current window's program, the scrambled switch and the renderer; page 60 on the scanned
// analog channel 3 renames it and takes the number another scanned channel holds, on Save.
TEST_F(FramePagesTest, TheAnalogChannelPageEditsTheScannedList) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  auto* channels = dynamic_cast<IChannelHost*>(static_cast<IPageFrame*>(frame_.get()));
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(channels->GetProgramCollector(), frame_->GetProgramCollector());
  EXPECT_EQ(channels->GetCurrentChannelUid(), 3);
  EXPECT_EQ(channels->GetShowEncryptedChannels(), frame_->GetShowEncryptedChannels());
  EXPECT_EQ(channels->GetVideoRenderMode(), frame_->GetVideoRenderMode());
  // Unattended, a page's question is logged and answered 0 at once, never by a plain box that
  // waits for no one.
  auto* settings = dynamic_cast<ISettingsHost*>(static_cast<IPageFrame*>(frame_.get()));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->ShowMessageBox(CString(u"Go on?"), CString(u"Question"), MB_OKCANCEL), 0);

  ProgramInfos* list = Window().programList;
  ASSERT_NE(list, nullptr);
  BaseProgramInfo* other = nullptr;
  for (int i = 0; i < list->GetCount() && other == nullptr; ++i)
    if (list->GetProgram(i)->uid != 3) other = list->GetProgram(i);
  ASSERT_NE(other, nullptr);
  const CString otherNumber = other->ch;
  const LONG otherUid = other->uid;

  ASSERT_TRUE(Linker().ActivatePage(60, nullptr));
  auto* page = dynamic_cast<CSettingAtvProgInfoPage*>(Linker().GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetProgramUid(), 3);
  EXPECT_EQ(page->GetChannelText(), CString(u"3"));
  // Fine tune up: the card is tuned one step of 200 kHz above the channel's carrier.
  const LONG carrier = list->Find(3, TRUE)->GetBaseFrequency();
  Press(3508);
  EXPECT_EQ(page->GetFineSteps(), 1);
  INT tuned = 0;
  ASSERT_TRUE(frame_->GetDeviceWrapper().GetCurrentFrequency(device_, &tuned));
  EXPECT_EQ(tuned, carrier + 200);
  Press(3509);
  frame_->GetDlgItem(3479)->SetWindowText(CString(u"Kids"));
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(3479, EN_KILLFOCUS), 0);
  frame_->GetDlgItem(3477)->SetWindowText(otherNumber);
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(3477, EN_KILLFOCUS), 0);
  Pump();
  Press(3474);  // Save
  BaseProgramInfo* edited = list->Find(3, TRUE);
  EXPECT_EQ(edited->GetDisplayName(), CString(u"Kids"));
  EXPECT_EQ(edited->ch, otherNumber);
  EXPECT_EQ(list->Find(otherUid, TRUE)->ch, CString(u"3")) << "the two numbers are exchanged";

  // The window's end saves the changed list: the file holds the edit.
  const CString path = list->GetFileName();
  frame_->StopCurrentState();
  frame_.reset();
  ProgramInfos saved(path);
  ASSERT_EQ(saved.Load(), 1) << path.ToUtf8();
  EXPECT_EQ(saved.Find(3, TRUE)->GetDisplayName(), CString(u"Kids"));
  EXPECT_EQ(saved.Find(3, TRUE)->ch, otherNumber);
  EXPECT_EQ(saved.Find(otherUid, TRUE)->ch, CString(u"3"));
}

// Page 61 on the virtual ATSC card's scanned list takes a major.minor number and keeps it.
TEST_F(FramePagesTest, TheDigitalChannelPageTakesAnAtscNumberOnTheScannedList) {
  ASSERT_NO_FATAL_FAILURE(Start(kAtsc, "Corvexa Virtual ATSC"));  // the air card, not the cable QAM one
  ASSERT_NO_FATAL_FAILURE(ScanDigital(kAtsc));
  ProgramInfos* list = Window().programList;
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(Linker().ActivatePage(61, nullptr));
  auto* page = dynamic_cast<CSettingDtvProgInfoPage*>(Linker().GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetChannelText(), list->Find(1, TRUE)->ch) << "the scanned virtual channel";
  frame_->GetDlgItem(3518)->SetWindowText(CString(u"7.1"));
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(3518, EN_KILLFOCUS), 0);
  Pump();
  EXPECT_EQ(page->GetChannelText(), CString(u"7.1"));
  Press(3515);  // Save
  EXPECT_EQ(list->Find(1, TRUE)->ch, CString(u"7.1"));
}

// Page 83 on the virtual DVB-T card's scanned list: grouping by provider makes one group per
// provider the multiplexes' SDTs name, besides group 0, as the group file read by pugixml shows.
TEST_F(FramePagesTest, GroupingTheScannedDvbtListByProviderFollowsTheSdtProviders) {
  ASSERT_NO_FATAL_FAILURE(Start(kDvbt, "Corvexa Virtual DVB-T"));
  ASSERT_NO_FATAL_FAILURE(ScanDigital(kDvbt));
  ProgramInfos* list = Window().programList;
  ASSERT_NE(list, nullptr);
  std::set<std::string> providers;
  for (int i = 0; i < list->GetCount(); ++i) providers.insert(list->GetProgram(i)->provider.ToUtf8());
  ASSERT_FALSE(providers.empty());
  frame_->SetUnattended(false);
  // The grouping's question answered OK on the window's own box.
  BoxAnswerer box(frame_.get(), IDOK);
  ASSERT_TRUE(Linker().ActivatePage(83, nullptr));
  auto* page = dynamic_cast<CSettingProgramGroupPage*>(Linker().GetActivePage());
  ASSERT_NE(page, nullptr);
  page->SetSourceType(kDvbt);
  ASSERT_TRUE(page->LoadGroupFile());
  page->GroupByProvider();
  box.Stop();
  EXPECT_EQ(box.Asked(), 1);
  CString path;
  ASSERT_TRUE(channel_groups::GroupFileName(*frame_->GetConfigure(), frame_->GetCurrentDeviceName(), kDvbt, &path));
  const std::string groups = OracleGroups(fs::path(path.ToUtf8()));
  std::set<std::string> names;
  for (size_t at = 0; at < groups.size();) {
    const size_t end = groups.find('\n', at);
    const std::string line = groups.substr(at, end - at);
    names.insert(line.substr(0, line.find(':')));
    at = end == std::string::npos ? groups.size() : end + 1;
  }
  for (const std::string& provider : providers) {
    if (!provider.empty()) {
      EXPECT_EQ(names.count(provider), 1u) << provider << " in\n" << groups;
    }
  }
  EXPECT_EQ(names.size(), providers.size() + 1) << groups;  // group 0 besides one per provider
}

// The analog card's key: its flags (NTSC from the country, the global overscan and colour
// switches) are one-byte flags their getters read, and a user's change stays over a restart; the
// analog source then starts on the NTSC card with nothing set by hand.
TEST_F(FramePagesTest, TheCardsKeyFlagsAreReadAndAUsersChangeSurvivesARestart) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  CVylConfigure& configure = *frame_->GetConfigure();
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  DWORD country = 0;
  ASSERT_EQ(configure.GetCountryCode(key, country), ERROR_SUCCESS);
  const std::vector<CString> outs = frame_->GetProgramCollector()->GetTvOuts(static_cast<INT>(country));
  const bool sixtyHertz = outs.empty() || outs.front().Find(u"NTSC") >= 0 || outs.front().Find(u"PAL_M") >= 0;
  BOOL ntsc = 7, overscan = 7, colour = 7;
  ASSERT_EQ(configure.GetIsNTSC(key, ntsc), ERROR_SUCCESS);
  EXPECT_EQ(ntsc, sixtyHertz ? TRUE : FALSE) << "country " << country;
  ASSERT_EQ(configure.GetGlobalAnalogOverscan(key, overscan), ERROR_SUCCESS);
  EXPECT_EQ(overscan, TRUE);
  ASSERT_EQ(configure.GetGlobalAnalogColor(key, colour), ERROR_SUCCESS);
  EXPECT_EQ(colour, TRUE);
  configure.SetGlobalAnalogOverscan(key, FALSE);
  configure.CloseDeviceKey(key);
  if (sixtyHertz) {
    const RECT rect{0, 0, 640, 360};
    EXPECT_EQ(frame_->ChangeInputSource(&rect, kAnalogTv, 1, 0, 0), 1) << "the NTSC card's picture starts";
  }
  frame_->StopCurrentState();
  frame_.reset();
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  key = frame_->GetConfigure()->OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  overscan = 7;
  EXPECT_EQ(frame_->GetConfigure()->GetGlobalAnalogOverscan(key, overscan), ERROR_SUCCESS);
  EXPECT_EQ(overscan, FALSE) << "the user's switch stays";
  frame_->GetConfigure()->CloseDeviceKey(key);
}


// av: the picture and capture settings pages on the running window.
// The mean luma (BT.601) of the current video window as the screen shows it: one composed
// screen, so one picture of the stream.
double WindowLuma(CVideoWnd& window) {
  PaintPending();
  BITMAP screen{};
  if (::GetObject(ComposeScreen(), sizeof screen, &screen) == 0 || screen.bmBits == nullptr) return -1;
  RECT rect{};
  ::GetWindowRect(window.m_hWnd, &rect);
  double sum = 0;
  int count = 0;
  for (int y = std::max<int>(rect.top + 4, 0); y < std::min<int>(rect.bottom - 4, screen.bmHeight); y += 4) {
    // 32-bit top-down rows, blue in the low byte.
    const auto* row = static_cast<const BYTE*>(screen.bmBits) + static_cast<size_t>(y) * screen.bmWidthBytes;
    for (int x = std::max<int>(rect.left + 4, 0); x < std::min<int>(rect.right - 4, screen.bmWidth); x += 4) {
      sum += 0.299 * row[4 * x + 2] + 0.587 * row[4 * x + 1] + 0.114 * row[4 * x];
      ++count;
    }
  }
  return count > 0 ? sum / count : -1;
}

// The test picture moves (its gradient scrolls, its counter runs), so one picture's luma varies
// by more than a step of brightness changes it: the readings of five pictures over a second.
struct LumaReadings {
  double low = 1e9, high = -1e9, mean = 0;
};
LumaReadings ReadLuma(CVideoWnd& window, const std::function<void()>& pump) {
  LumaReadings r;
  constexpr int kPictures = 5;
  for (int i = 0; i < kPictures; ++i) {
    pump();
    const double luma = WindowLuma(window);
    r.low = std::min(r.low, luma);
    r.high = std::max(r.high, luma);
    r.mean += luma / kPictures;
  }
  return r;
}

// Brightness raised on the digital colour page brightens the virtual DVB-T picture at once; OK
// stores the renderer's set, and a change left with Cancel puts the stored picture back.
TEST_F(FramePagesTest, BrightnessOnTheColourPageBrightensTheDvbtPicture) {
  ASSERT_NO_FATAL_FAILURE(Start(kDvbt));
  ASSERT_NO_FATAL_FAILURE(ScanDigital(kDvbt));
  frame_->ShowWindow(SW_SHOW);  // the screen shows what a viewer sees
  PumpFor(std::chrono::milliseconds(1500));
  ASSERT_TRUE(Linker().ActivatePage(55, nullptr));
  ASSERT_EQ(Linker().GetActivePageId(), 55);
  auto* global = frame_->GetDlgItem(3568);
  ASSERT_NE(global, nullptr);
  global->SendMessage(BM_SETCHECK, BST_CHECKED);
  Press(3568);
  const auto pump = [] { PumpFor(std::chrono::milliseconds(200)); };
  const LumaReadings before = ReadLuma(Window(), pump);
  // Steps enough that the change stands well clear of the moving picture's own drift (about two
  // levels of luma between sets of readings).
  constexpr int kSteps = 20;
  for (int step = 0; step < kSteps; ++step) Press(3331);
  // The renderer brightens the pictures it converts from now on; under load the next ones reach
  // the screen late, so the readings are taken until every one is brighter than the plain ones
  // and they have settled (a set caught mid-change has a mean only just above the plain one).
  LumaReadings after;
  EXPECT_TRUE(Eventually([&] {
    after = ReadLuma(Window(), pump);
    return after.low > before.high && after.mean > before.mean + 2.0;
  })) << "luma " << before.low << ".." << before.high << " mean " << before.mean << " -> " << after.low << ".."
      << after.high << " mean " << after.mean;
  CString raised;
  frame_->GetDlgItem(3326)->GetWindowText(raised);
  Press(3319);  // OK
  const int mode = frame_->GetVideoRenderMode();
  const char16_t* name = mode == 1 ? u"DigitalColor" : mode == 4 ? u"DigitalColorEVR" : u"DigitalColorVMR";
  CVylConfigure& configure = *frame_->GetConfigure();
  CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
  ASSERT_NE(key, nullptr);
  BYTE set[20] = {};
  DWORD size = sizeof set;
  ASSERT_EQ(key->QueryBinaryValue(name, set, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 20u);
  INT brightness = 0;
  std::memcpy(&brightness, set, 4);
  EXPECT_EQ(brightness, std::stoi(raised.ToUtf8()));
  configure.CloseDeviceKey(key);
  // A change left with Cancel: the picture is the stored one again.
  ASSERT_TRUE(Linker().ActivatePage(55, nullptr));
  for (int step = 0; step < kSteps; ++step) Press(3336);
  Press(3320);
  // Pictures converted before Cancel may still reach the screen, so the readings are taken until
  // they have settled; the stored set is told from the plain one by which mean it lies nearer.
  LumaReadings restored;
  EXPECT_TRUE(Eventually([&] {
    restored = ReadLuma(Window(), pump);
    return restored.low > before.high &&
           std::abs(restored.mean - after.mean) < std::abs(restored.mean - before.mean);
  })) << "luma " << restored.low << ".." << restored.high << " mean " << restored.mean << ", raised "
      << after.mean << ", plain " << before.low << ".." << before.high << " mean " << before.mean;
}

// The region page on the running analog window: a country is written with its 525-line flag
// and the preview starts again; from the United Kingdom to the United States the next recording
// has the NTSC picture.
TEST_F(FramePagesTest, TheRegionPageRetunesTheAnalogPreviewToTheCountrysStandard) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  CVylConfigure& configure = *frame_->GetConfigure();
  for (const int country : {44, 1}) {
    SCOPED_TRACE(country);
    ASSERT_TRUE(Linker().ActivatePage(50, nullptr));
    ASSERT_EQ(Linker().GetActivePageId(), 50);
    CBitmapComboBox* countries = Combo(3228);
    ASSERT_NE(countries, nullptr);
    int item = -1;
    for (int i = 0; i < countries->GetCount(); ++i)
      if (static_cast<int>(countries->GetItemData(i)) == country) item = i;
    ASSERT_GE(item, 0);
    Select(3228, item);
    Press(3225);
    Pump();
    CVylRegKey* key = configure.OpenDeviceKey(frame_->GetCurrentDeviceName());
    ASSERT_NE(key, nullptr);
    DWORD stored = 0;
    BOOL ntsc = 7;
    EXPECT_EQ(configure.GetCountryCode(key, stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, static_cast<DWORD>(country));
    EXPECT_EQ(configure.GetIsNTSC(key, ntsc), ERROR_SUCCESS);
    EXPECT_EQ(ntsc, country == 1 ? TRUE : FALSE);
    configure.CloseDeviceKey(key);
    EXPECT_EQ(frame_->GetCurrentState(), 2) << "the preview runs again";
    EXPECT_EQ(frame_->GetDeviceWrapper().GetDeviceCommParams(device_).m_bIs525Line != 0, country == 1);
  }
  const fs::path file = Record(2.0);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(Probe(file, "v:0", "stream=width,height,r_frame_rate"), "720,480,30000/1001");
}

// The time-shift level chosen on page 120 is the picture size of the next time-shift buffer of the
// running analog window: level 0 352x240, level 1 720x480.
TEST_F(FramePagesTest, TheTimeShiftLevelChosenOnItsPageSizesTheNextBuffer) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  struct Level {
    int radio;
    const char* size;
  };
  for (const Level& level : {Level{3905, "352,240"}, Level{3906, "720,480"}}) {
    SCOPED_TRACE(level.size);
    ASSERT_TRUE(Linker().ActivatePage(120, nullptr));
    ASSERT_EQ(Linker().GetActivePageId(), 120);
    Press(level.radio);
    Press(3902);  // OK
    const RECT rect{0, 0, 640, 360};
    ASSERT_EQ(frame_->ChangeInputSource(&rect, kAnalogTv, 1, 0, 0), 1);
    ASSERT_EQ(frame_->GetCurrentState(), 4);
    CString buffer;
    ASSERT_TRUE(frame_->GetDeviceWrapper().GetTimeShiftParams(device_, &buffer));
    const fs::path file(buffer.ToUtf8());
    ASSERT_TRUE(Eventually([&] {
      Pump();
      std::error_code error;
      return fs::file_size(file, error) >= 256 * 1024 && !error;
    }, 20000)) << file;
    EXPECT_EQ(Probe(file, "v:0", "stream=width,height"), level.size) << file;
  }
}


// The recording limits set on page 34 reach the next instant recording: a time limit of one
// minute gives it an end one minute after its start.
TEST_F(FramePagesTest, TheStoragePagesTimeLimitEndsTheNextInstantRecording) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  ASSERT_TRUE(Linker().ActivatePage(34, nullptr));
  ASSERT_EQ(Linker().GetActivePageId(), 34);
  frame_->GetDlgItem(3299)->SendMessage(BM_SETCHECK, BST_CHECKED);
  Press(3299);
  frame_->GetDlgItem(3300)->SetWindowText(u"1");
  LRESULT handled = 0;
  Linker().GetActivePage()->OnMessage(WM_COMMAND, MAKEWPARAM(3300, EN_KILLFOCUS), 0, &handled);
  Press(3294);  // save and back
  DWORD minutes = 0;
  ASSERT_EQ(frame_->GetConfigure()->GetRecordTime(minutes), ERROR_SUCCESS);
  EXPECT_EQ(minutes, 1u);
  const RECT rect{0, 0, 640, 360};
  ASSERT_EQ(frame_->StartRecord(&rect, nullptr, nullptr, -1), 1);
  const auto* record = static_cast<const CRecProgInfo*>(frame_->GetDeviceWrapper().GetRecParam(device_));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ((record->end - record->start).GetTotalSeconds(), 60);
  frame_->StartPreview(&rect);
}


// The snapshot settings made on page 35 are the next snapshot series of the running window: PNG,
// three pictures a second apart, in the chosen folder.
TEST_F(FramePagesTest, TheSnapshotPagesSettingsMakeTheNextSeries) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  const fs::path shots = home_ / "shots";
  fs::create_directories(shots);
  ASSERT_TRUE(Linker().ActivatePage(35, nullptr));
  ASSERT_EQ(Linker().GetActivePageId(), 35);
  Select(3873, 4);  // PNG
  const auto type = [&](int id, const std::u16string& text) {
    frame_->GetDlgItem(id)->SetWindowText(text.c_str());
    LRESULT handled = 0;
    Linker().GetActivePage()->OnMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0, &handled);
  };
  type(3249, u"3");
  type(3251, u"1");
  type(3254, shots.u16string());
  Press(3246);  // save and back
  frame_->TakeSnapshot();
  CVideoWnd& window = Window();
  ASSERT_TRUE(Eventually([&] {
    Pump();
    return window.GetSnapshotsRemaining() == 0;
  }, 30000));
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(shots)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 3u);
  for (const fs::path& file : files) {
    EXPECT_EQ(file.extension(), ".png") << file;
    EXPECT_EQ(RunCommand("file --brief --mime-type '" + file.string() + "'"), "image/png\n") << file;
  }
}

// video: the library over a folder with one clip ffmpeg makes (its length and codecs as given),
// on the DVB-T card's window; the clip is chosen and plays.
class VideoLibraryFrameTest : public FramePagesTest {
 protected:
  void PlayLibraryClip(const std::string& name, const std::string& encode, CVideoMainPage** library) {
    ASSERT_EQ(RegisterMediaDetClass(), S_OK);
    RegisterVideoPages(factory_);
    const fs::path videos = home_ / "videos";
    fs::create_directories(videos);
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine " + encode + " '" +
                         (videos / name).string() + "' && echo made"),
              "made\n");
    {
      CVylConfigure configure;
      ASSERT_TRUE(configure.Init());
      ASSERT_EQ(configure.SetVideoPath(CString(videos.u16string().c_str())), 0);
    }
    ASSERT_NO_FATAL_FAILURE(Start(kDvbt));
    ASSERT_TRUE(Linker().ActivatePage(21, nullptr));
    *library = dynamic_cast<CVideoMainPage*>(Linker().GetActivePage());
    ASSERT_NE(*library, nullptr);
    ASSERT_EQ((*library)->GetList()->GetItemCount(), 1);
    (*library)->GetList()->SetCurSel(0);
    (*library)->OpenSelected();
    Pump();
  }
};

// The library plays a clip in the running window and hands over to the playback page, which has
// its slider while the one file plays, showing the clip's length, and seeks where the thumb is let
// go; Stop stops the playback and returns to the library.
TEST_F(VideoLibraryFrameTest, TheVideoLibraryPlaysAClipAndThePlaybackPageStopsIt) {
  CVideoMainPage* library = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlayLibraryClip("movie.mpg", "-t 12 -c:v mpeg2video -c:a mp2", &library));
  EXPECT_EQ(Window().GetState(), 5);
  EXPECT_FALSE(Window().IsAudioOnly());
  auto* playback = dynamic_cast<CVideoLivePage*>(Linker().GetActivePage());
  ASSERT_NE(playback, nullptr);
  EXPECT_NE(playback->GetSlider(), nullptr);
  EXPECT_EQ(playback->GetSliderTimer(), kVideoSliderTimer);
  CVylControl& vyl = frame_->GetDeviceWrapper();
  double position = -1;
  ASSERT_TRUE(vyl.GetCurrentPosition(device_, &position));
  EXPECT_GE(position, 0.0);
  double duration = 0;
  ASSERT_TRUE(vyl.GetCurrentDuration(device_, &duration));
  EXPECT_NEAR(duration, 12.0, 0.1);
  playback->UpdateSlider();
  EXPECT_EQ(playback->GetSlider()->GetRangeMax(), 12);
  // The end mark shows the whole seconds of the length the device reports (11.96 s is 00:11).
  CString length;
  length.Format(u"00:%02d", static_cast<int>(duration));
  EXPECT_EQ(playback->GetSlider()->RightLabel(), length);
  // Let go at 6 s: the picture lands on its key frame before (ffmpeg's MPEG-2 puts one every
  // 12 pictures, half a second).
  playback->OnSliderScroll(4, 6);
  ASSERT_TRUE(vyl.GetCurrentPosition(device_, &position));
  EXPECT_LE(position, 6.0);
  EXPECT_GT(position, 5.4);
  Press(3017);
  EXPECT_EQ(vyl.GetCurrentAction(device_), 0);  // stopped
  EXPECT_EQ(Linker().GetActivePage(), library);  // the playback page is gone with its slider
}

// The audio-mode display names an analog channel's sound modes by its list's TV audio standard,
// which the page device reads from the program collector's country table (never a fixed 0, which
// names only one mode).
TEST_F(FramePagesTest, ThePageDeviceGivesTheListsTvAudioStandard) {
  ASSERT_NO_FATAL_FAILURE(Start(kAnalogTv, kBuiltInAnalogBoard));
  ASSERT_NO_FATAL_FAILURE(ScanAnalog(3));
  IPageDevice* device = frame_->GetPageDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(frame_->GetProgramCollector(), nullptr);
  const int index = frame_->GetCurrentDeviceIndex();
  const int standard =
      frame_->GetProgramCollector()->GetDefaultAudio(frame_->GetDeviceWrapper().GetProgramListId(index));
  EXPECT_EQ(standard, 1);  // every country of the shipped index
  EXPECT_EQ(device->GetDefaultAudio(index), standard);
}

// Discs: a clip played to its end reaches the video window as the graph's notice, which stops the
// playback and takes the playback page back to the library (without the notice nothing ever ended).
TEST_F(VideoLibraryFrameTest, AVideoLibraryClipPlayedToItsEndTakesThePlaybackPageBack) {
  CVideoMainPage* library = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlayLibraryClip("short.mpg", "-t 1 -c:v mpeg1video -c:a mp2", &library));
  ASSERT_EQ(Window().GetState(), 5);
  ASSERT_NE(dynamic_cast<CVideoLivePage*>(Linker().GetActivePage()), nullptr);
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return Linker().GetActivePage() == library;
  }, 30000));
  EXPECT_EQ(frame_->GetDeviceWrapper().GetCurrentAction(device_), 0);  // stopped at the end
}

// The share of a screen rectangle's pixels that show `rgb` (each channel within 40) on the
// composed screen, which is also written to `png` to look at.
double ShareOfColour(const RECT& rect, COLORREF rgb, const std::string& png) {
  PaintPending();
  BITMAP screen{};
  if (::GetObject(ComposeScreen(), sizeof screen, &screen) == 0 || screen.bmBits == nullptr) return -1;
  SaveScreenPng(png);
  int near = 0, count = 0;
  for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, screen.bmHeight); y += 2) {
    // 32-bit top-down rows, blue in the low byte.
    const auto* row = static_cast<const BYTE*>(screen.bmBits) + static_cast<size_t>(y) * screen.bmWidthBytes;
    for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, screen.bmWidth); x += 2) {
      const BYTE* px = row + 4 * x;
      near += std::abs(px[2] - GetRValue(rgb)) <= 40 && std::abs(px[1] - GetGValue(rgb)) <= 40 &&
              std::abs(px[0] - GetBValue(rgb)) <= 40;
      ++count;
    }
  }
  return count > 0 ? static_cast<double>(near) / count : -1;
}

// A clip stopped on the playback page keeps its last picture in the video window, which the
// library and the picture list show in their small frame. The slideshow then shows the pictures
// alone: that window is hidden while it runs, so its place shows the picture and no yellow focus
// frame runs round the screen, and it is back in the picture list's frame after the slideshow.
TEST_F(VideoLibraryFrameTest, AStoppedClipDoesNotStayOverTheSlideshow) {
  CVideoMainPage* library = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlayLibraryClip("movie.mpg", "-t 12 -c:v mpeg2video -c:a mp2", &library));
  frame_->ShowWindow(SW_SHOW);  // as the program shows it; the test start leaves it hidden
  ASSERT_NE(dynamic_cast<CVideoLivePage*>(Linker().GetActivePage()), nullptr);
  PumpFor(std::chrono::milliseconds(500));
  Press(3017);  // Stop: back in the library, the stopped clip in its frame
  ASSERT_EQ(Linker().GetActivePage(), library);
  ASSERT_EQ(Window().GetState(), 5);
  ASSERT_EQ(frame_->GetDeviceWrapper().GetCurrentAction(device_), 0);
  ASSERT_TRUE(::IsWindowVisible(Window().m_hWnd));

  // One picture of the window's size, so that it fills the slideshow's whole area.
  RECT client{};
  frame_->GetClientRect(&client);
  constexpr COLORREF kTeal = RGB(0, 128, 128);
  const fs::path pictures = home_ / "pictures";
  fs::create_directories(pictures);
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i color=c=0x008080:s=" + std::to_string(client.right) + "x" +
                       std::to_string(client.bottom) + " -frames:v 1 '" + (pictures / "teal.png").string() +
                       "' && echo made"),
            "made\n");
  frame_->GetConfigure()->SetPicPath(CString(pictures.u16string().c_str()));
  factory_.Register("CPicMainPage",
                    [](const PageMakeArgs& a) -> CVylPage* { return new CPicMainPage(a.pageId, a.linker); });
  factory_.Register("CPicLivePage",
                    [](const PageMakeArgs& a) -> CVylPage* { return new CPicLivePage(a.pageId, a.linker); });
  ASSERT_TRUE(Linker().ActivatePage(28, nullptr));
  ASSERT_TRUE(::IsWindowVisible(Window().m_hWnd));  // the picture list's frame shows it too
  Press(3174);  // the slideshow
  auto* slideshow = dynamic_cast<CPicLivePage*>(Linker().GetActivePage());
  ASSERT_NE(slideshow, nullptr);
  ASSERT_NE(slideshow->CurrentPicture(), nullptr);
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(::IsWindowVisible(Window().m_hWnd)) << "the stopped clip's window shows over the slideshow";
  const std::string png = ::testing::TempDir() + "slideshow_after_a_stopped_clip.png";
  RECT place{};
  ::GetWindowRect(Window().m_hWnd, &place);
  EXPECT_GT(ShareOfColour(place, kTeal, png), 0.95) << "the window's place shows the picture (" << png << ")";
  POINT origin{0, 0};
  ::ClientToScreen(frame_->m_hWnd, &origin);
  const RECT edge{origin.x, origin.y + 100, origin.x + 8, origin.y + client.bottom - 100};
  // The picture's fit leaves a few units of black there; the focus frame is yellow.
  EXPECT_LT(ShareOfColour(edge, RGB(255, 238, 0), png), 0.05) << "a focus frame round the slideshow (" << png << ")";

  Linker().ActivatePreviousPage();
  Pump();
  EXPECT_EQ(Linker().GetActivePageId(), 28);
  EXPECT_TRUE(::IsWindowVisible(Window().m_hWnd)) << "the stopped clip is back in the picture list's frame";
}

}  // namespace

}  // namespace frame_pages_test
