// What a page asks of the main window it lives on: its window (client area, device context,
// timers, focus, the controls' parent), its resource holder, the video windows it shows beside
// the page, the bars, and a few flags. Pages see the main window only through this, so the page
// framework never includes the program's shell; the program implements it, and so does the
// headless test frame.
#pragma once

#include <cstdint>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CWnd;
class CResHolder;
class CMessageBox;
class IPagePlayer;
class CVylConfigure;
struct IDvdControl2;
class IOsdRenderer;
struct IDvdInfo2;
class IPageDevice;
class IScanHost;
class IWizardHost;
class ISettingsMenuHost;
class ISettingsHost;
class IChannelHost;
class IMediaHost;
class IPictureHost;
class IMusicHost;
class IVideoHost;
class IRadioHost;
class IRadioRdsHost;
class IDishHost;
class ITvHost;
class IGuideHost;
class IAvPageHost;

class IPageFrame {
 public:
  virtual ~IPageFrame() = default;

  // The main window: pages draw on its client area, create their controls as its children and
  // set their timers on it. Null before it is created.
  virtual CWnd* GetMainWnd() = 0;
  // May be null (the holder could not be made).
  virtual CResHolder* GetResHolder() = 0;
  // The configuration's user-interface language (1025 Arabic, 1049 Russian ...).
  virtual int GetCurrentLanguage() = 0;
  // 0 5:4, 1 4:3, 2 16:9, 3 16:10.
  virtual int GetAspectIndex() = 0;
  virtual bool IsCjkLanguage() = 0;
  virtual bool IsWindowMaximized() = 0;

  // Video windows: state of the current one (1 blank, 2 preview, 3 record, 4 time-shift,
  // 5 playback, ...; 1 when there is none).
  virtual int GetCurrentState() = 0;
  virtual CWnd* GetCurrentVideoWnd() = 0;
  // The current device's display name (its configuration subkey); empty without a device.
  virtual CString GetCurrentDeviceName() = 0;
  virtual int GetVideoWindowCount() = 0;
  virtual int GetCurrentWindowIndex() = 0;
  virtual bool IsVideoWndFocused() = 0;
  virtual bool IsAudioOnly() = 0;
  virtual bool IsMultiView() = 0;
  virtual bool IsOsdWindowNeeded(int windowIndex) = 0;
  virtual void MoveCurrentVideoWindow(const RECT& deviceRect) = 0;
  // Start of the current window's recording (seconds since 1970); false without a record.
  virtual bool GetRecordStartTime(int64_t& seconds) = 0;
  // Whether the device's renderer can draw OSD items itself.
  virtual bool IsOSDAvailable() = 0;

  // While the message box or the CAM menu box is open.
  virtual bool IsModalBoxOpen() = 0;
  // The message box the window shows now, or null.
  virtual CMessageBox* GetOpenMessageBox() = 0;
  // Makes the device of the stored active-device id current again (end of a wizard).
  virtual void SelectActiveDevice() = 0;
  // The bars' fade switch: 1 fades them out when they hide, 0 removes them at once.
  virtual BOOL GetBarFade() = 0;
  virtual void SetBarFade(BOOL fade) = 0;
  // Function-bar button state bits (1 shown, 2 enabled); 0 for an id the bar does not hold.
  virtual int GetToolButtonState(int controlId) = 0;
  virtual void SetToolButtonState(int controlId, int state) = 0;
  // The bar windows: the function bar (null while it is hidden) and the title bar (null when
  // there is none).
  virtual CWnd* GetFunctionBarWnd() = 0;
  virtual CWnd* GetTitleBarWnd() = 0;
  // The help command (3002).
  virtual void OnHelpCommand() = 0;

  // Commands, status and messages: the main window's player side (routing/page_player.h); null
  // leaves the page's player commands without effect.
  virtual IPagePlayer* GetPlayer() = 0;

