#include "player/shell/main_frame.h"
#include "player/shell/remote/informer.h"

#include <algorithm>

#include "platform/dshow/graph/cfiltergraph.h"  // Discs: graph notices
#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/screen.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/device/control/usb_device_change.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/ci/frame_ci_state.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/shell/command_switches.h"
#include "player/shell/frame_geometry.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/bars/splash_wnd.h"
#include "player/ui/controls/bars/title_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace {
constexpr const char16_t* kUiKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Ui";
constexpr const char16_t* kSavedScreenValue = u"MainFrameScreen";

bool ReadSavedPlacement(WINDOWPLACEMENT* placement) {
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_CURRENT_USER, kUiKey, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof *placement;
  const LONG status =
      RegQueryValueExW(key, u"MainFrame", nullptr, &type, reinterpret_cast<BYTE*>(placement), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_BINARY && size == sizeof *placement;
}

// The screen the placement was saved on (written beside it; none before it was), so that a
// window that filled a smaller screen fills this one too. 0 x 0 when not known.
SIZE ReadSavedScreen() {
  SIZE screen{0, 0};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUiKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return screen;
  DWORD type = 0, size = sizeof screen;
  const LONG status =
      RegQueryValueExW(key, kSavedScreenValue, nullptr, &type, reinterpret_cast<BYTE*>(&screen), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_BINARY || size != sizeof screen) return SIZE{0, 0};
  return screen;
}

void RegisterFrameClass() {
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, CMainFrame::kClassName, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = CMainFrame::kClassName;
  RegisterClassExW(&wc);
}
}  // namespace

static_assert(sizeof(WINDOWPLACEMENT) == 44);

CMainFrame::CMainFrame(const PageFactory* factory, int instanceState)
    : factory_(factory), instanceState_(instanceState), vylControl_(std::make_unique<CVylControl>(1561)) {
  devicesReady_ = CreateEventW(nullptr, TRUE, instanceState != 0, nullptr);
  // Nobody can answer a box on a display no one sees.
  unattended_ = IsHeadless();
  logger_ = KORVAN::LOG::GetLogger(u"CMainFrame");
}

CMainFrame::~CMainFrame() {
  closing_ = true;
  WaitForDeviceThread();
  ReleaseAll();
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) CWnd::DestroyWindow();
  for (CVideoWnd* video : videoWnds_) delete video;
  videoWnds_.clear();
  if (devicesReady_ != nullptr) CloseHandle(devicesReady_);
  KORVAN::LOG::ReleaseLogger(logger_);
}

void CMainFrame::LogErrorLine(const char16_t* text) { KORVAN::LOG::LogError(logger_, u"%s", text); }

int CMainFrame::CreateMainWindow(int* showCommand, UINT id, DWORD style, CWnd* parent) {
  RegisterFrameClass();
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  WINDOWPLACEMENT saved{};
  placementRead_ = ReadSavedPlacement(&saved);
  const SIZE savedScreen = placementRead_ ? ReadSavedScreen() : SIZE{0, 0};
  // The work area, not the screen: a window manager's title bar would push the window's foot
  // off the display.
  RECT workArea{0, 0, cx, cy};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) workArea = RECT{0, 0, cx, cy};
  const RECT rect =
      InitialFrameRect(cx, cy, placementRead_ ? &saved.rcNormalPosition : nullptr, &savedScreen, &workArea);
  // The area the window could fill, so that one that filled it counts as whole on the next start.
  screenSize_ = SIZE{workArea.right - workArea.left, workArea.bottom - workArea.top};
  SetDesignSizeByAspect(ScreenAspect(cx, cy));
  const BOOL created = CreateEx(0, kClassName, kTitle, style, rect, parent, id);
  if (created && placementRead_) {
    if (showCommand != nullptr && *showCommand == SW_SHOWNORMAL && saved.showCmd == SW_SHOWMAXIMIZED)
      *showCommand = SW_MAXIMIZE;
    saved.showCmd = SW_HIDE;
    saved.rcNormalPosition = rect;
    ::SetWindowPlacement(m_hWnd, &saved);
  }
  return created ? 1 : 0;
}

