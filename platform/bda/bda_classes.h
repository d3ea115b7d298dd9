// Makes the BDA classes creatable in this process (network providers, the tuning-space
// container, tuning spaces, locators) and lists the cards in the BDA tuner and receiver
// categories of the system device enumerator.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bda/dvb_kernel.h"

#include "platform/com/unknown.h"
#include "platform/dshow/devices/device_enum.h"

// Once per process; later calls do nothing.
HRESULT RegisterBdaClassObjects();

// The cards the device enumerator lists: the virtual cards of the catalogue, then the Linux DVB
// frontends the device tree lists (named by their card; the frontend is opened only when the
// device is bound). Each entry's filter has a back end of its own.
std::vector<DeviceEntry> ListBdaDevices();

// Where Linux DVB back ends get their kernel seam (tests install a fake); null restores the real one.
void SetDvbKernelFactory(std::function<std::unique_ptr<DvbKernel>()> factory);

CORVEXA_EXPORT_END
