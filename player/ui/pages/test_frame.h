// The headless test frame: a main window that hands its messages to the linker's active page,
// with records standing in for the program's video windows and function bar. The page tests and
// tools/pagewalk run pages on it; the program's own main window implements IPageFrame later.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/routing/recording_player.h"

class CPageLinker;

// The main window of the test frame.
class CPageHostWnd : public CWnd {
 public:
  void SetLinker(CPageLinker* linker) { linker_ = linker; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int wizardEndedMessages = 0;
  // Called at each idle turn of a popup menu's loop with the menu window; null ends the menu.
  std::function<void(HWND)> onMenuIdle;

 private:
  CPageLinker* linker_ = nullptr;
};

// A video window of the frame: a plain child window that takes the focus.
struct TestVideoWindow {
  std::unique_ptr<CWnd> wnd;
  int state = 1;
  bool audioOnly = false;
};

class CTestFrame : public IPageFrame {
 public:
  // The window covers (0, 0, width, height) of the screen.
  CTestFrame(CResHolder* holder, int width, int height);
  ~CTestFrame() override;

  CPageHostWnd& Host() { return host_; }
  void SetLinker(CPageLinker* linker) { host_.SetLinker(linker); }
  // Adds a video window (before the pages' controls, so it is the main window's first child).
  CWnd* AddVideoWindow(int state, bool audioOnly = false);
  void SetState(int state);
  void KeepVideoWindows(size_t count) {
    if (videos_.size() > count) videos_.resize(count);
  }

  CWnd* GetMainWnd() override { return &host_; }
  CResHolder* GetResHolder() override { return holder_; }
  int GetCurrentLanguage() override { return language; }
  int GetAspectIndex() override { return aspectIndex; }
  bool IsCjkLanguage() override { return language == 1028 || language == 2052; }
  bool IsWindowMaximized() override { return false; }
  int GetCurrentState() override;
  CWnd* GetCurrentVideoWnd() override;
  CString GetCurrentDeviceName() override { return deviceName; }
  int GetVideoWindowCount() override { return static_cast<int>(videos_.size()); }
  int GetCurrentWindowIndex() override { return videos_.empty() ? -1 : 0; }
  bool IsVideoWndFocused() override;
  bool IsAudioOnly() override { return !videos_.empty() && videos_[0].audioOnly; }
  bool IsMultiView() override { return multiView; }
  bool IsOsdWindowNeeded(int) override { return osdWindowNeeded; }
  void MoveCurrentVideoWindow(const RECT& deviceRect) override;
  bool GetRecordStartTime(int64_t& seconds) override;
  // The test frame has no renderer that draws OSD items.
  bool IsOSDAvailable() override { return false; }
  bool IsModalBoxOpen() override { return modalBoxOpen; }
  CMessageBox* GetOpenMessageBox() override { return openMessageBox; }
  void SelectActiveDevice() override { ++selectActiveDeviceCalls; }
  BOOL GetBarFade() override { return barFade; }
  void SetBarFade(BOOL fade) override { barFade = fade; }
  int GetToolButtonState(int controlId) override;
  void SetToolButtonState(int controlId, int state) override { toolButtons[controlId] = state; }
  void OnHelpCommand() override { ++helpCommands; }
  CWnd* GetFunctionBarWnd() override { return functionBar; }
  CWnd* GetTitleBarWnd() override { return titleBar; }

  int language = 1033;
  int aspectIndex = 0;
  CString deviceName;
  bool modalBoxOpen = false;
  CMessageBox* openMessageBox = nullptr;
  int64_t recordStart = -1;  // seconds since 1970; -1: no record parameter
  BOOL barFade = 1;
  int selectActiveDeviceCalls = 0;
  int helpCommands = 0;
  bool multiView = false;
  std::map<int, int> toolButtons;
  CWnd* functionBar = nullptr;
  CWnd* titleBar = nullptr;
  std::vector<RECT> videoMoves;
  std::vector<std::pair<int, RECT>> windowMoves;  // MoveVideoWindow's, by window index

  // The player side: scripted answers and a log of the page's requests.
  IPagePlayer* GetPlayer() override { return &player; }
  CRecordingPlayer player;

