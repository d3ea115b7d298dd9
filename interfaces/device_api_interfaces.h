// The card's device-API object (one class offers every interface; its class comes from Tessera)
// as the graph objects call it. Slots count from 0 (QueryInterface); slots no caller uses are
// kept as reserved entries so every used one stays in its place.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_IDeviceAPI, 0x03CC517F, 0xF04B, 0x40C1, 0xA9, 0xE1, 0x57, 0xEC, 0x4E, 0x8D, 0xCE, 0xEB);
DEFINE_GUID(IID_IDeviceDtvInit, 0xDEF9FC5B, 0xF64B, 0x4DC1, 0x82, 0xD8, 0x99, 0x68, 0x94, 0x35, 0xAA, 0x0C);
DEFINE_GUID(IID_IZelkDtvConfig, 0x4DC5D35F, 0x7DE0, 0x49F9, 0x87, 0xCE, 0x19, 0x47, 0xB9, 0xFF, 0xD4, 0xA5);
DEFINE_GUID(IID_IDeviceBlindScan, 0xF13652FE, 0xFDC3, 0x4FF3, 0xB6, 0x1A, 0xED, 0xDF, 0x96, 0x35, 0x05, 0xFB);
DEFINE_GUID(IID_IDeviceDiseqc, 0xC24CE5E4, 0x78FE, 0x4D4E, 0xA1, 0x57, 0xA6, 0x4C, 0x47, 0x06, 0x99, 0x33);
DEFINE_GUID(IID_IDeviceFirmware, 0x5EC55748, 0x3E69, 0x424D, 0xAF, 0x42, 0x7B, 0x0A, 0xD9, 0xA8, 0x51, 0xFC);
DEFINE_GUID(IID_IDeviceFirmware2, 0x95D0E2CF, 0xC7DF, 0x4EB1, 0x9A, 0x30, 0x02, 0x16, 0xE0, 0x2B, 0x7D, 0xB3);
// Also the analog side's "graph mode" interface (its slot 3).
DEFINE_GUID(IID_IDeviceCI, 0x3D3DDF1C, 0x02C5, 0x4036, 0xBB, 0x01, 0x7D, 0x9F, 0xDE, 0xDD, 0xCF, 0x30);

// DiSEqC packet, 16 bytes little-endian: sequence number, used length (at most 8), the bytes.
struct DiseqcPacket {
  DWORD sequence;
  DWORD length;
  BYTE message[8];
};
static_assert(sizeof(DiseqcPacket) == 16);

// The six blind-scan parameters, passed by value as one 24-byte block. This device reads them as
// start and end frequency (kHz), step (kHz), symbol rate (kS/s), input range (switch port) and
// polarisations (bit 0 horizontal, bit 1 vertical).
struct BlindScanParams {
  INT values[6];
};
static_assert(sizeof(BlindScanParams) == 24);

// Report from the device's scan thread: code (1001 start, 1002 progress, 1003 transponder found
// with frequency, symbol rate and polarisation in the first three ints, 1005 stopped), seven ints
// (the fifth: progress in percent) and the context given at the start.
using BlindScanReport = void (*)(INT code, INT a, INT b, INT c, INT d, INT e, INT f, INT g, void* context);

struct IDeviceAPI : IUnknown {
  virtual HRESULT HWInit(const char* devicePath) = 0;  // 3
  // 4: digital (path, first filter, 0, 0, 0, device filter); analog (path, capture, crossbar,
  // TV audio, tuner, 0). 0 on success.
  virtual HRESULT HWInitEx(const char* devicePath, IUnknown* first, IUnknown* second, IUnknown* third,
                           IUnknown* fourth, IUnknown* fifth) = 0;
  virtual HRESULT HWUnInit() = 0;  // 5

 protected:
  ~IDeviceAPI() = default;
};

struct IDeviceDtvInit : IUnknown {
  virtual HRESULT InitDtv(IUnknown* tunerFilter, INT reserved) = 0;  // 3: 0 when the device takes the graph

 protected:
  ~IDeviceDtvInit() = default;
};

struct IZelkDtvConfig : IUnknown {
  virtual HRESULT GetSignalQuality(INT* quality) = 0;    // 3: 0-100
  virtual HRESULT GetSignalStrength(INT* strength) = 0;  // 4: 0-100 (the host shows tenths)

 protected:
  ~IZelkDtvConfig() = default;
};

struct IDeviceBlindScan : IUnknown {
  // 3: run 1 starts a scan on the device's thread, 0 stops it (code 1005 follows).
  virtual HRESULT BlindScan(BlindScanReport report, INT run, BlindScanParams params, void* context) = 0;

 protected:
  ~IDeviceBlindScan() = default;
};

struct IDeviceDiseqc : IUnknown {
  virtual HRESULT SetDiSEqCToneBurst(INT burst) = 0;         // 3: 0 none, 1 A, 2 B
  virtual HRESULT SetDiSEqCRepeats(INT repeats) = 0;         // 4
  virtual HRESULT SendDiSEqCCommand(DiseqcPacket packet) = 0;  // 5
  virtual HRESULT ReceiveDiSEqCCommand(DiseqcPacket* packet) = 0;  // 6

 protected:
  ~IDeviceDiseqc() = default;
};

struct IDeviceFirmware : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT XCVFirmwareDownload(INT variant) = 0;  // 5

 protected:
  ~IDeviceFirmware() = default;
};

struct IDeviceFirmware2 : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT XCVFirmwareDownload(INT variant) = 0;  // 8

 protected:
  ~IDeviceFirmware2() = default;
};

struct IDeviceCI : IUnknown {
  virtual HRESULT SetGraphMode(INT mode) = 0;    // 3
  virtual HRESULT SetCIMode(INT mode) = 0;       // 4: 0, 2 or 3
  virtual HRESULT SetCIValue(INT* value) = 0;    // 5: the address of the caller's CI value

 protected:
  ~IDeviceCI() = default;
};

COM_INTERFACE(IDeviceAPI, IID_IDeviceAPI);
COM_INTERFACE(IDeviceDtvInit, IID_IDeviceDtvInit);
COM_INTERFACE(IZelkDtvConfig, IID_IZelkDtvConfig);
COM_INTERFACE(IDeviceBlindScan, IID_IDeviceBlindScan);
COM_INTERFACE(IDeviceDiseqc, IID_IDeviceDiseqc);
COM_INTERFACE(IDeviceFirmware, IID_IDeviceFirmware);
COM_INTERFACE(IDeviceFirmware2, IID_IDeviceFirmware2);
COM_INTERFACE(IDeviceCI, IID_IDeviceCI);
