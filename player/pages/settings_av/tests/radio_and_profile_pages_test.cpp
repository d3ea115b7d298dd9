// The radio recording-format page (112 FM, 113 digital radio) and the Windows Media profile list
// (107) on a scripted device: what they select for the stored names and records, what they write
// and when, the trip from the radio page to the profile list and back, and the list's custom
// profiles from a real profile store over a scratch folder.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/utf.h"
#include "player/base/text_utils.h"
#include "player/pages/settings_av/ms_profile_lib.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/pages/settings_av/setting_dtv_cfg_record_page.h"
#include "player/pages/settings_av/setting_hd_cfg_record_page.h"
#include "player/pages/settings_av/setting_radio_cfg_record_page.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/pages/settings_av/tests/record_page_fixture.h"
#include "player/pages/settings_av/wmf_profile_manager.h"

namespace radio_and_profile_pages_test {

namespace {

using Radio = CSettingRadioCfgRecordPage;
using ProfileList = CSettingRecordWmfPage;
namespace fs = std::filesystem;

// The source type each radio page reports: 4 on page 112 and 5 on page 113. The same number picks
// the stored record format that StoreRadio and StoredRadio work on.
constexpr INT kFm = 4;
constexpr INT kDvbt = 5;

// Builds one scripted profile. The id goes into Data1 of the GUID and the other fields are
// constant, so a test can tell profiles apart by Data1 alone. Nothing checks lengths here: the
// name, and "about " plus the name, must fit the fixed arrays with their terminators.
WmfProfileInfo Summary(const char16_t* name, DWORD id, bool video, bool audio) {
  WmfProfileInfo info{};
  info.version = 0x80000;
  info.profileId = GUID{id, 0x80, 0x8, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::u16string text(name);
  // The + 1 copies the terminating null too. The byte count relies on WCHAR being as wide as
  // char16_t.
  std::memcpy(info.name, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  const std::u16string description = u"about " + text;
  std::memcpy(info.description, description.c_str(), (description.size() + 1) * sizeof(WCHAR));
  info.hasVideo = video;
  info.videoWidth = video ? 320 : 0;
  info.videoHeight = video ? 240 : 0;
  info.videoBitrate = video ? 250000 : 0;
  info.hasAudio = audio;
  // The audio figures are filled in even when hasAudio is false, so only the flag says that a
  // profile has no sound.
  info.audioSamplesPerSec = 44100;
  info.audioBitsPerSample = 16;
  info.audioChannels = 2;
  info.audioBitrate = 64000;
  return info;
}

class RadioAndProfilePages : public RecordPageTest {
 protected:
  void SetUp() override {
    RecordPageTest::SetUp();
    ScriptedDevice& device = AddDevice(u"Radio#0");
    // The kinds are interleaved on purpose for the index checks: 0 and 2 have picture and sound, 1
    // and 3 have sound only. Entry 4 has picture but no sound, and the tests expect it in neither
    // list.
    device.wmfProfiles = {Summary(u"Video A", 1, true, true), Summary(u"Voice", 2, false, true),
                          Summary(u"Video B", 3, true, true), Summary(u"Music", 4, false, true),
                          Summary(u"Silent film", 5, true, false)};
  }
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
  // whatever value was stored before.
  void StoreRadio(INT source, const std::u16string& name) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(u"Radio#0"));
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(store_->SetSourceRecordFormat(key, source, CString(name.c_str()), TRUE), 0);
    store_->CloseDeviceKey(key);
  }
  std::u16string StoredRadio(INT source) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(u"Radio#0"));
    if (key == nullptr) return u"<no key>";
    CString name;
    if (store_->GetSourceRecordFormat(key, source, name, source != kFm) != 0) name = u"<none>";
    store_->CloseDeviceKey(key);
    return name.GetString();
  }
  // In Win32, setting a combo box's selection from code does not notify the page. Tests that call
  // SetCurSel directly therefore send the change message themselves, with the control id in
  // wParam, to whichever page is active now.
  void SelChange(int id) {
    LRESULT result = 0;
    linker_->GetActivePage()->OnMessage(1125, static_cast<WPARAM>(id), 0, &result);
  }
  // Opens the list without going through another page. Reopen gets only the page number, so the
  // audio flag and format name are set afterwards and Reload then builds the list for them.
  // Returns null when page 107 does not open.
  ProfileList* OpenList(bool audioOnly, const char16_t* name) {
    auto* list = dynamic_cast<ProfileList*>(Reopen(107));
    if (list == nullptr) return nullptr;
    list->SetAudioOnly(audioOnly);
    list->SetFormatName(CString(name));
    list->Reload(1, FALSE);
    return list;
  }
  // Starts from the stored record and changes just the kind and the profile id, so the other
  // settings stay as they were. The tests pair kind 8 with a device profile's id and kind 10 with
  // a custom one.
  void SetRecordProfile(const char16_t* name, LONG kind, const GUID& id) {
    RecordFormatParams record = Record(name);
    record.kind = kind;
    record.part.wm.profileId = id;
    ASSERT_EQ(store_->SetRecordFormatParams(CString(name), &record), 0);
  }
};

