// Preview, recording and time-shift of the current window, and their ends: stop, the
// recording's catalogue record and the picture-in-picture windows.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "interfaces/time_shift_room.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/volume.h"
#include "player/base/processor_info.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/data/rec_catalogue.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video/busy_indicator.h"  // Video window painting
#include "player/shell/video_wnd.h"
#include "player/ui/pages/main_window_timers.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/commands.h"

using KORVAN::PROGRAM::BaseProgramInfo;
using video_sources::IsExternalSource;
namespace fs = std::filesystem;

namespace {
// A buffer no window writes to any more: older than this.
constexpr int kStaleBufferSeconds = 60;

CRecProgInfo* RecordOf(CVylControl& control, int device) {
  return static_cast<CRecProgInfo*>(control.GetRecParam(device));
}

// An FM station is tuned by its frequency (a seek, "Add FM station"), which leaves the device's
// program record empty: a radio recording names the station by the list's program at the tuned
// frequency, and its channel text is that frequency.
void NameFmRecording(CVylControl& control, int device, const KORVAN::PROGRAM::ProgramInfos* list, CRecProgInfo* record) {
  INT kiloHertz = 0;
  if (control.GetCurrentFrequency(device, &kiloHertz) == 0 || kiloHertz <= 0) return;
  record->channel.Format(u"%.2f MHz", kiloHertz / 1000.0);
  record->title = record->channel;
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
    const BaseProgramInfo* program = list->GetProgram(i);
    if (program->GetFrequency(FALSE) != kiloHertz) continue;
    if (!program->GetDisplayName().IsEmpty()) record->title = program->GetDisplayName();
    record->programNumber = program->uid;
    return;
  }
}

bool FileExists(const CString& path) {
  std::error_code error;
  return fs::exists(fs::path(path.ToUtf8()), error);
}

// Texts of a start the device refused: plain, and the one naming a folder that cannot be written.
constexpr int kRecordRefused = 9370, kRecordFolderRefused = 9371, kTimeShiftRefused = 9372,
              kTimeShiftFolderRefused = 9373, kPreviewRefused = 9374;
// Texts of a recording or time-shift stopped because its file could not be written further.
constexpr int kRecordWriteFailed = 9434, kTimeShiftWriteFailed = 9435;

// The graphs refuse a time-shift buffer on a volume without this room: the window says so first,
// in the same words as for a recording, rather than a bare refusal from the device.
bool HasTimeShiftSpace(const CString& folder) {
  uint64_t available = 0, total = 0, totalFree = 0;
  return !folder.IsEmpty() && VolumeFreeSpace(folder.ToUtf8(), &available, &total, &totalFree) &&
         HasTimeShiftRoom(available);
}

// A refused start in words: when the folder its file goes in cannot be written (a read-only
// mount, a medium gone read-only) the text names it, as that is what the viewer can mend.
CString StartRefusedText(CResHolder* resources, int plainId, int folderId, const CString& folder) {
  if (!folder.IsEmpty() && ::access(folder.ToUtf8().c_str(), W_OK) != 0)
    return video_sources::WithDrive(video_sources::ResourceText(resources, folderId), folder);
  return video_sources::ResourceText(resources, plainId);
}
}  // namespace

bool CMainFrame::HasEnoughFreeSpace(const CString& path) {
  uint64_t available = 0, total = 0, totalFree = 0;
  if (path.IsEmpty() || !VolumeFreeSpace(path.ToUtf8(), &available, &total, &totalFree)) return false;
  return video_sources::EnoughFreeBytes(available);
}

int CMainFrame::ReleaseShutdownBlock() {
  // Events: the login manager asks nothing before a shut-down; the block follows the recordings.
  if (m_hWnd != nullptr) SendMessage(WM_QUERYENDSESSION, 0, 0);
  if (shutdownBlocked_ == 0) return 1;
  for (CVideoWnd* video : videoWnds_)
    if (video->GetState() == 3) return 1;
  shutdownBlocked_ = 0;
  return 1;
}

void CMainFrame::AllowSleepWhenNotRecording() {
  for (CVideoWnd* video : videoWnds_)
    if (video->GetState() == 3) return;
  SetExecutionState(0x80000003u);
}

