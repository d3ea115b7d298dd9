// IPowerBroadcastCtrl: the host tells a graph object that the system is about to sleep and that
// it woke. Answered by both graph objects.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_IPowerBroadcastCtrl, 0xECF836A0, 0xB5A8, 0x4EE3, 0xB0, 0x15, 0x18, 0x64, 0x8C, 0xE7, 0x39, 0x10);

struct IPowerBroadcastCtrl : IUnknown {
  virtual HRESULT ProcessResume() = 0;   // 3
  virtual HRESULT ProcessSuspend() = 0;  // 4

 protected:
  ~IPowerBroadcastCtrl() = default;
};
COM_INTERFACE(IPowerBroadcastCtrl, IID_IPowerBroadcastCtrl);
