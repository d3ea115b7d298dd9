// Keyboard layouts: every key a layout's "basic" section of xkb-data names types, unshifted and
// shifted, what that file says, reached through the virtual key that sits on that physical key;
// modifiers, scan codes, dead keys, the switch message and TranslateMessage on each layout.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/keyboard_layout.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace {

// Checks key translation against the xkb symbol files installed on the system, so the expected
// characters of the main test are not copied by hand. For the US, German and French layouts, the
// file gives two keysym names per physical key, a table gives the virtual key at that position,
// and ToUnicodeEx must produce the character the keysym stands for. Smaller tables of cases cover
// modifiers and scan codes. The last test switches the thread's layout and types through the
// message queue. The active layout outlives a test, so the fixture puts the US one back.
struct FileKey {
  std::string name;  // <AC10> without brackets
  // Keysym names as written in the file, such as "semicolon" and "colon", not the characters
  // themselves.
  std::string plain, shifted;
};

// The keys of a layout's "basic" section, as the file writes them.
std::vector<FileKey> BasicSection(const std::string& layout) {
  std::ifstream in("/usr/share/X11/xkb/symbols/" + layout);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const size_t start = text.find("xkb_symbols \"basic\"");
  const size_t end = text.find("\n};", start);
  std::vector<FileKey> keys;
  // A file that cannot be opened gives empty text and ends here as well. The caller's check on the
  // number of keys then reports it.
  if (start == std::string::npos || end == std::string::npos) return keys;
  const std::string section = text.substr(start, end - start);
  size_t at = 0;
  while ((at = section.find("key <", at)) != std::string::npos) {
    const size_t close = section.find('>', at);
    const size_t stop = section.find("};", close);
    // "key <" is 5 characters long, so the name starts at + 5 and runs up to the closing bracket.
    const std::string name = section.substr(at + 5, close - at - 5);
    std::string body = section.substr(close + 1, stop - close - 1);
    at = stop;
    const size_t symbols = body.find("symbols[Group1]");
    // In the form symbols[Group1]= [ a, A ] the first bracket belongs to the group label. The
    // label is 15 characters long, so the search starts behind it. In the short form { [ a, A ] }
    // the first bracket is already the right one.
    size_t open = body.find('[', symbols == std::string::npos ? 0 : symbols + 15);
    const size_t shut = body.find(']', open);
    if (open == std::string::npos || shut == std::string::npos) continue;
    std::string list = body.substr(open + 1, shut - open - 1);
    std::vector<std::string> names;
    std::string word;
    // The added comma closes the last name, which has none after it in the file.
    for (char ch : list + ",") {
      if (ch == ',') {
        names.push_back(word);
        word.clear();
      } else if (!std::isspace(static_cast<unsigned char>(ch))) {
        word += ch;
      }
    }
    // A key with a single level has no shifted symbol to compare, so it is left out. Levels past
    // the second are read but not kept.
    if (names.size() < 2) continue;
    keys.push_back(FileKey{name, names[0], names[1]});
  }
  return keys;
}

