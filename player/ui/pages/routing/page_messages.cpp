// The page base's share of the messages the main window offers the active page: popup menu
// items, combo selections, status refresh, schedules, snapshots, file playback, video windows
// coming and going, multi-view and logos, the satellite check.
#include <algorithm>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/menu.h"
#include "player/ui/controls/menus/vyl_popup_menu.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/routing/resource_format.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/commands.h"
#include "skin/strings.h"

// Sorts window messages by number and answers each in place or through a page method. Numbers
// whose outcome is final set *result, when the caller gave one, to 0 and return TRUE; the others
// act and still return FALSE, leaving *result untouched. The three handlers below serve 1568, 1569
// and 1571: the two playback ones finish by starting the window's next file and then setting its
// mute, while the device one keeps multiViewRects_ in step with the video windows. The frame and
// the player are asked for anew and may be null, in which case the work that needs them is
// skipped.
BOOL CVylPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto consumed = [&] {
    if (result != nullptr) *result = 0;
    return TRUE;
  };
  IPagePlayer* player = GetPlayer();
  switch (msg) {
    case WM_DRAWITEM:
      if (wParam == 0 && lParam != 0) {  // a menu item: the popup menu of its menu handle draws it
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For a menu item hwndItem holds the menu handle. A handle that does not map to a
        // CVylPopupMenu makes the cast null, and nothing is drawn.
        if (auto* menu = dynamic_cast<CVylPopupMenu*>(CMenu::FromHandle(reinterpret_cast<HMENU>(draw->hwndItem)))) {
          menu->DrawMenuItem(draw);
        }
      }
      return FALSE;
    case WM_MEASUREITEM:
      if (wParam == 0 && lParam != 0) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // The measure structure has no menu handle, so the menu travels in itemData. That must be
        // a CVylPopupMenu pointer or 0, since this cast checks nothing.
        if (auto* menu = reinterpret_cast<CVylPopupMenu*>(measure->itemData)) menu->MeasureMenuItem(measure);
      }
      return FALSE;
    case WM_COMMAND:
      // A high word of 0 with lParam 0 means a menu choice. Accelerators arrive with 1 in the high
      // word and controls with their window handle in lParam.
      if (HIWORD(wParam) == 0 && lParam == 0) OnPopupMenuCommand(LOWORD(wParam));
      return FALSE;
    case 1125: {
      const UINT id = LOWORD(wParam);
      // The pointer is to a local, so it is good only for the length of the call.
      OnCtrlSelChange(&id);
      return FALSE;
    }
    case 1560:
      RefreshStatus();
      return consumed();
    case 1565:
      if (linker_ != nullptr) linker_->ReturnToFirstPage();
      return FALSE;
    case 1566:
      ShowSnapshotOsd(static_cast<int>(wParam));
      return FALSE;
    case 1568:
      OnPlaybackFailedMessage(wParam, lParam);
      return consumed();
    case 1569:
      // A file of the current window's list did not start: said before the list goes on.
      if (IPagePlayer* player = GetPlayer(); player != nullptr && player->IsCurrentVideoWnd(wParam)) {
        PagePlaylistEntry entry;
        // The low word of lParam is the play list index, and it is read before the next file is
        // started.
        if (player->GetPlaylistEntry(wParam, LOWORD(lParam), &entry)) {
          ShowTextInfoOsd(FormatResourceText(Text(skin::str::kCannotBePlayed), u"%s cannot be played.", entry.fileName)
                              .GetString());
        }
      }
      OnPlaybackEndedMessage(wParam);
      return consumed();
    case 1570:
      OnDeviceEventMessage(wParam, lParam);
      return consumed();
    case 1580:
      ApplyMultiViewRects();
      RefreshStatus();
      return FALSE;
    case 1581:
      PlaceOsdsByBars();
      if (player != nullptr) {
        for (size_t i = 0; i < multiViewRects_.size(); ++i) {
          // Declared inside the loop so that one window's hasLogo cannot carry over to the next.
          PageWindowInfo info;
          if (player->GetVideoInfo(static_cast<int>(i), &info) && info.hasLogo) player->ShowLogoOsd(static_cast<int>(i));
        }
      }
      return FALSE;
    case 1589:
      satelliteCheckCountdown_ = static_cast<int>(lParam);
      // The timer fires each 1000 ms; its id is kept in the member below.
      SetTimer(kSatelliteCheckTimer, 1000);
      satelliteCheckTimer_ = kSatelliteCheckTimer;
      return consumed();
    case 1595:
      OnMessage1595();
      return FALSE;
    case 1596:
      OnMessage1596();
      return FALSE;
    default:
      return FALSE;
  }
}

