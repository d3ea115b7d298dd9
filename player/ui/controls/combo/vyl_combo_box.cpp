/*
 * Draws a skinned selector and changes its current item through two arrow buttons. Mouse and key
 * messages enter WindowProc, which turns them into arrow state through Apply and into steps
 * through Previous and Next; both notify the parent before they update the arrows. Draw then picks
 * each arrow's image from its flags. The state images have to be in place before Create, which
 * copies the arrows' pointers and sizes from them. Layout and hit testing share rectangles in
 * design units, so mouse points are divided by the scale first.
 */
#include "player/ui/controls/combo/vyl_combo_box.h"

#include <algorithm>

#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CVylComboBox, CCommonControl)

namespace {

// Built on the first call and shared by every instance, so it does not depend on the order in
// which statics of different files are set up.
SharedWindowClass& Class() {
  static SharedWindowClass c(u"VylComboBoxEx", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC);
  return c;
}

constexpr COLORREF kTextNormal = RGB(40, 40, 40);
constexpr COLORREF kTextFocused = RGB(0, 98, 243);
constexpr COLORREF kTextDisabled = RGB(138, 138, 138);

// A null bitmap counts as 0 x 0, so an arrow without images takes up no width.
SIZE BitmapSize(CBitmap* bitmap) {
  if (bitmap == nullptr) return SIZE{0, 0};
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

}  // namespace

// The order of the tests is the priority: a disabled arrow looks disabled whatever its other
// flags, and pressed wins over focused. The result is null until the images are taken; Draw skips
// a null image.
CBitmap* CVylComboBox::Arrow::Chosen() const {
  if (!enabled) return disabled;
  if (isPressed) return pressed;
  if (focused) return focusedImage;
  return normal;
}

// All eleven slots exist from the start, so TakeArrowImages can read up to index 10 (kInnerFirst +
// 3).
CVylComboBox::CVylComboBox() : CCommonControl(WM_CTLCOLORLISTBOX) { stateBitmaps_.resize(kSlotCount, nullptr); }

// The window is destroyed here because WM_DESTROY must still reach this class's WindowProc, which
// reports it to the shared class. In a base destructor the virtual call would no longer get there.
CVylComboBox::~CVylComboBox() {
  if (m_hWnd != nullptr) DestroyWindow();
  Class().UnregisterIfPending();
}

int CVylComboBox::LiveWindowCount() { return Class().LiveWindows(); }

// Runs only from Create. The arrows hold plain copies of the slot pointers, so a slot replaced
// later leaves its arrow with the old pointer.
void CVylComboBox::TakeArrowImages() {
  // Slots per arrow: normal, pressed, focused, disabled; taken only when all four are there.
  auto take = [this](Arrow& arrow, int first) {
    CBitmap* const* slots = &stateBitmaps_[static_cast<size_t>(first)];
    if (slots[0] == nullptr || slots[1] == nullptr || slots[2] == nullptr || slots[3] == nullptr) return;
    arrow.normal = slots[0];
    arrow.pressed = slots[1];
    arrow.focusedImage = slots[2];
    arrow.disabled = slots[3];
    // The normal image alone sets the size; the other three are stretched to the same rectangle.
    arrow.size = BitmapSize(arrow.normal);
  };
  take(outer_, kOuterFirst);
  take(inner_, kInnerFirst);
}

// The images come first because the layout needs the arrow widths.
BOOL CVylComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  TakeArrowImages();
  OnDesignSizeChanged();
  return Class().CreateCounted(this, &counted_, u"", style, rect, parent, id);
}

// Lays out from the right edge with gaps of 5. At width 300 with arrows 40 wide, the outer arrow
// spans 260..300, the inner 215..255 and the text area 0..210.
void CVylComboBox::OnDesignSizeChanged() {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  const int wo = outer_.size.cx;
  const int wi = inner_.size.cx;
  outer_.rect = RECT{w - wo, 0, w, h};
  inner_.rect = RECT{w - wo - wi - 5, 0, w - wo - 5, h};
  textArea_ = RECT{0, 0, inner_.rect.left - 5, h};
}

// Also enables the inner arrow, since there may now be an item to step to; InsertString leaves the
// arrow flags alone.
int CVylComboBox::AddString(const WCHAR* text) {
  const int index = items_.Insert(-1, text);
  inner_.enabled = true;
  return index;
}

int CVylComboBox::InsertString(int index, const WCHAR* text) { return items_.Insert(index, text); }

int CVylComboBox::DeleteString(int index) { return items_.Delete(index); }

void CVylComboBox::ResetContent() {
  items_.Clear();
  selection_ = -1;
}

// Accepts -1 to clear the selection; with three items the valid range is -1..2. It sends no
// CBN_SELCHANGE and leaves the arrow flags as they are.
int CVylComboBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) return CB_ERR;
  selection_ = index;
  if (m_hWnd != nullptr) Invalidate(TRUE);
  return index;
}

int CVylComboBox::GetLBText(int index, CString& text) const { return items_.GetText(index, text); }

DWORD CVylComboBox::GetItemData(int index) const { return items_.GetData(index); }

