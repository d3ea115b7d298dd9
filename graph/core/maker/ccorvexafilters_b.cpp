// CCorvexaFilters' operations on the recording-chain, decoder, caption, V-Chip, video-processing,
// 3D, sender, audio-effect and plug-in filters: each hands its row's filter to the operation of
// the same name in maker_ops.
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_ops_b.h"

namespace {

// Turns a pointer or an integer into one LONG_PTR so that PlugInOperation's array can hold both
// kinds. A LONG keeps its sign, so -1 stays -1. A DWORD is unsigned, so in a 64-bit build
// 0x80000000 becomes 2147483648, while in a 32-bit build, where LONG_PTR has 32 bits, the same
// bits read as a negative number.
template <class T>
LONG_PTR Word(T value) {
  // The test has to be made at compile time: static_cast from a pointer to an integer does not
  // compile, so with a plain if this template would fail for pointer arguments. The branch not
  // chosen is dropped before it is checked for T.
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<LONG_PTR>(value);
  else
    return static_cast<LONG_PTR>(value);
}

}  // namespace

// Builds the row constant's name by token pasting and fetches that row's raw pointer:
// ROW(H264Decoder) becomes Reference(kH264DecoderRow).Get(). A name without a matching constant
// therefore fails to compile. The pointer may be null when the row holds no filter; nothing here
// tests for that, because the maker_ops functions do it and answer E_FAIL, as the decoder
// operations show. The macro works only inside members of this class, since Reference is looked up
// there.
#define ROW(X) Reference(k##X##Row).Get()

// The target is StreamCount2 (row 21), not StreamCount (row 20). Both rows create the same class
// under the same display name, so naming the wrong one would still compile and run, but would
// reach a different filter instance.
HRESULT CCorvexaFilters::SetStreamCountState(LONG state) { return maker_ops::SetStreamCountState(ROW(StreamCount2), state); }
// Uses the same row 21 counter as SetStreamCountState. The context pointer is passed on without
// being looked at, so its lifetime stays the caller's business.
HRESULT CCorvexaFilters::SetExceptionCallback(MakerEventCallback callback, void* context) {
  return maker_ops::SetExceptionCallback(ROW(StreamCount2), callback, context);
}

HRESULT CCorvexaFilters::ConnectAACEncoder(IGraphBuilder* graph, IPin* upstream, IPin** encoderOut) {
  return maker_ops::ConnectAACEncoder(ROW(AACEncoder), graph, upstream, encoderOut);
}
// Packs the loose arguments into one array, so that the operation can treat them by index while
// callers keep a flat parameter list.
HRESULT CCorvexaFilters::SetAACEncoderParams(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7, LONG v8,
                                             LONG v9, LONG v10, LONG v11, LONG v12, LONG v13, LONG v14, LONG v15,
                                             LONG v16, LONG v17, LONG v18, LONG v19) {
  // Position is the only link between a parameter and its meaning to the operation: v1 lands at
  // index 0, v5 at index 4 and v19 at index 18. The array lives on this stack frame, so a pointer
  // to it is valid only until the call returns.
  const LONG values[19] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19};
  return maker_ops::SetAACEncoderParams(ROW(AACEncoder), values);
}
HRESULT CCorvexaFilters::ConnectH264Encoder(IGraphBuilder* graph, IPin* upstream, IPin** encoderOut) {
  return maker_ops::ConnectH264Encoder(ROW(H264Encoder), graph, upstream, encoderOut);
}
HRESULT CCorvexaFilters::SetH264EncoderParams(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7, LONG v8,
                                              LONG v9, LONG v10, LONG v11, LONG v12, LONG v13, LONG v14, LONG v15) {
  // Same packing as for the AAC encoder, with fifteen slots: v15 ends at index 14. If a parameter
  // is added, the array size and the list must change together, because a size left too large
  // would fill the tail with zeros without an error.
  const LONG values[15] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15};
  return maker_ops::SetH264EncoderParams(ROW(H264Encoder), values);
}
HRESULT CCorvexaFilters::ConnectMP4Multiplexer(IGraphBuilder* graph, IPin* video, IPin* audio) {
  return maker_ops::ConnectMP4Multiplexer(ROW(MP4Multiplexer), graph, video, audio);
}
// The data pointer is handed over untouched: no copy is made and no text is converted at this
// level.
HRESULT CCorvexaFilters::SetMP4MultiplexerParams(LONG first, LONG second, LONG splitSize, const void* data) {
  return maker_ops::SetMP4MultiplexerParams(ROW(MP4Multiplexer), first, second, splitSize, data);
}
HRESULT CCorvexaFilters::SetMP4MultiplexerCallback(MP4FileCallback callback, void* context) {
  return maker_ops::SetMP4MultiplexerCallback(ROW(MP4Multiplexer), callback, context);
}
HRESULT CCorvexaFilters::SetMP4MultiplexerProperty10(LONG value) {
  return maker_ops::SetMP4MultiplexerProperty10(ROW(MP4Multiplexer), value);
}