// Kind 0 removes a window's rectangle and kind 1 inserts one; other kinds do nothing. Without a
// frame it returns before touching the list.
void CVylPage::OnDeviceEventMessage(WPARAM kind, LPARAM index) {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr) return;
  const auto size = static_cast<LPARAM>(multiViewRects_.size());
  if (kind == 0) {  // a video window went away
    // An index outside the list leaves the rectangles alone, but the window count is still checked
    // below.
    if (index >= 0 && index < size) multiViewRects_.erase(multiViewRects_.begin() + index);
    if (frame->GetVideoWindowCount() > 0) {
      RefreshStatus();
    } else {
      // With no video window left the main window is repainted in full, background included,
      // before the page gives way to the first one.
      if (CWnd* main = GetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->InvalidateRect(nullptr, TRUE);
      if (linker_ != nullptr) linker_->ReturnToFirstPage();
    }
  } else if (kind == 1) {  // a video window came
    // Only at a position the list has (its end included): an index past it names no window.
    if (size > 0 && index >= 0 && index <= size) multiViewRects_.insert(multiViewRects_.begin() + index, videoDesignRect_);
    RefreshStatus();
  }
}

// The low word of value is the play list index; a value of 0x10000 or more asks for the entry to
// be marked playable again. So 3 reports entry 3 as failed, while 0x10003 restores it. When the
// entry's mark already agrees with the value, no question is asked and the next file simply
// starts.
void CVylPage::OnPlaybackFailedMessage(WPARAM window, LPARAM value) {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (frame == nullptr || player == nullptr) return;
  BOOL keepMuted = TRUE;
  if (player->IsCurrentVideoWnd(window)) {
    const int index = LOWORD(value);
    PagePlaylistEntry entry;
    // An index the play list does not hold names no file: nothing to ask about or mark.
    if (player->GetPlaylistEntry(window, index, &entry)) {
      if (value < 0x10000 && entry.playable) {
        CString format, caption, text;
        if (CResHolder* holder = GetResHolder()) {
          holder->LoadStrById(skin::str::kCannotBePlayedKeepIt, format);
          holder->LoadStrById(skin::str::kPlayback, caption);
        }
        text = FormatResourceText(format, u"%s cannot be played. Keep it in the list?", entry.fileName);
        // 6 is IDYES: the entry stays but is marked not playable. Another answer removes it from
        // the list.
        if (frame->ShowMessageBox(text, caption, 0x14, false) == 6) player->SetPlaylistEntryPlayable(window, index, false);
        else player->RemovePlaylistEntry(window, index);
        player->RefreshPlaylist(window);
        player->FillVideoBlack(window, videoRect_);
      } else if (value >= 0x10000 && !entry.playable) {
        player->SetPlaylistEntryPlayable(window, index, true);
        // Restoring a mark ends here, without moving on to the next file or touching the mute.
        return;
      }
    }
    // Reached for the current window even when the index names no entry. Other windows keep TRUE
    // and are muted.
    if ((frame->GetToolButtonState(skin::cmd::kMute) & 2) != 0) keepMuted = FALSE;
  }
  player->PlayNextFile(window);
  player->SetVideoMute(window, keepMuted);
}

// Same ending as a failed file, without the question or any change to the list. The window is left
// unmuted only if it is the current one and bit 2 of the mute button's state is set.
void CVylPage::OnPlaybackEndedMessage(WPARAM window) {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (frame == nullptr || player == nullptr) return;
  BOOL keepMuted = TRUE;
  if (player->IsCurrentVideoWnd(window) && (frame->GetToolButtonState(skin::cmd::kMute) & 2) != 0) keepMuted = FALSE;
  player->PlayNextFile(window);
  player->SetVideoMute(window, keepMuted);
}
