// CDtvccDecoder: the maker's DTVCC Decoder on the stock line-21 decoder: the Video Decoder's
// cc_data triplets (or bare line-21 byte pairs) in, caption pictures out, set up through its
// properties by number. Caption mode 2 shows the analog channel (CC1 or CC2, the field-1
// channels); mode 1 shows nothing; mode 4 shows the chosen CEA-708 service, whose text is drawn
// as the line-21 decoder draws a pop-on caption (up to four rows of 32 characters).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <string>

#include "interfaces/subtitle_interfaces.h"
#include "outside/decoders/dtvcc_service_decoder.h"
#include "platform/dshow/render/cline21decoder.h"

class CDtvccDecoder : public CLine21Decoder, public IDTVCCDecoder {
 public:
  CDtvccDecoder(IUnknown* pUnk, HRESULT* phr);
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetProperty(LONG number, LONG* value) override;
  HRESULT GetProperty(LONG number, LONG* value) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT Receive(IMediaSample* pSample) override;

  // The line-21 pairs of a pop-on caption showing `text` (rows by line feed), for channel 1.
  static std::vector<BYTE> PopOnPairs(const std::string& text);

 private:
  void ApplyMode();  // call with m_propertyLock held

  std::mutex m_propertyLock;
  std::map<LONG, LONG> m_properties;
  DtvccServiceDecoder m_digital;  // streaming thread only, its service set under the lock
  int m_digitalService = 1;
  std::string m_shownText;
};

HRESULT RegisterDtvccDecoder();

CORVEXA_EXPORT_END
