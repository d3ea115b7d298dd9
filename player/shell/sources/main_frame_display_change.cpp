// After a display change the digital pictures are rebuilt: each window stops and starts again in
// its state, on its program; a recording or time-shift goes on in a file with the next counter.
#include <cstring>
#include <filesystem>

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

void CMainFrame::RestartVideoAfterDisplayChange() {
  if (multiChannelPreview_ != 0) return;  // the multi-channel preview rebuilds itself as a whole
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
