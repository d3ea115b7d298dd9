/*
 * Runs the satellite scan page: it picks a scan model from the stored connection type, gives it
 * the page's program list and serves it as host for the device and the DiSEqC controller. Activate
 * builds the model and the dish animation window, the scan methods start a pass in the model, and
 * OnMessage turns its dish messages into animation, labels and a borrowed progress bar. Deactivate
 * takes this down in an order that keeps the model alive until the worker has ended. As a wizard
 * step with a motor, the page also keeps lists per dish position.
 */
#include "player/pages/scan/sat_scan/dvbs_scan_page.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/win32/debug.h"
#include "player/base/folder_utils.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/dish/motor_animate_wnd.h"
#include "player/pages/scan/scan_device.h"
#include "player/pages/scan/scan_host.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/lists/prog_list.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;

namespace {
// The two labels take turns: the countdown shows while the dish turns, the position label once it
// has arrived.
constexpr int kPositionLabel = 5100, kCountdownLabel = 5101;
constexpr int kContinuePage = 165;
}  // namespace

CSettingDvbsFreqScanPage::CSettingDvbsFreqScanPage(int pageId, CPageLinker* linker, bool radio)
    : CFreqScanPage(pageId, linker, 6, radio, radio ? u"CSettingDvbsRadioFreqScanPage" : u"CSettingDvbsFreqScanPage") {}

// What the worker may still run in lives until the base has ended it (Deactivate joins it).
CSettingDvbsFreqScanPage::~CSettingDvbsFreqScanPage() = default;

// Unpacks the wizard's parameter: low 16 bits hold the motor position, the bits above them the
// connection type. 0x00020005 gives type 2, a motor, at position 5.
void CSettingDvbsFreqScanPage::SetParam(int param) {
  motorPosition_ = param & 0xFFFF;
  wizardConnectType_ = param >> 16;
}

// A device_ of 0 or more wins over the frame's current device; with neither, index 0 is used.
INT CSettingDvbsFreqScanPage::DeviceIndex() {
  if (device_ >= 0) return device_;
  return GetFrame() != nullptr ? GetFrame()->GetCurrentDeviceIndex() : 0;
}

CString CSettingDvbsFreqScanPage::DeviceName() {
  return GetFrame() != nullptr ? GetFrame()->GetCurrentDeviceName() : CString();
}

BOOL CSettingDvbsFreqScanPage::SatelliteAutoScanW(INT device, BlindScanCallbackW callback, INT action, INT p1, INT p2,
                                                  INT p3, INT p4, INT p5, INT p6, void* context) {
  IScanDevice* scan = Device();
  return scan != nullptr ? scan->SatelliteAutoScanW(device, callback, action, p1, p2, p3, p4, p5, p6, context) : 0;
}

// Creates the controller on first use and keeps it until Deactivate. Returns null while there is
// no scan device or it offers no DiSEqC path, and the next call tries again.
KORVAN::DEVICE::DiSEqCController* CSettingDvbsFreqScanPage::DiseqcController() {
  if (controller_ == nullptr) {
    IScanDevice* scan = Device();
    KORVAN::DEVICE::DiseqcControlPath* path = scan != nullptr ? scan->DiseqcPath() : nullptr;
    if (path == nullptr) return nullptr;
    controller_ = std::make_unique<KORVAN::DEVICE::DiSEqCController>(path);
  }
  // Set on each call, not just at creation, because the current device can change while the
  // controller lives on.
  controller_->SetDeviceIndex(DeviceIndex());
  return controller_.get();
}

bool CSettingDvbsFreqScanPage::IsWizardRunning() { return GetLinker() != nullptr && GetLinker()->IsWizardActive(); }

void CSettingDvbsFreqScanPage::CreateScanModel() {
  DWORD type = 0;
  if (CVylRegKey* key = OpenKey()) {
    // A missing or unknown connection type is the direct one, and is stored as such.
    if (Configure()->GetConnectType(key, type) != ERROR_SUCCESS || type < 1 || type > 10) {
      type = 1;
      Configure()->SetConnectType(key, type);
    }
    CloseKey(key);
  } else {
    // Without a key the direct type applies to this page alone; nothing is stored.
    type = 1;
  }
  // The kinds are bits, 2 for television and 4 for radio: a radio page asks for 4, the other for
  // both, 2 + 4 = 6.
  model_ = DvbsScanModelFactory(static_cast<int>(type), radio_ ? 4 : 6, this);
}

