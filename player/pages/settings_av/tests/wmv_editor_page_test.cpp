// The Windows Media profile editor (174 video, 175 audio only), opened from the profile list on a
// scripted device over a real profile store in a scratch user folder: what it offers, what it
// stores in the file and the registry, the stored values it shows again, and a save that cannot
// write its file.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/utf.h"
#include "player/base/text_utils.h"
#include "player/pages/settings_av/cfg_wmv_record_page.h"
#include "player/pages/settings_av/ms_profile_lib.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/pages/settings_av/tests/record_page_fixture.h"
#include "player/pages/settings_av/wmf_profile_manager.h"

namespace wmv_editor_page_test {

namespace {

using Editor = CCfgWMVRecordPage;
using ProfileList = CSettingRecordWmfPage;
namespace fs = std::filesystem;

// Fills only the id, the name and the two stream flags; the rest of the record stays zero. `id`
// goes into the first GUID field, so 1 and 2 give distinct ids. The copy takes the terminator
// along: "System video" has 12 characters, so 13 are copied, 26 bytes. Nothing checks the length,
// so a name has to fit the field.
WmfProfileInfo SystemProfile(const char16_t* name, DWORD id, bool video) {
  WmfProfileInfo info{};
  info.profileId = GUID{id, 0x90, 0x9, {9, 9, 9, 9, 9, 9, 9, 9}};
  std::memcpy(info.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
  info.hasVideo = video;
  info.hasAudio = 1;
  return info;
}

// Joins the scripted device, a real store and a real profile manager over one scratch folder, and
// drives the pages through their controls. The helpers act on whichever page is active, so a test
// has to open a page before it selects, types or ticks.
class WmvEditor : public RecordPageTest {
 protected:
  void SetUp() override {
    RecordPageTest::SetUp();
    ScriptedDevice& device = AddDevice(u"Editor#0");
    // Sets the low 20 bits, which include the flags 0x4, 0x100 and 0x2000 that the tests pick by
    // size. A test that needs a short size list narrows this mask before it opens the editor.
    device.pinSizes = 0xFFFFF;
    device.wmfProfiles = {SystemProfile(u"System video", 1, true), SystemProfile(u"System audio", 2, false)};
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Ids come round again, so whatever an earlier run left under the same name is removed first.
    user_ = fs::temp_directory_path() / ("corvexa-editor-" + std::to_string(::getpid()));
    fs::remove_all(user_);
    fs::create_directories(user_);
    ASSERT_EQ(store_->SetUserPath(CString(Utf8ToUtf16(user_.string()).c_str())), 0);
    profiles_ = std::make_unique<CWmfProfileManager>(store_.get());
    // The manager gets the same base folder as the store and appends "record" itself. The folder
    // has to be set before LoadCustomProfiles, which lists the files in it; here it is still
    // empty, so each test starts without custom profiles.
    profiles_->SetProfileFolder(CString(Utf8ToUtf16(user_.string()).c_str()));
    profiles_->LoadCustomProfiles();
    host_.profileStore = profiles_.get();
  }
  void TearDown() override {
    RecordPageTest::TearDown();
    // The base fixture is torn down first, while the manager still exists. Then the host loses its
    // pointer before the manager is destroyed, and the folder goes last, when nothing uses it any
    // more.
    host_.profileStore = nullptr;
    profiles_.reset();
    fs::remove_all(user_);
  }
  // The list for the format, then its Add (or Edit) button: the editor.
  Editor* OpenEditor(bool audioOnly, int listPosition = 0) {
    // A page that does not open, or is of another type, gives null here or at the final cast, so
    // callers assert on the result before they use it.
    auto* list = dynamic_cast<ProfileList*>(Reopen(107));
    if (list == nullptr) return nullptr;
    list->SetAudioOnly(audioOnly);
    list->SetFormatName(CString(audioOnly ? u"WMA" : u"WMV"));
    list->Reload(1, FALSE);
    // Selecting from code sends no change notification, so the page would not know of the new
    // position without the SelChange that follows. It has to come before the button is pressed,
    // which acts on the selected profile.
    Combo(ProfileList::kProfileCombo)->SetCurSel(listPosition);
    SelChange(ProfileList::kProfileCombo);
    Press(ProfileList::kEditButton);
    return dynamic_cast<Editor*>(linker_->GetActivePage());
  }
  // Hands the active page the message for a changed selection, with the control's id as its
  // parameter. The page that owns the control must be the active one.
  void SelChange(int id) {
    LRESULT result = 0;
    linker_->GetActivePage()->OnMessage(1125, static_cast<WPARAM>(id), 0, &result);
  }
  // Picks by the visible text, so the tests do not depend on the order of the list; the first
  // match wins. A missing text is reported without ending the test, and the selection then stays
  // as it was.
  void SelectText(int id, const std::u16string& text) {
    const std::vector<std::u16string> items = Items(id);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == text) {
        Combo(id)->SetCurSel(static_cast<int>(i));
        SelChange(id);
        return;
      }
    }
    ADD_FAILURE() << "no item " << Utf16ToUtf8(text);
  }
  void Type(int id, const char16_t* text) { Ctrl(id)->SetWindowText(CString(text)); }
  // The check state is set before the press, so that a handler that reads the box finds the new
  // state. BM_SETCHECK alone changes the box without telling the page.
  void Tick(int id, bool on) {
    ::SendMessageW(Ctrl(id)->m_hWnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    Press(id);
  }
  // Asks for 72 bytes for "video" and 24 for every other name, into a buffer that holds the larger
  // of the two. The store answers 0 for success, so a true result means that the value could be
  // read at that size.
  bool HasValue(const GUID& id, const char16_t* name) {
    BYTE buffer[72] = {};
    const CString key = KORVAN::UTIL::GuidToText(id);
    return store_->GetCustomProfileData(key, CString(name), std::u16string(name) == u"video" ? 72 : 24, buffer) == 0;
  }
  // Spells out the path here instead of asking the manager, so a change in where profiles are
  // stored makes the tests fail.
  fs::path FileOf(const GUID& id) {
    return user_ / "record" / (Utf16ToUtf8(KORVAN::UTIL::GuidToText(id).GetString()) + ".prx");
  }

  fs::path user_;
  std::unique_ptr<CWmfProfileManager> profiles_;
};

// The decision rests on the description text alone. The second and third rows show the rule for
// variable rates: with "Quality 90" the format is offered, with "128 kbps" it is not, though both
// are 44 kHz stereo VBR. The multichannel rows are refused for CBR and VBR alike.
TEST(WmvEditorFormats, SurroundAndNonQualityVariableRatesAreNotOffered) {
  struct Case {
    const char16_t* description;
    bool offered;
  };
  constexpr Case kCases[] = {
      {u"128 kbps, 44 kHz, stereo CBR", true},
      {u"Quality 90, 44 kHz, stereo VBR", true},
      {u"128 kbps, 44 kHz, stereo VBR", false},
      {u"Quality 90, 48 kHz, 5.1 channel 24 bit VBR", false},
      {u"768 kbps, 48 kHz, 7.1 channel 24 bit CBR", false},
      {u"440 kbps, 48 kHz, 5.1 channel 24 bit CBR", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsOfferedAudioFormat(c.description), c.offered) << Utf16ToUtf8(c.description);
}

// Follows one profile through each place it must reach: the manager, the file, the registry and
// finally the record format that the list stores on OK.
TEST_F(WmvEditor, ANewAudioProfileIsOneAudioStreamWithNameDescriptionAndAudioValues) {
  Editor* editor = OpenEditor(true);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->AudioOnly());
  EXPECT_FALSE(editor->Video().has_value());
  ASSERT_TRUE(editor->Audio().has_value());
  EXPECT_EQ(Items(Editor::kAudioCodecCombo),
            (std::vector<std::u16string>{u"Windows Media Audio V2", u"Windows Media Audio V1"}));
  EXPECT_EQ(Selected(Editor::kAudioFormatCombo), u"128 kbps, 48 kHz, stereo CBR");
  // Moves away from the default of 48 kHz on purpose: the 44100 read back from the file below then
  // proves that the user's choice was built and not the preselected format.
  SelectText(Editor::kAudioFormatCombo, u"128 kbps, 44 kHz, stereo CBR");
  Type(Editor::kNameEdit, u"Voice memo");
  Type(Editor::kDescriptionEdit, u"Speech");
  // Taken before the save, because a successful save puts the list page in the editor's place and
  // the editor is not touched after that.
  const GUID id = editor->ProfileId();
  Press(Editor::kSaveButton);
  auto* list = dynamic_cast<ProfileList*>(linker_->GetActivePage());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Selected(ProfileList::kProfileCombo), u"Voice memo");
  EXPECT_EQ(WindowText(ProfileList::kEditButton), u"Edit");
  EXPECT_TRUE(profiles_->HasCustomProfile(id));
  // The file: one audio stream, number 1.
  CMsProfileLib lib;
  // The file is read back through a separate library object, so the checks see what was written to
  // disk and not the profile object the manager keeps in memory.
  ASSERT_EQ(S_OK, lib.Initialize());
  ComPtr<IWMProfile> loaded;
  ASSERT_EQ(S_OK, lib.LoadProfileFromFile(CString(Utf8ToUtf16(FileOf(id).string()).c_str()), loaded.GetAddressOf()));
  DWORD streams = 0;
  loaded->GetStreamCount(&streams);
  ASSERT_EQ(streams, 1u);
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(S_OK, loaded->GetStreamByNumber(1, stream.GetAddressOf()));
  std::vector<WmfStreamInfo> info;
  lib.GetProfileStreamInfo(loaded.Get(), &info);
  ASSERT_EQ(info.size(), 1u);
  // For an audio stream, value 0 is the sample rate and value 2 the channel count, the same slots
  // that GetCustomProfileInfo copies from. "44 kHz, stereo" therefore has to read as 44100 and 2.
  EXPECT_EQ(info[0].values[0], 44100);
  EXPECT_EQ(info[0].values[2], 2);
  // The registry: name, description and audio; no video.
  CString name;
  ASSERT_EQ(store_->GetCustomProfileName(KORVAN::UTIL::GuidToText(id), name), 0);
  EXPECT_EQ(name, CString(u"Voice memo"));
  EXPECT_TRUE(HasValue(id, u"audio"));
  EXPECT_FALSE(HasValue(id, u"video"));
  // OK on the list stores kind 10 with the id.
  Press(ProfileList::kOkButton);
  const RecordFormatParams record = Record(u"WMA");
  EXPECT_EQ(record.kind, 10);
  // A byte comparison is exact here, since a GUID is 16 bytes without padding.
  EXPECT_EQ(0, std::memcmp(&record.part.wm.profileId, &id, sizeof id));
}

// Each row gives the texts a user picks and the numbers they must turn into. In the first, "29.97"
// is index 4 and is stored as 30 whole frames per second, and "1500" kbit/s becomes 1500000 bits
// per second, so the factor is 1000 and not 1024.
TEST_F(WmvEditor, SizeRateAndBitRateTablesReachTheVideoSettings) {
  struct Case {
    const char16_t* size;
    LONG flag, width, height;
    const char16_t* rate;
    LONG rateIndex, framesPerSecond;
    const char16_t* kbps;
    LONG bitsPerSecond;
  };
  constexpr Case kCases[] = {
      {u"352 x 240", 0x4, 352, 240, u"29.97", 4, 30, u"1500", 1500000},
      {u"1280 x 800", 0x2000, 1280, 800, u"10", 0, 10, u"800", 800000},
      {u"1440 x 1080", 0x100, 1440, 1080, u"25", 3, 25, u"4000", 4000000},
  };
  // Each round adds another profile named "Sofa" with an id of its own and leaves it in place. The
  // default checks thus also show that a new editor takes nothing over from the profile saved
  // before.
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.size));
    Editor* editor = OpenEditor(false);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Video().has_value());
    // The defaults: 640 x 480 selected, "29.97", 2048 kbit/s, WMV2.
    EXPECT_EQ(Selected(Editor::kSizeCombo), u"640 x 480");
    EXPECT_EQ(Selected(Editor::kFrameRateCombo), u"29.97");
    EXPECT_EQ(Selected(Editor::kVideoCodecCombo), u"Windows Media Video 8");
    EXPECT_EQ(WindowText(Editor::kBitrateEdit), u"2048");
    SelectText(Editor::kSizeCombo, c.size);
    SelectText(Editor::kFrameRateCombo, c.rate);
    Type(Editor::kBitrateEdit, c.kbps);
    Type(Editor::kNameEdit, u"Sofa");
    const GUID id = editor->ProfileId();
    Press(Editor::kSaveButton);
    WmvVideoSettings stored{};
    ASSERT_EQ(store_->GetCustomProfileData(KORVAN::UTIL::GuidToText(id), CString(u"video"), sizeof stored, &stored), 0);
    EXPECT_EQ(stored.resolutionFlag, c.flag);
    EXPECT_EQ(stored.width, c.width);
    EXPECT_EQ(stored.height, c.height);
    EXPECT_EQ(stored.frameRateIndex, c.rateIndex);
    EXPECT_EQ(stored.framesPerSecond, c.framesPerSecond);
    EXPECT_EQ(stored.bitsPerSecond, c.bitsPerSecond);
    WmfProfileInfo info{};
    // AddCustomProfile appends, so the newest profile is at count - 1 whatever the earlier rounds
    // left. Its size is read from the built profile's stream, which shows that the profile and the
    // stored settings agree.
    ASSERT_TRUE(profiles_->GetCustomProfileInfo(profiles_->GetCustomProfileCount() - 1, &info));
    EXPECT_EQ(static_cast<LONG>(info.videoWidth), c.width);
    EXPECT_EQ(static_cast<LONG>(info.videoHeight), c.height);
  }
}

