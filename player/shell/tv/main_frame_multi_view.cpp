// The main window's video-window moves and activation the pages ask for by index (multi-view),
// and the device the TV menu chooses for the one playing window.
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

void CMainFrame::MoveVideoWindow(int index, const RECT& deviceRect) {
  CVideoWnd* video = GetVideoWindow(index);
  if (video == nullptr || video->m_hWnd == nullptr) return;
  video->SetStoredRect(deviceRect);
  video->MoveWindow(deviceRect.left, deviceRect.top, deviceRect.right - deviceRect.left,
                    deviceRect.bottom - deviceRect.top, TRUE);
  video->UpdateVideoRect();
  PlacePendingMultiViewTiles();
}

void CMainFrame::PlacePendingMultiViewTiles() {
  // The page lays out the windows that play; a tile whose card starts later goes where the page
  // keeps that window's place, so it never covers the picture at the toggle's full-page size.
  CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr;
  if (page == nullptr || multiView_ == 0) return;
  for (size_t i = 0; i < videoWnds_.size() && i < page->GetMultiViewRectCount(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    if (video->multiViewStartPending == 0 || video->m_hWnd == nullptr || video->GetState() != 1) continue;
    RECT place{};
    // The page's own rectangle for the window: a page's override may lay its rectangles out anew.
    page->CVylPage::GetCtrlRect(static_cast<int>(i), &place);
    if (::IsRectEmpty(&place)) continue;
    video->SetStoredRect(place);
    video->MoveWindow(place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    video->UpdateVideoRect();
  }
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
