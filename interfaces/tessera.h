// The card identification library Tessera as its callers see it: one C export, found by name in
// the module loaded by path, in two call forms (told apart by the third argument):
//
//   graph objects:  ZELK_GetTesseraEx(name, path, nullptr, int* cardId, GUID* deviceApiClass, nullptr)
//   device lists:   ZELK_GetTesseraEx(name, displayName, int* capabilities, int* modelCode, nullptr, nullptr)
//
// Nonzero when the device is one of the maker's cards; out-values it cannot fill keep theirs.
#pragma once

#include "platform/com/guid.h"

using ZELK_GetTesseraExFn = int (*)(const char* name, const char* path, void* third, void* fourth, void* fifth,
                                    void* sixth);
inline constexpr const char* kTesseraExport = "ZELK_GetTesseraEx";

// The default class of a card's device-API object.
DEFINE_GUID(CLSID_DefaultDeviceAPI, 0x27A813E6, 0x5332, 0x4178, 0xB8, 0x9D, 0x0A, 0xB6, 0x87, 0x41, 0x3F, 0x99);

// Capability bits of the second form.
enum TesseraCapability : int {
  kTesseraDvbT = 0x0001,
  kTesseraDvbS = 0x0002,
  kTesseraDvbC = 0x0004,
  kTesseraAtsc = 0x0008,
  kTesseraDmbTh = 0x0010,
  kTesseraAnalog = 0x0020,
  kTesseraDiseqc = 0x0100,
  kTesseraBlindScan = 0x0200,
  kTesseraCommonInterface = 0x0400,
  kTesseraVirtual = 0x8000,
};
