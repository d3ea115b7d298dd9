// The on-screen keyboard: key grid, captions from the active layout, the hot key and its pulse,
// mouse and arrow-key navigation, typing by injected input with a Shift or Alt latch, and the
// two-digit choice whose row fades in from the left.
#include "player/ui/controls/menus/keyboard_ctrl.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/user/keyboard_layout.h"
#include "player/ui/controls/shared_window_class.h"

// Builds a fixed grid of keys when the window is created and turns mouse, arrow-key and digit
// input into presses of one of them. The list order of keys_ follows the grid from left to right
// and top to bottom, and arrow navigation relies on that. Each key carries one state number that
// picks both its bitmap and its text colour, while hotKey_ points at the key that Enter or a click
// will press. Presses end in PressKey, which either messages target_ directly or injects strokes
// that come back to the focused window through WindowProc. All geometry is kept in design units
// and is scaled only for invalidation and mouse points.
IMPLEMENT_DYNAMIC(CKeyboardCtrl, CCommonControl)

BEGIN_MESSAGE_MAP(CKeyboardCtrl, CCommonControl)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_TIMER()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

namespace {

SharedWindowClass& Class() {
  static SharedWindowClass c(u"KeyboardCtrl", CS_VREDRAW | CS_HREDRAW);
  return c;
}

// Key kinds: the state is kind + look (0 normal, 1 pressed, 2 hot, 3 unavailable).
constexpr int kCharacterKind = 0;
// Kinds are four apart so that each leaves room for its looks: 4 to 7 are Backspace, 16 to 19 a
// modifier. The sums also index stateBitmaps_.
constexpr int kBackspaceKind = 4;
constexpr int kLeftKind = 8;
constexpr int kRightKind = 12;
constexpr int kModifierKind = 16;
// A latched modifier is simply the pressed look of its kind, 16 + 1, so Look gives 1 and MakeHot
// needs its own branch for it.
constexpr int kLatched = 17;
constexpr int kModifierHot = 18;

int Look(int state) { return state % 4; }
int Kind(int state) { return state - Look(state); }

// These keys have fixed captions set in CreateKeys, so RefreshCaptions must pass over them; asking
// the layout about them would wipe the captions and reset their kind to 0.
bool IsSpecial(UINT vk) {
  return vk == VK_BACK || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_CAPITAL || vk == VK_SHIFT || vk == VK_RMENU;
}

bool IsAltKey(UINT vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }

}  // namespace

// The target is borrowed, not owned, and may be null: every send checks it first. The twenty slots
// are five kinds times four looks, the same range Draw clamps a state to.
CKeyboardCtrl::CKeyboardCtrl(CWnd* target) : CCommonControl(WM_CTLCOLORDLG), target_(target) {
  stateBitmaps_.resize(20, nullptr);
}

// DeleteKeys may already have run in OnDestroy. It empties the list as well as freeing the keys,
// so a second call finds nothing to free.
CKeyboardCtrl::~CKeyboardCtrl() {
  DeleteKeys();
  Class().UnregisterIfPending();
}

BOOL CKeyboardCtrl::Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return Class().CreateCounted(this, &countedWindow_, caption, style, rect, parent, id);
}

const KeyboardKey* CKeyboardCtrl::Key(UINT vk) const {
  for (const KeyboardKey* key : keys_) {
    if (key->vk == vk) return key;
  }
  return nullptr;
}

// Eleven columns and nine rows include the number labels at the left and top; the rest is ten gaps
// of 10 and eight gaps of 5. A design of 650 by 400 gives keys of 50 by 40. CreateKeys lays out
// from these values, so they must be set before the window is created.
void CKeyboardCtrl::OnDesignSizeChanged() {
  keyWidth_ = (designSize_.cx - 100) / 11;
  keyHeight_ = (designSize_.cy - 40) / 9;
}

// Only the normal character look is measured, because Draw uses this size just for state 0 and
// asks the other bitmaps for theirs each time.
void CKeyboardCtrl::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  if (index != 0 || bitmap == nullptr) return;
  BITMAP info{};
  bitmap->GetBitmap(&info);
  keyBitmapSize_ = SIZE{info.bmWidth, info.bmHeight};
}

