// The main window's video-window moves and activation the pages ask for by index (multi-view).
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
