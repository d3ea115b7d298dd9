/*
 * Shows and edits one device value on a settings page. Activating reads the value from the current
 * device and keeps it twice, as the entry value to restore and as the current one. Typed text, the
 * minus and plus buttons and the two restore buttons then all go through SetValue, which checks
 * the range, sends the value and shows it. Deactivate puts nothing back, so accepted changes stay.
 * Key handling moves the focus between these controls and the video window.
 */
#include "player/pages/settings_general/menus/latency_page.h"

#include "platform/user/controls.h"
#include "platform/win32/text.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_menus;

namespace {
// kValue, kMinus and kPlus must stay consecutive: OnKeyDown tests for them as one range.
constexpr int kRestore = 3862, kBack = 3863, kRestoreAndBack = 3864, kValue = 3866, kMinus = 3867, kPlus = 3868,
              kNote = 3869;

// Compares handles, so two CWnd objects for one window count as the same; two nulls do not.
bool Same(CWnd* a, CWnd* b) { return a != nullptr && b != nullptr && a->m_hWnd == b->m_hWnd; }
}  // namespace

BOOL CSettingAtvLatencyTimePage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 115);
  if (CWnd* note = FindCtrl<CWnd>(*this, kNote)) note->SetWindowText(LoadText(*this, 505).GetString());
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  const int device = CurrentDeviceOf(*this);
  // Stays 0 when there is no wrapper or current device, and the page then shows 0.
  INT value = 0;
  if (wrapper != nullptr && device >= 0) wrapper->GetLatencyTimer(device, &value);
  entryValue_ = currentValue_ = value;
  ShowValue();
  return TRUE;
}

void CSettingAtvLatencyTimePage::Deactivate() {
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

void CSettingAtvLatencyTimePage::ShowValue() {
  CString text;
  text.Format(u"%d", currentValue_);
  SetCtrlText(*this, kValue, text);
}

void CSettingAtvLatencyTimePage::SetValue(int value) {
  if (value >= 0 && value <= 255) {
    KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
    const int device = CurrentDeviceOf(*this);
    if (wrapper != nullptr && device >= 0) wrapper->SetLatencyTimer(device, value);
    // Kept even when no device was there to take it. A refused value leaves it alone, so the
    // ShowValue below puts the old number back in the field.
    currentValue_ = value;
  } else {
    const CString caption = LoadText(*this, 504);
    CString text;
    text.Format(LoadText(*this, 1034).GetString(), caption.GetString());
    AskBox(*this, text, caption, 0);
  }
  ShowValue();
}

void CSettingAtvLatencyTimePage::Back() {
  if (linker_ != nullptr) linker_->ActivatePreviousPage();
}

BOOL CSettingAtvLatencyTimePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kValue && HIWORD(wParam) == EN_KILLFOCUS) {
    CString text;
    if (CWnd* edit = FindCtrl<CWnd>(*this, kValue)) edit->GetWindowText(text);
    // Text without leading digits converts to 0, which is in range and is taken; 300 is refused.
    SetValue(_wtoi(text.GetString()));
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingAtvLatencyTimePage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kRestore: SetValue(entryValue_); return;
    case kBack: Back(); return;
    case kRestoreAndBack:
      SetValue(entryValue_);
      Back();
      return;
    // At 0 this asks for -1, and plus at 255 asks for 256; SetValue refuses both with the message
    // box.
    case kMinus: SetValue(currentValue_ - 1); return;
    case kPlus: SetValue(currentValue_ + 1); return;
    default: CVylPage::OnCtrl(id);
  }
}

void CSettingAtvLatencyTimePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  IPageFrame* frame = GetFrame();
  CWnd* focus = CWnd::GetFocus();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  auto focusTo = [&](int id) {
    if (CWnd* target = FindCtrl<CWnd>(*this, id)) target->SetFocus();
  };
  // -1 stands for no focus or the video window and matches no control id below.
  const int focused = focus != nullptr && !Same(focus, video) ? focus->GetDlgCtrlID() : -1;
  const bool noPicture = frame == nullptr || frame->GetCurrentState() == 1 || frame->IsAudioOnly();
  auto toVideoOr = [&](int id) {
    if (noPicture || video == nullptr) {
      focusTo(id);
    } else {
      video->SetFocus();
    }
  };
  switch (key) {
    case VK_RIGHT:
    case VK_LEFT: {
      if (focus == nullptr) return;
      const bool right = key == VK_RIGHT;
      if (Same(focus, video)) {
        focusTo(right ? kValue : kPlus);
        return;
      }
      // Right runs kValue, kMinus, kPlus, kRestore and round to kValue; left runs the ring
      // backwards. Other controls enter it as kRestore does.
      switch (focused) {
        case kValue: focusTo(right ? kMinus : kRestore); return;
        case kMinus: focusTo(right ? kPlus : kValue); return;
        case kPlus: focusTo(right ? kRestore : kMinus); return;
        default: focusTo(right ? kValue : kPlus); return;
      }
    }
    case VK_UP:
      if (focus == nullptr) return;
      if (Same(focus, video)) {
        focusTo(kRestoreAndBack);
        return;
      }
      // The video window sits between kRestore and kRestoreAndBack in the vertical order; without
      // a picture the focus jumps straight across.
      if (focused == kRestore) {
        toVideoOr(kRestoreAndBack);
        return;
      }
      if (focused >= kValue && focused <= kPlus) return;
      break;
    case VK_DOWN:
      if (focus == nullptr) return;
      if (Same(focus, video)) {
        focusTo(kRestore);
        return;
      }
      if (focused == kRestoreAndBack) {
        toVideoOr(kRestore);
        return;
      }
      if (focused >= kValue && focused <= kPlus) return;
      // Unlike up, down handles the remaining controls here by tab order and does not reach the
      // base class.
      if (CWnd* main = GetMainWnd()) {
        if (CWnd* next = main->GetNextDlgTabItem(focus, FALSE)) next->SetFocus();
      }
      return;
    default: break;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
