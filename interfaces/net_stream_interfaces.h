// What both graph objects answer for network streaming: the stream block their net modes take by
// value, the MPEG capability query, and the relay to the network sender (RTSP entries, client
// addresses, the Windows Media profile). Header only.
#pragma once

#include <cstddef>

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(IID_INetStreamingSupportFormat, 0x23E47C62, 0xA514, 0x4655, 0xB0, 0x05, 0xB0, 0x00, 0xFF, 0xAC, 0xE0, 0x5B);
DEFINE_GUID(IID_INetStreamCtrl, 0x1018C279, 0xF2DC, 0x4E67, 0x9F, 0xB3, 0x1C, 0xAA, 0x37, 0x05, 0x35, 0x37);

struct IWMProfile;

// The network-stream block (1120 bytes, by value). formatParams is laid out as the per-format
// part of the record block: the 13-value MPEG section, the AVI or WAV/MP3 section, or the
// Windows Media profile (a GUID for format 8, an IWMProfile pointer for format 10).
struct NetStreamParams {
  LONG transport;          // 1 RTSP, 2 HTTP, 3 Windows Media only
  LONG format;             // the record format ids: 0-4 MPEG, 5 AVI, 6 MP3, 7 WAV, 8/10 WM, 9 H.264
  WCHAR fileName[260];     // NetRecordModeW's file
  LONG senderParams[8];    // sender values 1 to 8
  LONG audioOnly;          // nonzero: no video (MPEG builder)
  BYTE formatParams[556];
};
static_assert(sizeof(NetStreamParams) == 1120);
static_assert(offsetof(NetStreamParams, senderParams) == 528);
static_assert(offsetof(NetStreamParams, audioOnly) == 560);
static_assert(offsetof(NetStreamParams, formatParams) == 564);

// An RTSP entry as the sender takes it (48 bytes): a name of at most 19 characters and two values.
struct RtspEntry {
  WCHAR name[20];
  LONG value1;
  LONG value2;
};
static_assert(sizeof(RtspEntry) == 48);

// What the sender reports of an entry (56 bytes).
struct RtspEntryInfo {
  WCHAR name[20];
  LONG values[4];
};
static_assert(sizeof(RtspEntryInfo) == 56);

// Slots 3 to 7. Standards: 1 525 lines, 2 625 lines.
#define CORVEXA_INETSTREAMINGSUPPORTFORMAT_SLOTS(X)                                                         \
  X(get_NetCardSupportFormat, (LONG standard, LONG * value))                                                \
  X(get_NetMPEG1SupportFormat, (LONG standard, LONG * v1, LONG * v2, LONG * v3, LONG * v4, LONG * v5,       \
                                LONG * v6, LONG * v7, LONG * v8, LONG * v9, LONG * v10, LONG * v11, LONG * v12)) \
  X(IsNetMPEG1SupportFormat, (LONG standard, LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7,  \
                              LONG v8, LONG v9, LONG v10, LONG v11))                                        \
  X(get_NetMPEG2SupportFormat, (LONG standard, LONG * v1, LONG * v2, LONG * v3, LONG * v4, LONG * v5,       \
                                LONG * v6, LONG * v7, LONG * v8, LONG * v9, LONG * v10, LONG * v11, LONG * v12)) \
  X(IsNetMPEG2SupportFormat, (LONG standard, LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7,  \
                              LONG v8, LONG v9, LONG v10, LONG v11))

// Slots 3 to 16. GetNetClientAddress: the digital object reads `*value` as the address buffer's
// room in characters before the sender, which may answer through it, is asked.
#define CORVEXA_INETSTREAMCTRL_SLOTS(X)                                                                 \
  X(PutRtspEntry1A, (LPCWSTR name, LONG value1, LONG value2))                                           \
  X(PutRtspEntry1B, (LPCWSTR name, LONG value1, LONG value2))                                           \
  X(PutRtspEntry2A, (LPCWSTR name, LONG value1, LONG value2))                                           \
  X(PutRtspEntry2B, (LPCWSTR name, LONG value1, LONG value2))                                           \
  X(PutRtspValuesA, (LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7))                    \
  X(PutRtspValuesB, (LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7))                    \
  X(PassRtspValue2, (LONG value))                                                                       \
  X(GetRtspEntry2, (LONG index, RtspEntryInfo * info))                                                  \
  X(PassRtspValue1, (LONG value))                                                                       \
  X(GetRtspEntry1, (LONG index, RtspEntryInfo * info))                                                  \
  X(PassNetClientValue, (LONG value))                                                                   \
  X(GetNetClientAddress, (LONG index, WCHAR * address, LONG * value))                                   \
  X(SetNetAsfProfileById, (GUID profileId))                                                             \
  X(SetNetAsfProfile, (IWMProfile * profile))

#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
struct INetStreamingSupportFormat : IUnknown {
  CORVEXA_INETSTREAMINGSUPPORTFORMAT_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~INetStreamingSupportFormat() = default;
};
COM_INTERFACE(INetStreamingSupportFormat, IID_INetStreamingSupportFormat);

struct INetStreamCtrl : IUnknown {
  CORVEXA_INETSTREAMCTRL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~INetStreamCtrl() = default;
};
COM_INTERFACE(INetStreamCtrl, IID_INetStreamCtrl);
#undef CORVEXA_DECLARE_SLOT
