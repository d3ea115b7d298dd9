// Interfaces and identifiers of the test module, shared by the module, its client and the tests.
#pragma once

#include "platform/com/unknown.h"

DEFINE_GUID(CLSID_ComTestObject, 0x5C0B7A10, 0x3D2E, 0x4F61, 0x9A, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);
DEFINE_GUID(IID_ITestCounter, 0x5C0B7A11, 0x3D2E, 0x4F61, 0x9A, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);
DEFINE_GUID(IID_ITestName, 0x5C0B7A12, 0x3D2E, 0x4F61, 0x9A, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);

inline constexpr char16_t kComTestProgId[] = u"Corvexa.ComTestObject.1";

struct ITestCounter : IUnknown {
  virtual LONG Increment() = 0;  // returns the new value

 protected:
  ~ITestCounter() = default;
};
COM_INTERFACE(ITestCounter, IID_ITestCounter);

struct ITestName : IUnknown {
  virtual const char16_t* Name() = 0;

 protected:
  ~ITestName() = default;
};
COM_INTERFACE(ITestName, IID_ITestName);