void CMainFrame::SetDesignSizeByAspect(float aspect) {
  const DesignSize size = DesignSizeByAspect(aspect);
  designWidth_ = size.width;
  designHeight_ = size.height;
  aspectIndex_ = size.aspectIndex;
}

void CMainFrame::EnsureMinimumWidth() {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  minimumWidth_ = MinimumFrameWidth(cx);
  RECT rect{};
  GetWindowRect(&rect);
  if (rect.right - rect.left >= minimumWidth_ || cx <= 0) return;
  MoveWindow(static_cast<int>((cx - minimumWidth_) / 2.0), 0, minimumWidth_, minimumWidth_ * cy / cx, TRUE);
}

int CMainFrame::OnCreate() {
  RECT rect{};
  GetWindowRect(&rect);
  const float width = static_cast<float>(rect.right - rect.left), height = static_cast<float>(rect.bottom - rect.top);
  if (width > 0 && height > 0) {
    aspectHW_ = height / width;
    aspectWH_ = width / height;
  }
  keepAwakeTimer_ = static_cast<int>(SetTimer(kKeepAwakeTimer, 30000));
  // Discs: a graph's notices (a file played to its end, a new picture size) are posted to the
  // video window that asked for them; without this no played file ever ended for the pages.
  SetGraphNotifyPoster([](OAHWND window, LONG message, WPARAM wParam, LPARAM lParam) {
    ::PostMessageW(reinterpret_cast<HWND>(window), static_cast<UINT>(message), wParam, lParam);
  });
  return 0;
}

void CMainFrame::OnSizing(UINT side, RECT* rect) {
  RECT window{};
  GetWindowRect(&window);
  *rect = SizingRect(side, *rect, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), minimumWidth_,
                     window.bottom - window.top);
  if (pageLinker_ != nullptr && pageLinker_->GetActivePage() != nullptr)
    pageLinker_->GetActivePage()->OnSizing(side, rect);
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  if (pageLinker_ != nullptr && pageLinker_->GetActivePage() != nullptr)
    pageLinker_->GetActivePage()->OnSize(type, cx, cy);
  maximised_ = type == SIZE_MAXIMIZED ? 1 : 0;
  if (type == SIZE_RESTORED && ::IsIconic(m_hWnd)) ShowWindow(SW_SHOWNORMAL);
  Invalidate(TRUE);
}

void CMainFrame::OnPaint() {
  CPaintDC dc(this);
  CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr;
  if (page != nullptr) page->OnPaint(&dc, dc.m_ps.rcPaint);
}

void CMainFrame::DrainDeviceRecords() {
  MSG msg;
  while (m_hWnd != nullptr && PeekMessageW(&msg, m_hWnd, WM_DEVICE_INIT_RESULT, WM_DEVICE_INIT_RESULT, PM_REMOVE))
    ApplyDeviceInitResult(reinterpret_cast<DeviceInitResult*>(msg.lParam));
}

void CMainFrame::WaitForDeviceThread() {
  if (deviceThread_ == nullptr) return;
  WaitForSingleObject(deviceThread_, INFINITE);
  CloseHandle(deviceThread_);
  deviceThread_ = nullptr;
  // A record the thread posted and nobody took is applied (and freed) now.
  DrainDeviceRecords();
}

void CMainFrame::WaitForDevices() {
  // Not the whole thread: after the devices it waits for the main page, which this thread makes.
  if (deviceThread_ != nullptr && devicesReady_ != nullptr) WaitForSingleObject(devicesReady_, INFINITE);
  DrainDeviceRecords();
}

BOOL CMainFrame::DestroyWindow() {
  if (pageLinker_ != nullptr && pageLinker_->GetActivePage() != nullptr)
    pageLinker_->GetActivePage()->PauseClockTimers();
  return CWnd::DestroyWindow();
}

