// Internal to outside/makerfilters: CRecordingMakerFilter, the stand-in for a maker filter with no
// real backing here: no pins, its filter state, and the private interfaces it is told to answer,
// each of which records its calls and answers S_OK unless a script says otherwise.
#pragma once

#include <vector>

#include "outside/makerfilters/maker_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"

class CRecordingMakerFilter final : public CBaseFilter {
 public:
  CRecordingMakerFilter(const CLSID& clsid, const std::vector<IID>& iids, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

 private:
  CCritSec m_lock;
  MakerInterfaces m_interfaces;
};
