// Keyboard layouts on libxkbcommon: a scan-code table per layout gives the virtual keys, the
// layout's keymap from xkb-data gives what each physical key types.
#include "platform/user/keyboard_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/user/window_table.h"
#include "platform/win32/errors.h"
#include "platform/win32/thread.h"

namespace user {
namespace {

// One scan code and virtual key pair. Tables may repeat a scan code: in kFixedKeys, 0x47 stands
// for both VK_HOME and the keypad 7.
struct ScanVk {
  BYTE scan;
  BYTE vk;
};

// The US layout's keys by set-1 scan code (the main block).
constexpr ScanVk kUsKeys[] = {
    {0x01, VK_ESCAPE},   {0x02, '1'},          {0x03, '2'},           {0x04, '3'},         {0x05, '4'},
    {0x06, '5'},         {0x07, '6'},          {0x08, '7'},           {0x09, '8'},         {0x0A, '9'},
    {0x0B, '0'},         {0x0C, VK_OEM_MINUS}, {0x0D, VK_OEM_PLUS},   {0x0E, VK_BACK},     {0x0F, VK_TAB},
    {0x10, 'Q'},         {0x11, 'W'},          {0x12, 'E'},           {0x13, 'R'},         {0x14, 'T'},
    {0x15, 'Y'},         {0x16, 'U'},          {0x17, 'I'},           {0x18, 'O'},         {0x19, 'P'},
    {0x1A, VK_OEM_4},    {0x1B, VK_OEM_6},     {0x1C, VK_RETURN},     {0x1D, VK_CONTROL},  {0x1E, 'A'},
    {0x1F, 'S'},         {0x20, 'D'},          {0x21, 'F'},           {0x22, 'G'},         {0x23, 'H'},
    {0x24, 'J'},         {0x25, 'K'},          {0x26, 'L'},           {0x27, VK_OEM_1},    {0x28, VK_OEM_7},
    {0x29, VK_OEM_3},    {0x2A, VK_SHIFT},     {0x2B, VK_OEM_5},      {0x2C, 'Z'},         {0x2D, 'X'},
    {0x2E, 'C'},         {0x2F, 'V'},          {0x30, 'B'},           {0x31, 'N'},         {0x32, 'M'},
    {0x33, VK_OEM_COMMA}, {0x34, VK_OEM_PERIOD}, {0x35, VK_OEM_2},     {0x36, VK_SHIFT},    {0x37, VK_MULTIPLY},
    {0x38, VK_MENU},     {0x39, VK_SPACE},     {0x3A, VK_CAPITAL},    {0x56, VK_OEM_102},
};

// Where the German and French layouts put other keys on the same physical places.
constexpr ScanVk kDeKeys[] = {
    {0x0C, VK_OEM_4}, {0x0D, VK_OEM_6}, {0x15, 'Z'},     {0x1A, VK_OEM_1}, {0x1B, VK_OEM_PLUS}, {0x27, VK_OEM_3},
    {0x28, VK_OEM_7}, {0x29, VK_OEM_5}, {0x2B, VK_OEM_2}, {0x2C, 'Y'},     {0x35, VK_OEM_MINUS},
};
// Lists just the differences from kUsKeys; scan codes absent here keep their US key. For example
// 0x10 changes from Q to A and 0x1E from A to Q.
constexpr ScanVk kFrKeys[] = {
    {0x0C, VK_OEM_4},     {0x0D, VK_OEM_PLUS},   {0x10, 'A'},     {0x11, 'Z'},     {0x1A, VK_OEM_6},
    {0x1B, VK_OEM_1},     {0x1E, 'Q'},           {0x27, 'M'},     {0x28, VK_OEM_3}, {0x29, VK_OEM_7},
    {0x2B, VK_OEM_5},     {0x2C, 'W'},           {0x32, VK_OEM_COMMA}, {0x33, VK_OEM_PERIOD}, {0x34, VK_OEM_2},
    {0x35, VK_OEM_8},
};

// Keys whose scan code no layout changes (outside the table above).
constexpr ScanVk kFixedKeys[] = {
    {0x4B, VK_LEFT},  {0x4D, VK_RIGHT}, {0x48, VK_UP},     {0x50, VK_DOWN},  {0x52, VK_INSERT},
    {0x53, VK_DELETE}, {0x47, VK_HOME}, {0x4F, VK_END},    {0x49, VK_PRIOR}, {0x51, VK_NEXT},
    {0x2A, VK_LSHIFT}, {0x36, VK_RSHIFT}, {0x1D, VK_LCONTROL}, {0x1D, VK_RCONTROL}, {0x38, VK_LMENU},
    {0x38, VK_RMENU}, {0x45, VK_NUMLOCK}, {0x52, VK_NUMPAD0}, {0x4F, VK_NUMPAD0 + 1}, {0x50, VK_NUMPAD0 + 2},
    {0x51, VK_NUMPAD0 + 3}, {0x4B, VK_NUMPAD0 + 4}, {0x4C, VK_NUMPAD0 + 5}, {0x4D, VK_NUMPAD0 + 6},
    {0x47, VK_NUMPAD0 + 7}, {0x48, VK_NUMPAD0 + 8}, {0x49, VK_NUMPAD0 + 9}, {0x4A, VK_SUBTRACT}, {0x4E, VK_ADD},
    {0x53, VK_DECIMAL}, {0x35, VK_DIVIDE}, {0x57, VK_F1 + 10}, {0x58, VK_F12},
};

// Overrides may be null when the count is 0, as for the US entry.
struct LayoutInfo {
  uintptr_t hkl;
  const char16_t* id;
  const char* xkbName;
  const ScanVk* overrides;
  size_t overrideCount;
  bool altGr;  // the right Alt key (or Ctrl+Alt) selects the third level
};

// A layout is known elsewhere by its index here, which also selects its entries in
// Layouts::compiled and Layouts::built. Entry 0 is active at start, and HKL_NEXT and HKL_PREV step
// through this order.
constexpr LayoutInfo kLayouts[] = {
    {0x04090409, u"00000409", "us", nullptr, 0, false},
    {0x04070407, u"00000407", "de", kDeKeys, std::size(kDeKeys), true},
    {0x040C040C, u"0000040C", "fr", kFrKeys, std::size(kFrKeys), true},
};

// A 0 in either table means no mapping. The tables are filled even if the keymap fails to load, in
// which case keymap and state stay null.
struct Compiled {
  std::array<BYTE, 128> vkOfScan{};
  std::array<BYTE, 256> scanOfVk{};
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  xkb_mod_index_t shift = XKB_MOD_INVALID, lock = XKB_MOD_INVALID, level3 = XKB_MOD_INVALID;
};

// The mutex covers the compiled layouts as well as the active index, because Translate rewrites
// the shared xkb_state on each lookup.
struct Layouts {
  std::mutex mutex;
  xkb_context* context = nullptr;
  Compiled compiled[std::size(kLayouts)];
  bool built[std::size(kLayouts)] = {};
  size_t active = 0;
};

Layouts& State() {
  static auto* layouts = new Layouts;
  return *layouts;
}

// Writes the index just on a match, so callers set their own default first. It reads constant data
// and needs no lock.
const LayoutInfo* InfoOf(HKL hkl, size_t* index) {
  for (size_t i = 0; i < std::size(kLayouts); ++i) {
    if (kLayouts[i].hkl == reinterpret_cast<uintptr_t>(hkl)) {
      if (index) *index = i;
      return &kLayouts[i];
    }
  }
  return nullptr;
}

// With the mutex held: the layout's tables and keymap, built on first use.
Compiled& CompiledLocked(size_t index) {
  Layouts& s = State();
  Compiled& c = s.compiled[index];
  if (s.built[index]) return c;
  // Set before the work, so a keymap that fails to load is not tried again and its message is
  // printed once.
  s.built[index] = true;
  const LayoutInfo& info = kLayouts[index];
  for (const ScanVk& k : kUsKeys) c.vkOfScan[k.scan] = k.vk;
  // Must follow the US table, since it overwrites entries of it.
  for (size_t i = 0; i < info.overrideCount; ++i) c.vkOfScan[info.overrides[i].scan] = info.overrides[i].vk;
  for (const ScanVk& k : kFixedKeys) {
    if (!c.scanOfVk[k.vk]) c.scanOfVk[k.vk] = k.scan;
  }
  // Builds the reverse table in ascending order and keeps the first hit, so a key found twice gets
  // its lowest scan code: VK_SHIFT maps to 0x2A, not 0x36.
  for (size_t scan = 0; scan < c.vkOfScan.size(); ++scan) {
    const BYTE vk = c.vkOfScan[scan];
    if (vk && !c.scanOfVk[vk]) c.scanOfVk[vk] = static_cast<BYTE>(scan);
  }
  if (!s.context) s.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (s.context) {
    const xkb_rule_names names{"evdev", "pc105", info.xkbName, "", ""};
    c.keymap = xkb_keymap_new_from_names(s.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  // Mapping between scan codes and virtual keys still works after this return; Translate sees the
  // null state and types nothing beyond its fixed and control characters.
  if (!c.keymap) {
    std::fprintf(stderr, "keyboard: no keymap for layout \"%s\" (is xkb-data installed?)\n", info.xkbName);
    return c;
  }
  c.state = xkb_state_new(c.keymap);
  c.shift = xkb_keymap_mod_get_index(c.keymap, XKB_MOD_NAME_SHIFT);
  c.lock = xkb_keymap_mod_get_index(c.keymap, XKB_MOD_NAME_CAPS);
  // Mod5 is the modifier that xkb-data ties to the third level, the one AltGr selects.
  c.level3 = xkb_keymap_mod_get_index(c.keymap, "Mod5");
  return c;
}

// evdev numbers the main block as the set-1 scan codes; xkb adds 8.
xkb_keycode_t KeycodeOf(UINT scan) { return static_cast<xkb_keycode_t>(scan + 8); }

// The spacing character a dead key shows, or 0.
WCHAR SpacingOfDead(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_dead_grave: return u'`';
    case XKB_KEY_dead_acute: return 0x00B4;
    case XKB_KEY_dead_circumflex: return u'^';
    case XKB_KEY_dead_tilde: return u'~';
    case XKB_KEY_dead_diaeresis: return 0x00A8;
    case XKB_KEY_dead_cedilla: return 0x00B8;
    case XKB_KEY_dead_abovering: return 0x02DA;
    case XKB_KEY_dead_caron: return 0x02C7;
  }
  return 0;
}

// Covers more dead keys than SpacingOfDead lists. One without a spacing character is still
// recognised as dead, and Translate then returns 0.
bool IsDead(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= 0xFE8F; }

// Tests the down bit alone, so a toggled but released key does not count.
bool Down(const BYTE* keys, int vk) { return keys[vk] & 0x80; }

// Keys that type the same everywhere, or 0 when the layout decides.
INT FixedChar(UINT vk, const BYTE* keys, bool control, WCHAR* out) {
  // Checked before the keymap is used, so these keys work even if it failed to load. The keypad
  // decimal key types a point in every layout, German and French included.
  switch (vk) {
    case VK_BACK: *out = control ? 0x7F : u'\b'; return 1;
    case VK_TAB: *out = u'\t'; return 1;
    case VK_RETURN: *out = u'\r'; return 1;
    case VK_ESCAPE: *out = 0x1B; return 1;
    case VK_MULTIPLY: *out = u'*'; return 1;
    case VK_ADD: *out = u'+'; return 1;
    case VK_SUBTRACT: *out = u'-'; return 1;
    case VK_DIVIDE: *out = u'/'; return 1;
    case VK_DECIMAL: *out = u'.'; return 1;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    *out = static_cast<WCHAR>(u'0' + (vk - VK_NUMPAD0));
    return 1;
  }
  (void)keys;
  return 0;
}

// Returns the number of UTF-16 units written, -1 for a dead key with its spacing character in
// buffer[0], or 0 for nothing. The result is not null-terminated. The scan code serves just for
// its 0x8000 bit, which marks a release; the physical key is found from vk. No dead key is
// remembered between calls.
INT Translate(size_t index, UINT vk, UINT scan, const BYTE* keys, WCHAR* buffer, INT size) {
  if (!keys || !buffer || size <= 0 || vk > 255 || (scan & 0x8000)) return 0;
  const LayoutInfo& info = kLayouts[index];
  // Checks generic and sided keys, because a caller's table may have just one of them set.
  const bool control = Down(keys, VK_CONTROL) || Down(keys, VK_LCONTROL) || Down(keys, VK_RCONTROL);
  const bool alt = Down(keys, VK_MENU) || Down(keys, VK_LMENU) || Down(keys, VK_RMENU);
  // On layouts with AltGr, Ctrl+Alt acts as the right Alt key. This has to be settled before the
  // control branch below, or German Ctrl+Alt+Q would type nothing instead of @.
  const bool altGr = info.altGr && (Down(keys, VK_RMENU) || (control && alt));
  WCHAR fixed = 0;
  if (FixedChar(vk, keys, control && !altGr, &fixed)) {
    buffer[0] = fixed;
    return 1;
  }
  if (control && !altGr) {
    // Control with a letter types its control character; with Alt or other keys, nothing.
    if (!alt && vk >= 'A' && vk <= 'Z') {
      // A to Z give 1 to 26, so Ctrl+C types 0x03.
      buffer[0] = static_cast<WCHAR>(vk - 'A' + 1);
      return 1;
    }
    return 0;
  }
  Layouts& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  Compiled& c = CompiledLocked(index);
  // 0 means the layout has no place for this key. Going through vk lets Map call this with a scan
  // code of 0.
  const UINT physical = c.scanOfVk[vk];
  if (!physical || !c.state) return 0;
  const xkb_keycode_t keycode = KeycodeOf(physical);
  const bool shift = Down(keys, VK_SHIFT) || Down(keys, VK_LSHIFT) || Down(keys, VK_RSHIFT);
  xkb_mod_mask_t depressed = 0, locked = 0;
  if (shift && c.shift != XKB_MOD_INVALID) depressed |= 1u << c.shift;
  if (altGr && c.level3 != XKB_MOD_INVALID) depressed |= 1u << c.level3;
  if ((keys[VK_CAPITAL] & 0x01) && c.lock != XKB_MOD_INVALID) locked |= 1u << c.lock;
  // The masks are built afresh and replace the whole modifier state, so nothing carries over from
  // the previous lookup. Shift is passed as held and Caps Lock as locked, which leaves their
  // different effects to the keymap.
  xkb_state_update_mask(c.state, depressed, 0, locked, 0, 0, 0);
  // A key with no third level types nothing with AltGr, as on the other system.
  if (altGr && xkb_keymap_num_levels_for_key(c.keymap, keycode, 0) < 3) return 0;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(c.state, keycode);
  if (IsDead(sym)) {
    const WCHAR spacing = SpacingOfDead(sym);
    if (!spacing) return 0;
    buffer[0] = spacing;
    return -1;
  }
  const uint32_t cp = xkb_state_key_get_utf32(c.state, keycode);
  if (cp == 0 || cp == 0x7F) return 0;
  if (cp < 0x10000) {
    buffer[0] = static_cast<WCHAR>(cp);
    return 1;
  }
  // A one-unit buffer gets nothing rather than half a surrogate pair.
  if (size < 2) return 0;
  // For U+1F600 the offset is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten bits,
  // 0x200, give 0xDE00.
  buffer[0] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
  buffer[1] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return 2;
}

// Uses a unique_lock because the character case has to release the mutex before it calls
// Translate, which takes the same one.
UINT Map(size_t index, UINT code, UINT type) {
  Layouts& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  Compiled& c = CompiledLocked(index);
  switch (type) {
    case MAPVK_VK_TO_VSC:
      // The answer depends on the layout: Z is 0x2C on the US layout and 0x15 on the German one.
      return code < 256 ? c.scanOfVk[code] : 0;
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      if (code >= c.vkOfScan.size()) return 0;
      UINT vk = c.vkOfScan[code];
      if (!vk) {
        // For scan codes outside the main block the first entry in table order wins, so 0x4B gives
        // VK_LEFT rather than the keypad 4. The VK_LSHIFT bound leaves out the sided modifiers,
        // which belong to the extended form.
        for (const ScanVk& k : kFixedKeys) {
          if (k.scan == code && k.vk < VK_LSHIFT) return k.vk;
        }
      }
      if (type == MAPVK_VSC_TO_VK_EX) {
        // Each Shift has its own scan code, but both Ctrl keys share 0x1D and both Alt keys 0x38,
        // so those two report the left side.
        if (code == 0x2A) vk = VK_LSHIFT;
        if (code == 0x36) vk = VK_RSHIFT;
        if (code == 0x1D) vk = VK_LCONTROL;
        if (code == 0x38) vk = VK_LMENU;
      }
      return vk;
    }
    case MAPVK_VK_TO_CHAR: {
      lock.unlock();
      // Letters map to their capital. Translate without modifiers would give the small letter.
      if (code >= 'A' && code <= 'Z') return code;
      BYTE keys[256] = {};
      WCHAR out[2] = {};
      const INT n = Translate(index, code, 0, keys, out, 2);
      // The top bit marks a dead key. The German circumflex key, VK_OEM_5, gives 0x8000005E.
      if (n < 0) return 0x80000000u | out[0];
      return n > 0 ? out[0] : 0;
    }
  }
  return 0;
}

// Callback for EnumThreadWindows, which lists top-level windows; the inner enumeration reaches
// their descendants. The layout handle travels in lParam, and TRUE keeps the enumeration going.
BOOL SendLanguageChange(HWND hwnd, LPARAM lParam) {
  SendMessageW(hwnd, WM_INPUTLANGCHANGE, 0, lParam);
  EnumChildWindows(
      hwnd,
      [](HWND child, LPARAM l) -> BOOL {
        SendMessageW(child, WM_INPUTLANGCHANGE, 0, l);
        return TRUE;
      },
      lParam);
  return TRUE;
}

// Takes the layout mutex, so it must not be called while that mutex is held.
size_t ActiveIndex() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().active;
}

// A null or unknown handle falls back to the active layout instead of failing.
size_t IndexOr(HKL hkl) {
  size_t index = 0;
  return InfoOf(hkl, &index) ? index : ActiveIndex();
}

}  // namespace

