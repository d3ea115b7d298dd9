// What every main-window test process sets up once: headless on a 1920x1080 screen, the staged
// skin, the graph library's models and the sample cards, the broker's stand-ins and the
// recording classes. The test target defines SKIN_APP_FOLDER, TESSERA_MODULE, TESSERA_MODELS
// and CORVEXA_SAMPLE_MUXES.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "outside/encoders/recording_filters.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/eventually.h"
#include "platform/win32/debug.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/shell/main_frame.h"
#include "player/ui/pages/page_factory.h"

inline void SetUpFrameTestProcess() {
  setenv("CORVEXA_HEADLESS", "1", 1);
  setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
  setenv("CORVEXA_SCREEN", "1920x1080", 1);
  setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
  setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
  setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
  if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
  device_testing::RegisterBrokerStandIns();
  RegisterRecordClassObjects();
  RegisterCompressorClasses();
  RegisterRecordingFilters();
}

// The main window on `factory` made unattended (no first-run question), `beforeCreate` applied,
// its window created and initialised, and `pump` run until its devices are up and the start's
// first-run check is over (a test that then turns the flag off meets no question of the start).
inline ::testing::AssertionResult StartUnattendedFrame(std::unique_ptr<CMainFrame>* frame, PageFactory* factory,
                                                       const std::function<void()>& pump,
                                                       const std::function<void(CMainFrame&)>& beforeCreate = {}) {
  *frame = std::make_unique<CMainFrame>(factory, 0);
  (*frame)->SetUnattended(true);
  if (beforeCreate) beforeCreate(**frame);
  int show = SW_SHOWNORMAL;
  if ((*frame)->CreateMainWindow(&show, 0, CMainFrame::kStyle, nullptr) != 1) {
    return ::testing::AssertionFailure() << "the main window is not created";
  }
  if ((*frame)->Initialize() != 1) return ::testing::AssertionFailure() << "the main window does not initialise";
  const bool up = Eventually([&] {
    pump();
    return (*frame)->IsDeviceInitDone() && (*frame)->IsStartSettled();
  }, 60000);
  if (!up) return ::testing::AssertionFailure() << "the devices did not come up in 60 s";
  return ::testing::AssertionSuccess();
}
