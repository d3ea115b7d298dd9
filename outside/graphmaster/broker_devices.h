// The graph broker's device list: one entry per card function, from the virtual-card catalogue
// (digital and analog cards), the Linux DVB adapters and the video4linux cards the device tree
// lists. Each entry has its three names, what it receives and offers (for the hardware-interface
// object's masks), the card identification's model, and a maker of its filters.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bda/dvb_kernel.h"
#include "platform/bda/tune_settings.h"
#include "platform/win32/types.h"

struct IBaseFilter;

struct BrokerDevice {
  enum class Kind { Digital, Analog };
  Kind kind = Kind::Digital;
  std::string name;         // the card's name
  std::string displayName;  // the physical device's path, shared by a combined board's functions
  std::string deviceName;   // the name shown to the user
  std::string devicePath;   // this function's node or enumerator path
  std::string identifyPath; // what the card identification is asked with (node or catalogue path)
  std::vector<DeliverySystem> systems;
  bool tuner = false, radio = false, svideo = false, composite = false, component = false, hdmi = false,
       dsub = false;
  bool caDevice = false;
  bool combined = false;  // another function of the list has the same display name
  bool identified = false;
  int modelCode = 0, modelCapabilities = 0;
  // Fills the five filter slots (ours: capture or tuner first), each with a reference.
  std::function<HRESULT(IBaseFilter* filters[5])> makeFilters;
};

using DvbKernelMaker = std::function<std::unique_ptr<DvbKernel>()>;

// Asks the catalogue and the device tree afresh. Linux DVB frontends are probed for their
// delivery systems through the kernel seam the process installed (the system's by default).
std::vector<BrokerDevice> ListBrokerDevices();
// Tests install a fake kernel for the probes; an empty maker restores the system's.
void SetBrokerDvbKernels(DvbKernelMaker kernels);

// What the hardware-interface object reports for a function: the input mask, the second mask and
// the third (0).
struct ZelkMasks {
  DWORD mask = 0, mask2 = 0, mask3 = 0;
};
ZelkMasks MasksOf(const BrokerDevice& device);

CORVEXA_EXPORT_END
