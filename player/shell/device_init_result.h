// What the device thread decides, handed to the user-interface thread in one posted record:
// only that thread touches the video-window vector and the frame's flags.
#pragma once

#include <vector>

// A video window the set-up asks for: inserted at `position` for device `device`.
struct PlannedVideoWindow {
  int position;
  int device;
  bool writeInputToKey;
};

struct DeviceInitResult {
  enum class Stage { kDevices, kPostInitialize };
  Stage stage = Stage::kDevices;
  // kDevices: the device layer came up; the windows, current index, capture-only flag, mute.
  bool loaded = false;
  std::vector<PlannedVideoWindow> windows;
  int currentIndex = -1;
  int onlyCaptureDevice = -1;  // -1: as read from the configuration
  int mainMute = 0;
  // kPostInitialize.
  bool camMode = false;
  bool deviceChanged = false;
};