// Returns the satellite file stored for a position, or an empty name when the key can't be opened.
// The full name is what CSatelliteInfo::Load gets; the form without folder ("a/b.ini" becomes
// "b.ini") goes into list names and the record of scanned positions.
CString CSettingDvbsFreqScanPage::MotorSatelliteFile(int position, bool withoutFolder) {
  CString name;
  if (CVylRegKey* key = OpenKey()) {
    Configure()->GetSatName(key, position, name, TRUE);
    CloseKey(key);
  }
  if (!withoutFolder) return name;
  return CString(std::filesystem::path(name.ToUtf8()).filename().u16string().c_str());
}

// Sets programs_ for the wizard's motor position. A position with no scan on record gets a new
// television and a new radio list; one scanned before has its stored list fetched and its rows
// shown. False makes Activate fail.
bool CSettingDvbsFreqScanPage::PrepareMotorWizardLists() {
  if (GetList() != nullptr) GetList()->DeleteAllItems();
  if (GetList() != nullptr) GetList()->ClearRowChecks();
  if (CWnd* label = GetMainWnd()->GetDlgItem(3535)) label->SetWindowText(u"0 / 0");
  const CString file = MotorSatelliteFile(motorPosition_, true);
  CString user;
  Configure()->GetUserPath(user);
  CString scanned;
  CVylRegKey* key = OpenKey();
  // True once OnScanFinished has recorded a satellite for this position. That recorded name, not
  // the currently configured one, then selects the list, so results are looked up under the
  // satellite they were scanned with.
  const bool before = key != nullptr && Configure()->GetMotorPosition(key, motorPosition_, scanned) == ERROR_SUCCESS;
  CloseKey(key);
  // Builds the list's file name from kind and satellite: radio 1 and "b.ini" give "<user
  // path>/PI_1_b.ini".
  auto listName = [&](int radio, const CString& satellite) {
    CString name;
    name.Format(u"%s/PI_%d_%s", user.GetString(), radio, satellite.GetString());
    return name;
  };
  if (!before) {
    for (int radio = 0; radio < 2; ++radio) {
      auto* list = new (std::nothrow) ProgramInfos(listName(radio, file));
      if (list == nullptr) return false;
      list->SetUser(KORVAN::UTIL::GetUserNameOrDefault());
      list->SetType(u"digital");
      list->SetSubtype(u"dvbs");
      if (Collector() == nullptr || !Collector()->AddProgramInfos(list)) {
        // A list the collector did not take still belongs to this method, so it is freed here;
        // after a successful add it must not be.
        delete list;
        return false;
      }
      // Both lists are created, but the page works on the one of its own kind: index 0 for
      // television, 1 for radio.
      if (radio == (radio_ ? 1 : 0)) programs_ = list;
    }
    return true;
  }
  try {
    programs_ = Collector()->GetProgramInfos(listName(radio_ ? 1 : 0, scanned));
  } catch (const std::invalid_argument&) {
    return false;  // the position's list went missing: nothing to show
  }
  // The same lock OnScanFinished holds while saving; it covers the walk through the list and the
  // row counter.
  std::lock_guard lock(listLock_);
  for (int i = 0; i < programs_->GetCount(); ++i) InsertRow(i, *programs_->GetProgram(i), true);
  SetRowCounter();
  return true;
}

// Loads the animation frames and works out the window's rectangle in design coordinates. The
// window itself is created later, in Activate, which needs motorRect_ from here. Later calls
// return at once while the object exists.
bool CSettingDvbsFreqScanPage::InitAnimateWindow() {
  if (motorWnd_ != nullptr) return true;
  // Opened in a window without its configuration: the page says so and turns no motor.
  if (Configure() == nullptr) {
    SayNoFramePart();
    return false;
  }
  CString folder, type;
  Configure()->GetResFolder(folder);
  Configure()->GetResType(type);
  motorWnd_ = std::make_unique<CMotorAnimateWnd>(folder + u"/" + type + u"/images/Satellite Motor");
  motorWnd_->LoadFrames();
  const SIZE size = motorWnd_->GetImageSize();
  const int language = GetFrame() != nullptr ? GetFrame()->GetCurrentLanguage() : 1033;
  // 1025 is the Arabic locale, which places the dish at x 974 instead of 53. Without a frame the
  // language falls back to 1033, US English.
  const int left = language == 1025 ? 974 : 53;
  constexpr int kTops[] = {743, 693, 525, 567};
  const int aspect = GetFrame() != nullptr ? GetFrame()->GetAspectIndex() : 0;
  // Guards the index into kTops, which has entries for 0 to 3. An unknown aspect is logged and
  // leaves motorRect_ as it was, yet still counts as success.
  if (aspect < 0 || aspect > 3) {
    CString text;
    text.Format(u"[Error][%s] Unknow Screen Aspect Ratio %d\n", u"CSettingDvbsFreqScanPage::InitAnimateWindow", aspect);
    OutputDebugStringW(text.GetString());
    return true;
  }
  // With aspect 2, left 53 and a 100 by 80 image this gives left 53, top 525, right 153, bottom
  // 605.
  motorRect_ = RECT{left, kTops[aspect], left + size.cx, kTops[aspect] + size.cy};
  motorWnd_->SetAspectIndex(aspect);
  return true;
}

