// Private to the tools and benchmarks: what a process needs before it drives the analog graph
// object on the virtual card without the maker's components.
#pragma once

#include "graph/analog/catvctrl.h"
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
