#include "player/pages/scan/import/import_page.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/mfc/ui/gdi_object.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/media/folder_pages.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/import/import_strings.h"
#include "player/pages/scan/import/program_import.h"
#include "player/pages/scan/import/satellite_import.h"
#include "player/pages/scan/scan_device.h"
#include "player/pages/scan/scan_host.h"
#include "player/pages/scan/sat_scan/dvbs_scan_rules.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kImport = 3669, kBack = 3670, kPath = 3672, kBrowse = 3673, kFirstMode = 3675, kLastMode = 3678;
constexpr int kLnbList = 3680, kConnectionPage = 69, kChooserPage = 78;
constexpr int kProgressId = 10002, kStatusId = 10003;
// Where the progress and its words stand, between the mode boxes and the buttons (design space).
constexpr RECT kStatusRect{432, 740, 1132, 800};
constexpr RECT kProgressRect{432, 810, 1132, 860};

std::mutex gHoldLock;
std::function<void()> gHold;
// Workers still running, taken or left.
std::atomic<int> gRunningWorkers{0};

bool FileExists(const CString& path) {
  std::error_code error;
  return !path.IsEmpty() && std::filesystem::is_regular_file(std::filesystem::path(CStringA(path).str()), error);
}

}  // namespace

// One import: its own hold on the library and copies of what it reads from, so it can run
// away from the window and be dropped unstored when the page is left.
struct SatelliteImportJob {
  int kind = kImportTelevision;
  int mode = 0;
  CString path;
  CString folder;  // the satellite folder (transponders)
  COrbitabModule library;
  std::function<void()> hold;
  HWND window = nullptr;  // told of progress and the end; null when run in place
  uint64_t serial = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> ended{false};
  std::atomic<int> step{0};
  // Written by the worker before `ended`.
  bool read = false;
  bool anyRecord = false;
  std::vector<OrbitabImportSatellite> satellites;  // the program imports'
  std::vector<PreparedSatelliteFile> prepared;     // the transponder import's

  // A job dropped unstored leaves none of its staged files behind.
  ~SatelliteImportJob() { DiscardStagedSatelliteFiles(prepared); }
};

CSettingDvbsImportPage::CSettingDvbsImportPage(int pageId, CPageLinker* linker, int kind)
    : CVylPage(pageId, linker), mode_(kind == kImportTransponders ? kImportKeepExisting : kImportAddAll), kind_(kind) {}

CSettingDvbsImportPage::~CSettingDvbsImportPage() { CancelImport(); }

void CSettingDvbsImportPage::SetImportHoldForTest(std::function<void()> hold) {
  std::lock_guard lock(gHoldLock);
  gHold = std::move(hold);
}

int CSettingDvbsImportPage::RunningImportWorkers() { return gRunningWorkers.load(); }

int CSettingDvbsImportPage::ImportProgress() const { return progress_ != nullptr ? progress_->GetPos() : -1; }

void CSettingDvbsImportPage::ReadForImport(SatelliteImportJob& job) {
  auto told = [&job](int step) {
    job.step = step;
    if (job.window != nullptr) PostMessageW(job.window, kImportProgressMessage, 0, static_cast<LPARAM>(job.serial));
  };
  if (job.hold) job.hold();
  if (job.cancelled) return;
  job.read = job.library.Read(job.path, job.satellites);
  for (const OrbitabImportSatellite& satellite : job.satellites) job.anyRecord = job.anyRecord || !satellite.records.empty();
  told(1);
  if (!job.read || job.cancelled || job.kind != kImportTransponders || !job.anyRecord) return;
  job.prepared = PrepareSatelliteTransponders(job.satellites, job.folder, job.mode, true);
  job.satellites.clear();
  told(2);
  // Written beside the files away from the window; a job left meanwhile removes them.
  if (!job.cancelled && job.window != nullptr) StageSatelliteFiles(job.prepared);
}

