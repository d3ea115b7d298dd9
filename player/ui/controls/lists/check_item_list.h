// The check grid of the channel-group page: fixed columns on the left, columns on the right that
// scroll sideways, a current cell and header rows. Return, Space or a click report NM_CLICK and
// the page toggles the mark in the current cell.
#pragma once

#include "player/ui/controls/lists/effect_list.h"

class CCheckItemList : public CEffectList {
  DECLARE_DYNAMIC(CCheckItemList)

 public:
  CCheckItemList();

  virtual RECT* SetGridRect(int left, int top, int right, int bottom);
  virtual void SetGridHeader(int headerRows, int fixedColumns);
  virtual void GetGridHeader(int* headerRows, int* fixedColumns) const;
  virtual CCheckItemList* SetGridSize(int rows, int columns);
  virtual void GetGridSize(int* rows, int* columns) const;
  int MoveCell(bool vertical, int delta);

  int GetCurColumn() const { return currentColumn_; }
  int GetFirstScrolledColumn() const { return firstScrolled_; }
  int GetEndColumn() const { return endColumn_; }
  int GetFixedWidth() const { return fixedWidth_; }
  // Makes the first (nonzero) or last visible scrolling column current.
  void SelectEdgeColumn(int first);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT OnKey(UINT message, UINT key, LPARAM lParam) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  bool MoveLeft();
  bool MoveRight();
  int ColumnWidth(int column) const;

  RECT gridRect_{};
  int currentColumn_ = 2;
  int fixedColumns_ = 0;
  int headerRows_ = 0;
  int totalColumns_ = 0;
  int totalRows_ = 0;
  int fixedWidth_ = 0;
  int firstScrolled_ = 0;
  int endColumn_ = 0;
};
