// The main window as the pages' player (IPagePlayer): each command goes to the frame's own
// operation; what other areas of the frame build lives in their folders (events/, ci/, video/).
#pragma once

#include "player/ui/pages/routing/page_player.h"

// Lets pages drive the main window through the IPagePlayer interface, without depending on the
// frame class itself. A page's call arrives at an override, which either passes it straight to the
// frame or first finds the video window meant, by index, by handle or as the current one. The
// adapter keeps no playback state of its own: the answers are read from the frame and its windows
// at the time of the call, so they can differ from one call to the next. A forward declaration is
// enough here because only a reference to the frame is held.
class CMainFrame;

class CFramePlayer : public IPagePlayer {
 public:
  explicit CFramePlayer(CMainFrame& frame) : frame_(frame) {}

  KORVAN::CONTROL::CVylControl* GetVylControl() override;
  bool GetVideoInfo(int windowIndex, PageWindowInfo* info) override;
  bool IsCurrentVideoWnd(WPARAM window) override;
  bool GetPlaylistEntry(WPARAM window, int index, PagePlaylistEntry* entry) override;
  void SetPlaylistEntryPlayable(WPARAM window, int index, bool playable) override;
  void RemovePlaylistEntry(WPARAM window, int index) override;
  void RefreshPlaylist(WPARAM window) override;
  void FillVideoBlack(WPARAM window, const RECT& rect) override;
  void PlayNextFile(WPARAM window) override;
  void SetVideoMute(WPARAM window, BOOL mute) override;
  void ShowLogoOsd(int windowIndex) override;
  CBitmap* ShowMarkOsd(BOOL show, CBitmap* image, BOOL flag) override;
  void SetActivityFlag(int flag, BOOL on) override;
  BOOL ChannelUp() override;
  BOOL ChannelDown() override;
  void OnChannelDigit(char16_t digit) override;
  bool CanChangeChannel() override;
  void PlayPrevious() override;
  void PlayNext() override;
  void FastForward() override;
  void Rewind() override;
  BOOL StartRecord(const RECT& rect, int a, int b, int c) override;
  int StartTimeshift(const RECT& rect) override;
  void StartPreview(const RECT& rect) override;
  void UpdateExecutionState() override;
  void ToggleMultiView(const std::vector<RECT>* rects, int a, int b) override;
  bool IsMultiChannelPreview() override;
  void Toggle1TMP(int on, const std::vector<RECT>* rects) override;
  void ToggleCaptionFlag() override;
  bool IsSaveClosedCaption() override;
  void NextAudio() override;
  void ShowMaximized() override;
  void ShowRestored() override;
  int GetCurrentPlaylistCount() override;
  int GetRecordedProgramCount() override;
  int VolumeUp() override;
  int VolumeDown() override;
  int SetMainMute(int windowIndex, int mute) override;
  int GetMainMute() override;
  bool IsMuted() override;
  bool IsCamMenuOpen() override;
  int StepSleepTimer() override;
  int AddSleepDigit(int digit) override;
  bool GetSleepTime(int* seconds) override;

 private:
  // Not owned: the frame must outlive this object. Being a reference, it is bound once in the
  // constructor and cannot be pointed at another frame.
  CMainFrame& frame_;
};
