#include "graph/core/nvidia_check.h"

#include <mutex>

#include "platform/win32/module.h"

namespace {

// NVAPI's interface identifiers and call shapes; a status of 0 is success.
constexpr uint32_t kNvApiInitialize = 0x0150E828;
constexpr uint32_t kNvApiEnumPhysicalGPUs = 0xE5AC921F;
constexpr uint32_t kNvApiGpuGetConnectedOutputs = 0x1730BFC9;
constexpr int kMaxPhysicalGpus = 64;

using NvPhysicalGpuHandle = void*;
using InitializeFunction = int (*)();
using EnumPhysicalGpusFunction = int (*)(NvPhysicalGpuHandle* handles, uint32_t* count);
using GetConnectedOutputsFunction = int (*)(NvPhysicalGpuHandle handle, uint32_t* mask);

NvApiQueryInterfaceFunction LoadDriverLibrary() {
  // Kept loaded once found: the driver keeps its own state across calls.
  static HMODULE module = nullptr;
  if (!module) module = LoadLibraryW(u"nvapi.dll");
  if (!module) return nullptr;
  return reinterpret_cast<NvApiQueryInterfaceFunction>(GetProcAddress(module, "nvapi_QueryInterface"));
}

std::mutex gLock;
NvApiLoader gLoader = LoadDriverLibrary;
bool gInitialised = false;

}  // namespace

void SetNvApiLoader(NvApiLoader loader) {
  std::lock_guard<std::mutex> guard(gLock);
  gLoader = loader ? loader : LoadDriverLibrary;
  gInitialised = false;
}

BOOL CheckNvidiaVGA() {
  std::lock_guard<std::mutex> guard(gLock);
  const NvApiQueryInterfaceFunction query = gLoader();
  if (!query) return 0;
  if (!gInitialised) {
    auto initialize = reinterpret_cast<InitializeFunction>(query(kNvApiInitialize));
    // A refused initialisation is tried again on the next call.
    if (!initialize || initialize() != 0) return 0;
    gInitialised = true;
  }
  auto enumGpus = reinterpret_cast<EnumPhysicalGpusFunction>(query(kNvApiEnumPhysicalGPUs));
  auto connectedOutputs = reinterpret_cast<GetConnectedOutputsFunction>(query(kNvApiGpuGetConnectedOutputs));
  if (!enumGpus || !connectedOutputs) return 0;
  NvPhysicalGpuHandle handles[kMaxPhysicalGpus] = {};
  uint32_t count = 0;
  if (enumGpus(handles, &count) != 0 || count == 0) return 0;
  if (count > kMaxPhysicalGpus) count = kMaxPhysicalGpus;  // never trust a count past the array
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t mask = 0;
    if (connectedOutputs(handles[i], &mask) == 0 && mask != 0) return 1;
  }
  return 0;
}
