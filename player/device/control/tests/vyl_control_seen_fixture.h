// The wrapper's fixture on the real device classes over the virtual cards of the sample catalogue
// (vyl_control_seen_test.cpp, vyl_control_seen_tuners_test.cpp), compiled once in
// vyl_control_seen_fixture.cpp.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/encoders/recording_filters.h"
#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/udev/device_tree.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/device/control/usb_device_change.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"

namespace vyl_seen {

using namespace KORVAN::CONTROL;
namespace fs = std::filesystem;

// Retries `step` until it succeeds or `seconds` pass.
bool Eventually(const std::function<bool()>& step, int seconds = 15);

class VylSeen : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The device of that class name; -1 when none was loaded.
  INT DeviceOf(const std::u16string& className);
  bool Logged(const std::string& text);
  // The device's picture once one with content came, kept as <home>/<name>.png (and copied to
  // $CORVEXA_KEEP_PICTURES/ when set, for a look); its size, 0x0 when none came.
  std::pair<int, int> Picture(INT index, const std::string& name);
  // Whether a kept picture has colour (the tuner's bars) rather than only greys (the ramp of the
  // composite input, the checkerboard of the S-Video inputs).
  bool Coloured(const std::string& name);
  // The analog source as the main window selects it: the input, then the tuner on channel 4.
  bool SelectAnalog(INT index, INT type, INT number);

  fs::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  std::vector<std::string> lines_;
  std::mutex linesLock_;
  CVylControl vyl_;
};

}  // namespace vyl_seen