int CMainFrame::StartPreview(const RECT* rect) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  LoadingScope loading(GetBusyIndicator());  // Video window painting
  const RECT area = rect != nullptr ? *rect : RECT{};
  if (video->m_hWnd == nullptr) video->CreateVideoWindow(this, area, currentWnd_);
  else RemoveStatusMark(video);  // Video window painting
  vylControl_->SetVideoWindowHandle(video->GetDeviceNumber(), video->m_hWnd);
  const int previous = video->GetState();
  if (previous == 3 && RecordOf(*vylControl_, video->GetDeviceNumber()) != nullptr) FinishRecording();
  if (rect != nullptr) video->MoveWindow(area, TRUE);
  video->parentalBypass = 0;
  StopAudioModeTimer();
  StopHdInputWatch();
  RECT client{};
  video->GetClientRect(&client);
  if (!vylControl_->StartPreview(video->GetDeviceNumber(), &client, deferGraphRun_ ? 0 : 1)) {
    if (quietStartRefusals_ != 0) return 0;
    ResumeAfterRefusedStart(video, previous, 2, rect);
    ShowMessageBox(video_sources::ResourceText(resHolder_, kPreviewRefused), video_sources::ResourceText(resHolder_, 101),
                   0, 0, 0);
    return 0;
  }
  ApplyDeviceColours(video->GetDeviceNumber());
  if (video->subtitlesShown) vylControl_->RestoreSubtitleState(video->GetDeviceNumber(), -1);
  const int kind = 2, on = 1;
  video->SetActivityFlag(&kind, &on);
  video->SetState(2);
  video->dvdPath.Empty();
  video->ReleaseDvd();
  video->SetMute(mainMute_);
  video->UpdateVideoRect();
  video->Invalidate(TRUE);
  ShowLogoIfEnabled(video, true);  // Video window painting
  UpdateTrayTip();
  if (previous == 3 && video->retuneAfterRecording != 0 && video->programList != nullptr) {
    try {
      BaseProgramInfo* program = video->programList->Find(static_cast<LONG>(video->currentUid), showScrambled_);
      program->SetAudioMode(video->audioModeToRestore);
      TuneProgram(video->GetDeviceNumber(), *program, video->GetState(), 0);
    } catch (const std::exception&) {
    }
    video->retuneAfterRecording = 0;
    video->audioModeToRestore = 0;
    vylControl_->ResetAudioModeFlags(video->GetDeviceNumber());
  }
  StartAudioModeTimer();
  StartHdInputWatch(1000);
  EnableParentalTimer(1);
  ReleaseShutdownBlock();
  return 1;
}

