/*
 * Draws a button from four bitmaps and lights it under the pointer by driving the button's own
 * pushed state. The first mouse move requests a leave message and sets that state; the leave
 * message clears it and lets the next move start again. DrawItem then picks a bitmap from the
 * item's state and the kind of redraw, with the normal one standing in for a missing look.
 */
#include "player/ui/controls/basic/button_ex.h"

#include <cstdlib>

#include "platform/gdi/gdi.h"

namespace {

bool Loaded(const CBitmap& bitmap) { return bitmap.m_hObject != nullptr; }

// Null keeps the present bitmap, so a caller can replace only some looks. The handle must differ
// from the one already held, which is deleted first.
void Take(CBitmap& bitmap, HBITMAP handle) {
  if (handle == nullptr) return;
  bitmap.DeleteObject();
  bitmap.Attach(handle);
}

}  // namespace

void CButtonEx::SetBitmaps(HBITMAP normal, HBITMAP pushed, HBITMAP hot, HBITMAP disabled) {
  // Each look needs its own handle, because each member owns what it takes.
  Take(normalBitmap_, normal);
  Take(pushedBitmap_, pushed);
  Take(hotBitmap_, hot);
  Take(disabledBitmap_, disabled);
}

BOOL CButtonEx::LoadBitmaps(const WCHAR* normal, const WCHAR* pushed, const WCHAR* hot, const WCHAR* disabled) {
  const WCHAR* paths[4] = {normal, pushed, hot, disabled};
  CBitmap* targets[4] = {&normalBitmap_, &pushedBitmap_, &hotBitmap_, &disabledBitmap_};
  for (int i = 0; i < 4; ++i) {
    if (paths[i] == nullptr) continue;
    HANDLE loaded = ::LoadImageW(nullptr, paths[i], IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (loaded == nullptr) return FALSE;
    Take(*targets[i], static_cast<HBITMAP>(loaded));
  }
  return TRUE;
}

CBitmap& CButtonEx::GetBitmap(int which) {
  switch (which) {
    case kPushed: return pushedBitmap_;
    case kHot: return hotBitmap_;
    case kDisabled: return disabledBitmap_;
    default: return normalBitmap_;
  }
}

void CButtonEx::DrawItem(LPDRAWITEMSTRUCT item) {
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  const bool focus = (item->itemState & ODS_FOCUS) != 0;
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  // Hovering sets the pushed state without the focus, which gives the hot look; a press normally
  // brings the focus too, and both together give the pushed look.
  CBitmap* chosen = &normalBitmap_;
  if (disabled && Loaded(disabledBitmap_)) {
    chosen = &disabledBitmap_;
  } else if (item->itemAction == ODA_SELECT || item->itemAction == ODA_FOCUS) {
    // A focus change draws as a state change does: a button the focus leaves while the pointer
    // is elsewhere goes back to normal instead of staying lit.
    chosen = selected && focus ? &pushedBitmap_ : selected || focus ? &hotBitmap_ : &normalBitmap_;
  } else if (selected || focus) {
    chosen = &hotBitmap_;
  } else if (disabled) {
    chosen = &disabledBitmap_;
  }
  if (!Loaded(*chosen)) chosen = &normalBitmap_;
  if (!Loaded(*chosen)) return;
  BITMAP info{};
  chosen->GetBitmap(&info);
  CDC* dc = CDC::FromHandle(item->hDC);
  CDC source;
  if (!source.CreateCompatibleDC(dc)) return;
  CBitmap* old = source.SelectObject(chosen);
  // The default mode combines dropped pixels when shrinking, which would darken the artwork.
  dc->SetStretchBltMode(COLORONCOLOR);
  dc->StretchBlt(0, 0, item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top, &source, 0, 0,
                 info.bmWidth, std::abs(info.bmHeight), SRCCOPY);
  source.SelectObject(old);
}

LRESULT CButtonEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CButton::WindowProc(message, wParam, lParam);
      // As the bars have always done: the button class as a whole stops making double clicks.
      ::SetClassLongPtrW(m_hWnd, GCL_STYLE,
                         static_cast<LONG_PTR>(::GetClassLongPtrW(m_hWnd, GCL_STYLE) & ~static_cast<ULONG_PTR>(CS_DBLCLKS)));
      return result;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since DrawItem stretches a bitmap over the whole button
      // and erasing first would flicker.
      return TRUE;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        // If the request fails, tracking_ stays false and the next move tries again.
        if (::TrackMouseEvent(&track)) tracking_ = true;
        SetState(TRUE);
      }
      break;
    case WM_MOUSELEAVE:
      if (::GetFocus() == m_hWnd) {
        if (CWnd* parent = GetParent()) parent->SetFocus();
      }
      SetState(FALSE);
      // A leave request ends once its message is delivered, so the next move has to make a new
      // one.
      tracking_ = false;
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
      // Returning here keeps keys such as Space from pressing the button; the parent gets them
      // instead.
      return 0;
    default:
      break;
  }
  return CButton::WindowProc(message, wParam, lParam);
}
