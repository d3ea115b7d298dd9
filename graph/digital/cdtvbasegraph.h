// CDTVBaseGraph: the base of the digital graph object: the transport-stream chain's filters, the
// operating-system flags and the last known video format.
#pragma once

#include "graph/core/graph_objects.h"
#include "interfaces/digital_graph_interfaces.h"
#include "interfaces/psi_parser_filter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/stock_interfaces.h"

// The demultiplexer's output pins (named ones are made on demand, typed ones only found).
enum class DemuxOutput { TIF, Sections, Teletext, DSMCC, PSI, Subtitle, Video, H264, MpegAudio, AAC, Audio3 };

// The format blocks the demultiplexer's elementary-stream pins are made with.
inline constexpr size_t kVideoFormatBlockSize = 144;
inline constexpr size_t kMpegAudioFormatBlockSize = 40;
inline constexpr size_t kAacFormatBlockSize = 20;
void FillVideoFormatBlock(BYTE (&block)[kVideoFormatBlockSize], LONG width, LONG height, LONG aspectX, LONG aspectY,
                          BYTE aspectFrameRate);
extern const BYTE kMpegAudioFormatBlock[kMpegAudioFormatBlockSize];
extern const BYTE kAacFormatBlock[kAacFormatBlockSize];

class CDTVBaseGraph : public CGraphObject, public ITSDump2 {
 public:
  CDTVBaseGraph();
  ~CDTVBaseGraph() override;

  // The base part: the graph manager and the device filter in it under its name.
  virtual HRESULT BuildFrontEnd(IUnknown* deviceFilter, const char* deviceName);
  // Stops the graph, removes every filter, releases the device filter, the chain and the graph.
  virtual HRESULT TearDownFrontEnd();

  // The device's transport stream through the tee (dump filter on its first output), the
  // optional TS time-shift filter and the demultiplexer.
  HRESULT BuildTransportChain(IPin* devicePin);
  HRESULT ConnectTIF();
  HRESULT ConnectSectionsTables();
  HRESULT ConnectPSIParser();

  // A demultiplexer output. Named kinds (and typed ones given a name) are found by name and
  // made when missing; typed kinds without a name are only looked for by type.
  HRESULT GetDemuxPin(DemuxOutput kind, IPin** pin, LPCWSTR name, BOOL unconnectedOnly);
  HRESULT GetTeletextPin(IPin** pin, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::Teletext, pin, nullptr, unconnectedOnly); }
  HRESULT GetDSMCCPin(IPin** pin, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::DSMCC, pin, nullptr, unconnectedOnly); }
  HRESULT GetPSIPin(IPin** pin, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::PSI, pin, nullptr, unconnectedOnly); }
  HRESULT GetSubtitlePin(IPin** pin, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::Subtitle, pin, nullptr, unconnectedOnly); }
  HRESULT GetTIFPin(IPin** pin, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::TIF, pin, nullptr, unconnectedOnly); }
  HRESULT GetSectionsPin(IPin** pin, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::Sections, pin, nullptr, unconnectedOnly); }
  HRESULT GetVideoPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::Video, pin, name, unconnectedOnly); }
  HRESULT GetH264Pin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::H264, pin, name, unconnectedOnly); }
  HRESULT GetMpegAudioPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::MpegAudio, pin, name, unconnectedOnly); }
  HRESULT GetAACPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::AAC, pin, name, unconnectedOnly); }
  HRESULT GetAudioPin3(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) { return GetDemuxPin(DemuxOutput::Audio3, pin, name, unconnectedOnly); }
  // The media type a demultiplexer output is made with (the video ones from the stored format).
  HRESULT MakeDemuxOutputType(DemuxOutput kind, CMediaType* type) const;
  // What the "Audio" output carries (MPEG audio, AC-3 or E-AC-3 as the PMT says): its media type
  // from now on, and its decoder connected again with it. The graph is stopped.
  HRESULT SetAudioOutputSubtype(const GUID& subtype);

  // Maps pid on one output pin, only when the pin's first mapped PID differs.
  HRESULT MapPidByMediaType(const GUID& majorType, const GUID& subtype, ULONG pid, MEDIA_SAMPLE_CONTENT content);
  HRESULT MapPidByPinName(LPCWSTR pinName, ULONG pid, MEDIA_SAMPLE_CONTENT content);

  IGraphBuilder* GraphBuilder() const { return m_pGraphBuilder.Get(); }

  // ITSDump2: handed to the dump filter's private interfaces.
  HRESULT StartTSDump(const char* fileName, LONG value1, LONG value2) override;
  HRESULT StopTSDump() override;
  HRESULT SetTSDumpParams(LONG value1, LONG value2) override;
  HRESULT StartTSDumpEx(const char* fileName, LONG value1, LONG value2) override;

  ComPtr<IBaseFilter> m_spDeviceFilter;
  ComPtr<IBaseFilter> m_spDemux;
  ComPtr<IBaseFilter> m_spTIF;
  ComPtr<IBaseFilter> m_spMPEFilter;
  ComPtr<IBaseFilter> m_spIPSink;
  ComPtr<IBaseFilter> m_spSectionsTables;
  ComPtr<IBaseFilter> m_spSplitter;
  ComPtr<IBaseFilter> m_spDumpFilter;
  ComPtr<IBaseFilter> m_spPSIParser;
  ComPtr<IPSIParserFilter> m_spPSIParserCtrl;
  ComPtr<IBaseFilter> m_spTSTimeShift;
  LONG m_bZelkDemux = 0;
  // Probed: on Linux no Windows files are read; the build is 64-bit and "Vista or later".
  LONG m_bWow64 = 0;
  LONG m_bVistaOrLater = 0;
  LONG m_bVistaSP1 = 0;
  LONG m_bMediaCenter61 = 0;
  LONG m_nVideoWidth = 720;
  LONG m_nVideoHeight = 480;
  LONG m_nAspectX = 4;
  LONG m_nAspectY = 3;
  BYTE m_byAspectFrameRate = 0x24;
  // The "Audio" output's subtype; null: MPEG audio.
  const GUID* m_pAudioSubtype = nullptr;

 protected:
  bool IsFamilyIdentifier(REFIID) const override { return false; }
  HRESULT MapPidOnPin(IPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content);
  // Creates a filter by class, adds it under name; null on failure (nothing left in the graph).
  ComPtr<IBaseFilter> AddFilterByClass(REFCLSID clsid, LPCWSTR name, HRESULT* result);
};