void CSettingDvbsFreqScanPage::ShowMotorAnimation(bool show) {
  if (motorWnd_ == nullptr || motorWnd_->m_hWnd == nullptr) return;
  if (show) {
    motorWnd_->ShowWindow(SW_SHOW);
    motorWnd_->SetMirrored(false);
    // The countdown calls this for each message while the dish turns; the check keeps a running
    // animation from starting over.
    if (!motorWnd_->IsAnimating()) motorWnd_->StartAnimation();
  } else {
    motorWnd_->StopAnimation();
    motorWnd_->ShowWindow(SW_HIDE);
  }
}

// motorRect_ stays in design coordinates and is scaled afresh on each resize, so rounding doesn't
// add up. Before Activate has created the window there is nothing to move.
void CSettingDvbsFreqScanPage::OnSize(UINT type, int cx, int cy) {
  CFreqScanPage::OnSize(type, cx, cy);
  if (motorWnd_ != nullptr && motorWnd_->m_hWnd != nullptr) {
    RECT device{};
    ScaleRect(&motorRect_, &device);
    motorWnd_->MoveWindow(device);
  }
}

// The positioner's labels lie between the list and the counter's row; where the list reaches
// down to them (the list is taller at 16:10), they go under that row, above the progress bar.
// A satellite's name can be longer than the row: it ends in an ellipsis.
void CSettingDvbsFreqScanPage::PlacePositionerLabels() {
  CUiCtrlList* layout = GetLayout();
  if (layout == nullptr) return;
  // The cast is needed because GetEntry hands out a const entry, while the label's y is changed in
  // the layout itself as well as on the window.
  auto entryOf = [&](int id) -> UiCtrlEntry* {
    const int index = layout->FindById(id);
    return index >= 0 ? const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index))) : nullptr;
  };
  // Becomes the lowest edge of the counter's row; it stays 0 if the layout has none of these
  // controls, and then no label is moved.
  int rowBottom = 0;
  for (int id : {3535, 3536, 3811, 3812, 3839})
    if (const UiCtrlEntry* entry = entryOf(id)) rowBottom = std::max(rowBottom, entry->y + entry->height);
  const RECT& list = GetListDesignRect();
  const RECT& progress = GetProgressDesignRect();
  for (int id : {kPositionLabel, kCountdownLabel}) {
    if (auto* label = dynamic_cast<CCommonControl*>(GetMainWnd()->GetDlgItem(id))) label->textFormat |= DT_END_ELLIPSIS;
    UiCtrlEntry* entry = entryOf(id);
    if (entry == nullptr || entry->y >= list.bottom) continue;
    // Centres the label between row and progress bar: row bottom 600, bar top 660 and height 20
    // give 600 + (60 - 20) / 2 = 620. A height of 80 would give 590, above the row's bottom, so
    // the label stays where it was.
    const int top = rowBottom + (progress.top - rowBottom - entry->height) / 2;
    if (rowBottom == 0 || top < rowBottom) continue;
    entry->y = top;
    if (CWnd* control = GetMainWnd()->GetDlgItem(id)) {
      int x, y, cx, cy;
      ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
      control->MoveWindow(x, y, cx, cy, TRUE);
    }
  }
}

BOOL CSettingDvbsFreqScanPage::Activate() {
  if (!CFreqScanPage::Activate()) return FALSE;
  PlacePositionerLabels();
  if (model_ == nullptr) CreateScanModel();
  InitAnimateWindow();
  // Comes after InitAnimateWindow, which supplies both the object and its rectangle, and after the
  // base's Activate.
  if (motorWnd_ != nullptr && motorWnd_->m_hWnd == nullptr) {
    RECT device{};
    ScaleRect(&motorRect_, &device);
    motorWnd_->Create(nullptr, u"Turning", WS_CHILD, device, GetMainWnd(), 3030);
  }
  // Wizard lists are prepared just for a motor (type 2) on the television page; otherwise
  // activation is complete here.
  if (model_ == nullptr || model_->GetConnectType() != 2 || !IsWizardStep() || radio_) return TRUE;
  return PrepareMotorWizardLists() ? TRUE : FALSE;
}

