/*
 * Turns raw-input packets into remote key numbers and registers the collections they come from. A
 * WM_INPUT handle is read from the system together with its device's information, then both go to
 * the overload that works on plain bytes. That overload branches by packet type into a keyboard
 * path and a HID path, and each ends in a lookup in a constant table. A result of 0 means no key
 * was recognised, while 116 is an ordinary table value that the dispatcher later drops.
 */
#include "remote/hid_remote.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/sync.h"
#include "platform/win32/version.h"
#include "remote/debug_log.h"

namespace {

// RAWINPUT as a 64-bit process gets it.
constexpr size_t kHeaderBytes = 24;        // type, size, device handle, wParam
constexpr size_t kKeyboardBytes = 16;      // make code, flags, reserved, virtual key, message, extra
constexpr size_t kHidHeadBytes = 8;        // size of one report, number of reports
constexpr UINT kKeyUp = 0x0101;            // WM_KEYUP
constexpr UINT kSysKeyUp = 0x0105;         // WM_SYSKEYUP

// Copies instead of casting because a field in the byte span need not be aligned for T. There is
// no bounds check here, so the caller must first make sure that at + sizeof(T) bytes exist.
template <class T>
T readAt(std::span<const BYTE> bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Make codes 1-88; 0 where a code has no key.
constexpr BYTE kKeyboardKeys[89] = {
    0,
    63, 32, 33, 34, 35, 36, 37, 38, 39, 40, 31, 28, 27, 13, 0, 18,  // 1-16
    15, 10, 4, 44, 57, 21, 58, 1, 54, 0, 0, 42, 151, 43, 5, 63,     // 17-32
    7, 14, 0, 30, 29, 52, 0, 0, 0, 153, 0, 16, 17, 0, 9, 6,         // 33-48
    8, 26, 55, 64, 0, 0, 0, 152, 66, 0, 0, 0, 0, 55, 53, 41,        // 49-64
    2, 20, 24, 22, 0, 0, 12, 15, 60, 0, 18, 0, 17, 0, 59, 16,       // 65-80
    61, 62, 0, 0, 0, 0, 23, 25,                                     // 81-88
};

struct HidCode {
  WORD usagePage;
  WORD usage;
  DWORD code;
  LONG key;
};
// All three of page, usage and code must match, so one code can mean different keys in different
// collections. Code 0x00 on 0xFFBC/0x88 is listed on purpose: a report that yields no code there
// becomes 116 instead of 0.
constexpr HidCode kHidKeys[] = {
    {0x01, 0x01, 0x29, 63},   {0x0C, 0x01, 0x8D, 14},   {0x0C, 0x01, 0x209, 49},  {0xFFBC, 0x88, 0x00, 116},
    {0xFFBC, 0x88, 0x0D, 94}, {0xFFBC, 0x88, 0x24, 67}, {0xFFBC, 0x88, 0x25, 20}, {0xFFBC, 0x88, 0x27, 62},
    {0xFFBC, 0x88, 0x2B, 117}, {0xFFBC, 0x88, 0x46, 24}, {0xFFBC, 0x88, 0x47, 23}, {0xFFBC, 0x88, 0x48, 65},
    {0xFFBC, 0x88, 0x49, 25}, {0xFFBC, 0x88, 0x4A, 22}, {0xFFBC, 0x88, 0x5A, 44}, {0xFFBC, 0x88, 0x5B, 45},
    {0xFFBC, 0x88, 0x5C, 46}, {0xFFBC, 0x88, 0x5D, 47}, {0xFFBC, 0x88, 0x5E, 48}, {0xFFBC, 0x89, 0x80, 88},
    {0xFFBC, 0x89, 0x81, 89},
};

// Reads without a bounds check: the report must hold at least from + expected.size() bytes, which
// callers ensure by testing its exact size first.
bool bytesAre(std::span<const BYTE> bytes, size_t from, std::initializer_list<BYTE> expected) {
  size_t i = from;
  for (BYTE b : expected)
    if (bytes[i++] != b) return false;
  return true;
}

}  // namespace

// The difference between the two fallbacks matters later: DispatchRemoteKey swallows 116 but still
// hands 0 to the service.
LONG CHID_Remote::MapHidUsage(WORD usagePage, WORD usage, DWORD code) {
  for (const HidCode& entry : kHidKeys)
    if (entry.usagePage == usagePage && entry.usage == usage && entry.code == code) return entry.key;
  // The consumer collection keeps every other code, its release report included, from the service.
  if (usagePage == 0x0C && usage == 0x01) return 116;
  return 0;
}

// Indexes the table directly with the make code, so code 1 gives key 63 and code 88 gives 25.
// Presses return 0, which keeps one push of a button from counting twice.
LONG CHID_Remote::MapKeyboardKey(WORD makeCode, UINT message) {
  if (message != kKeyUp && message != kSysKeyUp) return 0;
  // Keeps the index inside the 89-entry table, whose last valid index is 88.
  if (makeCode == 0 || makeCode > 88) return 0;
  return kKeyboardKeys[makeCode];
}

// Short reports carry the code itself after the id, low byte first: {0x02, 0x09, 0x02} gives 2 *
// 256 + 9 = 0x209, which is key 49 on 0x0C/0x01. Longer reports carry bit patterns that are first
// translated into the same codes, so one table serves both layouts.
LONG CHID_Remote::MapHidReport(WORD usagePage, WORD usage, std::span<const BYTE> report) {
  DWORD code = 0;
  if (report.size() == 2) code = report[1];
  if (report.size() == 3) code = report[2] * 256u + report[1];
  if (code == 0) {
    if (usagePage == 0x0C && usage == 0x01 && report.size() == 4 && report[0] == 0x02) {
      // Four-byte consumer reports: {0x02, 0, 0, 0x01} becomes code 0x209 and key 49, {0x02, 0,
      // 0x20, 0} becomes 0x8D and key 14. Any other pattern leaves code 0, which ends as 116.
      if (bytesAre(report, 1, {0x00, 0x00, 0x01})) code = 0x209;
      if (bytesAre(report, 1, {0x00, 0x20, 0x00})) code = 0x8D;
    } else if (usagePage == 0xFFBC && usage == 0x88 && report.size() == 9 && report[0] == 0x03) {
      struct Form {
        BYTE b1, b2, b3;
        DWORD code;
      };
      // The three bytes are compared whole, so two bits set together match no form. For example
      // 0x10 in byte 1 with the rest zero gives 0x5A, hence key 44.
      static constexpr Form kForms[] = {{0x10, 0, 0, 0x5A}, {0, 0x40, 0, 0x5B}, {0, 0x80, 0, 0x5C}, {0, 0, 0x01, 0x5D},
                                        {0, 0, 0x02, 0x5E}, {0, 0x20, 0, 0x0D}, {0x08, 0, 0, 0x25}};
      // The forms count only when bytes 4-8 are zero. An all-zero report also takes this branch,
      // matches nothing and keeps code 0.
      if (bytesAre(report, 4, {0, 0, 0, 0, 0})) {
        for (const Form& f : kForms)
          if (bytesAre(report, 1, {f.b1, f.b2, f.b3})) code = f.code;
      } else if (bytesAre(report, 1, {0, 0, 0})) {
        // With bytes 1-3 zero the key sits in the last five: 0x40 in byte 4 gives code 0x48 and
        // key 65, 0x80 in byte 7 gives 0x27 and key 62.
        if (bytesAre(report, 4, {0x40, 0, 0, 0, 0})) code = 0x48;
        if (bytesAre(report, 4, {0, 0, 0, 0x80, 0})) code = 0x27;
      }
    }
  }
  return MapHidUsage(usagePage, usage, code);
}

LONG CHID_Remote::GetMappingKey(WPARAM inputCode, std::span<const BYTE> packet,
                                const std::optional<RemoteDeviceInfo>& device) {
  // The low byte of wParam tells how the input arrived; only input delivered while the window is
  // in the background goes further.
  if ((inputCode & 0xFF) != kInputSink) return 0;
  if (packet.size() < kHeaderBytes) return 0;
  DWORD type = readAt<DWORD>(packet, 0);

  if (type == kTypeKeyboard) {
    if (packet.size() < kHeaderBytes + kKeyboardBytes) return 0;
    WORD makeCode = readAt<WORD>(packet, kHeaderBytes);
    WORD flags = readAt<WORD>(packet, kHeaderBytes + 2);
    WORD reserved = readAt<WORD>(packet, kHeaderBytes + 4);
    WORD virtualKey = readAt<WORD>(packet, kHeaderBytes + 6);
    UINT message = readAt<UINT>(packet, kHeaderBytes + 8);
    ULONG extra = readAt<ULONG>(packet, kHeaderBytes + 12);
    // Traced before the filters below, so presses and packets from rejected keyboards show up in
    // the log too.
    DebugLog(0,
             "[FerrowListener][CHID_Remote][GetMappingKey][KEYBOARD] RAWKEYBOARD, MakeCode = 0x%x Flags = 0x%x "
             "Reserved = 0x%x ExtraInformation = 0x%x, msg = 0x%x VKey = 0x%x",
             makeCode, flags, reserved, static_cast<unsigned>(extra), message, virtualKey);
    if (makeCode == 0 || makeCode == 0xFF) return 0;  // keyboard overrun
    if (!device) return 0;                             // an unknown keyboard may be a PC one
    // Type 4, and type 81 with 101 or 102 keys, are turned away so that ordinary typing does not
    // turn into remote keys. Type 81 with another key count still passes.
    if (device->keyboardType == 4 ||
        (device->keyboardType == 81 && (device->numberOfKeys == 101 || device->numberOfKeys == 102)))
      return 0;
    return MapKeyboardKey(makeCode, message);
  }

  if (type == kTypeHid) {
    if (packet.size() < kHeaderBytes + kHidHeadBytes) return 0;
    DWORD reportBytes = readAt<DWORD>(packet, kHeaderBytes);
    DWORD count = readAt<DWORD>(packet, kHeaderBytes + 4);
    // The report bytes begin at offset 24 + 8 = 32. A 35-byte packet therefore leaves 3 bytes, and
    // a stated report size of 4 would be rejected below.
    std::span<const BYTE> reports = packet.subspan(kHeaderBytes + kHidHeadBytes);
    // Only the first report, and only bytes the packet really holds: a short report is no key.
    if (count == 0 || reportBytes == 0 || reportBytes > reports.size()) return 0;
    if (!device) return 0;
    return MapHidReport(device->usagePage, device->usage, reports.first(reportBytes));
  }
  return 0;
}

namespace {

struct Registration {
  USHORT usagePage;
  USHORT usage;
  DWORD flags;
};
// By bit of the usage mask.
constexpr Registration kRegistrations[] = {
    {0x01, 0x01, RIDEV_INPUTSINK},                  {0x01, 0x02, RIDEV_INPUTSINK | RIDEV_NOLEGACY},
    {0x01, 0x04, RIDEV_INPUTSINK},                  {0x01, 0x05, RIDEV_INPUTSINK},
    {0x01, 0x06, RIDEV_INPUTSINK | RIDEV_NOLEGACY}, {0x01, 0x07, RIDEV_INPUTSINK},
    {0x01, 0x80, RIDEV_INPUTSINK},                  {0x0C, 0x01, RIDEV_INPUTSINK},
    {0xFFBC, 0x88, RIDEV_INPUTSINK},                {0xFFBC, 0x88, RIDEV_INPUTSINK},
};

}  // namespace

// Bit n of the mask selects row n of the table, so 0x180 (bits 7 and 8) registers 0x0C/0x01 and
// 0xFFBC/0x88.
BOOL CHID_Remote::RegisterRawInputDevice(HWND target, int mask) {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // If the version cannot be read, the extra flag is left out and registration still goes ahead.
  DWORD extra = GetVersionExW(&version) && version.dwMajorVersion >= 6 ? RIDEV_EXINPUTSINK : 0;
  std::vector<RAWINPUTDEVICE> entries;
  for (size_t bit = 0; bit < std::size(kRegistrations); ++bit) {
    if (!(mask & (1 << bit))) continue;
    const Registration& r = kRegistrations[bit];
    entries.push_back({r.usagePage, r.usage, r.flags | extra, target});
  }
  if (entries.empty()) return FALSE;
  BOOL ok = RegisterRawInputDevices(entries.data(), static_cast<UINT>(entries.size()), sizeof(RAWINPUTDEVICE));
  if (!ok) {
    DebugLog(0, "[FerrowListener][CHID_Remote][RegisterRawInputDevice] GetLastError = 0x%X",
             static_cast<unsigned>(GetLastError()));
  }
  return ok;
}

LONG CHID_Remote::GetMappingKey(WPARAM inputCode, HRAWINPUT input) {
  if ((inputCode & 0xFF) != kInputSink) return 0;
  UINT size = 0;
  // The first call passes no buffer and only asks for the size; it returns 0 on success.
  if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0) return 0;
  std::vector<BYTE> packet(size);
  UINT read = GetRawInputData(input, RID_INPUT, packet.data(), &size, sizeof(RAWINPUTHEADER));
  if (read == static_cast<UINT>(-1)) return 0;
  if (read != packet.size()) {
    DebugLog(0, "[FerrowListener][CHID_Remote][GetMappingKey] GetRawInputData doesn't return correct size !");
    // Cuts the buffer to what was really delivered, so the length checks in the byte overload see
    // true data and not zero padding.
    packet.resize(std::min<size_t>(read, packet.size()));
  }
  if (packet.size() < sizeof(RAWINPUTHEADER)) return 0;
  RAWINPUTHEADER header;
  std::memcpy(&header, packet.data(), sizeof header);
  RID_DEVICE_INFO info{};
  info.cbSize = sizeof info;
  UINT infoSize = sizeof info;
  std::optional<RemoteDeviceInfo> device;
  // Success is the full structure size. Any other result leaves device empty, and the overload
  // then returns no key.
  if (GetRawInputDeviceInfoW(header.hDevice, RIDI_DEVICEINFO, &info, &infoSize) == sizeof info) {
    device = RemoteDeviceInfo{info.dwType, 0, 0, 0, 0};
    if (info.dwType == kTypeKeyboard) {
      device->keyboardType = info.keyboard.dwType;
      device->numberOfKeys = info.keyboard.dwNumberOfKeysTotal;
    } else if (info.dwType == kTypeHid) {
      device->usagePage = info.hid.usUsagePage;
      device->usage = info.hid.usUsage;
    }
  }
  return GetMappingKey(inputCode, packet, device);
}
