// After a display change the digital pictures are rebuilt: each window stops and starts again in
// its state, on its program; a recording or time-shift goes on in a file with the next counter.
#include <cstring>
#include <filesystem>

#include "platform/win32/clock.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_info.h"
#include "player/device/control/vyl_control.h"
#include "player/device/record_states.h"
#include "player/shell/main_frame.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video_wnd.h"

using KORVAN::PROGRAM::BaseProgramInfo;

namespace {
bool OnDisk(const CString& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path.ToUtf8()), error);
}
}  // namespace

// The multi-channel preview is one graph: its main picture starts again and its slots are made
// anew, each drawing into its own window, then the services are spread over them again.
void CMainFrame::RestartMultiChannelPreview() {
  const int kept = currentWnd_;
  int first = -1, slots = 0, previewDevice = -1;
  for (CVideoWnd* video : videoWnds_) {
    if (video->GetState() != 7) continue;
    ++slots;
    previewDevice = video->GetDeviceNumber();
  }
  // The main picture: the first open window of the preview's device (another card's open window
  // may come before it).
  for (size_t j = 0; j < videoWnds_.size() && first < 0; ++j) {
    const CVideoWnd* video = videoWnds_[j];
    if (video->m_hWnd != nullptr && video->GetState() != 7 && (previewDevice < 0 || video->GetDeviceNumber() == previewDevice))
      first = static_cast<int>(j);
  }
  if (first < 0) return;
  // As many slots as windows are open for them: the setting may have changed since they opened.
  DWORD stored = 2;
  if (slots == 0 && (configure_ == nullptr || configure_->GetTmpNumber(stored) != ERROR_SUCCESS)) stored = 2;
  const int n = slots > 0 ? slots : static_cast<int>(stored);
  currentWnd_ = first;
  CVideoWnd* main = videoWnds_[static_cast<size_t>(first)];
  const int device = main->GetDeviceNumber();
  BaseProgramInfo program;
  if (const BaseProgramInfo* current = vylControl_->GetCurrentProgramInfo(device); current != nullptr) program = *current;
  vylControl_->ChangeAction(device, 0);
  vylControl_->Free1TMP(device);
  vylControl_->StopDevice(device);
  RECT rect{};
  main->GetWindowRect(&rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  main->MoveWindow(rect, TRUE);
  vylControl_->SetVideoWindowHandle(device, main->m_hWnd);
  vylControl_->SetOSDMode(device, 0);
  vylControl_->SetVideoRender(device, videoRenderMode_);
  TuneProgram(device, program, 2, 0);
  main->UpdateVideoRect();
  const RECT area = main->GetVideoRect();
  vylControl_->StartPreview(device, &area, 0);
  vylControl_->Init1TMP(device, n);
  for (size_t j = 0; j < videoWnds_.size(); ++j) {
    CVideoWnd* video = videoWnds_[j];
    if (video->GetState() != 7 || video->m_hWnd == nullptr) continue;
    currentWnd_ = static_cast<int>(j);
    RECT own{};
    video->GetWindowRect(&own);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&own), 2);
    // The slots are new: each is told again which window it draws into, and where.
    vylControl_->Set1TMPParentWindow(device, video->GetSubProgramSlot(), video->m_hWnd, 1, 0x42000000);
    video->MoveWindow(own, TRUE);
    video->UpdateVideoRect();
    const RECT& slot = video->GetVideoRect();
    vylControl_->Set1TMPVideoRect(device, video->GetSubProgramSlot(), slot.left, slot.top, slot.right, slot.bottom);
  }
  currentWnd_ = first;
  vylControl_->ChangeAction(device, 2);
  // The main picture leaves room for its focus frame, as when the preview opened.
  vylControl_->ResizeVideoWindow(device, area.left + 5, area.top + 5, area.right - 5, area.bottom - 5);
  for (CVideoWnd* video : videoWnds_) {
    if (video->GetState() <= 1) continue;
    video->SetMute(1);
    video->ApplyAspectMode(aspectMode_);
  }
  // The services are read from the tuned multiplex again before they are spread.
  Sleep(1500);
  Refresh1TMPServices();
  currentWnd_ = kept;
  if (CVideoWnd* now = GetCurrentVideoWndObject(); now != nullptr) now->SetMute(mainMute_);
}

