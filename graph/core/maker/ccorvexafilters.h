// CCorvexaFilters: the graph library's catalogue of the maker's own filters. One counted
// reference per row of the table (maker_filter_table.h), the family of operations each row has,
// and typed operations over the filters' private interfaces (interfaces/maker_filter_interfaces.h),
// so graph code never handles those interfaces itself. No lock: the owning graph orders calls.
#pragma once

#include <array>

#include "graph/core/maker/maker_filter_table.h"
#include "interfaces/maker_filter_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/graph_interfaces.h"

class CCorvexaFilters {
 public:
  CCorvexaFilters();
  virtual ~CCorvexaFilters();
  CCorvexaFilters(const CCorvexaFilters&) = delete;
  CCorvexaFilters& operator=(const CCorvexaFilters&) = delete;

  // Releases every row's filter (both counters of row 20).
  void ReleaseAll();

  // ---- the family of each row, generated from the table ----
#define CORVEXA_MAKER_CREATE_Plain(X) HRESULT Create##X() { return CreateRow(k##X##Row); }
#define CORVEXA_MAKER_CREATE_PauseVideo(X) CORVEXA_MAKER_CREATE_Plain(X)
#define CORVEXA_MAKER_CREATE_NoiseFallback(X) CORVEXA_MAKER_CREATE_Plain(X)
#define CORVEXA_MAKER_CREATE_Fallback(X) CORVEXA_MAKER_CREATE_Plain(X)
#define CORVEXA_MAKER_CREATE_Presenter(X) CORVEXA_MAKER_CREATE_Plain(X)
#define CORVEXA_MAKER_CREATE_WithPath(X)
#define CORVEXA_MAKER_RELEASE_Plain(X) void Release##X() { ReleaseRow(k##X##Row); }
#define CORVEXA_MAKER_RELEASE_RedirectFirst(X) void Release##X();
#define CORVEXA_MAKER_RELEASE_BothCounters(X) CORVEXA_MAKER_RELEASE_Plain(X)
#define CORVEXA_MAKER_PRESENCE_Null(X) BOOL Is##X##Null() const { return IsRowNull(k##X##Row); }
#define CORVEXA_MAKER_PRESENCE_Has(X) BOOL Has##X() const { return IsRowNull(k##X##Row) ? 0 : 1; }
#define CORVEXA_MAKER_NAME_true(X) static LPCWSTR Get##X##Name() { return kMakerFilterRows[k##X##Row - 1].name; }
#define CORVEXA_MAKER_NAME_false(X)
#define CORVEXA_MAKER_FAMILY(row, X, name, clsid, fallback, creation, release, presence, named) \
  static constexpr int k##X##Row = row;                                                       \
  CORVEXA_MAKER_CREATE_##creation(X) CORVEXA_MAKER_RELEASE_##release(X)                      \
  CORVEXA_MAKER_PRESENCE_##presence(X) CORVEXA_MAKER_NAME_##named(X)
  CORVEXA_MAKER_FILTER_TABLE(CORVEXA_MAKER_FAMILY)
#undef CORVEXA_MAKER_FAMILY

  // GetX: a new counted reference, empty when there is none (row 38 holds the presenter).
#define CORVEXA_MAKER_GET_Filter(X) ComPtr<IBaseFilter> Get##X() const { return GetRow(k##X##Row); }
#define CORVEXA_MAKER_GET_Plain(X) CORVEXA_MAKER_GET_Filter(X)
#define CORVEXA_MAKER_GET_PauseVideo(X) CORVEXA_MAKER_GET_Filter(X)
#define CORVEXA_MAKER_GET_NoiseFallback(X) CORVEXA_MAKER_GET_Filter(X)
#define CORVEXA_MAKER_GET_Fallback(X) CORVEXA_MAKER_GET_Filter(X)
#define CORVEXA_MAKER_GET_WithPath(X) CORVEXA_MAKER_GET_Filter(X)
#define CORVEXA_MAKER_GET_Presenter(X) ComPtr<IMFVideoPresenter> Get##X() const { return m_presenter; }
#define CORVEXA_MAKER_GET(row, X, name, clsid, fallback, creation, release, presence, named) \
  CORVEXA_MAKER_GET_##creation(X)
  CORVEXA_MAKER_FILTER_TABLE(CORVEXA_MAKER_GET)
#undef CORVEXA_MAKER_GET

  // Row 6's second class, into the same reference.
  HRESULT CreateAudioDecoderNonAC3();
  static LPCWSTR GetAudioDecoderNonAC3Name() { return kAudioDecoderNonAC3RowName; }

  // Row by number (1 to 42): what the family operations do (GetRow is empty for row 38).
  HRESULT CreateRow(int row);
  void ReleaseRow(int row);
  ComPtr<IBaseFilter> GetRow(int row) const;
  BOOL IsRowNull(int row) const;

