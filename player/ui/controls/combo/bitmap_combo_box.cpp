/*
 * Runs a combo box whose closed face, button and drop-down list are shown from bitmaps, with an
 * optional text field in place of the drawn text. WindowProc takes in keys, mouse and focus
 * changes; while a list is open the box keeps the focus and steers the list through KeyMessage and
 * TypeAhead. ShowDropDown hands ten image slots to a new list, and DropList, which tears down an
 * opened list, takes them back. CloseDropDown wraps DropList with the notifications and the change
 * of selection_. The control's own rectangles are held in design units.
 */
#include "player/ui/controls/combo/bitmap_combo_box.h"

#include <algorithm>

#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CBitmapComboBox, CCommonControl)

namespace {

SharedWindowClass& Class() {
  static SharedWindowClass c(u"ComboBoxEx", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC);
  return c;
}

constexpr int kMaxRows = 6;
constexpr UINT kBuddyId = 10001;
constexpr UINT_PTR kTypeAheadTimer = 1;
constexpr UINT kTypeAheadMs = 1000;

constexpr COLORREF kTextNormal = RGB(40, 40, 40);
constexpr COLORREF kTextFocused = RGB(0, 98, 243);
constexpr COLORREF kTextDisabled = RGB(138, 138, 138);

SIZE BitmapSize(CBitmap* bitmap) {
  if (bitmap == nullptr) return SIZE{0, 0};
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

}  // namespace

CBitmapComboBox::CBitmapComboBox() : CCommonControl(WM_CTLCOLORLISTBOX) { stateBitmaps_.resize(kSlotCount, nullptr); }

CBitmapComboBox::~CBitmapComboBox() {
  // Destroying the window here still reaches this class's WindowProc, which needs the members
  // alive; from the base destructor it would not. DropList and DestroyBuddy do nothing if
  // WM_DESTROY has already done their work.
  if (m_hWnd != nullptr) DestroyWindow();
  DropList();
  DestroyBuddy();
  Class().UnregisterIfPending();
}

int CBitmapComboBox::LiveWindowCount() { return Class().LiveWindows(); }

BOOL CBitmapComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return Class().CreateCounted(this, &counted_, u"", style, rect, parent, id);
}

int CBitmapComboBox::AddString(const WCHAR* text) { return items_.Insert(-1, text); }

int CBitmapComboBox::InsertString(int index, const WCHAR* text) { return items_.Insert(index, text); }

// The selection stays where it was, so one past the new end shows no text.
int CBitmapComboBox::DeleteString(int index) { return items_.Delete(index); }

void CBitmapComboBox::ResetContent() {
  items_.Clear();
  selection_ = -1;
}

int CBitmapComboBox::SetCurSel(int index) {
  // -1 is valid and clears the selection; it is returned as -1, the same value as CB_ERR. No
  // notification goes out from here: CBN_SELCHANGE is sent only for a choice made in the list.
  if (index < -1 || index >= GetCount()) return CB_ERR;
  selection_ = index;
  if (m_hWnd != nullptr) Invalidate(FALSE);
  // No selection leaves the field empty.
  if (buddy_ != nullptr) buddy_->SetText(index >= 0 ? items_.Text(index) : CString());
  return index;
}

int CBitmapComboBox::GetLBText(int index, CString& text) const { return items_.GetText(index, text); }

DWORD CBitmapComboBox::GetItemData(int index) const { return items_.GetData(index); }

int CBitmapComboBox::SetItemData(int index, DWORD data) { return items_.SetData(index, data); }

int CBitmapComboBox::FindStringExact(int start, const WCHAR* text) const { return items_.FindExact(start, text); }

int CBitmapComboBox::SelectString(int start, const WCHAR* text) {
  const int found = FindStringExact(start, text);
  if (found >= 0) SetCurSel(found);
  return found;
}

void CBitmapComboBox::SetWindowText(const WCHAR* text) {
  if (buddy_ != nullptr) buddy_->SetText(CString(text));
  else SetCurSel(AddString(text));
}

void CBitmapComboBox::GetWindowText(CString& text) const {
  if (buddy_ != nullptr) buddy_->GetWindowText(text);
  else if (items_.Has(selection_)) text = items_.Text(selection_);
  else text = CString();
}

