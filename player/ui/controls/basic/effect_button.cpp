/*
 * Paints a push button from one of four bitmaps and turns mouse and keyboard input into clicks for
 * the parent. WindowProc picks a look through SetState, which swaps currentBitmap_ without
 * painting; Refresh or Invalidate then brings on Draw. The bitmap shown is itself the record of
 * the state: IsShown compares pointers, and caption colour, caption shift and sticky handling go
 * by its answer. Drawing and hit testing share hitRect_, which is in design units.
 */
#include "player/ui/controls/basic/effect_button.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CEffectButton, CCommonControl)

namespace {

SharedWindowClass& Class() {
  static SharedWindowClass c(u"ButtonEx", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC);
  return c;
}

// A look loaded with its alpha premultiplied has its see-through pixels black, not in the colour
// key: it is blended, not keyed, or those pixels show as black corners. Premultiplied: some
// pixel not clear, none with a channel above its alpha (a keyed look has key pixels at alpha 0).
bool IsPremultiplied(CBitmap* bitmap) {
  BITMAP info{};
  // Without 32 bits a pixel has no alpha byte, so such a bitmap is drawn by colour key.
  if (bitmap->GetBitmap(&info) == 0 || info.bmBitsPixel != 32 || info.bmWidthBytes < 4 * info.bmWidth) return false;
  const int height = std::abs(info.bmHeight);
  std::vector<BYTE> bits(static_cast<size_t>(info.bmWidthBytes) * static_cast<size_t>(height));
  if (bits.empty() || bitmap->GetBitmapBits(static_cast<LONG>(bits.size()), bits.data()) <= 0) return false;
  bool shows = false;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(info.bmWidthBytes);
    for (int x = 0; x < info.bmWidth; ++x) {
      const BYTE* pixel = row + 4 * x;
      // At alpha 128 a channel may be 128 at most; a single 129 proves the colours were not
      // multiplied.
      if (pixel[0] > pixel[3] || pixel[1] > pixel[3] || pixel[2] > pixel[3]) return false;
      shows = shows || pixel[3] != 0;
    }
  }
  // A bitmap with alpha 0 and black throughout passes the loop but still counts as keyed.
  return shows;
}

// COLORREF keeps blue in the high byte, so 0xF36200 is a strong blue, not an orange.
constexpr COLORREF kTextNormal = 0x282828;
constexpr COLORREF kTextFocused = 0xF36200;
constexpr COLORREF kTextDisabled = 0x8A8A8A;

}  // namespace

CEffectButton::CEffectButton() : CCommonControl(WM_CTLCOLORBTN) { stateBitmaps_.resize(4, nullptr); }

CEffectButton::~CEffectButton() { Class().UnregisterIfPending(); }

int CEffectButton::LiveWindowCount() { return Class().LiveWindows(); }

BOOL CEffectButton::Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return Class().CreateCounted(this, &countedWindow_, caption, style, rect, parent, id);
}

// Tells whether the bitmap changed, not the index: two states sharing one bitmap give FALSE, and
// the caller then skips the repaint. An index outside the vector throws from at().
BOOL CEffectButton::SetState(int index) {
  CBitmap* next = stateBitmaps_.at(static_cast<size_t>(index));
  if (next == currentBitmap_) return FALSE;
  currentBitmap_ = next;
  return TRUE;
}

bool CEffectButton::IsShown(int index) const {
  return currentBitmap_ != nullptr && stateBitmaps_[static_cast<size_t>(index)] == currentBitmap_;
}

// With a bitmap shared by several states the lowest index wins, so kPushed is reported before
// kFocused.
int CEffectButton::GetShownState() const {
  for (int i = 0; i < static_cast<int>(stateBitmaps_.size()); ++i) {
    if (IsShown(i)) return i;
  }
  return -1;
}

// UpdateWindow paints before returning, so a pressed or released look is on screen before the
// click handler runs. Before the window exists the new state is just kept for the first paint.
void CEffectButton::Refresh(BOOL changed) {
  if (!changed || m_hWnd == nullptr) return;
  Invalidate(TRUE);
  UpdateWindow();
}

// selected_ outlives the look set here: on losing the focus the button falls back to kFocused
// instead of kNormal.
void CEffectButton::SetSelected(bool selected) {
  selected_ = selected;
  Refresh(SetState(selected ? kFocused : kNormal));
}

void CEffectButton::SetStateIndex(const int* index) {
  selected_ = *index == 1;
  Refresh(SetState(*index));
}

// Overwrites the right and bottom of hitRect_ and the whole of textRect_, so rectangles of a
// caller's own must be set after the design size.
void CEffectButton::OnDesignSizeChanged() {
  hitRect_.right = designSize_.cx;
  hitRect_.bottom = designSize_.cy;
  // A low row (a dense form at 16:9) keeps most of its height for the caption, which a 10-unit
  // margin cut.
  const int inset = std::min(10, designSize_.cy / 8);
  // With the top at 0, a row 40 high gets an inset of 5 and keeps 30 for the caption; from 80 up
  // the inset stays at 10.
  textRect_ = RECT{hitRect_.left + 10, hitRect_.top + inset, hitRect_.right - 10, hitRect_.bottom - inset};
}

