// The rows that make a page's controls, one per layout type, and the page's scroll bar and tab
// bar. Each row reads its entry's creation record, builds the control with its state bitmaps
// and creates its window on the main window; the page base does the rest (enable, show, font).
#include "player/ui/pages/page_control_rows.h"

#include <new>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/basic/slide_button.h"
#include "player/ui/controls/basic/slide_check_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/vyl_scroll_ctrl.h"
#include "player/ui/controls/menus/tab_bar.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/vyl_page.h"

namespace {

// DT_VCENTER has an effect only together with DT_SINGLELINE, so the two flags must stay together
// in both formats.
constexpr UINT kRtlText = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;    // 0x26
constexpr UINT kCentredText = DT_CENTER | DT_VCENTER | DT_SINGLELINE;  // 0x25

// kPlain uses only LoadBitmap and kAlpha only LoadAlphaBitmap. kAlphaOrPlain tries the alpha
// loader first and falls back to the plain one.
enum Loader { kPlain, kAlpha, kAlphaOrPlain };

// If no bitmap could be loaded, the slot is left as it was. SetStateBitmap hands back a bitmap
// that is deleted here, so on a slot set twice the caller has nothing to free.
void PutBitmap(CVylPage& page, CCommonControl* control, int index, int imageId, Loader loader) {
  CBitmap* bitmap = nullptr;
  if (loader != kPlain) bitmap = page.LoadAlphaBitmap(imageId);
  if (bitmap == nullptr && loader != kAlpha) bitmap = page.LoadBitmap(imageId);
  if (bitmap != nullptr) delete control->SetStateBitmap(index, bitmap);
}

DWORD BaseStyle(const UiRecordBase& record) {
  return WS_CHILD | WS_VISIBLE | (record.tabstop ? WS_TABSTOP : 0u);
}

// The record holds a position and a size, but ScaleRect takes edges. An x of 10 with a width of 50
// becomes left 10 and right 60 before scaling.
RECT DeviceRect(CVylPage& page, const UiRecordBase& record) {
  const RECT design{record.x, record.y, record.x + record.width, record.y + record.height};
  RECT device;
  page.ScaleRect(&design, &device);
  return device;
}

// Creates the window; a control whose window does not come is deleted and skipped.
template <class Control>
PageCtrlMade Finish(Control* control, BOOL created, CCommonControl** made) {
  // The control belongs to this function until its window exists. After a failure it is deleted
  // and made is not written, so the caller must go by the return value; after success the caller
  // has the pointer.
  if (!created) {
    delete control;
    return PageCtrlMade::kSkipped;
  }
  *made = control;
  return PageCtrlMade::kMade;
}

// A record that can't be read skips the control, while a failed allocation is reported as out of
// memory. The design size, text direction and bitmaps are all set before the window is created,
// and the other rows keep that order.
PageCtrlMade MakeButton(const PageCtrlContext& c, CCommonControl** made) {
  UiCtrlInfo info{};
  if (!c.layout.GetButtonInfo(c.index, info)) return PageCtrlMade::kSkipped;
  auto* button = new (std::nothrow) CEffectButton;
  if (button == nullptr) return PageCtrlMade::kOutOfMemory;
  button->SetDesignSize(info.width, info.height);
  if (c.rightToLeft) {
    button->rightToLeft = TRUE;
    button->textFormat = kRtlText;
  }
  // Entry i gives the control's slot for stateImage[i]. The disabled image, at index 1 in the
  // record, goes to slot 3, and the pushed one, at index 2, goes to slot 1.
  constexpr int kIndexOf[4] = {0, 3, 1, 2};  // enabled, disabled, pushed, focused
  for (int i = 0; i < 4; ++i) PutBitmap(c.page, button, kIndexOf[i], info.stateImage[i], kPlain);
  CWnd* main = c.page.GetMainWnd();
  return Finish(button, button->Create(info.caption.GetString(), BaseStyle(info), DeviceRect(c.page, info), main,
                                       static_cast<UINT>(info.id)), made);
}

PageCtrlMade MakeSlideButton(const PageCtrlContext& c, CCommonControl** made) {
  UiCtrlInfo info{};
  if (!c.layout.GetButtonInfo(c.index, info)) return PageCtrlMade::kSkipped;
  auto* button = new (std::nothrow) CSlideButton;
  if (button == nullptr) return PageCtrlMade::kOutOfMemory;
  button->SetDesignSize(info.width, info.height);
  if (c.rightToLeft) {
    button->rightToLeft = TRUE;
    button->textFormat = kRtlText;
  }
  // Looks in the order enabled, pushed, focused, disabled; three pieces each.
  constexpr struct {
    // The look is an index into the record's image arrays, which are ordered enabled, disabled,
    // pushed, focused. First is the slot of the left piece; the middle and right pieces follow it.
    int look;
    Loader loader;
    // The four looks fill slots 4 to 15. Look 1, disabled, goes to 13, 14 and 15. Enabled and
    // focused pieces use the alpha loader alone, so a piece it can't load is not retried as a
    // plain bitmap.
    int first;
  } kLooks[4] = {{0, kAlpha, 4}, {2, kPlain, 7}, {3, kAlpha, 10}, {1, kPlain, 13}};
  for (const auto& look : kLooks) {
    PutBitmap(c.page, button, look.first, info.leftImage[look.look], look.loader);
    PutBitmap(c.page, button, look.first + 1, info.middleImage[look.look], look.loader);
    PutBitmap(c.page, button, look.first + 2, info.rightImage[look.look], look.loader);
  }
  return Finish(button, button->Create(info.caption.GetString(), BaseStyle(info), DeviceRect(c.page, info),
                                       c.page.GetMainWnd(), static_cast<UINT>(info.id)), made);
}

// Serves both radio buttons and check boxes. The radio flag picks the record getter and the
// constructor's first argument, and a nonzero mode picks the sliding class, whose bitmaps are in
// three pieces per look.
PageCtrlMade MakeCheck(const PageCtrlContext& c, CCommonControl** made, bool radio) {
  UiCheckInfo info{};
  if (!(radio ? c.layout.GetRadioInfo(c.index, info) : c.layout.GetCheckboxInfo(c.index, info))) {
    return PageCtrlMade::kSkipped;
  }
  CCheckBox* box = nullptr;
  if (info.mode != 0) {
    box = new (std::nothrow) CSlideCheckBox(radio ? 1 : 0, 1);
  } else {
    box = new (std::nothrow) CCheckBox(radio ? 1 : 0, 1);
  }
  if (box == nullptr) return PageCtrlMade::kOutOfMemory;
  box->SetDesignSize(info.width, info.height);
  if (c.rightToLeft) {
    // The sliding form only gets centred text and keeps its direction flag as constructed. The
    // plain form turns the flag on, with centred text for a radio button and right-aligned text
    // for a check box.
    if (info.mode != 0) {
      box->textFormat = kCentredText;
    } else {
      box->rightToLeft = TRUE;
      box->textFormat = radio ? kCentredText : kRtlText;
    }
  }
  if (info.mode == 0) {
    // checkEnabled, checkDisabled, checkPushed, checkFocused, then the same unchecked.
    constexpr int kIndexOf[8] = {4, 10, 6, 8, 5, 11, 7, 9};
    // Marks the enabled and focused looks. Check boxes try the alpha loader for these and fall
    // back to plain; radio buttons load all eight images plain.
    constexpr bool kAlphaLook[8] = {true, false, false, true, true, false, false, true};
    for (int i = 0; i < 8; ++i) {
      PutBitmap(c.page, box, kIndexOf[i], info.stateImage[i], !radio && kAlphaLook[i] ? kAlphaOrPlain : kPlain);
    }
  } else {
    // Here first is an offset within a block of twelve slots. Checked pieces start at 12 and
    // unchecked ones at 24, so the focused look, with offset 6, fills 18 to 20 and 30 to 32.
    constexpr struct {
      int look;
      Loader loader;
      int first;
    } kLooks[4] = {{0, kAlpha, 0}, {2, kPlain, 3}, {3, kAlpha, 6}, {1, kPlain, 9}};
    for (const auto& look : kLooks) {
      PutBitmap(c.page, box, 12 + look.first, info.checkedLeftImage[look.look], look.loader);
      PutBitmap(c.page, box, 13 + look.first, info.checkedMiddleImage[look.look], look.loader);
      PutBitmap(c.page, box, 14 + look.first, info.checkedRightImage[look.look], look.loader);
      PutBitmap(c.page, box, 24 + look.first, info.uncheckedLeftImage[look.look], look.loader);
      PutBitmap(c.page, box, 25 + look.first, info.uncheckedMiddleImage[look.look], look.loader);
      PutBitmap(c.page, box, 26 + look.first, info.uncheckedRightImage[look.look], look.loader);
    }
  }
  const BOOL created = box->Create(info.caption.GetString(), BaseStyle(info), DeviceRect(c.page, info),
                                   c.page.GetMainWnd(), static_cast<UINT>(info.id));
  // The check state is set by a window message, so this has to follow a successful Create.
  if (created && info.checked) box->SendMessage(BM_SETCHECK, BST_CHECKED);
  return Finish(box, created, made);
}

PageCtrlMade MakeRadio(const PageCtrlContext& c, CCommonControl** made) { return MakeCheck(c, made, true); }
PageCtrlMade MakeCheckBox(const PageCtrlContext& c, CCommonControl** made) { return MakeCheck(c, made, false); }

// A nonzero mode makes a CFileListLabel, held through a CLabel pointer so that the setup and the
// final step are shared.
PageCtrlMade MakeLabel(const PageCtrlContext& c, CCommonControl** made) {
  UiLabelInfo info{};
  if (!c.layout.GetLabelInfo(c.index, info)) return PageCtrlMade::kSkipped;
  CLabel* label = info.mode != 0 ? new (std::nothrow) CFileListLabel : new (std::nothrow) CLabel;
  if (label == nullptr) return PageCtrlMade::kOutOfMemory;
  label->SetDesignSize(info.width, info.height);
  if (c.rightToLeft) {
    label->rightToLeft = TRUE;
    label->textFormat = kRtlText;
  }
  BOOL created = FALSE;
  if (info.mode != 0) {
    // The cast is valid because the same mode value chose the class above. Keep the two tests
    // alike if either changes.
    created = static_cast<CFileListLabel*>(label)->Create(info.caption.GetString(), BaseStyle(info),
                                                          DeviceRect(c.page, info), c.page.GetMainWnd(),
                                                          static_cast<UINT>(info.id));
  } else {
    created = label->Create(info.caption.GetString(), BaseStyle(info), DeviceRect(c.page, info), c.page.GetMainWnd(),
                            static_cast<UINT>(info.id));
  }
  return Finish(label, created, made);
}

// Unlike the other text controls, an edit box takes no caption from its record and no bitmaps. The
// record adds only the multiline style.
PageCtrlMade MakeEdit(const PageCtrlContext& c, CCommonControl** made) {
  UiEditInfo info{};
  if (!c.layout.GetEditInfo(c.index, info)) return PageCtrlMade::kSkipped;
  auto* edit = new (std::nothrow) CEditControl;
  if (edit == nullptr) return PageCtrlMade::kOutOfMemory;
  edit->SetDesignSize(info.width, info.height);
  if (c.rightToLeft) {
    edit->rightToLeft = TRUE;
    edit->textFormat = kRtlText;
  }
  const DWORD style = BaseStyle(info) | (info.multiline ? ES_MULTILINE : 0u);
  return Finish(edit, edit->Create(style, DeviceRect(c.page, info), c.page.GetMainWnd(), static_cast<UINT>(info.id)),
                made);
}

// Returns either a bar with its window or null; a bar whose window fails is deleted here. The
// design rectangle is stored before Create, which itself takes the device rectangle.
CWnd* MakeTabBar(CResHolder* holder, CWnd* parent, const RECT& designRect, const RECT& deviceRect, UINT id) {
  auto* bar = new (std::nothrow) CTabBar(holder);
  if (bar == nullptr) return nullptr;
  bar->SetDesignRect(designRect);
  if (!bar->Create(WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH, deviceRect, parent, id)) {
    delete bar;
    return nullptr;
  }
  return bar;
}

// The page holds the bar as a plain CWnd. The casts here and in the next two functions are
// unchecked, so they accept only a bar made by MakeTabBar.
void InsertTab(CWnd* bar, int position, const CString& text) {
  static_cast<CTabBar*>(bar)->InsertItem(position, text.GetString());
}

int TabBarSelection(CWnd* bar) { return static_cast<CTabBar*>(bar)->GetCurSel(); }

void TabBarBackground(CWnd* bar, CDC* dc, const RECT& designRect) {
  const int force = 0;
  static_cast<CTabBar*>(bar)->SetBackground(dc, &designRect, &force);
}

// Fills the combo's slots in three groups: 0 to 7 for the button and menu states, 8 to 13 for the
// popup and 14 to 16 for the bar.
PageCtrlMade MakeCombo(const PageCtrlContext& c, CCommonControl** made) {
  UiComboInfo info{};
  if (!c.layout.GetComboInfo(c.index, info)) return PageCtrlMade::kSkipped;
  auto* combo = new (std::nothrow) CBitmapComboBox;
  if (combo == nullptr) return PageCtrlMade::kOutOfMemory;
  combo->SetDesignSize(info.width, info.height);
  if (c.rightToLeft) {
    combo->rightToLeft = TRUE;
    combo->textFormat = kRtlText;
  }
  struct Put {
    int image;  // index into the record's images, below
    int slot;
  };
  // stateImage: button enabled, disabled, pushed, focused; menuUp and menuDown enabled, disabled.
  static constexpr Put kStates[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {8, 4}, {9, 6}, {12, 5}, {13, 7}};
  for (const Put& p : kStates) PutBitmap(c.page, combo, p.slot, info.stateImage[p.image], kPlain);
  // The enabled bar pieces, left, middle, right.
  for (int piece = 0; piece < 3; ++piece) PutBitmap(c.page, combo, 14 + piece, info.barImage[2 * piece], kPlain);
  // Popup pieces enabled and focused; right to left, the left and right pieces change places.
  const int leftSlot = c.rightToLeft ? 12 : 8;
  const int rightSlot = c.rightToLeft ? 8 : 12;
  PutBitmap(c.page, combo, leftSlot, info.popupImage[0], kPlain);
  PutBitmap(c.page, combo, leftSlot + 1, info.popupImage[1], kPlain);
  // The middle pieces keep slots 10 and 11 in both directions, since only the ends change places.
  PutBitmap(c.page, combo, 10, info.popupImage[2], kPlain);
  PutBitmap(c.page, combo, 11, info.popupImage[3], kPlain);
  PutBitmap(c.page, combo, rightSlot, info.popupImage[4], kPlain);
  PutBitmap(c.page, combo, rightSlot + 1, info.popupImage[5], kPlain);
  // Mode 2 alone adds the style bit 0x2; other modes create the combo with the base style.
  const DWORD style = BaseStyle(info) | (info.mode == 2 ? 0x2u : 0u);
  return Finish(combo, combo->Create(style, DeviceRect(c.page, info), c.page.GetMainWnd(), static_cast<UINT>(info.id)),
                made);
}

// The unnamed last parameter is ignored; it is there to fit the row's function type. As with the
// tab bar, the result is null if the window can't be created.
CCommonControl* MakeScrollBar(CResHolder* holder, CWnd* parent, const RECT& deviceRect, UINT id, bool) {
  auto* bar = new (std::nothrow) CVylScrollCtrl(holder);
  if (bar == nullptr) return nullptr;
  bar->LoadImages();
  // The design size is fixed at 25 by 500 and doesn't depend on the device rectangle given to
  // Create.
  bar->SetDesignSize(25, 500);
  if (!bar->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, deviceRect, parent, id)) {
    delete bar;
    return nullptr;
  }
  return bar;
}