// Fills eight rows: letters in rows 1 to 3, digits in row 4, punctuation in rows 5 and 6, special
// keys in rows 7 and 8. Column c starts at c * (w + 10) and row n at n * (h + 5), which
// SelectByDigit relies on to turn digits back into keys.
void CKeyboardCtrl::CreateKeys() {
  const int w = keyWidth_, h = keyHeight_;
  RECT r{w + 10, h + 5, 2 * w + 10, 2 * h + 5};
  auto nextRow = [&] { r = RECT{w + 10, r.bottom + 5, 2 * w + 10, r.bottom + 5 + h}; };
  auto place = [&](UINT vk, int state) {
    auto* key = new KeyboardKey{r, vk, CString(u""), state, 255};
    keys_.push_back(key);
    return key;
  };
  // Ranges: ten keys to a row.
  auto range = [&](UINT first, UINT last) {
    int inRow = 0;
    for (UINT vk = first; vk <= last; ++vk) {
      place(vk, kCharacterKind);
      OffsetRect(&r, w + 10, 0);
      // A to J and K to T fill two rows; U to Z leave the third at six keys, hence the explicit
      // nextRow before the digits.
      if (++inRow == 10) {
        nextRow();
        inRow = 0;
      }
    }
  };
  range('A', 'Z');
  nextRow();
  range('1', '9');
  // Single keys: a row ends after the tenth column.
  for (UINT vk : {UINT{'0'}, UINT{VK_OEM_3}, UINT{VK_OEM_MINUS}, UINT{VK_OEM_PLUS}, UINT{VK_OEM_5}, UINT{VK_OEM_4},
                  UINT{VK_OEM_6}, UINT{VK_OEM_1}, UINT{VK_OEM_7}, UINT{VK_OEM_COMMA}, UINT{VK_OEM_PERIOD},
                  UINT{VK_OEM_2}}) {
    place(vk, kCharacterKind);
    // The digit range stopped after 9 in column nine, so 0 lands in column ten and ends that row.
    // With w = 50 its left edge is 600, and 600 / 60 = 10.
    if (r.left / (w + 10) == 10) {
      nextRow();
    } else {
      OffsetRect(&r, w + 10, 0);
    }
  }
  // The special keys are as wide as their normal-look bitmap, ten units apart.
  auto specials = [&](std::initializer_list<std::pair<UINT, int>> row) {
    nextRow();
    for (auto [vk, state] : row) {
      int width = w;
      // The bitmaps for states 4, 8, 12 and 16 must be set before the window is created, otherwise
      // these keys fall back to the ordinary width.
      if (CBitmap* bitmap = stateBitmaps_[static_cast<size_t>(state)]) {
        BITMAP info{};
        bitmap->GetBitmap(&info);
        width = info.bmWidth;
      }
      r.right = r.left + width;
      KeyboardKey* key = place(vk, state);
      // Backspace and the arrows have plain faces: their signs are their captions.
      if (vk == VK_BACK) key->caption = CString(u"\u232B");
      if (vk == VK_LEFT) key->caption = CString(u"\u2190");
      if (vk == VK_RIGHT) key->caption = CString(u"\u2192");
      // Caps has the modifier look but is not remembered as shiftKey_ or altKey_, so IsModifier is
      // false for it and PressKey injects it like a character key instead of latching it.
      if (vk == VK_CAPITAL) key->caption = CString(u"Caps");
      if (vk == VK_SHIFT) key->caption = CString(u"Shift"), shiftKey_ = key;
      if (vk == VK_RMENU) key->caption = CString(u"Alt"), altKey_ = key;
      r.left = r.right + 10;
    }
    r.left = w + 10;
    r.right = r.left + w;
  };
  specials({{VK_BACK, kBackspaceKind}, {VK_LEFT, kLeftKind}, {VK_RIGHT, kRightKind}});
  specials({{VK_CAPITAL, kModifierKind}, {VK_SHIFT, kModifierKind}, {VK_RMENU, kModifierKind}});
}