void CBitmapComboBox::CreateBuddy() {
  // The width comes from the normal button image, so that slot must be filled before Create: an
  // empty one gives width 0 and a field over the whole box.
  const SIZE button = BitmapSize(stateBitmaps_[kButtonNormal]);
  editRect_ = controlRect_;
  editRect_.right -= button.cx;
  // The box never paints where the field lies.
  AddExcludeRect(editRect_);
  auto* edit = new CEditControl;
  edit->SetDesignSize(editRect_.right - editRect_.left, editRect_.bottom - editRect_.top);
  auto* font = new CFont;
  font->CreatePointFont(220, u"Segoe UI");
  edit->SetFont(font);
  edit->ownsFont = TRUE;
  const RECT at{editRect_.left, editRect_.top, static_cast<LONG>(static_cast<float>(editRect_.right) * scaleX_),
                static_cast<LONG>(static_cast<float>(editRect_.bottom) * scaleY_)};
  if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, at, this, kBuddyId)) {
    delete edit;
    return;
  }
  edit->EnableWindow(TRUE);
  edit->ShowWindow(SW_SHOW);
  // Set only once the window exists: the other methods take a null buddy_ to mean a box without a
  // field.
  buddy_ = edit;
}

void CBitmapComboBox::PlaceBuddy() {
  if (buddy_ == nullptr) return;
  buddy_->MoveWindow(static_cast<int>(static_cast<float>(editRect_.left) * scaleX_),
                     static_cast<int>(static_cast<float>(editRect_.top) * scaleY_),
                     static_cast<int>(static_cast<float>(editRect_.right - editRect_.left) * scaleX_),
                     static_cast<int>(static_cast<float>(editRect_.bottom - editRect_.top) * scaleY_));
}

void CBitmapComboBox::DestroyBuddy() {
  if (buddy_ == nullptr) return;
  CEditControl* edit = buddy_;
  // Cleared first, so messages that reach the box while the field's window goes down find no field
  // to use.
  buddy_ = nullptr;
  if (edit->m_hWnd != nullptr) edit->DestroyWindow();
  delete edit;
}

int CBitmapComboBox::SetItemCount(int count) { return items_.Resize(count); }

// An empty slot leaves the shown image as it is. WM_MOUSEMOVE relies on the 0 for a change to
// avoid repainting at each move.
int CBitmapComboBox::SetStateImage(int slot) {
  CBitmap* image = stateBitmaps_[static_cast<size_t>(slot)];
  if (image == nullptr) return -1;
  if (image == currentImage_) return 1;
  currentImage_ = image;
  return 0;
}

int CBitmapComboBox::ShownSlot() const {
  if (currentImage_ == nullptr) return -1;
  // Compares pointers, so if two slots share a bitmap the lower one is reported: with one image
  // for normal and focused, Draw picks the normal text colour.
  for (int i = kButtonNormal; i <= kButtonDisabled; ++i) {
    if (stateBitmaps_[static_cast<size_t>(i)] == currentImage_) return i;
  }
  return -1;
}

void CBitmapComboBox::OnDesignSizeChanged() { controlRect_ = RECT{0, 0, designSize_.cx, designSize_.cy}; }