int CMainFrame::StartRecord(const RECT* rect, const CString* format, const CString* folder, int splitSize) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  const int source = video->GetInputSource();
  LoadingScope loading(GetBusyIndicator());  // Video window painting
  RecordFormatParams block{};
  const int state = video->GetState();
  if (state >= 2 && state <= 4 && !IsExternalSource(source) && source != KORVAN::CONTROL::kInputFM) {
    bool present = false;
    for (int attempt = 0; attempt < 5 && !present; ++attempt) {
      if (attempt > 0) Sleep(200);
      INT signal = 0;
      present = vylControl_->GetSignalPresent(device, &signal, nullptr) == 1 && signal == 1;
    }
    if (!present) {
      ShowMessageBox(video_sources::ResourceText(resHolder_, 1013),
                     video_sources::ResourceText(resHolder_, IsOnlyCaptureDevice() ? 641 : 101), 0, 0, 0);
      return 0;
    }
  }
  const BaseProgramInfo* program = vylControl_->GetCurrentProgramInfo(device);
  const long serviceType = program != nullptr ? program->GetServiceType() : 0;
  const RECT area = rect != nullptr ? *rect : RECT{};
  if (video->m_hWnd == nullptr) video->CreateVideoWindow(this, area, currentWnd_);
  else RemoveStatusMark(video);  // Video window painting
  vylControl_->SetVideoWindowHandle(device, video->m_hWnd);
  bool audio = false;
  if (format != nullptr) {
    audio = *format == u"WMA" || *format == u"AUDIOONLY";
    const CString name = video_sources::RecordFormatName(*format, source, audio, serviceType);
    if (configure_ != nullptr) configure_->GetRecordFormatParams(name, &block);
    if (video_sources::ClearsField604(block.kind, source, true, *format)) std::memset(block.Bytes() + 604, 0, 4);
  } else {
    CString configured;
    if (CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(GetCurrentDeviceName()) : nullptr) {
      configure_->GetSourceRecordFormat(key, source, configured, video->IsAudioOnly() ? 1 : 0);
      configure_->CloseDeviceKey(key);
    }
    audio = configured == u"WMA" || configured == u"AUDIOONLY";
    const CString name = video_sources::RecordFormatName(configured, source, audio, serviceType);
    if (configure_ != nullptr) configure_->GetRecordFormatParams(name, &block);
    if (video_sources::ClearsField604(block.kind, source, false, configured)) std::memset(block.Bytes() + 604, 0, 4);
  }
  HandCustomProfileOn(&block);  // kind 10: the store's profile goes with the record
  if (video->IsAudioOnly() || source == KORVAN::CONTROL::kInputFM) audio = true;
  CString target = folder != nullptr ? *folder : CString();
  if (folder == nullptr && configure_ != nullptr) configure_->GetSavedPath(target);
  if (target.IsEmpty()) {
    CString text;
    FindVolumeText(target, &text);
    ShowMessageBox(text, video_sources::ResourceText(resHolder_, 150), 0, 0, 0);
    return 0;
  }
  CString fileName;
  const bool radioService = video_sources::IsDvbRadioService(source, serviceType);
  CVylConfigure::GetRecordFileName(fileName, radioService ? 9 : block.kind, audio ? 1 : 0);
  // Two windows starting in one second would write one file: a name in use or on disk gets "-N".
  const int dot = fileName.ReverseFind(u'.');
  // Named by what is recorded as well as when: the catalogue's title (the input's name, else the
  // programme's name or its channel).
  CString recordedName;
  static constexpr int kInputNames[][2] = {{3, 117}, {2, 116}, {11, 520}, {12, 571}, {13, 740}};
  for (const auto& row : kInputNames)
    if (row[0] == source) recordedName = video_sources::ResourceText(resHolder_, row[1]);
  if (!IsExternalSource(source) && program != nullptr)
    recordedName = program->GetProgramName().IsEmpty() ? program->GetChannel() : program->GetProgramName();
  const CString stem =
      target + u"/" + video_sources::RecordingFileStem(recordedName, dot >= 0 ? fileName.Left(dot) : fileName);
  const CString extension = dot >= 0 ? fileName.Mid(dot) : CString();
  const CString path = video_sources::FreeFileName(stem, extension, [this](const CString& candidate) {
    if (FileExists(candidate)) return true;
    for (CVideoWnd* other : videoWnds_) {
      const CRecProgInfo* record = RecordOf(*vylControl_, other->GetDeviceNumber());
      if (record != nullptr)
        for (const CRecFileState& file : record->files)
          if (file.path == candidate) return true;
    }
    return false;
  });
  if (path.GetLength() >= 260) return 0;
  // A folder chosen earlier (a schedule's, a removed one) may be gone: made again, else its free
  // space reads as none and the box says so.
  std::error_code made;
  fs::create_directories(fs::path(target.ToUtf8()), made);
  if (!HasEnoughFreeSpace(target)) {
    CString text;
    FindVolumeText(target, &text);
    ShowMessageBox(text, video_sources::ResourceText(resHolder_, 150), 0, 0, 0);
    return 0;
  }
  DWORD split = 0;
  if (splitSize != -1) split = static_cast<DWORD>(splitSize);
  else if (configure_ == nullptr || configure_->GetSplitFileSize(split) != ERROR_SUCCESS) split = 0;
  if (rect != nullptr) video->MoveWindow(area, TRUE);
  CheckParentalControl(currentWnd_);
  if (video->parentalBlocked != 0) return 0;
  StopAudioModeTimer();
  StopHdInputWatch();
  std::memset(block.outputPath, 0, sizeof block.outputPath);
  std::memcpy(block.outputPath, path.GetString(), sizeof(WCHAR) * static_cast<size_t>(path.GetLength()));
  RECT client{};
  video->GetClientRect(&client);
  if (!vylControl_->StartRecord(device, &client, block, static_cast<INT>(split), 1)) {
    if (quietStartRefusals_ != 0) return 0;
    ResumeAfterRefusedStart(video, state, 3, rect);
    ShowMessageBox(StartRefusedText(resHolder_, kRecordRefused, kRecordFolderRefused, target),
                   video_sources::ResourceText(resHolder_, 150), 0, 0, 0);
    return 0;
  }
  ApplyDeviceColours(device);
  SetExecutionState(0x80000041u);
  if (video->subtitlesShown) vylControl_->RestoreSubtitleState(device, -1);
  BOOL save = 0;
  saveClosedCaption_ = configure_ != nullptr && configure_->GetSaveClosedCaption(save) == ERROR_SUCCESS ? save : 0;
  if (saveClosedCaption_) {
    CString ccFolder;
    if (configure_ != nullptr) configure_->GetClosedCaptionPath(ccFolder);
    const std::u16string name = fs::path(path.ToUtf8()).stem().u16string();
    CString ccPath;
    ccPath.Format(u"%s/%s%s", ccFolder.GetString(), name.c_str(), u".txt");
    vylControl_->SetCCFileNameW(device, ccPath.GetString(), 1, 0);
    vylControl_->SetCCDumpState(device, 1);
  }
  try {
    auto* record = new CRecProgInfo();
    record->start = CTime::GetCurrentTime();
    DWORD minutes = 0;
    if (configure_ != nullptr && configure_->GetRecordTime(minutes) == ERROR_SUCCESS && minutes > 0)
      record->end = record->start + CTimeSpan(static_cast<LONGLONG>(minutes) * 60);
    else
      record->end = record->start - CTimeSpan(600);
    record->files.emplace_back(path.GetString(), true);
    record->formatCode = block.kind;
    record->inputType = source;
    static constexpr int kTitles[][2] = {{3, 117}, {2, 116}, {11, 520}, {12, 571}, {13, 740}};
    bool titled = false;
    for (const auto& row : kTitles) {
      if (row[0] == source) {
        record->title = video_sources::ResourceText(resHolder_, row[1]);
        titled = true;
      }
    }
    if (!titled && program != nullptr) {
      record->title = program->GetProgramName().IsEmpty() ? program->GetChannel() : program->GetProgramName();
      record->channel = program->GetChannel();
      record->programNumber = video->currentUid;
    }
    if (source == KORVAN::CONTROL::kInputFM) NameFmRecording(*vylControl_, device, video->programList, record);
    record->status = 0;
    record->number5 = 0;
    record->deviceIndex = device;
    vylControl_->SetRecParam(device, record);
  } catch (const std::bad_alloc&) {
    vylControl_->SetRecParam(device, nullptr);
  }
  const int kind = 3, on = 1;
  video->SetActivityFlag(&kind, &on);
  video->SetState(3);
  StoreUnderwayRecording(device);
  video->dvdPath.Empty();
  video->ReleaseDvd();
  video->SetMute(mainMute_);
  video->UpdateVideoRect();
  video->Invalidate(TRUE);
  recordEndTimer_ = static_cast<int>(SetTimer(kRecordEndTimer, 800));
  // Video window painting: the recording's blinking mark, the logo, the tray's list.
  ShowStatusMark(video, 2439);
  ShowLogoIfEnabled(video, true);
  ShowTrayIcon(true);
  UpdateTrayTip();
  StartAudioModeTimer();
  StartHdInputWatch(1000);
  SendMessage(WM_QUERYENDSESSION, 0, 0);  // Events: the shut-down block names this recording
  return 1;
}