TEST_F(RadioAndProfilePages, RadioPageSelectsWmaOnlyForTheExactName) {
  struct Case {
    int page;
    INT source;
    const char16_t* stored;
    int selected;
  };
  // The comparison is exact: "wma" differs in case and "WMA " has a trailing space, so both select
  // entry 0, just as "WAV" and "AUDIOONLY" do. Only "WMA" selects entry 1.
  constexpr Case kCases[] = {{112, kFm, u"WMA", 1},         {112, kFm, u"wma", 0},
                             {112, kFm, u"WAV", 0},         {113, kDvbt, u"AUDIOONLY", 0},
                             {113, kDvbt, u"WMA", 1},       {113, kDvbt, u"WMA ", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.stored) + " on " + std::to_string(c.page));
    // The value has to be stored before Reopen, because the page takes its selection from it while
    // opening.
    StoreRadio(c.source, c.stored);
    auto* page = dynamic_cast<Radio*>(Reopen(c.page));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Combo(Radio::kFormatCombo)->GetCurSel(), c.selected);
    // The profile button is usable just when Windows Media audio is selected. The != FALSE turns
    // the BOOL into a bool for the comparison.
    EXPECT_EQ(Ctrl(Radio::kProfileButton)->IsWindowEnabled() != FALSE, c.selected == 1);
    EXPECT_EQ(Items(Radio::kFormatCombo),
              (std::vector<std::u16string>{c.page == 112 ? u"WAV audio" : u"Audio only", u"Windows Media audio"}));
    EXPECT_EQ(page->SourceType(), c.source);
  }
}

TEST_F(RadioAndProfilePages, RadioPagesWriteTheirOwnValueOnSaveAndBackWritesNothing) {
  StoreRadio(kFm, u"WAV");
  StoreRadio(kDvbt, u"AUDIOONLY");
  ASSERT_NE(Reopen(113), nullptr);
  Select(Radio::kFormatCombo, 1);
  // The button follows the selection at once, before anything has been saved.
  EXPECT_TRUE(Ctrl(Radio::kProfileButton)->IsWindowEnabled());
  Press(Radio::kBackButton);
  EXPECT_EQ(StoredRadio(kDvbt), u"AUDIOONLY");
  ASSERT_NE(Reopen(113), nullptr);
  Select(Radio::kFormatCombo, 1);
  Press(Radio::kSaveButton);
  EXPECT_EQ(StoredRadio(kDvbt), u"WMA");  // "DigitalRadioRecord"
  EXPECT_EQ(StoredRadio(kFm), u"WAV");    // the FM value is another one
  ASSERT_NE(Reopen(112), nullptr);
  Select(Radio::kFormatCombo, 1);
  Press(Radio::kSaveButton);
  EXPECT_EQ(StoredRadio(kFm), u"WMA");
  // The Save button writes without asking, unlike the page's Save() call, which asks about a
  // change.
  EXPECT_TRUE(host_.boxes.empty());
}

// The new device has no stored radio format under either source, and each page needs its own value
// to open.
TEST_F(RadioAndProfilePages, RadioPageWithoutItsValueDoesNotOpen) {
  AddDevice(u"Bare#1");
  frame_->deviceName = u"Bare#1";
  host_.current = 1;
  EXPECT_EQ(Reopen(112), nullptr);  // no "FMRecord"
  EXPECT_EQ(Reopen(113), nullptr);  // no "DigitalRadioRecord"
  // A key of another name does not open either.
  frame_->deviceName = u"No such device";
  // The value now exists, but under Radio#0. The page looks under the frame's device name and does
  // not fall back to another device that has one.
  StoreRadio(kFm, u"WAV");
  EXPECT_EQ(Reopen(112), nullptr);
}

