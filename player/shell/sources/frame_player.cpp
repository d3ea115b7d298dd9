// The pages' player commands of the video sources, forwarded to the main window.
#include "player/shell/sources/frame_player.h"

#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"

namespace {
// The value may hold a CVideoWnd pointer or an HWND, so each window is compared both ways and the
// first match wins. An unknown value gives nullptr, which the callers here test before use.
CVideoWnd* WindowOf(CMainFrame& frame, WPARAM window) {
  for (int i = 0; i < frame.GetVideoWindowCount(); ++i) {
    CVideoWnd* video = frame.GetVideoWindow(i);
    if (reinterpret_cast<WPARAM>(video) == window || reinterpret_cast<WPARAM>(video->m_hWnd) == window) return video;
  }
  return nullptr;
}
}  // namespace

// The frame keeps ownership of the control. With no device present the result is nullptr, so a
// page must test it on every call rather than keep an old pointer.
KORVAN::CONTROL::CVylControl* CFramePlayer::GetVylControl() {
  return frame_.GetDeviceWrapper().GetDeviceCount() > 0 ? &frame_.GetDeviceWrapper() : nullptr;
}

// A negative index stands for the current window. The info pointer may be null, in which case the
// call only tells whether the window exists; on false nothing is written to it.
bool CFramePlayer::GetVideoInfo(int windowIndex, PageWindowInfo* info) {
  CVideoWnd* video = frame_.GetVideoWindow(windowIndex < 0 ? frame_.GetCurrentWindowIndex() : windowIndex);
  if (video == nullptr) return false;
  if (info != nullptr) {
    info->comboSetting = video->GetComboSwitch();
    info->hasPrograms = video->listHasPrograms != 0;
    info->recordedPrograms = video->recording != nullptr;
    info->dvdForward = video->trickForward == 1;
    info->dvdRate = video->playRate;
    info->hasLogo = video->GetLogoWnd() != nullptr;  // Video window painting
  }
  return true;
}

bool CFramePlayer::IsCurrentVideoWnd(WPARAM window) {
  CVideoWnd* video = WindowOf(frame_, window);
  // The null test comes first because with no current window both sides would be nullptr, and an
  // unknown handle would compare as current.
  return video != nullptr && video == frame_.GetCurrentVideoWndObject();
}

void CFramePlayer::SetVideoMute(WPARAM window, BOOL mute) {
  if (CVideoWnd* video = WindowOf(frame_, window); video != nullptr) video->SetMute(mute);
}

void CFramePlayer::SetActivityFlag(int flag, BOOL on) {
  CVideoWnd* video = frame_.GetCurrentVideoWndObject();
  // The window takes both arguments by address, so the BOOL is first copied into an int of its
  // own.
  const int value = on;
  if (video != nullptr) video->SetActivityFlag(&flag, &value);
}

BOOL CFramePlayer::ChannelUp() { return frame_.ChannelUp(); }
BOOL CFramePlayer::ChannelDown() { return frame_.ChannelDown(); }
bool CFramePlayer::CanChangeChannel() { return frame_.CanChangeChannel(); }
void CFramePlayer::PlayPrevious() { frame_.PlayPrevious(); }
void CFramePlayer::PlayNext() { frame_.PlayNext(); }
void CFramePlayer::FastForward() { frame_.FastForward(); }
void CFramePlayer::Rewind() { frame_.Rewind(); }

// The record control passes no format, no folder and -1: the device's format, "SavedPath" and
// "SplitFileSize".
BOOL CFramePlayer::StartRecord(const RECT& rect, int, int, int split) {
  // The two unnamed arguments are dropped whatever the caller passes; only the split value reaches
  // the frame.
  return frame_.StartRecord(&rect, nullptr, nullptr, split);
}
int CFramePlayer::StartTimeshift(const RECT& rect) { return frame_.StartTimeshift(&rect); }
void CFramePlayer::StartPreview(const RECT& rect) { frame_.StartPreview(&rect); }
bool CFramePlayer::IsSaveClosedCaption() { return frame_.GetSaveClosedCaption() != 0; }
int CFramePlayer::GetCurrentPlaylistCount() {
  CVideoWnd* video = frame_.GetCurrentVideoWndObject();
  // No current window counts as an empty playlist.
  return video != nullptr ? static_cast<int>(video->playList.size()) : 0;
}
int CFramePlayer::GetRecordedProgramCount() { return static_cast<int>(frame_.GetRecordedPrograms().size()); }
int CFramePlayer::VolumeUp() { return frame_.VolumeUp(); }
int CFramePlayer::VolumeDown() { return frame_.VolumeDown(); }
int CFramePlayer::GetMainMute() { return frame_.GetMainMute(); }
// Exactly 1 reads as muted, while GetMainMute hands the frame's number on as it is.
bool CFramePlayer::IsMuted() { return frame_.GetMainMute() == 1; }

void CFramePlayer::UpdateExecutionState() { frame_.AllowSleepWhenNotRecording(); }

// The flag makes a restarted graph (a new channel, time-shift, a recording) take the captions back.
void CFramePlayer::ToggleCaptionFlag() {
  // Any non-zero value turns to 0 and 0 turns to 1, so the flag stays 0 or 1 after a toggle.
  if (CVideoWnd* video = frame_.GetCurrentVideoWndObject()) video->subtitlesShown = video->subtitlesShown != 0 ? 0 : 1;
}

void CFramePlayer::NextAudio() { frame_.NextAudio(); }
void CFramePlayer::ShowMaximized() { frame_.ShowMaximized(); }
void CFramePlayer::ShowRestored() { frame_.ShowRestored(); }

int CFramePlayer::SetMainMute(int windowIndex, int mute) { return frame_.SetMainMute(windowIndex, &mute); }
