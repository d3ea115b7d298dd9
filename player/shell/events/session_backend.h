// What the main window asks of the machine's power and login manager, and where the manager's
// events come back: suspend, hibernate, power-off and log-off requests, the keep-awake state as
// inhibitors, a shut-down block with its reason. The events (sleep, resume, lock, unlock, the
// session going and coming back, the end of the session) reach the window as messages.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/types.h"

class SessionBackend {
 public:
  virtual ~SessionBackend() = default;
  // The window the events are posted to; null stops them.
  virtual void Attach(HWND window) = 0;
  // Power requests; false when refused or nobody answers.
  virtual bool Suspend() = 0;
  virtual bool Hibernate() = 0;
  virtual bool PowerOff() = 0;
  virtual bool LogOff() = 0;
  // The execution state: ES_CONTINUOUS with ES_SYSTEM_REQUIRED holds off sleep, with
  // ES_DISPLAY_REQUIRED the idle blank; without ES_CONTINUOUS it only tells the manager the user
  // is still there.
  virtual void SetExecutionState(DWORD flags) = 0;
  // A shut-down waits while a block is held; `why` names the recordings.
  virtual bool BlockShutdown(const std::u16string& why) = 0;
  virtual void UnblockShutdown() = 0;
};

// The system's login manager over the system bus (logind); without one every request is logged
// once and does nothing.
std::shared_ptr<SessionBackend> MakeLogindBackend();
