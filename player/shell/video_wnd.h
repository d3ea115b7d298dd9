// A video window: one per device that shows video, a child of the main window the device's
// renderer draws into. This holds its record and its window: graph events, the picture's
// rectangle and aspect, painting what stands in place of the picture, focus frame, floating
// drags, the play list (video/) and the mark and logo overlays (video/). The state commands
// drive it.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/ui/cwnd.h"

namespace KORVAN::CONTROL {
class CVylControl;
}
using KORVAN::CONTROL::CVylControl;
class IPageFrame;
class IVideoDevice;
class IVideoWndHost;
class CRecProgInfo;

class CVideoWnd : public CWnd {
 public:
  // States: 1 blank, 2 live preview, 3 recording, 4 time-shift, 5 file playback,
  // 6 picture in picture, 7 multi-channel preview, 8 DVD.
  static constexpr COLORREF kFocusColour = 0xF36200;  // RGB(0, 98, 243)
  static constexpr COLORREF kNoticeColour = 0x00F0FF;  // RGB(255, 240, 0)
  enum TimerId : UINT_PTR { kPulseTimer = 1, kPulseStopTimer = 2, kSnapshotTimer = 3, kAnimationTimer = 4, kBlinkTimer = 5 };

  CVideoWnd(CVylControl* control, IPageFrame* frame, int deviceNumber, int subProgramSlot = -1);
  // With the device and main window given as their seams (neither owned).
  CVideoWnd(IVideoDevice* device, IVideoWndHost* host, int deviceNumber, int subProgramSlot = -1);
  ~CVideoWnd() override;

  // The child window of the main window (title "VideoWindow", id 5000 + index).
  BOOL CreateVideoWindow(CWnd* mainWnd, const RECT& rect, int index);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetDeviceNumber() const { return deviceNumber_; }
  int GetState() const { return state_; }
  void SetState(int state) { state_ = state; }
  int GetInputSource() const { return inputSource_; }
  void SetInputSource(int source) { inputSource_ = source; }
  bool IsAudioOnly() const { return audioOnly_; }
  void SetAudioOnly(bool on) { audioOnly_ = on; }
  // Set when the device is the primary half of a combo card: its input choice goes to its key.
  bool GetWriteInputToKey() const { return writeInputToKey_; }
  void SetWriteInputToKey(bool on) { writeInputToKey_ = on; }
  int GetComboSwitch() const { return comboSwitch_; }
  int GetSubProgramSlot() const { return subProgramSlot_; }
  const RECT& GetStoredRect() const { return storedRect_; }
  void SetStoredRect(const RECT& rect) { storedRect_ = rect; }
  bool IsFloating() const { return floating_; }
  void SetFloating(bool on) { floating_ = on; }
  bool HasFocus() const { return hasFocus_; }
  const RECT& GetVideoRect() const { return videoRect_; }
  COLORREF GetFrameColour() const { return frameColour_; }
  int GetNoticeShown() const { return noticeShown_; }
  void ShowNotice(int on, const CString& text) {
    noticeShown_ = on;
    noticeText_ = text;
  }
  void SetScheduleExemption(int on) { scheduleExemption_ = on; }
  void SetHideHdVideo(int on) { hideHdVideo_ = on; }
  void SetMultiChannelLock(int locked, int released) {
    multiLocked_ = locked;
    multiReleased_ = released;
  }
  void SetNotCurrent(int on) { notCurrent_ = on; }
  int GetNotCurrent() const { return notCurrent_; }
  BYTE GetFadeValue() const { return fade_; }
  UINT_PTR GetTimer(TimerId id) const { return timers_[id]; }

  // The picture's rectangle to the device, then the aspect.
  void UpdateVideoRect();
  int ApplyAspectMode(int mode);
  // Makes this window the main window's current one (mute moves with it, focus frame on).
  void Activate();
  void ShowFocusFrame(int on);
  int SetMute(int mute);
  int GetMute(int* mute);
  void SetActivityFlag(int* kind, int* on);
  // Throws std::out_of_range for a position of 11 or more.
  bool TestActivityFlag(int* position) const;

  // Play list (video/video_wnd_playlist.cpp).
  void SetPlayList(std::vector<std::u16string> files, int index);
  const std::vector<std::u16string>& GetPlayList() const { return playList_; }
  int GetPlayIndex() const { return playIndex_; }
  const std::vector<int>& GetShuffleOrder() const { return shuffleOrder_; }
  int GetShufflePosition() const { return shufflePosition_; }
  // The recording whose files the play list holds (owned) and the catalogue file it is in.
  void SetRecording(std::unique_ptr<CRecProgInfo> record, const CString& catalogue);
  CRecProgInfo* GetRecording() const { return recording_.get(); }
  void PlayNextFile();
  void PlayPreviousFile();
  void BuildShuffleOrder();
  // Writes the recording record back over the same recording in the catalogue.
  bool UpdateCatalogueEntry();

 private:
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void DrainGraphEvents();
  void OnPaintVideo();
  void OnTimerTick(UINT_PTR id);
  void OnSizeVideo();
  void PostMouseToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void BorderAction(POINT point, LPARAM lParam);
  void DragStep();
  void StartTimer(TimerId id, UINT period);
  void StopTimer(TimerId id);
  RECT InsetClient() const;
  // Plays the file at the play index; `next` tells PlayNextFile from PlayPreviousFile.
  void PlayCurrent(bool next);
  void DrawShuffleOrder();

  std::unique_ptr<IVideoDevice> ownDevice_;
  std::unique_ptr<IVideoWndHost> ownHost_;
  IVideoDevice* device_ = nullptr;
  IVideoWndHost* host_ = nullptr;
  int deviceNumber_;
  int subProgramSlot_ = -1;
  bool floating_ = false;
  RECT videoRect_{};
  int inputSource_ = 0;
  int state_ = 1;
  std::bitset<11> activity_;
  bool audioOnly_ = false;
  std::vector<std::u16string> playList_;
  int playIndex_ = 0;
  std::unique_ptr<CRecProgInfo> recording_;
  CString cataloguePath_;
  int comboSwitch_ = 1;
  bool writeInputToKey_ = false;
  int noticeShown_ = 0;
  int scheduleExemption_ = 0;
  CString noticeText_;
  int multiLocked_ = 0;
  int multiReleased_ = 0;
  int notCurrent_ = 0;
  int hideHdVideo_ = 0;
  bool hasFocus_ = false;
  UINT_PTR timers_[6] = {};
  BYTE fade_ = 255;
  int animationCurrent_ = -1;  // positions in the shared animation list; -1 none
  int animationNext_ = -1;
  COLORREF frameColour_ = 0;
  std::vector<int> shuffleOrder_;
  int shufflePosition_ = -1;
  POINT dragAnchor_{};
  RECT storedRect_{};
};