// The bar must come from MakeScrollBar, because the cast is not checked. The setters take
// addresses, hence the pointers to the parameters.
void SetScrollBarRange(CCommonControl* bar, int minimum, int maximum, int lineStep) {
  auto* scroll = static_cast<CVylScrollCtrl*>(bar);
  scroll->SetScrollRange(&minimum, &maximum);
  scroll->SetLineStep(&lineStep);
}
// Pairs each layout type with a name and its maker. The array size comes from kPageCtrlRowCount,
// so a new row needs that constant raised; raising it without adding a row leaves an empty entry
// at the end.
constexpr PageCtrlRow kRows[kPageCtrlRowCount] = {
    {kUiButton, "CEffectButton", MakeButton},
    {kUiSlideButton, "CSlideButton", MakeSlideButton},
    {kUiRadio, "CCheckBox/CSlideCheckBox", MakeRadio},
    {kUiCheckBox, "CCheckBox/CSlideCheckBox", MakeCheckBox},
    {kUiComboBox, "CBitmapComboBox", MakeCombo},
    {kUiEditBox, "CEditControl", MakeEdit},
    {kUiLabel, "CLabel/CFileListLabel", MakeLabel},
};

// These two tables are filled by position, so their order must match the members of the row types.
constexpr PageScrollBarRow kScrollBar{MakeScrollBar, SetScrollBarRange};
constexpr PageTabBarRow kTabBar{MakeTabBar, InsertTab, TabBarSelection, TabBarBackground};

}  // namespace

// Returns the first row without a count; callers must stop at kPageCtrlRowCount. The tables are
// constants that last as long as the program, so callers may keep the pointer or references and
// must not free them.
const PageCtrlRow* PageCtrlRows() { return kRows; }
const PageScrollBarRow& PageScrollBarMaker() { return kScrollBar; }
const PageTabBarRow& PageTabBarMaker() { return kTabBar; }
