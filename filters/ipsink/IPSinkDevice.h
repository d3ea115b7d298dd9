// CIPSinkDevice: an open handle of the virtual Ethernet adapter's device and its three controls.
#pragma once

#include "platform/win32/types.h"

class CIPSinkDevice {
 public:
  // The send control takes its size in 16 bits: a larger block is refused, never cut.
  static constexpr DWORD kMaxBatchBytes = 0xFFFF;

  CIPSinkDevice() = default;
  ~CIPSinkDevice() { Close(); }
  CIPSinkDevice(const CIPSinkDevice&) = delete;
  CIPSinkDevice& operator=(const CIPSinkDevice&) = delete;

  bool Open(LPCWSTR name);
  void Close();
  bool IsOpen() const;

  bool SendFrames(const BYTE* buffer, DWORD size);
  bool SetOidValue(const DWORD* value);
  // Copies at most *length bytes of the adapter's multicast list to `destination`; *length
  // becomes the bytes copied.
  bool QueryMulticastList(BYTE* destination, DWORD* length);

 private:
  HANDLE m_hDevice = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
};