void CMainFrame::RestartVideoAfterDisplayChange() {
  if (multiChannelPreview_ != 0) {
    RestartMultiChannelPreview();
    return;
  }
  const int kept = currentWnd_;
  for (size_t j = 0; j < videoWnds_.size(); ++j) {
    CVideoWnd* video = videoWnds_[j];
    const int state = video->GetState();
    if (!video_sources::IsDigitalSource(video->GetInputSource()) || state == 5 || state == 8 || state == 1) continue;
    currentWnd_ = static_cast<int>(j);
    const int device = video->GetDeviceNumber();
    RECT rect{};
    if (video->m_hWnd != nullptr) {
      video->GetWindowRect(&rect);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    }
    int mute = 0;
    video->GetMute(&mute);
    BaseProgramInfo program;
    if (const BaseProgramInfo* current = vylControl_->GetCurrentProgramInfo(device); current != nullptr) program = *current;
    RecordFormatParams block{};
    CString next;
    BOOL keep = 0;
    if (state == 3) {
      vylControl_->GetControllayer()->GetRecordParams(device, &block);
      next = video_sources::NextContinuationName(CString(KORVAN::DEVICE::RecordBlockPath(block).c_str()), OnDisk);
      std::memset(block.outputPath, 0, sizeof block.outputPath);
      std::memcpy(block.outputPath, next.GetString(),
                  sizeof(WCHAR) * std::min<size_t>(static_cast<size_t>(next.GetLength()), 259));
      if (auto* record = static_cast<CRecProgInfo*>(vylControl_->GetRecParam(device)); record != nullptr)
        record->files.emplace_back(next.GetString(), true);
      StoreUnderwayRecording(device);
      vylControl_->StopDevice(device);
    } else if (state == 4) {
      CString buffer;
      vylControl_->GetTimeShiftParams(device, &buffer);
      if (configure_ == nullptr || configure_->GetSaveTimeshiftFile(keep) != ERROR_SUCCESS) keep = 0;
      next = keep == 1 ? video_sources::NextContinuationName(buffer, OnDisk) : buffer;
      vylControl_->StopDevice(device);
    } else if (state == 6) {
      vylControl_->ClosePIPPreview(device);
    } else {
      vylControl_->StopDevice(device);
    }
    if (video->m_hWnd == nullptr) video->CreateVideoWindow(this, rect, currentWnd_);
    else video->MoveWindow(rect, TRUE);
    vylControl_->SetVideoWindowHandle(device, video->m_hWnd);
    RECT client{};
    video->GetClientRect(&client);
    if (state == 2) {
      TuneProgram(device, program, 2, 0);
      vylControl_->StartPreview(device, &client, 1);
    } else if (state == 3) {
      TuneProgram(device, program, 3, 0);
      DWORD split = 0;
      if (configure_ == nullptr || configure_->GetSplitFileSize(split) != ERROR_SUCCESS) split = 0;
      vylControl_->StartRecord(device, &client, block, static_cast<INT>(split), 1);
    } else if (state == 4) {
      DWORD quality = 0;
      if (configure_ == nullptr || configure_->GetTimeshiftQuality(quality) != ERROR_SUCCESS) quality = 0;
      TuneProgram(device, program, 4, 0);
      vylControl_->StartTimeShift(device, &client, keep, static_cast<INT>(quality), next, 1, video->GetInputSource());
    } else if (state == 6) {
      vylControl_->SetPIPPreview(device, video->m_hWnd, 1);
      TuneProgram(device, program, 6, 0);
    }
    video->SetMute(mute);
    video->UpdateVideoRect();
  }
  currentWnd_ = kept;
}