void CBitmapComboBox::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  DrawUnder(dc, bitmapDc);
  RECT textArea = controlRect_;
  // The images are made for the 5:4 row; a row fitted lower at 16:9 or 16:10 takes them squeezed
  // to its height, not cut at it (the arrow went under the row's bottom).
  const int height = controlRect_.bottom - controlRect_.top;
  if (currentImage_ != nullptr) {
    const SIZE size = BitmapSize(currentImage_);
    buttonRect_ = RECT{controlRect_.right - size.cx, controlRect_.top, controlRect_.right, controlRect_.bottom};
    CBitmap* old = bitmapDc->SelectObject(currentImage_);
    dc->TransparentBlt(buttonRect_.left, buttonRect_.top, size.cx, std::min<int>(size.cy, height), bitmapDc, 0, 0,
                       size.cx, size.cy, colorKey_);
    bitmapDc->SelectObject(old);
    textArea.right = buttonRect_.left;
  }
  if (buddy_ != nullptr) {
    // The field shows the box's drawing behind its own text.
    const POINT origin{0, 0};
    buddy_->CaptureBackground(dc, &origin);
    buddy_->Invalidate(FALSE);
    if (rightToLeft) dc->SetLayout(LAYOUT_RTL);
    return;
  }
  // In a mirrored layout x runs from the right edge, so the piece drawn at textArea.left is the
  // right-hand end on screen and the two ends swap.
  CBitmap* leftPiece = stateBitmaps_[rightToLeft ? kBarRight : kBarLeft];
  CBitmap* rightPiece = stateBitmaps_[rightToLeft ? kBarLeft : kBarRight];
  const SIZE left = BitmapSize(leftPiece);
  const SIZE right = BitmapSize(rightPiece);
  const SIZE middle = BitmapSize(stateBitmaps_[kBarMiddle]);
  auto piece = [&](CBitmap* image, int x, int w, SIZE size) {
    if (image == nullptr || w <= 0) return;
    CBitmap* old = bitmapDc->SelectObject(image);
    dc->TransparentBlt(x, textArea.top, w, std::min<int>(size.cy, height), bitmapDc, 0, 0, size.cx, size.cy, colorKey_);
    bitmapDc->SelectObject(old);
  };
  // The bar stops 5 units short of the button. With a text area from 0 to 400 and ends 10 wide,
  // the right end starts at 385 and the middle is stretched over 375 from x 10.
  const int rightX = textArea.right - 5 - right.cx;
  piece(leftPiece, textArea.left, left.cx, left);
  piece(rightPiece, rightX, right.cx, right);
  piece(stateBitmaps_[kBarMiddle], textArea.left + left.cx, rightX - textArea.left - left.cx, middle);

  if (selection_ >= 0 && selection_ < GetCount()) {
    RECT text = TextRect();
    switch (ShownSlot()) {
      case kButtonNormal:
      case kButtonPressed: dc->SetTextColor(kTextNormal); break;
      case kButtonFocused: dc->SetTextColor(kTextFocused); break;
      case kButtonDisabled: dc->SetTextColor(kTextDisabled); break;
      default: break;
    }
    // TextRect gives plain left-to-right coordinates with its margins already swapped, so
    // mirroring is off for the text and set again at the end.
    if (rightToLeft) dc->SetLayout(0);
    const CString& item = items_.Text(selection_);
    if (IsColorBar(item)) {
      // A colour bar keeps clear of the bar's rims (a low row keeps most of its height for it).
      const int inset = std::min(10, designSize_.cy / 8);
      text.top += inset;
      text.bottom -= inset;
      dc->FillSolidRect(&text, ColorBarColor(item));
      CBrush black(RGB(0, 0, 0));
      dc->FrameRect(&text, &black);
    } else {
      dc->DrawText(item, &text, textFormat);
    }
  }
  if (rightToLeft) dc->SetLayout(LAYOUT_RTL);
}

// In a box 400 wide the text runs from 10 to 339, or from 61 to 390 when mirrored; the 61 is on
// the button's side.
RECT CBitmapComboBox::TextRect() const {
  // The text is centred in the box's whole height and clipped only there: an inset cut a low
  // row's descenders (a dense form at 16:9).
  return rightToLeft ? RECT{61, 0, designSize_.cx - 10, designSize_.cy} : RECT{10, 0, designSize_.cx - 61, designSize_.cy};
}

// Paints before returning, so the new look is on screen before a notification or ShowDropDown
// takes its time.
void CBitmapComboBox::RepaintNow() {
  if (m_hWnd == nullptr) return;
  Invalidate(FALSE);
  UpdateWindow();
}

CPopupList* CBitmapComboBox::NewPopupList() { return new CPopupList(this, items_.Texts()); }

// Must not run twice in a row: the second pass would overwrite lent_ with the nulls left by the
// first and lose the images. ShowDropDown prevents this with its list_ check.
void CBitmapComboBox::LendSlots() {
  for (size_t i = 0; i < lent_.size(); ++i) {
    lent_[i] = stateBitmaps_[kListUp + i];
    stateBitmaps_[kListUp + i] = nullptr;
  }
}

void CBitmapComboBox::TakeSlotsBack() {
  for (size_t i = 0; i < lent_.size(); ++i) {
    if (lent_[i] != nullptr) stateBitmaps_[kListUp + i] = lent_[i];
    lent_[i] = nullptr;
  }
}

