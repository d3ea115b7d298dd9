// Internal to graph/core: the private-interface operations of the maker filter catalogue on the
// recording chain, decoders, captions, V-Chip, video processing, 3D, network sender, audio
// effect and plug-in filters. Each takes the catalogue's member (null when empty) and does what
// the catalogue's operation of the same name does; CCorvexaFilters forwards to them.
#pragma once

#include "interfaces/decoder_interfaces.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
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
HRESULT SetStreamCountState(IUnknown* counter, LONG state);
HRESULT SetExceptionCallback(IUnknown* counter, MakerEventCallback callback, void* context);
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

// ---- video processing ----
HRESULT SetVideoScalerSize(IUnknown* scaler, LONG width, LONG height);
HRESULT GetVideoScalerSize(IUnknown* scaler, LONG* width, LONG* height);
// Positions 3 to 14, each with as many of a, b, c as the position takes.
HRESULT ImageMixerOsdOperation(IUnknown* mixer, int position, LONG_PTR a, LONG_PTR b, LONG_PTR c);
HRESULT GetImageMixerAspectMode(IUnknown* mixer, LONG* mode);
HRESULT SetImageMixerAspectMode(IUnknown* mixer, LONG mode);
HRESULT SetZoomingParam(IUnknown* zooming, ZoomParam* param);
HRESULT GetZoomingParam(IUnknown* zooming, ZoomParam* param);
HRESULT GetZoomingCapability(IUnknown* zooming, LONG* capability);
HRESULT GetZoomingSourceRect(IUnknown* zooming, RECT* rect);
HRESULT SetVideoEnhancementLevel(IUnknown* enhancement, LONG level);
HRESULT GetVideoEnhancementLevel(IUnknown* enhancement, LONG* level);
HRESULT SetVideoEnhancementType(IUnknown* enhancement, LONG type);
HRESULT GetVideoEnhancementType(IUnknown* enhancement, LONG* type);
HRESULT SetVideoEnhancementMode(IUnknown* enhancement, LONG mode);
HRESULT GetVideoEnhancementMode(IUnknown* enhancement, LONG* mode);
HRESULT SetScalingSize(IUnknown* scaling, const ScalingGeometry& geometry);
HRESULT GetScalingSize(IUnknown* scaling, ScalingGeometry* geometry);
HRESULT SetScalingAlgorithm(IUnknown* scaling, ScalingAlgorithm algorithm);
HRESULT GetScalingAlgorithm(IUnknown* scaling, ScalingAlgorithm* algorithm);
// The compute level of a capability word: bits 8-23 when any of bits 24-27 is set, else 0.
LONG ScalingComputeLevel(DWORD capability);
// Without a filter, one is made for the question and released at once.
HRESULT GetScalingCapability(IUnknown* scaling, LONG* level);

// ---- 3D ----
HRESULT SetEvr3dInputLayout(IUnknown* presenter, DWORD layout);
HRESULT GetEvr3dInputLayout(IUnknown* presenter, DWORD* layout);
HRESULT SetEvr3dOutputMethod(IUnknown* presenter, DWORD method);
HRESULT GetEvr3dOutputMethod(IUnknown* presenter, DWORD* method);
HRESULT SetVideoProcessor3dInputLayout(IUnknown* processor, DWORD layout);
HRESULT GetVideoProcessor3dInputLayout(IUnknown* processor, DWORD* layout);
HRESULT SetVideoProcessor3dOutputMethod(IUnknown* processor, DWORD method);
HRESULT GetVideoProcessor3dOutputMethod(IUnknown* processor, DWORD* method);
HRESULT SetConverterDepthPosition(IUnknown* converter, float depth);
HRESULT SetConverterDepthField(IUnknown* converter, float depth);
HRESULT GetConverterDepthPosition(IUnknown* converter, double* depth);
HRESULT GetConverterDepthField(IUnknown* converter, double* depth);
HRESULT SetConverterMode(IUnknown* converter, LONG value);

