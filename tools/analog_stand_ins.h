// Private to the tools and benchmarks: what a process needs before it drives the analog graph
// object on the virtual card without the maker's components.
#pragma once

#include <cstdio>

#include "graph/analog/catvctrl.h"
#include "graph/core/graph_server.h"
#include "interfaces/tessera.h"
#include "outside/analogdevice/analog_device_control.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"

// The card model the tools' identification reports (--card-id), and that identification.
inline int g_standInCardId = 0;
inline int StandInCardIdentity(const char*, const char*, int* cardModelId, GUID* deviceApiClass) {
  *cardModelId = g_standInCardId;
  *deviceApiClass = CLSID_DefaultDeviceAPI;
  return 1;
}

// Registers the maker's filters, the stock and renderer classes, the analog classes and the
// analog device control as the card's device-API object, and installs `identify`.
inline void RegisterAnalogStandIns(CardIdentification identify) {
  RegisterMakerFilters();
  RegisterStockClassObjects();
  RegisterRendererClasses();
  RegisterAnalogClassObjects();
  auto* factory = new ComClassFactory<CAnalogDeviceControl>();
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_DefaultDeviceAPI, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER, 0,
                        &cookie);
  factory->Release();
  SetCardIdentification(identify);
}

// The analog object as the player gets it, from the library's class factory; empty (and said on
// stderr) when the library makes none.
inline ComPtr<ISubAnalogGraph4> CreateAnalogGraphFromLibrary() {
  ComPtr<IClassFactory> classFactory;
  ComPtr<ISubAnalogGraph4> graph;
  if (FAILED(GraphServerGetClassObject(CLSID_Q410Graph, IID_IClassFactory, reinterpret_cast<void**>(&classFactory))) ||
      FAILED(classFactory->CreateInstance(nullptr, IID_ISubAnalogGraph2, reinterpret_cast<void**>(&graph)))) {
    std::fprintf(stderr, "atvctl: the graph library made no analog object\n");
    return nullptr;
  }
  return graph;
}

