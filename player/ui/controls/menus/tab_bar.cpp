// The tab bar: scale from the design rectangle, painting through a back buffer, clicks hit-tested
// in design units.
#include "player/ui/controls/menus/tab_bar.h"

#include <memory>

#include "platform/mfc/ui/cpaintdc.h"

// Keeps a native tab control's items in design units and maps them to the real window through two
// scale factors. WindowProc drives everything: creation and resizing refresh the scale, painting
// applies it as a world transform on an off-screen bitmap, and a click is divided by it before hit
// testing. SetDesignRect should come before the window is created, since tab size and scale derive
// from it. SetBackground supplies a copied picture that lies under the tabs and shows again
// through the selected one.
IMPLEMENT_DYNAMIC(CTabBar, CTabCtrl)

namespace {

// Light on the left and top with dark on the right makes the selected tab look raised; the grey is
// the veil laid over the others.
constexpr COLORREF kLightBar = RGB(255, 255, 100);
constexpr COLORREF kDarkBar = RGB(125, 125, 50);
constexpr COLORREF kGreyLayer = RGB(150, 150, 150);

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

CTabBar::CTabBar(CResHolder*) {}

// Both objects belong to the bar: the bitmap comes from SetBackground, the font from WM_CREATE.
// Either may still be null, which delete accepts.
CTabBar::~CTabBar() {
  delete background_;
  delete font_;
}

// A tab is a quarter of the design width, so 800 by 60 gives tabs of 200 by 60. The size is just
// stored here and reaches the control on WM_CREATE or WM_SIZE.
void CTabBar::SetDesignRect(const RECT& rect) {
  designRect_ = rect;
  tabSize_ = SIZE{Width(rect) / 4, Height(rect)};
}

// Copies the pixels under rect out of dc, so the caller's context is not needed afterwards. An
// existing picture stays unless force points to a non-zero value.
void CTabBar::SetBackground(CDC* dc, const RECT* rect, const int* force) {
  if (dc == nullptr || rect == nullptr) return;
  if (background_ != nullptr && (force == nullptr || *force == 0)) return;
  auto image = std::make_unique<CBitmap>();
  CDC copy;
  if (!copy.CreateCompatibleDC(dc) || !image->CreateCompatibleBitmap(dc, Width(*rect), Height(*rect))) return;
  CBitmap* initial = copy.SelectObject(image.get());
  copy.BitBlt(0, 0, Width(*rect), Height(*rect), dc, rect->left, rect->top, SRCCOPY);
  // A bitmap can be selected into only one context at a time, so it has to leave this one before
  // painting can use it. The old picture is deleted only now, so a failed copy above keeps it.
  copy.SelectObject(initial);
  delete background_;
  background_ = image.release();
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTabBar::TakeScale(int cx, int cy) {
  // A bar without its design rectangle keeps its scale rather than dividing by zero.
  if (Width(designRect_) > 0) scaleX_ = static_cast<double>(cx) / Width(designRect_);
  if (Height(designRect_) > 0) scaleY_ = static_cast<double>(cy) / Height(designRect_);
}

LRESULT CTabBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CTabCtrl::WindowProc(message, wParam, lParam);
      if (result == -1) return result;
      RECT client;
      GetClientRect(&client);
      // The base class has to create the control first; before that there is no client area to
      // measure and nothing to take the item size.
      TakeScale(client.right, client.bottom);
      SetItemSize(CSize(tabSize_.cx, tabSize_.cy));
      if (font_ == nullptr) {
        font_ = new CFont;
        // The size is in tenths of a point, so this is 16 points in design units; the world
        // transform scales it with the rest.
        font_->CreatePointFont(160, u"Segoe UI");
      }
      return result;
    }
    case WM_SIZE: {
      const int cx = LOWORD(lParam), cy = HIWORD(lParam);
      TakeScale(cx, cy);
      clientSize_ = SIZE{cx, cy};
      SetItemSize(CSize(tabSize_.cx, tabSize_.cy));
      HideArrows();
      return 0;
    }
    case TCM_INSERTITEMW:
    case TCM_SETITEMW: {
      const LRESULT result = CTabCtrl::WindowProc(message, wParam, lParam);
      // Adding or changing a tab can make the control bring up its scroll arrows again, so they
      // are hidden after each such message.
      HideArrows();
      return result;
    }
    case WM_ERASEBKGND:
      // Claims the erase as done; the buffer brings its own background, and erasing first would
      // flicker.
      return TRUE;
    case WM_PAINT: {
      CPaintDC paint(this);
      PaintInto(&paint, paint.m_ps.rcPaint);
      return 0;
    }
    case WM_PRINT: {
      CDC* target = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
      RECT client;
      GetClientRect(&client);
      PaintInto(target, client);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      TCHITTESTINFO hit{};
      // The control knows its tabs in design units. At a scale of 0.5 a click at x = 150 becomes
      // 300, which falls on the second tab when tabs are 200 wide.
      hit.pt = POINT{static_cast<LONG>(GET_X_LPARAM(lParam) / scaleX_), static_cast<LONG>(GET_Y_LPARAM(lParam) / scaleY_)};
      const int index = HitTest(&hit);
      if (index >= 0) {
        SetCurSel(index);
        // SetCurSel does not send TCN_SELCHANGE itself, so it is sent by hand. This happens even
        // if the clicked tab was already selected.
        NMHDR header{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), TCN_SELCHANGE};
        SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
      }
      return 0;  // the control itself never sees the press
    }
    case WM_NOTIFY: {
      // The bar tells its own window; the page acts on it in the main window's WM_NOTIFY.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only this bar's own selection change is passed to the parent, whose result is returned;
      // other notifications go to the base class.
      if (header != nullptr && header->hwndFrom == m_hWnd && header->code == TCN_SELCHANGE) {
        if (CWnd* parent = GetParent()) return parent->SendMessage(WM_NOTIFY, wParam, lParam);
        return 0;
      }
      break;
    }
  }
  return CTabCtrl::WindowProc(message, wParam, lParam);
}

