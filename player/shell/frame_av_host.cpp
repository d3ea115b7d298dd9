#include "player/shell/frame_av_host.h"

#include "player/shell/main_frame.h"

CMainFrame& CFrameAvHost::Frame() { return static_cast<CMainFrame&>(*this); }

bool CFrameAvHost::IsCaptureOnlyMachine() { return Frame().IsOnlyCaptureDevice(); }

bool CFrameAvHost::ReselectSourceAndPreview(const ShownSource& source, const RECT& rect) {
  CMainFrame& frame = Frame();
  if (frame.GetCurrentVideoWndObject() == nullptr || source.type == 0) return false;
  // A stopped window has forgotten its source: it is selected afresh, its device parameters built
  // from the device key (standard, 525 lines) and the preview started where the page shows it.
  if (frame.SelectDeviceForSource(source.type, source.index, source.audioOnly ? 1 : 0, 0) == 0) return false;
  return frame.StartPreview(&rect) != 0;
}
