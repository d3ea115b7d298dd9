// The page's popup menus: contents per state and source, the numbered entries' id ranges, each
// command, the parental password loop and the web guide through the launcher.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/user/menu.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/launcher.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/menus/vyl_popup_menu.h"
#include "player/ui/pages/dvd_navigator_test_base.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/tests/page_fixture.h"
#include "player/ui/pages/tests/scripted_device.h"

namespace page_menu_test {

namespace {

// The same path is used under the user root and the machine root. The base fixture clears only the
// user tree.
const char16_t kProduct[] = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
// Start gives the frame this device name and PutDeviceDword writes below it, so both must use the
// same constant for the page to find the values.
const char16_t kDevice[] = u"PCI\\VEN_0001";

// Opens the key or creates it with its parents, so a test can write a value without preparing the
// path. A failed ASSERT leaves this helper only, not the calling test.
void PutDword(HKEY root, const std::u16string& path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}
void PutText(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  // The size is in bytes and includes the terminating zero: "abc" is four units, so 8 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}
void PutDeviceDword(const char16_t* name, DWORD value) {
  PutDword(HKEY_CURRENT_USER, std::u16string(kProduct) + u"\\Device\\" + kDevice, name, value);
}

// A DVD navigator that says what the test gives it and records the commands.
class RecordingDvd : public DvdNavigatorTestBase {
 public:
  // Public so that a test can change the disc between two menus. The counts go into the menu as
  // they are, and the tests raise them above what the menu can hold.
  ULONG title = 1, chapter = 2, chapters = 5;
  ULONG audioCount = 2, audioCurrent = 1;
  ULONG subpictureCount = 1, subpictureCurrent = 0;
  ULONG angleCount = 1, angleCurrent = 1;
  std::vector<std::string> calls;

  HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* where) override {
    where->TitleNum = title;
    where->ChapterNum = chapter;
    return 0;
  }
  HRESULT GetNumberOfChapters(ULONG, ULONG* count) override {
    *count = chapters;
    return 0;
  }
  HRESULT GetCurrentAudio(ULONG* count, ULONG* current) override {
    *count = audioCount;
    *current = audioCurrent;
    return 0;
  }
  // Streams count from 0, so the first audio entry is German and the second French. The DVD
  // entries test relies on this order.
  HRESULT GetAudioLanguage(ULONG stream, DWORD* language) override {
    *language = stream % 2 == 0 ? 0x0407 : 0x040C;  // German, French
    return 0;
  }
  HRESULT GetCurrentSubpicture(ULONG* count, ULONG* current, BOOL* disabled) override {
    *count = subpictureCount;
    *current = subpictureCurrent;
    *disabled = FALSE;
    return 0;
  }
  HRESULT GetSubpictureLanguage(ULONG, DWORD* language) override {
    *language = 0x0409;
    return 0;
  }
  HRESULT GetCurrentAngle(ULONG* count, ULONG* current) override {
    *count = angleCount;
    *current = angleCurrent;
    return 0;
  }
  // The commands return success and leave the command object parameter unwritten; what a test
  // checks is the text added to `calls`.
  HRESULT ShowMenu(DVD_MENU_ID menu, DWORD, IDvdCmd**) override { return Call("ShowMenu " + std::to_string(menu)); }
  HRESULT PlayChapter(ULONG c, DWORD, IDvdCmd**) override { return Call("PlayChapter " + std::to_string(c)); }
  HRESULT SelectAudioStream(ULONG s, DWORD, IDvdCmd**) override {
    return Call("SelectAudioStream " + std::to_string(s));
  }
  HRESULT SelectSubpictureStream(ULONG s, DWORD, IDvdCmd**) override {
    return Call("SelectSubpictureStream " + std::to_string(s));
  }
  HRESULT SelectAngle(ULONG a, DWORD, IDvdCmd**) override { return Call("SelectAngle " + std::to_string(a)); }
  // The cast cuts the fraction off, so a rate of 1.5 would be recorded as 1.
  HRESULT PlayForwards(double r, DWORD, IDvdCmd**) override {
    return Call("PlayForwards " + std::to_string(static_cast<int>(r)));
  }
  HRESULT PlayBackwards(double r, DWORD, IDvdCmd**) override {
    return Call("PlayBackwards " + std::to_string(static_cast<int>(r)));
  }

 private:
  // The text is stored in call order, which lets a test check that one command came before
  // another.
  HRESULT Call(const std::string& text) {
    calls.push_back(text);
    return 0;
  }
};

// The menu as text: ids with "*" checked and "~" greyed, "-" separators, sub-menus in brackets.
std::string Describe(HMENU menu) {
  // Walks the menu by position, since separators and sub-menus have no command id to look them up
  // by.
  std::string out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    // For an item with a sub-menu, GetMenuState puts the number of entries in the high byte. A
    // sub-menu of 8 entries gives 0x0800, the same bit as MF_SEPARATOR, so the sub-menu branch
    // must come before the flags are tested.
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(menu, i)) {
      out += "[" + Describe(sub) + "]";
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    // A separator is known by its flag or by the menu class's own separator id; either one is
    // enough.
    if ((state & MF_SEPARATOR) != 0 || id == CVylPopupMenu::kSeparatorId) {
      out += "-";
      continue;
    }
    out += std::to_string(id);
    if ((state & MF_CHECKED) != 0) out += "*";
    if ((state & MF_GRAYED) != 0) out += "~";
  }
  return out;
}

// Every id of the menu and its sub-menus.
void Ids(HMENU menu, std::vector<UINT>* ids) {
  // Appends without clearing and keeps duplicates, which is what lets the caller find an id used
  // twice. 0xFFFFFFFF is what GetMenuItemID returns for an entry without an id.
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      Ids(sub, ids);
    } else if (UINT id = GetMenuItemID(menu, i); id != CVylPopupMenu::kSeparatorId && id != 0xFFFFFFFFu) {
      ids->push_back(id);
    }
  }
}