void CTabBar::HideArrows() {
  // The tabs live in design units, so a window smaller than the design overflows them: the
  // control's scroll arrows would cover the last tab.
  if (HWND arrows = ::FindWindowExW(m_hWnd, nullptr, UPDOWN_CLASS, nullptr)) ::ShowWindow(arrows, SW_HIDE);
}

void CTabBar::PaintInto(CDC* target, const RECT& area) {
  // Painting may come before the first WM_SIZE has filled in clientSize_, so it is read from the
  // window then.
  if (clientSize_.cx == 0 && clientSize_.cy == 0) {
    RECT client;
    GetClientRect(&client);
    clientSize_ = SIZE{client.right, client.bottom};
  }
  if (clientSize_.cx <= 0 || clientSize_.cy <= 0) return;
  CDC back;
  CDC bitmapDc;
  CBitmap buffer;
  if (!back.CreateCompatibleDC(target) || !bitmapDc.CreateCompatibleDC(target) ||
      !buffer.CreateCompatibleBitmap(target, clientSize_.cx, clientSize_.cy)) {
    return;
  }
  CBitmap* backInitial = back.SelectObject(&buffer);
  CBitmap* bitmapInitial = bitmapDc.GetCurrentBitmap();  // selected back at the end, so the buffer can go
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_TAB;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID());
  item.hwndItem = m_hWnd;
  item.hDC = back.GetSafeHdc();
  item.itemAction = ODA_DRAWENTIRE;

  // SetWorldTransform works only in advanced graphics mode. From here on drawing into the buffer
  // is in design units, although the buffer itself has the size of the client area in pixels.
  back.SetGraphicsMode(GM_ADVANCED);
  const XFORM scale{static_cast<float>(scaleX_), 0.0f, 0.0f, static_cast<float>(scaleY_), 0.0f, 0.0f};
  back.SetWorldTransform(&scale);
  back.SetStretchBltMode(HALFTONE);
  if (background_ != nullptr) {
    BITMAP info{};
    background_->GetBitmap(&info);
    bitmapDc.SelectObject(background_);
    back.BitBlt(0, 0, info.bmWidth, info.bmHeight, &bitmapDc, 0, 0, SRCCOPY);
    bitmapDc.SelectObject(bitmapInitial);
  } else {
    const RECT whole{0, 0, Width(designRect_) > 0 ? Width(designRect_) : clientSize_.cx,
                     Height(designRect_) > 0 ? Height(designRect_) : clientSize_.cy};
    back.FillSolidRect(&whole, RGB(255, 255, 255));
  }
  RECT panel{0, 0, clientSize_.cx, clientSize_.cy};
  RECT display = panel;
  AdjustRect(FALSE, &display);
  panel.top = display.top - 2;
  item.rcItem = panel;
  DrawPanel(&item);

  const int count = GetItemCount();
  if (count > 0) {
    const int selected = GetCurSel();
    // Unselected tabs go from right to left because DrawTabFrame reaches two units to the left of
    // its tab; the left neighbour is painted afterwards and has the last word there. The selected
    // tab comes last so that its taller shape lies on top.
    for (int i = count - 1; i >= 0; --i) {
      if (i == selected) continue;
      GetItemRect(i, &item.rcItem);
      item.rcItem.bottom -= 2;
      item.itemID = static_cast<UINT>(i);
      item.itemState = 0;
      DrawItem(&item);
      DrawTabFrame(&item);
    }
    if (selected >= 0) {
      GetItemRect(selected, &item.rcItem);
      item.rcItem.top -= 2;
      item.itemID = static_cast<UINT>(selected);
      item.itemState = ODS_SELECTED;
      DrawItem(&item);
      DrawTabFrame(&item);
    }
  }
  // The buffer must leave this context before bitmapDc can select it. That one has no transform,
  // so the already scaled pixels are copied one to one, and just for the area asked for.
  back.SelectObject(backInitial);
  if (count > 0) {
    bitmapDc.SelectObject(&buffer);
    target->BitBlt(area.left, area.top, Width(area), Height(area), &bitmapDc, area.left, area.top, SRCCOPY);
  }
  bitmapDc.SelectObject(bitmapInitial);
}

