// CMpeg2Encoder: the maker's MPEG-2 Encoder, video on input 0, PCM on input 1 and line-21
// caption pairs on input 2 (carried in the pictures), an MPEG-2 program stream out. It is the Video Encoder, the Audio Encoder and the Multiplexer at their
// defaults (MPEG-2 video, layer 2 at 224 kbit/s, 2048-byte packs) wired inside one filter: its
// pins hand samples to the inner filters through pins of its own that no graph sees.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <memory>

#include "interfaces/maker_filter_interfaces.h"
#include "interfaces/recording_filters.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"

inline constexpr const char16_t* kMpeg2EncoderName = u"Corvexa MPEG-2 Encoder";

// The graphs set the encoder's maker properties by number (0x40000000: the caption standard);
// it keeps them for reading back and encodes as before.
class CMpeg2Encoder final : public CBaseFilter, public IMakerProperties {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CMpeg2Encoder(IUnknown* pUnkOuter, HRESULT* phr);
  ~CMpeg2Encoder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT SetProperty(LONG number, LONG* value) override;
  HRESULT GetProperty(LONG number, LONG* value) override;
  HRESULT SetPropertyCallback(LONG, MakerPropertyCallback, void*) override { return E_NOTIMPL; }

  int GetPinCount() override { return 4; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  // The inner filters post their events (a full disk) to the same graph.
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  struct Inner;

 private:
  CCritSec m_filterLock;
  std::unique_ptr<Inner> m_inner;
  std::map<LONG, LONG> m_properties;
};

CORVEXA_EXPORT_END