void CBitmapComboBox::StopTypeAhead() {
  if (typeAheadTimer_ != 0 && m_hWnd != nullptr) KillTimer(kTypeAheadTimer);
  typeAheadTimer_ = 0;
  typeAhead_ = CString();
}

// Closes the list without telling the parent or touching selection_. list_ is cleared before the
// window goes, so a focus loss or close request arriving during DestroyWindow finds no list and
// cannot delete it a second time.
void CBitmapComboBox::DropList() {
  if (list_ == nullptr) return;
  CPopupList* list = list_;
  list_ = nullptr;
  if (list->m_hWnd != nullptr) list->DestroyWindow();
  TakeSlotsBack();
  StopTypeAhead();
  delete list;
}

void CBitmapComboBox::Notify(WORD code) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // Sent, not posted: the parent's handler has finished by the time this returns, and it may have
  // changed the items or the selection.
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CBitmapComboBox::ShowDropDown() {
  if (GetCount() == 0 || list_ != nullptr) return;
  CPopupList* list = NewPopupList();
  if (list == nullptr) return;
  list->rightToLeft = rightToLeft;
  // Read before LendSlots empties the slot, or the height would come out as 0.
  const int rowImageHeight = BitmapSize(stateBitmaps_[kRowLeft]).cy;
  const int rows = std::min(GetCount(), kMaxRows);
  // Eight items with row images 40 high show 6 rows: 6 * (40 + 5) + 15 = 285.
  const int height = rows * (rowImageHeight + 5) + 15;
  list->SetVisibleItemCount(rows);
  // 67 is the sum of the side margins used below: 6 + 61, or 62 + 5 when mirrored.
  list->designWidth = designSize_.cx - 67;
  list->designHeight = height;

  RECT box;
  GetWindowRect(&box);
  RECT at;
  at.left = box.left + static_cast<LONG>(scaleX_ * (rightToLeft ? 62.0f : 6.0f));
  at.right = box.right - static_cast<LONG>(scaleX_ * (rightToLeft ? 5.0f : 61.0f));
  at.top = box.bottom + static_cast<LONG>(scaleY_ * 3.0f);
  // The horizontal factor for the height too: the list scales uniformly.
  const LONG deviceHeight = static_cast<LONG>(scaleX_ * static_cast<float>(height));
  at.bottom = at.top + deviceHeight;
  // At scale 1, a list 285 high under a box from 800 to 860 would end at 1148; on a screen 1080
  // high it goes above instead, from 512 to 797.
  if (at.bottom > ::GetSystemMetrics(SM_CYSCREEN)) {
    at.bottom = box.top - static_cast<LONG>(scaleY_ * 3.0f);
    at.top = at.bottom - deviceHeight;
    list->opensDownward = false;
  }
  list->SetFont(font_);
  list->SetCurSel(selection_);
  LendSlots();
  CBitmap* const pieces[CPopupList::kPieceCount] = {lent_[kRowLeft - kListUp],   lent_[kRowLeftHot - kListUp],
                                                    lent_[kRowMiddle - kListUp], lent_[kRowMiddleHot - kListUp],
                                                    lent_[kRowRight - kListUp],  lent_[kRowRightHot - kListUp]};
  CBitmap* const arrows[CPopupList::kArrowCount] = {lent_[kListUp - kListUp], lent_[kListUpDisabled - kListUp],
                                                    lent_[kListDown - kListUp], lent_[kListDownDisabled - kListUp]};
  list->SetPieces(pieces, arrows);
  // The flag and list_ are set ahead of CreateList: the new window may take the focus while it is
  // made, and without the flag WM_KILLFOCUS would run DropList and delete the list in
  // mid-creation.
  skipNextFocusLoss_ = true;
  list_ = list;
  if (!list->CreateList(at)) {
    // No window, no list: the images come back and nobody hears of a drop-down.
    list_ = nullptr;
    TakeSlotsBack();
    delete list;
    skipNextFocusLoss_ = false;
    return;
  }
  // Creating the list may have used up the flag, and it is needed again until SetFocus is through.
  skipNextFocusLoss_ = true;
  SetFocus();
  // The list's own activation took the focus and gave it back by now: any later loss closes it
  // (a loss skipped here left the list open over the next page, taking no keys).
  skipNextFocusLoss_ = false;
  Notify(CBN_DROPDOWN);
}