// Which virtual key each layout puts on a physical key (xkb's key names).
std::map<std::string, UINT> VirtualKeys(const std::string& layout) {
  std::map<std::string, UINT> keys{{"TLDE", VK_OEM_3}, {"AE11", VK_OEM_MINUS}, {"AE12", VK_OEM_PLUS},
                                   {"AD11", VK_OEM_4}, {"AD12", VK_OEM_6},     {"AC10", VK_OEM_1},
                                   {"AC11", VK_OEM_7}, {"BKSL", VK_OEM_5},     {"AB08", VK_OEM_COMMA},
                                   {"AB09", VK_OEM_PERIOD}, {"AB10", VK_OEM_2}, {"LSGT", VK_OEM_102}};
  // Letters and digits have virtual keys equal to their ASCII capitals. Positions count from 01
  // with two digits, so Q is AD01, P is AD10 and the digit 0 is AE10.
  const char* rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const char* prefix[] = {"AE", "AD", "AC", "AB"};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      const std::string name = std::string(prefix[r]) + (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
      keys[name] = static_cast<UINT>(rows[r][i]);
    }
  }
  // The table so far is the US one. This replaces the positions that differ, for example Z on AD06
  // and Y on AB01, and the rest keep their US keys.
  if (layout == "de") {
    for (auto [name, vk] : std::map<std::string, UINT>{{"TLDE", VK_OEM_5}, {"AE11", VK_OEM_4}, {"AE12", VK_OEM_6},
                                                       {"AD06", 'Z'},      {"AD11", VK_OEM_1}, {"AD12", VK_OEM_PLUS},
                                                       {"AC10", VK_OEM_3}, {"AC11", VK_OEM_7}, {"BKSL", VK_OEM_2},
                                                       {"AB01", 'Y'},      {"AB10", VK_OEM_MINUS}}) {
      keys[name] = vk;
    }
  }
  // The digit row keeps its digit virtual keys although it types other characters unshifted. M
  // moves to AC10, and the punctuation of the bottom row shifts one place to the left.
  if (layout == "fr") {
    for (auto [name, vk] : std::map<std::string, UINT>{
             {"TLDE", VK_OEM_7}, {"AE11", VK_OEM_4}, {"AE12", VK_OEM_PLUS}, {"AD01", 'A'},        {"AD02", 'Z'},
             {"AD11", VK_OEM_6}, {"AD12", VK_OEM_1}, {"AC01", 'Q'},         {"AC10", 'M'},        {"AC11", VK_OEM_3},
             {"BKSL", VK_OEM_5}, {"AB01", 'W'},      {"AB07", VK_OEM_COMMA}, {"AB08", VK_OEM_PERIOD},
             {"AB09", VK_OEM_2}, {"AB10", VK_OEM_8}}) {
      keys[name] = vk;
    }
  }
  return keys;
}

// Pairs the name of a symbol file with the layout identifier that LoadKeyboardLayoutW takes.
struct LayoutCase {
  const char* xkb;
  const char16_t* id;
};
constexpr LayoutCase kLayouts[] = {{"us", u"00000409"}, {"de", u"00000407"}, {"fr", u"0000040C"}};

// What a keysym name types: its character, or the spacing character of a dead key (negative).
int Expected(const std::string& name) {
  const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
  static const std::map<xkb_keysym_t, int> dead{{XKB_KEY_dead_circumflex, '^'}, {XKB_KEY_dead_acute, 0xB4},
                                                {XKB_KEY_dead_grave, '`'},      {XKB_KEY_dead_diaeresis, 0xA8}};
  // The minus sign carries the dead-key mark to the caller, which then expects a count of -1 and
  // the positive character in the buffer. For dead_acute this returns -0xB4.
  if (auto it = dead.find(sym); it != dead.end()) return -it->second;
  return static_cast<int>(xkb_keysym_to_utf32(sym));
}

class KeyboardLayoutTest : public ::testing::Test {
 protected:
  void TearDown() override { ActivateKeyboardLayout(LoadKeyboardLayoutW(u"00000409", 0), 0); }
};

TEST_F(KeyboardLayoutTest, EachKeyOfTheFilesBasicSectionTypesWhatTheFileSays) {
  for (const LayoutCase& layout : kLayouts) {
    SCOPED_TRACE(layout.xkb);
    HKL hkl = LoadKeyboardLayoutW(layout.id, 0);
    ASSERT_NE(hkl, nullptr);
    const std::vector<FileKey> keys = BasicSection(layout.xkb);
    // Stops the test when the file is absent or its format was not understood, instead of passing
    // with nothing compared.
    ASSERT_GE(keys.size(), 12u);
    const std::map<std::string, UINT> vks = VirtualKeys(layout.xkb);
    int checked = 0;
    for (const FileKey& key : keys) {
      SCOPED_TRACE(key.name);
      auto vk = vks.find(key.name);
      if (vk == vks.end()) continue;  // keys outside the typing block
      for (bool shift : {false, true}) {
        BYTE state[256] = {};
        // The high bit of a key's byte means that it is held down.
        if (shift) state[VK_SHIFT] = 0x80;
        WCHAR out[2] = {};
        // The layout is passed in and not activated. Calls for different keys follow each other
        // directly, so the counts below also need a dead key not to combine with the key of the
        // next call.
        const INT n = ToUnicodeEx(vk->second, 0, state, out, 2, 0, hkl);
        const int expected = Expected(shift ? key.shifted : key.plain);
        if (expected < 0) {
          EXPECT_EQ(n, -1);
          EXPECT_EQ(out[0], static_cast<WCHAR>(-expected));
        } else {
          EXPECT_EQ(n, 1);
          EXPECT_EQ(out[0], static_cast<WCHAR>(expected)) << (shift ? key.shifted : key.plain);
        }
      }
      ++checked;
    }
    // Keys missing from the table are skipped, so this makes sure that enough of them were really
    // compared.
    EXPECT_GE(checked, 12);
  }
}