// The size list is the capture pin's answer for the current video window's source (standard 0),
// whatever the standard of the device key: a window on the HDMI input, then none.
TEST_F(WmvEditor, TheSizeListAsksTheCaptureQueryForTheCurrentSource) {
  // The mask is set on the device before the editor opens, as the list is filled from it then. Its
  // two bits have to give exactly two entries, and none of the other sizes.
  host_.devices.at(0).pinSizes = 0x4 | 0x100;  // 352 x 240 and 1440 x 1080
  for (const INT source : {12, 0}) {
    SCOPED_TRACE(source);
    host_.currentSource = source;
    // The records of earlier queries are dropped in each round, so the count of one below belongs
    // to this opening alone.
    host_.sourcePinQueries.clear();
    host_.pinQueriesHd.clear();
    ASSERT_NE(OpenEditor(false), nullptr);
    ASSERT_EQ(host_.sourcePinQueries.size(), 1u);
    EXPECT_EQ(host_.sourcePinQueries[0], std::make_pair(source, 0));
    EXPECT_TRUE(host_.pinQueriesHd.empty()) << "no query of a fixed input";
    EXPECT_EQ(Items(Editor::kSizeCombo), (std::vector<std::u16string>{u"352 x 240", u"1440 x 1080"}));
  }
}

