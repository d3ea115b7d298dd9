// CInfTee: the infinite pin tee. Every sample of its input goes, unchanged, to every
// connected output; a free output pin is always there for one more branch.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <vector>

#include "platform/dshow/base/cbasefilter.h"

class CTeeInputPin;
class CTeeOutputPin;

class CInfTee : public CBaseFilter {
 public:
  CInfTee(IUnknown* pUnk, HRESULT* phr);
  ~CInfTee() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // Called by the pins.
  CTeeInputPin* Input() { return m_input.get(); }
  void OutputConnected();
  template <class F>
  HRESULT ForEachConnectedOutput(F f);

 private:
  CCritSec m_lock;
  std::unique_ptr<CTeeInputPin> m_input;
  std::vector<std::unique_ptr<CTeeOutputPin>> m_outputs;
};

CORVEXA_EXPORT_END
