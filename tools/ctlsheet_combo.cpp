// ctlsheet's combo family: combo boxes closed and open (six rows with the thumb, the hot row,
// colour swatches, a list opened upward), the spin selector and the page scroll bar.
#include <string>

#include "platform/user/window.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/combo/vyl_combo_box.h"
#include "player/ui/controls/combo/vyl_scroll_ctrl.h"
#include "player/ui/controls/res_holder.h"
#include "tools/ctlsheet.h"

namespace {

// The combo set of the skin in slot order: button normal, pressed, focused, disabled; the list's
// arrows; its row pieces; the text bar.
constexpr int kComboImages[CBitmapComboBox::kSlotCount] = {2970, 2972, 2973, 2971, 2978, 2982, 2979, 2983, 2992,
                                                           2993, 2994, 2995, 2996, 2997, 2986, 2988, 2990};
// The spin selector: the bar, then previous (up) and next (down) arrows, each normal, pressed,
// focused, disabled.
constexpr int kSpinImages[CVylComboBox::kSlotCount] = {2986, 2988, 2990, 2121, 2124, 2122, 2123, 2125, 2128, 2126, 2127};

constexpr int kComboW = 520;
constexpr int kComboH = 64;

void MakeCombo(const SheetContext& c, CBitmapComboBox& combo, int x, int y) {
  combo.SetDesignSize(kComboW, kComboH);
  combo.SetFont(&c.font);
  for (int i = 0; i < CBitmapComboBox::kSlotCount; ++i) {
    combo.SetStateBitmap(i, SheetBitmap(c.holder.LoadBmpById(kComboImages[i])));
  }
  combo.Create(WS_CHILD | WS_VISIBLE, CRect(x, y, x + c.px(kComboW), y + c.px(kComboH)), &c.parent, 1);
}

void PutList(Sheet& sheet, CBitmapComboBox& combo) {
  CPopupList* list = combo.List();
  if (list == nullptr) return;
  RECT r;
  list->GetWindowRect(&r);
  sheet.PutWindow(*list, r.right - r.left, r.bottom - r.top);
}

}  // namespace

std::unique_ptr<Sheet> DrawComboSheet(const SheetContext& c) {
  auto sheet = std::make_unique<Sheet>(c.px(2300), c.px(1500));
  CString sample;
  c.holder.LoadStrById(101, sample);

  // Closed: normal, focused, pressed, disabled, and a colour swatch.
  constexpr int kLooks[] = {CBitmapComboBox::kButtonNormal, CBitmapComboBox::kButtonFocused,
                            CBitmapComboBox::kButtonPressed, CBitmapComboBox::kButtonDisabled};
  for (int look : kLooks) {
    CBitmapComboBox combo;
    MakeCombo(c, combo, 0, 0);
    combo.AddString(sample.GetString());
    combo.SetCurSel(0);
    combo.SetStateImage(look);
    sheet->Put(combo, c.px(kComboW), c.px(kComboH));
    combo.DestroyWindow();
  }
  {
    CBitmapComboBox combo;
    MakeCombo(c, combo, 0, 0);
    combo.AddString(u"ColorBar_Red");
    combo.SetCurSel(0);
    sheet->Put(combo, c.px(kComboW), c.px(kComboH));
    combo.DestroyWindow();
  }
  sheet->NewRow();

  // Open: eight items scrolled by one with the thumb and the hot row; five swatches; a list
  // opened upward at the bottom of the screen.
  {
    CBitmapComboBox combo;
    MakeCombo(c, combo, 100, 100);
    for (int i = 1; i <= 8; ++i) combo.AddString((sample + CString(u" ") + CString(std::u16string(1, static_cast<char16_t>(u'0' + i)))).GetString());
    combo.SetCurSel(6);
    combo.ShowDropDown();
    sheet->Put(combo, c.px(kComboW), c.px(kComboH));
    PutList(*sheet, combo);
    combo.DestroyWindow();
  }
  {
    CBitmapComboBox combo;
    MakeCombo(c, combo, 100, 100);
    for (const char16_t* name : {u"ColorBar_Red", u"ColorBar_Green", u"ColorBar_Blue", u"ColorBar_Yellow", u"ColorBar_White"}) {
      combo.AddString(name);
    }
    combo.SetCurSel(1);
    combo.ShowDropDown();
    PutList(*sheet, combo);
    combo.DestroyWindow();
  }
  {
    CBitmapComboBox combo;
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    MakeCombo(c, combo, 100, screenH - c.px(kComboH) - 10);
    for (int i = 1; i <= 3; ++i) combo.AddString((sample + CString(u" ") + CString(std::u16string(1, static_cast<char16_t>(u'0' + i)))).GetString());
    combo.SetCurSel(0);
    combo.ShowDropDown();
    PutList(*sheet, combo);
    sheet->Put(combo, c.px(kComboW), c.px(kComboH));
    combo.DestroyWindow();
  }
  sheet->NewRow();

  // The spin selector: in the middle with the next arrow focused, at the first item (previous
  // disabled), and with the next arrow pressed.
  for (int look = 0; look < 3; ++look) {
    CVylComboBox spin;
    spin.SetDesignSize(400, 64);
    spin.SetFont(&c.font);
    for (int i = 0; i < CVylComboBox::kSlotCount; ++i) spin.SetStateBitmap(i, SheetBitmap(c.holder.LoadBmpById(kSpinImages[i])));
    spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, c.px(400), c.px(64)), &c.parent, 2);
    for (const char16_t* day : {u"Mon", u"Tue", u"Wed"}) spin.AddString(day);
    spin.SetCurSel(look == 1 ? 0 : 1);
    if (look != 1) spin.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);  // focuses the next arrow
    if (look == 2) spin.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    sheet->Put(spin, c.px(400), c.px(64));
    spin.DestroyWindow();
  }
  // The scroll bar: the thumb a third of the way down, lit under the pointer, a page pressed.
  for (int look = 0; look < 3; ++look) {
    CVylScrollCtrl bar(&c.holder);
    bar.LoadImages();
    bar.SetDesignSize(48, 500);
    bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, c.px(48), c.px(500)), &c.parent, 3729);
    const int minimum = 0, total = 1200, step = 40;
    bar.SetScrollRange(&minimum, &total);
    bar.SetLineStep(&step);
    auto at = [&](int y) { return MAKELPARAM(static_cast<WORD>(c.px(24)), static_cast<WORD>(c.px(y))); };
    for (int line = 0; line < 5; ++line) {  // five lines down by the arrow
      bar.SendMessage(WM_LBUTTONDOWN, 0, at(500 - 24));
      bar.SendMessage(WM_LBUTTONUP, 0, at(500 - 24));
    }
    if (look == 1) bar.SendMessage(WM_MOUSEMOVE, 0, at(bar.ThumbRect().top + 5));
    if (look == 2) bar.SendMessage(WM_LBUTTONDOWN, 0, at(bar.ThumbRect().bottom + 20));
    sheet->Put(bar, c.px(48), c.px(500));
    bar.SendMessage(WM_LBUTTONUP, 0, at(0));
    bar.DestroyWindow();
  }
  return sheet;
}