// The texts of the sub-menu at `position`.
std::vector<std::string> SubTexts(HMENU menu, int position) {
  std::vector<std::string> texts;
  HMENU sub = GetSubMenu(menu, position);
  // FromHandle can return a plain wrapper for a handle that no CVylPopupMenu owns. The cast then
  // gives null and the result is an empty list, which fails the caller's comparison instead of
  // crashing.
  auto* object = dynamic_cast<CVylPopupMenu*>(CMenu::FromHandle(sub));
  if (object == nullptr) return texts;
  for (int i = 0; i < GetMenuItemCount(sub); ++i) {
    CString text;
    // The text is asked from the menu object by id, not from the system menu.
    object->GetItemText(GetMenuItemID(sub, i), text);
    texts.push_back(Utf16ToUtf8(std::u16string_view(text.GetString())));
  }
  return texts;
}

class PageMenuTest : public SkinPageTest {
 protected:
  void SetUp() override {
    // Cleared before the test as well as after it, so values left by a run that was cut short do
    // not count.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProduct);
    // The sink holds `this`, so it must not outlive the fixture; TearDown puts the previous one
    // back. The text collects in one string for the whole test.
    previousSink_ = SetDebugOutputSink([this](std::u16string_view text) { log_ += Utf16ToUtf8(text); });
  }
  void TearDown() override {
    // The sink goes first, so nothing the later steps print reaches `log_`.
    SetDebugOutputSink(previousSink_);
    configure_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, kProduct);
    SkinPageTest::TearDown();
  }
  // Open comes first because the frame and the linker are used right after it. The frame gets its
  // state, device and source before the page is activated, so the page finds them in OnEnter
  // already.
  CVylPage* Start(int state, int sourceType, int page = 1) {
    Open(1280, 1024);
    frame_->AddVideoWindow(state);
    frame_->device = &device_;
    frame_->sourceType = sourceType;
    frame_->deviceName = kDevice;
    // An ASSERT is not possible here, as it needs a function that returns void. A failure is
    // recorded and the active page is returned all the same.
    EXPECT_TRUE(linker_->ActivatePage(page, nullptr));
    return linker_->GetActivePage();
  }
  // The store over a scratch machine key.
  void UseConfigure() {
    HKEY key = nullptr;
    // This only makes the key exist; no value is written.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProduct, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    configure_ = std::make_unique<CVylConfigure>();
    ASSERT_TRUE(configure_->Init());
    // The frame gets a raw pointer while the fixture keeps ownership. Start must have run before,
    // because it is what opens the frame.
    frame_->configure = configure_.get();
  }
  std::string VideoMenu(CVylPage* page) {
    // "none" means that the page refused to build a menu, which differs from the empty text of a
    // menu without entries.
    if (!page->PreparePopupMenu(frame_->GetCurrentVideoWnd())) return "none";
    return Describe(page->GetPopupMenu()->m_hMenu);
  }
  std::string MainMenu(CVylPage* page) {
    // The window passed in picks the menu: the main window here, the video window in VideoMenu.
    if (!page->PreparePopupMenu(Main())) return "none";
    return Describe(page->GetPopupMenu()->m_hMenu);
  }
  // Reads from the open skin, so `holder_` must be set before the first call.
  CString Text(int id) {
    CString text;
    holder_->LoadStrById(id, text);
    return text;
  }

  // A member, not a local, because the frame keeps a pointer to it.
  ScriptedDevice device_;
  std::unique_ptr<CVylConfigure> configure_;
  std::string log_;
  DebugOutputSink previousSink_;
};