// The operation tests image before the decoder, so a null image gives E_POINTER even when row 25
// is empty. With a valid image and no decoder the result is E_FAIL.
HRESULT CCorvexaFilters::GetH264DecoderImage(BYTE** image, DWORD waitMs) {
  return maker_ops::GetH264DecoderImage(ROW(H264Decoder), image, waitMs);
}
// The result is reduced to 0 or 1: a stored setting of 5 would be reported as 1. On failure *flag
// keeps the value it had.
HRESULT CCorvexaFilters::GetH264DecoderDXVA(LONG* flag) { return maker_ops::GetH264DecoderDXVA(ROW(H264Decoder), flag); }
HRESULT CCorvexaFilters::SetH264DecoderDXVA(LONG flag) { return maker_ops::SetH264DecoderDXVA(ROW(H264Decoder), flag); }
// Here the decoder is tested before the record, the reverse of GetH264DecoderImage: with both
// missing the answer is E_FAIL, not E_POINTER.
HRESULT CCorvexaFilters::GetH264DecoderStatsData(void* record) {
  return maker_ops::GetH264DecoderStatsData(ROW(H264Decoder), record);
}
HRESULT CCorvexaFilters::SetH264DecoderDeinterlace(LONG mode) {
  return maker_ops::SetH264DecoderDeinterlace(ROW(H264Decoder), mode);
}
HRESULT CCorvexaFilters::GetH264DecoderDeinterlace(LONG* mode) {
  return maker_ops::GetH264DecoderDeinterlace(ROW(H264Decoder), mode);
}
// The meaning of channelOrService depends on mode: it is ignored for mode 0, lowered by one for
// mode 1 and passed as it is for mode 2. A mode outside 0 to 2 gives E_FAIL before the decoder is
// touched.
HRESULT CCorvexaFilters::SetDTVCCDecoderProperty(LONG mode, LONG channelOrService) {
  return maker_ops::SetDTVCCDecoderProperty(ROW(DTVCCDecoder), mode, channelOrService);
}
HRESULT CCorvexaFilters::GetDTVCCDecoderProperty(LONG* mode, LONG* channelOrService) {
  return maker_ops::GetDTVCCDecoderProperty(ROW(DTVCCDecoder), mode, channelOrService);
}
HRESULT CCorvexaFilters::SetDTVCCAttribute(LONG attribute, LONG value) {
  return maker_ops::SetDTVCCAttribute(ROW(DTVCCDecoder), attribute, value);
}
// The attribute number comes in through a pointer, although it is only read. *value is set to 0
// before the decoder and the attribute number are tested, so after those failures the caller finds
// 0 there, not its old value.
HRESULT CCorvexaFilters::GetDTVCCAttribute(const LONG* attribute, LONG* value) {
  return maker_ops::GetDTVCCAttribute(ROW(DTVCCDecoder), attribute, value);
}
HRESULT CCorvexaFilters::ResetVChipRating() { return maker_ops::ResetVChipRating(ROW(VChipDecoder)); }
// All three outs are required; with a decoder present, a single null one gives E_POINTER and the
// decoder is not asked.
HRESULT CCorvexaFilters::GetVChipRating(INT* system, INT* level, INT* attributes) {
  return maker_ops::GetVChipRating(ROW(VChipDecoder), system, level, attributes);
}
HRESULT CCorvexaFilters::SetVChipRatingCallback(RatingCallback callback, void* context) {
  return maker_ops::SetVChipRatingCallback(ROW(VChipDecoder), callback, context);
}

