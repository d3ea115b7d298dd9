// What a page's commands, status refresh and message handling ask of the main window beyond
// IPageFrame: its video windows' play lists and marks, transport, volume, channel and sleep
// operations and the device wrapper. The frame hands it out with IPageFrame::GetPlayer(); a
// frame without one leaves the player commands without effect.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CBitmap;
namespace KORVAN::CONTROL {
class CVylControl;
}

// What the player tells of one video window beyond what IPageFrame answers.
struct PageWindowInfo {
  int comboSetting = 0;            // the source list merges a combined card's halves
  bool hasPrograms = false;        // set by the TV main page
  bool recordedPrograms = false;   // plays recorded programs
  int multiChannelServices = 0;    // multi-channel preview services of the window
  bool dvdForward = true;
  double dvdRate = 1.0;
  bool hasLogo = false;
};

// The current window as the page's commands read it: the frame's answers and the player's.
struct PageCurrentWindow : PageWindowInfo {
  int state = 1;  // 1 blank, 2 preview, 3 record, 4 time-shift, 5 playback, 6 PiP, 7 multi-channel, 8 DVD
  int sourceType = 0;
  int sourceIndex = 0;
  int device = -1;  // for CVylControl
  bool audioOnly = false;
  bool blocked = false;  // by parental control
};

// One entry of a video window's play list.
struct PagePlaylistEntry {
  CString fileName;
  bool playable = false;
};

class IPagePlayer {
 public:
  virtual ~IPagePlayer() = default;

  virtual KORVAN::CONTROL::CVylControl* GetVylControl() = 0;  // null without devices

  // Video windows: -1 reads the current one; false when that window does not exist.
  virtual bool GetVideoInfo(int windowIndex, PageWindowInfo* info) = 0;
  // `window` is the video window a playback message names (its wParam).
  virtual bool IsCurrentVideoWnd(WPARAM window) = 0;
  // False when the list holds no entry of that index.
  virtual bool GetPlaylistEntry(WPARAM window, int index, PagePlaylistEntry* entry) = 0;
  virtual void SetPlaylistEntryPlayable(WPARAM window, int index, bool playable) = 0;
  // From the window's play list and its file list.
  virtual void RemovePlaylistEntry(WPARAM window, int index) = 0;
  virtual void RefreshPlaylist(WPARAM window) = 0;
  virtual void FillVideoBlack(WPARAM window, const RECT& rect) = 0;
  virtual void PlayNextFile(WPARAM window) = 0;
  virtual void SetVideoMute(WPARAM window, BOOL mute) = 0;
  virtual void ShowLogoOsd(int windowIndex) = 0;
  // The current window's mark; returns the previous mark, which the caller deletes.
  virtual CBitmap* ShowMarkOsd(BOOL show, CBitmap* image, BOOL flag) = 0;
  virtual void SetActivityFlag(int flag, BOOL on) = 0;

  // Sources, transport and views.
  virtual BOOL ChannelUp() = 0;
  virtual BOOL ChannelDown() = 0;
  virtual void OnChannelDigit(char16_t digit) = 0;
  virtual bool CanChangeChannel() = 0;
  virtual void PlayPrevious() = 0;
  virtual void PlayNext() = 0;
  virtual void FastForward() = 0;
  virtual void Rewind() = 0;
  virtual BOOL StartRecord(const RECT& rect, int a, int b, int c) = 0;
  virtual int StartTimeshift(const RECT& rect) = 0;
  virtual void StartPreview(const RECT& rect) = 0;
  virtual void UpdateExecutionState() = 0;
  // `rects` may be null (switching off).
  virtual void ToggleMultiView(const std::vector<RECT>* rects, int a, int b) = 0;
  virtual bool IsMultiChannelPreview() = 0;
  // Multi-channel preview with `on` windows at `rects`; (0, null) ends it. A player without it
  // ignores the call.
  virtual void Toggle1TMP(int /*on*/, const std::vector<RECT>* /*rects*/) {}
  virtual void ToggleCaptionFlag() = 0;
  virtual bool IsSaveClosedCaption() = 0;
  virtual void NextAudio() = 0;
  virtual void ShowMaximized() = 0;
  virtual void ShowRestored() = 0;
  virtual int GetCurrentPlaylistCount() = 0;
  virtual int GetRecordedProgramCount() = 0;

  // Volume and mute.
  virtual int VolumeUp() = 0;    // the new main volume
  virtual int VolumeDown() = 0;
  virtual int SetMainMute(int windowIndex, int mute) = 0;  // 1 on success
  virtual int GetMainMute() = 0;                           // 1 muted; other values not muted
  virtual bool IsMuted() = 0;

  // CAM and sleep timer.
  virtual bool IsCamMenuOpen() = 0;
  virtual int StepSleepTimer() = 0;
  virtual int AddSleepDigit(int digit) = 0;
  virtual bool GetSleepTime(int* seconds) = 0;
};