void CTabBar::DrawItem(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  const bool selected = static_cast<int>(item->itemID) == GetCurSel();
  RECT r = item->rcItem;
  if (selected) {
    r.bottom -= 1;
  } else {
    // Gives back the 2 that PaintInto took off, so the veil fills the tab's full height while the
    // frame, which uses the passed rectangle, stops 2 short.
    r.bottom += 2;
  }
  CDC source;
  source.CreateCompatibleDC(dc);
  if (selected) {
    // The selected tab opens onto the page: the background under the tab itself shows through.
    if (background_ != nullptr) {
      CBitmap* initial = source.SelectObject(background_);
      dc->BitBlt(r.left, r.top, Width(r), Height(r), &source, r.left, r.top, SRCCOPY);
      source.SelectObject(initial);
    }
  } else if (Width(r) > 0 && Height(r) > 0) {
    CBitmap layer;
    // Made compatible with dc, not source: a fresh memory context is monochrome and could not hold
    // the grey.
    layer.CreateCompatibleBitmap(dc, 1, 1);
    CBitmap* initial = source.SelectObject(&layer);
    source.SetPixel(0, 0, kGreyLayer);
    // A constant alpha of 150 out of 255 covers the background by about 59 percent; the single
    // grey pixel is stretched over the whole tab.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 150, 0};
    dc->AlphaBlend(r.left, r.top, Width(r), Height(r), &source, 0, 0, 1, 1, blend);
    source.SelectObject(initial);
  }
  // Holds 99 characters and the terminator. It starts out zeroed, so an item whose text can't be
  // read draws as empty.
  WCHAR text[100] = {};
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = text;
  tab.cchTextMax = 100;
  GetItem(static_cast<int>(item->itemID), &tab);
  RECT textRect = r;
  textRect.left += 3;
  textRect.top += selected ? 4 : 3;
  CFont* previous = font_ != nullptr ? dc->SelectObject(font_) : nullptr;
  const int mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF color = dc->SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  dc->DrawText(text, -1, &textRect, DT_CENTER | DT_NOPREFIX);
  dc->SetTextColor(color);
  dc->SetBkMode(mode);
  if (previous != nullptr) dc->SelectObject(previous);
}

// Works on the rectangle PaintInto prepared: the selected one was raised by 2 and gets 1 more at
// the bottom here, while the others get only dark separators on either side.
void CTabBar::DrawTabFrame(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  RECT r = item->rcItem;
  if (item->itemState & ODS_SELECTED) {
    r.bottom += 1;
    dc->FillSolidRect(r.left, r.top, 2, Height(r), kLightBar);
    dc->FillSolidRect(r.left, r.top, Width(r), 1, kLightBar);
    dc->FillSolidRect(r.right - 2, r.top, 2, Height(r), kDarkBar);
  } else {
    dc->FillSolidRect(r.left - 2, r.top, 2, Height(r), kDarkBar);
    dc->FillSolidRect(r.right - 2, r.top, 2, Height(r), kDarkBar);
  }
}
