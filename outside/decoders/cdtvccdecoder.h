// CDtvccDecoder: the maker's DTVCC Decoder on the stock line-21 decoder: line-21 byte pairs in,
// caption pictures out, set up through its properties by number. Caption mode 2 shows the
// analog channel (CC1 or CC2, the field-1 channels); mode 1 shows nothing; mode 4, the digital
// CEA-708 services, keeps its service number and shows nothing yet.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>

#include "interfaces/subtitle_interfaces.h"
#include "platform/dshow/render/cline21decoder.h"

class CDtvccDecoder : public CLine21Decoder, public IDTVCCDecoder {
 public:
  CDtvccDecoder(IUnknown* pUnk, HRESULT* phr);
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetProperty(LONG number, LONG* value) override;
  HRESULT GetProperty(LONG number, LONG* value) override;

 private:
  void ApplyMode();  // call with m_propertyLock held

  std::mutex m_propertyLock;
  std::map<LONG, LONG> m_properties;
};

HRESULT RegisterDtvccDecoder();

CORVEXA_EXPORT_END
