// The sheet surface shared by ctlsheet's families.
#include <algorithm>

#include "platform/mfc/ui/cpaintdc.h"
#include "platform/user/caret.h"
#include "platform/user/screen.h"
#include "player/ui/controls/common_control.h"
#include "tools/ctlsheet.h"

LRESULT SheetParent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The seven WM_CTLCOLOR messages are consecutive numbers, so one range test covers them. wParam
  // is the child's DC; transparent mode keeps its text from painting a background box.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

CBitmap* SheetBitmap(HBITMAP bitmap) {
  // Null in gives null out. Otherwise the caller gets a heap-allocated wrapper with the handle
  // attached.
  if (bitmap == nullptr) return nullptr;
  auto* b = new CBitmap;
  b->Attach(bitmap);
  return b;
}

Sheet::Sheet(int w, int h) : width_(w) {
  dc_.CreateCompatibleDC(nullptr);
  bitmap_.CreateBitmap(w, h, 1, 32, nullptr);
  old_ = dc_.SelectObject(&bitmap_);
  dc_.FillSolidRect(0, 0, w, h, kSheetPage);
}

// The bitmap must leave the DC before either is destroyed, as GDI won't delete a selected bitmap.
Sheet::~Sheet() { dc_.SelectObject(old_); }

void Sheet::Put(CCommonControl& control, int w, int h) {
  CDC page;
  CBitmap pageBitmap;
  page.CreateCompatibleDC(nullptr);
  // The background is made in the control's design units, not in the w x h pixels of the cell.
  const SIZE design = control.GetDesignSize();
  pageBitmap.CreateBitmap(design.cx, design.cy, 1, 32, nullptr);
  CBitmap* oldPage = page.SelectObject(&pageBitmap);
  page.FillSolidRect(0, 0, design.cx, design.cy, kSheetPage);
  const POINT at{0, 0};
  control.CaptureBackground(&page, &at);
  page.SelectObject(oldPage);
  PutWindow(control, w, h);
}

void Sheet::PutWindow(CWnd& window, int w, int h) {
  // With width_ 900 and cells 300 wide, cells start at 10 and 318; the next would end at 626 + 300
  // = 926, past 890, so it wraps. The sheet itself never grows.
  if (x_ + w > width_ - 10) NewRow();
  CDC cell;
  CBitmap cellBitmap;
  cell.CreateCompatibleDC(nullptr);
  cellBitmap.CreateBitmap(w, h, 1, 32, nullptr);
  CBitmap* oldCell = cell.SelectObject(&cellBitmap);
  cell.FillSolidRect(0, 0, w, h, kSheetPage);
  window.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(cell.GetSafeHdc()), 0);
  GUITHREADINFO caret{};
  caret.cbSize = sizeof caret;
  // The caret isn't part of the window's own painting, so it is added by inverting its rectangle:
  // white 0xFFFFFF becomes black. Thread 0 asks for the foreground thread.
  if (GetGUIThreadInfo(0, &caret) && caret.hwndCaret == window.m_hWnd && (caret.flags & GUI_CARETBLINKING)) {
    const RECT& r = caret.rcCaret;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(h, r.bottom); ++y) {
      for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(w, r.right); ++x) {
        cell.SetPixel(x, y, cell.GetPixel(x, y) ^ 0x00FFFFFFu);
      }
    }
  }
  dc_.BitBlt(x_, y_, w, h, &cell, 0, 0, SRCCOPY);
  cell.SelectObject(oldCell);
  x_ += w + 8;
  rowHeight_ = std::max(rowHeight_, h);
}

void Sheet::PutWithChildren(CWnd& window, int w, int h) {
  if (x_ + w > width_ - 10) NewRow();
  CDC cell;
  CBitmap cellBitmap;
  cell.CreateCompatibleDC(nullptr);
  cellBitmap.CreateBitmap(w, h, 1, 32, nullptr);
  CBitmap* oldCell = cell.SelectObject(&cellBitmap);
  cell.FillSolidRect(0, 0, w, h, kSheetPage);
  window.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(cell.GetSafeHdc()), 0);
  for (HWND child = ::GetWindow(window.m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Tests the child's own style bit; IsWindowVisible would also fail when a parent is hidden.
    if (!(::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r;
    ::GetWindowRect(child, &r);
    window.ScreenToClient(&r);
    const int cw = r.right - r.left, ch = r.bottom - r.top;
    if (cw <= 0 || ch <= 0) continue;
    // Each child paints from its own 0,0, so it gets a separate bitmap that is then copied to its
    // place in the cell.
    CDC part;
    CBitmap partBitmap;
    part.CreateCompatibleDC(nullptr);
    partBitmap.CreateBitmap(cw, ch, 1, 32, nullptr);
    CBitmap* oldPart = part.SelectObject(&partBitmap);
    ::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(part.GetSafeHdc()), 0);
    cell.BitBlt(r.left, r.top, cw, ch, &part, 0, 0, SRCCOPY);
    part.SelectObject(oldPart);
  }
  dc_.BitBlt(x_, y_, w, h, &cell, 0, 0, SRCCOPY);
  cell.SelectObject(oldCell);
  x_ += w + 8;
  rowHeight_ = std::max(rowHeight_, h);
}

void Sheet::PutPixels(CWnd& window, int w, int h) {
  if (x_ + w > width_ - 10) NewRow();
  // Copies what the window already shows and asks for no repaint, so it must have been painted
  // before.
  CClientDC painted(&window);
  dc_.BitBlt(x_, y_, w, h, &painted, 0, 0, SRCCOPY);
  x_ += w + 8;
  rowHeight_ = std::max(rowHeight_, h);
}

void Sheet::PutScreen(const RECT& area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (x_ + w > width_ - 10) NewRow();
  // Both calls must precede the copy, which takes whatever pixels the screen holds at that moment.
  PaintPending();
  ComposeScreen();
  HDC screen = ::GetDC(nullptr);
  ::BitBlt(dc_.GetSafeHdc(), x_, y_, w, h, screen, area.left, area.top, SRCCOPY);
  ::ReleaseDC(nullptr, screen);
  x_ += w + 8;
  rowHeight_ = std::max(rowHeight_, h);
}

void Sheet::PutBitmap(HBITMAP bitmap, int w, int h) {
  if (x_ + w > width_ - 10) NewRow();
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  CDC source;
  source.CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source.GetSafeHdc(), bitmap);
  // HALFTONE averages source pixels when shrinking, and has to be set before the stretch.
  dc_.SetStretchBltMode(HALFTONE);
  dc_.StretchBlt(x_, y_, w, h, &source, 0, 0, info.bmWidth, std::abs(info.bmHeight), SRCCOPY);
  SelectObject(source.GetSafeHdc(), old);
  x_ += w + 8;
  rowHeight_ = std::max(rowHeight_, h);
}

void Sheet::NewRow() {
  x_ = 10;
  // The tallest cell sets the step: a row at y 10 with a 300-high cell puts the next at 320. An
  // empty row still adds 10.
  y_ += rowHeight_ + 10;
  rowHeight_ = 0;
}

bool Sheet::Save(const std::string& path) {
  return GdiSavePng(static_cast<HBITMAP>(bitmap_.m_hObject), path, false);
}