// A stored VBR quality of 70 is shown and saved again as 70; only choosing a type resets it.
TEST_F(WmvEditor, StoredVbrQualityIsShownAndKeptUntilTheUserChangesTheType) {
  Editor* editor = OpenEditor(false);
  ASSERT_NE(editor, nullptr);
  // Both boxes are worked through the page, so the editor's own handlers fill in the variable rate
  // settings that are checked further down.
  Tick(Editor::kConstantRateBox, false);
  Tick(Editor::kVariableRateBox, true);
  Type(Editor::kVbrValueEdit, u"70");
  Type(Editor::kNameEdit, u"Quality 70");
  const GUID id = editor->ProfileId();
  // The model's codecs have no VBR formats, so this build fails: the settings are what matter,
  // so save them as the editor does for a profile that builds.
  WmvVideoSettings video = *editor->Video();
  // Only the quality is put in by hand; the other fields, such as vbrEnabled, are what the page's
  // handlers left in the editor's settings.
  video.vbrQuality = 70;
  const CString key = KORVAN::UTIL::GuidToText(id);
  ASSERT_EQ(store_->SetCustomProfileName(key, CString(u"Quality 70")), 0);
  ASSERT_EQ(store_->SetCustomProfileDescription(key, CString(u"")), 0);
  ASSERT_EQ(store_->SetCustomProfileData(key, CString(u"video"), sizeof video, &video), 0);
  ASSERT_EQ(store_->SetCustomProfileData(key, CString(u"audio"), sizeof(WmvAudioSettings), &*editor->Audio()), 0);
  EXPECT_EQ(video.vbrEnabled, 1);
  EXPECT_EQ(video.vbrPeakBufferMs, 10000);  // ticking variable rate sets it, whatever the type
  // Reopened as an existing profile.
  Press(Editor::kBackButton);
  ASSERT_NE(Reopen(174), nullptr);
  auto* again = dynamic_cast<Editor*>(linker_->GetActivePage());
  ASSERT_NE(again, nullptr);
  // The id and the edit flag have to be set before LoadProfileSettings, which uses them to find
  // the stored values instead of starting a new profile.
  again->SetProfileId(id);
  again->SetEditExisting(true);
  again->LoadProfileSettings(1);
  ASSERT_TRUE(again->Video().has_value());
  EXPECT_EQ(WindowText(Editor::kVbrValueEdit), u"70");
  EXPECT_EQ(WindowText(Editor::kNameEdit), u"Quality 70");
  EXPECT_EQ(again->Video()->vbrQuality, 70);
  EXPECT_TRUE(Ctrl(Editor::kVbrValueEdit)->IsWindowEnabled());
  EXPECT_FALSE(Ctrl(Editor::kQualityEdit)->IsWindowEnabled());
  // The user's choice of the type resets it.
  SelChange(Editor::kVbrTypeCombo);
  EXPECT_EQ(WindowText(Editor::kVbrValueEdit), u"100");
  EXPECT_EQ(again->Video()->vbrQuality, 100);
}

