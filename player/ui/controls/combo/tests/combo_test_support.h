// What the combo tests share: a parent that records what controls tell it, and plain images.
#pragma once

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

struct Told {
  UINT message;
  WORD id;
  WORD code;
};

// Records WM_COMMAND (sent), 1125 and keys (posted) and answers colour requests.
class RecordingParent : public CWnd {
 public:
  std::vector<Told> told;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message == 1125 || message == WM_KEYDOWN || message == WM_KEYUP) {
      told.push_back(Told{message, LOWORD(wParam), HIWORD(wParam)});
    }
    if (message == WM_CTLCOLORLISTBOX) SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int Count(UINT message, WORD code = 0xFFFF) const {
    int n = 0;
    for (const Told& t : told) n += t.message == message && (code == 0xFFFF || t.code == code);
    return n;
  }
};

inline void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ComboParent";
  RegisterClassExW(&wc);
}

// A plain image of one colour (BGRA).
inline CBitmap* Image(int w, int h, DWORD color) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h), color);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

// The list's rows are as tall as the row image.
inline constexpr int kRowImageHeight = 64;

// Button looks 64 x 64, list arrows 30 x 40, row pieces of kRowImageHeight, the text bar.
inline void FillComboSlots(CBitmapComboBox& combo) {
  constexpr DWORD kButton[4] = {0xFF404040u, 0xFF202020u, 0xFF0060F0u, 0xFF909090u};
  for (int i = 0; i < 4; ++i) combo.SetStateBitmap(i, Image(64, 64, kButton[i]));
  for (int i = 4; i < 8; ++i) combo.SetStateBitmap(i, Image(30, 40, 0xFF808080u));
  for (int i = 8; i < 14; ++i) {
    combo.SetStateBitmap(i, Image(i < 10 || i >= 12 ? 24 : 8, kRowImageHeight, i % 2 ? 0xFFFFFFFFu : 0xFFD5DCE6u));
  }
  combo.SetStateBitmap(14, Image(24, 64, 0xFFE0E0E0u));
  combo.SetStateBitmap(15, Image(8, 64, 0xFFE0E0E0u));
  combo.SetStateBitmap(16, Image(24, 64, 0xFFE0E0E0u));
}