// This sub-menu stands in both the main and the video menu. Among its entries 6042 sets 60 minutes
// and 6045 sets 0.
constexpr const char* kSleep = "[6041 6042 6043 6044 6045]";

TEST_F(PageMenuTest, NoMenuWhileAModalBoxIsOpen) {
  CVylPage* page = Start(2, 1);
  frame_->modalBoxOpen = true;
  EXPECT_EQ(MainMenu(page), "none");
  EXPECT_EQ(VideoMenu(page), "none");
  // The refusal comes before a menu object is made, so there is none to show by mistake.
  EXPECT_EQ(page->GetPopupMenu(), nullptr);
}

TEST_F(PageMenuTest, MainWindowMenuPerState) {
  CVylPage* page = Start(5, 5);
  // The state stays at 5 while the audio flag changes; the flag alone cuts the menu down. The
  // expected text begins with a separator because the groups above it are empty.
  frame_->SetAudioOnly(true);
  // Audio-only playback: the sleep sub-menu, "always on top" and "about" only.
  EXPECT_EQ(MainMenu(page), std::string("- ") + kSleep + " - 6000 6001");
  frame_->SetAudioOnly(false);
  frame_->SetState(2);
  // The frame's source type is 5, which is the second in this list, so the second entry, 6021,
  // carries the check mark: 6020 plus index 1.
  device_.sources = {{1, 0, u""}, {5, 0, u"T"}};
  EXPECT_EQ(MainMenu(page), std::string("[6020 6021*] - 6060 6061 6062 - ") + kSleep + " - 6000 6001");
  // Only the state changes, and 6061 is the one entry that goes.
  frame_->SetState(3);
  EXPECT_EQ(MainMenu(page), std::string("[6020 6021*] - 6060 6062 - ") + kSleep + " - 6000 6001");
  // On a wizard page no menu.
  page->SetWizardMode();
  EXPECT_EQ(MainMenu(page), "none");
}