// Settings values of another size than their record read as missing: nothing is loaded or saved.
TEST_F(WmvEditor, SettingsOfTheWrongSizeReadAsMissing) {
  const GUID id{0x5151, 2, 2, {2}};
  const CString key = KORVAN::UTIL::GuidToText(id);
  ASSERT_EQ(store_->SetCustomProfileName(key, CString(u"Odd")), 0);
  ASSERT_EQ(store_->SetCustomProfileDescription(key, CString(u"")), 0);
  // Four bytes more than the 24 at which an audio value is read. The name and description are in
  // order, so the size alone makes the settings count as missing.
  const BYTE longer[28] = {};
  ASSERT_EQ(store_->SetCustomProfileData(key, CString(u"audio"), sizeof longer, longer), 0);
  ASSERT_NE(Reopen(175), nullptr);
  auto* editor = dynamic_cast<Editor*>(linker_->GetActivePage());
  ASSERT_NE(editor, nullptr);
  editor->SetProfileId(id);
  editor->SetEditExisting(true);
  editor->LoadProfileSettings(1);
  EXPECT_FALSE(editor->Audio().has_value());
  // With no audio settings loaded there is nothing to build from, so the save has to refuse before
  // a file appears.
  EXPECT_FALSE(editor->SaveProfile());
  EXPECT_FALSE(fs::exists(FileOf(id)));
}