std::shared_ptr<SatelliteImportJob> CSettingDvbsImportPage::MakeJob(const CString& path) {
  auto job = std::make_shared<SatelliteImportJob>();
  job->kind = kind_;
  job->mode = mode_;
  job->path = path;
  if (kind_ == kImportTransponders) {
    CVylConfigure* store = Store();
    if (store == nullptr || store->GetSatelliteNativePath(job->folder) != ERROR_SUCCESS) return nullptr;
  }
  if (!library_.IsLoaded() || !job->library.Load(library_.Path(), COrbitabModule::Form::kWide)) {
    ShowBox(1028, library_.Path(), 378, 0x20);
    return nullptr;
  }
  {
    std::lock_guard lock(gHoldLock);
    job->hold = gHold;
  }
  return job;
}

bool CSettingDvbsImportPage::ImportNow(const CString& path) {
  if (!library_.IsLoaded() && !LoadOrbitab()) return false;
  std::shared_ptr<SatelliteImportJob> job = MakeJob(path);
  if (job == nullptr) return false;
  job->hold = nullptr;
  ReadForImport(*job);
  return TakeImport(*job);
}

void CSettingDvbsImportPage::ShowImportControls(bool importing) {
  CWnd* main = GetMainWnd();
  if (main == nullptr) return;
  // While the worker reads, only Back answers: it leaves the import unstored.
  for (int id : {kImport, kPath, kBrowse, kFirstMode, kFirstMode + 1, kFirstMode + 2, kLastMode, kLnbList}) {
    if (CWnd* control = main->GetDlgItem(id)) control->EnableWindow(importing ? FALSE : TRUE);
  }
  if (importing && progress_ == nullptr) {
    RECT device{};
    progress_ = std::make_unique<CEffectProgress>();
    for (int i = 0; i < 2; ++i) {
      if (CBitmap* bitmap = LoadBitmap(2152 + i)) progress_->SetStateBitmap(i, bitmap);
    }
    progress_->SetDesignSize(kProgressRect.right - kProgressRect.left, kProgressRect.bottom - kProgressRect.top);
    ScaleRect(&kProgressRect, &device);
    progress_->Create(nullptr, u"Progress", WS_CHILD | WS_VISIBLE, device, main, kProgressId);
    progress_->SetRange(0, kImportSteps);
  }
  if (statusLabel_ == nullptr) {
    RECT device{};
    ScaleRect(&kStatusRect, &device);
    statusLabel_ = std::make_unique<CLabel>();
    statusLabel_->Create(status_.GetString(), WS_CHILD | WS_VISIBLE, device, main, kStatusId);
    statusFont_ = std::make_unique<CFont>();
    if (statusFont_->CreatePointFont(200, u"Segoe UI")) statusLabel_->SetFont(statusFont_.get());
  }
  if (progress_ != nullptr) {
    progress_->SetPos(0);
    progress_->ShowWindow(importing ? SW_SHOW : SW_HIDE);
  }
  statusLabel_->SetWindowText(status_.GetString());
  main->Invalidate();
}

void CSettingDvbsImportPage::StartImport(std::shared_ptr<SatelliteImportJob> job) {
  job->window = GetMainWnd() != nullptr ? GetMainWnd()->m_hWnd : nullptr;
  job->serial = ++serial_;
  job_ = job;
  status_.Format(LoadText(kImportRunningText).GetString(), job->path.GetString());
  ShowImportControls(true);
  ++gRunningWorkers;
  try {
    worker_ = std::thread([job]() mutable {
      ReadForImport(*job);
      job->ended = true;
      const HWND window = job->window;
      const uint64_t serial = job->serial;
      // A left import's job (and its hold on the library) ends here, not with the page.
      job.reset();
      if (window != nullptr) PostMessageW(window, kImportEndMessage, 0, static_cast<LPARAM>(serial));
      --gRunningWorkers;
    });
  } catch (const std::system_error&) {
    --gRunningWorkers;
    // No thread to spare: the import runs here, as it always could.
    job_.reset();
    ReadForImport(*job);
    job->ended = true;
    OnImportTaken(TakeImport(*job));
  }
}