TEST_F(PageMenuTest, InputSourceEntriesAreNumberedPerTypeAndFilteredByWindowPageAndCountry) {
  struct Case {
    std::vector<PageInputSource> sources;
    bool audioOnly;
    int page;
    DWORD country;
    std::vector<std::string> texts;
  };
  // The labels are read from the skin's own string table, so the expected texts follow the skin.
  // Text needs the holder, which Start would only provide later.
  holder_ = OpenSkin();
  ASSERT_NE(holder_, nullptr);
  const std::string hdmi = Utf16ToUtf8(std::u16string_view(Text(571).GetString()));
  const std::string tv = Utf16ToUtf8(std::u16string_view(Text(115).GetString()));
  const std::string fm = Utf16ToUtf8(std::u16string_view(Text(118).GetString()));
  const std::string dtv = Utf16ToUtf8(std::u16string_view(Text(309).GetString()));
  const std::string composite = Utf16ToUtf8(std::u16string_view(Text(116).GetString()));
  // The first two rows differ only in the audio flag: the normal window keeps type 1, the
  // audio-only one type 4. Two sources of type 12 are numbered 1 and 2, while a single source gets
  // no number. Page 45 keeps only type 2. Types 5 and 10 share one entry in country 49, but in
  // country 86 they become two, each with its standard in brackets.
  const Case cases[] = {
      {{{1, 0, u""}, {4, 0, u""}}, false, 1, 49, {tv}},
      {{{1, 0, u""}, {4, 0, u""}}, true, 1, 49, {fm}},
      {{{12, 0, u""}, {12, 1, u""}}, false, 1, 49, {hdmi + " 1", hdmi + " 2"}},
      {{{12, 0, u""}, {11, 0, u""}, {2, 0, u""}}, false, 45, 49, {composite}},
      {{{5, 0, u"T"}, {10, 0, u"DTMB"}}, false, 1, 49, {dtv}},
      {{{5, 0, u"T"}, {10, 0, u"DTMB"}}, false, 1, 86, {dtv + " 1(T)", dtv + " 2(DTMB)"}},
  };
  for (const Case& c : cases) {
    CVylPage* page = Start(2, 1, c.page);
    // Written after the page is active, so the country has to be read when the menu is prepared
    // and not when the page is entered.
    PutDeviceDword(u"CountryCode", c.country);
    frame_->SetAudioOnly(c.audioOnly);
    device_.sources = c.sources;
    ASSERT_TRUE(page->PreparePopupMenu(Main()));
    EXPECT_EQ(SubTexts(page->GetPopupMenu()->m_hMenu, 0), c.texts) << c.page << " " << c.country << " " << c.audioOnly;
    // Run by hand so that each row starts with a fresh frame and an empty user tree. The SetUp
    // after the last row is paired with the TearDown that googletest runs at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(PageMenuTest, VideoWindowMenuOfADvbTPreview) {
  CVylPage* page = Start(2, 5);
  PutDeviceDword(u"CountryCode", 61);
  device_.teletext = TRUE;
  // The subtitle pages count from 0: two pages give 6071 and 6072, and page 1 being current puts
  // the mark on 6072. 6079 is the entry that turns subtitles off.
  device_.subtitlePages = 2;
  device_.subtitlePage = 1;
  device_.subtitlesOn = 1;
  frame_->audioChannelKnown = true;
  // -1 is a real channel choice here, not "unknown": it marks 6052, the entry that sets -1.
  // Whether the channel can be read is told by the flag above.
  frame_->audioChannel = -1;
  frame_->aspectMode = 2;
  // Aspect, audio channel (the key opens), channel info, last channel, schedule, guide, teletext,
  // subtitle pages, parental unlock (greyed: nothing blocked), sleep; the video window stands on the
  // page's small video area.
  EXPECT_EQ(VideoMenu(page), std::string("[6031 6032* 6033 6034] [6051 6052* 6053] - 6060 6061 6062 6065 6063 "
                                         "[6071 6072* 6079] 6068~ - ") +
                                 kSleep + " - 6064 6000 6001");
  // Something is blocked now, so 6068 loses its grey state.
  frame_->parentalBlocked = true;
  device_.teletext = FALSE;
  device_.subtitlesOn = 0;
  // Without subtitle pages the sub-menu falls back to plain on and off, 6078 and 6079. Off is
  // marked because `subtitlesOn` is 0.
  device_.subtitlePages = 0;
  // The audio channel sub-menu is absent from the next expected text although the frame still
  // knows the channel.
  PutDeviceDword(u"IsLoopbackDevice", 1);
  EXPECT_EQ(VideoMenu(page), std::string("[6031 6032* 6033 6034] - 6060 6061 6062 6065 6063~ [6078 6079*] 6068 - ") +
                                 kSleep + " - 6064 6000 6001");
  // Moved off the small video area, the "stop the small video" entry goes.
  frame_->GetCurrentVideoWnd()->MoveWindow(0, 0, 400, 300, TRUE);
  // Only the window's position and size changed since the last check, and the menu is built anew
  // on each call.
  EXPECT_EQ(VideoMenu(page).find("6064"), std::string::npos);
}

TEST_F(PageMenuTest, CaptionsOrTeletextBySourceAndCamEntries) {
  CVylPage* page = Start(2, 8);
  device_.captions = TRUE;
  device_.captionsOn = TRUE;
  // The search includes the mark, so an entry that is there but not checked does not pass.
  EXPECT_NE(VideoMenu(page).find("6066*"), std::string::npos);
  device_.captions = FALSE;
  device_.captionsOn = FALSE;
  // Without captions the entry stays in the menu and is greyed.
  EXPECT_NE(VideoMenu(page).find("6066~"), std::string::npos);
  // Composite with a stored NTSC format shows captions, with a PAL one teletext.
  frame_->sourceType = 2;
  // The format is looked up for each menu, so the same page can be switched from one format to the
  // other without being entered again.
  PutDeviceDword(u"CompositeFormat", 1);
  EXPECT_NE(VideoMenu(page).find("6066"), std::string::npos);
  PutDeviceDword(u"CompositeFormat", 8);
  EXPECT_NE(VideoMenu(page).find("6063"), std::string::npos);
  // CAM: the slot sub-menu on cards 162 and 607, else the CAM menu once CI is ready.
  frame_->sourceType = 5;
  frame_->camReady = true;
  // The spaces on both sides make sure that the entry is neither checked nor greyed and stands
  // outside a sub-menu.
  EXPECT_NE(VideoMenu(page).find(" 6067 "), std::string::npos);
  frame_->identCode = 607;
  device_.camSlots = 3;
  // Each occupied slot gives one entry: slot 1 is 6277 and slot 2 is 6278.
  frame_->camSlot1 = frame_->camSlot2 = true;
  EXPECT_NE(VideoMenu(page).find("[6277 6278]"), std::string::npos);
  // The slot sub-menu takes the place of the single CAM entry, although `camReady` is still set.
  EXPECT_EQ(VideoMenu(page).find(" 6067 "), std::string::npos);
}

TEST_F(PageMenuTest, DvdEntriesNeverTakeAnotherCommandsId) {
  CVylPage* page = Start(8, 5);
  RecordingDvd dvd;
  frame_->dvdInfo = &dvd;
  frame_->dvdControl = &dvd;
  // Each count is larger than its id range. Unlimited, 120 chapters from 6121 would run to 6240,
  // through the audio and subpicture ids, and 12 audio streams from 6221 would reach 6232.
  dvd.chapters = 120;
  dvd.chapter = 100;
  dvd.audioCount = 12;
  dvd.subpictureCount = 12;
  dvd.angleCount = 12;
  // Subtitle pages of the device must not show up during DVD playback; the list of allowed ids
  // below contains none of 6071 to 6079.
  device_.subtitlePages = 10;
  ASSERT_TRUE(page->PreparePopupMenu(frame_->GetCurrentVideoWnd()));
  std::vector<UINT> ids;
  Ids(page->GetPopupMenu()->m_hMenu, &ids);
  // A multiset keeps repeated ids, so a count above 1 reveals two entries that would run the same
  // command.
  std::multiset<UINT> seen(ids.begin(), ids.end());
  for (UINT id : ids) EXPECT_EQ(seen.count(id), 1u) << id;
  struct Range {
    UINT first, last;
    int entries;
  };
  // Chapters, audio, subpictures and angles, with the number of entries each must fill exactly.
  // 6220, 6230 and 6240 lie between the ranges and belong to none of them.
  static constexpr Range kRanges[] = {{6121, 6219, 99}, {6221, 6229, 9}, {6231, 6239, 9}, {6241, 6249, 9}};
  for (const Range& r : kRanges) {
    int inside = 0;
    for (UINT id : ids) inside += id >= r.first && id <= r.last ? 1 : 0;
    EXPECT_EQ(inside, r.entries) << r.first;
  }
  // The reverse check: an id outside this list means that an entry of another state or source got
  // into the DVD menu.
  for (UINT id : ids) {
    EXPECT_TRUE(id == 6000 || id == 6001 || id == 6064 || id == 6066 || id == 6110 || (id >= 6031 && id <= 6034) ||
                (id >= 6051 && id <= 6053) ||
                (id >= 6041 && id <= 6045) || (id >= 6121 && id <= 6263))
        << id;
  }
  // The 21 chapters that do not fit are reported in the log, not dropped silently.
  EXPECT_NE(log_.find("DVD chapters past the menu's 99 left out"), std::string::npos);
  // Native language names on the audio entries.
  HMENU menu = page->GetPopupMenu()->m_hMenu;
  // The position depends on which other entries are shown, so the sub-menu is found by its first
  // id, 6221. If there is none, -1 remains and the ASSERT stops the test.
  int audioPosition = -1;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i); sub != nullptr && GetMenuItemID(sub, 0) == 6221) audioPosition = i;
  }
  ASSERT_GE(audioPosition, 0);
  const std::vector<std::string> names = SubTexts(menu, audioPosition);
  // Twelve streams were offered and nine fit.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names[0], "Deutsch");
  EXPECT_EQ(names[1], "français");
}

