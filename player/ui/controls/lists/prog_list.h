// The row list with image buttons of the scan, group-name and music pages: rows drawn from state
// images, each ending in three image buttons. Mode 1 rows carry a flag that picks their images
// and may show a logo before the text. The pointer or Up/Down moves the marked row, Left/Right
// the focused cell in it; choosing the first cell makes the marked row the current row.
#pragma once

#include <vector>

#include "player/ui/controls/lists/effect_list.h"

class CProgList : public CEffectList {
  DECLARE_DYNAMIC(CProgList)

 public:
  using LogoList = std::vector<CBitmap*>;
  static constexpr int kStateImages = 27;

  explicit CProgList(int mode);

  int InsertItem(int index, const WCHAR* text) override { return InsertItemEx(index, text, 0); }
  virtual int InsertItemEx(int index, const WCHAR* text, DWORD flag);
  LogoList* SetLogoList(LogoList* logos);
  void SetItemLogo(int row, CBitmap* bitmap);
  int GetMarkedItem() const { return focus_; }
  void SetFocusItem(int cell) { focusedCell_ = cell; }
  int GetFocusItem() const { return focusedCell_; }
  void SetMarkColor(COLORREF colour) { selectedText_ = colour; }
  // A mode-1 row's flag is its check: set, read and cleared for every row.
  void SetRowCheck(int row, bool checked);
  bool GetRowCheck(int row) const;
  void ClearRowChecks();
  // Marks a row as the pointer would (outside the rows: none).
  void SetMarkedItem(int row);

  int GetButtonState() const { return buttonState_; }
  int GetCellWidth(int cell) const { return cellWidths_[cell]; }
  // The cell and row under a point in client pixels.
  void HitTest(POINT p, int* cell, int* row) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT OnKey(UINT message, UINT key, LPARAM lParam) override;
  void OnFontChanged(CFont*) override {}
  void OnDesignSizeChanged() override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  void DrawImage(CDC* dc, CDC* bitmapDc, int slot, int x, int y);
  void BlendImage(CDC* dc, CDC* bitmapDc, CBitmap* bitmap, int x, int y, BYTE alpha);
  void DrawMarkedBand(CDC* dc, CDC* bitmapDc, int top);
  SIZE SlotSize(int slot) const;
  void ChooseRow(int row);

  int cellWidths_[5] = {0, 0, 0, 0, 0};
  int mode_;
  int logoColumnWidth_ = 0;
  LogoList* logos_ = nullptr;
  int buttonState_ = 0;
  int focusedCell_ = -1;
};
