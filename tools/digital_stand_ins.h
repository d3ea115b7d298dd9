// Private to the tools, tests and benchmarks: what a process needs before it drives the digital
// graph object on a virtual (or real) card without the maker's modules installed: the card's
// device-API object registered in-process and Tessera's identification called directly.
#pragma once

#include <cstring>

#include "graph/digital/cdtvctrl.h"
#include "interfaces/tessera.h"
#include "outside/deviceapi/device_api.h"
#include "outside/tessera/card_identification.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"

inline int IdentifyDigitalCard(const char* name, const char* path, int* cardId, GUID* deviceApiClass) {
  auto identity = IdentifyCard(name ? name : "", path ? path : "");
  if (!identity) return 0;
  if (cardId) *cardId = identity->code;
  if (deviceApiClass) std::memcpy(deviceApiClass, &identity->deviceApiClass, sizeof(GUID));
  return 1;
}

// Registers the digital device-API object (DiSEqC, signal, blind scan) as the default class, once
// per process. The first registration of a class wins.
inline void RegisterDigitalDeviceApi() {
  static const bool registered = [] {
    auto* factory = new ComClassFactory<CDeviceAPI>();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_DefaultDeviceAPI, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER, 0,
                          &cookie);
    factory->Release();
    return true;
  }();
  (void)registered;
}

// Registers the device-API object as the default class and installs the identification.
inline void RegisterDigitalStandIns() {
  RegisterDigitalDeviceApi();
  SetDtvCardIdentification(&IdentifyDigitalCard);
}