// Keys are owned by keys_ alone; the candidates and the three pointers only refer to them, so they
// are cleared together to leave nothing dangling.
void CKeyboardCtrl::DeleteKeys() {
  for (KeyboardKey* key : keys_) delete key;
  keys_.clear();
  rowCandidates_.clear();
  hotKey_ = shiftKey_ = altKey_ = nullptr;
}

// Asks the layout what each key would type under the thread's present keyboard state, so a held
// Shift or Alt shows in the captions. It must therefore run while the modifier counts as down,
// which is why OnKeyDown calls it.
void CKeyboardCtrl::RefreshCaptions() {
  BYTE state[256] = {};
  ::GetKeyboardState(state);
  for (KeyboardKey* key : keys_) {
    if (IsSpecial(key->vk)) continue;
    key->caption = CString(u"");
    const UINT scan = ::MapVirtualKeyW(key->vk, MAPVK_VK_TO_VSC);
    WCHAR typed[2] = {};
    // ToUnicode returns 0 for no character and a negative value for a dead key; both end up as the
    // unavailable look with an empty caption. Of a longer result just the first character is
    // shown.
    if (scan != 0 && ::ToUnicode(key->vk, scan, state, typed, 2, 0) > 0) {
      key->caption = CString(typed, 1);
      key->state = key == hotKey_ ? 2 : 0;
    } else {
      key->state = 3;
    }
  }
}

int CKeyboardCtrl::OnCreate(LPCREATESTRUCTW cs) {
  if (CCommonControl::OnCreate(cs) == -1) return -1;
  // Keys have to exist before they can be captioned. The colours below replace whatever was
  // assigned before creation, so a caller has to set its own afterwards.
  CreateKeys();
  RefreshCaptions();
  normalTextColor = RGB(40, 40, 40);
  pressedTextColor = RGB(40, 40, 40);
  hotTextColor = RGB(0, 98, 243);
  unavailableTextColor = RGB(138, 138, 138);
  labelTextColor = RGB(40, 40, 40);
  return 0;
}

void CKeyboardCtrl::OnDestroy() {
  CCommonControl::OnDestroy();
  DeleteKeys();
  Class().Destroyed(&countedWindow_);
}

// The rectangle is compared with key rectangles and so is in design units. Labels and keys outside
// it are skipped, which keeps the pulse cheap, as it repaints one key at a time.
void CKeyboardCtrl::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  const int w = keyWidth_, h = keyHeight_;
  const RECT p = *rect;
  const COLORREF previousColor = dc->SetTextColor(labelTextColor);
  const int previousMode = dc->SetBkMode(TRANSPARENT);
  static const char16_t* const kNumbers[] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};
  if (p.top < h + 5) {
    // These labels are the digits SelectByDigit expects, so the tenth column is marked 0 rather
    // than 10.
    for (int i = 0; i < 10; ++i) {
      RECT cell{w + 10 + i * (w + 10), 0, 2 * w + 10 + i * (w + 10), h};
      dc->DrawText(kNumbers[i], -1, &cell, textFormat);
    }
  }
  if (p.left < w + 10) {
    for (int i = 0; i < 10; ++i) {
      RECT cell{0, h + 5 + i * (h + 5), w, 2 * h + 5 + i * (h + 5)};
      dc->DrawText(kNumbers[i], -1, &cell, textFormat);
    }
  }
  for (const KeyboardKey* key : keys_) {
    RECT overlap;
    if (!::IntersectRect(&overlap, &key->rect, &p)) continue;
    const RECT& r = key->rect;
    CBitmap* bitmap = stateBitmaps_[static_cast<size_t>(std::clamp(key->state, 0, 19))];
    if (bitmap != nullptr) {
      BITMAP info{};
      bitmap->GetBitmap(&info);
      CBitmap* initial = bitmapDc->SelectObject(bitmap);
      if (key->state == 0) {
        dc->TransparentBlt(r.left, r.top, w, h, bitmapDc, 0, 0, keyBitmapSize_.cx, keyBitmapSize_.cy, colorKey_);
      } else if (Look(key->state) == 2) {
        // The key's own alpha multiplies the bitmap's alpha channel. The pulse and the fade both
        // work by changing that one value and repainting.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, key->alpha, AC_SRC_ALPHA};
        dc->AlphaBlend(r.left, r.top, r.right - r.left, r.bottom - r.top, bitmapDc, 0, 0, info.bmWidth, info.bmHeight,
                       blend);
      } else {
        dc->TransparentBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, bitmapDc, 0, 0, info.bmWidth,
                           info.bmHeight, colorKey_);
      }
      bitmapDc->SelectObject(initial);
    }
    // The order must match the look numbers 0 to 3.
    const COLORREF colors[] = {normalTextColor, pressedTextColor, hotTextColor, unavailableTextColor};
    dc->SetTextColor(colors[Look(key->state)]);
    RECT text = r;
    dc->DrawText(key->caption, &text, textFormat);
  }
  dc->SetBkMode(previousMode);
  dc->SetTextColor(previousColor);
}

