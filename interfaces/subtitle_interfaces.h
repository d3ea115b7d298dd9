// What other modules see of the maker's DVB Subtitle Filter, Teletext Filter and DTVCC Decoder:
// classes, names and private interfaces in slot order (slots 0-2 are IUnknown). Header only.
#pragma once

#include "interfaces/maker_filter_interfaces.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_CorvexaDVBSubtitleFilter, 0xC38F48AA, 0x572A, 0x4BEA, 0xAA, 0x2A, 0x7E, 0x28, 0xFA, 0xA2, 0xB2, 0x8D);
DEFINE_GUID(IID_IDVBSubtitleFilter, 0xEBDCD744, 0x37A5, 0x4497, 0xBC, 0xD3, 0x2E, 0x64, 0x98, 0x94, 0xCF, 0xB9);
// The demultiplexer's "Subtitle" pin: major type Stream, this subtype.
DEFINE_GUID(MEDIASUBTYPE_DVB_SUBTITLES, 0x59101A98, 0x209C, 0x4CCF, 0xB6, 0xE1, 0x2C, 0x30, 0x03, 0xF5, 0xAB, 0x85);

inline constexpr char16_t kDVBSubtitleFilterName[] = u"Corvexa DVB Subtitle Filter";

struct IDVBSubtitleFilter : IUnknown {
  virtual HRESULT Enable(LONG enable) = 0;                                          // 3
  virtual HRESULT GetEnable(LONG* enable) = 0;                                      // 4
  // The page shown: by composition and ancillary page id, as the PMT's subtitling descriptor
  // lists them.
  virtual HRESULT SetPage(WORD compositionPageId, WORD ancillaryPageId, BYTE subtitlingType) = 0;  // 5
  virtual HRESULT GetPage(WORD* compositionPageId, WORD* ancillaryPageId, BYTE* subtitlingType) = 0;  // 6

 protected:
  ~IDVBSubtitleFilter() = default;
};
COM_INTERFACE(IDVBSubtitleFilter, IID_IDVBSubtitleFilter);

DEFINE_GUID(CLSID_CorvexaTeletextFilter, 0xCE8C56A7, 0xD261, 0x4491, 0x83, 0xB1, 0x34, 0x11, 0x02, 0xBD, 0x16, 0x64);

inline constexpr char16_t kTeletextFilterName[] = u"Corvexa Teletext Filter";

// ITeletextFilter and the caption decoder's property interface IDTVCCDecoder are declared from
// the one table of maker_filter_interfaces.h.

DEFINE_GUID(CLSID_CorvexaDTVCCDecoder, 0xBCBE73F3, 0xCDF8, 0x481F, 0x99, 0xBA, 0x6B, 0xA0, 0xD3, 0x6F, 0x55, 0x9F);

inline constexpr char16_t kDTVCCDecoderName[] = u"Corvexa DTVCC Decoder";

// The Video Decoder's caption output in its first type: each picture's A/53 cc_data triplets
// whole (line-21 pairs and the digital services' packets); a Line 21 Decoder takes the second,
// line-21 byte pairs. Major type MEDIATYPE_AUXLine21Data.
DEFINE_GUID(MEDIASUBTYPE_CcDataTriplets, 0x6C8A3E52, 0x0F4B, 0x4C1D, 0x9A, 0x27, 0x5E, 0x31, 0xB0, 0x48, 0xD2, 0x19);

// The caption decoder's properties by number; each value one 32-bit integer.
inline constexpr LONG kDtvccCaptionMode = 0x60000000;     // 1 off, 2 analog line-21, 4 digital services
inline constexpr LONG kDtvccDigitalService = 0x60000001;
inline constexpr LONG kDtvccAnalogChannel = 0x60000009;   // zero-based: 0 is CC1
inline constexpr LONG kDtvccModeOff = 1;
inline constexpr LONG kDtvccModeAnalog = 2;
inline constexpr LONG kDtvccModeDigital = 4;

