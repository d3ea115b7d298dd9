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
  // The source the current window showed before the page stopped it (type, place among the
  // device's sources of that type, sound only) selected again on its device, its parameters,
  // list and channel read anew from the device key, and its preview started at `rect` (device
  // pixels); false without a window.
  struct ShownSource {
    int type = 0;
    int index = 1;
    bool audioOnly = false;
  };
  virtual bool ReselectSourceAndPreview(const ShownSource& source, const RECT& rect) = 0;
};

// The host of the page's frame; null when the frame offers none.
IAvPageHost* AvPageHostOf(const CVylPage& page);