int CVylComboBox::SetItemData(int index, DWORD data) { return items_.SetData(index, data); }

int CVylComboBox::FindStringExact(int start, const WCHAR* text) const { return items_.FindExact(start, text); }

int CVylComboBox::SelectString(int start, const WCHAR* text) {
  const int found = FindStringExact(start, text);
  if (found >= 0) SetCurSel(found);
  return found;
}

int CVylComboBox::SetItemCount(int count) { return items_.Resize(count); }

// The one place that changes the pressed and focused flags, so that at most one arrow has each.
// For kReset and kRelease either arrow may be passed, as both are treated alike.
void CVylComboBox::Apply(Change change, Arrow* arrow) {
  Arrow* other = Other(arrow);
  switch (change) {
    case Change::kReset:
      outer_.focused = inner_.focused = false;
      outer_.isPressed = inner_.isPressed = false;
      focusedArrow_ = kNoArrow;
      break;
    case Change::kFocus:
      outer_.isPressed = inner_.isPressed = false;
      arrow->enabled = true;
      arrow->focused = true;
      other->focused = false;
      focusedArrow_ = arrow == &outer_ ? kOuterArrow : kInnerArrow;
      break;
    case Change::kRelease:
      outer_.isPressed = inner_.isPressed = false;
      break;
    case Change::kPress:
      arrow->isPressed = true;
      other->isPressed = false;
      other->focused = false;
      break;
    case Change::kEnable:
      outer_.isPressed = inner_.isPressed = false;
      arrow->enabled = true;
      break;
    case Change::kDisable:
      outer_.isPressed = inner_.isPressed = false;
      // focusedArrow_ is not touched here, so a caller that disables the focused arrow follows
      // with kFocus on the other one.
      arrow->enabled = false;
      arrow->focused = false;
      break;
  }
  outer_.current = outer_.Chosen();
  inner_.current = inner_.Chosen();
}

// Sent, not posted: the parent's handler runs before this returns and already reads the new
// selection, while the arrows still show the state before the step.
void CVylComboBox::Notify() {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

int CVylComboBox::Previous() {
  const int old = selection_;
  if (old - 1 >= 0) selection_ = old - 1;
  Notify();
  // Stepping from item 1 lands on item 0, where nothing precedes it: the outer arrow is disabled
  // and the focus passes to the inner one.
  if (old == 1) {
    Apply(Change::kDisable, &outer_);
    Apply(Change::kFocus, &inner_);
  } else {
    Apply(Change::kEnable, &inner_);
    Apply(Change::kRelease, &inner_);
  }
  return old - 1;
}

int CVylComboBox::Next() {
  const int old = selection_;
  if (old + 1 < GetCount()) selection_ = old + 1;
  Notify();
  // True when the step landed on the last item: with three items, from 1 to 2. The count is read
  // again after Notify, so items changed by the parent's handler are taken into account.
  if (GetCount() == old + 2) {
    Apply(Change::kDisable, &inner_);
    Apply(Change::kFocus, &outer_);
  } else {
    Apply(Change::kEnable, &outer_);
    Apply(Change::kRelease, &outer_);
  }
  return old + 1;
}

// UpdateWindow paints before it returns, so a pressed arrow is visible before the step that
// follows, however long the parent takes.
void CVylComboBox::RepaintNow() {
  if (m_hWnd == nullptr) return;
  Invalidate(TRUE);
  UpdateWindow();
}

// Left and Right are decided on release, when the key-down has already been swallowed, so the
// parent is given both halves.
void CVylComboBox::PostKeyPair(WPARAM key) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  parent->PostMessage(WM_KEYDOWN, key, 0);
  parent->PostMessage(WM_KEYUP, key, 0);
}

// Called with an arrow focused; WindowProc handles the key itself otherwise. Return presses on
// key-down and steps on key-up. Left goes from the outer arrow to the inner and Right goes back,
// but only if the target arrow has an item to step to.
void CVylComboBox::OnArrowKey(UINT message, WPARAM key, LPARAM lParam) {
  Arrow* focused = Focused();
  const bool down = message == WM_KEYDOWN;
  if (down && key == VK_RETURN) {
    Apply(Change::kPress, focused);
  } else if (down && (key == VK_LEFT || key == VK_RIGHT)) {
    // Left and Right act on release.
  } else if (!down && key == VK_RETURN) {
    Apply(Change::kRelease, focused);
    if (focused == &outer_) Previous();
    else Next();
  } else if (!down && key == VK_LEFT) {
    if (focused == &outer_ && selection_ < GetCount() - 1) Apply(Change::kFocus, &inner_);
    else PostKeyPair(VK_LEFT);
  } else if (!down && key == VK_RIGHT) {
    if (focused == &inner_ && selection_ > 0) Apply(Change::kFocus, &outer_);
    else PostKeyPair(VK_RIGHT);
  } else if (CWnd* parent = GetParent()) {
    parent->PostMessage(message, key, lParam);
  }
  RepaintNow();
}