void CBitmapComboBox::CloseDropDown(bool commit) {
  if (list_ == nullptr) return;
  const int old = selection_;
  // Read now, because DropList deletes the list.
  const int chosen = commit ? list_->GetCurSel() : old;
  DropList();
  // CBN_CLOSEUP goes out while GetCurSel still gives the old row. Its handler may change the
  // items, so chosen is checked against the count only afterwards.
  Notify(CBN_CLOSEUP);
  if (commit && chosen != old && chosen >= -1 && chosen < GetCount()) {
    selection_ = chosen;
    if (buddy_ != nullptr) {
      buddy_->SetText(items_.Has(chosen) ? items_.Text(chosen) : CString());
      buddy_->Invalidate(FALSE);
    }
    RepaintNow();
    if (CWnd* parent = GetParent()) parent->UpdateWindow();
    Notify(CBN_SELCHANGE);
  }
}

void CBitmapComboBox::TypeAhead(WCHAR ch) {
  // Setting the same timer id again restarts the second, so letters join up until a pause: b and
  // then e in quick succession look for "be", while after a pause e starts afresh. The caller
  // makes sure that a list is open.
  SetTimer(kTypeAheadTimer, kTypeAheadMs);
  typeAheadTimer_ = kTypeAheadTimer;
  typeAhead_ += ch;
  const int found = items_.FindPrefixNoCase(typeAhead_);
  if (found >= 0) {
    list_->MoveHot(found);
    list_->UpdateWindow();
  }
}

// Keys of the box; false when the key goes on to the parent.
bool CBitmapComboBox::KeyMessage(UINT message, WPARAM key) {
  const bool down = message == WM_KEYDOWN;
  // Only the next key message can match: the closing key's release is swallowed, and anything else
  // clears the memory and is handled as usual.
  if (closingKey_ != 0) {
    const WPARAM closing = closingKey_;
    closingKey_ = 0;
    if (!down && key == closing) return true;
  }
  if (list_ == nullptr) {
    if (key == VK_RETURN || key == VK_SPACE) {
      SetStateImage(down ? kButtonPressed : kButtonFocused);
      RepaintNow();
      // The list opens on the release. Opened on the press, it would meet the release of the same
      // Enter in the open-list branch below and commit at once.
      if (!down) ShowDropDown();
      return true;
    }
    if (down && key == VK_LEFT && buddy_ != nullptr) {
      buddy_->SetFocus();
      return true;
    }
    return false;
  }
  const int count = GetCount();
  const int hot = list_->GetCurSel();
  const int rows = list_->VisibleRows();
  if (down) {
    switch (key) {
      case VK_ESCAPE:
      case VK_BACK:
        // The remote's Back closes the list as Escape does; the key's release belongs to it too.
        CloseDropDown(false);
        closingKey_ = key;
        break;
      case VK_UP:
        if (count > 0 && hot - 1 >= 0) list_->MoveHot(hot - 1);
        break;
      case VK_DOWN:
        if (count > 0 && hot + 1 < count) list_->MoveHot(hot + 1);
        break;
      case VK_PRIOR:
        // Paging stops at the ends: with 20 items and 6 rows, Page Up from row 2 goes to 0 and
        // Page Down from 17 goes to 19.
        if (count > 0) list_->MoveHot(std::max(hot - rows, 0));
        break;
      case VK_NEXT:
        if (count > 0) list_->MoveHot(std::min(hot + rows, count - 1));
        break;
      default: break;
    }
  } else if (key == VK_RETURN) {
    // Enter commits on its release, so nothing of it is left over for the parent; Escape and Back
    // act on the press and need closingKey_.
    CloseDropDown(true);
  }
  return true;
}

bool CBitmapComboBox::InEdit(LPARAM lParam) const {
  const POINT p{static_cast<LONG>(static_cast<float>(GET_X_LPARAM(lParam)) / scaleX_),
                static_cast<LONG>(static_cast<float>(GET_Y_LPARAM(lParam)) / scaleY_)};
  // Right and bottom are outside: at scale 1.5 a field ending at 300 covers client x up to 449.
  return p.x >= editRect_.left && p.x < editRect_.right && p.y >= editRect_.top && p.y < editRect_.bottom;
}