void CSettingDvbsImportPage::OnImportTaken(bool taken) {
  if (taken) {
    status_.Empty();
    ShowImportControls(false);
    if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
    return;
  }
  ShowImportControls(false);
}

void CSettingDvbsImportPage::OnImportEnded() {
  std::shared_ptr<SatelliteImportJob> job = std::move(job_);
  if (worker_.joinable()) worker_.join();  // past its last post
  if (progress_ != nullptr) progress_->SetPos(kImportSteps);
  OnImportTaken(TakeImport(*job));
}

void CSettingDvbsImportPage::CancelImport() {
  if (job_ == nullptr) return;
  job_->cancelled = true;
  // A read the library is inside cannot be stopped: its worker runs on alone, touches only its
  // job and stores nothing, so neither Back nor the page's end waits for it.
  if (worker_.joinable()) worker_.detach();
  job_.reset();
  status_.Empty();
}

CVylConfigure* CSettingDvbsImportPage::Store() const {
  IPageFrame* frame = GetFrame();
  return frame != nullptr ? frame->GetConfigure() : nullptr;
}

CString CSettingDvbsImportPage::LoadText(int id) const {
  CString text;
  if (GetResHolder() != nullptr) GetResHolder()->LoadStrById(id, text);
  return text;
}

int CSettingDvbsImportPage::ShowBox(int textId, const CString& argument, int captionId, int type) {
  CString text;
  text.Format(LoadText(textId).GetString(), argument.GetString());
  return GetFrame() != nullptr ? GetFrame()->ShowMessageBox(text, LoadText(captionId), type, false) : 0;
}

void CSettingDvbsImportPage::SetChecked(int id, bool on) {
  if (CWnd* box = GetMainWnd()->GetDlgItem(id)) box->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

int CSettingDvbsImportPage::ChosenInput() const {
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kLnbList));
  if (list == nullptr || list->GetCurSel() < 0) return -1;
  return static_cast<int>(list->GetItemData(list->GetCurSel()));
}

BOOL CSettingDvbsImportPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  EnableClockTimers(TRUE);
  SetTitleImage(2015);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, 106);
  ShowBkgSubtitle(TRUE, 309);
  ShowTime(TRUE);
  ShowDate(TRUE);
  if (!chosen_.IsEmpty()) path_ = chosen_;
  if (CWnd* edit = GetMainWnd()->GetDlgItem(kPath)) edit->SetWindowText(path_.GetString());
  for (int id = kFirstMode; id <= kLastMode; ++id) SetChecked(id, id == kFirstMode + mode_);
  if (kind_ != kImportTransponders) FillLnbList();
  return TRUE;
}

void CSettingDvbsImportPage::Deactivate() {
  CancelImport();
  if (progress_ != nullptr && progress_->m_hWnd != nullptr) progress_->DestroyWindow();
  progress_.reset();
  if (statusLabel_ != nullptr && statusLabel_->m_hWnd != nullptr) statusLabel_->DestroyWindow();
  statusLabel_.reset();
  statusFont_.reset();
  status_.Empty();
  library_.Free();
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, 106);
  ShowBkgSubtitle(FALSE, 309);
  ShowTime(FALSE);
  ShowDate(FALSE);
  CVylPage::Deactivate();
}