TEST_F(RadioAndProfilePages, RadioSaveAsksOnlyForAChangeAndCancelKeepsTheValue) {
  StoreRadio(kDvbt, u"AUDIOONLY");
  struct Case {
    int select;
    INT answer;
    size_t boxes;
    const char16_t* stored;
  };
  // The order matters, as the value is stored only once, before the loop. Entry 0 equals the
  // stored value, so no box appears although an answer is ready. The cancelled save keeps
  // AUDIOONLY, so the third case again starts from a real change and ends with WMA.
  constexpr Case kCases[] = {{0, IDOK, 0, u"AUDIOONLY"}, {1, IDCANCEL, 1, u"AUDIOONLY"}, {1, IDOK, 1, u"WMA"}};
  for (const Case& c : kCases) {
    // Makes a distinct trace number for each case: with IDOK 1 and IDCANCEL 2 these are 1, 12 and
    // 11.
    SCOPED_TRACE(c.select * 10 + c.answer);
    host_.boxes.clear();
    host_.answers = {c.answer};
    ASSERT_NE(Reopen(113), nullptr);
    Select(Radio::kFormatCombo, c.select);
    linker_->GetActivePage()->Save();
    EXPECT_EQ(host_.boxes.size(), c.boxes);
    // The first case expects no box, so element 0 may be read only after this check.
    if (!host_.boxes.empty()) {
      EXPECT_EQ(host_.boxes[0].text, u"Save the changed settings?");
    }
    EXPECT_EQ(StoredRadio(kDvbt), c.stored);
  }
}

TEST_F(RadioAndProfilePages, TheChoiceSurvivesTheProfileListAndItsBackButton) {
  StoreRadio(kDvbt, u"AUDIOONLY");
  const RecordFormatParams before = Record(u"WMA");
  ASSERT_NE(Reopen(113), nullptr);
  Select(Radio::kFormatCombo, 1);
  Press(Radio::kProfileButton);
  auto* list = dynamic_cast<ProfileList*>(linker_->GetActivePage());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->AudioOnly());
  // The radio page passes its source type on as the list's mode.
  EXPECT_EQ(list->Mode(), kDvbt);
  EXPECT_EQ(Items(ProfileList::kProfileCombo), (std::vector<std::u16string>{u"Voice", u"Music"}));
  Press(ProfileList::kBackButton);
  auto* radio = dynamic_cast<Radio*>(linker_->GetActivePage());
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(radio->SourceType(), kDvbt);
  // The store still holds AUDIOONLY, which would select entry 0. Entry 1 therefore shows that the
  // unsaved choice was carried through the trip and not read again from the store.
  EXPECT_EQ(Combo(Radio::kFormatCombo)->GetCurSel(), 1);
  EXPECT_TRUE(Ctrl(Radio::kProfileButton)->IsWindowEnabled());
  EXPECT_EQ(StoredRadio(kDvbt), u"AUDIOONLY");
  // Nothing of the record was written either.
  const RecordFormatParams after = Record(u"WMA");
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST_F(RadioAndProfilePages, ListShowsVideoOrAudioOnlyProfilesAndSelectsTheRecords) {
  // These ids must match Summary() in every GUID field, not just Data1: 3 is "Video B" and 4 is
  // "Music".
  SetRecordProfile(u"WMV", 8, GUID{3, 0x80, 0x8, {1, 2, 3, 4, 5, 6, 7, 8}});
  SetRecordProfile(u"WMA", 8, GUID{4, 0x80, 0x8, {1, 2, 3, 4, 5, 6, 7, 8}});
  ProfileList* list = OpenList(false, u"WMV");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Items(ProfileList::kProfileCombo), (std::vector<std::u16string>{u"Video A", u"Video B"}));
  // Item data is the index in the device's full profile list, not the position in the combo box:
  // "Video B" is at position 1 but carries 2, because "Voice" lies between the two.
  EXPECT_EQ(ItemData(ProfileList::kProfileCombo), (std::vector<DWORD>{0, 2}));
  EXPECT_EQ(Selected(ProfileList::kProfileCombo), u"Video B");
  // Rates are shown in thousands without a fraction: 250000 becomes 250, 44100 becomes 44 and
  // 64000 becomes 64. Two channels read as Stereo.
  EXPECT_EQ(list->SummaryText(),
            CString(u"Description:\nabout Video B\n\nFrame size: 320 x 240\nVideo bit rate: 250 kbit/s\n"
                    u"Sample rate: 44 kHz\nAudio bit rate: 64 kbit/s\nBits per sample: 16 Stereo"));
  // A system profile cannot be deleted, and the edit button offers to add a new profile in place
  // of editing this one.
  EXPECT_FALSE(Ctrl(ProfileList::kDeleteButton)->IsWindowEnabled());
  EXPECT_EQ(WindowText(ProfileList::kEditButton), u"Add");
  list = OpenList(true, u"WMA");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Items(ProfileList::kProfileCombo), (std::vector<std::u16string>{u"Voice", u"Music"}));
  EXPECT_EQ(Selected(ProfileList::kProfileCombo), u"Music");
  // For a profile without video the frame size and video bit rate lines are left out altogether.
  EXPECT_EQ(list->SummaryText(), CString(u"Description:\nabout Music\n\nSample rate: 44 kHz\nAudio bit rate: 64 "
                                         u"kbit/s\nBits per sample: 16 Stereo"));
  // Another system profile: OK writes kind 8 with its id, the other bytes as they were.
  RecordFormatParams before = Record(u"WMA");
  // Position 0 of the audio-only list is "Voice", whose id is 2.
  Combo(ProfileList::kProfileCombo)->SetCurSel(0);
  SelChange(ProfileList::kProfileCombo);
  Press(ProfileList::kOkButton);
  RecordFormatParams after = Record(u"WMA");
  EXPECT_EQ(after.kind, 8);
  EXPECT_EQ(after.part.wm.profileId.Data1, 2u);
  // Copying the new id into the old record cancels the one expected difference, so the byte
  // comparison covers all the rest.
  before.part.wm.profileId = after.part.wm.profileId;
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST_F(RadioAndProfilePages, ListSaveAsksOnlyForAnotherProfile) {
  SetRecordProfile(u"WMV", 8, GUID{1, 0x80, 0x8, {1, 2, 3, 4, 5, 6, 7, 8}});
  ASSERT_NE(OpenList(false, u"WMV"), nullptr);
  // The record already names the selected "Video A", so there is nothing to ask about.
  linker_->GetActivePage()->Save();
  EXPECT_TRUE(host_.boxes.empty());
  Combo(ProfileList::kProfileCombo)->SetCurSel(1);
  SelChange(ProfileList::kProfileCombo);
  host_.answers = {IDCANCEL};
  linker_->GetActivePage()->Save();
  EXPECT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(Record(u"WMV").part.wm.profileId.Data1, 1u);
  host_.answers = {IDOK};
  // The cancelled save left "Video B" selected on the page, so a second Save can write it without
  // choosing it again.
  linker_->GetActivePage()->Save();
  EXPECT_EQ(Record(u"WMV").part.wm.profileId.Data1, 3u);
}