HRESULT CCorvexaFilters::SetVideoScalerSize(LONG width, LONG height) {
  return maker_ops::SetVideoScalerSize(ROW(VideoScaler), width, height);
}
HRESULT CCorvexaFilters::GetVideoScalerSize(LONG* width, LONG* height) {
  return maker_ops::GetVideoScalerSize(ROW(VideoScaler), width, height);
}
// One entry point serves a whole range of operations, chosen by position. The three arguments are
// LONG_PTR so that each can carry either a number or a pointer; unlike the PlugInOperationN
// wrappers, there is no Word step here, so callers convert pointers themselves.
HRESULT CCorvexaFilters::ImageMixerOsdOperation(int position, LONG_PTR a, LONG_PTR b, LONG_PTR c) {
  return maker_ops::ImageMixerOsdOperation(ROW(ImageMixer), position, a, b, c);
}
HRESULT CCorvexaFilters::GetImageMixerAspectMode(LONG* mode) {
  return maker_ops::GetImageMixerAspectMode(ROW(ImageMixer), mode);
}
HRESULT CCorvexaFilters::SetImageMixerAspectMode(LONG mode) {
  return maker_ops::SetImageMixerAspectMode(ROW(ImageMixer), mode);
}
// The parameter block is passed by non-const pointer for setting as well as getting, so the
// signature does not promise that a set leaves the caller's block unchanged.
HRESULT CCorvexaFilters::SetZoomingParam(ZoomParam* param) { return maker_ops::SetZoomingParam(ROW(Zooming), param); }
HRESULT CCorvexaFilters::GetZoomingParam(ZoomParam* param) { return maker_ops::GetZoomingParam(ROW(Zooming), param); }
HRESULT CCorvexaFilters::GetZoomingCapability(LONG* capability) {
  return maker_ops::GetZoomingCapability(ROW(Zooming), capability);
}
HRESULT CCorvexaFilters::GetZoomingSourceRect(RECT* rect) { return maker_ops::GetZoomingSourceRect(ROW(Zooming), rect); }
HRESULT CCorvexaFilters::SetVideoEnhancementLevel(LONG level) {
  return maker_ops::SetVideoEnhancementLevel(ROW(VideoEnhancement), level);
}
HRESULT CCorvexaFilters::GetVideoEnhancementLevel(LONG* level) {
  return maker_ops::GetVideoEnhancementLevel(ROW(VideoEnhancement), level);
}
HRESULT CCorvexaFilters::SetVideoEnhancementType(LONG type) {
  return maker_ops::SetVideoEnhancementType(ROW(VideoEnhancement), type);
}
HRESULT CCorvexaFilters::GetVideoEnhancementType(LONG* type) {
  return maker_ops::GetVideoEnhancementType(ROW(VideoEnhancement), type);
}
HRESULT CCorvexaFilters::SetVideoEnhancementMode(LONG mode) {
  return maker_ops::SetVideoEnhancementMode(ROW(VideoEnhancement), mode);
}
HRESULT CCorvexaFilters::GetVideoEnhancementMode(LONG* mode) {
  return maker_ops::GetVideoEnhancementMode(ROW(VideoEnhancement), mode);
}
// Gathers eight loose numbers into the structure that GetScalingSize also uses, so both directions
// share one layout.
HRESULT CCorvexaFilters::SetScalingSize(LONG inputWidth, LONG inputHeight, LONG outputWidth, LONG outputHeight,
                                        LONG firstAspectX, LONG firstAspectY, LONG aspectX, LONG aspectY) {
  // The initialiser fills members by declaration order, not by name. With 1920, 1080, 1280, 720,
  // 16, 9, 4, 3 the first aspect pair is 16 and 9 and the second is 4 and 3. Reordering
  // ScalingGeometry's members would still compile but would send the values to the wrong places.
  const ScalingGeometry geometry{inputWidth, inputHeight, outputWidth, outputHeight,
                                 firstAspectX, firstAspectY, aspectX, aspectY};
  return maker_ops::SetScalingSize(ROW(VideoScalingSZ), geometry);
}
HRESULT CCorvexaFilters::GetScalingSize(ScalingGeometry* geometry) {
  return maker_ops::GetScalingSize(ROW(VideoScalingSZ), geometry);
}
HRESULT CCorvexaFilters::SetScalingAlgorithm(ScalingAlgorithm algorithm) {
  return maker_ops::SetScalingAlgorithm(ROW(VideoScalingSZ), algorithm);
}
HRESULT CCorvexaFilters::GetScalingAlgorithm(ScalingAlgorithm* algorithm) {
  return maker_ops::GetScalingAlgorithm(ROW(VideoScalingSZ), algorithm);
}
HRESULT CCorvexaFilters::GetScalingCapability(LONG* level) {
  return maker_ops::GetScalingCapability(ROW(VideoScalingSZ), level);
}