// ---- network stream sender ----
HRESULT SetAmsSenderStreamMode(IUnknown* sender, LONG_PTR a, LONG_PTR b, LONG_PTR x1, LONG x2, LONG x3, LONG x4);
HRESULT SetAmsSenderStreamTarget(IUnknown* sender, LONG_PTR a, LONG_PTR b, LONG_PTR x);
HRESULT SetAmsSenderPairMode(IUnknown* sender, LONG_PTR x1, LONG x2, LONG x3, LONG x4, LONG_PTR a, LONG_PTR b);
HRESULT SetAmsSenderPairTarget(IUnknown* sender, LONG_PTR x, LONG_PTR a, LONG_PTR b);
HRESULT SetAmsSenderHttpParam(IUnknown* sender, LONG_PTR a, LONG_PTR b);
HRESULT SetAmsSenderRtspParam(IUnknown* sender, LONG_PTR a, LONG_PTR b, LONG x1, LONG x2);
HRESULT SetAmsSenderRtspSsrc(IUnknown* sender, LONG x, LONG_PTR a);
HRESULT SetAmsSenderRtspClientDesc(IUnknown* sender, LONG_PTR a, LONG x);
HRESULT SetAmsSenderStreamValue(IUnknown* sender, LONG x);
HRESULT SetAmsSenderSessionValues(IUnknown* sender, const LONG (&values)[7]);
HRESULT SetAmsSenderTransport3(IUnknown* sender);

// ---- audio effect ----
HRESULT GetWaveEffectSpectrum(IUnknown* effect, LONG* values, LONG count);
HRESULT SetWaveEffectSpectrumState(IUnknown* effect, LONG on);
HRESULT GetWaveEffectSpectrumState(IUnknown* effect, LONG* on);
HRESULT SetWaveEffectEqualizer(IUnknown* effect, LONG enable, float* gains);
HRESULT GetWaveEffectEqualizer(IUnknown* effect, LONG* enable, float* gains);
HRESULT SetWaveEffectMute(IUnknown* effect, LONG mute);
HRESULT GetWaveEffectMute(IUnknown* effect, LONG* mute);
HRESULT SetWaveEffectVolume(IUnknown* effect, LONG volume);
HRESULT GetWaveEffectVolume(IUnknown* effect, LONG* volume);
HRESULT SetWaveEffectDataCallback(IUnknown* effect, MakerPropertyCallback callback, void* context);

// ---- plug-in ----
// Up to six arguments in the filter method's order; pointers and 32-bit values alike.
using PlugInArguments = LONG_PTR[6];
// One row of the map from the graph's plug-in control (host positions 4 to 19) to the filter's
// positions; mustNotBeNull and alsoNotNull count arguments from 1 (0: no check).
struct PlugInMapRow {
  int hostPosition;
  int filterPosition;
  int mustNotBeNull;
  int alsoNotNull;
  HRESULT nullResult;
};
inline constexpr PlugInMapRow kPlugInMap[] = {
    {4, 8, 3, 0, E_POINTER},   {5, 7, 0, 0, S_OK},        {6, 4, 0, 0, S_OK},        {7, 3, 6, 0, E_FAIL},
    {8, 13, 1, 0, E_POINTER},  {9, 6, 1, 2, E_POINTER},   {10, 5, 0, 0, S_OK},       {11, 9, 0, 0, S_OK},
    {12, 10, 0, 0, S_OK},      {13, 11, 0, 0, S_OK},      {14, 12, 3, 0, E_POINTER}, {15, 16, 0, 0, S_OK},
    {16, 17, 2, 0, E_POINTER}, {17, 18, 0, 0, S_OK},      {18, 19, 3, 0, E_POINTER}, {19, 20, 3, 0, E_POINTER},
    // The plug-in timer interface's two: the graph's callback (position 14) and position 15.
    {0, 14, 1, 0, E_POINTER},  {0, 15, 0, 0, S_OK},
};
const PlugInMapRow* FindPlugInRow(int filterPosition);
// The filter's method at `filterPosition` (3 to 20): E_FAIL for an empty member, then the row's
// check, then the query's failure or the method's result.
HRESULT PlugInOperation(IUnknown* plugIn, int filterPosition, const PlugInArguments& arguments);

// What changed, in the settings-change notice (filter position 17).
enum PlugInChange : DWORD {
  kPlugInTuning = 0x8,
  kPlugInBrightness = 0x40,
  kPlugInContrast = 0x80,
  kPlugInSaturation = 0x100,
  kPlugInHue = 0x200,
  kPlugInSharpness = 0x400,
  kPlugInGain = 0x800,
  kPlugInOverscan = 0x78000,  // all four edges
};

}  // namespace maker_ops
