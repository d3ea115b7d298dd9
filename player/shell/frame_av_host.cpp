#include "player/shell/frame_av_host.h"

#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"

CMainFrame& CFrameAvHost::Frame() { return static_cast<CMainFrame&>(*this); }

bool CFrameAvHost::IsCaptureOnlyMachine() { return Frame().IsOnlyCaptureDevice(); }

bool CFrameAvHost::ReselectSourceAndPreview(const RECT& rect) {
  CMainFrame& frame = Frame();
  CVideoWnd* video = frame.GetCurrentVideoWndObject();
  if (video == nullptr) return false;
  // The same source again: its device parameters are built anew from the device key (standard,
  // 525 lines), the analog country applied, and the preview started where the page shows it.
  if (frame.SelectDeviceForSource(video->GetInputSource(), video->GetInputIndex(), video->IsAudioOnly() ? 1 : 0, 0) == 0) {
    return false;
  }
  return frame.StartPreview(&rect) != 0;
}
