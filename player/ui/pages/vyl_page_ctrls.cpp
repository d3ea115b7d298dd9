// Controls from the layout: one row per layout type makes each entry's control; the page
// enables, shows and dresses it, and answers its colour requests from the same entry.
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/basic/slide_check_box.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_control_rows.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/vyl_page.h"

// Turns a layout list into live child controls and later traces a control back to its entry by
// dialog id. CreateCtrls fills the caller's vector, and DestroyCtrls tears such a vector down.
// Entries that cannot be made are skipped, so a position in the vector may differ from the layout
// index, which is why each PageCtrl stores that index. OnCtlColor finds the entry by id, takes a
// state from 0 to 3 from ControlLook, and picks the text colour with it. If CreateCtrls returns
// FALSE after running out of memory, the controls already made are still in the vector.
BOOL CVylPage::CreateCtrls(CUiCtrlList* layout, std::vector<PageCtrl>* out) {
  if (layout == nullptr || out == nullptr) return FALSE;
  IPageFrame* frame = GetFrame();
  const bool rightToLeft = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  const PageCtrlRow* rows = PageCtrlRows();
  for (int i = 0; i < layout->GetCount(); ++i) {
    const int type = layout->GetType(static_cast<unsigned>(i));
    // The type indexes the row table, so its range is checked before the row is read; a type with
    // no maker is skipped, not treated as a failure.
    if (type < 0 || type >= kPageCtrlRowCount || rows[type].make == nullptr) continue;
    CCommonControl* control = nullptr;
    const PageCtrlMade made = rows[type].make(PageCtrlContext{*this, *layout, static_cast<unsigned>(i), rightToLeft},
                                              &control);
    if (made == PageCtrlMade::kOutOfMemory) return FALSE;
    if (made != PageCtrlMade::kMade) continue;
    UiPlacementInfo place{};
    layout->GetPlacement(static_cast<unsigned>(i), place);
    control->EnableWindow(place.enable);
    control->ShowWindow(place.visible == 1 ? SW_SHOW : SW_HIDE);
    // The qualified call bypasses virtual dispatch, so the base version runs whatever the
    // control's class. The page's smart pointer keeps ownership of the font.
    control->CCommonControl::SetFont(ctrlFont_.get());
    if (type == kUiLabel) {
      if (place.align == 2) control->textFormat |= DT_CENTER;
      if (place.align == 4) control->textFormat |= DT_RIGHT;
    }
    out->push_back(PageCtrl{type, control, i});
  }
  return TRUE;
}

// The vector owns its controls. The window goes before the object that wraps it, and clearing the
// vector leaves no dangling pointers.
void CVylPage::DestroyCtrls(std::vector<PageCtrl>& controls) {
  for (PageCtrl& c : controls) {
    if (c.control->m_hWnd != nullptr) c.control->DestroyWindow();
    delete c.control;
  }
  controls.clear();
}

void CVylPage::DestroyCtrls() { DestroyCtrls(controls_); }

int CVylPage::LayoutIndexOf(const CUiCtrlList* layout, CWnd* control) const {
  if (layout == nullptr || control == nullptr) return -1;
  return layout->FindById(control->GetDlgCtrlID());
}

// Searches by the stored index: if entry 2 was skipped, layout entry 3 sits at position 2.
CCommonControl* CVylPage::ControlOfLayoutIndex(int layoutIndex) const {
  for (const PageCtrl& c : controls_) {
    if (c.layoutIndex == layoutIndex) return c.control;
  }
  return nullptr;
}

namespace {
// GetKeyState sets the top bit while a key is held; a key that is only toggled on gives 0x0001 and
// counts as up.
bool KeyDown(SHORT state) { return (static_cast<USHORT>(state) & 0xF000u) != 0; }
}  // namespace

// Returns 1 for disabled, 0 without focus, 2 for focused and pressed, 3 for focused only. Disabled
// wins over the rest, and mouse capture counts as a press only together with focus.
int CVylPage::ControlLook(CWnd* control) {
  CWnd* focus = CWnd::GetFocus();
  CWnd* capture = CWnd::GetCapture();
  // Enter alone held down does not count as a press; Enter with Space does.
  SHORT keys = GetKeyState(VK_RETURN);
  if (KeyDown(keys)) keys = GetKeyState(VK_SPACE);
  const bool pressedByKey = KeyDown(keys);
  const bool disabled = !control->IsWindowEnabled();
  const bool isFocus = focus != nullptr && focus->m_hWnd == control->m_hWnd;
  const bool pressed = isFocus && ((capture != nullptr && capture->m_hWnd == control->m_hWnd) || pressedByKey);
  return disabled ? 1 : (!isFocus ? 0 : (pressed ? 2 : 3));
}

// The result is a null brush on each path; the effect lies in the background mode and text colour
// set on the dc.
HBRUSH CVylPage::OnCtlColor(CDC* dc, CWnd* control, UINT) {
  dc->SetBkMode(TRANSPARENT);
  if (layout_ == nullptr || control == nullptr) return nullptr;
  const int index = layout_->FindById(control->GetDlgCtrlID());
  if (index < 0) return nullptr;
  const int type = layout_->GetType(static_cast<unsigned>(index));
  if (type > kUiLabel) return nullptr;
  const int look = ControlLook(control);
  const bool disabled = look == 1, isFocus = look >= 2;
  COLORREF colour = 0;
  switch (type) {
    case kUiButton:
    case kUiSlideButton: {
      UiCtrlInfo info{};
      layout_->GetButtonInfo(static_cast<unsigned>(index), info);
      colour = info.stateColor[look];
      break;
    }
    case kUiRadio:
    case kUiCheckBox: {
      UiCheckInfo info{};
      layout_->GetCheckboxInfo(static_cast<unsigned>(index), info);
      auto* box = dynamic_cast<CCheckBox*>(control);
      const bool checked = box != nullptr ? box->IsChecked() : control->SendMessage(BM_GETCHECK) == BST_CHECKED;
      bool uncheckColours = !checked;
      // A sliding radio always takes the uncheck colours.
      if (type == kUiRadio && dynamic_cast<CSlideCheckBox*>(control) != nullptr) uncheckColours = true;
      // Checked colours fill slots 0 to 3 and uncheck colours 4 to 7, so a disabled, unchecked box
      // reads slot 4 + 1 = 5.
      colour = info.stateColor[(uncheckColours ? 4 : 0) + look];
      break;
    }
    case kUiComboBox: {
      UiComboInfo info{};
      layout_->GetComboInfo(static_cast<unsigned>(index), info);
      colour = info.stateColor[look];
      break;
    }
    case kUiEditBox:
      colour = disabled ? 0xAAAAAA : (isFocus ? 0xFFFFFF : 0x000000);
      break;
    default:
      colour = disabled ? 0xAAAAAA : 0x000000;
      break;
  }
  dc->SetTextColor(colour);
  return nullptr;
}