// Accepts null and does nothing before the window exists, so callers need not check. The area
// takes in the gap to the right and below, which also covers the rounding down of the scaled
// edges.
void CKeyboardCtrl::InvalidateKey(const KeyboardKey* key) {
  if (key == nullptr || m_hWnd == nullptr) return;
  const RECT device{static_cast<LONG>(key->rect.left * scaleX_), static_cast<LONG>(key->rect.top * scaleY_),
                    static_cast<LONG>((key->rect.right + 10) * scaleX_),
                    static_cast<LONG>((key->rect.bottom + 5) * scaleY_)};
  InvalidateRect(&device, FALSE);
}

// Takes the hot look off. A modifier is recomputed from latchedModifier_ rather than reduced by 2,
// since a latched one must go from 18 back to 17, not 16.
void CKeyboardCtrl::ReturnToLook(KeyboardKey* key) {
  if (key == nullptr) return;
  if (IsModifier(key)) {
    key->state = latchedModifier_ == key->vk ? kLatched : kModifierKind;
  } else if (Look(key->state) == 2) {
    key->state -= 2;
  }
  InvalidateKey(key);
}

// Moves hotKey_ but does not reset the former one; callers run ReturnToLook on it first. An
// unavailable key keeps its look 3 yet still becomes hotKey_.
void CKeyboardCtrl::MakeHot(KeyboardKey* key) {
  if (key == nullptr) return;
  if (Look(key->state) == 0) {
    key->state += 2;
  } else if (IsModifier(key)) {
    key->state = kModifierHot;
  }
  hotKey_ = key;
  InvalidateKey(key);
}

KeyboardKey* CKeyboardCtrl::KeyAt(POINT design) const {
  for (KeyboardKey* key : keys_) {
    if (::PtInRect(&key->rect, design)) return key;
  }
  return nullptr;
}

void CKeyboardCtrl::OnSetFocus(CWnd*) {
  pulseTimer_ = SetTimer(kPulseTimer, 100);
  if (hotKey_ == nullptr && !keys_.empty()) hotKey_ = keys_.front();
  MakeHot(hotKey_);
}

void CKeyboardCtrl::OnKillFocus(CWnd*) {
  if (pulseTimer_ != 0) KillTimer(kPulseTimer);
  pulseTimer_ = 0;
  // hotKey_ itself is kept, so the same key lights up again when focus returns.
  ReturnToLook(hotKey_);
}

