// Private to the tools and benchmarks: what a process needs before it drives the analog graph
// object on the virtual card without the maker's components.
#pragma once

#include "graph/analog/catvctrl.h"
#include "outside/analogdevice/analog_device_control.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"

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