  // ---- Snapshot filter ----
  HRESULT SaveSnapshotToFile(LPCSTR path);
  HRESULT SaveSnapshotToFileW(LPCWSTR path);
  // A bitmap file image ("BM" header, the DIB) in task memory; the receiver frees it.
  HRESULT GetSnapshotImage(BYTE** image);
  HRESULT GetSnapshotDeinterlaceMode(LONG* mode);
  HRESULT SetSnapshotDeinterlaceMode(LONG mode);

  // ---- Video Decoder ----
  HRESULT GetDecoderSnapshotImage(BYTE** image, DWORD waitMs);
  HRESULT SaveDecoderSnapshotToFile(LPCWSTR path, DWORD waitMs);
  HRESULT SaveDecoderSnapshotToFileA(LPCSTR path, DWORD waitMs);
  HRESULT GetDecoderDeinterlaceMode(LONG* mode);
  HRESULT SetDecoderDeinterlaceMode(LONG mode);
  HRESULT GetDecoderDXVAMode(LONG* mode);
  HRESULT SetDecoderDXVAMode(LONG mode);
  HRESULT GetDecoderStatistics(DecoderStatistics* statistics);
  HRESULT VideoDecoderMethod6(LONG a, LONG b);
  HRESULT GetDecoderStatsData(DWORD* data);
  HRESULT GetDecoderColorRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags);
  HRESULT GetDecoderColorValue(LONG property, LONG* value, LONG* flags);
  HRESULT SetDecoderColorValue(LONG property, LONG value, LONG flags);
  LONG IsDecoderResolutionSupported(LONG width, LONG height);
  HRESULT DecoderNotImplemented1(LONG) { return E_NOTIMPL; }
  HRESULT DecoderNotImplemented2(LONG) { return E_NOTIMPL; }
  HRESULT DecoderNotImplemented3(LONG) { return E_NOTIMPL; }
  HRESULT DecoderNotImplemented4(LONG) { return E_NOTIMPL; }

  // ---- H.264/AVC Decoder: colour and statistics ----
  HRESULT GetH264DecoderColorRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags);
  HRESULT GetH264DecoderColorValue(LONG property, LONG* value, LONG* flags);
  HRESULT SetH264DecoderColorValue(LONG property, LONG value, LONG flags);
  HRESULT GetH264DecoderStatistics(DecoderStatistics* statistics);

  // ---- Video Renderer ----
  HRESULT VideoRendererMethod4(LONG a, LONG b, LONG c, LONG d);
  HRESULT VideoRendererMethod5(LONG* value);
  HRESULT VideoRendererMethod7(LONG* value);
  HRESULT VideoRendererMethod8(LONG value);
  HRESULT VideoRendererMethod9(LONG* value);
  HRESULT VideoRendererMethod11(LONG value);
  HRESULT VideoRendererMethod12(BOOL* value);
  HRESULT VideoRendererMethod13(LONG a, LONG b);
  HRESULT VideoRendererMethod14(LONG* value);

  // ---- Video Encoder, Audio Encoder, Multiplexer ----
  HRESULT SetVideoEncoderParams(LONG mpegFormat, LONG seqHeader, LONG bitRate, LONG gop, LONG subGop,
                                LONG frameRate, LONG aspect, LONG videoFormat, LONG rateSwitch, LONG rateValue);
  HRESULT GetVideoEncoderParams(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                                LONG* frameRate, LONG* aspect, LONG* videoFormat, LONG* rateSwitch, LONG* rateValue);
  HRESULT VideoEncoderMethod3(LONG* first, LONG* second);
  HRESULT SetVideoEncoderOption(LONG value);
  HRESULT SetAudioEncoderParams(LONG sampleRate, LONG bitRate, LONG stereoMode, LONG quality, LONG layer);
  HRESULT GetAudioEncoderParams(LONG* sampleRate, LONG* bitRate, LONG* stereoMode, LONG* quality, LONG* layer);
  HRESULT SetMp3EncoderParams(Mp3EncoderSettings settings);
  HRESULT Mp3EncoderMethod6(LONG value);
  HRESULT SetMultiplexerParams(LONG packSize, LONG format, LONG packOptions, LONG property4, LONG streams);
  HRESULT GetMultiplexerParams(LONG* packSize, LONG* format, LONG* packOptions, LONG* property4, LONG* streams);
  // Property 4 alone: the graph objects set it to 1 when their graph runs and to 4 when it stops.
  HRESULT SetMultiplexerProperty4(LONG value);

  // ---- TimeShift filter ----
  HRESULT TimeShiftMethod3(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f);
  HRESULT TimeShiftMethod4(LONG* value);
  HRESULT GetTimeShiftStatus(LONG* status);
  HRESULT TimeShiftMethod6(LONG* value);
  HRESULT SetTimeShiftPosition(LONG low, LONG high, LONG flag);
  HRESULT PauseTimeShift();
  HRESULT ResumeTimeShift();
  HRESULT TimeShiftMethod10();
  HRESULT TimeShiftMethod11(LONG* value);
  HRESULT TimeShiftMethod12(LONG* pointer, LONG value);
  HRESULT TimeShiftMethod13();
  HRESULT TimeShiftMethod14();
  HRESULT SetTimeShiftBufferUnit(LONG value);
  HRESULT TimeShiftMethod16(LONG* value);
  HRESULT SetTimeShiftPacketCount(LONG value);
  HRESULT TimeShiftMethod18(LONG* value);
  HRESULT SetTimeShiftFile(LPCWSTR path, LONG a, LONG b, LONG c, LONG d, LONG e);
  HRESULT GetTimeShiftFileName(LPWSTR buffer);
  HRESULT TimeShiftMethod22(LONG* pointer, LONG value);
  HRESULT AfterTimeShiftRetune();
  HRESULT BeforeTimeShiftRetune();

  // ---- FileWrite filter ----
  HRESULT CreateFileWriteW(LPCWSTR fileName);
  HRESULT CreateFileWrite(LPCSTR folder);
  HRESULT SetFileWriteFolder(LPCSTR path);
  HRESULT SetFileWriteFileNameW(LPCWSTR path);
  HRESULT GetFileWriteFolder(LPSTR buffer, LONG byteCount);
  HRESULT GetFileWriteFileName(LPWSTR buffer, LONG byteCount);
  HRESULT SetFileWriteMode(LONG mode, DWORD splitLow, DWORD splitHigh);
  HRESULT FileWriteMethod5(LONG value);
  HRESULT SetFileWriteCallback(MakerEventCallback callback, void* context);
  HRESULT GetFileWriteSize(LONGLONG* size, LONGLONG* other);

  // ---- Stream Count filters ----
  HRESULT GetStreamByteCount(LONGLONG* total);
  // Puts a counter behind `upstream` and gives the counter's output pin.
  HRESULT InsertStreamCount(IFilterGraph* graph, IPin* upstream, IPin** outPin);

  // ---- DownScale, Noise Reduction, Pause Video and Audio ----
  HRESULT SetDownScaleMode(LONG mode);
  HRESULT GetDownScaleMode(LONG* mode);
  HRESULT SetDownScaleSize(LONG width, LONG height);
  HRESULT GetDownScaleSize(LONG* width, LONG* height);
  HRESULT EnableNoiseReduction();
  HRESULT SetPauseVideoPassThrough(BOOL pass);
  HRESULT PauseVideoMethod4();
  HRESULT PauseVideoMethod5();
  HRESULT QueryPauseAudioInterface();
  HRESULT QueryPauseAudioInterface2();

  // ---- CC Dump, Teletext, Audio Mixer ----
  HRESULT SetCCFileName(LPCSTR name, LONG a, LONG b);
  HRESULT GetCCFileName(LPSTR buffer, LONG size, LONG* p, LONG* q);
  HRESULT CCDumpMethod4(LONG* value);
  HRESULT SetCCDumpState(LONG state);
  HRESULT CCDumpMethod6(LONG* value);
  HRESULT SetCCFileNameW(LPCWSTR name, LONG a, LONG b);
  HRESULT GetCCFileNameW(LPWSTR buffer, LONG size, LONG* p, LONG* q);
  HRESULT CCDumpMethod10(LONG* value);
  HRESULT TeletextMethod3(LONG a, LONG b, LONG c);
  HRESULT TeletextMethod4(LONG a);
  HRESULT SetAudioMixerChannel(LONG code);
  HRESULT GetAudioMixerChannel(LONG* code);
  HRESULT SetAudioMixerMute(BOOL mute);
  HRESULT GetAudioMixerMute(BOOL* mute);

  // The operations on the recording-chain, decoder, video-processing, 3D, sender, audio-effect
  // and plug-in filters.
