// Makes the BDA classes creatable in this process (network providers, the tuning-space
// container, tuning spaces, locators) and lists the cards in the BDA tuner and receiver
// categories of the system device enumerator.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/dshow/devices/device_enum.h"

// Once per process; later calls do nothing.
HRESULT RegisterBdaClassObjects();

// The cards the device enumerator lists: the virtual cards of the catalogue, then the Linux DVB
// adapters. Each entry's filter has a back end of its own.
std::vector<DeviceEntry> ListBdaDevices();

CORVEXA_EXPORT_END
