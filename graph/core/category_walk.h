// Internal to graph/core: one walk over a device category of the system device enumerator, for
// the device and compressor lists.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/devices/device_enum.h"

struct CategoryMoniker {
  IMoniker* moniker;
  HRESULT bagResult;   // binding the property bag
  HRESULT nameResult;  // reading "FriendlyName" (E_FAIL when the bag did not bind)
  std::u16string name;
};

// Calls `visit` for each moniker of the category until it answers true (then S_OK). The device
// enumerator's failures come back; an empty category is E_FAIL; a walk to the end is S_FALSE.
HRESULT WalkDeviceCategory(REFGUID category, DWORD context, const std::function<bool(CategoryMoniker&)>& visit);

// The moniker's display name, empty when it has none.
std::u16string MonikerDisplayName(IMoniker* moniker);

// Compressor names as the encoder lists keep them: at most 127 units (a record of 128 holds the
// zero), and the 8-bit form the code-page conversion gives, at most 127 bytes.
constexpr size_t kCompressorNameUnits = 128;
using CompressorNameRecord = std::array<WCHAR, kCompressorNameUnits>;
std::u16string CutCompressorName(std::u16string name);
std::string NarrowCompressorName(const std::u16string& name);
CompressorNameRecord CompressorNameRecordOf(const std::u16string& name);
