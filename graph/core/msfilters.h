// CMSFilters: the stock filters one graph inserts (demultiplexer, renderers, caption and teletext
// filters, the stream-buffer sink and source, writers), each created by class or out of a device
// category, handed out counted and released; and the set-up of some of them after creation:
// stream-buffer engine (msfilters_sbe.cpp), renderer and caption controls
// (msfilters_controls.cpp), demultiplexer pins, writers and audio formats (msfilters_demux.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "interfaces/wm_profile_info.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/stock_interfaces.h"

struct IWMProfile;
struct VMR9ProcAmpControl;
struct VMR9ProcAmpControlRange;
struct COLORKEY;
struct DDCOLORCONTROL;
struct DXVA2_ProcAmpValues;
struct DXVA2_ValueRange;

// The filters of the catalogue, in field order.
enum class MSFilter {
  Demux,
  NullRenderer,
  MpegAudioDecoder,
  VideoRenderer,
  VMR,
  OverlayMixer,
  AudioRenderer,
  Tee,
  CCDecoder,
  Line21Decoder,
  WSTCodec,
  WSTDecoder,
  VBICodec,
  DVDNavigator,
  StreamBufferSink,
  StreamBufferSource,
  VideoStreamAnalyzer,
  ASFWriter,
  AVIMux,
  FileWriter,
  WavDest,
  WavFileWriter,
  ACMWrapper,
  MSVideoDecoder,  // probed for its name only
  MSAudioDecoder,
  EVR,
  Count
};

// How a catalogue row is made and named; one row per MSFilter.
struct MSFilterRow {
  MSFilter filter;
  const GUID* clsid;         // plain creation; null when made otherwise (selector, category, path)
  const char16_t* graphName; // null: no fixed name (audio renderer, VMR, decoder probes)
};
const MSFilterRow& MSFilterRowOf(MSFilter filter);

// Program-stream output pin media types, built per call (the format block is the caller's).
// Width and height count by their low 16 bits.
// The 144-byte MPEG2VIDEOINFO of an MPEG-2 video output (4:3, 29.97 frames per second, main
// profile and level, a 12-byte sequence header with the size in bytes 4 to 6) and the 40-byte
// MPEG1WAVEFORMAT of an MPEG audio output (layer 2, 48 kHz stereo, 256 kbit/s), each written into
// a zeroed block of that size.
inline constexpr DWORD kMpeg2VideoInfoBlockBytes = 144;
inline constexpr DWORD kMpegAudioFormatBlockBytes = 40;
void FillMpeg2VideoInfo(BYTE* block, DWORD width, DWORD height);
void FillMpegAudioFormat(BYTE* block, DWORD avgBytesPerSec);

HRESULT BuildProgramStreamPinType(REFGUID subtype, DWORD width, DWORD height, AM_MEDIA_TYPE* type,
                                  BYTE* streamId, ULONG* substreamFilter, int32_t* dataOffset);

class CMSFilters {
 public:
  CMSFilters() = default;
  virtual ~CMSFilters();
  CMSFilters(const CMSFilters&) = delete;
  CMSFilters& operator=(const CMSFilters&) = delete;

  // The member pattern of every filter row.
#define CMSFILTERS_COMMON(X)                                                              \
  ComPtr<IBaseFilter> Get##X() const { return m_filters[static_cast<size_t>(MSFilter::X)]; } \
  BOOL Is##X##Null() const { return m_filters[static_cast<size_t>(MSFilter::X)] ? FALSE : TRUE; } \
  void Release##X() { Release(MSFilter::X); }
#define CMSFILTERS_PLAIN(X)                                  \
  CMSFILTERS_COMMON(X)                                       \
  HRESULT Create##X() { return CreatePlain(MSFilter::X); }   \
  LPCWSTR Get##X##Name() const { return MSFilterRowOf(MSFilter::X).graphName; }
#define CMSFILTERS_NAMED(X) \
  CMSFILTERS_COMMON(X)      \
  LPCWSTR Get##X##Name() const { return MSFilterRowOf(MSFilter::X).graphName; }

