// The main window's keys, focus and moves: keys go to the active page (Windows key + Down
// restores a maximised window), the focus comes back to the control that had it, and the open
// message box or CAM menu box and the video windows' own overlay windows follow a move.
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace {
constexpr UINT kVkDown = 40, kVkLeftWin = 91, kVkRightWin = 92;

// An overlay window placed over its video window's picture: the item's design rectangle scaled
// from 1280 x 1024 onto the video rectangle, in screen coordinates, then redrawn.
void FollowOverlay(CVideoWnd& video, COsdWnd& overlay) {
  if (overlay.GetItem() == nullptr) return;
  const RECT& design = overlay.GetItem()->rect;
  const RECT& area = video.GetVideoRect();
  const int width = area.right - area.left, height = area.bottom - area.top;
  POINT corners[2] = {{design.left * width / 1280, design.top * height / 1024},
                      {design.right * width / 1280, design.bottom * height / 1024}};
  ::ClientToScreen(video.m_hWnd, &corners[0]);
  ::ClientToScreen(video.m_hWnd, &corners[1]);
  ::MoveWindow(overlay.m_hWnd, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
               TRUE);
  overlay.Redraw();
}
}  // namespace

bool CMainFrame::HandleKeyFocusMove(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr;
  switch (message) {
    case WM_KEYUP:
      if (wParam == kVkDown && (GetKeyState(kVkLeftWin) < 0 || GetKeyState(kVkRightWin) < 0) && ::IsZoomed(m_hWnd)) {
        ShowWindow(SW_SHOWNORMAL);
        return true;
      }
      return false;
    case WM_SETFOCUS:
      *result = CWnd::WindowProc(message, wParam, lParam);
      if (messageBox_ != nullptr && messageBox_->m_hWnd != nullptr) {
        ::SetFocus(messageBox_->m_hWnd);
      } else if (CCICABox* cam = GetCiMenuBox(); cam != nullptr && ::IsWindow(cam->m_hWnd)) {
        ::SetFocus(cam->m_hWnd);  // the box hands it on to its current control
      } else if (focusCtrlId_ != 0) {
        // Kept while a box is open: a control behind the box must not take the keys from it.
        if (HWND child = ::GetDlgItem(m_hWnd, focusCtrlId_); child != nullptr) ::SetFocus(child);
        focusCtrlId_ = 0;
      }
      return true;
    case WM_ACTIVATEAPP:
      *result = CWnd::WindowProc(message, wParam, lParam);
      if (wParam == 0) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::GetParent(focus) == m_hWnd) focusCtrlId_ = ::GetDlgCtrlID(focus);
      }
      return true;
    case WM_MOVE: {
      *result = CWnd::WindowProc(message, wParam, lParam);
      const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
      if (page != nullptr) page->OnMove(x, y);
      RECT client{};
      GetClientRect(&client);
      CWnd* box = messageBox_ != nullptr ? static_cast<CWnd*>(messageBox_) : GetCiMenuBox();
      if (box != nullptr && box->m_hWnd != nullptr)
        ::SetWindowPos(box->m_hWnd, nullptr, x + client.right / 4, y + client.bottom / 4, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < videoWnds_.size(); ++i) {
          CVideoWnd* video = videoWnds_[i];
          if (video->GetState() == 1 || !IsOsdWindowNeeded(static_cast<int>(i))) continue;
          COsdWnd* overlay = pass == 0 ? video->GetMarkWnd() : video->GetLogoWnd();
          if (overlay != nullptr && overlay->m_hWnd != nullptr && ::IsWindow(overlay->m_hWnd))
            FollowOverlay(*video, *overlay);
        }
      }
      return true;
    }
    default:
      return false;
  }
}