void CMainFrame::FindVolumeText(const CString& folder, CString* text) {
  // The drive of a folder is its mount point; the language text takes it as its argument.
  MountEntry volume;
  const CString drive = FindVolume(folder.ToUtf8(), &volume) ? CString(volume.mountPoint.c_str()) : folder;
  *text = video_sources::WithDrive(video_sources::ResourceText(resHolder_, 1012), drive);
}

int CMainFrame::StartTimeshift(const RECT* rect) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  LoadingScope loading(GetBusyIndicator());  // Video window painting
  const int previous = video->GetState();
  const RECT area = rect != nullptr ? *rect : RECT{};
  if (video->m_hWnd == nullptr) video->CreateVideoWindow(this, area, currentWnd_);
  else RemoveStatusMark(video);  // Video window painting
  vylControl_->SetVideoWindowHandle(device, video->m_hWnd);
  BOOL keep = 0;
  if (configure_ == nullptr || configure_->GetSaveTimeshiftFile(keep) != ERROR_SUCCESS) keep = 0;
  CString folder;
  if (configure_ != nullptr) configure_->GetSavedPath(folder);
  if (folder.IsEmpty()) return 0;
  // Buffers in use: the windows of this frame that time-shift now.
  std::vector<CString> inUse;
  for (CVideoWnd* other : videoWnds_) {
    CString buffer;
    if (other->GetState() == 4 && vylControl_->GetTimeShiftParams(other->GetDeviceNumber(), &buffer)) inUse.push_back(buffer);
  }
  // Only stale buffers of our own name form go: never a user's file, never a running buffer.
  std::error_code error;
  const auto now = std::time(nullptr);
  for (const auto& entry : fs::directory_iterator(fs::path(folder.ToUtf8()), error)) {
    if (!entry.is_regular_file(error)) continue;
    const CString name(entry.path().filename().u16string().c_str());
    const CString full(entry.path().u16string().c_str());
    if (!video_sources::IsBufferFileName(name)) continue;
    bool used = false;
    for (const CString& buffer : inUse) used = used || buffer == full;
    struct stat info{};
    if (used || ::stat(entry.path().c_str(), &info) != 0 || now - info.st_mtime < kStaleBufferSeconds) continue;
    fs::remove(entry.path(), error);
    OutputDebugStringW(full.GetString());
  }
  CString stamp;
  CVylConfigure::GetTimeStampName(stamp);
  const CString path = video_sources::FreeFileName(folder + u"/" + stamp, CString(u".tmp"), [&](const CString& c) {
    if (FileExists(c)) return true;
    for (const CString& buffer : inUse)
      if (buffer == c) return true;
    return false;
  });
  if (!HasTimeShiftSpace(folder)) {
    CString text;
    FindVolumeText(folder, &text);
    if (quietStartRefusals_ == 0) ShowMessageBox(text, video_sources::ResourceText(resHolder_, 150), 0, 0, 0);
    return 0;
  }
  // Only now does the recording end: a time-shift refused above leaves it recording.
  if (previous == 3 && RecordOf(*vylControl_, device) != nullptr) FinishRecording();
  if (rect != nullptr) video->MoveWindow(area, TRUE);
  StopAudioModeTimer();
  StopHdInputWatch();
  const int source = video->GetInputSource();
  DWORD quality = 0;
  if (video_sources::IsHdSource(source)) {
    if (configure_ == nullptr || configure_->GetHdmiTimeshiftQuality(quality) != ERROR_SUCCESS) {
      INT logical = 0, cores = 0;
      quality = static_cast<DWORD>(
          video_sources::QualityFromCores(KORVAN::UTIL::GetCpuTopology(&logical, &cores) != 0 ? cores : -1));
    }
  } else if (configure_ == nullptr || configure_->GetTimeshiftQuality(quality) != ERROR_SUCCESS) {
    quality = 0;
  }
  RECT client{};
  video->GetClientRect(&client);
  if (!vylControl_->StartTimeShift(device, &client, keep, static_cast<INT>(quality), path, deferGraphRun_ ? 0 : 1,
                                   source)) {
    if (quietStartRefusals_ != 0) return 0;
    ResumeAfterRefusedStart(video, previous, 4, rect);
    ShowMessageBox(StartRefusedText(resHolder_, kTimeShiftRefused, kTimeShiftFolderRefused, folder),
                   video_sources::ResourceText(resHolder_, 110), 0, 0, 0);
    return 0;
  }
  ApplyDeviceColours(device);
  if (video->subtitlesShown) vylControl_->RestoreSubtitleState(device, -1);
  const int kind = 4, on = 1;
  video->SetActivityFlag(&kind, &on);
  video->SetState(4);
  video->dvdPath.Empty();
  video->ReleaseDvd();
  video->SetMute(mainMute_);
  video->UpdateVideoRect();
  video->Invalidate(TRUE);
  // Video window painting: no status mark for time-shift; a recording it ended leaves the tray.
  ShowLogoIfEnabled(video, true);
  UpdateTrayTip();
  StartAudioModeTimer();
  StartHdInputWatch(1000);
  ReleaseShutdownBlock();
  return 1;
}

