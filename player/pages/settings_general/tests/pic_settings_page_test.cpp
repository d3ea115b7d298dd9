// The picture slideshow settings page (57) over the staged application folder with our effect
// plug-ins: the effect list and its selection, the display time's range, the folder check,
// Defaults with Back or OK, and an effect no longer installed written back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/win32/shell.h"
#include "player/pages/settings_general/setting_pic_page.h"
#include "player/pages/settings_general/tests/settings_fixture.h"

namespace settings_testing {
namespace pic_settings_page_test {
namespace {

constexpr const char16_t* kUi = u"Ui";

class PicSettingsTest : public SettingsPageTest {
 protected:
  // The variable is set before the base SetUp builds the store, so that anything looking up the
  // application folder from then on gets the staged one.
  void SetUp() override {
    // Our own plug-ins are staged in the application folder's effects/.
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    SettingsPageTest::SetUp();
  }
  // Pages, frame, skin and store go down while the variable still stands; it is removed last so
  // that later tests do not inherit it.
  void TearDown() override {
    SettingsPageTest::TearDown();
    unsetenv("CORVEXA_APP_DIR");
  }
  // A failed activation is only an EXPECT here, because gtest's ASSERT macros cannot be used in a
  // function that returns a value. Callers that use the pointer directly check it for null where
  // it matters.
  CSettingPicPage* OpenPage() {
    Open(0);
    EXPECT_TRUE(linker_->ActivatePage(57, nullptr));
    return ActiveAs<CSettingPicPage>();
  }
  // Types into an edit field and leaves it, as the field tells its parent.
  void Type(int id, const char16_t* text) {
    CWnd* edit = Ctrl(id);
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText(text);
    // Setting the text does not move the focus, so the notice is sent to the frame by hand.
    // SendMessage returns after it has been handled, and the pump then delivers whatever was
    // posted meanwhile.
    frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
    PumpMessages();
  }
  // Turns the raw bytes into UTF-16 units, two bytes each, and drops trailing zeros, so that a
  // stored terminator makes no difference to a comparison. A value without bytes gives an empty
  // text.
  std::u16string StoredText(const char16_t* name) const {
    const auto bytes = RawValue(kUi, name);
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }
};

TEST_F(PicSettingsTest, TheEffectBoxListsOurEffectsAndSelectsTheStoredOne) {
  struct Case {
    const char16_t* stored;
    int selection;  // -1: none
  };
  // The two fixed entries have known positions. The plug-ins' order is left open, so -2 means that
  // the expected index is looked up by name: with Push fifth in the box, 4 is expected.
  static constexpr Case kCases[] = {{u"None", 0}, {u"Random", 1}, {u"Push", -2}, {u"Long Gone", -1}};
  for (const Case& c : kCases) {
    SetRawString(kUi, u"PicEffect", c.stored);
    OpenPage();
    const std::vector<std::u16string> items = Items(3288);
    // None, Random and four plug-ins make six. This has to be an ASSERT, since the lines below
    // index into the list.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0], String(192));
    EXPECT_EQ(items[1], String(191));
    const std::set<std::u16string> effects(items.begin() + 2, items.end());
    EXPECT_EQ(effects, (std::set<std::u16string>{u"Cross Fade", u"Block Dissolve", u"Wipe", u"Push"}));
    const int expected =
        c.selection == -2 ? static_cast<int>(std::find(items.begin(), items.end(), u"Push") - items.begin()) : c.selection;
    EXPECT_EQ(Selection(3288), expected) << CString(c.stored).ToUtf8();
    // Each case needs an empty store and a new frame. The SetUp after the last case also leaves
    // the fixture whole for gtest's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(PicSettingsTest, AnEffectNoLongerInstalledIsWrittenBackUnchanged) {
  SetRawString(kUi, u"PicEffect", u"Long Gone");
  OpenPage();
  EXPECT_EQ(Selection(3288), -1);
  // Changing another setting proves that OK really wrote the page: the display mode becomes 1
  // while the unknown effect name survives, although nothing is selected in its box.
  Select(3281, 1);
  Click(3278);
  EXPECT_EQ(StoredText(u"PicEffect"), u"Long Gone");
  EXPECT_EQ(Dword(kUi, u"PicDisplayMode"), 1u);
}

TEST_F(PicSettingsTest, DisplayTimesOutsideOneTo120SecondsAreRefused) {
  // The registry and the page hold milliseconds, the edit field whole seconds: 7000 shows as 7.
  SetRawDword(kUi, u"PicDisplayTime", 7000);
  CSettingPicPage* page = OpenPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(3283), u"7");
  CString range;
  range.Format(CString(String(1008).c_str()).GetString(), 1, 120);
  struct Case {
    const char16_t* typed;
    bool refused;
    DWORD time;
  };
  // Leading digits count and the rest is ignored, so 45s is taken as 45 seconds, while abc has no
  // number and is refused. Both limits, 1 and 120, are accepted.
  static constexpr Case kCases[] = {{u"0", true, 7000},   {u"121", true, 7000}, {u"abc", true, 7000},
                                    {u"120", false, 120000}, {u"1", false, 1000}, {u"45s", false, 45000}};
  for (const Case& c : kCases) {
    const size_t boxes = frame_->boxes.size();
    Type(3283, c.typed);
    EXPECT_EQ(frame_->boxes.size(), boxes + (c.refused ? 1 : 0)) << CString(c.typed).ToUtf8();
    if (c.refused) {
      EXPECT_EQ(frame_->boxes.back().text, range.GetString());
      EXPECT_EQ(frame_->boxes.back().caption, String(180));
      EXPECT_EQ(Text(3283), u"7");  // the previous seconds again
    }
    EXPECT_EQ(page->GetDisplayTime(), c.time) << CString(c.typed).ToUtf8();
    // Refused cases expect 7 to come back, so an accepted time is replaced by 7 before the next
    // case.
    if (c.time != 7000) Type(3283, u"7");
  }
  Type(3283, u"120");
  Click(3278);
  EXPECT_EQ(Dword(kUi, u"PicDisplayTime"), 120000u);
}

TEST_F(PicSettingsTest, AFolderThatDoesNotExistIsRefusedAndTheOldOneStays) {
  const std::string home = std::getenv("CORVEXA_HOME");
  SetRawString(kUi, u"PicPath", CString(home.c_str()).GetString());
  CSettingPicPage* page = OpenPage();
  Type(3290, u"/no/such/folder");
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(1009));
  EXPECT_EQ(frame_->boxes[0].caption, String(310));
  EXPECT_EQ(page->GetPicPath().ToUtf8(), home);
  EXPECT_EQ(Text(3290), CString(home.c_str()).GetString());
  // A folder that exists is accepted without a second box, and its trailing slash is dropped.
  Type(3290, u"/tmp/");
  EXPECT_EQ(page->GetPicPath(), CString(u"/tmp"));
}

TEST_F(PicSettingsTest, DefaultsThenBackWritesNothingAndDefaultsThenOkWritesThem) {
  // A fresh user: nothing stored under Ui but what the store's start-up put there.
  HKEY ui = nullptr;
  // These values are removed so that their absence after Back shows that the page wrote nothing.
  // PicPath is stored on purpose and must survive Back.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kProductKey) + u"\\Ui").c_str(), 0, KEY_ALL_ACCESS, &ui) == 0) {
    for (const char16_t* name : {u"PicDisplayMode", u"PicDisplayTime", u"PicEffect", u"PicSubFolder", u"PicHideVideo"}) {
      RegDeleteValueW(ui, name);
    }
    RegCloseKey(ui);
  }
  SetRawString(kUi, u"PicPath", u"/tmp");
  OpenPage();
  // Gives Defaults something visible to undo; the box must be clear again afterwards.
  Check(3292, true);
  Click(3277);
  EXPECT_EQ(Selection(3281), 0);
  EXPECT_EQ(Selection(3288), 0);
  EXPECT_EQ(Text(3283), u"3");
  EXPECT_FALSE(Checked(3292));
  Click(3279);
  for (const char16_t* name : {u"PicDisplayMode", u"PicDisplayTime", u"PicEffect", u"PicSubFolder", u"PicHideVideo"}) {
    EXPECT_FALSE(HasValue(kUi, name)) << CString(name).ToUtf8();
  }
  EXPECT_EQ(StoredText(u"PicPath"), u"/tmp");