// The choice pages open the list for their format: the audio flag, the name and the mode.
TEST_F(RadioAndProfilePages, ChoicePagesOpenTheListForTheirFormat) {
  host_.devices[0].formats = 2 | 256;
  SetSourceType(u"Radio#0", 5);
  struct Case {
    int page, combo, details;
    const char16_t* item;
    bool audioOnly;
    const char16_t* name;
    int mode;
  };
  // The HD page uses records of its own, WMA_HD and WMV_HD, while the other two share WMA and WMV.
  // The expected mode depends on the page alone: 1, 5 or 12, whichever item is chosen.
  constexpr Case kCases[] = {
      {42, CSettingAtvCfgRecordPageI::kFormatCombo, CSettingAtvCfgRecordPageI::kDetailsButton, u"Windows Media audio",
       true, u"WMA", 1},
      {42, CSettingAtvCfgRecordPageI::kFormatCombo, CSettingAtvCfgRecordPageI::kDetailsButton, u"Windows Media video",
       false, u"WMV", 1},
      {49, CSettingDtvCfgRecordPage::kFormatCombo, CSettingDtvCfgRecordPage::kDetailsButton, u"Windows Media video",
       false, u"WMV", 5},
      {49, CSettingDtvCfgRecordPage::kFormatCombo, CSettingDtvCfgRecordPage::kDetailsButton, u"Windows Media audio",
       true, u"WMA", 5},
      {125, CSettingHDCfgRecordPage::kFormatCombo, CSettingHDCfgRecordPage::kDetailsButton, u"Windows Media audio",
       true, u"WMA_HD", 12},
      {125, CSettingHDCfgRecordPage::kFormatCombo, CSettingHDCfgRecordPage::kDetailsButton, u"Windows Media video",
       false, u"WMV_HD", 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + Utf16ToUtf8(c.item));
    ASSERT_NE(Reopen(c.page), nullptr);
    const std::vector<std::u16string> items = Items(c.combo);
    // The entry is found by its text, so the cases do not depend on the order in which a page
    // lists its formats.
    const auto at = std::find(items.begin(), items.end(), std::u16string(c.item));
    ASSERT_NE(at, items.end());
    Select(c.combo, static_cast<int>(at - items.begin()));
    SelChange(c.combo);
    Press(c.details);
    auto* list = dynamic_cast<ProfileList*>(linker_->GetActivePage());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->AudioOnly(), c.audioOnly);
    EXPECT_EQ(list->FormatName(), CString(c.name));
    EXPECT_EQ(list->Mode(), c.mode);
    // Two entries either way: the two videos with sound, or "Voice" and "Music".
    EXPECT_EQ(Items(ProfileList::kProfileCombo).size(), 2u);
  }
}

