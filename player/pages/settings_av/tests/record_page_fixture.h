// The recording-format pages on the test frame over the staged skin, with a real configuration
// store in a scratch folder and a scripted device: support masks and ranges as a test sets them,
// queries that fail on request, and the message boxes answered from a queue.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/wmf_profile_info.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

// One scripted card, which ScriptedHost consults anew at each query, so a test may change a field
// after a page has opened and the next query sees it. A query whose fail flag is set returns FALSE
// and leaves the caller's outputs as they were.
struct ScriptedDevice {
  CString name;
  bool atsc = false;
  INT formats = 0;
  bool formatsFail = false;
  // A code with no entry fails just as mpegFails does. A list shorter than 12 leaves the remaining
  // outputs unwritten.
  std::map<LONG, std::vector<INT>> mpeg;  // format code -> query outputs
  bool mpegFails = false;
  std::vector<std::u16string> accepted;    // record names IsRecordFormatSupported accepts
  std::vector<std::u16string> acceptedHd;  // and IsRecordFormatSupportedEx
  INT h264Profiles = 0, h264Levels = 0;
  bool h264ProfileFails = false;
  std::vector<INT> h264Answer;  // the offers of every profile and level
  bool h264FormatFails = false;
  std::vector<CString> videoCodecs, audioCodecs;
  // A compressor with no entry makes GetAviAudioFormats fail, whereas the two codec name queries
  // succeed even with empty lists.
  std::map<std::u16string, std::vector<std::array<BYTE, 18>>> audioFormats;  // by compressor
  INT pinSizes = 0;
  std::vector<WmfProfileInfo> wmfProfiles;  // the system profiles
  bool wmfFails = false;
};

struct ShownBox {
  std::u16string text;
  std::u16string caption;
  UINT type;
};