// The presenter is row 38, the one row created for IMFVideoPresenter and not as an ordinary
// filter, so these four operations fetch it through Presenter() and not through ROW.
HRESULT CCorvexaFilters::SetEvr3dInputLayout(DWORD layout) {
  return maker_ops::SetEvr3dInputLayout(Presenter().Get(), layout);
}
HRESULT CCorvexaFilters::GetEvr3dInputLayout(DWORD* layout) {
  return maker_ops::GetEvr3dInputLayout(Presenter().Get(), layout);
}
HRESULT CCorvexaFilters::SetEvr3dOutputMethod(DWORD method) {
  return maker_ops::SetEvr3dOutputMethod(Presenter().Get(), method);
}
HRESULT CCorvexaFilters::GetEvr3dOutputMethod(DWORD* method) {
  return maker_ops::GetEvr3dOutputMethod(Presenter().Get(), method);
}
// These reach the video processor in row 40, a different object from the presenter addressed by
// the Evr3d operations, although the parameters look alike. Choose the pair by which object should
// receive the layout or method.
HRESULT CCorvexaFilters::SetVideoProcessor3dInputLayout(DWORD layout) {
  return maker_ops::SetVideoProcessor3dInputLayout(ROW(VideoProcessor), layout);
}
HRESULT CCorvexaFilters::GetVideoProcessor3dInputLayout(DWORD* layout) {
  return maker_ops::GetVideoProcessor3dInputLayout(ROW(VideoProcessor), layout);
}
HRESULT CCorvexaFilters::SetVideoProcessor3dOutputMethod(DWORD method) {
  return maker_ops::SetVideoProcessor3dOutputMethod(ROW(VideoProcessor), method);
}
HRESULT CCorvexaFilters::GetVideoProcessor3dOutputMethod(DWORD* method) {
  return maker_ops::GetVideoProcessor3dOutputMethod(ROW(VideoProcessor), method);
}
// Setters take a float but the matching getters fill a double, so a value such as 0.1 that is set
// and read back need not compare equal to the double 0.1.
HRESULT CCorvexaFilters::SetConverterDepthPosition(float depth) {
  return maker_ops::SetConverterDepthPosition(ROW(Converter3D), depth);
}
HRESULT CCorvexaFilters::SetConverterDepthField(float depth) {
  return maker_ops::SetConverterDepthField(ROW(Converter3D), depth);
}
HRESULT CCorvexaFilters::GetConverterDepthPosition(double* depth) {
  return maker_ops::GetConverterDepthPosition(ROW(Converter3D), depth);
}
HRESULT CCorvexaFilters::GetConverterDepthField(double* depth) {
  return maker_ops::GetConverterDepthField(ROW(Converter3D), depth);
}
HRESULT CCorvexaFilters::SetConverterMode(LONG value) { return maker_ops::SetConverterMode(ROW(Converter3D), value); }

