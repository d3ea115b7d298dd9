// A one-column list whose rows are drawn from eight state images, four checked and four
// unchecked looks; a click or Return toggles a row's check. Each row keeps whether it is
// checked, pressed and hot, and its image is derived from those, so no order of pointer, focus
// and SetCurSel can index past the eight images.
#pragma once

#include "player/ui/controls/lists/effect_list.h"

class CCheckList : public CEffectList {
  DECLARE_DYNAMIC(CCheckList)

 public:
  // Row looks: checked 0-2, unchecked 4-6; + 1 pressed, + 2 hot.
  static constexpr int kUnchecked = 4;
  static constexpr int kPressed = 1;
  static constexpr int kHot = 2;

  CCheckList();

  int SetCheck(int row, int check);
  bool GetCheck(int row) const;
  // The state image a row is drawn with (0-7), -1 for no row.
  int GetItemImage(int row) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Text colours by sub-state (normal, pressed, hot, unused); the page sets them.
  COLORREF textColors[4] = {0, 0, 0, 0};

 protected:
  LRESULT OnKey(UINT message, UINT key, LPARAM lParam) override;
  void OnFontChanged(CFont*) override {}
  void OnDesignSizeChanged() override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  // Flags kept in the row's second image value.
  static constexpr int kFlagPressed = 1;
  static constexpr int kFlagHot = 2;
  void SetFlag(int row, int flag, bool on);
  bool HasFlag(int row, int flag) const;
  void Toggle(int row);
  void MoveHot(int from, int to);
  void OnPointer(LPARAM lParam);
};