TEST_F(KeyboardLayoutTest, ModifiersCapsLockAndControl) {
  struct Case {
    const char16_t* layout;
    UINT vk;
    std::vector<int> held;  // virtual keys down; VK_CAPITAL means Caps Lock on
    INT count;
    WCHAR ch;
  };
  // The right Alt and Ctrl+Alt both reach the third level on the German layout, while on the US
  // one Ctrl+Alt types nothing. Shift undoes Caps Lock on a letter, and Caps Lock leaves the
  // German 7 alone. Ctrl+C gives 3, the place of C in the alphabet.
  const Case cases[] = {
      {u"00000407", '7', {VK_SHIFT}, 1, u'/'},
      {u"00000407", 'Q', {VK_RMENU}, 1, u'@'},
      {u"00000407", 'Q', {VK_CONTROL, VK_MENU}, 1, u'@'},
      {u"00000407", VK_OEM_3, {VK_CAPITAL}, 1, 0x00D6},  // Caps Lock reaches the umlaut: Ö
      {u"00000407", '7', {VK_CAPITAL}, 1, u'7'},
      {u"00000409", 'A', {VK_CAPITAL}, 1, u'A'},
      {u"00000409", 'A', {VK_CAPITAL, VK_SHIFT}, 1, u'a'},
      {u"00000409", 'C', {VK_CONTROL}, 1, 3},
      {u"00000409", 'Q', {VK_RMENU}, 1, u'q'},            // the US right Alt is only Alt
      {u"00000409", 'Q', {VK_CONTROL, VK_MENU}, 0, 0},
      {u"0000040C", '2', {}, 1, 0x00E9},                  // é
      {u"0000040C", '2', {VK_SHIFT}, 1, u'2'},
      {u"0000040C", '0', {VK_RMENU}, 1, u'@'},
      {u"00000409", VK_RETURN, {}, 1, u'\r'},
      {u"00000409", VK_LEFT, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vk);
    BYTE state[256] = {};
    // Caps Lock counts by its toggle, the low bit, and the other keys by being down, the high bit.
    for (int vk : c.held) state[vk] = vk == VK_CAPITAL ? 0x01 : 0x80;
    WCHAR out[2] = {};
    EXPECT_EQ(ToUnicodeEx(c.vk, 0, state, out, 2, 0, LoadKeyboardLayoutW(c.layout, 0)), c.count);
    // With a count of 0 no character was produced, so the buffer is not looked at.
    if (c.count > 0) {
      EXPECT_EQ(out[0], c.ch);
    }
  }
}