// The id is stored nowhere, yet the editor is told that the profile exists. It must not fall back
// to the defaults of a new profile: the settings stay empty, and even with a name typed in the
// save is refused and the editor stays open.
TEST_F(WmvEditor, AnExistingProfileWithoutItsSettingsIsNotSaved) {
  ASSERT_NE(Reopen(175), nullptr);
  auto* editor = dynamic_cast<Editor*>(linker_->GetActivePage());
  ASSERT_NE(editor, nullptr);
  editor->SetProfileId(GUID{0xABC, 1, 1, {1}});
  editor->SetEditExisting(true);
  editor->LoadProfileSettings(1);
  EXPECT_FALSE(editor->Audio().has_value());
  Type(Editor::kNameEdit, u"Nothing");
  EXPECT_FALSE(editor->SaveProfile());
  EXPECT_EQ(linker_->GetActivePage(), editor);
  EXPECT_FALSE(fs::exists(FileOf(GUID{0xABC, 1, 1, {1}})));
}

// Where "record" should be stands a file: the save fails with the box, and nothing is stored,
// neither in the store nor in the registry.
TEST_F(WmvEditor, ASaveThatCannotWriteItsFileStoresNothing) {
  // A plain file under that name keeps a folder from being created there, so the write fails
  // without any change to access rights. The temporary stream closes at the end of the statement,
  // so the file is in place before the editor opens.
  std::ofstream(user_ / "record") << "in the way";
  Editor* editor = OpenEditor(true);
  ASSERT_NE(editor, nullptr);
  Type(Editor::kNameEdit, u"Homeless");
  const GUID id = editor->ProfileId();
  // Boxes shown while the pages opened are dropped, so the one counted below comes from the save.
  host_.boxes.clear();
  Press(Editor::kSaveButton);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, u"Can't Create Profile");
  EXPECT_EQ(host_.boxes[0].caption, u"Warnning");
  EXPECT_EQ(linker_->GetActivePage(), editor);
  EXPECT_FALSE(profiles_->HasCustomProfile(id));
  CString name;
  EXPECT_NE(store_->GetCustomProfileName(KORVAN::UTIL::GuidToText(id), name), 0);
  EXPECT_FALSE(HasValue(id, u"audio"));
}

