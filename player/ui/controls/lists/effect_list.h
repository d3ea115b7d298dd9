// The owner-drawn list of the skinned pages: rows of texts in columns, an optional header, rows
// in alternating colours and a highlighted current row that follows the pointer and Up/Down.
// Activity reaches the parent as list-view style WM_NOTIFY; unused keys are posted on to it.
#pragma once

#include <vector>

#include "player/ui/controls/common_control.h"

// One row: the caller's value, a text per column and two image indexes the derived lists use.
struct EffectListRow {
  DWORD_PTR data = 0;
  std::vector<CString> texts;
  int image = 0;
  int secondImage = 0;
};

class CEffectList : public CCommonControl {
  DECLARE_DYNAMIC(CEffectList)

 public:
  // Nonzero when the row holding the first value goes before the one holding the second.
  using CompareFunction = int (*)(DWORD_PTR, DWORD_PTR);

  explicit CEffectList(bool useSnapshot);
  ~CEffectList() override;

  // The class name is ignored: every list is an "EffectListEx" window.
  BOOL Create(LPCWSTR className, LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;

  BOOL SetColumnCount(int count);
  void SetColumn(int column, const WCHAR* caption, int width);
  // Puts a column at a display position (position 0 is the text an icon list shows).
  void SetColumnOrder(int position, int column);
  int GetColumnCount() const { return static_cast<int>(captions_.size()); }
  // Where a row's cell at display `position` draws its text across, in design units (left and
  // right; top and bottom 0); all zero when the column lies past the list's width.
  RECT CellSpan(int position) const;
  virtual int DeleteItem(int index);
  virtual int InsertItem(int index, const WCHAR* text);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  // Out-of-range rows or columns write nothing and read as empty text or 0.
  void SetItemText(int row, int column, const WCHAR* text);
  CString GetItemText(int row, int column) const;
  void SetItemData(int row, DWORD_PTR value);
  DWORD_PTR GetItemData(int row) const;
  int GetCurSel() const { return current_; }
  void SetCurSel(int index) { current_ = index; }
  int GetTopIndex() const { return top_; }
  int GetFocusRow() const { return focus_; }
  int GetVisibleRows() const { return visibleRows_; }
  int GetRowPitch() const { return pitch_; }
  int GetRowHeight() const { return rowHeight_; }
  void EnsureVisible(int index);
  virtual int Scroll(int rows);
  void SortItems(CompareFunction compare, int hint);
  void SortByColumn(int column, int hint);
  void ShowHeader(bool show) { headerShown_ = show; }
  void SetColor(int index, COLORREF colour);
  void SetHeaderTextColor(COLORREF colour) { headerText_ = colour; }
  void SetTextColor(COLORREF colour) { rowText_ = colour; }
  void SetBkColor(COLORREF colour) { bkColor_ = colour; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  static int LiveWindowCount();

 protected:
  virtual LRESULT OnKey(UINT message, UINT key, LPARAM lParam);
  virtual void OnBeforeSort(int) {}
  virtual void OnAfterSort(int) {}
  // Rows are about to be freed (DeleteItem, DeleteAllItems): nothing may keep pointing at them.
  virtual void OnRowsRemoved() {}

  void OnFontChanged(CFont* font) override;
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

  // The base's handling of one message, for derived lists that replace part of it.
  LRESULT BaseMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return CCommonControl::WindowProc(message, wParam, lParam);
  }
  void Notify(UINT code);
  void NotifyItemChanged();
  LRESULT PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void Redraw();
  bool InsideClient(LPARAM lParam) const;
  bool ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
  void RecomputeVisibleRows();
  // Draws one text into `rect`, mirrored for right-to-left languages.
  void DrawCellText(CDC* dc, const CString& text, RECT rect, UINT format) const;
  // The plain list's drawing, for lists that draw it into their own bitmaps.
  void DrawRows(CDC* dc);

  POINT lastPointer_{-1, -1};
  COLORREF selectedText_ = 0xFFFFFF;
  COLORREF headerText_ = 0;
  COLORREF rowText_ = 0;
  COLORREF bkColor_ = 0;
  bool headerShown_ = false;
  COLORREF colours_[4] = {0, 0, 0, 0};
  std::vector<EffectListRow*> rows_;
  int focus_ = -1;
  int current_ = -1;
  int top_ = 0;
  int visibleRows_ = 0;
  int pitch_ = 0;
  int rowHeight_ = 0;
  std::vector<int> order_;
  std::vector<int> widths_;
  std::vector<CString> captions_;

 private:
  bool countedWindow_ = false;
};