// Truncates towards zero: at scale 2, client x 521 becomes 260.
POINT CVylComboBox::DesignPoint(LPARAM lParam) const {
  return POINT{static_cast<LONG>(static_cast<float>(GET_X_LPARAM(lParam)) / scaleX_),
               static_cast<LONG>(static_cast<float>(GET_Y_LPARAM(lParam)) / scaleY_)};
}

// Blits the skin in the layout the DC arrives with, then switches to plain layout for
// right-to-left text and restores LAYOUT_RTL at the end.
void CVylComboBox::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  DrawUnder(dc, bitmapDc);
  auto blit = [&](CBitmap* image, int x, int y, int w, int h) {
    if (image == nullptr || w <= 0 || h <= 0) return;
    const SIZE size = BitmapSize(image);
    CBitmap* old = bitmapDc->SelectObject(image);
    dc->TransparentBlt(x, y, w, h, bitmapDc, 0, 0, size.cx, size.cy, colorKey_);
    bitmapDc->SelectObject(old);
  };
  const int w = designSize_.cx;
  CBitmap* leftPiece = stateBitmaps_[rightToLeft ? kTextRight : kTextLeft];
  CBitmap* rightPiece = stateBitmaps_[rightToLeft ? kTextLeft : kTextRight];
  const SIZE left = BitmapSize(leftPiece);
  const SIZE right = BitmapSize(rightPiece);
  const SIZE middle = BitmapSize(stateBitmaps_[kTextMiddle]);
  blit(leftPiece, textArea_.left, textArea_.top, left.cx, left.cy);
  for (const Arrow* arrow : {&outer_, &inner_}) {
    blit(arrow->Chosen(), arrow->rect.left, arrow->rect.top, arrow->rect.right - arrow->rect.left,
         arrow->rect.bottom - arrow->rect.top);
  }
  // Places the right piece flush with the text area's end when both end pieces are equally wide.
  // At width 300, with arrows of 40 and pieces of 10, it starts at 200 and the middle is stretched
  // over 10..200.
  const int rightX = textArea_.left + (w - left.cx - inner_.size.cx - outer_.size.cx - 10);
  blit(rightPiece, rightX, textArea_.top, right.cx, right.cy);
  blit(stateBitmaps_[kTextMiddle], textArea_.left + left.cx, textArea_.top, rightX - textArea_.left - left.cx, middle.cy);

  if (items_.Has(selection_)) {
    const bool enabled = m_hWnd != nullptr && IsWindowEnabled();
    const bool focused = m_hWnd != nullptr && ::GetFocus() == m_hWnd;
    // Disabled wins over focused. Without a window the text takes the disabled colour.
    dc->SetTextColor(!enabled ? kTextDisabled : focused ? kTextFocused : kTextNormal);
    RECT text = TextRect();
    if (rightToLeft) dc->SetLayout(0);
    dc->DrawText(items_.Text(selection_), &text, textFormat);
  }
  if (rightToLeft) dc->SetLayout(LAYOUT_RTL);
}

// Right-to-left text is drawn unmirrored, so the rectangle is mirrored by hand: at width 300 with
// arrows of 40, 10..200 becomes 100..290.
RECT CVylComboBox::TextRect() const {
  if (!rightToLeft) return RECT{10, 10, textArea_.right - 10, textArea_.bottom - 10};
  const int k = outer_.size.cx + inner_.size.cx + 10;
  return RECT{k + 10, 10, textArea_.right + k - 10, textArea_.bottom - 10};
}

LRESULT CVylComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Right and bottom edges are exclusive, so the gaps between the arrows belong to neither.
  auto inside = [](const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (focusedArrow_ == kNoArrow) {
        // The first key only gives an arrow the focus.
        if (selection_ < GetCount() - 1) Apply(Change::kFocus, &inner_);
        else if (selection_ > 0) Apply(Change::kFocus, &outer_);
        RepaintNow();
        return 0;
      }
      OnArrowKey(message, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN: {
      const POINT p = DesignPoint(lParam);
      if (inside(outer_.rect, p) && selection_ > 0) {
        Apply(Change::kPress, &outer_);
        RepaintNow();
        Previous();
      } else if (inside(inner_.rect, p) && selection_ < GetCount() - 1) {
        Apply(Change::kPress, &inner_);
        RepaintNow();
        Next();
      } else if (inside(textArea_, p)) {
        Apply(Change::kReset, &outer_);
      }
      Invalidate(TRUE);
      break;
    }
    case WM_LBUTTONUP:
      Apply(Change::kRelease, &outer_);
      RepaintNow();
      break;
    case WM_MOUSEMOVE: {
      const POINT p = DesignPoint(lParam);
      // Hovering moves the same focus the keys use, so a following Return acts on the arrow under
      // the mouse.
      if (inside(outer_.rect, p) && selection_ > 0) Apply(Change::kFocus, &outer_);
      else if (inside(inner_.rect, p) && selection_ < GetCount() - 1) Apply(Change::kFocus, &inner_);
      Invalidate(TRUE);
      break;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      Apply(Change::kReset, &outer_);
      RepaintNow();
      return result;
    }
    case WM_ENABLE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      // The text colour depends on the enabled state.
      Invalidate(TRUE);
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      Class().Destroyed(&counted_);
      return result;
    }
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
