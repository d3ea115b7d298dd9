// ZelkEth: the virtual Ethernet adapter behind the device "\\.\ZelkEth". It attaches to an
// existing TAP interface (registry HKCU\Software\Corvexa\ZelkEth "Interface", default
// "zelketh0"; an empty name means none) and injects the frames it is given; without a TAP it
// records each control code and its buffers in a trace, and sends succeed.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace zelketh {

struct TraceRecord {
  DWORD code;
  std::vector<BYTE> input;
  std::vector<BYTE> output;  // the output buffer as the caller handed it in
};

using MacAddress = std::array<BYTE, 6>;

// Registers the device in this process (what loading the driver does).
void Install();
// The TAP the adapter is attached to, or empty while it records.
std::string TapName();
// Detaches from the TAP, so the next open looks again (tests switch interfaces).
void Reset();

// The newest records, whose buffers add up to at most kMaxTraceBytes (one larger record stays
// alone); TraceDropped counts the older ones let go since the last ClearTrace.
inline constexpr size_t kMaxTraceBytes = size_t{16} << 20;
std::vector<TraceRecord> Trace();
uint64_t TraceDropped();
void ClearTrace();
// What a recording adapter answers to the multicast-list query.
void SetRecordedMulticastList(std::vector<MacAddress> addresses);
// The carrier state last set through the media-connect OID (1 at start).
DWORD Carrier();

// The link-layer multicast addresses of an interface, read from a /proc/net/dev_mcast listing.
std::vector<MacAddress> MulticastFromDevMcast(const std::string& listing, const std::string& interfaceName);

}  // namespace zelketh

extern "C" void CorvexaDeviceEntry();

CORVEXA_EXPORT_END
