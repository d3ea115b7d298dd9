// CheckNvidiaVGA: whether an NVIDIA graphics card drives a display, asked of NVIDIA's driver
// library (NVAPI, "nvapi.dll", entry "nvapi_QueryInterface") at each call. The loader is a seam:
// tests install one that hands out a fake entry.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

// NVAPI's one exported entry: the function of an interface identifier, or null.
using NvApiQueryInterfaceFunction = void* (*)(uint32_t id);
// Finds the entry; null when the library or the entry is missing.
using NvApiLoader = NvApiQueryInterfaceFunction (*)();

// Replaces the loader (null: the default, which loads the driver library) and forgets an
// earlier successful initialisation.
void SetNvApiLoader(NvApiLoader loader);

// 1 when a physical NVIDIA GPU reports a connected output, else 0 (also without the library).
BOOL CheckNvidiaVGA();
