// A video window: one per device that shows video, a child of the main window the device's
// renderer draws into. This holds its record and its window; the state commands drive it.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/shell/parental/parental_state.h"
#include "interfaces/sub_program_records.h"  // Events

namespace KORVAN::CONTROL {
class CVylControl;
}
using KORVAN::CONTROL::CVylControl;
class IPageFrame;
// Video window painting
class CRecProgInfo;
class IVideoDevice;
class IVideoWndHost;
class CBitmap;
class COsdWnd;
class CMarkOsd;
class CLogoOsd;
struct IDvdControl2;
struct IDvdInfo2;
namespace KORVAN::PROGRAM {
class ProgramInfos;
}

class CVideoWnd : public CWnd {
 public:
  // States: 1 blank, 2 live preview, 3 recording, 4 time-shift, 5 file playback,
  // 6 picture in picture, 7 multi-channel preview, 8 DVD.
  CVideoWnd(CVylControl* control, IPageFrame* frame, int deviceNumber);
  // Video window painting
  // With the device and the main window given as their seams (neither owned).
  CVideoWnd(IVideoDevice* device, IVideoWndHost* host, int deviceNumber, int subProgramSlot = -1);
  ~CVideoWnd() override;

  // The child window of the main window (title "VideoWindow", id 5000 + index).
  BOOL CreateVideoWindow(CWnd* mainWnd, const RECT& rect, int index);

  int GetDeviceNumber() const { return deviceNumber_; }
  int GetState() const { return state_; }
  void SetState(int state) { state_ = state; }
  int GetInputSource() const { return inputSource_; }
  void SetInputSource(int source) { inputSource_ = source; }
  bool IsAudioOnly() const { return audioOnly_; }
  // Set when the device is the primary half of a combo card: its input choice goes to its key.
  bool GetWriteInputToKey() const { return writeInputToKey_; }
  void SetWriteInputToKey(bool on) { writeInputToKey_ = on; }
  int GetComboSwitch() const { return comboSwitch_; }
  int GetSubProgramSlot() const { return subProgramSlot_; }
  const RECT& GetStoredRect() const { return storedRect_; }
  void SetStoredRect(const RECT& rect) { storedRect_ = rect; }
  // Parental control
  ParentalWindowState& Parental() { return parental_; }

  // Video window painting
  // Graph events, input to the main window, sizing, floating drags, the focus pulse, painting
  // what stands in place of the picture (video/video_wnd_window.cpp).
  static constexpr COLORREF kFocusColour = 0xF36200;   // RGB(0, 98, 243)
  static constexpr COLORREF kNoticeColour = 0x00F0FF;  // RGB(255, 240, 0)
  enum TimerId : UINT_PTR { kPulseTimer = 1, kPulseStopTimer = 2, kSnapshotTimer = 3, kAnimationTimer = 4, kBlinkTimer = 5 };
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ShowFocusFrame(int on);
  bool IsFloating() const { return floating_; }
  void SetFloating(bool on) { floating_ = on; }
  bool HasFocus() const { return hasFocus_; }
  BYTE GetFadeValue() const { return fade_; }
  UINT_PTR GetTimer(TimerId id) const { return timers_[id]; }
  // The picture (video/video_wnd_picture.cpp).
  void UpdateVideoRect();
  BOOL ApplyAspectMode(int mode);
  void Activate();
  void SetActivityFlag(const int* kind, const int* on);
  // Throws std::out_of_range for a position of 11 or more.
  bool TestActivityFlag(const int* position) const;
  BOOL SetMute(int mute);
  BOOL GetMute(int* mute);
  void SetAudioOnly(bool on) { audioOnly_ = on; }
  const RECT& GetVideoRect() const { return videoRect_; }
  // The play list (video/video_wnd_playlist.cpp): the files and the one that plays, the
  // recording they belong to (owned) and its catalogue.
  void SetPlayList(std::vector<CString> files, int index);
  void SetRecording(CRecProgInfo* record, const CString& catalogue);
  // Takes entry `index` (and the recording's file beside it) out of the list; the shuffle order
  // drawn so far loses it too, so the next step plays what followed it in either order.
  void RemovePlayListEntry(int index);
  const std::vector<int>& GetShuffleOrder() const { return shuffleOrder_; }
  int GetShufflePosition() const { return shufflePosition_; }
  void PlayNextFile();
  void PlayPreviousFile();
  void BuildShuffleOrder();
  // Writes the recording record back over the same recording in the catalogue.
  bool UpdateCatalogueEntry();
  // The mark and logo overlays (video/video_wnd_overlays.cpp). The mark's bitmap stays the
  // caller's: a show answers the bitmap it replaced, a hide the one it showed.
  CBitmap* ShowMarkOsd(bool show, CBitmap* bitmap, bool blink);
  void ShowLogoOsd(bool show);
  COsdWnd* GetMarkWnd() const { return markWnd_; }
  COsdWnd* GetLogoWnd() const { return logoWnd_; }
  // The snapshot series (video/video_wnd_snapshot.cpp): one picture now, the rest on timer 3 at
  // the stored interval; each saved in the stored format and folder.
  void TakeSnapshots();
  bool SaveSnapshot();
  int GetSnapshotsRemaining() const { return snapshotsRemaining_; }
  std::vector<CString> playList;
  int playIndex = 0;
  CRecProgInfo* recording = nullptr;
  CString cataloguePath;
  int hideHdVideo = 0;
  int parentalBlocked = 0;  // the picture is replaced by the notice
  int parentalBypass = 0;   // the picture shows even under the notice
  CString blockNotice;
  int multiChannelLocked = 0;
  int multiChannelReleased = 0;
  int notCurrent = 0;
  // Multi-view placed this window before its card's graph starts: the busy picture stands in.
  int multiViewStartPending = 0;
  COLORREF frameColour = 0;
  int overDvdButton = 0;  // the mouse is over a DVD menu button

