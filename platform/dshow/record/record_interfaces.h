// Class ids, media subtypes and configuration interfaces of the stock recording writers.
#pragma once

#include "platform/win32/export.h"
// Declares the identities and the configuration contracts that an AVI or WAV recording graph
// shares with its host. A host creates a writer by its class id, asks it for a configuration
// interface by the interface id, and sets the options through that. The order of the virtual
// methods is the binary layout COM callers go by, so reordering them breaks those callers.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

DS_GUID(CLSID_AviDest, 0xE2510970, 0xF137, 0x11CE, 0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DS_GUID(CLSID_WavDest, 0x3C78B8E2, 0x6C4D, 0x11D1, 0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99);

DS_GUID(MEDIASUBTYPE_Avi, 0xE436EB88, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DS_GUID(MEDIASUBTYPE_WAVE, 0xE436EB8B, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

DS_GUID(IID_IConfigAviMux, 0x5ACD6AA0, 0xF482, 0x11CE, 0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DS_GUID(IID_IConfigInterleaving, 0xBEE3D220, 0x157B, 0x11D0, 0xBD, 0x23, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);

inline constexpr const char16_t* kAviMuxName = u"AVI Mux";
inline constexpr const char16_t* kWavDestName = u"WAV Dest";

struct IConfigAviMux : IUnknown {
  // The stream whose clock paces the file (-1: none).
  virtual HRESULT SetMasterStream(LONG iStream) = 0;
  virtual HRESULT GetMasterStream(LONG* pStream) = 0;
  // Whether an AVI 1.0 index is written besides the OpenDML one.
  virtual HRESULT SetOutputCompatibilityIndex(BOOL fOldIndex) = 0;
  virtual HRESULT GetOutputCompatibilityIndex(BOOL* pfOldIndex) = 0;

 protected:
  // Protected and not virtual, so a holder of the interface cannot delete through it; lifetime
  // goes through Release.
  ~IConfigAviMux() = default;
};
COM_INTERFACE(IConfigAviMux, IID_IConfigAviMux);

enum InterleavingMode { INTERLEAVE_NONE = 0, INTERLEAVE_CAPTURE = 1, INTERLEAVE_FULL = 2, INTERLEAVE_NONE_BUFFERED = 3 };

struct IConfigInterleaving : IUnknown {
  virtual HRESULT put_Mode(InterleavingMode mode) = 0;
  virtual HRESULT get_Mode(InterleavingMode* pMode) = 0;
  // Both times are REFERENCE_TIME, in units of 100 ns: one second is 10000000. They travel by
  // pointer, unlike the mode.
  virtual HRESULT put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) = 0;
  virtual HRESULT get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) = 0;

 protected:
  ~IConfigInterleaving() = default;
};
COM_INTERFACE(IConfigInterleaving, IID_IConfigInterleaving);

CORVEXA_EXPORT_END
