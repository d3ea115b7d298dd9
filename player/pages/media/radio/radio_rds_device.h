// The RDS operations of the current device the radio pages use. The frame answers them
// (IPageFrame::GetRadioRdsHost: the main window through its control layer); a frame that answers
// null leaves them to the wrapper over the page player's control layer.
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