void CSettingDvbsFreqScanPage::Deactivate() {
  if (motorWnd_ != nullptr && motorWnd_->m_hWnd != nullptr) motorWnd_->DestroyWindow();
  motorWnd_.reset();
  // Asks a running scan to end first, so that the base isn't left waiting for it to run its
  // course.
  if (model_ != nullptr && model_->IsScanning()) model_->Stop();
  // The base ends the worker, which runs inside the model: the model goes only after it.
  CFreqScanPage::Deactivate();
  model_.reset();
  // The model gets this controller as a raw pointer through DiseqcController, so it is released
  // after the model.
  controller_.reset();
}

bool CSettingDvbsFreqScanPage::CreateProgramList(const CString& fileName) {
  programs_ = MakeEmptyList(fileName, u"digital", u"dvbs");
  return programs_ != nullptr;
}

// Runs the transponder scan in the model. The list has to be set first, since found programs are
// added to it while the scan runs.
void CSettingDvbsFreqScanPage::OnScan() {
  if (model_ == nullptr) return;
  model_->SetProgramList(programs_, false);
  model_->OnScan();
}

void CSettingDvbsFreqScanPage::OnAllFreqScan() {
  if (model_ == nullptr) return;
  model_->SetProgramList(programs_, false);
  model_->BlindScan();
}

void CSettingDvbsFreqScanPage::OnStopAllFreqScan() {
  // Set before the model is stopped, and even when no scan is running, so the flag already reads
  // true by the time the model's scan returns.
  stop_ = true;
  if (model_ != nullptr && model_->IsScanning()) model_->Stop();
}

void CSettingDvbsFreqScanPage::PlayFoundProgram(int row) { PlayAndEdit(row, 61); }

// Passes a dish position to the model. The result 1 says that a model exists, not that the
// position was accepted.
BOOL CSettingDvbsFreqScanPage::AddScanPosition(int position) {
  if (model_ == nullptr) return 0;
  model_->AddSatellite(position);
  return 1;
}

// Saves the list after a scan on the television page. In the motor wizard it first records which
// satellite this position was scanned with, which is what PrepareMotorWizardLists looks up when
// the page is opened again.
void CSettingDvbsFreqScanPage::OnScanFinished() {
  if (radio_) return;
  if (model_ != nullptr && model_->GetConnectType() == 2 && IsWizardStep()) {
    if (CVylRegKey* key = OpenKey()) {
      Configure()->SetMotorPosition(key, motorPosition_, MotorSatelliteFile(motorPosition_, true));
      CloseKey(key);
    }
  }
  std::lock_guard lock(listLock_);
  SaveScanList(programs_);
}

// Shows one step of the dish's movement: until arrival the animation, the seconds left and one
// progress step per message; on arrival the animation stops and the position label replaces the
// countdown.
void CSettingDvbsFreqScanPage::OnMotorProgress(int remaining, int total, int position, bool arrived) {
  (void)total;
  CWnd* main = GetMainWnd();
  if (!arrived) {
    ShowMotorAnimation(true);
    ShowCtrl(kPositionLabel, SW_HIDE);
    CString text;
    text.Format(u"%s....%d Secs", LoadString(692).GetString(), remaining);
    if (CWnd* label = main->GetDlgItem(kCountdownLabel)) {
      label->SetWindowText(text.GetString());
      label->Invalidate(TRUE);
    }
    ShowCtrl(kCountdownLabel, SW_SHOW);
    if (GetProgress() != nullptr) GetProgress()->StepIt();
    return;
  }
  ShowMotorAnimation(false);
  // Takes the full name, folder included. If the satellite can't be loaded, the position label is
  // shown with the text it already had.
  std::unique_ptr<CSatelliteInfo> satellite(CSatelliteInfo::Load(MotorSatelliteFile(position, false)));
  if (satellite != nullptr) {
    CString text;
    // m_nPosition is in tenths of a degree: 192 is shown as 19.2E.
    text.Format(u"%sPos %d - [%03.1fE] %s", LoadString(693).GetString(), position, satellite->m_nPosition / 10.0,
                satellite->m_strName.GetString());
    if (CWnd* label = main->GetDlgItem(kPositionLabel)) label->SetWindowText(text.GetString());
  }
  ShowCtrl(kPositionLabel, SW_SHOW);
  ShowCtrl(kCountdownLabel, SW_HIDE);
  // The dish's countdown borrowed the bar: the transponders' range and position come back.
  if (GetProgress() != nullptr) {
    GetProgress()->SetRange(savedLow_, savedHigh_);
    GetProgress()->SetPos(savedPos_);
    GetProgress()->Invalidate(TRUE);
  }
}

BOOL CSettingDvbsFreqScanPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // While a motor model is scanning, a range message is taken as the start of a dish countdown:
  // the bar's range and position are saved for OnMotorProgress to restore on arrival. In other
  // cases the message goes on to the base.
  if (msg == WM_SCAN_SETRANGE && model_ != nullptr && model_->IsMotor() && model_->IsScanning() && GetProgress() != nullptr) {
    GetProgress()->GetRange(&savedLow_, &savedHigh_);
    savedPos_ = GetProgress()->GetPos();
    GetProgress()->SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
    GetProgress()->SetPos(static_cast<int>(wParam));
    GetProgress()->Invalidate(TRUE);
    *result = 0;
    return TRUE;
  }
  if (msg == WM_SCAN_END) ShowCtrl(kPositionLabel, SW_HIDE);
  if (msg == WM_DISH_MOVING) {
    // Each parameter packs two 16-bit values: wParam 0x001E000A means 10 seconds left of 30,
    // lParam 0x00010005 means position 5, arrived.
    const int arrived = static_cast<int>(lParam >> 16) & 0xFFFF;
    OnMotorProgress(static_cast<int>(wParam & 0xFFFF), static_cast<int>(wParam >> 16), static_cast<int>(lParam & 0xFFFF),
                    arrived != 0);
    *result = 0;
    return TRUE;
  }
  return CFreqScanPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDvbsFreqScanPage::StopScanPicture() {
  // Stopped before the move, so the wizard's next page starts from a stopped window rather than
  // the card the scan left playing (and a picture the next page starts is not stopped).
  if (IPageFrame* frame = GetFrame()) frame->StopCurrentState();
  SetVideoFrame(FALSE);
  RefreshStatus();
}

void CSettingDvbsFreqScanPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case 3164:
    case 3165:
      // With no model there is nothing to scan with, so the page offers to open page 69 instead
      // and the base never sees the click.
      if (model_ == nullptr) {
        const int answer =
            GetFrame()->ShowMessageBox(LoadString(id == 3164 ? 1036 : 1029), LoadString(378), MB_YESNO | 0x20, false);
        if (answer == IDYES && linker != nullptr) linker->ActivatePage(69, nullptr);
        return;
      }
      // Ends the model's scan before the base handles the same control; 3165 reaches the base
      // without this.
      if (id == 3164 && model_->IsScanning()) model_->Stop();
      CFreqScanPage::OnCtrl(id);
      return;
    case 3681:
      if (linker != nullptr) linker->ActivatePage(radio_ ? 76 : 75, nullptr);
      return;
    case 3811:
      if (radio_ || !IsWizardStep()) break;
      // Types 3 to 10 are the switches. Going back gives up the input being set up: 3 saved inputs
      // become 2, while 1 stays 1.
      if (wizardConnectType_ >= 3 && wizardConnectType_ <= 10) {
        if (CVylRegKey* key = OpenKey()) {
          DWORD saved = 0;
          // One switch input always stays.
          if (Configure()->GetTotalSwitchSaved(key, saved) == ERROR_SUCCESS && saved > 1)
            Configure()->SetTotalSwitchSaved(key, saved - 1);
          CloseKey(key);
        }
      }
      StopScanPicture();
      if (linker != nullptr) linker->WizardPreviousWithParam(WizardParam());
      return;
    case 3812:
      if (radio_ || !IsWizardStep()) break;
      if (linker == nullptr) return;
      StopScanPicture();
      if (wizardConnectType_ == 2) {
        // Checked first so that going back and forward again doesn't insert the page a second
        // time.
        if (linker->GetNextWizardPageId() != kContinuePage) linker->InsertWizardPage(kContinuePage);
        linker->WizardNext(WizardParam());
      } else {
        linker->WizardNextGroup(0);
      }
      return;
    default:
      break;
  }
  // Also reached by 3811 and 3812 on a radio page or outside a wizard step, where the base decides
  // what they do.
  CFreqScanPage::OnCtrl(id);
}
