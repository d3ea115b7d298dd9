// The RDS operations of the current device the radio pages use. The main window's control layer
// answers them (through the wrapper the page's player hands out); a frame may answer them itself
// by implementing IRadioRdsHost.
#pragma once

#include "platform/user/user_types.h"
#include "platform/win32/types.h"

class CVylPage;

class IRadioRdsHost {
 public:
  virtual ~IRadioRdsHost() = default;
  virtual bool IsRdsSupported(int device) = 0;
  // `window` null and `message` 0 stop the notices.
  virtual bool SetNotifyRdsEvent(int device, HWND window, UINT message) = 0;
  virtual bool ActiveRds(int device, bool on) = 0;
};

// The frame's own host, else one over the wrapper of the page's player; null without either.
IRadioRdsHost* RadioRdsOf(const CVylPage& page);
// The device the radio pages use: the main window's current device; -1 without one.
int RadioDeviceOf(const CVylPage& page);
