// The headless test frame: a main window that hands its messages to the linker's active page,
// with records standing in for the program's video windows and function bar. The page tests and
// tools/pagewalk run pages on it; the program's own main window implements IPageFrame later.
#pragma once

#include <map>
#include <memory>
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
  void SetAudioOnly(bool audioOnly) {
    if (!videos_.empty()) videos_[0].audioOnly = audioOnly;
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
  bool IsOsdWindowNeeded(int) override { return false; }
  void MoveCurrentVideoWindow(const RECT& deviceRect) override;
  bool GetRecordStartTime(int64_t& seconds) override;
  // The test frame has no renderer that draws OSD items.
  bool IsOSDAvailable() override { return false; }
  bool IsModalBoxOpen() override { return modalBoxOpen; }
  void SelectActiveDevice() override { ++selectActiveDeviceCalls; }
  BOOL GetBarFade() override { return barFade; }
  void SetBarFade(BOOL fade) override { barFade = fade; }
  int GetToolButtonState(int controlId) override;
  void SetToolButtonState(int controlId, int state) override { toolButtons[controlId] = state; }
  void OnHelpCommand() override { ++helpCommands; }

  int language = 1033;
  int aspectIndex = 0;
  CString deviceName;
  bool modalBoxOpen = false;
  int64_t recordStart = -1;  // seconds since 1970; -1: no record parameter
  BOOL barFade = 1;
  int selectActiveDeviceCalls = 0;
  int helpCommands = 0;
  bool multiView = false;
  std::map<int, int> toolButtons;
  std::vector<RECT> videoMoves;

  // The player side: scripted answers and a log of the page's requests.
  IPagePlayer* GetPlayer() override { return &player; }
  CRecordingPlayer player;

 private:
  CResHolder* holder_;
  CPageHostWnd host_;
  std::vector<TestVideoWindow> videos_;
};
