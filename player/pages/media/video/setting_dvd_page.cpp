/*
 * Lets the user pick which optical drive disc playback should use and keeps that choice in the
 * configuration store. OnEnter reads the stored path into chosen_, and Activate then fills the
 * combo and selects that path or, with nothing stored, the first drive. Later selections only
 * change chosen_ and the combo; the store is written when Save is pressed. The combo belongs to
 * the main window and is looked up at each activation, so the other methods check combo_ for null.
 */
#include "player/pages/media/video/setting_dvd_page.h"

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/fs_listing.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyRight = 0x27;
constexpr UINT kKeyDown = 0x28;
constexpr int kTitleImage = 2015;
constexpr int kTitleText = 106;
constexpr int kSubtitleText = 233;

CVylConfigure* Store(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  return frame != nullptr ? frame->GetConfigure() : nullptr;
}

}  // namespace

// Must run before Activate, which relies on stored_. An empty path counts as nothing stored, even
// when the read itself succeeds.
void CSettingDvdPage::OnEnter() {
  chosen_.Empty();
  CVylConfigure* store = Store(*this);
  stored_ = store != nullptr && store->GetDvdPath(chosen_) == 0 && !chosen_.IsEmpty();
}

BOOL CSettingDvdPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  SetTitleImage(kTitleImage);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, kTitleText);
  ShowBkgSubtitle(TRUE, kSubtitleText);
  ShowTime(TRUE);
  ShowDate(TRUE);
  CWnd* main = GetMainWnd();
  combo_ = main != nullptr ? dynamic_cast<CBitmapComboBox*>(main->GetDlgItem(kDvdDriveComboId)) : nullptr;
  if (combo_ == nullptr) return TRUE;
  combo_->ResetContent();
  std::vector<CString> drives;
  GetCdRomDriveList(drives);
  for (const CString& drive : drives) combo_->AddString(drive);
  if (drives.empty()) {
    EnableCtrl(kDvdDefaultId, FALSE);
    EnableCtrl(kDvdSaveId, FALSE);
    EnableCtrl(kDvdDriveComboId, FALSE);
    return TRUE;
  }
  if (!stored_) chosen_ = drives.front();
  // A stored drive that is no longer listed gives -1 here, which leaves the combo without a
  // selection instead of silently switching to another drive. chosen_ still holds the old path.
  combo_->SetCurSel(combo_->FindStringExact(-1, chosen_));
  return TRUE;
}

void CSettingDvdPage::Deactivate() {
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, kTitleText);
  ShowBkgSubtitle(FALSE, kSubtitleText);
  ShowTime(FALSE);
  ShowDate(FALSE);
  // From here until the next Activate, OnCtrl and OnMessage leave the combo alone.
  combo_ = nullptr;
  CVylPage::Deactivate();
}

void CSettingDvdPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kDvdDefaultId:
      if (combo_ != nullptr && combo_->GetCount() > 0) {
        combo_->SetCurSel(0);
        // chosen_ is read back here so that it matches the new selection without relying on a
        // change message.
        combo_->GetLBText(0, chosen_);
      }
      return;
    case kDvdSaveId: {
      // Nothing is written while no drive is selected (a stored drive that is gone).
      CString selected;
      if (combo_ != nullptr && combo_->GetLBText(combo_->GetCurSel(), selected) != CB_ERR) {
        if (CVylConfigure* store = Store(*this)) store->SetDvdPath(selected);
      }
      // Save leaves the page whether or not a path was written.
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    }
    case kDvdBackId:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

BOOL CSettingDvdPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kDvdDriveComboId && combo_ != nullptr) {
    combo_->GetLBText(combo_->GetCurSel(), chosen_);
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Up and Down walk a column of Back, video window, Default. The video window is a stop only when
// its width is not zero: edges 100 and 500 give 400, so Up from Default lands on it, while 0 and 0
// send the focus straight to Back. Left and Right never reach the base class.
void CSettingDvdPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CWnd* main = GetMainWnd();
  CWnd* focus = CWnd::GetFocus();
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  bool videoArea = false;
  if (video != nullptr && video->m_hWnd != nullptr) {
    RECT r{};
    video->GetWindowRect(&r);
    videoArea = r.right - r.left != 0;
  }
  // 0 matches none of the page's control ids, so a missing focus falls through to the default
  // handling for Up and Down.
  const int focusId = focus != nullptr && focus->m_hWnd != nullptr ? focus->GetDlgCtrlID() : 0;
  auto focusCtrl = [&](int id) {
    if (main != nullptr) {
      if (CWnd* target = main->GetDlgItem(id)) target->SetFocus();
    }
  };
  const bool onVideo = video != nullptr && focus == video;
  switch (key) {
    case kKeyLeft:
      if (focusId == kDvdDriveComboId) focusCtrl(kDvdDefaultId);
      return;
    case kKeyRight:
      if (focusId != kDvdDriveComboId) focusCtrl(kDvdDriveComboId);
      return;
    case kKeyUp:
      if (onVideo) return focusCtrl(kDvdBackId);
      if (focusId == kDvdDefaultId) {
        if (videoArea) {
          video->SetFocus();
        } else {
          focusCtrl(kDvdBackId);
        }
        return;
      }
      break;
    case kKeyDown:
      if (onVideo) return focusCtrl(kDvdDefaultId);
      if (focusId == kDvdBackId) {
        if (videoArea) {
          video->SetFocus();
        } else {
          focusCtrl(kDvdDefaultId);
        }
        return;
      }
      break;
    default:
      break;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