// Adds a real profile manager to the scripted device, so lists can hold custom profiles after the
// device's own. Profiles are written to disk first and then loaded, and host_ gets a plain pointer
// to the manager, which this fixture owns.
class ProfileListWithStore : public RadioAndProfilePages {
 protected:
  void SetUp() override {
    RadioAndProfilePages::SetUp();
    // The process id keeps test processes running at the same time out of each other's folders.
    user_ = fs::temp_directory_path() / ("corvexa-list-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would add profiles and break the count
    // of four below.
    fs::remove_all(user_);
    fs::create_directories(user_ / "record");
    ASSERT_EQ(S_OK, lib_.Initialize());
    // Three custom audio-only profiles and one with video, saved as the editor saves them.
    for (const char16_t* name : {u"Custom 1", u"Custom 2", u"Custom 3"}) custom_.push_back(Save(name, false));
    Save(u"Custom video", true);
    profiles_ = std::make_unique<CWmfProfileManager>(store_.get());
    // The manager is given the parent folder, while the files lie in its "record" subfolder. The
    // folder must be set before LoadCustomProfiles.
    profiles_->SetProfileFolder(CString(Utf8ToUtf16(user_.string()).c_str()));
    profiles_->LoadCustomProfiles();
    ASSERT_EQ(4, profiles_->GetCustomProfileCount());
    host_.profileStore = profiles_.get();
  }
  void TearDown() override {
    RadioAndProfilePages::TearDown();
    // The host's plain pointer is cleared before the manager it points to is destroyed.
    host_.profileStore = nullptr;
    profiles_.reset();
    fs::remove_all(user_);
  }
  // Returns the id under which the profile was stored, for use in a record. The checks are EXPECT
  // because a fatal ASSERT is allowed only in functions returning void.
  GUID Save(const char16_t* name, bool video) {
    GUID id{};
    EXPECT_EQ(S_OK, CoCreateGuid(&id));
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(S_OK, video ? lib_.CreateVideoProfile(kDefaultVideoSettings, kDefaultAudioSettings, CString(name),
                                                    CString(u"custom"), profile.GetAddressOf())
                          : lib_.CreateAudioProfile(kDefaultAudioSettings, CString(name), CString(u"custom"),
                                                    profile.GetAddressOf()));
    // The file name and the stored display name are both keyed by the same GUID text, which ties
    // the name to its file.
    const fs::path file = user_ / "record" / (Utf16ToUtf8(KORVAN::UTIL::GuidToText(id).GetString()) + ".prx");
    EXPECT_EQ(S_OK, lib_.SaveProfileToFile(CString(Utf8ToUtf16(file.string()).c_str()), profile.Get()));
    store_->SetCustomProfileName(KORVAN::UTIL::GuidToText(id), CString(name));
    return id;
  }
  fs::path user_;
  CMsProfileLib lib_;
  std::unique_ptr<CWmfProfileManager> profiles_;
  // Ids of the audio-only custom profiles in the order saved, so custom_[1] is "Custom 2". The
  // video profile's id is not kept.
  std::vector<GUID> custom_;
};

TEST_F(ProfileListWithStore, CustomProfilesFollowTheSystemOnesAndStoreKindTen) {
  SetRecordProfile(u"WMA", 10, custom_[1]);
  ASSERT_NE(OpenList(true, u"WMA"), nullptr);
  // Listing order of the folder is the store's; the system profiles come first.
  const std::vector<std::u16string> items = Items(ProfileList::kProfileCombo);
  // Two from the device plus three custom ones; "Custom video" is filtered out just as device
  // profiles with video are.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], u"Voice");
  EXPECT_EQ(items[1], u"Music");
  // The selection is found by the record's id, so it holds wherever the folder listing puts
  // "Custom 2".
  EXPECT_EQ(Selected(ProfileList::kProfileCombo), u"Custom 2");
  EXPECT_TRUE(Ctrl(ProfileList::kDeleteButton)->IsWindowEnabled());
  EXPECT_EQ(WindowText(ProfileList::kEditButton), u"Edit");
  Press(ProfileList::kOkButton);
  const RecordFormatParams record = Record(u"WMA");
  EXPECT_EQ(record.kind, 10);
  EXPECT_EQ(0, std::memcmp(&record.part.wm.profileId, &custom_[1], sizeof(GUID)));
}

TEST_F(ProfileListWithStore, ARecordNamingADeletedProfileFallsBackToTheFirstSystemProfile) {
  // No device or custom profile has this id.
  SetRecordProfile(u"WMA", 10, GUID{0xDEAD, 1, 2, {3}});
  ASSERT_NE(OpenList(true, u"WMA"), nullptr);
  EXPECT_EQ(Combo(ProfileList::kProfileCombo)->GetCurSel(), 0);
  Press(ProfileList::kOkButton);
  const RecordFormatParams record = Record(u"WMA");
  // Pressing OK stores the fallback itself: the kind changes from 10 to 8 along with the id, so
  // the record no longer names the missing profile.
  EXPECT_EQ(record.kind, 8);
  EXPECT_EQ(record.part.wm.profileId.Data1, 2u);  // "Voice"
}

TEST_F(ProfileListWithStore, DeletingAMiddleAndTheLastEntry) {
  ASSERT_NE(OpenList(true, u"WMA"), nullptr);
  // The order of the custom entries is not fixed, so this snapshot serves as the reference for
  // what should remain. Positions 0 and 1 are system profiles, 2 to 4 custom ones.
  std::vector<std::u16string> items = Items(ProfileList::kProfileCombo);
  ASSERT_EQ(items.size(), 5u);
  // The middle custom entry: the one after it moves into its place and is selected.
  Combo(ProfileList::kProfileCombo)->SetCurSel(3);
  SelChange(ProfileList::kProfileCombo);
  Press(ProfileList::kDeleteButton);
  std::vector<std::u16string> expected = items;
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(Items(ProfileList::kProfileCombo), expected);
  EXPECT_EQ(Combo(ProfileList::kProfileCombo)->GetCurSel(), 3);
  EXPECT_EQ(Selected(ProfileList::kProfileCombo), items[4]);
  // Every entry's data still names its own summary.
  auto* list = dynamic_cast<ProfileList*>(linker_->GetActivePage());
  const std::vector<DWORD> data = ItemData(ProfileList::kProfileCombo);
  const std::vector<std::u16string> now = Items(ProfileList::kProfileCombo);
  // Item data indexes Summaries(), so after a deletion the indexes and the summaries must still
  // agree. A stale index would show or store another profile than the one named in the list.
  for (size_t i = 0; i < data.size(); ++i) {
    ASSERT_LT(data[i], list->Summaries().size());
    EXPECT_EQ(std::u16string(list->Summaries()[data[i]].name), now[i]);
  }
  // The last entry: position 0 is selected.
  Combo(ProfileList::kProfileCombo)->SetCurSel(3);
  SelChange(ProfileList::kProfileCombo);
  Press(ProfileList::kDeleteButton);
  EXPECT_EQ(Items(ProfileList::kProfileCombo).size(), 3u);
  EXPECT_EQ(Combo(ProfileList::kProfileCombo)->GetCurSel(), 0);
  // Position 0 is "Voice", a system profile, so deleting is off again.
  EXPECT_FALSE(Ctrl(ProfileList::kDeleteButton)->IsWindowEnabled());
  // Gone for good: files and a restarted store.
  CWmfProfileManager restarted(store_.get());
  restarted.SetProfileFolder(CString(Utf8ToUtf16(user_.string()).c_str()));
  restarted.LoadCustomProfiles();
  // Four custom profiles less the two deleted: one audio-only profile and "Custom video" remain.
  EXPECT_EQ(restarted.GetCustomProfileCount(), 2);
}

}  // namespace

}  // namespace radio_and_profile_pages_test