// The device leaves its old state before it builds the new one, so a refused start leaves it
// blank: the viewer gets back what the window showed, time-shift else live on the same channel,
// without a second box; when that will not run either, the window says blank as the device is.
void CMainFrame::ResumeAfterRefusedStart(CVideoWnd* video, int previous, int refused, const RECT* rect) {
  if (previous < 2 || previous > 4) return;
  ++quietStartRefusals_;
  bool resumed = false;
  if (previous == 4 && refused != 4) resumed = StartTimeshift(rect) == 1;
  if (!resumed && refused != 2) resumed = StartPreview(rect) == 1;
  --quietStartRefusals_;
  if (!resumed && GetCurrentVideoWndObject() == video) {
    RemoveStatusMark(video);  // Video window painting
    ShowLogoIfEnabled(video, false);
    const int kind = 1, on = 1;
    video->SetActivityFlag(&kind, &on);
    video->SetState(1);
    video->Invalidate(TRUE);
    ReleaseShutdownBlock();
    UpdateTrayTip();
  }
  if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);  // the page's buttons and bars
}

CMainFrame::WatchedView CMainFrame::CurrentWatchedView() {
  WatchedView watched;
  const CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return watched;
  watched.source = video->GetInputSource();
  watched.index = video->GetInputIndex();
  watched.radio = video->IsAudioOnly() ? 1 : 0;
  watched.state = video->GetState();
  watched.uid = video->currentUid;
  watched.previousUid = video->previousUid;
  return watched;
}