  // --- On-screen displays and popup menus: what a test sets and what the page did ---
  IPageDevice* GetPageDevice() override { return device; }
  IOsdRenderer* GetOsdRenderer() override { return osdRenderer; }
  IOsdRenderer* osdRenderer = nullptr;
  int GetCurrentDeviceIndex() override { return device != nullptr ? deviceIndex : -1; }
  CVylConfigure* GetConfigure() override { return configure; }
  int GetCurrentSourceType() override { return sourceType; }
  int GetCurrentSourceIndex() override { return sourceIndex; }
  bool GetCurrentChannelText(CString& channel, CString& program) override;
  bool ApplyChannelNumberEntry() override;
  int ApplySleepTimeEntry() override;
  int SetSleepMinutes(int minutes) override;
  int GetAspectMode() override { return aspectMode; }
  int SetAspectMode(int mode) override { return aspectMode = mode; }
  bool GetAudioChannel(int& value) override;
  bool RecallLastChannel() override;
  void StopCurrentState() override { calls.push_back("StopCurrentState"); }
  bool IsRadioMode() override { return radioMode; }
  void ActivateVideoWindow(int index) override { calls.push_back("ActivateVideoWindow " + std::to_string(index)); }
  // Only the current window's state is set by a test; the others are blank.
  int GetWindowState(int index) override { return index == GetCurrentWindowIndex() ? GetCurrentState() : 1; }
  void MoveVideoWindow(int index, const RECT& deviceRect) override { windowMoves.emplace_back(index, deviceRect); }
  int ChangeInputSource(const RECT& rect, int type, int index, bool audioOnly) override;
  void ClearCaptionFlag() override { calls.push_back("ClearCaptionFlag"); }
  bool IsCurrentIdentCode(int code) override { return code == identCode; }
  bool IsCamReady() override { return camReady; }
  bool HasCamSlot1() override { return camSlot1; }
  bool HasCamSlot2() override { return camSlot2; }
  int GetCamSlot1Device() override { return camSlot1Device; }
  int GetCamSlot2Device() override { return camSlot2Device; }
  bool IsParentalBlocked() override { return parentalBlocked; }
  bool IsParentalUnlocked() override { return parentalUnlocked; }
  void SetParentalUnlocked() override { parentalUnlocked = true; }
  void CheckParentalControl(int index) override { calls.push_back("CheckParentalControl " + std::to_string(index)); }
  int ShowMessageBox(const CString& text, const CString& caption, int type, bool input) override;
  CString GetTypedPassword() override { return typedPassword; }
  void SetTopmost(bool on) override { calls.push_back(on ? "SetTopmost 1" : "SetTopmost 0"); }
  IDvdControl2* GetDvdControl() override { return dvdControl; }
  IDvdInfo2* GetDvdInfo() override { return dvdInfo; }
  void SetDvdRate(double rate, bool forward) override;
  // The plain test frame hosts no scan or wizard pages: their fixtures' frames answer with themselves.
  IScanHost* GetScanHost() override { return nullptr; }
  IWizardHost* GetWizardHost() override { return nullptr; }
  // Nor any other page area's host: each fixture's frame answers the hosts it implements.
  ISettingsMenuHost* GetSettingsMenuHost() override { return nullptr; }
  ISettingsHost* GetSettingsHost() override { return nullptr; }
  IChannelHost* GetChannelHost() override { return nullptr; }
  IMediaHost* GetMediaHost() override { return nullptr; }
  IPictureHost* GetPictureHost() override { return nullptr; }
  IMusicHost* GetMusicHost() override { return nullptr; }
  IVideoHost* GetVideoHost() override { return nullptr; }
  IRadioHost* GetRadioHost() override { return nullptr; }
  IRadioRdsHost* GetRadioRdsHost() override { return nullptr; }
  IDishHost* GetDishHost() override { return nullptr; }
  ITvHost* GetTvHost() override { return nullptr; }
  IGuideHost* GetGuideHost() override { return nullptr; }
  IAvPageHost* GetAvPageHost() override { return nullptr; }
  // Makes the first video window a preview of another state and audio mark.
  void SetAudioOnly(bool on);

  // Told where the current video window went (a device's renderer follows it).
  std::function<void(const RECT&)> onVideoMoved;
  // Each OSD item in a layered window of its own over the screen.
  bool osdWindowNeeded = false;
  IPageDevice* device = nullptr;
  int deviceIndex = 0;
  CVylConfigure* configure = nullptr;
  int sourceType = 0;
  int sourceIndex = 0;
  bool channelKnown = false;
  CString channelText;
  CString programText;
  bool channelEntryWaiting = false;
  int sleepEntry = 0;
  int sleepMinutes = 0;
  int aspectMode = 0;
  bool audioChannelKnown = false;
  int audioChannel = 0;
  bool radioMode = false;
  int identCode = 0;
  bool camReady = false, camSlot1 = false, camSlot2 = false;
  int camSlot1Device = -1, camSlot2Device = -1;
  bool parentalBlocked = false;
  bool parentalUnlocked = false;
  // Each message box takes the next answer and typed password; an empty queue answers 2.
  std::deque<std::pair<int, CString>> messageBoxAnswers;
  int messageBoxes = 0;
  std::vector<std::u16string> messageTexts;  // "text|caption|type" of each message box
  CString typedPassword;
  IDvdControl2* dvdControl = nullptr;
  IDvdInfo2* dvdInfo = nullptr;
  // What the page asked of the frame, in order.
  std::vector<std::string> calls;

 private:
  CResHolder* holder_;
  CPageHostWnd host_;
  std::vector<TestVideoWindow> videos_;
};