// Answers from the devices vector and logs several of the queries for tests to inspect. Device
// lookups use at(), so an index outside the vector throws instead of returning FALSE; a test has
// to add a device before anything asks about one.
class ScriptedHost : public IRecordPageHost {
 public:
  CVylConfigure* GetConfigure() override { return store; }
  INT GetCurrentDeviceIndex() override { return current; }
  INT GetDeviceCount() override { return static_cast<INT>(devices.size()); }
  CString GetDeviceDisplayName(INT index) override { return devices.at(static_cast<size_t>(index)).name; }
  BOOL HasAtsc(INT index) override { return devices.at(static_cast<size_t>(index)).atsc; }
  BOOL IsOnlyCaptureDevice() override { return FALSE; }
  INT ShowMessageBox(const CString& text, const CString& caption, UINT type) override {
    boxes.push_back({text.GetString(), caption.GetString(), type});
    // Answers are used up in order, and an empty queue means IDOK. With answers {IDNO}, the first
    // box returns IDNO and the second IDOK, while both are kept in boxes.
    if (answers.empty()) return IDOK;
    const INT answer = answers.front();
    answers.pop_front();
    return answer;
  }
  BOOL GetCardSupportFormat(INT index, INT* formats) override {
    const ScriptedDevice& d = devices.at(static_cast<size_t>(index));
    if (d.formatsFail) return FALSE;
    *formats = d.formats;
    return TRUE;
  }
  BOOL GetMpegSupportFormat(INT index, LONG code, BOOL ntsc, BOOL hd, INT out[12]) override {
    // Logged before the outcome is decided, so refused queries appear in the list too.
    mpegQueries.push_back({code, ntsc, hd});
    const ScriptedDevice& d = devices.at(static_cast<size_t>(index));
    auto at = d.mpeg.find(code);
    if (d.mpegFails || at == d.mpeg.end()) return FALSE;
    // A script of {3, 5} sets out[0] to 3 and out[1] to 5 and leaves out[2] to out[11] at whatever
    // the caller put there; entries past the twelfth are ignored.
    for (size_t i = 0; i < at->second.size() && i < 12; ++i) out[i] = at->second[i];
    return TRUE;
  }
  BOOL GetH264SupportProfile(INT index, BOOL analog, BOOL hd, INT standard, INT* profiles, INT* levels) override {
    // Shares h264Queries with GetH264SupportFormat; the two zero masks mark the entry as a profile
    // query, as long as no format query is made with both masks zero.
    h264Queries.push_back({analog, hd, standard, 0, 0});
    const ScriptedDevice& d = devices.at(static_cast<size_t>(index));
    if (d.h264ProfileFails) return FALSE;
    *profiles = d.h264Profiles;
    *levels = d.h264Levels;
    return TRUE;
  }
  BOOL GetH264SupportFormat(INT index, BOOL analog, BOOL hd, INT standard, INT profileMask, INT levelMask,
                            INT out[9]) override {
    // The masks are only logged and do not narrow the answer, so a test that cares which profile
    // and level were asked for must check this entry.
    h264Queries.push_back({analog, hd, standard, profileMask, levelMask});
    const ScriptedDevice& d = devices.at(static_cast<size_t>(index));
    if (d.h264FormatFails) return FALSE;
    for (size_t i = 0; i < d.h264Answer.size() && i < 9; ++i) out[i] = d.h264Answer[i];
    return TRUE;
  }
  BOOL GetAviVideoCodecs(INT index, std::vector<CString>* names) override {
    *names = devices.at(static_cast<size_t>(index)).videoCodecs;
    return TRUE;
  }
  BOOL GetAviAudioCodecs(INT index, std::vector<CString>* names) override {
    *names = devices.at(static_cast<size_t>(index)).audioCodecs;
    return TRUE;
  }
  BOOL GetAviAudioFormats(INT index, const CString& codec, std::vector<std::array<BYTE, 18>>* formats) override {
    const ScriptedDevice& d = devices.at(static_cast<size_t>(index));
    auto at = d.audioFormats.find(codec.GetString());
    if (at == d.audioFormats.end()) return FALSE;
    *formats = at->second;
    return TRUE;
  }
  BOOL GetCapturePinSizes(INT index, BOOL, BOOL hd, INT* sizes) override {
    // The answer is the same for HD and non-HD; only this log shows which one was asked for.
    pinQueriesHd.push_back(hd);
    *sizes = devices.at(static_cast<size_t>(index)).pinSizes;
    return TRUE;
  }
  INT GetCurrentInputSource() override { return currentSource; }
  BOOL GetCapturePinSizesForSource(INT index, INT source, INT standard, INT* sizes) override {
    sourcePinQueries.push_back({source, standard});
    *sizes = devices.at(static_cast<size_t>(index)).pinSizes;
    return TRUE;
  }
  BOOL IsRecordFormatSupported(INT index, BOOL, const RecordFormatParams& record, BOOL analog) override {
    // An analog query is refused whatever the accepted list says. The Ex form below ignores its
    // analog flag and goes by acceptedHd alone.
    return Accepts(devices.at(static_cast<size_t>(index)).accepted, record) && !analog;
  }
  BOOL IsRecordFormatSupportedEx(INT index, BOOL, const RecordFormatParams& record, BOOL) override {
    return Accepts(devices.at(static_cast<size_t>(index)).acceptedHd, record);
  }
  BOOL GetWmfSystemProfiles(INT index, std::vector<WmfProfileInfo>* profiles) override {
    const ScriptedDevice& d = devices.at(static_cast<size_t>(index));
    if (d.wmfFails) return FALSE;
    // Appends to the caller's list, so entries already in it stay in front.
    profiles->insert(profiles->end(), d.wmfProfiles.begin(), d.wmfProfiles.end());
    return TRUE;
  }
  CWmfProfileManager* GetWmfProfileStore() override { return profileStore; }

  // The record names are told apart by their stored bytes: each test record is the store's.
  bool Accepts(const std::vector<std::u16string>& names, const RecordFormatParams& record) {
    for (const std::u16string& name : names) {
      RecordFormatParams stored;
      // The stored record is read again on each call and compared over its whole size, so one
      // differing byte, such as a bit rate changed but not yet saved, is a refusal. Names the
      // store cannot find are skipped.
      if (store->GetRecordFormatParams(CString(name.c_str()), &stored) == 0 &&
          std::memcmp(&stored, &record, sizeof record) == 0) {
        return true;
      }
    }
    return false;
  }