void CKeyboardCtrl::OnTimer(UINT_PTR id) {
  if (id == kPulseTimer) {
    for (KeyboardKey* key : keys_) {
      // Just the first key with the hot look is stepped, then the loop ends. Alpha moves by 10 per
      // tick between 255 and 125; the limits 246 and 134 stop it from wrapping or overshooting.
      if (Look(key->state) != 2) continue;
      if (pulseUp_) {
        if (key->alpha >= 246) {
          key->alpha = 255;
          pulseUp_ = false;
        } else {
          key->alpha = static_cast<BYTE>(key->alpha + 10);
        }
      } else if (key->alpha <= 134) {
        key->alpha = 125;
        pulseUp_ = true;
      } else {
        key->alpha = static_cast<BYTE>(key->alpha - 10);
      }
      InvalidateKey(key);
      break;
    }
    return;
  }
  if (id == kFadeTimer) {
    if (rowCandidates_.empty()) {
      KillTimer(kFadeTimer);
      fadeTimer_ = 0;
      return;
    }
    // One more key joins the fade on each tick, which gives the movement from left to right. A key
    // needs 11 ticks from 0 to 255, so a row of ten is done after 20 ticks, about 600 ms.
    fadeCount_ = std::min<int>(fadeCount_ + 1, static_cast<int>(rowCandidates_.size()));
    for (int i = 0; i < fadeCount_; ++i) {
      KeyboardKey* key = rowCandidates_[static_cast<size_t>(i)];
      // From 231 on, adding 25 would overflow the byte and make the key flash back to transparent.
      key->alpha = static_cast<BYTE>(key->alpha >= 231 ? 255 : key->alpha + 25);
    }
    const KeyboardKey* last = rowCandidates_[static_cast<size_t>(fadeCount_ - 1)];
    const RECT area{0, static_cast<LONG>(last->rect.top * scaleY_), static_cast<LONG>(last->rect.right * scaleX_),
                    static_cast<LONG>(last->rect.bottom * scaleY_)};
    InvalidateRect(&area, FALSE);
    // The last key started latest, so once it is opaque all the others are too, and the pulse can
    // take over.
    if (last->alpha == 255) {
      KillTimer(kFadeTimer);
      fadeTimer_ = 0;
      pulseTimer_ = SetTimer(kPulseTimer, 100);
    }
    return;
  }
  CCommonControl::Default();
}

void CKeyboardCtrl::OnMouseMove(UINT, CPoint point) {
  // Windows can send WM_MOUSEMOVE without real movement; acting on it would drop a digit choice in
  // progress.
  if (point == lastMousePos_) return;
  lastMousePos_ = point;
  // While a button is held the hot key must stay the pressed one, because OnLButtonUp works on
  // hotKey_.
  if (::GetCapture() == m_hWnd) {
    Default();
    return;
  }
  // Moving the mouse abandons a half-made digit choice. A running fade timer notices the empty
  // list and stops itself.
  rowCandidates_.clear();
  const POINT design{static_cast<LONG>(point.x / scaleX_), static_cast<LONG>(point.y / scaleY_)};
  KeyboardKey* key = KeyAt(design);
  if (key != nullptr) {
    if (key != hotKey_) {
      ReturnToLook(hotKey_);
      MakeHot(key);
    }
  } else if (hotKey_ != nullptr) {
    ReturnToLook(hotKey_);
    hotKey_ = nullptr;
  }
  Default();
}

void CKeyboardCtrl::OnLButtonDown(UINT, CPoint) {
  if (hotKey_ == nullptr) return;
  // For a hot key this goes from look 2 to look 1, pressed. OnLButtonUp adds the 1 back when
  // released over the key, or takes off another to reach normal when released elsewhere.
  hotKey_->state -= 1;
  InvalidateKey(hotKey_);
  SetCapture();
}

void CKeyboardCtrl::OnLButtonUp(UINT, CPoint point) {
  if (::GetCapture() != m_hWnd) return;
  ::ReleaseCapture();
  KeyboardKey* key = hotKey_;
  if (key == nullptr) return;
  InvalidateKey(key);
  const POINT design{static_cast<LONG>(point.x / scaleX_), static_cast<LONG>(point.y / scaleY_)};
  if (::PtInRect(&key->rect, design)) {
    key->state += 1;
    PressKey(key);
  } else {
    key->state -= 1;
    hotKey_ = nullptr;
  }
}

