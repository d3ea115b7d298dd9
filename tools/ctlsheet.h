// ctlsheet's drawing surface: each family of controls draws its sheet through this, one source
// file per family (tools/ctlsheet_*.cpp), listed in ctlsheet.cpp's table.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"

class CCommonControl;
class CResHolder;

// The page colour behind every cell.
constexpr COLORREF kSheetPage = 0x00402010;

// The parent the sheet's controls are created on; answers colour requests transparent.
class SheetParent : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// An owned CBitmap over a loaded image (nullptr stays nullptr), as controls take them.
CBitmap* SheetBitmap(HBITMAP bitmap);

// One PNG: cells placed left to right, rows top to bottom.
class Sheet {
 public:
  Sheet(int w, int h);
  ~Sheet();
  // Prints a created control into the next cell, over the page as a page captures it.
  void Put(CCommonControl& control, int w, int h);
  // Prints any created window (WM_PRINT) into the next cell; its caret shows as on screen.
  void PutWindow(CWnd& window, int w, int h);
  // Prints a window and then each visible child at its place (boxes, whose children WM_PRINT
  // leaves out).
  void PutWithChildren(CWnd& window, int w, int h);
  // Copies what a window painted on its surface into the next cell (windows that do not print).
  void PutPixels(CWnd& window, int w, int h);
  // Copies an area of the composed screen (layered windows over what lies behind them).
  void PutScreen(const RECT& screenArea);
  // Puts a bitmap, stretched to w x h, into the next cell.
  void PutBitmap(HBITMAP bitmap, int w, int h);
  void NewRow();
  bool Save(const std::string& path);
  CDC& Dc() { return dc_; }

 private:
  CDC dc_;
  CBitmap bitmap_;
  CBitmap* old_ = nullptr;
  int x_ = 10, y_ = 10, rowHeight_ = 0, width_;
};

// What a family's drawing gets: the skin of one language, the parent window, the scale and the
// layout font of the controls' page.
struct SheetContext {
  CResHolder& holder;
  SheetParent& parent;
  float scale;
  CFont& font;
  int px(int design) const { return static_cast<int>(static_cast<float>(design) * scale); }
};

// The families: each draws its sheet (its size its own); main saves it.
std::unique_ptr<Sheet> DrawBasicSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawListsSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawComboSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawGuideSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawTreeSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawMenusSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawCalendarSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawBarsSheet(const SheetContext& context);
std::unique_ptr<Sheet> DrawBoxesSheet(const SheetContext& context);

// --epg: the guide grid over the guide the device layer collects from a multiplex made for now,
// walked by a key script, one PNG per step in `out`; 0 when every step was written.
int WalkEpg(const std::string& out, CResHolder& holder, CFont& font);