  CMSFILTERS_PLAIN(Demux)
  CMSFILTERS_PLAIN(NullRenderer)
  CMSFILTERS_PLAIN(MpegAudioDecoder)
  CMSFILTERS_PLAIN(VideoRenderer)
  CMSFILTERS_PLAIN(OverlayMixer)
  CMSFILTERS_PLAIN(WSTDecoder)
  CMSFILTERS_PLAIN(VBICodec)
  CMSFILTERS_PLAIN(DVDNavigator)
  CMSFILTERS_PLAIN(StreamBufferSource)
  CMSFILTERS_PLAIN(VideoStreamAnalyzer)
  CMSFILTERS_PLAIN(ASFWriter)
  CMSFILTERS_PLAIN(AVIMux)
  CMSFILTERS_PLAIN(EVR)
  CMSFILTERS_NAMED(Tee)
  CMSFILTERS_NAMED(CCDecoder)
  CMSFILTERS_NAMED(Line21Decoder)
  CMSFILTERS_NAMED(WSTCodec)
  CMSFILTERS_NAMED(FileWriter)
  CMSFILTERS_NAMED(WavDest)
  CMSFILTERS_NAMED(WavFileWriter)
  CMSFILTERS_NAMED(ACMWrapper)
  CMSFILTERS_COMMON(VMR)
  CMSFILTERS_COMMON(AudioRenderer)
#undef CMSFILTERS_NAMED
#undef CMSFILTERS_PLAIN
#undef CMSFILTERS_COMMON

  // Nonzero: VMR-9, else the default renderer (VMR-7); the selector is kept as the VMR-9 flag.
  HRESULT CreateVMR(int32_t vmr9);
  LPCWSTR GetVMRName() const { return m_vmr9 ? u"VMR Renderer 9" : u"VMR Renderer"; }
  int32_t GetVMR9Flag() const { return m_vmr9; }
  // Nonzero: the DirectSound renderer, else the waveOut one.
  HRESULT CreateAudioRenderer(int32_t directSound);
  HRESULT CreateLine21Decoder(int32_t version2);
  HRESULT CreateTee();
  HRESULT CreateCCDecoder();
  HRESULT CreateWSTCodec();
  // Releases the old sink as ReleaseStreamBufferSink does, its recorder with it.
  HRESULT CreateStreamBufferSink();
  ComPtr<IBaseFilter> GetStreamBufferSink() const { return Field(MSFilter::StreamBufferSink); }
  BOOL IsStreamBufferSinkNull() const { return Field(MSFilter::StreamBufferSink) ? FALSE : TRUE; }
  LPCWSTR GetStreamBufferSinkName() const { return MSFilterRowOf(MSFilter::StreamBufferSink).graphName; }
  // Drops the recorder too.
  void ReleaseStreamBufferSink();
  HRESULT CreateFileWriter(LPCWSTR path) { return CreateWriter(MSFilter::FileWriter, path); }
  HRESULT CreateFileWriterA(const char* path);
  HRESULT CreateWavFileWriter(LPCWSTR path) { return CreateWriter(MSFilter::WavFileWriter, path); }
  HRESULT CreateWavFileWriterA(const char* path);
  HRESULT CreateWavDest();
  HRESULT CreateACMWrapper();
  HRESULT CreateMSVideoDecoder() { return CreatePlain(MSFilter::MSVideoDecoder); }
  HRESULT CreateMSAudioDecoder() { return CreatePlain(MSFilter::MSAudioDecoder); }
  void ReleaseMSVideoDecoder() { Release(MSFilter::MSVideoDecoder); }
  void ReleaseMSAudioDecoder() { Release(MSFilter::MSAudioDecoder); }
  // The probe's own name, else a fixed text.
  std::u16string GetMSVideoDecoderName() const;
  std::u16string GetMSAudioDecoderName() const;

  // Everything but the decoder probes, the stub file name and the VMR-9 flag.
  void ReleaseAll();

  // Stream-buffer engine.
  HRESULT SetSbeConfig(LPCWSTR directory, DWORD seconds, DWORD minFiles, DWORD maxFiles);
  // The directory buffer takes the engine's text whole.
  HRESULT GetSbeConfig(std::u16string* directory, DWORD* minFiles, DWORD* maxFiles, DWORD* seconds);
  HRESULT InitializeSbeSink();
  std::string GetSbeFileName() const { return m_stubFileName; }
  HRESULT CreateSbeRecorder(LPCWSTR path);
  HRESULT StartSbeRecorder(LONGLONG start);
  HRESULT StopSbeRecorder(LONGLONG stop);
  BOOL HasSbeRecorder() const { return m_recorder ? TRUE : FALSE; }
  HRESULT InitializeSbeSource(IUnknown* sink);
  HRESULT InitializeSbeSourceEx(LPCWSTR stubPath);

