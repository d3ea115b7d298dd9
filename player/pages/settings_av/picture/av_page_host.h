// What the picture and capture settings pages ask of the main window beyond ISettingsHost,
// IChannelHost and IPageFrame: whether the machine has capture cards only, and the current
// window's source selected again and previewed, so a changed country or standard is taken up at
// once. The main window implements it; a page without it re-tunes nothing and counts the machine
// as not capture-only.
#pragma once

#include "platform/win32/types.h"

class CVylPage;

class IAvPageHost {
 public:
  virtual ~IAvPageHost() = default;

  virtual bool IsCaptureOnlyMachine() = 0;
  // The current window's source selected again on its device (list and channel read anew from
  // the device key) and its preview started at `rect` (device pixels); false without a window.
  virtual bool ReselectSourceAndPreview(const RECT& rect) = 0;
};

// The host of the page's frame; null when the frame offers none.
IAvPageHost* AvPageHostOf(const CVylPage& page);
