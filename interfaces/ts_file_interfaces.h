// The push-file source's identifiers and private interface; callers include this header only.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

DEFINE_GUID(CLSID_TsFileSource, 0x906BCDA1, 0x2490, 0x4A91, 0x96, 0xBA, 0x95, 0x0E, 0xD4, 0x61, 0x6D, 0x2A);
DEFINE_GUID(CLSID_TsFileProp, 0x1238D23A, 0xE2B8, 0x4D49, 0xB6, 0x3D, 0xBE, 0x6A, 0x84, 0x4B, 0x28, 0xDA);
DEFINE_GUID(IID_ITsFileSourceControl, 0xEE9A8CC0, 0xAD9D, 0x4D5C, 0x85, 0x59, 0xF5, 0xE7, 0x6A, 0x6D, 0x44, 0xEA);

struct ITsFileSourceControl : IUnknown {
  // A new BSTR copy of the file name.
  virtual HRESULT GetFileName(BSTR* name) = 0;
  // Opens the file and makes it current; E_FAIL keeps the current one.
  virtual HRESULT SetFileName(BSTR name) = 0;
  virtual HRESULT GetLoop(VARIANT_BOOL* loop) = 0;
  // Looping is on exactly for VARIANT_TRUE (-1).
  virtual HRESULT SetLoop(VARIANT_BOOL loop) = 0;

 protected:
  ~ITsFileSourceControl() = default;
};
COM_INTERFACE(ITsFileSourceControl, IID_ITsFileSourceControl);
