// Internal to outside/makerfilters: CRecordingMakerFilter, the stand-in for a maker filter with no
// real backing here: its filter state, one input and one output that pass every sample through
// unchanged (an input with nothing behind it takes the samples, as a sink does), and the private
// interfaces it is told to answer, each of which records its calls and answers S_OK unless a
// script says otherwise.
#pragma once

#include <vector>

#include "outside/makerfilters/maker_interfaces.h"
#include "platform/dshow/base/ctransinplacefilter.h"

class CRecordingMakerFilter final : public CTransInPlaceFilter {
 public:
  CRecordingMakerFilter(const CLSID& clsid, const std::vector<IID>& iids, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  HRESULT Transform(IMediaSample*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

 protected:
  void CreatePins() override;

 private:
  MakerInterfaces m_interfaces;
};