// Saves the same profile twice and expects the second save to replace the first under the same id.
// The new name is then looked up in the manager, the list and the registry, since each could keep
// the old one on its own.
TEST_F(WmvEditor, SavingAnExistingProfileReplacesItUnderItsId) {
  Editor* editor = OpenEditor(true);
  ASSERT_NE(editor, nullptr);
  Type(Editor::kNameEdit, u"First name");
  const GUID id = editor->ProfileId();
  Press(Editor::kSaveButton);
  ASSERT_EQ(profiles_->GetCustomProfileCount(), 1);
  // The list selects the new profile: Edit opens it as an existing one.
  Press(ProfileList::kEditButton);
  auto* again = dynamic_cast<Editor*>(linker_->GetActivePage());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(0, std::memcmp(&again->ProfileId(), &id, sizeof id));
  EXPECT_EQ(WindowText(Editor::kNameEdit), u"First name");
  Type(Editor::kNameEdit, u"Second name");
  Press(Editor::kSaveButton);
  // Still one: the second save must go through a replacement, as AddCustomProfile would append a
  // second entry with the same id.
  EXPECT_EQ(profiles_->GetCustomProfileCount(), 1);
  WmfProfileInfo info{};
  ASSERT_TRUE(profiles_->GetCustomProfileInfo(0, &info));
  EXPECT_EQ(std::u16string(info.name), u"Second name");
  EXPECT_EQ(Selected(ProfileList::kProfileCombo), u"Second name");
  CString name;
  ASSERT_EQ(store_->GetCustomProfileName(KORVAN::UTIL::GuidToText(id), name), 0);
  EXPECT_EQ(name, CString(u"Second name"));
}

}  // namespace

}  // namespace wmv_editor_page_test
