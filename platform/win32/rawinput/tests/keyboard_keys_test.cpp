// evdev keys as set-1 make codes, and the keyboard type a key set reports.
#include <linux/input-event-codes.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/rawinput/keyboard_keys.h"

namespace {

// Checks the two keyboard mappings without any device. KeyboardRecordFromEvdev has to turn an
// evdev code and value into a make code with flags and message, or into nothing for keys without
// one. KeyboardInfoFromKeys has to judge a whole key set, giving its type and the number of keys.
// The tests share no state.
TEST(KeyboardKeys, EvdevCodesBecomeSetOneMakeCodes) {
  struct Case {
    WORD code;
    USHORT makeCode;
    bool extended;
  };
  // Several make codes appear twice, such as 0x1C for Enter and keypad Enter, so the extended flag
  // is checked along with the code.
  const Case cases[] = {
      {KEY_ESC, 0x01, false},      {KEY_A, 0x1E, false},        {KEY_ENTER, 0x1C, false},
      {KEY_LEFTCTRL, 0x1D, false}, {KEY_KP8, 0x48, false},      {KEY_F12, 0x58, false},
      {KEY_102ND, 0x56, false},    {KEY_KPENTER, 0x1C, true},   {KEY_RIGHTCTRL, 0x1D, true},
      {KEY_RIGHTALT, 0x38, true},  {KEY_KPSLASH, 0x35, true},   {KEY_UP, 0x48, true},
      {KEY_DOWN, 0x50, true},      {KEY_LEFT, 0x4B, true},      {KEY_RIGHT, 0x4D, true},
      {KEY_HOME, 0x47, true},      {KEY_END, 0x4F, true},       {KEY_PAGEUP, 0x49, true},
      {KEY_PAGEDOWN, 0x51, true},  {KEY_INSERT, 0x52, true},    {KEY_DELETE, 0x53, true},
  };
  for (const Case& c : cases) {
    // In evdev 1 is a press, 2 an autorepeat and 0 a release. A repeat has to look like one more
    // key down.
    for (INT value : {1, 2, 0}) {
      auto record = KeyboardRecordFromEvdev(c.code, value);
      ASSERT_TRUE(record) << c.code;
      EXPECT_EQ(record->MakeCode, c.makeCode) << c.code;
      EXPECT_EQ((record->Flags & RI_KEY_E0) != 0, c.extended) << c.code;
      EXPECT_EQ((record->Flags & RI_KEY_BREAK) != 0, value == 0) << c.code << " " << value;
      EXPECT_EQ(record->Message, value == 0 ? WM_KEYUP : WM_KEYDOWN) << c.code << " " << value;
    }
  }
  for (WORD none : {WORD(0), WORD(KEY_MUTE), WORD(KEY_POWER), WORD(BTN_LEFT), WORD(KEY_RO)})
    EXPECT_FALSE(KeyboardRecordFromEvdev(none, 0)) << none;
}

TEST(KeyboardKeys, TheWholeSetIsTypeFourAndAnyOtherType81) {
  std::vector<WORD> set101;
  // Codes 1 to 83 without a gap; the 18 keys added next bring the set to 101.
  for (WORD c = KEY_ESC; c <= KEY_KPDOT; ++c) set101.push_back(c);
  for (WORD c : {KEY_F11, KEY_F12, KEY_KPENTER, KEY_RIGHTCTRL, KEY_KPSLASH, KEY_SYSRQ, KEY_RIGHTALT, KEY_HOME, KEY_UP,
                 KEY_PAGEUP, KEY_LEFT, KEY_RIGHT, KEY_END, KEY_DOWN, KEY_PAGEDOWN, KEY_INSERT, KEY_DELETE, KEY_PAUSE})
    set101.push_back(c);
  ASSERT_EQ(set101.size(), 101u);
  std::vector<WORD> set102 = set101;
  set102.push_back(KEY_102ND);
  // The mute key must not raise the count: it stays at 102.
  std::vector<WORD> withMedia = set102;
  withMedia.push_back(KEY_MUTE);
  // KEY_PAUSE was added last, so dropping the last element removes just that key. One missing key
  // of the 101 is enough for type 81.
  std::vector<WORD> noPause(set101.begin(), set101.end() - 1);
  // Five codes but four keys, as the mouse button does not count.
  std::vector<WORD> remote = {KEY_UP, KEY_DOWN, KEY_ENTER, KEY_VOLUMEUP, BTN_LEFT};

  struct Case {
    const char* name;
    const std::vector<WORD>* codes;
    DWORD type, keys;
  };
  const Case cases[] = {
      {"101 keys", &set101, 4, 101},   {"102 keys", &set102, 4, 102}, {"102 and media keys", &withMedia, 4, 102},
      {"no Pause", &noPause, 81, 100}, {"a remote", &remote, 81, 4},
  };
  for (const Case& c : cases) {
    RID_DEVICE_INFO_KEYBOARD info = KeyboardInfoFromKeys(*c.codes);
    EXPECT_EQ(info.dwType, c.type) << c.name;
    EXPECT_EQ(info.dwNumberOfKeysTotal, c.keys) << c.name;
  }
  EXPECT_TRUE(HasKeyboardKeys(remote));
  EXPECT_FALSE(HasKeyboardKeys(std::vector<WORD>{BTN_LEFT, BTN_RIGHT}));
}

}  // namespace