void CMainFrame::SaveWindowPlacement() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(m_hWnd, &placement)) return;
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_CURRENT_USER, kUiKey, &key) != ERROR_SUCCESS) return;
  RegSetValueExW(key, u"MainFrame", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&placement), sizeof placement);
  SIZE screen = screenSize_;
  if (screen.cx <= 0 || screen.cy <= 0) screen = SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RegSetValueExW(key, kSavedScreenValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&screen), sizeof screen);
  RegCloseKey(key);
}

void CMainFrame::OnClose() {
  closing_ = true;
  EnableSessionNotification(0);  // Events
  if (pageLinker_ != nullptr && pageLinker_->GetActivePage() != nullptr) pageLinker_->GetActivePage()->Deactivate();
  if (keepAwakeTimer_ != 0) {
    KillTimer(kKeepAwakeTimer);
    keepAwakeTimer_ = 0;
  }
  EnableParentalTimer(FALSE);
  WaitForDeviceThread();
  // Multi-view's cards still waiting for their start have no source yet: their tiles just go.
  CancelMultiViewStarts();
  // Each window stops as a user's Stop would, while every window still exists (a stop reads the
  // others): a recording is finished and catalogued, the channel watched kept for the next start.
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    if (video->m_hWnd == nullptr || !::IsWindow(video->m_hWnd)) continue;
    const int index = static_cast<int>(i);
    SetCurrentWindowIndex(&index);
    if (Is1TMPActive()) Toggle1TMP(0, nullptr);
    else StopCurrentState();
  }
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    if (!(video->GetComboSwitch() == 0 && video->GetWriteInputToKey())) {
      video->SetInputSource(0);
      vylControl_->DestroyDevice(video->GetDeviceNumber(), TRUE);
    }
    delete video;
  }
  videoWnds_.clear();
  currentWnd_ = -1;
  SaveWindowPlacement();
  DestroyWindow();
}

CVideoWnd* CMainFrame::GetVideoWindow(int index) const {
  return index >= 0 && index < static_cast<int>(videoWnds_.size()) ? videoWnds_[static_cast<size_t>(index)] : nullptr;
}

int CMainFrame::GetCurrentState() {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  return video != nullptr ? video->GetState() : 1;
}

CWnd* CMainFrame::GetCurrentVideoWnd() {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  return video != nullptr && video->m_hWnd != nullptr ? video : nullptr;
}

CString CMainFrame::GetCurrentDeviceName() {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  if (video == nullptr || video->GetDeviceNumber() >= vylControl_->GetDeviceCount()) return CString();
  return vylControl_->GetDeviceDisplayName(video->GetDeviceNumber());
}

int CMainFrame::GetCurrentDeviceIndex() {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  return video != nullptr ? video->GetDeviceNumber() : -1;
}

bool CMainFrame::IsVideoWndFocused() {
  CWnd* video = GetCurrentVideoWnd();
  return video != nullptr && ::GetFocus() == video->m_hWnd;
}

bool CMainFrame::IsAudioOnly() {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  return video != nullptr && video->IsAudioOnly();
}

void CMainFrame::MoveCurrentVideoWindow(const RECT& deviceRect) {
  CWnd* video = GetCurrentVideoWnd();
  if (video != nullptr) video->MoveWindow(deviceRect, TRUE);
}

// The record parameter the window's recording handed its device (StartRecord, schedules).
bool CMainFrame::GetRecordStartTime(int64_t& seconds) {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  if (video == nullptr || video->GetState() != 3) return false;
  const auto* record = static_cast<const CRecProgInfo*>(vylControl_->GetRecParam(video->GetDeviceNumber()));
  if (record == nullptr) return false;
  seconds = record->start.GetTime();
  return true;
}