// The argument order is part of the contract: here a and b come first and the x values follow.
HRESULT CCorvexaFilters::SetAmsSenderStreamMode(LONG_PTR a, LONG_PTR b, LONG_PTR x1, LONG x2, LONG x3, LONG x4) {
  return maker_ops::SetAmsSenderStreamMode(ROW(AmsSender), a, b, x1, x2, x3, x4);
}
HRESULT CCorvexaFilters::SetAmsSenderStreamTarget(LONG_PTR a, LONG_PTR b, LONG_PTR x) {
  return maker_ops::SetAmsSenderStreamTarget(ROW(AmsSender), a, b, x);
}
// The x values come first here and a and b last, the mirror image of SetAmsSenderStreamMode.
HRESULT CCorvexaFilters::SetAmsSenderPairMode(LONG_PTR x1, LONG x2, LONG x3, LONG x4, LONG_PTR a, LONG_PTR b) {
  return maker_ops::SetAmsSenderPairMode(ROW(AmsSender), x1, x2, x3, x4, a, b);
}
// Compare SetAmsSenderStreamTarget, which takes a, b, x. All three parameters have the same type
// in both, so arguments given in the other method's order would compile unnoticed.
HRESULT CCorvexaFilters::SetAmsSenderPairTarget(LONG_PTR x, LONG_PTR a, LONG_PTR b) {
  return maker_ops::SetAmsSenderPairTarget(ROW(AmsSender), x, a, b);
}
HRESULT CCorvexaFilters::SetAmsSenderHttpParam(LONG_PTR a, LONG_PTR b) {
  return maker_ops::SetAmsSenderHttpParam(ROW(AmsSender), a, b);
}
HRESULT CCorvexaFilters::SetAmsSenderRtspParam(LONG_PTR a, LONG_PTR b, LONG x1, LONG x2) {
  return maker_ops::SetAmsSenderRtspParam(ROW(AmsSender), a, b, x1, x2);
}
// The LONG comes before the LONG_PTR here, while SetAmsSenderRtspClientDesc takes them the other
// way round.
HRESULT CCorvexaFilters::SetAmsSenderRtspSsrc(LONG x, LONG_PTR a) {
  return maker_ops::SetAmsSenderRtspSsrc(ROW(AmsSender), x, a);
}
HRESULT CCorvexaFilters::SetAmsSenderRtspClientDesc(LONG_PTR a, LONG x) {
  return maker_ops::SetAmsSenderRtspClientDesc(ROW(AmsSender), a, x);
}
HRESULT CCorvexaFilters::SetAmsSenderStreamValue(LONG x) { return maker_ops::SetAmsSenderStreamValue(ROW(AmsSender), x); }
HRESULT CCorvexaFilters::SetAmsSenderSessionValues(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7) {
  // Seven values in parameter order, v1 at index 0 to v7 at index 6; like the encoder arrays, it
  // exists only for the duration of the call.
  const LONG values[7] = {v1, v2, v3, v4, v5, v6, v7};
  return maker_ops::SetAmsSenderSessionValues(ROW(AmsSender), values);
}
HRESULT CCorvexaFilters::SetAmsSenderTransport3() { return maker_ops::SetAmsSenderTransport3(ROW(AmsSender)); }

HRESULT CCorvexaFilters::GetWaveEffectSpectrum(LONG* values, LONG count) {
  return maker_ops::GetWaveEffectSpectrum(ROW(WaveEffect), values, count);
}
HRESULT CCorvexaFilters::SetWaveEffectSpectrumState(LONG on) {
  return maker_ops::SetWaveEffectSpectrumState(ROW(WaveEffect), on);
}
HRESULT CCorvexaFilters::GetWaveEffectSpectrumState(LONG* on) {
  return maker_ops::GetWaveEffectSpectrumState(ROW(WaveEffect), on);
}
HRESULT CCorvexaFilters::SetWaveEffectEqualizer(LONG enable, float* gains) {
  return maker_ops::SetWaveEffectEqualizer(ROW(WaveEffect), enable, gains);
}
HRESULT CCorvexaFilters::GetWaveEffectEqualizer(LONG* enable, float* gains) {
  return maker_ops::GetWaveEffectEqualizer(ROW(WaveEffect), enable, gains);
}
HRESULT CCorvexaFilters::SetWaveEffectMute(LONG mute) { return maker_ops::SetWaveEffectMute(ROW(WaveEffect), mute); }
HRESULT CCorvexaFilters::GetWaveEffectMute(LONG* mute) { return maker_ops::GetWaveEffectMute(ROW(WaveEffect), mute); }
HRESULT CCorvexaFilters::SetWaveEffectVolume(LONG volume) {
  return maker_ops::SetWaveEffectVolume(ROW(WaveEffect), volume);
}
HRESULT CCorvexaFilters::GetWaveEffectVolume(LONG* volume) {
  return maker_ops::GetWaveEffectVolume(ROW(WaveEffect), volume);
}
HRESULT CCorvexaFilters::SetWaveEffectDataCallback(MakerPropertyCallback callback, void* context) {
  return maker_ops::SetWaveEffectDataCallback(ROW(WaveEffect), callback, context);
}