bool CSettingDvbsImportPage::FillLnbList() {
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kLnbList));
  CVylConfigure* store = Store();
  if (list == nullptr || store == nullptr || GetFrame() == nullptr) return false;
  list->ResetContent();
  CVylRegKey* key = store->OpenDeviceKey(GetFrame()->GetCurrentDeviceName());
  if (key == nullptr) return false;
  DWORD type = 0;
  store->GetConnectType(key, type);
  auto add = [&](const CString& text, int data) {
    const int at = list->AddString(text.GetString());
    if (at >= 0) list->SetItemData(at, static_cast<DWORD>(data));
  };
  LnbInfo lnb;
  if (type == DVBS_CONNECT_DIRECT) {
    if (store->GetLnbInfo(key, 0, &lnb, FALSE) == ERROR_SUCCESS) add(u"LNB-1", 0);
  } else if (type == DVBS_CONNECT_MOTOR) {
    for (int position = 1; position <= 59; ++position) {
      if (store->GetLnbInfo(key, position, &lnb, TRUE) != ERROR_SUCCESS) continue;
      CString text;
      text.Format(u"Pos-%d", position);
      add(text, position);
    }
  } else if (type >= 3 && type <= 10) {
    for (int port = 1; port <= dvbs_rules::PortCount(static_cast<int>(type)); ++port) {
      if (store->GetLnbInfo(key, port, &lnb, FALSE) != ERROR_SUCCESS) continue;
      CString text;
      text.Format(u"LNB-%d", port);
      add(text, port);
    }
  }
  store->CloseDeviceKey(key);
  if (list->GetCount() == 0) return false;
  list->SetCurSel(0);
  OnLnbSelChange();
  return true;
}

void CSettingDvbsImportPage::OnLnbSelChange() {
  const int input = ChosenInput();
  CVylConfigure* store = Store();
  if (input < 0 || store == nullptr) return;
  CVylRegKey* key = store->OpenDeviceKey(GetFrame()->GetCurrentDeviceName());
  if (key == nullptr) return;
  DWORD type = 0;
  store->GetConnectType(key, type);
  store->GetLnbInfo(key, input, &lnb_, type == DVBS_CONNECT_MOTOR ? TRUE : FALSE);
  store->CloseDeviceKey(key);
}

void CSettingDvbsImportPage::OnPathEdited() {
  CWnd* edit = GetMainWnd()->GetDlgItem(kPath);
  if (edit == nullptr) return;
  CString text;
  edit->GetWindowText(text);
  if (text.IsEmpty()) return;
  if (FileExists(text)) {
    path_ = text;
    return;
  }
  ShowBox(1030, text, 382, 0x30);
  edit->SetWindowText(path_.GetString());
}

void CSettingDvbsImportPage::OnBrowse() {
  if (CWnd* edit = GetMainWnd()->GetDlgItem(kPath)) edit->GetWindowText(chosen_);
  if (GetLinker() == nullptr || !GetLinker()->ActivatePage(kChooserPage, nullptr)) return;
  auto* chooser = dynamic_cast<CImportFilePage*>(GetLinker()->GetActivePage());
  if (chooser == nullptr) return;
  if (kind_ == kImportTransponders) chooser->AppendPattern(u"#.INI");
  chooser->SetResultTarget(&chosen_, 1);
  // The chooser opens the chosen file's folder.
  CString folder = chosen_;
  const int slash = std::max(folder.ReverseFind(u'/'), folder.ReverseFind(u'\\'));
  chooser->ShowFolder(slash > 0 ? folder.Left(slash) : CString());
  if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate();
}

bool CSettingDvbsImportPage::LoadOrbitab() {
  CVylConfigure* store = Store();
  if (store == nullptr) return false;
  return library_.Load(COrbitabModule::PathIn(store->GetAppFolder()), COrbitabModule::Form::kWide);
}

KORVAN::DEVICE::DiSEqCController* CSettingDvbsImportPage::Sender() {
  IScanHost* host = ScanHostOf(*this);
  IScanDevice* device = host != nullptr ? host->GetScanDevice() : nullptr;
  KORVAN::DEVICE::DiseqcControlPath* path = device != nullptr ? device->DiseqcPath() : nullptr;
  if (path == nullptr) return nullptr;
  if (sender_ == nullptr) sender_ = std::make_unique<KORVAN::DEVICE::DiSEqCController>(path);
  sender_->SetDeviceIndex(GetFrame() != nullptr ? GetFrame()->GetCurrentDeviceIndex() : 0);
  return sender_.get();
}