TEST_F(PageMenuTest, EachCommandActs) {
  CVylPage* page = Start(8, 5);
  RecordingDvd dvd;
  // Only the control side is set, as the commands below need no disc information.
  frame_->dvdControl = &dvd;
  frame_->camSlot2 = true;
  frame_->identCode = 162;
  // Slot 2 holds device 3, which is the number 6278 must pass on. The general CAM entry 6067
  // passes 0 instead.
  frame_->camSlot2Device = 3;
  // The source entries count from 6020, so 6021 picks index 1, the source of type 1.
  device_.sources = {{5, 0, u""}, {1, 0, u""}};
  // One row per command with the calls expected at each of the three recorders. An empty text is a
  // check too: that recorder must get no call.
  struct Case {
    UINT id;
    const char* frameCalls;
    const char* deviceCalls;
    const char* dvdCalls;
  };
  // The ranges count differently. Chapters and angles start at 1, so 6121 is chapter 1 and 6249 is
  // angle 9; audio and subpicture streams start at 0, so 6229 is stream 8. For the speeds the last
  // digit is the rate: 6253 is forward at 3, 6262 backward at 2. 6110 opens the disc menu first
  // and then sets normal speed.
  static constexpr Case kCases[] = {
      {6012, "ActivateVideoWindow 1", "", ""},
      {6021, "ChangeInputSource 1 0 203x153", "", ""},
      {6042, "SetSleepMinutes 60", "", ""},
      {6045, "SetSleepMinutes 0", "", ""},
      {6052, "", "SetAudioChannel -1", ""},
      {6053, "", "SetAudioChannel 1", ""},
      {6061, "RecallLastChannel", "", ""},
      {6064, "StopCurrentState", "", ""},
      {6067, "", "SnakeCaEnterMenu 0; ZelkCaEnterMenu 0", ""},
      {6078, "", "EnableDVBSubtitle 1", ""},
      {6079, "ClearCaptionFlag", "EnableDVBSubtitle 0", ""},
      {6110, "SetDvdRate 1 forward", "", "ShowMenu 2; PlayForwards 1"},
      {6121, "", "", "PlayChapter 1"},
      {6219, "", "", "PlayChapter 99"},
      {6221, "", "", "SelectAudioStream 0"},
      {6229, "", "", "SelectAudioStream 8"},
      {6231, "", "", "SelectSubpictureStream 0"},
      {6241, "", "", "SelectAngle 1"},
      {6249, "", "", "SelectAngle 9"},
      {6253, "SetDvdRate 3 forward", "", "PlayForwards 3"},
      {6262, "SetDvdRate 2 backward", "", "PlayBackwards 2"},
      {6278, "", "ZelkCaEnterMenu 3", ""},
      {6220, "", "", ""},  // between the ranges: nothing
      {6230, "", "", ""},
  };
  auto joined = [](const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : "; ") + c;
    return out;
  };
  for (const Case& c : kCases) {
    // The recorders are emptied for each row, but the page and frame are not rebuilt, so state set
    // by one row is still there for the next.
    frame_->calls.clear();
    device_.calls.clear();
    dvd.calls.clear();
    page->OnPopupMenuCommand(c.id);
    EXPECT_EQ(joined(frame_->calls), c.frameCalls) << c.id;
    EXPECT_EQ(device_.Joined(), c.deviceCalls) << c.id;
    EXPECT_EQ(joined(dvd.calls), c.dvdCalls) << c.id;
  }
  // The calls of row 6067 reached the device and failed; the page only logs that and goes on.
  EXPECT_NE(log_.find("SnakeCaEnterMenu Failed"), std::string::npos);
  EXPECT_NE(log_.find("ZelkCaEnterMenu Failed"), std::string::npos);
  EXPECT_NE(log_.find("[Error][CVylPage::OnPopupMenuCommand] EnterCaMenu ComboDevice 3"), std::string::npos);
  // Forward at 1x makes pause the button to press; 2x and 3x play.
  page->OnPopupMenuCommand(6251);
  EXPECT_EQ(frame_->toolButtons[3010], 3);
  EXPECT_EQ(frame_->toolButtons[3009], 0);
  // Aspect, sleep and subtitles show their displays.
  page->OnPopupMenuCommand(6032);
  EXPECT_EQ(frame_->aspectMode, 2);
  // Each display is read at 0, so a later one has to take the place of the one before.
  EXPECT_EQ(page->GetOsdItems().at(0)->text, CString(u"16:9"));
  page->OnPopupMenuCommand(6043);
  EXPECT_STREQ(page->GetOsdItems().at(0)->ClassName(), "CTextNumOsd");
  // 6043 is the 90 minute entry, one above the 60 of 6042. The display carries the minutes as a
  // number, not as text.
  EXPECT_EQ(page->GetOsdItems().at(0)->number, 90);
  page->OnPopupMenuCommand(6078);
  EXPECT_EQ(page->GetOsdItems().at(0)->text, Text(741));
  // Pages: schedule list, about, the guide and teletext.
  page->OnPopupMenuCommand(6062);
  EXPECT_EQ(linker_->GetActivePageId(), 7);
  // Sent to the schedule page that has just opened, so the menu commands are shown to work from a
  // page other than the first one.
  linker_->GetActivePage()->OnPopupMenuCommand(6001);
  EXPECT_EQ(linker_->GetActivePageId(), 58);
}

