// Internal to graph/core: the private-interface operations of the maker filter catalogue on the
// recording chain, decoders, captions, V-Chip, video processing, 3D, network sender, audio
// effect and plug-in filters. Each takes the catalogue's member (null when empty) and does what
// the catalogue's operation of the same name does; CCorvexaFilters forwards to them.
#pragma once

#include "interfaces/decoder_interfaces.h"
#include "interfaces/recording_filters.h"
#include "interfaces/subtitle_interfaces.h"
#include "interfaces/vchip_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/graph_interfaces.h"

namespace maker_ops {

// The private interface of a member: S_OK with the interface, or the query's failure.
template <class I>
HRESULT QueryPrivate(IUnknown* filter, ComPtr<I>& out) {
  out = nullptr;
  HRESULT hr = filter->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr) && !out) return E_NOINTERFACE;
  return hr;
}

// ---- recording chain ----
HRESULT ConnectAACEncoder(IBaseFilter* encoder, IGraphBuilder* graph, IPin* upstream, IPin** encoderOut);
HRESULT SetAACEncoderParams(IUnknown* encoder, const LONG (&values)[19]);
HRESULT ConnectH264Encoder(IBaseFilter* encoder, IGraphBuilder* graph, IPin* upstream, IPin** encoderOut);
HRESULT SetH264EncoderParams(IUnknown* encoder, const LONG (&values)[15]);
HRESULT ConnectMP4Multiplexer(IBaseFilter* mux, IGraphBuilder* graph, IPin* video, IPin* audio);
HRESULT SetMP4MultiplexerParams(IUnknown* mux, LONG first, LONG second, LONG splitSize, const void* data);
HRESULT SetMP4MultiplexerCallback(IUnknown* mux, MP4FileCallback callback, void* context);
HRESULT SetMP4MultiplexerProperty10(IUnknown* mux, LONG value);

// ---- decoders, captions, V-Chip ----
HRESULT GetH264DecoderImage(IUnknown* decoder, BYTE** image, DWORD waitMs);
HRESULT GetH264DecoderDXVA(IUnknown* decoder, LONG* flag);
HRESULT SetH264DecoderDXVA(IUnknown* decoder, LONG flag);
HRESULT GetH264DecoderStatsData(IUnknown* decoder, void* record);
HRESULT SetH264DecoderDeinterlace(IUnknown* decoder, LONG mode);
HRESULT GetH264DecoderDeinterlace(IUnknown* decoder, LONG* mode);
HRESULT SetDTVCCDecoderProperty(IUnknown* decoder, LONG mode, LONG channelOrService);
HRESULT GetDTVCCDecoderProperty(IUnknown* decoder, LONG* mode, LONG* channelOrService);
HRESULT SetDTVCCAttribute(IUnknown* decoder, LONG attribute, LONG value);
HRESULT GetDTVCCAttribute(IUnknown* decoder, const LONG* attribute, LONG* value);
HRESULT ResetVChipRating(IUnknown* decoder);
HRESULT GetVChipRating(IUnknown* decoder, INT* system, INT* level, INT* attributes);
HRESULT SetVChipRatingCallback(IUnknown* decoder, RatingCallback callback, void* context);

}  // namespace maker_ops
