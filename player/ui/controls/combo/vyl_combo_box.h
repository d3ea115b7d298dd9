// The spin selector of the guide pages: a skinned box that shows the selected item's text and,
// at its right end, two arrow buttons that step to the previous (outer arrow) and the next item
// (inner arrow); every step sends CBN_SELCHANGE. Keys and the mouse move a focus between the
// arrows; keys it does not use go on to the parent.
#pragma once

#include "player/ui/controls/combo/combo_items.h"
#include "player/ui/controls/common_control.h"

class CVylComboBox : public CCommonControl {
  DECLARE_DYNAMIC(CVylComboBox)

 public:
  // Which arrow has the keyboard focus.
  enum ArrowFocus { kNoArrow = 0, kOuterArrow = 2, kInnerArrow = 3 };
  // State image slots: the text area's pieces, then each arrow's normal, pressed, focused, disabled.
  enum Slot { kTextLeft = 0, kTextMiddle, kTextRight, kOuterFirst = 3, kInnerFirst = 7, kSlotCount = 11 };

  struct Arrow {
    RECT rect{};
    SIZE size{};
    CBitmap* normal = nullptr;
    CBitmap* pressed = nullptr;
    CBitmap* disabled = nullptr;
    CBitmap* focusedImage = nullptr;
    CBitmap* current = nullptr;
    bool enabled = false;
    bool focused = false;
    bool isPressed = false;
    CBitmap* Chosen() const;
  };

  CVylComboBox();
  ~CVylComboBox() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int AddString(const WCHAR* text);
  int InsertString(int index, const WCHAR* text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return items_.Count(); }
  int SetCurSel(int index);
  int GetCurSel() const { return selection_; }
  // CB_ERR and nothing written for an index outside the items.
  int GetLBText(int index, CString& text) const;
  DWORD GetItemData(int index) const;
  int SetItemData(int index, DWORD data);
  int FindStringExact(int start, const WCHAR* text) const;
  int SelectString(int start, const WCHAR* text);
  int SetItemCount(int count);

  int Previous();
  int Next();

  int FocusedArrow() const { return focusedArrow_; }
  const Arrow& OuterArrow() const { return outer_; }
  const Arrow& InnerArrow() const { return inner_; }
  RECT TextArea() const { return textArea_; }
  // Where the selected item's text is drawn, in design units.
  RECT TextRect() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Live "VylComboBoxEx" windows in the process.
  static int LiveWindowCount();

 protected:
  virtual void OnArrowKey(UINT message, WPARAM key, LPARAM lParam);
  virtual void DrawUnder(CDC*, CDC*) {}
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  enum class Change { kReset, kFocus, kRelease, kPress, kEnable, kDisable };
  void Apply(Change change, Arrow* arrow);
  Arrow* Other(const Arrow* arrow) { return arrow == &outer_ ? &inner_ : &outer_; }
  Arrow* Focused() { return focusedArrow_ == kOuterArrow ? &outer_ : focusedArrow_ == kInnerArrow ? &inner_ : nullptr; }
  void TakeArrowImages();
  void RepaintNow();
  void Notify();
  void PostKeyPair(WPARAM key);
  POINT DesignPoint(LPARAM lParam) const;

  int selection_ = -1;
  ComboItems items_;
  Arrow outer_;
  Arrow inner_;
  int focusedArrow_ = kNoArrow;
  RECT textArea_{};
  bool counted_ = false;
};