TEST_F(PageMenuTest, AlwaysOnTopFlipsTheStoredValue) {
  CVylPage* page = Start(2, 5);
  // After Start, since the store is handed to a frame that must exist.
  UseConfigure();
  page->OnPopupMenuCommand(6000);
  BOOL top = FALSE;
  // 0 is the success code; the value itself comes back through the argument.
  ASSERT_EQ(configure_->GetAlwaysOnTop(top), 0);
  EXPECT_TRUE(top);
  // The check mark comes from the stored value when the menu is built.
  EXPECT_NE(MainMenu(page).find("6000*"), std::string::npos);
  page->OnPopupMenuCommand(6000);
  ASSERT_EQ(configure_->GetAlwaysOnTop(top), 0);
  EXPECT_FALSE(top);
  // The frame is told the new value each time, so the window follows the store in both directions.
  EXPECT_EQ(frame_->calls, (std::vector<std::string>{"SetTopmost 1", "SetTopmost 0"}));
}

TEST_F(PageMenuTest, ParentalUnlockAsksUntilThePasswordMatchesOrTheUserCancels) {
  CVylPage* page = Start(2, 8);
  UseConfigure();
  ASSERT_EQ(configure_->SetVChipPW(CString(u"1234")), 0);
  // Each answer is the button and the typed text, where 1 is OK and 2 is Cancel. "12345" begins
  // with the right password and must still be refused, so a comparison of the first four
  // characters would fail here.
  frame_->messageBoxAnswers = {{1, u"0000"}, {1, u"12345"}, {1, u"1234"}};
  frame_->AddVideoWindow(2);
  page->OnPopupMenuCommand(6068);
  // One box per answer: the two wrong ones each lead to another question.
  EXPECT_EQ(frame_->messageBoxes, 3);
  EXPECT_TRUE(frame_->parentalUnlocked);
  // The control is checked again once, after the match; the wrong answers cause no call.
  EXPECT_EQ(frame_->calls, (std::vector<std::string>{"CheckParentalControl 0"}));
  frame_->parentalUnlocked = false;
  frame_->messageBoxes = 0;
  // The second answer has the right password but the Cancel button, so the button must be looked
  // at before the text.
  frame_->messageBoxAnswers = {{1, u"0000"}, {2, u"1234"}};
  page->OnPopupMenuCommand(6068);
  EXPECT_EQ(frame_->messageBoxes, 2);
  EXPECT_FALSE(frame_->parentalUnlocked);
}

