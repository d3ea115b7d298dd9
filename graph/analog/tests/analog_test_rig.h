// The analog graph object's test rig: the virtual analog card's four filters, a device-API object
// over them that records its calls, and a card identification the test scripts. The device-API
// object and the process set-up are compiled once, in analog_test_rig.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "graph/analog/catvctrl.h"
#include "interfaces/tessera.h"
#include "outside/analogdevice/analog_device_control.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"

// What the device-API object was asked, in order.
struct DeviceCalls {
  std::mutex lock;
  std::vector<std::string> calls;
  HRESULT hwInitResult = S_OK;
  bool answerControl = true;
  bool answerScan = true;
  bool answerExtensions = true;  // the extension, volume and sensitivity interfaces
  LONG powerSaving = 0;
  LONG sensitivity = 0;
  // Appended to each call as it is written down (the graph's state at that moment, say).
  std::function<std::string()> note;
  void Add(std::string call) {
    if (note) call += note();
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(calls, {});
  }
};
inline DeviceCalls& Device() {
  static DeviceCalls device;
  return device;
}

// The card identification the tests script.
struct Identification {
  int known = 1;
  int cardModelId = 0;
};
inline Identification& Card() {
  static Identification card;
  return card;
}
inline int ScriptedIdentification(const char*, const char*, int* cardModelId, GUID* deviceApiClass) {
  if (!Card().known) return 0;
  *cardModelId = Card().cardModelId;
  *deviceApiClass = CLSID_DefaultDeviceAPI;
  return 1;
}

// The tests' card comes without the optional picture filters, so the chains they expect are the
// plain ones. The sound path has the real Wave Effect, as the player's has. A test that scripts
// more puts this back with ResetMakerScript and a second call.
inline void ScriptOptionalFiltersAbsent() {
  for (const CLSID& optional : {CLSID_CorvexaVideoEnhancement, CLSID_CorvexaPlugIn})
    ScriptMakerCreation(optional, REGDB_E_CLASSNOTREG);
}

// A fresh trace and script, the plain chains scripted again.
inline void ResetMakerScriptForAnalogTests() {
  ClearMakerTrace();
  ResetMakerScript();
  ScriptOptionalFiltersAbsent();
}

// One process-wide set-up: scratch home, headless windows, the classes the graph creates.
void SetUpAnalogProcess();

// Each test starts from a plain card: identified, its device-API object answering every interface.
inline void SetUpAnalogTest() {
  SetUpAnalogProcess();
  Card() = Identification{};
  Device().hwInitResult = S_OK;
  Device().answerControl = true;
  Device().answerScan = true;
  Device().answerExtensions = true;
}

// The virtual card's filters, unpaced so a preview streams at once.
struct CardFilters {
  CardFilters() {
    AnalogCard description = BuiltInAnalogCard();
    description.paced = false;
    card = std::make_shared<VirtualAnalogCard>(description);
    filters = CreateAnalogCardFilters(card);
  }
  std::shared_ptr<VirtualAnalogCard> card;
  AnalogCardFilters filters;
};

// A PAL-B card's filters, unpaced.
inline AnalogCardFilters PalCardFilters() {
  AnalogCard description = BuiltInAnalogCard();
  description.paced = false;
  description.standard = AnalogStandardFromName("PAL-B").value_or(description.standard);
  return CreateAnalogCardFilters(std::make_shared<VirtualAnalogCard>(description));
}

// A graph object made as the class factory makes it (one reference).
inline ComPtr<CATVCtrl> MakeAnalogObject() {
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  return object;
}

// The stock record classes (WAV Dest, file writer) and compressors (the ACM Wrapper) the audio
// chains take.
void RegisterAudioChainClasses();

// A sound card in the audio-input list ("Line Card Audio", a virtual card's capture filter) and
// the classes its audio chains take; the sound card leaves the list with this object.
class ScopedLineCardAudio {
 public:
  ScopedLineCardAudio();
  ~ScopedLineCardAudio();
  ScopedLineCardAudio(const ScopedLineCardAudio&) = delete;
  ScopedLineCardAudio& operator=(const ScopedLineCardAudio&) = delete;

 private:
  DWORD cookie_ = 0;
};