  // --- What the on-screen displays and popup menus ask ---
  // Every frame answers each one itself: a frame without the part says so in its own answer.
  // The current device and its operations; null without a device layer.
  virtual IPageDevice* GetPageDevice() = 0;
  // The renderer that takes OSD items on the renderer road; null where items cannot go there.
  virtual IOsdRenderer* GetOsdRenderer() = 0;
  // -1 without a device.
  virtual int GetCurrentDeviceIndex() = 0;
  virtual CVylConfigure* GetConfigure() = 0;
  // Input source type of the current video window (1 analog TV ... 13 D-Sub); 0 without one.
  virtual int GetCurrentSourceType() = 0;
  // Its place among the device's sources of that type.
  virtual int GetCurrentSourceIndex() = 0;
  // The state of video window `index` (as GetCurrentState); 1 for an index without a window.
  virtual int GetWindowState(int index) = 0;
  // False when there is no channel to tell.
  virtual bool GetCurrentChannelText(CString& channel, CString& program) = 0;
  virtual bool ApplyChannelNumberEntry() = 0;
  virtual int ApplySleepTimeEntry() = 0;
  // Applies 30, 60, 90, 120 or 0 minutes; the minutes applied.
  virtual int SetSleepMinutes(int minutes) = 0;
  virtual int GetAspectMode() = 0;
  virtual int SetAspectMode(int mode) = 0;
  // 0 stereo, -1 left, 1 right (-2 in playback); false when it cannot be read.
  virtual bool GetAudioChannel(int& value) = 0;
  virtual bool RecallLastChannel() = 0;
  virtual void StopCurrentState() = 0;
  virtual bool IsRadioMode() = 0;
  virtual void MoveVideoWindow(int index, const RECT& deviceRect) = 0;
  virtual void ActivateVideoWindow(int index) = 0;
  // 1 when the source changed.
  virtual int ChangeInputSource(const RECT& rect, int type, int index, bool audioOnly) = 0;
  // Clears the current video window's caption flag (the one a restarted picture takes the
  // captions back by).
  virtual void ClearCaptionFlag() = 0;
  virtual bool IsCurrentIdentCode(int code) = 0;
  // The CAM: its start-up ended; the card's two slots set up, and the device serving each
  // (-1 when none).
  virtual bool IsCamReady() = 0;
  virtual bool HasCamSlot1() = 0;
  virtual bool HasCamSlot2() = 0;
  virtual int GetCamSlot1Device() = 0;
  virtual int GetCamSlot2Device() = 0;
  // Parental control: the current window's picture blocked, the main window's unlock.
  virtual bool IsParentalBlocked() = 0;
  virtual bool IsParentalUnlocked() = 0;
  virtual void SetParentalUnlocked() = 0;
  virtual void CheckParentalControl(int index) = 0;
  // The skinned message box; `input` adds the password field. The pressed button's id.
  virtual int ShowMessageBox(const CString& text, const CString& caption, int type, bool input) = 0;
  virtual CString GetTypedPassword() = 0;
  // Puts the main window above every other window, or back among them.
  virtual void SetTopmost(bool on) = 0;
  // The DVD navigator of the current window (null outside DVD playback) and its play rate.
  virtual IDvdControl2* GetDvdControl() = 0;
  virtual IDvdInfo2* GetDvdInfo() = 0;
  virtual void SetDvdRate(double rate, bool forward) = 0;

  // --- The page areas' hosts: the frame itself where it hosts them, null where it does not ---
  // The program's window answers each with its own part; a frame without a part answers null.
  virtual IScanHost* GetScanHost() = 0;
  virtual IWizardHost* GetWizardHost() = 0;
  virtual ISettingsMenuHost* GetSettingsMenuHost() = 0;
  virtual ISettingsHost* GetSettingsHost() = 0;
  virtual IChannelHost* GetChannelHost() = 0;
  virtual IMediaHost* GetMediaHost() = 0;
  virtual IPictureHost* GetPictureHost() = 0;
  virtual IMusicHost* GetMusicHost() = 0;
  virtual IVideoHost* GetVideoHost() = 0;
  // Null: the radio pages fall back to the page player's control layer (RadioHostOf, RadioRdsOf).
  virtual IRadioHost* GetRadioHost() = 0;
  virtual IRadioRdsHost* GetRadioRdsHost() = 0;
  virtual IDishHost* GetDishHost() = 0;
  virtual ITvHost* GetTvHost() = 0;
  virtual IGuideHost* GetGuideHost() = 0;
  virtual IAvPageHost* GetAvPageHost() = 0;
};

// The message the main window gets when a wizard ends (wParam 0, lParam 1).
inline constexpr UINT kWizardEndedMessage = 1571;
