// A hidraw report as Raw Input hands it over: the RAWINPUT packet (64-bit layout) and the device
// information of the top-level collection it belongs to.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "remote/hid_descriptor.h"
#include "remote/hid_remote.h"

struct HidPacket {
  std::vector<BYTE> bytes;  // header, report size, count 1, the report
  RemoteDeviceInfo device;
};

// The report's collection is found by report ID; a device without report IDs gets a 0 byte in
// front, as Raw Input gives it. nullopt when the report belongs to no collection of the device.
std::optional<HidPacket> MakeHidPacket(const std::vector<HidCollection>& collections, std::span<const BYTE> report);