#include "graph/core/maker/ccorvexafilters_more.h"

 protected:
  // The reference of a row (1 to 42); row 20's second counter is SecondCounter().
  ComPtr<IBaseFilter>& Reference(int row) { return m_filters[row - 1]; }
  const ComPtr<IBaseFilter>& Reference(int row) const { return m_filters[row - 1]; }
  ComPtr<IBaseFilter>& SecondCounter() { return m_secondCounter; }
  ComPtr<IMFVideoPresenter>& Presenter() { return m_presenter; }
  BOOL PreferredNoiseReduction() const { return m_preferredNoiseReduction; }

 private:
  HRESULT createInto(ComPtr<IBaseFilter>& reference, const CLSID& clsid);
  HRESULT getColorRange(int row, LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags);
  HRESULT getColorValue(int row, LONG property, LONG* value, LONG* flags);
  HRESULT setColorValue(int row, LONG property, LONG value, LONG flags);

  // Rows 1 to 42 in table order (row 38's slot stays empty: the presenter is its own member).
  std::array<ComPtr<IBaseFilter>, 42> m_filters;
  ComPtr<IBaseFilter> m_secondCounter;
  ComPtr<IMFVideoPresenter> m_presenter;
  BOOL m_preferredNoiseReduction = 1;
};
