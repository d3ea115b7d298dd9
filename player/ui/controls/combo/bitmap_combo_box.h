// The combo box of the settings pages: a closed box drawn from bitmap pieces that shows the
// selected text, with a drop-down button on its right that opens the drop-down list. The box
// keeps the keyboard while the list is open, drives the list, decides about the selection when
// it closes and tells its parent (CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE, kComboSelChange).
#pragma once

#include <array>

#include "player/ui/controls/combo/combo_items.h"
#include "player/ui/controls/common_control.h"

class CEditControl;
class CPopupList;

// Posted to the parent when the list asks to close (wParam: control id).
inline constexpr UINT kComboSelChange = 1125;

class CBitmapComboBox : public CCommonControl {
  DECLARE_DYNAMIC(CBitmapComboBox)

 public:
  // State image slots.
  enum Slot {
    kButtonNormal = 0, kButtonPressed, kButtonFocused, kButtonDisabled,
    kListUp, kListDown, kListUpDisabled, kListDownDisabled,
    kRowLeft, kRowLeftHot, kRowMiddle, kRowMiddleHot, kRowRight, kRowRightHot,
    kBarLeft, kBarMiddle, kBarRight, kSlotCount
  };

  CBitmapComboBox();
  ~CBitmapComboBox() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int AddString(const WCHAR* text);
  int InsertString(int index, const WCHAR* text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return items_.Count(); }
  int SetCurSel(int index);
  int GetCurSel() const { return selection_; }
  // CB_ERR and `text` untouched for an index outside the items.
  int GetLBText(int index, CString& text) const;
  DWORD GetItemData(int index) const;
  int SetItemData(int index, DWORD data);
  int FindStringExact(int start, const WCHAR* text) const;
  int SelectString(int start, const WCHAR* text);
  void SetWindowText(const WCHAR* text);
  void GetWindowText(CString& text) const;
  int SetItemCount(int count);
  // 0 when the image changed, 1 when it was already shown, -1 for an empty slot.
  int SetStateImage(int slot);

  void ShowDropDown();
  void CloseDropDown(bool commit);
  bool IsDroppedDown() const { return list_ != nullptr; }
  CPopupList* List() const { return list_; }
  // The slot whose image the button shows, -1 for none.
  int ShownSlot() const;
  RECT ButtonRect() const { return buttonRect_; }
  // The editable box's text field (style CBS_DROPDOWN), null for a plain box.
  CEditControl* BuddyEdit() const { return buddy_; }
  RECT EditRect() const { return editRect_; }
  // Where the selected item's text is drawn, in design units.
  RECT TextRect() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Live "ComboBoxEx" windows in the process.
  static int LiveWindowCount();

 protected:
  virtual void DrawUnder(CDC*, CDC*) {}
  // The list object a drop-down opens; a test gives one whose window cannot be made.
  virtual CPopupList* NewPopupList();
  const std::vector<CString>* ItemTexts() const { return items_.Texts(); }
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  bool KeyMessage(UINT message, WPARAM key);
  void RepaintNow();
  void LendSlots();
  void TakeSlotsBack();
  void DropList();
  void TypeAhead(WCHAR ch);
  void StopTypeAhead();
  bool InControl(LPARAM lParam) const;
  bool InEdit(LPARAM lParam) const;
  void CreateBuddy();
  void DestroyBuddy();
  void PlaceBuddy();
  void Notify(WORD code);

  RECT controlRect_{};
  CBitmap* currentImage_ = nullptr;
  bool skipNextFocusLoss_ = false;
  // The key whose press closed the list (Back, Escape): its release is the box's, not the page's.
  WPARAM closingKey_ = 0;
  CPopupList* list_ = nullptr;
  CEditControl* buddy_ = nullptr;
  RECT editRect_{};
  RECT buttonRect_{};
  int selection_ = -1;
  ComboItems items_;
  UINT_PTR typeAheadTimer_ = 0;
  CString typeAhead_;
  // Slots 4-13 while the open list holds them.
  std::array<CBitmap*, 10> lent_{};
  bool counted_ = false;
};
