// The device nodes Raw Input reads: hidraw nodes (reports and their descriptor) and evdev nodes
// (key events). The seam tests replace, so no test reads the host's devices.
#pragma once

#include "platform/win32/export.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

CORVEXA_EXPORT_BEGIN

struct InputKeyEvent {
  WORD code;   // evdev key code (KEY_*)
  INT value;   // 0 release, 1 press, 2 auto-repeat
};

class InputNodes {
 public:
  virtual ~InputNodes() = default;
  virtual int Open(const std::string& node) = 0;  // -1 when it cannot be read
  virtual void Close(int fd) = 0;
  // Waits up to timeoutMs for any of fds to be readable (or gone); the ready ones.
  virtual std::vector<int> WaitReadable(const std::vector<int>& fds, int timeoutMs) = 0;
  // hidraw: the report descriptor (HIDIOCGRDESC), and one report (empty: nothing yet; nullopt:
  // the device is gone or failed).
  virtual std::optional<std::vector<BYTE>> HidDescriptor(int fd) = 0;
  virtual std::optional<std::vector<BYTE>> ReadReport(int fd) = 0;
  // evdev: the key codes the device has (nullopt when it is no evdev node), and the key events
  // read now (nullopt: gone or failed).
  virtual std::optional<std::vector<WORD>> KeyCodes(int fd) = 0;
  virtual std::optional<std::vector<InputKeyEvent>> ReadKeys(int fd) = 0;
};

// The installed nodes (a fake in tests), else the system's.
InputNodes& SystemInputNodes();
// Installs nodes for the process until called again with null; not owned.
void InstallInputNodes(InputNodes* nodes);

CORVEXA_EXPORT_END
