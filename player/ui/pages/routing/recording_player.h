// The test frame's player: answers a test scripts and a log of what the page asked it to do, one
// entry per operation ("ChannelUp", "StartTimeshift 10,20,30,40", "Mute 0 1" ...).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/ui/pages/routing/page_player.h"

// The scripted fields are public and have working defaults, so a test sets only what it needs.
// Plain queries such as CanChangeChannel or GetVideoInfo leave no log entry, which keeps the log
// limited to requested operations.
class CRecordingPlayer : public IPagePlayer {
 public:
  CRecordingPlayer();
  ~CRecordingPlayer() override;

  // Hands out a borrowed pointer, null by default. This class does not delete it, so the test must
  // keep the control alive while it is in use.
  KORVAN::CONTROL::CVylControl* GetVylControl() override { return vyl; }
  bool GetVideoInfo(int windowIndex, PageWindowInfo* info) override;
  // Compares window values, whereas GetVideoInfo works with positions in windows. Nothing ties
  // currentWindow to current, so a test that switches windows has to set both.
  bool IsCurrentVideoWnd(WPARAM window) override { return window == currentWindow; }
  bool GetPlaylistEntry(WPARAM window, int index, PagePlaylistEntry* entry) override;
  void SetPlaylistEntryPlayable(WPARAM window, int index, bool playable) override;
  void RemovePlaylistEntry(WPARAM window, int index) override;
  void RefreshPlaylist(WPARAM window) override { Log("RefreshPlaylist " + std::to_string(window)); }
  void FillVideoBlack(WPARAM window, const RECT& rect) override;
  void PlayNextFile(WPARAM window) override { Log("PlayNextFile " + std::to_string(window)); }
  void SetVideoMute(WPARAM window, BOOL mute) override;
  void ShowLogoOsd(int windowIndex) override { Log("ShowLogoOsd " + std::to_string(windowIndex)); }
  CBitmap* ShowMarkOsd(BOOL show, CBitmap* image, BOOL flag) override;
  void SetActivityFlag(int flag, BOOL on) override;

  // The attempt is logged whatever channelResult says, so a failed channel change still appears in
  // the log.
  BOOL ChannelUp() override { Log("ChannelUp"); return channelResult; }
  BOOL ChannelDown() override { Log("ChannelDown"); return channelResult; }
  void OnChannelDigit(char16_t digit) override;
  bool CanChangeChannel() override { return canChangeChannel; }
  void PlayPrevious() override { Log("PlayPrevious"); }
  void PlayNext() override { Log("PlayNext"); }
  void FastForward() override { Log("FastForward"); }
  void Rewind() override { Log("Rewind"); }
  BOOL StartRecord(const RECT& rect, int a, int b, int c) override;
  int StartTimeshift(const RECT& rect) override;
  void StartPreview(const RECT& rect) override;
  void UpdateExecutionState() override { Log("UpdateExecutionState"); }
  void ToggleMultiView(const std::vector<RECT>* rects, int a, int b) override;
  bool IsMultiChannelPreview() override { return multiChannelPreview; }
  void Toggle1TMP(int on, const std::vector<RECT>* rects) override;
  void ToggleCaptionFlag() override { Log("ToggleCaptionFlag"); }
  bool IsSaveClosedCaption() override { return saveClosedCaption; }
  void NextAudio() override { Log("NextAudio"); }
  void ShowMaximized() override { Log("ShowMaximized"); }
  void ShowRestored() override { Log("ShowRestored"); }
  int GetCurrentPlaylistCount() override { return playlistCount; }
  int GetRecordedProgramCount() override { return recordedProgramCount; }

  int VolumeUp() override;
  int VolumeDown() override;
  int SetMainMute(int windowIndex, int mute) override;
  int GetMainMute() override { return mainMute; }
  // Only the value 1 counts as muted, the same test the status refresh makes on GetMainMute.
  bool IsMuted() override { return mainMute == 1; }

  bool IsCamMenuOpen() override { return camMenuOpen; }
  int StepSleepTimer() override;
  int AddSleepDigit(int digit) override;
  bool GetSleepTime(int* seconds) override;

  // Joined log, entries separated by "; ".
  std::string Joined() const;
  // Entries are kept in call order and are not cleared by this class. A test that checks one step
  // at a time empties calls itself.
  void Log(const std::string& entry) { calls.push_back(entry); }

  // Scripted answers.
  KORVAN::CONTROL::CVylControl* vyl = nullptr;
  // Empty by default, so GetVideoInfo returns false until a test adds a window.
  std::vector<PageWindowInfo> windows;  // window 0 is the current one unless `current` says else
  int current = 0;
  WPARAM currentWindow = 1;
  // Keyed by playlist index, and the keys may have gaps after a removal.
  std::map<int, PagePlaylistEntry> playlist;  // of the current window
  BOOL channelResult = 1;
  bool canChangeChannel = true;
  BOOL recordResult = 1;
  int timeshiftResult = 1;
  // May stay empty; StartPreview tests it before calling.
  std::function<void()> afterPreview;  // what a started preview changes (a test frame's state)
  bool multiChannelPreview = false;
  bool saveClosedCaption = false;
  // Scripted separately from the playlist map: adding or removing entries there does not change
  // this count.
  int playlistCount = 0;
  int recordedProgramCount = 0;
  int volume = 50;
  // With 1, SetMainMute stores the requested value; with any other value the mute state stays as
  // it was.
  int muteResult = 1;
  int mainMute = 0;
  bool camMenuOpen = false;
  // In minutes, though GetSleepTime reports seconds.
  int sleepMinutes = 0;
  bool sleepReadable = true;
  std::vector<std::string> calls;
};