// The input change stopped the window and stored the schedule's input in the device key: the
// viewer's input is selected again (its key, its list and channel with it, the other half of a
// combo card where that holds it) and its live or time-shifted picture restarted, quietly, as
// the refusal was said once already.
void CMainFrame::ReturnToWatchedView(const WatchedView& watched, const RECT* rect) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  // A blank window (source 0) or one playing files has no input to go back to.
  if (video == nullptr || watched.source < 1 || watched.source > 13 || watched.state < 2 || watched.state > 4) return;
  ++quietStartRefusals_;
  if (SelectDeviceForSource(watched.source, watched.index, watched.radio, 0) == 1) {
    const int dualCamStandard = 1;
    ApplyCamStandards(&dualCamStandard);  // the viewer's input's slot standards again
    if (video->programList != nullptr && watched.uid != 0 && video->currentUid != watched.uid) {
      try {
        const BaseProgramInfo* program = video->programList->Find(static_cast<LONG>(watched.uid), showScrambled_);
        video->currentUid = watched.uid;
        TuneProgram(video->GetDeviceNumber(), *program, video->GetState(), 1);
      } catch (const std::invalid_argument&) {
      }
    }
    video->previousUid = watched.previousUid;
    bool resumed = watched.state == 4 && StartTimeshift(rect) == 1;
    if (!resumed) resumed = StartPreview(rect) == 1;
  }
  --quietStartRefusals_;
  if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
}

void CMainFrame::StopFailedRecording(int device) {
  size_t index = videoWnds_.size();
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    const int state = videoWnds_[i]->GetState();
    if (videoWnds_[i]->GetDeviceNumber() == device && (state == 3 || state == 4)) index = i;
  }
  // A second error of the same graph finds the window already stopped.
  if (index == videoWnds_.size()) return;
  const bool recording = videoWnds_[index]->GetState() == 3;
  const int window = static_cast<int>(index);
  // The current window's page presses its Stop key; another window (or a page that did not stop
  // it) goes back to preview the way that key does, and the current window stays current.
  if (window == currentWnd_ && pageLinker_ != nullptr) {
    if (CVylPage* page = pageLinker_->GetActivePage()) page->OnCtrl(skin::cmd::kStop);
  }
  CVideoWnd* video = videoWnds_[index];
  if (video->GetState() == 3 || video->GetState() == 4) {
    const int current = currentWnd_;
    const int mainMute = mainMute_;
    if (window != current) mainMute_ = 1;  // a background window stays silent
    currentWnd_ = window;
    StartPreview(nullptr);
    currentWnd_ = current;
    mainMute_ = mainMute;
  }
  ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
  ShowMessageBox(recording ? Text(kRecordWriteFailed, u"") : Text(kTimeShiftWriteFailed, u""), Text(150, u"Record"), 0, 0, 0);
}

void CMainFrame::StopCurrentState() { StopCurrentStateResult(); }

int CMainFrame::StopCurrentStateResult() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  if (multiChannelPreview_ != 0) {
    Toggle1TMP(0, nullptr);
  } else if (video->GetState() == 3) {
    if (RecordOf(*vylControl_, video->GetDeviceNumber()) != nullptr) FinishRecording();
  } else if (video->GetState() == 5) {
    delete video->recording;
    video->recording = nullptr;
    ClosePipWindow(currentWnd_);
  } else if (video->GetState() == 6) {
    CloseCurrentPip();
    video = GetCurrentVideoWndObject();
    if (video == nullptr) return 0;
  }
  const int device = video->GetDeviceNumber();
  // A window with no source chosen (0) leaves the key's input as it was.
  if (video->GetState() != 5 && video->GetInputSource() != 0 && !IsExternalSource(video->GetInputSource()) &&
      (!vylControl_->IsComboDevice(device) || video->GetWriteInputToKey()) && configure_ != nullptr) {
    if (CVylRegKey* key = configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(device)); key != nullptr) {
      configure_->SetInputSource(key, static_cast<DWORD>(video->GetInputSource()));
      if (video->programList != nullptr)
        configure_->SetLastChannel(key, video->GetInputSource(), static_cast<DWORD>(video->currentUid),
                                   video->IsAudioOnly() ? 1 : 0);
      configure_->CloseDeviceKey(key);
    }
  }
  RemoveStatusMark(video);  // Video window painting
  ShowLogoIfEnabled(video, false);
  const int result = vylControl_->StopDevice(device);
  const int kind = 1, on = 1;
  video->SetActivityFlag(&kind, &on);
  video->SetState(1);
  video->SetInputSource(0);
  video->dvdPath.Empty();
  video->ReleaseDvd();
  video->SetAudioOnly(false);
  if (video->m_hWnd != nullptr && ::IsWindow(video->m_hWnd)) video->DestroyWindow();
  video->m_hWnd = nullptr;
  if (audioModeTimer_ != 0 || hdWatchTimer_ != 0) {
    bool allBlank = true;
    for (CVideoWnd* other : videoWnds_) allBlank = allBlank && other->GetState() == 1;
    if (allBlank) {
      StopAudioModeTimer();
      StopHdInputWatch();
    }
  }
  RecomputeMultiView();
  ReleaseShutdownBlock();
  UpdateTrayTip();  // Video window painting: a stopped recording leaves the tray's list
  return result;
}

