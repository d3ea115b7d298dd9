/*
 * Carries a satellite-file import through two wizard steps. The option page turns three tick boxes
 * into a mode and hands it on, packed with the input. The file page takes that mode, starts a
 * worker job for a clicked file row and stores the job's result only when the end message reaches
 * OnMessage. StartImport, OnImportEnded and CancelImport share the worker and the status text, and
 * OnImportEnded brings back the controls that StartImport switched off.
 */
#include "player/pages/scan/import/wizard_import_pages.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/import/import_strings.h"
#include "player/pages/scan/import/satellite_import.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

// The first three are the tick boxes, which stand for modes 0, 1 and 3 in that order.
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

// Sets the boxes from mode_: 0 ticks replace, 1 ticks update, and any other value, the initial 3
// included, ticks keep.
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
  // Set before WizardNext below, which is given the packed parameter but no page id.
  MakeNext(kWizardImportFilePage);
  // With neither replace nor update ticked the mode is 3, so 2 never comes from here.
  mode_ = Checked(kReplace) ? 0 : Checked(kUpdate) ? 1 : 3;
  // Starting from the received record keeps input and second as they were; input 5 with mode 1
  // gives 0x1005 in the low 16 bits.
  ImportStep out = received_;
  out.mode = mode_;
  GetLinker()->WizardNext(PackImportStep(out));
}

// ---- page 102 ----

namespace {

constexpr int kWizardBack = 3811;

CString TextOf(const CVylPage& page, int id) {
  CString text;
  if (page.GetResHolder() != nullptr) page.GetResHolder()->LoadStrById(id, text);
  return text;
}

}  // namespace

CSettingWizardDvbsImportFilePage::CSettingWizardDvbsImportFilePage(int pageId, CPageLinker* linker)
    : CImportFilePage(pageId, linker) {}

CSettingWizardDvbsImportFilePage::~CSettingWizardDvbsImportFilePage() { CancelImport(); }

BOOL CSettingWizardDvbsImportFilePage::Activate() {
  if (!CImportFilePage::Activate()) return FALSE;
  ShowBkgSubtitle(TRUE, 120);
  mode_ = received_.mode;
  return TRUE;
}

void CSettingWizardDvbsImportFilePage::Deactivate() {
  // Left while importing (Back, Home, another page): nothing of the import is stored.
  CancelImport();
  view_.Destroy();
  disabled_.clear();
  status_.Empty();
  CImportFilePage::Deactivate();
}

void CSettingWizardDvbsImportFilePage::OnCtrl(UINT id) {
  // Back cancels first; otherwise the check below would swallow it like the other controls.
  if (static_cast<int>(id) == kWizardBack) CancelImport();
  // Only Back answers while the worker reads.
  if (IsImporting()) return;
  CImportFilePage::OnCtrl(id);
}

// The text loaded for textId is itself the format, and argument fills it. Without a frame nothing
// is shown and the answer is 0.
int CSettingWizardDvbsImportFilePage::ShowBox(int textId, const CString& argument, int captionId, int type) {
  CString pattern, caption, text;
  if (GetResHolder() != nullptr) {
    GetResHolder()->LoadStrById(textId, pattern);
    GetResHolder()->LoadStrById(captionId, caption);
  }
  text.Format(pattern.GetString(), argument.GetString());
  return GetFrame() != nullptr ? GetFrame()->ShowMessageBox(text, caption, type, false) : 0;
}