bool CBitmapComboBox::InControl(LPARAM lParam) const {
  const POINT p{static_cast<LONG>(static_cast<float>(GET_X_LPARAM(lParam)) / scaleX_),
                static_cast<LONG>(static_cast<float>(GET_Y_LPARAM(lParam)) / scaleY_)};
  return p.x >= controlRect_.left && p.x < controlRect_.right && p.y >= controlRect_.top && p.y < controlRect_.bottom;
}

LRESULT CBitmapComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without the window check, a null handle would equal the null that GetCapture gives when
  // nothing is captured.
  const bool captured = m_hWnd != nullptr && ::GetCapture() == m_hWnd;
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (!KeyMessage(message, wParam)) {
        if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
      }
      return 0;
    case WM_CHAR:
      if (list_ != nullptr) {
        TypeAhead(static_cast<WCHAR>(wParam));
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kTypeAheadTimer) {
        StopTypeAhead();
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (list_ != nullptr) {
        if (static_cast<SHORT>(HIWORD(wParam)) < 1) list_->ScrollDown();
        else list_->ScrollUp();
        return TRUE;
      }
      break;
    case kPopupListClose:
      if (list_ != nullptr) {
        // Posted, so it waits in the queue while CloseDropDown sends its notifications directly;
        // it goes out even when the choice is unchanged.
        if (CWnd* parent = GetParent()) parent->PostMessage(kComboSelChange, static_cast<WORD>(GetDlgCtrlID()), 0);
        CloseDropDown(true);
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kPopupListId && HIWORD(wParam) == kPopupListScrolled) {
        Notify(kPopupListScrolled);
        return 0;
      }
      if (LOWORD(wParam) == kBuddyId && HIWORD(wParam) == EN_KILLFOCUS) {
        SetFocus();
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (InControl(lParam)) {
        SetFocus();
        SetStateImage(kButtonPressed);
        RepaintNow();
        ::SetCapture(m_hWnd);
      }
      break;
    case WM_MOUSEMOVE:
      if (captured && SetStateImage(InControl(lParam) ? kButtonPressed : kButtonFocused) == 0) {
        if (buddy_ != nullptr) {
          // Only the button changes; its design values serve as client coordinates.
          InvalidateRect(&buttonRect_, FALSE);
          UpdateWindow();
        } else {
          RepaintNow();
        }
      }
      if (buddy_ != nullptr && InEdit(lParam)) buddy_->SetFocus();
      break;
    case WM_LBUTTONUP:
      if (captured) {
        SetStateImage(kButtonFocused);
        RepaintNow();
        ::ReleaseCapture();
        // A release outside the box cancels the press. The capture is already given up, so it does
        // not linger while the list window opens.
        if (InControl(lParam)) ShowDropDown();
      }
      break;
    case WM_SETFOCUS: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      SetStateImage(kButtonFocused);
      Invalidate(FALSE);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      SetStateImage(kButtonNormal);
      Invalidate(FALSE);
      // The first loss after opening is the list's own creation; a later one closes it quietly.
      if (skipNextFocusLoss_) skipNextFocusLoss_ = false;
      else DropList();
      return result;
    }
    case CB_GETDROPPEDSTATE:
      // Asked by whoever routes the remote's keys: an open list takes Back before the page.
      return IsDroppedDown() ? TRUE : FALSE;
    case WM_SHOWWINDOW:
      // A box hidden or disabled takes no keys: its list must not stay open without it.
      if (wParam == 0) CloseDropDown(false);
      break;
    case WM_ENABLE: {
      if (wParam == 0) CloseDropDown(false);
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      SetStateImage(wParam ? kButtonNormal : kButtonDisabled);
      if (buddy_ != nullptr) buddy_->EnableWindow(wParam ? TRUE : FALSE);
      Invalidate(FALSE);
      return result;
    }
    case WM_CREATE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      if (result == -1) return result;
      SetStateImage(kButtonNormal);
      if (reinterpret_cast<LPCREATESTRUCTW>(lParam)->style & CBS_DROPDOWN) CreateBuddy();
      return result;
    }
    case WM_SIZE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      PlaceBuddy();
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      DropList();
      StopTypeAhead();
      Class().Destroyed(&counted_);
      // WM_DESTROY reaches a parent before its children, so the field's window is still there for
      // DestroyBuddy to destroy.
      DestroyBuddy();
      return result;
    }
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
