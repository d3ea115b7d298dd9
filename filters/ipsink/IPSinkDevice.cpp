/*
 * Wraps the adapter's device handle and passes requests to it with DeviceIoControl. Open must
 * succeed first; until then the send, set and query calls return false without touching the
 * device. The calls are synchronous, and the handle is the only state kept between them.
 */
#include "filters/ipsink/IPSinkDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interfaces/ipsink_interfaces.h"
#include "platform/win32/device.h"
#include "platform/win32/file.h"

bool CIPSinkDevice::Open(LPCWSTR name) {
  // Closing first keeps a second Open from leaking the earlier handle.
  Close();
  m_hDevice = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  return IsOpen();
}

void CIPSinkDevice::Close() {
  if (IsOpen()) CloseHandle(m_hDevice);
  // The reset stops a later Close, or the destructor, from closing the same handle twice.
  m_hDevice = INVALID_HANDLE_VALUE;
}

bool CIPSinkDevice::IsOpen() const { return m_hDevice != INVALID_HANDLE_VALUE; }

bool CIPSinkDevice::SendFrames(const BYTE* buffer, DWORD size) {
  if (!IsOpen()) return false;
  // 65535 bytes still pass; 65536 would need a 17th bit.
  if (size > kMaxBatchBytes) {
    std::fprintf(stderr, "ZelkIPSink: a batch of %u bytes passes the adapter's 16-bit size; not sent\n", size);
    return false;
  }
  DWORD returned = 0;
  return DeviceIoControl(m_hDevice, kIoctlSendFrames, const_cast<BYTE*>(buffer), size, nullptr, 0, &returned,
                         nullptr) != FALSE;
}

bool CIPSinkDevice::SetOidValue(const DWORD* value) {
  if (!IsOpen() || !value) return false;
  IPSinkOidSet record{4, kOidMediaConnectStatus, *value};
  DWORD returned = 0;
  return DeviceIoControl(m_hDevice, kIoctlSetOid, &record, sizeof(record), nullptr, 0, &returned, nullptr) != FALSE;
}

bool CIPSinkDevice::QueryMulticastList(BYTE* destination, DWORD* length) {
  if (!IsOpen() || !length) return false;
  IPSinkMulticastList record{};
  record.length = kMulticastListBytes;
  record.oid = kOidMulticastList;
  DWORD returned = 0;
  if (!DeviceIoControl(m_hDevice, kIoctlQueryMulticast, nullptr, 0, &record, sizeof(record), &returned, nullptr)) {
    return false;
  }
  // The adapter's count is trusted only as far as the data area and the caller's buffer go.
  DWORD copied = std::min({record.length, kMulticastListBytes, *length});
  // A null destination still counts as success, but nothing is copied and *length becomes 0.
  if (copied && destination) std::memcpy(destination, record.data, copied);
  *length = destination ? copied : 0;
  return true;
}