void CMainFrame::FinishRecording() {
  if (recordEndTimer_ != 0) {
    int recording = 0;
    for (CVideoWnd* video : videoWnds_) recording += video->GetState() == 3 ? 1 : 0;
    if (recording < 2) {
      KillTimer(kRecordEndTimer);
      recordEndTimer_ = 0;
    }
  }
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return;
  const int device = video->GetDeviceNumber();
  CRecProgInfo* record = RecordOf(*vylControl_, device);
  if (record == nullptr) return;
  const CTime now = CTime::GetCurrentTime();
  if (now < record->end) record->status = CRecProgInfo::stoppedEarly;
  record->end = now;
  CString user;
  if (configure_ != nullptr) configure_->GetUserPath(user);
  if (!user.IsEmpty())
    CompleteRecording(user + u"/" + video_sources::CatalogueNameFor(video->GetInputSource(), video->IsAudioOnly()), *record);
  delete record;
  vylControl_->SetRecParam(device, nullptr);
}

void CMainFrame::StoreUnderwayRecording(int device) {
  const CRecProgInfo* record = RecordOf(*vylControl_, device);
  if (record == nullptr) return;
  const CVideoWnd* video = nullptr;
  for (const CVideoWnd* window : videoWnds_)
    if (window->GetDeviceNumber() == device && (video == nullptr || window->GetState() == 3)) video = window;
  CString user;
  if (video == nullptr || configure_ == nullptr || configure_->GetUserPath(user) != ERROR_SUCCESS || user.IsEmpty()) return;
  ::StoreUnderwayRecording(user + u"/" + video_sources::CatalogueNameFor(video->GetInputSource(), video->IsAudioOnly()),
                           *record);
}

void CMainFrame::MendRecordingCatalogues() {
  CString user;
  if (configure_ == nullptr || configure_->GetUserPath(user) != ERROR_SUCCESS || user.IsEmpty()) return;
  for (const char16_t* name : {kRecVideoCatalogueName, kRecAudioCatalogueName}) MendUnderwayRecordings(user + u"/" + name);
}