  // Renderer and caption controls.
  HRESULT SetVMRAspectRatioMode(DWORD mode);
  HRESULT GetVMRAspectRatioMode(DWORD* mode);
  HRESULT SetVMRProcAmp(VMR9ProcAmpControl* values);
  HRESULT GetVMRProcAmp(VMR9ProcAmpControl* values);
  HRESULT GetVMRProcAmpRange(VMR9ProcAmpControlRange* range);
  HRESULT SetOverlayRelativePosition(IPin* pin, DWORD left, DWORD top, DWORD right, DWORD bottom);
  HRESULT GetOverlayRelativePosition(IPin* pin, DWORD* left, DWORD* top, DWORD* right, DWORD* bottom);
  HRESULT SetOverlayZOrder(IPin* pin, DWORD zOrder);
  HRESULT GetOverlayZOrder(IPin* pin, DWORD* zOrder);
  HRESULT SetOverlayColorKey(IPin* pin, COLORKEY* key);
  HRESULT GetOverlayColorKey(IPin* pin, COLORKEY* key, DWORD* color);
  HRESULT SetOverlayBlendingParameter(IPin* pin, DWORD value);
  HRESULT GetOverlayBlendingParameter(IPin* pin, DWORD* value);
  HRESULT SetOverlayAspectRatioMode(IPin* pin, int32_t mode);
  HRESULT GetOverlayAspectRatioMode(IPin* pin, int32_t* mode);
  HRESULT SetOverlayStreamTransparent(IPin* pin, BOOL transparent);
  HRESULT GetOverlayStreamTransparent(IPin* pin, BOOL* transparent);
  HRESULT SetOverlayColorControls(IPin* pin, DDCOLORCONTROL* controls);
  HRESULT GetOverlayColorControls(IPin* pin, DDCOLORCONTROL* controls);
  HRESULT SetEVRAspectRatioMode(DWORD mode);
  HRESULT GetEVRAspectRatioMode(DWORD* mode);
  HRESULT SetEVRProcAmpValues(DWORD flags, DXVA2_ProcAmpValues* values);
  HRESULT GetEVRProcAmpValues(DWORD flags, DXVA2_ProcAmpValues* values);
  HRESULT GetEVRProcAmpRange(DWORD property, DXVA2_ValueRange* range);
  HRESULT SetLine21ServiceState(BOOL enable);
  HRESULT GetLine21State(BOOL* captionsOn, BOOL* transparent, BOOL* redrawAlways);
  HRESULT GetLine21CurrentService(int32_t* service);
  HRESULT SetLine21CurrentService(int32_t service);

  // Demultiplexer pins, writers and audio formats.
  HRESULT CreateDemuxOutputPin(GUID subtype, LPCWSTR pinName, IPin** pin, DWORD width, DWORD height);
  static HRESULT MapPinPid(IPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content);
  static HRESULT GetPinPid(IPin* pin, ULONG* pid);
  HRESULT SetASFWriterDeinterlaceMode(DWORD mode);
  HRESULT SetASFWriterFixedFrameRate(BOOL fixed);
  static HRESULT GetWMProfileInfo(IWMProfile* profile, WMProfileInfo* info);
  static HRESULT GetWMProfileInfoByID(GUID profileId, WMProfileInfo* info);
  HRESULT ConfigAVIMux(int32_t masterStream, BOOL compatibility);
  HRESULT SetACMWrapperOutputFormat(DWORD sampleRate, WORD bitsPerSample, WORD channels);
  static HRESULT SetPinAudioFormat(IPin* pin, DWORD sampleRate, WORD bitsPerSample, WORD channels);
  static HRESULT SetPinWaveFormat(IPin* pin, WAVEFORMATEX wave);

 private:
  ComPtr<IBaseFilter>& Field(MSFilter filter) { return m_filters[static_cast<size_t>(filter)]; }
  const ComPtr<IBaseFilter>& Field(MSFilter filter) const { return m_filters[static_cast<size_t>(filter)]; }
  void Release(MSFilter filter) { Field(filter) = nullptr; }
  HRESULT CreatePlain(MSFilter filter);
  HRESULT CreateByClass(MSFilter filter, REFCLSID clsid);
  HRESULT CreateWriter(MSFilter filter, LPCWSTR path);
  HRESULT SetASFWriterVideoSetting(bool deinterlace, DWORD value);
  std::u16string ProbeName(MSFilter filter, const char16_t* fixed) const;

  std::array<ComPtr<IBaseFilter>, static_cast<size_t>(MSFilter::Count)> m_filters;
  ComPtr<IUnknown> m_recorder;
  std::string m_stubFileName;
  int32_t m_vmr9 = 0;
};

// First filter of a device category whose first media type on a pin of the direction matches
// (major or subtype when both are given); without types, the first filter that binds.
HRESULT CreateFilterFromCategoryByOutputType(REFGUID category, const GUID* majorType, const GUID* subtype,
                                             IBaseFilter** filter);
HRESULT CreateFilterFromCategoryByInputType(REFGUID category, const GUID* majorType, const GUID* subtype,
                                            IBaseFilter** filter);
// The filter of the category with that friendly name, letter case ignored.
HRESULT CreateFilterFromCategoryByName(REFGUID category, LPCWSTR name, IBaseFilter** filter);