// The parameter is a reference to an array of exactly six, so a shorter or longer array is refused
// by the compiler. This is the general form; the numbered wrappers below build the array
// themselves and call the same operation directly.
HRESULT CCorvexaFilters::PlugInOperation(int filterPosition, const LONG_PTR (&arguments)[6]) {
  return maker_ops::PlugInOperation(ROW(PlugIn), filterPosition, arguments);
}

// Declares the argument array and returns, so it must be the last thing in a function body and can
// be used just once in a scope. Slots without an argument become 0: PLUG_IN(4, Word(a), Word(b))
// builds {a, b, 0, 0, 0, 0}. More than six arguments do not compile, nor does a raw pointer
// without Word.
#define PLUG_IN(position, ...)                                  \
  const LONG_PTR arguments[6] = {__VA_ARGS__};                  \
  return maker_ops::PlugInOperation(ROW(PlugIn), position, arguments)

// The widest of the wrappers and the only one to fill all six slots; its number, like that of the
// others, is the filter position passed on.
HRESULT CCorvexaFilters::PlugInOperation3(void* a, void* b, LONG c, LONG d, LONG e, void* f) {
  PLUG_IN(3, Word(a), Word(b), Word(c), Word(d), Word(e), Word(f));
}
HRESULT CCorvexaFilters::PlugInOperation4(void* a, LONG b) { PLUG_IN(4, Word(a), Word(b)); }
HRESULT CCorvexaFilters::PlugInOperation5(void* a, void* b, LONG c) { PLUG_IN(5, Word(a), Word(b), Word(c)); }
HRESULT CCorvexaFilters::PlugInOperation6(void* a, void* b) { PLUG_IN(6, Word(a), Word(b)); }
// No Word here, since the arguments already have the array's element type.
HRESULT CCorvexaFilters::PlugInOperation7(LONG_PTR a, LONG_PTR b, LONG_PTR c) { PLUG_IN(7, a, b, c); }
HRESULT CCorvexaFilters::PlugInOperation8(void* a, void* b, void* c) { PLUG_IN(8, Word(a), Word(b), Word(c)); }
HRESULT CCorvexaFilters::PlugInOperation9(void* a, void* b) { PLUG_IN(9, Word(a), Word(b)); }
HRESULT CCorvexaFilters::PlugInOperation10(void* a, void* b, LONG c) { PLUG_IN(10, Word(a), Word(b), Word(c)); }
HRESULT CCorvexaFilters::PlugInOperation11(void* a, void* b, LONG c) { PLUG_IN(11, Word(a), Word(b), Word(c)); }
// The LONG sits between two pointers and keeps that place, so b is slot 1 and c is slot 2.
HRESULT CCorvexaFilters::PlugInOperation12(void* a, LONG b, void* c) { PLUG_IN(12, Word(a), Word(b), Word(c)); }
HRESULT CCorvexaFilters::PlugInOperation13(void* a) { PLUG_IN(13, Word(a)); }
// The interface pointer travels as a plain number. No reference is added on the way, so the caller
// must hold its own at least until the call returns.
HRESULT CCorvexaFilters::PlugInOperation14(IUnknown* callback) { PLUG_IN(14, Word(callback)); }
// This operation takes no arguments; the single 0 gives the variadic macro something to expand,
// and the remaining five slots are zeroed as usual.
HRESULT CCorvexaFilters::PlugInOperation15() { PLUG_IN(15, 0); }
HRESULT CCorvexaFilters::PlugInOperation16(void* a, LONG b, LONG c, LONG d) {
  PLUG_IN(16, Word(a), Word(b), Word(c), Word(d));
}
// The mask is a DWORD, so Word widens it without a sign in a 64-bit build and its top bit does not
// spread into the upper half.
HRESULT CCorvexaFilters::PlugInOperation17(DWORD mask, void* state) { PLUG_IN(17, Word(mask), Word(state)); }
HRESULT CCorvexaFilters::PlugInOperation18(void* a, LONG b, LONG c) { PLUG_IN(18, Word(a), Word(b), Word(c)); }
HRESULT CCorvexaFilters::PlugInOperation19(void* a, LONG b, void* c) { PLUG_IN(19, Word(a), Word(b), Word(c)); }
HRESULT CCorvexaFilters::PlugInOperation20(void* a, LONG b, void* c) { PLUG_IN(20, Word(a), Word(b), Word(c)); }