int CMainFrame::OpenPipWindow(const RECT* rect) {
  CVideoWnd* owner = GetCurrentVideoWndObject();
  if (owner == nullptr) return 0;
  const int ownerIndex = currentWnd_;
  CVideoWnd* pip = nullptr;
  try {
    pip = new CVideoWnd(vylControl_.get(), this, owner->GetDeviceNumber());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  owner->pipWindow = pip;
  videoWnds_.push_back(pip);
  currentWnd_ = static_cast<int>(videoWnds_.size()) - 1;
  const int device = pip->GetDeviceNumber();
  // A PIP that does not start leaves nothing behind: out of the vector, the owner current again.
  auto fail = [&](CVylRegKey* key) {
    if (key != nullptr) configure_->CloseDeviceKey(key);
    videoWnds_.pop_back();
    owner->pipWindow = nullptr;
    if (pip->m_hWnd != nullptr && ::IsWindow(pip->m_hWnd)) pip->DestroyWindow();
    delete pip;
    currentWnd_ = ownerIndex;
    RecomputeMultiView();
    return 0;
  };
  CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(GetCurrentDeviceName()) : nullptr;
  if (key == nullptr) return fail(nullptr);
  if (owner->GetInputSource() != 0) {
    const int source = owner->GetInputSource();
    pip->previousUid = owner->previousUid;
    pip->SetInputSource(source);
    pip->SetInputIndex(owner->GetInputIndex());
    pip->programList = owner->programList;
    bool audio = source == KORVAN::CONTROL::kInputFM;
    if (video_sources::IsDigitalSource(source) && owner->programList != nullptr) {
      CString tvList;
      configure_->GetProgramListFileName(key, source, tvList, 0);
      audio = tvList != owner->programList->GetFileName();
    }
    pip->SetAudioOnly(audio);
    DWORD uid = 0;
    if (configure_->GetLastChannel(key, source, uid, audio ? 1 : 0) == ERROR_SUCCESS) pip->currentUid = static_cast<int>(uid);
  } else {
    DWORD source = 0, index = 1;
    if (configure_->GetInputSource(key, source) != ERROR_SUCCESS || source == 0 || source > KORVAN::CONTROL::kInputDSub)
      source = static_cast<DWORD>(vylControl_->GetDefaultInputSource(device));
    if (configure_->GetInputSourceIdx(key, index) != ERROR_SUCCESS) index = 1;
    SelectDeviceForSource(static_cast<int>(source), static_cast<int>(index), source == KORVAN::CONTROL::kInputFM, 0);
  }
  const int kind = 6, on = 1;
  pip->SetActivityFlag(&kind, &on);
  pip->SetState(6);
  vylControl_->SetOSDMode(device, 0);
  const RECT area = rect != nullptr ? *rect : RECT{};
  pip->CreateVideoWindow(this, area, currentWnd_);
  StopAudioModeTimer();
  StopHdInputWatch();
  if (!vylControl_->SetPIPPreview(device, pip->m_hWnd, 1)) {
    vylControl_->SetOSDMode(device, videoRenderMode_ != 1 ? 1 : 0);
    return fail(key);
  }
  pip->UpdateVideoRect();
  pip->Invalidate(TRUE);
  ShowLogoIfEnabled(pip, true);  // Video window painting
  if (pip->programList != nullptr) {
    try {
      BaseProgramInfo* program = pip->programList->Find(static_cast<LONG>(pip->currentUid), showScrambled_);
      TuneProgram(device, *program, pip->GetState(), 0);
    } catch (const std::invalid_argument&) {
      ChannelDown();
    }
  }
  configure_->CloseDeviceKey(key);
  RecomputeMultiView();
  StartAudioModeTimer();
  StartHdInputWatch(1000);
  CheckParentalControl(currentWnd_);
  return 1;
}

int CMainFrame::ClosePipWindow(int owner) {
  CVideoWnd* ownerWindow = GetVideoWindow(owner);
  if (ownerWindow == nullptr || ownerWindow->pipWindow == nullptr) return 0;
  CVideoWnd* pip = ownerWindow->pipWindow;
  vylControl_->SetOSDMode(GetCurrentDeviceId(), videoRenderMode_ != 1 ? 1 : 0);
  if (!IsExternalSource(pip->GetInputSource())) SaveLastChannel(pip);
  const int result = vylControl_->ClosePIPPreview(pip->GetDeviceNumber());
  for (auto it = videoWnds_.begin(); it != videoWnds_.end(); ++it) {
    if (*it == pip) {
      videoWnds_.erase(it);
      break;
    }
  }
  if (pip->m_hWnd != nullptr && ::IsWindow(pip->m_hWnd)) pip->DestroyWindow();
  delete pip;
  ownerWindow->pipWindow = nullptr;
  RecomputeMultiView();
  return result;
}

int CMainFrame::CloseCurrentPip() {
  CVideoWnd* current = GetCurrentVideoWndObject();
  int owner = -1;
  for (size_t i = 0; i < videoWnds_.size() && owner < 0; ++i)
    if (current != nullptr && videoWnds_[i]->pipWindow == current) owner = static_cast<int>(i);
  if (owner < 0) {
    RecomputeMultiView();
    return 0;
  }
  const int result = ClosePipWindow(owner);
  currentWnd_ = owner;
  if (mainMute_ == 0) vylControl_->SetMute(GetCurrentDeviceId(), 0);
  RecomputeMultiView();
  return result;
}

int CMainFrame::SaveLastChannel(CVideoWnd* video) {
  const CString name = vylControl_->GetDeviceDisplayName(video->GetDeviceNumber());
  if (name.IsEmpty() || configure_ == nullptr) return 0;
  LONG written = -1;
  if (CVylRegKey* key = configure_->OpenDeviceKey(name); key != nullptr) {
    if (video->programList != nullptr)
      written = configure_->SetLastChannel(key, video->GetInputSource(), static_cast<DWORD>(video->currentUid),
                                           video->IsAudioOnly() ? 1 : 0);
    configure_->CloseDeviceKey(key);
  }
  return written == 0 ? 1 : 0;
}