// Checks the library, then the file, then the satellite folder; the first that fails ends it with
// null. Mode and path are put into the job, so later changes to the page's fields do not reach it.
std::shared_ptr<SatelliteImportJob> CSettingWizardDvbsImportFilePage::MakeJob() {
  IPageFrame* frame = GetFrame();
  CVylConfigure* store = frame != nullptr ? frame->GetConfigure() : nullptr;
  if (store == nullptr) return nullptr;
  auto job = std::make_shared<SatelliteImportJob>();
  const CString module = COrbitabModule::PathIn(store->GetAppFolder());
  if (!job->library.Load(module, COrbitabModule::Form::kNarrow)) {
    ShowBox(1028, module, 120, 0x20);
    return nullptr;
  }
  // With an error_code a lookup that fails counts as "not a regular file" instead of throwing.
  std::error_code error;
  if (chosen_.IsEmpty() || !std::filesystem::is_regular_file(std::filesystem::path(CStringA(chosen_).str()), error)) {
    ShowBox(1030, chosen_, 382, 0x30);
    return nullptr;
  }
  if (store->GetSatelliteNativePath(job->folder) != ERROR_SUCCESS) return nullptr;
  job->kind = kImportTransponders;
  job->mode = mode_;
  job->circular = false;  // the wizard takes horizontal and vertical transponders only
  job->path = chosen_;
  job->hold = SatelliteImportWorker::Hold();
  return job;
}

// The refusals come in order: the file could not be read, it held no record, nothing was written.
// The first two also leave their reason in status_, which the page shows after the import.
bool CSettingWizardDvbsImportFilePage::TakeImport(SatelliteImportJob& job) {
  if (!job.read) {
    status_.Format(TextOf(*this, kImportUnreadableText).GetString(), job.path.GetString());
    ShowBox(kImportUnreadableText, job.path, kImportCaption, 0x30);
    return false;
  }
  if (!job.anyRecord) {
    // Every satellite refused (a position that is no number) or none at all: said, nothing stored.
    status_.Format(TextOf(*this, kImportNothingText).GetString(), job.path.GetString());
    ShowBox(kImportNothingText, job.path, kImportCaption, 0x30);
    return false;
  }
  SatelliteImportResult result;
  const bool all = StorePreparedSatellites(job.prepared, result);
  for (const CString& file : result.failed) ShowBox(kImportWriteFailedText, file, 377, 0);
  // A partial store counts as taken: if one of three files fails, its box has been shown, but the
  // two written ones still let the wizard go on.
  if (!all && result.written.empty()) return false;
  IPageFrame* frame = GetFrame();
  CVylConfigure* store = frame != nullptr ? frame->GetConfigure() : nullptr;
  // The last file stored becomes the input's satellite; the device key opened for this has to be
  // closed again.
  if (!result.lastFile.IsEmpty() && store != nullptr) {
    lastSatellite_ = result.lastFile;
    if (CVylRegKey* key = store->OpenDeviceKey(frame->GetCurrentDeviceName())) {
      store->SetInputSatName(key, received_.input, lastSatellite_);
      store->CloseDeviceKey(key);
    }
  }
  return true;
}

// Goes the same way as a click but on the calling thread, so no control is switched off and no
// message is awaited.
bool CSettingWizardDvbsImportFilePage::ImportSelectedFile() {
  std::shared_ptr<SatelliteImportJob> job = MakeJob();
  if (job == nullptr) return false;
  job->hold = nullptr;
  SatelliteImportWorker::Read(*job);
  return TakeImport(*job);
}