void CSettingDvbsImportPage::Import() {
  if (job_ != nullptr) return;  // one import at a time
  if (kind_ != kImportTransponders && ChosenInput() < 0) {
    if (ShowBox(1029, CString(), 378, 0x24) == IDYES && GetLinker() != nullptr) GetLinker()->ActivatePage(kConnectionPage, nullptr);
    return;
  }
  if (!LoadOrbitab()) {
    CVylConfigure* store = Store();
    ShowBox(1028, store != nullptr ? COrbitabModule::PathIn(store->GetAppFolder()) : CString(u"" ORBITAB_MODULE_FILE_W), 378, 0x20);
    return;
  }
  if (!FileExists(path_)) {
    ShowBox(1030, path_.IsEmpty() ? LoadText(382) : path_, 382, 0x30);
    return;
  }
  // The file is read away from the window; its end comes back as kImportEndMessage. Nothing
  // imported keeps the page, so another file can be chosen; the failure is said.
  if (std::shared_ptr<SatelliteImportJob> job = MakeJob(path_)) StartImport(std::move(job));
}

void CSettingDvbsImportPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control >= kFirstMode && control <= kLastMode) {
    mode_ = control - kFirstMode;
    return;
  }
  switch (control) {
    case kBack:
      CancelImport();
      if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
      return;
    case kBrowse:
      OnBrowse();
      return;
    case kImport:
      Import();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

BOOL CSettingDvbsImportPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kImportProgressMessage || msg == kImportEndMessage) {
    // A left import's messages find no job of that serial: only its worker is joined.
    const bool ours = job_ != nullptr && static_cast<uint64_t>(lParam) == job_->serial;
    if (ours && msg == kImportProgressMessage && progress_ != nullptr) {
      progress_->SetPos(job_->step);
      progress_->Invalidate();
    }
    if (ours && msg == kImportEndMessage && job_->ended) OnImportEnded();
    if (result != nullptr) *result = 0;
    return ours ? TRUE : FALSE;
  }
  if (msg == WM_COMMAND && lParam != 0) {
    const int code = HIWORD(wParam), control = LOWORD(wParam);
    if (code == CBN_SELCHANGE || code == EN_KILLFOCUS) {
      if (code == CBN_SELCHANGE && control == kLnbList) OnLnbSelChange();
      if (code == EN_KILLFOCUS && control == kPath) OnPathEdited();
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDvbsImportPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CWnd* focus = CWnd::GetFocus();
  IPageFrame* frame = GetFrame();
  if (focus == nullptr || frame == nullptr) return;
  CWnd* video = frame->GetCurrentVideoWnd();
  const bool onVideo = video != nullptr && focus == video;
  const bool picture = frame->GetCurrentState() != 1 && !frame->IsAudioOnly();
  const int at = onVideo ? 0 : focus->GetDlgCtrlID();
  auto go = [&](int id) {
    if (id == 0) {
      if (video != nullptr) video->SetFocus();
    } else if (CWnd* target = GetMainWnd()->GetDlgItem(id)) {
      target->SetFocus();
    }
  };
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      if (onVideo || at == kImport || at == kBack) go(kPath);
      else if (at == kPath) go(left ? kImport : kBrowse);
      else if (at == kBrowse) go(left ? kPath : kImport);
      else go(kImport);
      return;
    }
    case VK_UP:
      if (onVideo) go(kBack);
      else if (at == kImport) go(picture ? 0 : kBack);
      else if (at == kPath) go(kind_ == kImportTransponders ? kLastMode : kLnbList);
      else CVylPage::OnKeyDown(key, repeat, flags);
      return;
    case VK_DOWN:
      if (onVideo) go(kImport);
      else if (at == kBack) go(picture ? 0 : kImport);
      else if (at == kLnbList || (kind_ == kImportTransponders && at == kLastMode)) go(kPath);
      else MoveFocus(FALSE);
      return;
    default:
      CVylPage::OnKeyDown(key, repeat, flags);
  }
}