// The web guide of an analog preview: the browser gets the address as one argument.
class WebGuideTest : public PageMenuTest {
 protected:
  void SetUp() override {
    PageMenuTest::SetUp();
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/web_guide.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // This script takes the browser's place and writes each argument followed by a zero byte.
    // Spaces and line breaks inside an argument therefore cannot be mistaken for the border
    // between two.
    std::ofstream(folder_ + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > "
                                         << folder_ << "/args\n";
    chmod((folder_ + "/xdg-open").c_str(), 0755);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes in front, so this script is found before an installed xdg-open.
    setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    std::system(("rm -rf '" + folder_ + "'").c_str());
    // These two trees are under the machine root, which the base TearDown does not clear; left
    // behind, they would change the browser or the address for later tests.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProduct);
    PageMenuTest::TearDown();
  }
  // The arguments the recording browser got, once it has ended.
  std::vector<std::string> Arguments() {
    // The browser runs as its own process, so its file is polled: 200 tries 20 ms apart, about 4
    // seconds at most.
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(folder_ + "/args");
      if (in) {
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> args;
        std::string text = all.str(), one;
        // Only an argument closed by its zero byte is counted; a piece still being written at the
        // end is ignored.
        for (char c : text) {
          if (c == 0) {
            args.push_back(one);
            one.clear();
          } else {
            one += c;
          }
        }
        // The shell creates the file before the script writes to it, so an empty file means "not
        // yet" and the wait goes on.
        if (!args.empty()) return args;
      }
      usleep(20000);
    }
    // After the time limit the empty list fails the caller's comparison, so the test cannot hang.
    return {};
  }
  std::string folder_, oldPath_;
};

