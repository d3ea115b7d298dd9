// The player's application object: one running player per machine (a named mutex, the running
// window raised), logging, the status server told of start and end, the main window made and
// initialised, the command-line switches, and at exit the tear-down and a requested restart.
#pragma once

#include <memory>
#include <string>

#include "platform/user/user_types.h"
#include "player/base/log_tracker.h"

class CMainFrame;
class PageFactory;

class CZelkVylApp {
 public:
  static constexpr const char16_t* kMutexName = u"Global\\ZelkMutexToProtectSingleInstance";

  CZelkVylApp() = default;
  ~CZelkVylApp();
  CZelkVylApp(const CZelkVylApp&) = delete;
  CZelkVylApp& operator=(const CZelkVylApp&) = delete;

  // Level and error-file path from the registry's LOG key; installs the debugger-output sink.
  void InitLogging();
  KORVAN::LOG::NamedLogger* RootLogger() const { return rootLogger_; }

  // The start-up with the text after the program name and the show command (SW_SHOWNORMAL ...).
  // FALSE ends the process (ExitInstance still runs). `factory`: the pages (null: the table's).
  BOOL InitInstance(const std::u16string& commandLine, int showCommand, const PageFactory* factory = nullptr);
  // Tear-down; a requested restart starts the program again with "//restart".
  int ExitInstance();
  // 0 the one instance, 1 another's window was raised (this one ends), 2 the mutex was there but
  // no window of it.
  int GetInstanceState() const { return instanceState_; }
  void WaitForRestartMutex();
  // Start (true) or end (false) to the outside status server, on a worker so a missing or hung
  // server never holds up the player; the end waits for the start call, bounded.
  void NotifyStatusServer(bool starting);
  BOOL ForceForegroundWindow(HWND hwnd);
  CMainFrame* GetMainFrame() const { return mainFrame_; }
  // The page command the switches gave (0 none), for the caller to see.
  int GetSwitchCommand() const { return switchCommand_; }

 private:
  KORVAN::LOG::NamedLogger* rootLogger_ = nullptr;
  CMainFrame* mainFrame_ = nullptr;
  HANDLE mutex_ = nullptr;
  int instanceState_ = 0;
  int switchCommand_ = 0;
  bool statusStarted_ = false;
};

// The process's log tracker, made on first use; DeleteInfoTracker destroys it.
KORVAN::LOG::InfoTracker* GetInfoTracker();
void DeleteInfoTracker();

// The user folder: "UserPath" of the player's key, else the documents folder (made when missing).
std::u16string ReadUserFolder();

// Formats at most 260 characters and sends the line to the debugger output.
void DebugTrace(int ignored, const char16_t* format, ...);
