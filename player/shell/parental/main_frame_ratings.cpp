// The main window's three rating region tables: replaced by the device's records of regions 1,
// 2 and 5 and kept in a file each in the user folder; and the ATSC and V-chip labels.
#include <memory>

#include "interfaces/guide_records.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/rating_labels.h"
#include "player/shell/shell_messages.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"


// Replaces the table in memory first and then writes its file. A record of any region other than
// 1, 2 and 5 is ignored.
void CMainFrame::LoadRatingTables(const RRTTable& record) {
  RatingRegionTable* table = nullptr;
  const char16_t* file = nullptr;
  switch (record.RatingRegion) {
    case 1: table = &rrtUs_; file = u"/USARRT.dat"; break;
    case 2: table = &rrtCanada_; file = u"/CANADARRT.dat"; break;
    case 5: table = &rrtDownload_; file = u"/DownloadRRT.dat"; break;
    default: return;
  }
  // A record whose counts pass its bounds is damaged: the table and its file stay as they were.
  if (!RatingTableFromRecord(record, *table)) {
    if (logger_ != nullptr) {
      KORVAN::LOG::LogError(logger_, u"RRT record of region %d refused: counts out of bounds",
                            static_cast<int>(record.RatingRegion));
    }
    return;
  }
  CString folder;
  // Without a user folder only the file is skipped; the table in memory has already been replaced
  // and stays in use.
  if (configure_ == nullptr || configure_->GetUserPath(folder) != ERROR_SUCCESS) return;
  StoreRatingTable(folder + file, *table);
}

void CMainFrame::ResetRatingTables() {
  for (RatingRegionTable* table : {&rrtUs_, &rrtCanada_, &rrtDownload_}) {
    table->region = 0;
    table->version = 0;
    table->dimensionCount = 0;
  }
}

void CMainFrame::ReadRatingTables() {
  CString folder;
  if (configure_ == nullptr || configure_->GetUserPath(folder) != ERROR_SUCCESS) return;
  // The three file names must match those LoadRatingTables writes, or the tables stored in an
  // earlier session are not found again.
  LoadRatingTable(folder + u"/USARRT.dat", rrtUs_);
  LoadRatingTable(folder + u"/CANADARRT.dat", rrtCanada_);
  LoadRatingTable(folder + u"/DownloadRRT.dat", rrtDownload_);
}

// Returns a copy, so changing it does not affect the frame. A region other than 2 and 5, 0
// included, gets the US table.
RatingRegionTable CMainFrame::GetRatingRegionTable(int region) {
  if (region == 2) return rrtCanada_;
  if (region == 5) return rrtDownload_;
  return rrtUs_;
}

// Needs the window's pairs and region filled beforehand; CheckParentalControl calls it only after
// GetEitRating has succeeded.
void CMainFrame::ComposeRatingLabel(int index) {
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr) return;
  ParentalWindowState& state = window->Parental();
  state.ratingLabel =
      parental::ComposeRatingLabel(GetRatingRegionTable(state.ratingRegion), state.ratings, state.ratingRegion);
}

BOOL CMainFrame::RatingText(int system, int level, int flags, CString& label) {
  return parental::RatingText(system, level, flags, label) ? TRUE : FALSE;
}

void CMainFrame::FetchDeviceRatingTables() {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  if (window == nullptr || !vylControl_) return;
  const int device = window->GetDeviceNumber();
  // Registered before the reading starts, so a table that changes meanwhile is still announced by
  // a message.
  if (IsWindow(GetSafeHwnd())) vylControl_->SetNotifyRRTChange(device, m_hWnd, WM_RRT_CHANGED);
  auto record = std::make_unique<RRTTable>();
  INT count = 0;
  vylControl_->GetRRTCount(device, &count);
  for (INT k = 0; k < count; ++k) {
    *record = RRTTable{};
    if (vylControl_->GetRRT(device, k, record.get())) LoadRatingTables(*record);
  }
}

void CMainFrame::OnRatingTablesChanged() {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  if (window == nullptr || !vylControl_) return;
  const int device = window->GetDeviceNumber();
  auto record = std::make_unique<RRTTable>();
  INT count = 0;
  vylControl_->GetRRTCount(device, &count);
  for (INT k = 0; k < count; ++k) {
    *record = RRTTable{};
    // Only the downloadable region is reloaded on a change; failed reads and other regions are
    // passed over.
    if (!vylControl_->GetRRT(device, k, record.get()) || record->RatingRegion != 5) continue;
    // A new version's dimensions are not the old ones: the limits stored for those go.
    if (rrtDownload_.region == 5 && rrtDownload_.version != record->VersionNumber && configure_ != nullptr) {
      for (int d = 0; d < rrtDownload_.dimensionCount && d < kRrtMaxDimensions; ++d) configure_->DeleteDownloadDim(d);
    }
    LoadRatingTables(*record);
  }
  CString text;
  if (resHolder_ != nullptr) resHolder_->LoadStrById(1057, text);
  static_cast<IPageFrame*>(this)->ShowMessageBox(text, kTitle, 0, false);
}
