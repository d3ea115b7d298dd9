/*
 * Implements a virtual network device whose control codes either act on a Linux TAP interface or,
 * when none is attached, are recorded in memory. Install registers a factory for Connection
 * objects, which all work on one process-wide AdapterState under its mutex. The first open reads
 * the configured interface name and tries to attach, and the last close detaches. In between,
 * Control picks the handler for sending frames, setting the carrier or listing multicast
 * addresses. The remaining functions let a caller inspect or reset the shared state.
 */
#include "outside/zelketh/zelketh.h"

#include <fcntl.h>
#include <net/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "interfaces/ipsink_interfaces.h"
#include "platform/win32/device.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace zelketh {
namespace {

// Shared by all connections; lock must be held for every access to the other members. traceBytes
// must equal the input and output bytes of the records in trace, so the two change together.
struct AdapterState {
  std::mutex lock;
  int tap = -1;  // shared by every open: a TAP without multi-queue takes one attachment
  int opens = 0;
  std::string tapName;
  std::deque<TraceRecord> trace;  // the newest records, at most kMaxTraceBytes of buffers
  size_t traceBytes = 0;
  uint64_t traceDropped = 0;
  std::vector<MacAddress> recordedMulticast;
  DWORD carrier = 1;
};

AdapterState& State() {
  static AdapterState state;
  return state;
}

// Result 2 means the value does not exist and selects the default name. Any other failure gives an
// empty name, which OpenTap refuses, so the adapter records instead.
std::string ConfiguredInterface() {
  WCHAR name[IFNAMSIZ + 1] = {};
  DWORD size = sizeof(name);
  LONG rc = RegGetValueW(HKEY_CURRENT_USER, u"Software\\Corvexa\\ZelkEth", u"Interface", RRF_RT_REG_SZ, nullptr, name,
                         &size);
  if (rc == 2) return "zelketh0";
  return rc == 0 ? Utf16ToUtf8(name) : std::string();
}

// Attaches only to an interface that exists: the adapter never creates one in the host's
// network namespace.
int OpenTap(const std::string& name) {
  // IFNAMSIZ counts the terminating zero, so a name may have at most 15 bytes. The copy below
  // leaves the zero out and relies on request being zeroed.
  if (name.empty() || name.size() >= IFNAMSIZ) return -1;
  if (if_nametoindex(name.c_str()) == 0) return -1;  // in this process's network namespace
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  // IFF_NO_PI removes the packet information header, so what is written to the descriptor is the
  // bare Ethernet frame.
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  if (ioctl(fd, TUNSETIFF, &request) != 0) {
    std::fprintf(stderr, "ZelkEth: cannot attach to %s (%s); recording instead\n", name.c_str(), std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

void Record(AdapterState& state, DWORD code, const void* in, DWORD inSize, const void* out, DWORD outSize) {
  const BYTE* input = static_cast<const BYTE*>(in);
  const BYTE* output = static_cast<const BYTE*>(out);
  // The output buffer is copied too, so outSize bytes must be readable even for a code that would
  // just write there.
  state.trace.push_back({code, std::vector<BYTE>(input, input + inSize), std::vector<BYTE>(output, output + outSize)});
  // Widening to size_t first keeps the sum of two 32-bit sizes from wrapping.
  state.traceBytes += size_t{inSize} + outSize;
  // A long stream through an adapter without a TAP must not pile up in memory: the oldest go.
  while (state.traceBytes > kMaxTraceBytes && state.trace.size() > 1) {
    state.traceBytes -= state.trace.front().input.size() + state.trace.front().output.size();
    state.trace.pop_front();
    ++state.traceDropped;
  }
}

// The top byte is cast because BYTE is promoted to int, where a value of 0x80 or more shifted by
// 24 would reach the sign bit. Bytes 2C 01 00 00 give 300.
DWORD ReadLe32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Without a TAP the batch succeeds without being parsed. With one, frames are written as they are
// reached, so an error further on does not take back those already sent.
BOOL SendFrames(AdapterState& state, const BYTE* in, DWORD inSize) {
  if (state.tap < 0) return TRUE;
  // Records of [length][frame]; one that would pass the buffer ends the batch as malformed.
  DWORD at = 0;
  while (at + 4 <= inSize) {
    DWORD length = ReadLe32(in + at);
    at += 4;
    // at is never past inSize here, so the subtraction cannot wrap, whereas at + length could for
    // a huge length.
    if (length > inSize - at) return Fail(ERROR_INVALID_PARAMETER);
    if (write(state.tap, in + at, length) != static_cast<ssize_t>(length)) return Fail(ERROR_GEN_FAILURE);
    at += length;
  }
  // One to three bytes left over cannot form a length, so they make the batch fail; an empty batch
  // ends at 0 and succeeds.
  return at == inSize ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

BOOL SetOid(AdapterState& state, const BYTE* in, DWORD inSize) {
  if (inSize < sizeof(IPSinkOidSet)) return Fail(ERROR_INVALID_PARAMETER);
  IPSinkOidSet record;
  // Copying avoids reading the structure through a caller's pointer that may not be aligned for
  // it.
  std::memcpy(&record, in, sizeof(record));
  if (record.oid != kOidMediaConnectStatus || record.valueSize != 4) return Fail(ERROR_NOT_SUPPORTED);
  if (record.value > 1) return Fail(ERROR_INVALID_PARAMETER);
  if (state.tap >= 0) {
    int on = static_cast<int>(record.value);
    if (ioctl(state.tap, TUNSETCARRIER, &on) != 0) return Fail(ERROR_GEN_FAILURE);
  }
  // Reached only after the TAP, if there is one, accepted the change, so a failed call leaves the
  // reported carrier as it was.
  state.carrier = record.value;
  return TRUE;
}

// The buffer is both input and output: its oid and length are read first, then length is replaced
// by the number of bytes filled in.
BOOL QueryMulticast(AdapterState& state, BYTE* out, DWORD outSize, DWORD* returned) {
  if (outSize < sizeof(IPSinkMulticastList)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  IPSinkMulticastList list;
  std::memcpy(&list, out, sizeof(list));
  if (list.oid != kOidMulticastList) return Fail(ERROR_NOT_SUPPORTED);
  std::vector<MacAddress> addresses = state.recordedMulticast;
  if (state.tap >= 0) {
    std::ifstream file("/proc/net/dev_mcast");
    std::stringstream listing;
    listing << file.rdbuf();
    addresses = MulticastFromDevMcast(listing.str(), state.tapName);
  }
  // Only whole addresses are stored: a length of 20 takes three, 18 bytes, and a length of 4 takes
  // none.
  DWORD capacity = std::min<DWORD>(list.length, kMulticastListBytes);
  DWORD bytes = 0;
  for (const MacAddress& mac : addresses) {
    if (bytes + 6 > capacity) break;
    std::memcpy(list.data + bytes, mac.data(), 6);
    bytes += 6;
  }
  list.length = bytes;
  std::memcpy(out, &list, sizeof(list));
  *returned = sizeof(list);
  return TRUE;
}

class Connection final : public DeviceConnection {
 public:
  Connection() {
    AdapterState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    // Only the open that raises the count from 0 looks for a TAP; later ones share its result,
    // whether attached or recording.
    if (state.opens++ == 0 && state.tap < 0) {
      state.tapName = ConfiguredInterface();
      state.tap = OpenTap(state.tapName);
      // An empty name is how TapName reports that the adapter is recording.
      if (state.tap < 0) state.tapName.clear();
    }
  }
  ~Connection() override {
    AdapterState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    if (--state.opens == 0 && state.tap >= 0) {
      close(state.tap);
      state.tap = -1;
      state.tapName.clear();
    }
  }

  // The lock is held for the whole call, so batches from two threads cannot mix their frames and
  // the TAP cannot be closed midway.
  BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    AdapterState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    // Recording comes before the dispatch so that rejected codes are kept and the output buffer is
    // seen before a handler changes it.
    if (state.tap < 0) Record(state, code, in, inSize, out, outSize);
    switch (code) {
      case kIoctlSendFrames:
        return SendFrames(state, static_cast<const BYTE*>(in), inSize);
      case kIoctlSetOid:
        return SetOid(state, static_cast<const BYTE*>(in), inSize);
      case kIoctlQueryMulticast:
        return QueryMulticast(state, static_cast<BYTE*>(out), outSize, returned);
      default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
  }
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Install() {
  RegisterDevice(u"ZelkEth", [] { return std::unique_ptr<DeviceConnection>(new Connection); });
}

std::string TapName() {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().tapName;
}

// Leaves the open count, the trace and the recorded multicast list untouched.
void Reset() {
  AdapterState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  if (state.tap >= 0) close(state.tap);
  state.tap = -1;
  state.tapName.clear();
  state.carrier = 1;
}

// Returns a copy made under the lock, so later controls do not change what the caller holds.
std::vector<TraceRecord> Trace() {
  std::lock_guard<std::mutex> lock(State().lock);
  return std::vector<TraceRecord>(State().trace.begin(), State().trace.end());
}

uint64_t TraceDropped() {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().traceDropped;
}

void ClearTrace() {
  std::lock_guard<std::mutex> lock(State().lock);
  State().trace.clear();
  State().traceBytes = 0;
  State().traceDropped = 0;
}

void SetRecordedMulticastList(std::vector<MacAddress> addresses) {
  std::lock_guard<std::mutex> lock(State().lock);
  State().recordedMulticast = std::move(addresses);
}

DWORD Carrier() {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().carrier;
}

std::vector<MacAddress> MulticastFromDevMcast(const std::string& listing, const std::string& interfaceName) {
  // Lines: index, interface, users, global users, address as 12 hex digits.
  std::vector<MacAddress> out;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index, name, users, global, hex;
    if (!(fields >> index >> name >> users >> global >> hex)) continue;
    // Exactly 12 digits are required, which also keeps the indexing below within the string.
    if (name != interfaceName || hex.size() != 12) continue;
    MacAddress mac{};
    bool valid = true;
    for (size_t i = 0; i < 6 && valid; ++i) {
      int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
      valid = high >= 0 && low >= 0;
      // With a bad digit this byte is meaningless, but valid is then false and the address is
      // dropped. For "5e" it is 5 * 16 + 14 = 0x5E.
      mac[i] = static_cast<BYTE>(high * 16 + low);
    }
    if (valid) out.push_back(mac);
  }
  return out;
}

}  // namespace zelketh

extern "C" void CorvexaDeviceEntry() { zelketh::Install(); }