  // Video sources
  // The picture inside the video rectangle by the aspect mode (0 and 3 full, 1 4:3, 2 16:9).
  static RECT AspectRect(int width, int height, int mode);
  int GetInputIndex() const { return inputIndex_; }
  void SetInputIndex(int index) { inputIndex_ = index; }
  void SetDeviceNumber(int device) { deviceNumber_ = device; }
  int currentUid = 0;
  int previousUid = 0;
  KORVAN::PROGRAM::ProgramInfos* programList = nullptr;  // the collector's; not owned
  int listHasPrograms = 0;
  CVideoWnd* pipWindow = nullptr;  // in the frame's vector, which deletes it
  CString dvdPath;
  IDvdControl2* dvdControl = nullptr;
  IDvdInfo2* dvdInfo = nullptr;
  int trickForward = 1;
  double playRate = 1.0;
  int subtitlesShown = 0;
  int retuneAfterRecording = 0;
  int audioModeToRestore = 0;
  // The DVD interfaces released and cleared.
  void ReleaseDvd();

 private:
  int inputIndex_ = 0;
  CVylControl* control_;
  IPageFrame* frame_;
  int deviceNumber_;
  int state_ = 1;
  int inputSource_ = 0;
  bool audioOnly_ = false;
  bool writeInputToKey_ = false;
  int comboSwitch_ = 0;
  int subProgramSlot_ = -1;
  RECT storedRect_{};
  // Video window painting
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void DrainGraphEvents();
  // Message 1561: the device's new record file joins its recording record's file list.
  void AddRecordFile();
  // A DVD menu button under the mouse is selected and marked with the hand.
  void TrackDvdButton(POINT point);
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
  bool floating_ = false;
  RECT videoRect_{};
  std::bitset<11> activity_;
  bool hasFocus_ = false;
  UINT_PTR timers_[6] = {};
  BYTE fade_ = 255;
  int animationCurrent_ = -1;  // positions in the shared animation list; -1 none
  int animationNext_ = -1;
  std::vector<int> shuffleOrder_;
  int shufflePosition_ = -1;
  POINT dragAnchor_{};
  // Where an overlay of `design` goes: client coordinates, or the screen on the layered road.
  RECT OverlayRect(const RECT& design, bool screen) const;
  void PlaceOverlays();
  void BlinkTick();
  // The mark moved onto the renderer window that shows the picture now (made again when it went
  // with an old one); false when there is no mark window.
  bool KeepMarkOnPicture();
  // The colour key and parent of a new overlay window.
  COLORREF OverlayKey() const;
  CWnd* OverlayParent();
  // Creates `window` for `item` on the road; false when it could not be made.
  bool CreateOverlay(COsdWnd* window, const RECT& design, const char16_t* name, bool layered, DWORD childStyle);
  void DeleteLogo();
  int snapshotsRemaining_ = 0;
  void SnapshotTick();
  COsdWnd* markWnd_ = nullptr;
  CMarkOsd* markItem_ = nullptr;
  COsdWnd* logoWnd_ = nullptr;
  CLogoOsd* logoItem_ = nullptr;
  int logoRendererIndex_ = -1;
  int logoRendererDevice_ = -1;  // the device the logo was handed to, which takes it back
  ParentalWindowState parental_;  // Parental control
 public:
  // Events: the multi-channel preview's services (one array the device's windows share, so a
  // refresh never leaves a window reading a freed one), the selected entry, the slot, the combo
  // switch.
  std::shared_ptr<const std::vector<SubProgramInfo>> subPrograms;
  int selectedSubProgram = 0;
  void SetSubProgramSlot(int slot) { subProgramSlot_ = slot; }
  void SetComboSwitch(int on) { comboSwitch_ = on; }
};