bool CMainFrame::IsOSDAvailable() {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  if (video == nullptr) return false;
  INT available = 0;
  return vylControl_->IsOSDAvailable(video->GetDeviceNumber(), &available) == 1 && available == 1;
}

// Set when the module reported ready: the plain interface's poll at 100 %, the extended
// interface's status 3. A two-slot card's slots answer through the slot entries instead.
bool CMainFrame::IsCamReady() { return ci_ != nullptr && ci_->moduleReady != 0; }

int CMainFrame::GetCamSlot1Device() {
  return ci_ != nullptr && ci_->model != nullptr ? ci_->model->GetSlot1Device() : -1;
}

int CMainFrame::GetCamSlot2Device() {
  return ci_ != nullptr && ci_->model != nullptr ? ci_->model->GetSlot2Device() : -1;
}

bool CMainFrame::GetAudioChannel(int& value) {
  return GetWindowAudioChannel(GetVideoWindow(currentWnd_), value) == 1;
}

void CMainFrame::ClearCaptionFlag() {
  if (CVideoWnd* video = GetVideoWindow(currentWnd_)) video->subtitlesShown = 0;
}

void CMainFrame::SetTopmost(bool on) {
  if (m_hWnd == nullptr) return;
  ::SetWindowPos(m_hWnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMainFrame::SetDvdRate(double rate, bool forward) {
  CVideoWnd* video = GetVideoWindow(currentWnd_);
  if (video == nullptr) return;
  video->playRate = rate;
  video->trickForward = forward ? 1 : 0;
}

int CMainFrame::GetToolButtonState(int controlId) { return CBarWnd::GetToolButtonState(controlId); }

void CMainFrame::SetToolButtonState(int controlId, int state) { CBarWnd::SetToolButtonState(controlId, state); }

CWnd* CMainFrame::GetFunctionBarWnd() { return GetFunctionBar(); }

CWnd* CMainFrame::GetTitleBarWnd() { return GetTitleBar(); }

void CMainFrame::ReleaseAll() {
  // Video window painting
  if (tray_ != nullptr) ShowTrayIcon(false);
  sharedBitmaps_.clear();
  lockBitmap_.reset();
  unlockBitmap_.reset();
  BOOL keepSleepTimer = 1;  // stays 1 when the setting cannot be read
  if (configure_ != nullptr) {
    configure_->SetAspectRatioMode(static_cast<DWORD>(aspectMode_));
    configure_->GetExeSleepAfetrClose(keepSleepTimer);
  }
  if (scheduleMonitor_ != nullptr) {
    // The service starts the player for a schedule that falls due after it has closed.
    const std::u16string player = PlayerProgramPath();
    if (!player.empty() && player.size() < 260) scheduleMonitor_->SetBeginApPath(CString(player.c_str()));
    if (keepSleepTimer != 1) scheduleMonitor_->CancelSleepTime();
    scheduleMonitor_->ReleaseScheduleServ();
    delete scheduleMonitor_;
    scheduleMonitor_ = nullptr;
  }
  if (configure_ != nullptr) configure_->SetIsOnlyCaptureDevice(onlyCaptureDevice_);
  delete pageLinker_;
  pageLinker_ = nullptr;
  pagesUp_ = false;
  delete resHolder_;
  resHolder_ = nullptr;
  if (recordPageHost_ != nullptr && GetRecordPageHost() == recordPageHost_.get()) SetRecordPageHost(nullptr);
  recordPageHost_.reset();
  ReleaseWmfProfiles();
  delete configure_;
  configure_ = nullptr;
  delete usbDeviceChange_;
  usbDeviceChange_ = nullptr;
  delete programCollector_;
  programCollector_ = nullptr;
  // Remote-control link
  if (informer_ != nullptr) informer_->ReleaseRemoteServ();
  delete informer_;
  informer_ = nullptr;
  ReleaseCi();  // Common interface: its callbacks and thread go before the devices
  if (vylControl_) vylControl_->Uninitialize();
}
