// The play list of a window that plays files: next and previous in order or shuffled, running on
// into the neighbouring recording, what is told to the main window, and the catalogue rewrite.
#include <cstdlib>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/data/rec_catalogue.h"
#include "player/data/rec_records.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video/video_device.h"
#include "player/shell/video/video_wnd_host.h"
#include "player/shell/video_wnd.h"

void CVideoWnd::SetPlayList(std::vector<std::u16string> files, int index) {
  playList_ = std::move(files);
  playIndex_ = index;
  shuffleOrder_.clear();
  shufflePosition_ = -1;
}

void CVideoWnd::SetRecording(std::unique_ptr<CRecProgInfo> record, const CString& catalogue) {
  recording_ = std::move(record);
  cataloguePath_ = catalogue;
}

void CVideoWnd::DrawShuffleOrder() {
  const int n = static_cast<int>(playList_.size());
  std::vector<int> pool;
  for (int i = 0; i < n; ++i) pool.push_back(i);
  shuffleOrder_.clear();
  for (int k = 0; k < n; ++k) {
    const auto r = static_cast<unsigned>(std::rand()) % static_cast<unsigned>(n - k);
    shuffleOrder_.push_back(pool[r]);
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(r));
  }
}

void CVideoWnd::BuildShuffleOrder() {
  if (host_ == nullptr || !host_->GetPlayShuffle()) return;
  DrawShuffleOrder();
  shufflePosition_ = 0;
}

namespace {
// The recording `step` away from `current` in the main window's list; null when there is none.
std::unique_ptr<CRecProgInfo> NeighbourRecording(IVideoWndHost* host, const CRecProgInfo* current, int step) {
  if (host == nullptr || current == nullptr || host->GetRecordedProgramCount() <= 1) return nullptr;
  const CRecProgInfo* neighbour = host->GetNeighbourRecording(*current, step);
  return neighbour != nullptr ? std::make_unique<CRecProgInfo>(*neighbour) : nullptr;
}

std::vector<std::u16string> FilesOf(const CRecProgInfo& record) {
  std::vector<std::u16string> files;
  for (const CRecFileState& file : record.files) files.emplace_back(file.path.GetString());
  return files;
}
}  // namespace

void CVideoWnd::PlayNextFile() {
  if (playList_.empty() || host_ == nullptr) return;
  const int n = static_cast<int>(playList_.size());
  const bool repeat = host_->GetPlayRepeat();
  if (!host_->GetPlayShuffle()) {
    if (playIndex_ + 1 < n) {
      ++playIndex_;
      PlayCurrent(true);
    } else if (recording_ != nullptr && host_->GetRecordedProgramCount() > 1) {
      std::unique_ptr<CRecProgInfo> next = NeighbourRecording(host_, recording_.get(), 1);
      if (next == nullptr) return;  // the index stays on the last file
      recording_ = std::move(next);
      playList_ = FilesOf(*recording_);
      playIndex_ = 0;
      if (!playList_.empty()) PlayCurrent(true);
    } else if (repeat) {
      playIndex_ = 0;
      PlayCurrent(true);
    }
    return;
  }
  ++shufflePosition_;
  if (shuffleOrder_.empty()) {
    DrawShuffleOrder();
    shufflePosition_ = 0;
  }
  if (shufflePosition_ < n) {
    playIndex_ = shuffleOrder_[static_cast<size_t>(shufflePosition_)];
    PlayCurrent(true);
  } else if (n == 1) {
    playIndex_ = 0;
    shufflePosition_ = 0;
  } else if (repeat) {
    DrawShuffleOrder();
    shufflePosition_ = 0;
    playIndex_ = shuffleOrder_[0];
    PlayCurrent(true);
  } else {
    --shufflePosition_;
    playIndex_ = shuffleOrder_[static_cast<size_t>(shufflePosition_)];
  }
}

void CVideoWnd::PlayPreviousFile() {
  if (playList_.empty() || host_ == nullptr) return;
  const int n = static_cast<int>(playList_.size());
  const bool repeat = host_->GetPlayRepeat();
  if (!host_->GetPlayShuffle()) {
    if (playIndex_ > 0) {
      --playIndex_;
      PlayCurrent(false);
    } else if (recording_ != nullptr && host_->GetRecordedProgramCount() > 1) {
      std::unique_ptr<CRecProgInfo> previous = NeighbourRecording(host_, recording_.get(), -1);
      if (previous == nullptr) return;
      recording_ = std::move(previous);
      playList_ = FilesOf(*recording_);
      playIndex_ = 0;
      if (!playList_.empty()) PlayCurrent(false);
    } else if (repeat) {
      playIndex_ = n - 1;
      PlayCurrent(false);
    }
    return;
  }
  if (shuffleOrder_.empty()) {
    DrawShuffleOrder();
    shufflePosition_ = n - 1;
  }
  if (shufflePosition_ > 0) {
    --shufflePosition_;
    playIndex_ = shuffleOrder_[static_cast<size_t>(shufflePosition_)];
    PlayCurrent(false);
  } else if (n == 1) {
    playIndex_ = 0;
  } else if (repeat) {
    DrawShuffleOrder();
    shufflePosition_ = n - 1;
    playIndex_ = shuffleOrder_[static_cast<size_t>(n - 1)];
    PlayCurrent(false);
  } else {
    playIndex_ = shuffleOrder_[0];
  }
}

void CVideoWnd::PlayCurrent(bool next) {
  if (device_ == nullptr || host_ == nullptr) return;
  const std::vector<std::u16string> one{playList_[static_cast<size_t>(playIndex_)]};
  const bool started = device_->StartPlayback(deviceNumber_, videoRect_, one, host_->IsAc3Enabled(deviceNumber_)) != 0;
  if (started) {
    audioOnly_ = device_->GetVideoWindow(deviceNumber_) == nullptr;
    UpdateVideoRect();
  }
  HWND main = host_->GetMainWnd() != nullptr ? host_->GetMainWnd()->GetSafeHwnd() : nullptr;
  if (main == nullptr) return;
  const auto self = reinterpret_cast<WPARAM>(this);
  const LPARAM index = playIndex_ & 0xFFFF;
  if (recording_ != nullptr && playIndex_ > 0) {
    if (!started) {
      ::PostMessageW(main, WM_RECFILE_PLAY_STATUS, self, index);
    } else if (static_cast<size_t>(playIndex_) < recording_->files.size() &&
               !recording_->files[static_cast<size_t>(playIndex_)].state) {
      ::PostMessageW(main, WM_RECFILE_PLAY_STATUS, self, index | 0x10000);
    }
    return;
  }
  if (!started) ::PostMessageW(main, WM_FILE_PLAY_FAILED, self, index);
  else if (next) ::PostMessageW(main, WM_PLAY_ITEM_CHANGED, 0, 0);
}

bool CVideoWnd::UpdateCatalogueEntry() {
  if (recording_ == nullptr || cataloguePath_.IsEmpty()) return false;
  const CRecProgInfo& mine = *recording_;
  return UpdateRecCatalogue(cataloguePath_, [&](RecProgInfoList& records) {
    for (auto& stored : records) {
      if (stored->IsSameRecording(mine)) {
        *stored = mine;
        return true;
      }
    }
    return false;
  });
}
