// The pages' owner-drawn context menu: every item (text, separator, sub-menu) drawn with a grey
// gradient strip at the left, a check-mark image, a grey highlight and a line for separators.
// The page answers WM_MEASUREITEM (through the item data, which is this object) and
// WM_DRAWITEM (through the menu handle) by calling MeasureMenuItem and DrawMenuItem.
#pragma once

#include <list>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cmenu.h"
#include "platform/mfc/ui/gdi_object.h"

class CDC;

class CVylPopupMenu : public CMenu {
  DECLARE_DYNAMIC(CVylPopupMenu)

 public:
  static constexpr UINT kSeparatorId = 8192;

  explicit CVylPopupMenu(CBitmap* checkBitmap);
  ~CVylPopupMenu() override;

  BOOL AppendItem(UINT flags, UINT id, LPCWSTR text, CDC* dc);
  BOOL AppendSubMenu(UINT flags, HMENU subMenu, LPCWSTR text, CDC* dc);
  BOOL AppendSeparator();
  void GetItemText(UINT id, CString& text) const;
  void SetItemBitmaps(UINT id, UINT ignored, CBitmap* imageB, CBitmap* imageA);
  CBitmap* GetItemBitmap(UINT id, BOOL first) const;
  CBitmap* SetCheckBitmap(CBitmap* image);
  CBitmap* GetCheckBitmap() const { return checkBitmap_; }
  int GetWidestText() const { return widestText_; }

  void MeasureMenuItem(LPMEASUREITEMSTRUCT measure) const;
  void DrawMenuItem(LPDRAWITEMSTRUCT draw) const;

 private:
  struct Item {
    UINT id;
    CString text;
    CBitmap* first = nullptr;
    CBitmap* second = nullptr;
  };

  void Measure(LPCWSTR text, CDC* dc);
  BOOL AppendAndMark(UINT flags, UINT_PTR id, LPCWSTR text);

  std::list<CMenu*> subMenus_;
  std::vector<Item> items_;
  CBrush selectionBrush_;
  CPen separatorPen_;
  CBitmap* checkBitmap_;
  int widestText_ = 0;
};
