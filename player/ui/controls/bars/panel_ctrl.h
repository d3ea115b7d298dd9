// A floating option panel: a title band and up to ten rows, each a label, a left arrow, the
// current choice in a rounded box and a right arrow. The pointer or the arrow keys step through
// a row's choices; each step the user makes is posted to the parent. A light sheen sweeps over a
// dotted grey ramp behind the rows.
#pragma once

#include <array>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/ui/controls/common_control.h"

class CPanelCtrl : public CCommonControl {
  DECLARE_DYNAMIC(CPanelCtrl)

 public:
  static constexpr int kMaxRows = 10;
  // Posted to the parent on every step the user makes: wParam row | choice << 16.
  static constexpr UINT kChoiceMessage = 1567;
  static constexpr UINT_PTR kSheenTimerId = 1;
  static constexpr UINT kSheenPeriodMs = 100;

  CPanelCtrl();

  // With no class name the panel's own class "Panel Window" is used (registered when missing).
  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr) override;

  void SetTitle(const CString& text) { title_ = text; }
  int AddItem(const CString& name);
  int SetItemName(int row, const CString& text);
  int AddItemValue(int row, const CString& text);
  int SetItemValue(int row, int choice, const CString& text);
  int SetCurrentValue(int row, int choice);
  int GetCurrentValue(int row) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  COLORREF textColor = RGB(50, 50, 0);
  COLORREF selectedTextColor = RGB(255, 90, 0);
  COLORREF backgroundColor = RGB(0, 0, 0);

  int ItemCount() const { return itemCount_; }
  int HoverArrow() const { return hoverArrow_; }
  int SelectedRow() const { return selectedRow_; }
  int SheenOffset() const { return sheenOffset_; }
  // Arrow rectangles of the last drawing, design units.
  RECT LeftArrowRect(int row) const { return leftArrowRects_.at(static_cast<size_t>(row)); }
  RECT RightArrowRect(int row) const { return rightArrowRects_.at(static_cast<size_t>(row)); }

 protected:
  virtual bool HandleKey(UINT message, UINT key);

  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;

  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnDestroy();

 private:
  bool RowValid(int row) const { return row >= 0 && row < itemCount_; }
  int LastChoice(int row) const { return static_cast<int>(itemValues_[static_cast<size_t>(row)].size()) - 1; }
  void Step(int row, int delta);
  void DrawBackground(CDC* dc, const RECT& r);
  void DrawArrow(CDC* dc, CDC* imageDc, CBitmap* bitmap, int x, int y, int side);

  int itemCount_ = 0;
  CString title_;
  std::vector<CString> itemNames_;
  std::array<std::vector<CString>, kMaxRows> itemValues_;
  std::vector<int> currentValues_;
  std::vector<RECT> leftArrowRects_;
  std::vector<RECT> rightArrowRects_;
  int hoverArrow_ = -1;
  int selectedRow_ = -1;
  int sheenOffset_ = 0;
  UINT_PTR timer_ = 0;
  SIZE leftArrowSize_{};
  SIZE rightArrowSize_{};
  CBitmap* leftActiveBitmap_ = nullptr;
  CBitmap* rightActiveBitmap_ = nullptr;

  DECLARE_MESSAGE_MAP()
};