void CEffectButton::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  DrawUnder(dc, bitmapDc);
  if (currentBitmap_ != nullptr) {
    BITMAP info{};
    currentBitmap_->GetBitmap(&info);
    CBitmap* old = bitmapDc->SelectObject(currentBitmap_);
    if (IsPremultiplied(currentBitmap_)) {
      dc->AlphaBlend(hitRect_.left, hitRect_.top, hitRect_.right - hitRect_.left, hitRect_.bottom - hitRect_.top,
                     bitmapDc, 0, 0, info.bmWidth, std::abs(info.bmHeight), BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    } else {
      dc->TransparentBlt(hitRect_.left, hitRect_.top, hitRect_.right - hitRect_.left, hitRect_.bottom - hitRect_.top,
                         bitmapDc, 0, 0, info.bmWidth, std::abs(info.bmHeight), colorKey_);
    }
    // A bitmap can be selected into one DC at a time, so it is released here for the next user.
    bitmapDc->SelectObject(old);
  }
  if (colorTextByState) {
    if (IsShown(kFocused)) dc->SetTextColor(kTextFocused);
    else if (IsShown(kDisabled)) dc->SetTextColor(kTextDisabled);
    else dc->SetTextColor(kTextNormal);
  }
  // Mirroring is off while the caption is drawn, so textRect_ counts from the left edge; it is put
  // back for whatever draws next.
  if (rightToLeft) dc->SetLayout(0);
  CString text;
  GetWindowText(text);
  RECT r = textRect_;
  // Only the left and top move, so a centred caption shifts by 1 and a left-aligned one by 2.
  if (IsShown(kPushed)) {
    r.left += 2;
    r.top += 2;
  }
  ::DrawTextW(dc->GetSafeHdc(), text.GetString(), text.GetLength(), &r, textFormat);
  if (rightToLeft) dc->SetLayout(LAYOUT_RTL);
}

// Mouse positions come in window pixels and are scaled back to design units: at a scale of 1.5,
// pixel 150 is tested as 100. The right and bottom edges are outside.
bool CEffectButton::InHit(LPARAM lParam) const {
  const int x = static_cast<int>(static_cast<float>(GET_X_LPARAM(lParam)) / scaleX_);
  const int y = static_cast<int>(static_cast<float>(GET_Y_LPARAM(lParam)) / scaleY_);
  return x >= hitRect_.left && x < hitRect_.right && y >= hitRect_.top && y < hitRect_.bottom;
}

void CEffectButton::SendFocusNotice(UINT code) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  NMHDR notice{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), code};
  // Must be sent, not posted, because the notice lives on this stack frame.
  parent->SendMessage(WM_BUTTON_FOCUS_NOTICE, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&notice));
}

LRESULT CEffectButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* parent = GetParent();
  // Capture doubles as the mark of a press begun here, so a release without one is no click. It is
  // read before WM_LBUTTONUP lets the capture go.
  const bool captured = ::GetCapture() == m_hWnd;
  const WPARAM clicked = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), BN_CLICKED);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (InHit(lParam)) {
        SetFocus();
        // Has to follow SetFocus, whose WM_SETFOCUS handling sets kFocused and would wipe out the
        // pushed look.
        Refresh(SetState(kPushed));
        ::SetCapture(m_hWnd);
        if (parent != nullptr) parent->SendMessage(WM_LBUTTONDOWN, wParam, lParam);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (captured) Refresh(SetState(InHit(lParam) ? kPushed : kFocused));
      break;
    case WM_LBUTTONUP:
      if (captured) {
        ::ReleaseCapture();
        Refresh(SetState(kFocused));
        // Releasing outside the face cancels the click. OnClick returning TRUE means it dealt with
        // the click, and the parent hears nothing.
        if (InHit(lParam) && !OnClick() && parent != nullptr) {
          parent->SendMessage(WM_COMMAND, clicked, reinterpret_cast<LPARAM>(m_hWnd));
          return 0;
        }
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (wParam == VK_RETURN || wParam == VK_SPACE) {
        if (message == WM_KEYDOWN) {
          // Auto-repeat lands here again, but SetState then reports no change; the click itself
          // waits for the key to come up.
          Refresh(SetState(kPushed));
          break;
        }
        Refresh(SetState(kFocused));
        if (!OnClick() && parent != nullptr) {
          return parent->SendMessage(WM_COMMAND, clicked, reinterpret_cast<LPARAM>(m_hWnd));
        }
        break;
      }
      if (parent != nullptr) parent->PostMessage(message, wParam, lParam);
      return 0;
    case WM_SETFOCUS: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      // A sticky button keeps its pushed look through focus changes.
      if (!(sticky_ && IsShown(kPushed))) SetState(kFocused);
      Invalidate(TRUE);
      SendFocusNotice(NM_SETFOCUS);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      if (!(sticky_ && IsShown(kPushed))) SetState(selected_ ? kFocused : kNormal);
      Invalidate(TRUE);
      SendFocusNotice(NM_KILLFOCUS);
      return result;
    }
    case WM_ENABLE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      SetState(wParam ? kNormal : kDisabled);
      Invalidate(TRUE);
      return result;
    }
    case WM_CREATE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      SetState(kNormal);
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      Class().Destroyed(&countedWindow_);
      return result;
    }
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