TEST_F(WebGuideTest, TheAddressIsOneArgumentAndNoShellReadsIt) {
  CVylPage* page = Start(2, 1);
  UseConfigure();
  // The space, quotes, semicolon and $( ) would be split or replaced if a shell read the address.
  // Getting the whole text back as a single element shows that none did.
  const std::u16string address = u"http://guide.test/a b?x=\"1\";touch /tmp/never $(id)";
  PutText(HKEY_LOCAL_MACHINE, kProduct, u"Titan Web", address);
  page->OnPopupMenuCommand(6065);
  EXPECT_EQ(Arguments(), (std::vector<std::string>{Utf16ToUtf8(address)}));
  // An analog source leaves the current page in place; only the browser is started.
  EXPECT_EQ(linker_->GetActivePageId(), 1);
  // A browser path that is no executable file starts nothing, and says so.
  PutText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", u"",
          Utf8ToUtf16(folder_ + "/args"));
  std::remove((folder_ + "/args").c_str());
  // A new file made this way has no execute permission, so the registered browser path exists but
  // cannot be run.
  std::ofstream(folder_ + "/args") << "";
  page->OnPopupMenuCommand(6065);
  EXPECT_NE(log_.find("Web guide: the browser did not start"), std::string::npos);
  // A digital source opens the guide page instead.
  frame_->sourceType = 5;
  page->OnPopupMenuCommand(6065);
  EXPECT_EQ(linker_->GetActivePageId(), 10);
}

}  // namespace

}  // namespace page_menu_test
