// The player's application object. For now it holds the start-up of logging; the rest of the
// application (switches, single instance, main window) joins it with the shell.
#pragma once

#include <string>

#include "player/base/log_tracker.h"

class CZelkVylApp {
 public:
  CZelkVylApp() = default;
  ~CZelkVylApp();
  CZelkVylApp(const CZelkVylApp&) = delete;
  CZelkVylApp& operator=(const CZelkVylApp&) = delete;

  // Level and error-file path from the registry's LOG key; installs the debugger-output sink.
  void InitLogging();
  KORVAN::LOG::NamedLogger* RootLogger() const { return rootLogger_; }

 private:
  KORVAN::LOG::NamedLogger* rootLogger_ = nullptr;
};

// The user folder: "UserPath" of the player's key, else the documents folder (made when missing).
std::u16string ReadUserFolder();

// Formats at most 260 characters and sends the line to the debugger output.
void DebugTrace(int ignored, const char16_t* format, ...);