// ---- the three pages ----

bool CSettingDvbsImportFreqPage::ImportFile(const CString& path) { return ImportNow(path); }

bool CSettingDvbsImportFreqPage::TakeImport(SatelliteImportJob& job) {
  if (!job.read) {
    status_.Format(LoadText(kImportUnreadableText).GetString(), job.path.GetString());
    ShowBox(kImportUnreadableText, job.path, kImportCaption, 0x30);
    return false;
  }
  if (!job.anyRecord) {
    // A list whose every satellite was refused (a position that is no number) is said so.
    status_.Format(LoadText(kImportNothingText).GetString(), job.path.GetString());
    ShowBox(kImportNothingText, job.path, kImportCaption, 0x30);
    return false;
  }
  SatelliteImportResult result;
  StorePreparedSatellites(job.prepared, result);
  for (const CString& file : result.failed) ShowBox(kImportWriteFailedText, file, 377, 0);
  return true;
}

bool CSettingDvbsImportProgramPage::ImportFile(const CString& path) { return ImportNow(path); }

bool CSettingDvbsImportProgramPage::TakeImport(SatelliteImportJob& job) {
  if (!job.read) {
    status_.Format(LoadText(kImportUnreadableText).GetString(), job.path.GetString());
    ShowBox(kImportUnreadableText, job.path, kImportCaption, 0x30);
    return false;
  }
  CVylConfigure* store = Store();
  IScanHost* host = ScanHostOf(*this);
  KORVAN::PROGRAM::ProgramCollector* collector = host != nullptr ? host->GetProgramCollector() : nullptr;
  if (store == nullptr || collector == nullptr || GetFrame() == nullptr) return false;
  CVylRegKey* key = store->OpenDeviceKey(GetFrame()->GetCurrentDeviceName());
  if (key == nullptr) return false;
  CString listFile;
  store->GetProgramListFileName(key, 6, listFile, GetKind() == kImportRadio ? 1 : 0);
  DWORD type = 0;
  store->GetConnectType(key, type);
  store->CloseDeviceKey(key);
  ProgramImportSettings settings;
  settings.radio = GetKind() == kImportRadio;
  settings.mode = job.mode;
  settings.connectType = static_cast<int>(type);
  settings.input = ChosenInput();
  settings.lnb = GetLnbInfo();
  settings.sender = Sender();
  // Nothing this input receives (or every satellite refused): said, and the list stays as it
  // was even in mode 0.
  bool any = false;
  for (const OrbitabImportSatellite& satellite : job.satellites) {
    for (const OrbitabImportRecord& service : satellite.records) {
      KORVAN::PROGRAM::BaseProgramInfo probe;
      if (ImportedProgram(service, settings, probe)) {
        any = true;
        break;
      }
    }
    if (any) break;
  }
  if (!any) {
    status_.Format(LoadText(kImportNothingText).GetString(), job.path.GetString());
    ShowBox(kImportNothingText, job.path, kImportCaption, 0x30);
    return false;
  }
  KORVAN::PROGRAM::ProgramInfos* list = nullptr;
  try {
    list = collector->GetProgramInfos(listFile);
  } catch (const std::invalid_argument&) {
    // No list yet: the import makes the device's first.
    auto made = std::make_unique<KORVAN::PROGRAM::ProgramInfos>(listFile);
    list = made.get();
    if (!collector->AddProgramInfos(made.release())) return false;
  }
  ImportSatellitePrograms(job.satellites, *list, settings);
  return true;
}