  ASSERT_TRUE(linker_->ActivatePage(57, nullptr));
  Click(3277);
  Click(3278);
  WCHAR pictures[MAX_PATH] = {};
  // The default folder is the user's pictures folder. The create flag lets the call succeed in a
  // scratch home where that folder may not exist yet.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures), S_OK);
  EXPECT_EQ(Dword(kUi, u"PicDisplayMode"), 0u);
  EXPECT_EQ(Dword(kUi, u"PicDisplayTime"), 3000u);
  EXPECT_EQ(StoredText(u"PicEffect"), u"None");
  EXPECT_EQ(StoredText(u"PicPath"), std::u16string(pictures));
  EXPECT_TRUE(HasValue(kUi, u"PicSubFolder"));
  EXPECT_TRUE(HasValue(kUi, u"PicHideVideo"));
}

TEST_F(PicSettingsTest, TheHomeControlAsksOnlyWhenSomethingChanged) {
  SetRawString(kUi, u"PicPath", u"/tmp");
  CSettingPicPage* page = OpenPage();
  page->Save();
  EXPECT_TRUE(frame_->boxes.empty());
  // Entries 0 and 1 are None and Random, so index 3 is one of the plug-ins.
  Select(3288, 3);
  frame_->answer = IDCANCEL;
  page->Save();
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(1047));
  EXPECT_EQ(frame_->boxes[0].type, 1u);
  // A missing value and a stored None both pass; what must not appear is the effect chosen before
  // Cancel.
  EXPECT_FALSE(HasValue(kUi, u"PicEffect") && StoredText(u"PicEffect") != u"None");
  // Cancel keeps the choice on the page, so a second Save asks again and, with OK, stores the name
  // shown at index 3.
  frame_->answer = IDOK;
  page->Save();
  EXPECT_EQ(StoredText(u"PicEffect"), Items(3288)[3]);
}

}  // namespace
}  // namespace pic_settings_page_test
}  // namespace settings_testing