void CSettingWizardDvbsImportFilePage::ShowImportControls(bool importing) {
  CWnd* main = GetMainWnd();
  if (main == nullptr) return;
  if (importing) {
    IPageFrame* frame = GetFrame();
    CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
    for (HWND child = ::GetWindow(main->m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      // Children that are already disabled are left out, so that the restore does not enable
      // something that was off before the import.
      if ((video != nullptr && child == video->m_hWnd) || !::IsWindowEnabled(child)) continue;
      if (CWnd::FromHandle(child)->GetDlgCtrlID() == kWizardBack) continue;
      ::EnableWindow(child, FALSE);
      disabled_.push_back(child);
    }
  } else {
    for (HWND child : disabled_) {
      // A child may have been destroyed in the meantime, so its handle is tested before use.
      if (::IsWindow(child)) ::EnableWindow(child, TRUE);
    }
    disabled_.clear();
  }
  if (GetList() != nullptr) GetList()->ShowWindow(importing ? SW_HIDE : SW_SHOW);
  view_.Show(*this, status_, importing, kImportWordsPlace, kImportBarPlace);
  if (importing) {
    // The control that had the focus may just have been disabled, and a disabled window gets no
    // keys.
    if (CWnd* back = main->GetDlgItem(kWizardBack)) back->SetFocus();
  }
}

void CSettingWizardDvbsImportFilePage::StartImport() {
  std::shared_ptr<SatelliteImportJob> job = MakeJob();
  if (job == nullptr) return;
  status_.Format(TextOf(*this, kImportRunningText).GetString(), chosen_.GetString());
  ShowImportControls(true);
  // If the worker does not start, no end message will follow, so the end is handled here and the
  // controls come back.
  if (!worker_.Start(job, GetMainWnd() != nullptr ? GetMainWnd()->m_hWnd : nullptr)) OnImportEnded();
}

void CSettingWizardDvbsImportFilePage::OnImportEnded() {
  std::shared_ptr<SatelliteImportJob> job = worker_.Take();
  view_.SetStep(SatelliteImportWorker::kSteps);
  const bool taken = TakeImport(*job);
  // Cleared only on success: after a refusal ShowImportControls below still passes the reason in
  // status_ to the view.
  if (taken) status_.Empty();
  ShowImportControls(false);
  if (!taken) return;
  NextIs(GetLinker(), kWizardLnbPage);
  ImportStep out = received_;
  // Mode 0 leaves bits 12 to 15 clear, so input 5 goes on as 5 and not as 0x1005.
  out.mode = 0;
  if (GetLinker() != nullptr) GetLinker()->WizardNext(PackImportStep(out));
}

// Does nothing when no import runs, so Back, Deactivate and the destructor can each call it, one
// after the other.
void CSettingWizardDvbsImportFilePage::CancelImport() {
  if (!worker_.IsRunning()) return;
  worker_.Cancel();
  status_.Empty();
}

BOOL CSettingWizardDvbsImportFilePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == SatelliteImportWorker::kProgressMessage || msg == SatelliteImportWorker::kEndMessage) {
    // A message that Classify does not count as ours gives FALSE and is not offered to the base
    // page either.
    const SatelliteImportWorker::Posted posted = worker_.Classify(msg, lParam);
    if (posted == SatelliteImportWorker::Posted::kProgress) view_.SetStep(worker_.Job()->step);
    if (posted == SatelliteImportWorker::Posted::kEnded) OnImportEnded();
    if (result != nullptr) *result = 0;
    return posted != SatelliteImportWorker::Posted::kNotOurs ? TRUE : FALSE;
  }
  if (msg == kListNotify && GetList() != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications from other windows, and those that come during an import, are answered here
    // and go no further.
    if (header == nullptr || header->hwndFrom != GetList()->m_hWnd || IsImporting()) {
      if (result != nullptr) *result = 0;
      return TRUE;
    }
    // The code in NMHDR is unsigned, so it needs the cast to compare with a negative value.
    if (static_cast<int>(header->code) == kClick) {
      const int row = GetList()->GetCurSel();
      // Row 0 and a negative selection give no item. Those clicks, and clicks on a folder, fall
      // through to the base page.
      auto* item = row > 0 && row < GetList()->GetItemCount() ? reinterpret_cast<CFsBase*>(GetList()->GetItemData(row))
                                                              : nullptr;
      if (item != nullptr && item->folder == 0) {
        chosen_ = item->path;
        if (result != nullptr) *result = 0;
        // Read away from the window; its end comes back as kEndMessage and goes on to the LNB
        // page when taken.
        StartImport();
        return TRUE;
      }
    }
  }
  return CImportFilePage::OnMessage(msg, wParam, lParam, result);
}

// The file list is the first and last control: Up and Down stay in it, Back and Finish wrap
// through the video window, Left and Right enter and leave the list.
void CSettingWizardDvbsImportFilePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // While importing, the focus stays on Back, the one control that answers.
  if (IsImporting() && (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT)) return;
  CWnd* focus = CWnd::GetFocus();
  if ((key == VK_UP || key == VK_DOWN) && focus != nullptr && focus == GetList()) return;
  // Control 3814 is used when it is visible, otherwise 3839, whose id also serves when neither
  // control exists.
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
