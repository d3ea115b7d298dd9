// The main window's video-window moves and activation the pages ask for by index (multi-view),
// and the device the TV menu chooses for the one playing window.
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"

void CMainFrame::MoveVideoWindow(int index, const RECT& deviceRect) {
  CVideoWnd* video = GetVideoWindow(index);
  if (video == nullptr || video->m_hWnd == nullptr) return;
  video->SetStoredRect(deviceRect);
  video->MoveWindow(deviceRect.left, deviceRect.top, deviceRect.right - deviceRect.left,
                    deviceRect.bottom - deviceRect.top, TRUE);
  video->UpdateVideoRect();
}

void CMainFrame::ActivateVideoWindow(int index) {
  CVideoWnd* video = GetVideoWindow(index);
  if (video != nullptr) video->Activate();
}

void CMainFrame::ChooseActiveWindow(int index) {
  CVideoWnd* next = GetVideoWindow(index);
  if (next == nullptr || !vylControl_) return;
  // The old window's graph stops and its window hides (its last picture would stay over the new
  // one's); the new device is made, as a start makes only the active device.
  SwitchToWindow(index);
  if (configure_ != nullptr) configure_->SetActiveDevicePnpID(vylControl_->GetDeviceDisplayName(next->GetDeviceNumber()));
}