// Each pair is a virtual key and whether it goes up. All strokes go out in a single SendInput
// call, so no other input can slip in between a modifier and its character.
void CKeyboardCtrl::Inject(std::initializer_list<std::pair<UINT, bool>> strokes) {
  std::vector<INPUT> inputs;
  for (auto [vk, up] : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(vk);
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.ki.time = 0;
    in.ki.dwExtraInfo = static_cast<ULONG_PTR>(::GetMessageExtraInfo());
    inputs.push_back(in);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void CKeyboardCtrl::PressKey(KeyboardKey* key) {
  if (key == nullptr) return;
  const UINT vk = key->vk;
  // Arrows and Backspace go straight to the target. An injected arrow would come back to this
  // focused window and move the hot key instead.
  if (vk == VK_LEFT || vk == VK_RIGHT) {
    if (target_ != nullptr) target_->SendMessage(WM_KEYDOWN, vk, 0);
    return;
  }
  if (vk == VK_BACK) {
    if (target_ != nullptr) target_->SendMessage(WM_CHAR, 8, 0);
    return;
  }
  if (IsModifier(key)) {
    // Both modifiers are released first, so at most one is latched: pressing Alt while Shift is
    // latched swaps the latch.
    if (shiftKey_ != nullptr) shiftKey_->state = kModifierKind;
    if (altKey_ != nullptr) altKey_->state = kModifierKind;
    InvalidateKey(shiftKey_);
    InvalidateKey(altKey_);
    if (latchedModifier_ == vk) {
      latchedModifier_ = 0;
      // Unlatching injects nothing, so no key message would refresh the captions; it is done here.
      RefreshCaptions();
      Invalidate(FALSE);
      return;
    }
    latchedModifier_ = vk;
    key->state = kLatched;
    // The injected release would otherwise look like the user letting go. OnKeyUp uses up this
    // flag once and leaves the latched captions standing.
    ignoreModifierUp_ = true;
    // The key messages this produces bring the latched captions (OnKeyDown).
    Inject({{vk, false}, {vk, true}});
    return;
  }
  if (latchedModifier_ != 0) {
    Inject({{latchedModifier_, false}, {vk, false}, {vk, true}, {latchedModifier_, true}});
  } else {
    Inject({{vk, false}, {vk, true}});
  }
  // The injected digit returns as WM_CHAR, where an unmarked digit would start a row choice rather
  // than reach the target.
  if (vk >= '0' && vk <= '9') digitTyped_ = true;
}

// Returns true when the message is used up. With no hot key, the first key message merely lights
// the first key. Enter presses on release, arrows move on key down.
bool CKeyboardCtrl::HandleNavKey(UINT message, UINT vk, LPARAM lParam) {
  if (hotKey_ == nullptr) {
    if (keys_.empty()) return false;
    MakeHot(keys_.front());
    return true;
  }
  if (message == WM_KEYUP) {
    if (vk != VK_RETURN) return false;
    PressKey(hotKey_);
    return true;
  }
  auto at = std::find(keys_.begin(), keys_.end(), hotKey_);
  KeyboardKey* found = nullptr;
  const RECT hot = hotKey_->rect;
  switch (vk) {
    case VK_LEFT:
      // The list neighbour counts only if it lies on the same row. At the start of a row the
      // previous entry is the far end of the row above, so nothing is found and focus leaves the
      // grid.
      if (at != keys_.begin() && (*std::prev(at))->rect.right <= hot.left) found = *std::prev(at);
      break;
    case VK_RIGHT:
      if (std::next(at) != keys_.end() && (*std::next(at))->rect.left >= hot.right) found = *std::next(at);
      break;
    case VK_UP:
      // Walks back to the nearest earlier key sharing a left or right edge, which may skip short
      // rows: up from 7 in column seven passes U to Z, only six keys, and lands on Q.
      for (auto it = at; it != keys_.begin();) {
        --it;
        if ((*it)->rect.left == hot.left || (*it)->rect.right == hot.right) {
          found = *it;
          break;
        }
      }
      break;
    case VK_DOWN:
      for (auto it = std::next(at); it != keys_.end(); ++it) {
        if ((*it)->rect.left == hot.left || (*it)->rect.right == hot.right) {
          found = *it;
          break;
        }
      }
      break;
    default:
      return false;
  }
  ReturnToLook(hotKey_);
  if (found == nullptr) {
    // The user leaves the keyboard: the page takes the arrow on.
    hotKey_ = nullptr;
    if (CWnd* parent = GetParent()) parent->PostMessage(message, vk, lParam);
  } else {
    MakeHot(found);
  }
  return true;
}

void CKeyboardCtrl::OnKeyDown(UINT key, UINT, UINT) {
  if (key == VK_SHIFT || IsAltKey(key) || key == VK_CAPITAL) {
    RefreshCaptions();
    Invalidate(FALSE);
  }
  Default();
}

void CKeyboardCtrl::OnKeyUp(UINT key, UINT, UINT) {
  if (key == VK_SHIFT || IsAltKey(key)) {
    if (ignoreModifierUp_) {
      ignoreModifierUp_ = false;
    } else if (latchedModifier_ == 0) {
      RefreshCaptions();
      Invalidate(FALSE);
    }
  }
  Default();
}

// The first digit picks a row and fades it in, the second a column in it; rowCandidates_ being
// empty tells the two apart. With w = 50 and h = 40, digit 3 gives y = 155, inside row 3 (135 to
// 175), and a second 3 gives x = 205, which is W.
void CKeyboardCtrl::SelectByDigit(int digit) {
  const int w = keyWidth_, h = keyHeight_;
  if (rowCandidates_.empty()) {
    if (digit < 1 || digit > 8) return;
    const int y = digit * (h + 5) + h / 2;
    for (KeyboardKey* key : keys_) {
      if (key->rect.top < y && y < key->rect.bottom) {
        key->state = Kind(key->state) + 2;
        key->alpha = 0;
        rowCandidates_.push_back(key);
      } else {
        // A latched modifier keeps showing its latch.
        key->state = IsModifier(key) && latchedModifier_ == key->vk ? kLatched : Kind(key->state);
      }
    }
    Invalidate(FALSE);
    fadeTimer_ = SetTimer(kFadeTimer, 30);
    // Left running, the pulse would step the first faded-out key and lift its alpha from 0 at
    // once.
    if (pulseTimer_ != 0) KillTimer(kPulseTimer);
    pulseTimer_ = 0;
    fadeCount_ = 0;
    return;
  }
  const int column = digit == 0 ? 10 : digit;
  const int x = column * (w + 10) + w / 2;
  KeyboardKey* chosen = nullptr;
  for (KeyboardKey* key : rowCandidates_) {
    if (chosen == nullptr && key->rect.left < x && x < key->rect.right) {
      chosen = key;
    } else {
      key->state -= 2;
    }
  }
  std::vector<KeyboardKey*>().swap(rowCandidates_);
  Invalidate(FALSE);
  if (fadeTimer_ != 0) KillTimer(kFadeTimer);
  fadeTimer_ = 0;
  // No key under that column leaves chosen null, which PressKey ignores; the choice is over either
  // way.
  PressKey(chosen);
}

LRESULT CKeyboardCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INPUTLANGCHANGE:
      RefreshCaptions();
      Invalidate(FALSE);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // Navigation sees key messages first; those it declines, Shift among them, go on to
      // OnKeyDown and OnKeyUp through the message map.
      if (HandleNavKey(message, static_cast<UINT>(wParam), lParam)) return 0;
      break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Alt arrives as a system key; its captions follow as for WM_KEYDOWN and WM_KEYUP.
      if (IsAltKey(static_cast<UINT>(wParam)) && (owner_ == nullptr || !::IsWindow(owner_->GetSafeHwnd()))) {
        if (message == WM_SYSKEYDOWN) OnKeyDown(static_cast<UINT>(wParam), 0, 0);
        else OnKeyUp(static_cast<UINT>(wParam), 0, 0);
        return 0;
      }
      break;
    case WM_CHAR: {
      const WCHAR ch = static_cast<WCHAR>(wParam);
      if (ch >= u'0' && ch <= u'9') {
        if (digitTyped_) {
          digitTyped_ = false;
          return target_ != nullptr ? target_->SendMessage(WM_CHAR, wParam, lParam) : 0;
        }
        SelectByDigit(ch - u'0');
        break;
      }
      return target_ != nullptr ? target_->SendMessage(WM_CHAR, wParam, lParam) : 0;
    }
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