  struct MpegQuery {
    LONG code;
    BOOL ntsc;
    BOOL hd;
  };
  // Both store pointers are borrowed: whoever sets them keeps the objects alive while pages can
  // still reach this host. Accepts needs this one set as soon as a list has a name in it.
  CVylConfigure* store = nullptr;
  CWmfProfileManager* profileStore = nullptr;
  INT current = 0;
  std::vector<ScriptedDevice> devices;
  std::deque<INT> answers;
  std::vector<ShownBox> boxes;
  std::vector<MpegQuery> mpegQueries;
  struct H264Query {
    BOOL analog, hd;
    INT standard, profileMask, levelMask;
  };
  std::vector<H264Query> h264Queries;
  std::vector<BOOL> pinQueriesHd;
  INT currentSource = 0;  // the current video window's input source
  std::vector<std::pair<INT, INT>> sourcePinQueries;  // source, standard
};

// Drains the queue without waiting. Messages posted by a handler during the loop are dispatched in
// the same call, so follow-up work is finished on return.
inline void PumpRecordPages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class RecordPageTest : public ::testing::Test {
 protected:
  // Runs once for the suite, not per test. SetUp restores the default records and removes two HD
  // names, but it does not reset device keys.
  static void SetUpTestSuite() { MakeProcessHome("corvexa-settings-av"); }

  void SetUp() override {
    HKEY machine = nullptr;
    // Opens the key if an earlier test has already created it, so repeating this is harmless. The
    // handle is closed at once because only the key's existence matters here.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              0);
    RegCloseKey(machine);
    store_ = std::make_unique<CVylConfigure>();
    ASSERT_TRUE(store_->Init());
    // Each test starts from the default records and without the HD copies.
    for (const VylRecordFormatDefault& row : VylDefaultRecordFormats()) {
      ASSERT_EQ(store_->SetRecordFormatParams(row.name, &row.block), 0);
    }
    RemoveRecord(u"MPEG2_HD");
    RemoveRecord(u"H.264_HD");
    // The host gets its store before it is published, so no page can reach it half set up.
    host_.store = store_.get();
    SetRecordPageHost(&host_);
    holder_ = std::make_unique<CResHolder>(CString(u"" SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"),
                                           1033, 0);
    ASSERT_TRUE(holder_->Init());
    frame_ = std::make_unique<CTestFrame>(holder_.get(), 1280, 1024);
    RegisterSettingsAvPages(factory_);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &factory_);
    frame_->SetLinker(linker_.get());
  }

  void TearDown() override {
    // The frame lets go of the linker before the linker is destroyed, and the linker goes before
    // the frame it points to. The check matters because TearDown also runs when an assertion ended
    // SetUp before the frame was made.
    if (frame_) frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    // The registered pointer refers to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    SetRecordPageHost(nullptr);
  }

  // A device with its configuration key; the current one is the first added.
  ScriptedDevice& AddDevice(const std::u16string& name) {
    const std::u16string unique = name;
    CVylRegKey* key = store_->CreateDeviceKey(CString(unique.c_str()));
    // Only the key's creation is wanted here; Stored, Store and the setters open it again by name.
    if (key != nullptr) store_->CloseDeviceKey(key);
    host_.devices.push_back({});
    host_.devices.back().name = unique.c_str();
    // Matches host_.current, which starts at 0. A test that changes current must also set the
    // frame's device name if the two are to agree.
    if (host_.devices.size() == 1) frame_->deviceName = unique.c_str();
    // The reference points into a vector, and adding another device can move the elements. Finish
    // scripting one device before adding the next, or go through host_.devices again.
    return host_.devices.back();
  }

  CString Stored(const std::u16string& device, INT input) {
    CString name;
    CVylRegKey* key = store_->OpenDeviceKey(CString(device.c_str()));
    // The two markers tell a missing device key from a key with no format stored for that input.
    if (key == nullptr) return CString(u"<no key>");
    if (store_->GetSourceRecordFormat(key, input, name, FALSE) != 0) name = u"<none>";
    store_->CloseDeviceKey(key);
    return name;
  }
  void Store(const std::u16string& device, INT input, const std::u16string& name) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(device.c_str()));
    // A fatal assertion here leaves only this helper; the calling test carries on unless it wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(store_->SetSourceRecordFormat(key, input, CString(name.c_str()), FALSE), 0);
    store_->CloseDeviceKey(key);
  }
  void SetSourceType(const std::u16string& device, DWORD type) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(device.c_str()));
    ASSERT_NE(key, nullptr);
    store_->SetDigitalSourceType(key, type);
    store_->CloseDeviceKey(key);
  }
  void SetNtsc(const std::u16string& device, bool ntsc) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(device.c_str()));
    ASSERT_NE(key, nullptr);
    store_->SetIsNTSC(key, ntsc ? TRUE : FALSE);
    store_->CloseDeviceKey(key);
  }
  void RemoveRecord(const char16_t* name) {
    HKEY key = nullptr;
    // If the key cannot be opened or the value is absent, nothing is reported, so removing a
    // record that was never stored is fine.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Record\\Format", 0,
                      KEY_WRITE, &key) == 0) {
      RegDeleteValueW(key, name);
      RegCloseKey(key);
    }
  }
  RecordFormatParams Record(const std::u16string& name) {
    RecordFormatParams record{};
    // EXPECT is used because a fatal assertion cannot return from a function with a result.
    EXPECT_EQ(store_->GetRecordFormatParams(CString(name.c_str()), &record), 0) << "record missing";
    return record;
  }

  // A fresh linker (its pages go with the old one), then the page.
  CVylPage* Reopen(int pageId) {
    // Detached first because the assignment below destroys the old linker, and its pages, before
    // the frame receives the new one.
    frame_->SetLinker(nullptr);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &factory_);
    frame_->SetLinker(linker_.get());
    return Open(pageId);
  }
  CVylPage* Open(int pageId) {
    if (!linker_->ActivatePage(pageId, nullptr)) return nullptr;
    PumpRecordPages();
    // Asked for after pumping, so if a posted message switched pages, the caller gets the page
    // that is now active.
    return linker_->GetActivePage();
  }
  // Gives null both for a missing control and for one of another class. Items, ItemData and
  // Selected turn that into an empty result, but Select needs the combo to exist.
  CBitmapComboBox* Combo(int id) { return dynamic_cast<CBitmapComboBox*>(frame_->Host().GetDlgItem(id)); }
  CWnd* Ctrl(int id) { return frame_->Host().GetDlgItem(id); }
  std::vector<std::u16string> Items(int id) {
    std::vector<std::u16string> items;
    CBitmapComboBox* combo = Combo(id);
    if (combo == nullptr) return items;
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString text;
      combo->GetLBText(i, text);
      items.emplace_back(text.GetString());
    }
    return items;
  }
  std::vector<DWORD> ItemData(int id) {
    std::vector<DWORD> data;
    CBitmapComboBox* combo = Combo(id);
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) data.push_back(combo->GetItemData(i));
    return data;
  }
  std::u16string Selected(int id) {
    CBitmapComboBox* combo = Combo(id);
    // No selection also reads as empty text, so a test that must tell the cases apart should check
    // the combo itself.
    if (combo == nullptr || combo->GetCurSel() < 0) return u"";
    CString text;
    combo->GetLBText(combo->GetCurSel(), text);
    return text.GetString();
  }
  void Select(int id, int index) {
    Combo(id)->SetCurSel(index);
    LRESULT result = 0;
    // Setting the selection from code sends no change notification, so the page is told directly.
    // The 1 in the high word is CBN_SELCHANGE: for id 1000 the parameter is 0x000103E8. Posted
    // messages are not pumped here, unlike in Press.
    linker_->GetActivePage()->OnMessage(WM_COMMAND, MAKEWPARAM(id, 1), 0, &result);
  }
  std::u16string WindowText(int id) {
    CString text;
    if (CWnd* control = Ctrl(id)) control->GetWindowText(text);
    return text.GetString();
  }
  void Press(int id) {
    // The press may switch pages, so take the active page from the linker again afterwards instead
    // of using an earlier pointer.
    linker_->GetActivePage()->OnCtrl(static_cast<UINT>(id));
    PumpRecordPages();
  }

  // Members are destroyed in reverse order, so the store outlives the host that points to it, and
  // the skin holder outlives the frame built on it. Keep this order when adding members.
  std::unique_ptr<CVylConfigure> store_;
  ScriptedHost host_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CTestFrame> frame_;
  PageFactory factory_;
  std::unique_ptr<CPageLinker> linker_;
};