TEST_F(KeyboardLayoutTest, ScanCodesAndVirtualKeysFollowTheLayout) {
  struct Case {
    const char16_t* layout;
    UINT code, type, expected;
  };
  // A scan code names a place on the keyboard: A is 0x1E on the US layout but 0x10 on the French,
  // where it sits on the US Q. The _EX type tells the right Shift from the left. In 0x8000005E the
  // top bit marks a dead key and 0x5E is its character, ^.
  constexpr Case kCases[] = {
      {u"00000409", 'A', MAPVK_VK_TO_VSC, 0x1E},          {u"0000040C", 'A', MAPVK_VK_TO_VSC, 0x10},
      {u"00000407", 'Y', MAPVK_VK_TO_VSC, 0x2C},          {u"00000409", VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
      {u"00000409", VK_RMENU, MAPVK_VK_TO_VSC, 0x38},     {u"00000409", 0x27, MAPVK_VSC_TO_VK, VK_OEM_1},
      {u"00000407", 0x27, MAPVK_VSC_TO_VK, VK_OEM_3},     {u"0000040C", 0x27, MAPVK_VSC_TO_VK, 'M'},
      {u"00000409", 0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT}, {u"00000409", 'A', MAPVK_VK_TO_CHAR, 'A'},
      {u"00000407", VK_OEM_3, MAPVK_VK_TO_CHAR, 0xF6},    {u"00000407", VK_OEM_5, MAPVK_VK_TO_CHAR, 0x8000005Eu},
      {u"00000409", VK_OEM_102, MAPVK_VK_TO_VSC, 0x56},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MapVirtualKeyExW(c.code, c.type, LoadKeyboardLayoutW(c.layout, 0)), c.expected)
        << std::hex << c.code << " " << c.type;
  }
  // An identifier the loader does not know gives null and no substitute layout.
  EXPECT_EQ(LoadKeyboardLayoutW(u"00000411", 0), nullptr);
}

// Each window told of a layout change with the layout handle from lParam, in order of arrival.
std::vector<std::pair<HWND, LPARAM>> g_changes;
// Character messages in order, with dead ones kept apart by their message number.
std::vector<std::pair<UINT, WCHAR>> g_chars;

LRESULT RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INPUTLANGCHANGE) g_changes.emplace_back(hwnd, lParam);
  if (message == WM_CHAR || message == WM_DEADCHAR) g_chars.emplace_back(message, static_cast<WCHAR>(wParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(KeyboardLayoutTest, SwitchingTellsTheThreadsWindowsAndTypingFollows) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = u"LayoutRecord";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, u"LayoutRecord", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"LayoutRecord", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr, nullptr,
                               nullptr);
  SetFocus(child);
  // Cleared after the windows are made and focused, so that what follows comes from the switch
  // alone.
  g_changes.clear();
  const HKL de = LoadKeyboardLayoutW(u"00000407", 0);
  const HKL previous = ActivateKeyboardLayout(de, 0);
  // Counts on the US layout being active at the start, which TearDown restores, and on loading the
  // same identifier twice giving the same handle.
  EXPECT_EQ(previous, LoadKeyboardLayoutW(u"00000409", 0));
  EXPECT_EQ(GetKeyboardLayout(0), de);
  char16_t name[KL_NAMELENGTH];
  GetKeyboardLayoutNameW(name);
  EXPECT_EQ(std::u16string(name), u"00000407");
  ASSERT_EQ(g_changes.size(), 2u);
  // The top-level window is told before its child, although the child has the focus.
  EXPECT_EQ(g_changes[0], std::make_pair(top, reinterpret_cast<LPARAM>(de)));
  EXPECT_EQ(g_changes[1], std::make_pair(child, reinterpret_cast<LPARAM>(de)));
  ActivateKeyboardLayout(de, 0);  // no change, no message
  EXPECT_EQ(g_changes.size(), 2u);

  g_chars.clear();
  for (WORD vk : {WORD{VK_OEM_3}, WORD{'Y'}, WORD{VK_OEM_5}}) SendKeyStroke(vk);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Turns key presses into character messages on the same queue, where this loop picks them up
    // in turn. Key releases produce none.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The same virtual keys would type other characters on the US layout. The dead key comes last,
  // so there is no later key for it to combine with.
  const std::vector<std::pair<UINT, WCHAR>> expected{{WM_CHAR, 0x00F6}, {WM_CHAR, u'y'}, {WM_DEADCHAR, u'^'}};
  EXPECT_EQ(g_chars, expected);
  // The windows go first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(top);
  UnregisterClassW(u"LayoutRecord", nullptr);
}

}  // namespace
