// What every main-window test process sets up once: headless on a 1920x1080 screen, the staged
// skin, the graph library's models and the sample cards, the broker's stand-ins and the
// recording classes. The test target defines SKIN_APP_FOLDER, TESSERA_MODULE, TESSERA_MODELS
// and CORVEXA_SAMPLE_MUXES.
#pragma once

#include <cstdlib>
#include <string>

#include "outside/encoders/recording_filters.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/win32/debug.h"
#include "player/device/testing/broker_graph_rig.h"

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
