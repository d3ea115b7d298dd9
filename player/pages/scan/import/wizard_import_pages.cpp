#include "player/pages/scan/import/wizard_import_pages.h"

#include <filesystem>
#include <system_error>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/import/import_strings.h"
#include "player/pages/scan/import/satellite_import.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kReplace = 3675, kUpdate = 3676, kKeep = 3678, kNext = 3812;
constexpr UINT kListNotify = 78;
constexpr int kClick = -2;

// Makes `page` the wizard's next step unless it is already.
void NextIs(CPageLinker* linker, int page) {
  if (linker != nullptr && linker->GetNextWizardPageId() != page) linker->InsertWizardPage(page);
}

}  // namespace

// ---- page 101 ----

bool CSettingWizardDvbsImportOptionPage::Checked(int id) const {
  CWnd* box = GetMainWnd()->GetDlgItem(id);
  return box != nullptr && box->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
}

BOOL CSettingWizardDvbsImportOptionPage::Activate() {
  if (!CWizardDvbsPage::Activate()) return FALSE;
  const int checked = mode_ == 0 ? kReplace : mode_ == 1 ? kUpdate : kKeep;
  for (int id : {kReplace, kUpdate, kKeep}) {
    if (CWnd* box = GetMainWnd()->GetDlgItem(id)) box->SendMessage(BM_SETCHECK, id == checked ? BST_CHECKED : BST_UNCHECKED);
  }
  if (CWnd* next = GetMainWnd()->GetDlgItem(kNext)) next->SetFocus();
  return TRUE;
}

void CSettingWizardDvbsImportOptionPage::OnCtrl(UINT id) {
  if (static_cast<int>(id) == kReplace || static_cast<int>(id) == kUpdate || static_cast<int>(id) == kKeep) {
    // One of the three, as radio buttons go.
    for (int other : {kReplace, kUpdate, kKeep}) {
      if (CWnd* box = GetMainWnd()->GetDlgItem(other))
        box->SendMessage(BM_SETCHECK, other == static_cast<int>(id) ? BST_CHECKED : BST_UNCHECKED);
    }
    return;
  }
  if (static_cast<int>(id) != kNext || GetLinker() == nullptr) {
    CWizardDvbsPage::OnCtrl(id);
    return;
  }
  MakeNext(kWizardImportFilePage);
  mode_ = Checked(kReplace) ? 0 : Checked(kUpdate) ? 1 : 3;
  ImportStep out = received_;
  out.mode = mode_;
  GetLinker()->WizardNext(PackImportStep(out));
}

// ---- page 102 ----

CSettingWizardDvbsImportFilePage::CSettingWizardDvbsImportFilePage(int pageId, CPageLinker* linker)
    : CImportFilePage(pageId, linker) {}

BOOL CSettingWizardDvbsImportFilePage::Activate() {
  if (!CImportFilePage::Activate()) return FALSE;
  ShowBkgSubtitle(TRUE, 120);
  mode_ = received_.mode;
  return TRUE;
}

int CSettingWizardDvbsImportFilePage::ShowBox(int textId, const CString& argument, int captionId, int type) {
  CString pattern, caption, text;
  if (GetResHolder() != nullptr) {
    GetResHolder()->LoadStrById(textId, pattern);
    GetResHolder()->LoadStrById(captionId, caption);
  }
  text.Format(pattern.GetString(), argument.GetString());
  return GetFrame() != nullptr ? GetFrame()->ShowMessageBox(text, caption, type, false) : 0;
}

bool CSettingWizardDvbsImportFilePage::ImportSelectedFile() {
  IPageFrame* frame = GetFrame();
  CVylConfigure* store = frame != nullptr ? frame->GetConfigure() : nullptr;
  if (store == nullptr) return false;
  const CString module = COrbitabModule::PathIn(store->GetAppFolder());
  if (!library_.Load(module, COrbitabModule::Form::kNarrow)) {
    ShowBox(1028, module, 120, 0x20);
    return false;
  }
  std::error_code error;
  if (chosen_.IsEmpty() || !std::filesystem::is_regular_file(std::filesystem::path(CStringA(chosen_).str()), error)) {
    ShowBox(1030, chosen_, 382, 0x30);
    return false;
  }
  CString folder;
  if (store->GetSatelliteNativePath(folder) != ERROR_SUCCESS) return false;
  SatelliteImportResult result;
  const bool read = ImportSatelliteFile(library_, chosen_, folder, mode_, false, result);
  if (result.unreadable) ShowBox(kImportUnreadableText, chosen_, kImportCaption, 0x30);
  for (const CString& file : result.failed) ShowBox(kImportWriteFailedText, file, 377, 0);
  if (!read && result.written.empty()) return false;
  if (!result.lastFile.IsEmpty()) {
    lastSatellite_ = result.lastFile;
    if (CVylRegKey* key = store->OpenDeviceKey(frame->GetCurrentDeviceName())) {
      store->SetInputSatName(key, received_.input, lastSatellite_);
      store->CloseDeviceKey(key);
    }
  }
  return true;
}

BOOL CSettingWizardDvbsImportFilePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kListNotify && GetList() != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->hwndFrom != GetList()->m_hWnd) {
      if (result != nullptr) *result = 0;
      return TRUE;
    }
    if (static_cast<int>(header->code) == kClick) {
      const int row = GetList()->GetCurSel();
      auto* item = row > 0 && row < GetList()->GetItemCount() ? reinterpret_cast<CFsBase*>(GetList()->GetItemData(row))
                                                              : nullptr;
      if (item != nullptr && item->folder == 0) {
        chosen_ = item->path;
        if (result != nullptr) *result = 0;
        if (!ImportSelectedFile()) return TRUE;
        NextIs(GetLinker(), kWizardLnbPage);
        ImportStep out = received_;
        out.mode = 0;
        if (GetLinker() != nullptr) GetLinker()->WizardNext(PackImportStep(out));
        return TRUE;
      }
    }
  }
  return CImportFilePage::OnMessage(msg, wParam, lParam, result);
}

// The file list is the first and last control: Up and Down stay in it, Back and Finish wrap
// through the video window, Left and Right enter and leave the list.
void CSettingWizardDvbsImportFilePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CWnd* focus = CWnd::GetFocus();
  if ((key == VK_UP || key == VK_DOWN) && focus != nullptr && focus == GetList()) return;
  CWnd* finish = GetMainWnd()->GetDlgItem(3814);
  if (finish == nullptr || !finish->IsWindowVisible()) finish = GetMainWnd()->GetDlgItem(3839);
  const int finishId = finish != nullptr ? finish->GetDlgCtrlID() : 3839;
  bool counter = false;
  if (HandleIconListFocusKey(*this, GetList(), key, finishId, 3811, &counter)) {
    if (counter) UpdatePageLabel();
    return;
  }
  if (key == VK_DOWN && focus != nullptr) {
    MoveFocus(FALSE);
    return;
  }
  CImportFilePage::OnKeyDown(key, repeat, flags);
}
