// What the list tests share: a parent window that records notifications and posted keys, a font
// of a given height, solid test bitmaps and printing a control into pixels.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/tests/input_pump.h"

inline void RegisterListParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ListParent";
  RegisterClassExW(&wc);
}

class ListParent : public CWnd {
 public:
  std::vector<UINT> notices;
  std::vector<std::pair<UINT, WPARAM>> keys;
  // Optional: called on each notification, to read the list's state at that moment.
  std::function<void(UINT)> onNotice;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
      notices.push_back(code);
      if (onNotice) onNotice(code);
    }
    if (message == WM_KEYDOWN || message == WM_KEYUP) keys.emplace_back(message, wParam);
    if (message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORSTATIC) {
      ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  size_t Count(UINT code) const {
    size_t n = 0;
    for (UINT c : notices) n += c == code;
    return n;
  }
  void Clear() {
    notices.clear();
    keys.clear();
  }
};

// A font whose LOGFONT height is `height` (negative: character height, as pages give it).
inline std::unique_ptr<CFont> MakeFont(int height) {
  auto font = std::make_unique<CFont>();
  LOGFONTW lf{};
  lf.lfHeight = height;
  const char16_t face[] = u"DejaVu Sans";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  font->CreateFontIndirect(&lf);
  return font;
}

// A bitmap of one colour (COLORREF), w x h, owned by the caller or the control it is given to.
inline CBitmap* SolidBitmap(COLORREF colour, int w = 1, int h = 1) {
  auto* bitmap = new CBitmap;
  const DWORD pixel = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  std::vector<DWORD> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), pixel);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

inline void SendKey(CWnd& window, UINT message, WPARAM key) { window.SendMessage(message, key, 0); }

// The control printed (WM_PRINT) into a w x h bitmap, read back pixel by pixel.
class Printed {
 public:
  Printed(CWnd& control, int w, int h) {
    EXPECT_TRUE(dc_.CreateCompatibleDC(nullptr));
    EXPECT_TRUE(bitmap_.CreateBitmap(w, h, 1, 32, nullptr));
    old_ = dc_.SelectObject(&bitmap_);
    control.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc_.GetSafeHdc()), 0);
  }
  ~Printed() { dc_.SelectObject(old_); }
  COLORREF At(int x, int y) const { return dc_.GetPixel(x, y); }
  HBITMAP Bitmap() const { return static_cast<HBITMAP>(bitmap_.m_hObject); }

 private:
  CDC dc_;
  CBitmap bitmap_;
  CBitmap* old_ = nullptr;
};