// Key calls this while holding the input state mutex, so the lock order is input state first,
// layouts second. Code that holds the layout mutex must not call into the input functions.
bool ActiveLayoutHasAltGr() { return kLayouts[ActiveIndex()].altGr; }

}  // namespace user

using namespace user;

// The identifier must match in full: "00000407" is found, "407" is not. The keymap is compiled on
// first use, so a successful load does not show that xkb-data has it.
HKL LoadKeyboardLayoutW(LPCWSTR layoutId, UINT flags) {
  if (!layoutId) return nullptr;
  for (const LayoutInfo& info : kLayouts) {
    if (std::u16string(layoutId) == std::u16string(info.id)) {
      HKL hkl = reinterpret_cast<HKL>(info.hkl);
      if (flags & KLF_ACTIVATE) ActivateKeyboardLayout(hkl, 0);
      return hkl;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Returns the previously active layout, or null for an unknown handle, which leaves the active
// layout unchanged.
HKL ActivateKeyboardLayout(HKL layout, UINT flags) {
  Layouts& s = State();
  size_t index = 0;
  size_t previous;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    previous = s.active;
    const uintptr_t code = reinterpret_cast<uintptr_t>(layout);
    if (code == HKL_NEXT || code == HKL_PREV) {
      const size_t n = std::size(kLayouts);
      // Adding n before subtracting keeps the unsigned index from wrapping below zero: from 0 with
      // three layouts, (0 + 3 - 1) % 3 gives 2.
      index = code == HKL_NEXT ? (previous + 1) % n : (previous + n - 1) % n;
    } else if (!InfoOf(layout, &index)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    s.active = index;
  }
  (void)flags;
  // Runs after the mutex is released, because a handler may ask for the current layout. Choosing
  // the active layout again sends nothing. The change applies to all threads, but just the calling
  // thread's windows are told.
  if (index != previous) {
    const LPARAM hkl = static_cast<LPARAM>(kLayouts[index].hkl);
    EnumThreadWindows(GetCurrentThreadId(), SendLanguageChange, hkl);
  }
  return reinterpret_cast<HKL>(kLayouts[previous].hkl);
}

// The thread argument is ignored, as all threads share one active layout.
HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(kLayouts[ActiveIndex()].hkl); }

BOOL GetKeyboardLayoutNameW(LPWSTR name) {
  if (!name) return FALSE;
  const char16_t* id = kLayouts[ActiveIndex()].id;
  // KL_NAMELENGTH counts the eight digits and the terminator, so the copy ends the string. The
  // caller's buffer must hold that many units.
  for (int i = 0; i < KL_NAMELENGTH; ++i) name[i] = id[i];
  return TRUE;
}

INT GetKeyboardLayoutList(INT count, HKL* layouts) {
  const INT n = static_cast<INT>(std::size(kLayouts));
  // A count of 0 or a null array asks for the number of layouts, so a caller can size its array
  // first.
  if (count <= 0 || !layouts) return n;
  for (INT i = 0; i < std::min(count, n); ++i) layouts[i] = reinterpret_cast<HKL>(kLayouts[i].hkl);
  return std::min(count, n);
}

UINT MapVirtualKeyW(UINT code, UINT mapType) { return Map(ActiveIndex(), code, mapType); }
UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL layout) { return Map(IndexOr(layout), code, mapType); }

INT ToUnicode(UINT vk, UINT scan, const BYTE* keys, LPWSTR buffer, INT size, UINT) {
  return Translate(ActiveIndex(), vk, scan, keys, buffer, size);
}

INT ToUnicodeEx(UINT vk, UINT scan, const BYTE* keys, LPWSTR buffer, INT size, UINT, HKL layout) {
  return Translate(IndexOr(layout), vk, scan, keys, buffer, size);
}

// Copies the calling thread's queue table under the queue's mutex, so the 256 bytes form one
// consistent snapshot. The caller's buffer must hold all of them.
BOOL GetKeyboardState(BYTE* keyState) {
  if (!keyState) return FALSE;
  const auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  std::copy(std::begin(queue->keys), std::end(queue->keys), keyState);
  return TRUE;
}
