// The time-shift mode over its three engines: the transport-stream time-shift filter (kbxts2)
// when the chain holds one; the stream-buffer sink with the outside playback object when the
// setting asks for it; else the program-stream multiplexer, the Corvexa TimeShift filter and a
// second demultiplexer in this graph.
#include <memory>
#include <vector>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"

namespace {

// Engine 1's ring sizes: the first request, then the fallback after a refusal.
constexpr LONGLONG kRingMB = 10240;
// Used when SetBufferFile refuses the 10240 request. Neither size comes from the caller's
// bufferSizeMB.
constexpr LONGLONG kRingFallbackMB = 4096;
// The highest value a 13-bit PID can take. Null packets are only stuffing, so the ring leaves them
// out.
constexpr LONG kNullPacketPid = 0x1FFF;

// Returns null for a null filter as well as for a failed lookup, so callers need just one test. A
// pin found here is used up once connected, so look it up afresh for each connection.
ComPtr<IPin> FreeInput(IBaseFilter* filter) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPinByMediaType(filter, PINDIR_INPUT, nullptr, nullptr, TRUE, &pin))) return nullptr;
  return pin;
}

}  // namespace

std::vector<LONG> TimeshiftRingPids() {
  // PAT, NIT and SDT first, then every PID but the null packets': the filter counts references.
  std::vector<LONG> pids{0x00, 0x10, 0x11};
  // The loop runs from 0 to 0x1FFE, so 0x00, 0x10 and 0x11 are in the list twice: 3 + 8191 = 8194
  // entries.
  for (LONG pid = 0; pid < kNullPacketPid; ++pid) pids.push_back(pid);
  return pids;
}

// A PID of zero or below counts as absent. The pair has to be tested first, or a full service
// would match a single-stream case: video 0x100 with audio 0x101 gives 1, video 0 with audio 0x101
// gives 2, and neither gives 0.
LONG TimeshiftStreamKind(LONG videoPid, LONG audioPid) {
  if (videoPid > 0 && audioPid > 0) return 1;
  if (audioPid > 0) return 2;
  if (videoPid > 0) return 3;
  return 0;
}

// Converts the UTF-8 name and hands over to TimeshiftMode. The cut to 259 UTF-16 units leaves room
// for the terminator in a MAX_PATH buffer of 260.
HRESULT CDTVBuildGraph::TimeshiftModeA(ULONG saveToDisk, ULONG linearBuffer, ULONG bufferTime, ULONG bufferSizeMB,
                                       const char* fileName) {
  if (!fileName) return E_POINTER;
  std::u16string wide = Utf8ToUtf16(fileName);
  if (wide.size() > 259) wide.resize(259);
  return TimeshiftMode(saveToDisk, linearBuffer, bufferTime, bufferSizeMB, wide.c_str());
}

// The arguments are stored before an engine is chosen, so they stay set even when the mode fails.
// A held transport-stream filter wins over m_nTimeshiftMode. Engine 1 reads the shortened member
// copy of the name, while the other two get fileName at full length.
HRESULT CDTVBuildGraph::TimeshiftMode(ULONG saveToDisk, ULONG linearBuffer, ULONG bufferTime, ULONG bufferSizeMB,
                                      LPCWSTR fileName) {
  LogMessage(1, "[DTV][TimeshiftMode][ENTRY]");
  if (!fileName) return E_POINTER;
  SetRecordFileName(fileName);
  m_wszTimeshiftFile = fileName;
  if (m_wszTimeshiftFile.size() > 259) m_wszTimeshiftFile.resize(259);
  m_TimeshiftValues[0] = saveToDisk;
  m_TimeshiftValues[1] = linearBuffer;
  m_TimeshiftValues[2] = bufferTime;
  m_TimeshiftValues[3] = bufferSizeMB;
  auto* self = static_cast<ISubDigitalGraph3*>(this);

  // Engine 1 works on the whole transport stream, so it needs no elementary pins and returns
  // without reaching FinishMode. Of the four values only saveToDisk affects it; the others are
  // merely stored.
  if (m_spTSTimeShift) {
    self->PreviewMode();
    ComPtr<IZelkTSTimeShifter> shifter;
    HRESULT hr = m_spTSTimeShift->QueryInterface(IID_IZelkTSTimeShifter, reinterpret_cast<void**>(&shifter));
    if (FAILED(hr)) {
      LogMessage(0, "[DTV][TimeshiftMode][ERROR]: query interface failed, 0x%X", static_cast<unsigned>(hr));
      return hr;
    }
    shifter->SetTimeShiftEnable(TRUE);
    // A local copy gives SetBufferFile a writable pointer that stays valid for both attempts and
    // keeps the member out of the filter's reach.
    std::u16string path = m_wszTimeshiftFile;
    const BYTE keep = saveToDisk ? 1 : 0;
    // Records the size being requested, so after a fallback the member holds 4096 instead of
    // 10240.
    m_TSBufferParam = {keep, kRingMB};
    hr = shifter->SetBufferFile({path.data(), kRingMB, keep});
    if (FAILED(hr)) {
      m_TSBufferParam.sizeMB = kRingFallbackMB;
      hr = shifter->SetBufferFile({path.data(), kRingFallbackMB, keep});
    }
    if (SUCCEEDED(hr)) {
      for (LONG pid : TimeshiftRingPids()) shifter->AddPIDs(1, &pid);
      StartTimeshiftTimer();
      m_nTSReadOffset = 0;
      LONG count = 0;
      GetFilterCount(&count);
      for (const std::string& name : m_vecFilterNames)
        LogMessage(1, "[DTV][TimeshiftMode][DEBUG]: Use filter name %s", name.c_str());
      if (ReadLogLevel() >= 2) {
        AddGraphToRot();
        SaveGraphToCurrentDir("DTV_Timeshift.grf");
      }
    } else {
      // Reached only when both ring sizes were refused; the second refusal's code is what the
      // caller gets.
      self->CloseVideo();
    }
    return hr;
  }

  // Engines 2 and 3 take the elementary streams.
  const bool sink = m_nTimeshiftMode == 2;
  if (m_bH264Video && !sink) {
    // The program-stream multiplexer carries MPEG-2 video only; the MPEG-2 output of an H.264
    // service carries no picture.
    LogMessage(0, "[DTV][TimeshiftMode][ERROR]: H.264 video cannot be time-shifted through the multiplexer");
    return E_NOTIMPL;
  }
  ComPtr<IPin> video, audio;
  HRESULT hr = ElementarySources(std::addressof(video), std::addressof(audio));
  if (FAILED(hr)) return hr;

  HRESULT result = S_OK;
  if (sink) {
    // For a radio service the video pin is passed as null, which ConnectSbeSink skips, so the sink
    // gets no video stream.
    const bool radio = m_nVideoPID <= 0 && m_nAudioPID > 0;
    result = ConnectSbeSink(radio ? nullptr : video.Get(), audio.Get(), saveToDisk, linearBuffer, bufferTime,
                            bufferSizeMB, fileName);
    if (FAILED(result)) {
      LogMessage(0, "[DTV][TimeshiftMode][ERROR]: Connect Stream buffer sink fail, 0x%X", static_cast<unsigned>(result));
      return result;
    }
  } else {
    const LONG kind = TimeshiftStreamKind(m_nVideoPID, m_nAudioPID);
    // AAC is decoded and encoded again before multiplexing. Replacing the audio pin here lets the
    // steps below treat both kinds of service alike.
    if (m_bAACAudio) {
      ComPtr<IPin> decoded, encoded;
      if (FAILED(hr = ConnectAACDecoder(audio.Get(), &decoded))) return hr;
      if (FAILED(hr = ConnectAudioEncoder(decoded.Get(), &encoded))) return hr;
      audio = encoded;
    }
    // A radio service leaves the multiplexer's video input free: nothing would ever come on it.
    IPin* muxVideo = kind == 2 ? nullptr : video.Get();
    ComPtr<IPin> muxOut, shifted, video2, audio2;
    // From here each step takes the output pin of the one before: multiplexer, time-shift filter,
    // second demultiplexer, then decoding and rendering. The order therefore cannot change, and a
    // failure ends the chain at once.
    if (FAILED(hr = ConnectMultiplexer(muxVideo, audio.Get(), &muxOut, kind))) {
      LogMessage(0, "[DTV][TimeshiftMode][ERROR]: Connect Mux fail, 0x%X", static_cast<unsigned>(hr));
      return hr;
    }
    if (FAILED(hr = ConnectTimeShiftFilter(muxOut.Get(), &shifted, kind == 2, saveToDisk, linearBuffer,
                                           static_cast<LONG>(bufferTime), bufferSizeMB, fileName))) {
      LogMessage(0, "[DTV][TimeshiftMode][ERROR]: Connect timeshift filter fail, 0x%X", static_cast<unsigned>(hr));
      return hr;
    }
    if (FAILED(hr = ConnectTimeShiftDemux(shifted.Get(), &video2, &audio2, m_bAC3Audio))) {
      LogMessage(0, "[DTV][TimeshiftMode][ERROR]: Connect demux fail, 0x%X", static_cast<unsigned>(hr));
      return hr;
    }
    // AAC went in re-encoded: the second demultiplexer gives MPEG audio either way.
    result = ConnectDTVStreamOf(video2.Get(), audio2.Get(), FALSE);
    StartTimeshiftTimer();
    m_nTSReadOffset = 0;
  }
  return FinishMode(result, "TimeshiftMode", "DTV_Timeshift.grf");
}

// Builds the recording side in this graph and the playback side in a separate object. S_OK means
// that object has initialised and is held in m_spTimeshiftPlayback. The linear-buffer, time and
// size arguments are left unnamed because this engine does not use them.
HRESULT CDTVBuildGraph::ConnectSbeSink(IPin* videoPin, IPin* audioPin, ULONG saveToDisk, ULONG, ULONG, ULONG,
                                       LPCWSTR fileName) {
  if (!fileName) return E_POINTER;
  const std::u16string name = fileName;
  const size_t slash = name.find_last_of(u'/');
  // The backing files go to the file's folder; a bare name has none to give.
  if (saveToDisk && slash == std::u16string::npos) {
    LogMessage(0, "[DTV][ConnectSbeSink][ERROR]: no folder in the file name");
    return E_INVALIDARG;
  }
  if (FAILED(m_MSFilters.CreateStreamBufferSink())) return E_FAIL;
  ComPtr<IBaseFilter> sinkFilter = m_MSFilters.GetStreamBufferSink();
  if (!sinkFilter) return E_FAIL;
  // The sink must be in the graph before any ConnectDirect, since both filters of a connection
  // have to belong to the same graph.
  m_pGraphBuilder->AddFilter(sinkFilter.Get(), u"StreamBufferSink");
  for (IPin* pin : {videoPin, audioPin}) {
    if (!pin) continue;
    if (ComPtr<IPin> input = FreeInput(sinkFilter.Get())) m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr);
  }
  // Ties one bit of m_nDataServices to a demultiplexer output. A value of 0x6, for example,
  // connects teletext and subtitles but not DSMCC.
  struct Service {
    LONG bit;
    DemuxOutput output;
    const char* failure;
  };
  static const Service kServices[] = {
      {0x2, DemuxOutput::Teletext, "[DTV][ConnectSbeSink][ERROR]: Connect Teletext service fail"},
      {0x4, DemuxOutput::Subtitle, "[DTV][ConnectSbeSink][ERROR]: Connect DVB Subtitle service fail"},
      {0x8, DemuxOutput::DSMCC, "[DTV][ConnectSbeSink][ERROR]: Connect DSMCC service fail"},
  };
  for (const Service& service : kServices) {
    if (!(m_nDataServices & service.bit)) continue;
    ComPtr<IPin> pin;
    // Data services are optional: a missing output or input is passed over and a failed connection
    // is only logged, so recording goes on without it.
    if (FAILED(GetDemuxPin(service.output, &pin, nullptr, TRUE)) || !pin) continue;
    ComPtr<IPin> input = FreeInput(sinkFilter.Get());
    if (!input) continue;
    if (m_pGraphBuilder->ConnectDirect(pin.Get(), input.Get(), nullptr) != S_OK) LogMessage(0, "%s", service.failure);
  }
  // The folder keeps its trailing slash: for "/rec/show" the slash is at 4, and substr(0, 5) gives
  // "/rec/". The check at the top guarantees a slash whenever saveToDisk is set.
  if (saveToDisk && FAILED(m_MSFilters.SetSbeConfig(name.substr(0, slash + 1).c_str(), 7200, 4, 6))) return E_FAIL;
  m_MSFilters.InitializeSbeSink();
  if (saveToDisk && FAILED(m_MSFilters.CreateSbeRecorder(fileName))) return E_FAIL;

  ComPtr<ISbeSourceGraph> playback;
  if (FAILED(CoCreateInstance(CLSID_SbeSourceGraphEx, nullptr, CLSCTX_INPROC_SERVER, IID_ISbeSourceGraph,
                              reinterpret_cast<void**>(&playback))) ||
      !playback) {
    LogMessage(1, "[ATV][TimeShift][ERROR]: Create SbeSourceGraphEx failure!");
  } else {
    // The renderer, data-service and decoder choices are handed over before InitializeGraph, so
    // they are in place when the playback graph is initialised. An object without this interface
    // goes on without them.
    if (auto settings = playback.As<IGraphFilterSetting>()) {
      settings->SetVideoRender(m_nVideoRendererType);
      settings->SetDataServices(m_nSbeDataServices);
      settings->SetVideoDecoder(m_bZelkVideoDecoder, m_szVideoDecoderName.c_str());
      settings->SetAudioDecoder(m_bZelkAudioDecoder, m_szAudioDecoderName.c_str());
    }
    // Playback opens the name reported by the filter holder, not the caller's fileName.
    std::u16string stub = Utf8ToUtf16(m_MSFilters.GetSbeFileName());
    if (stub.size() > 259) stub.resize(259);
    // Only a plain zero counts as success; other success codes such as S_FALSE take the failure
    // path. The member's reference keeps the playback object alive after the local pointer goes.
    if (playback->InitializeGraph(stub.c_str()) == 0) {
      m_spTimeshiftPlayback = static_cast<IUnknown*>(playback.Get());
      return S_OK;
    }
    LogMessage(1, "[ATV][TimeShift][ERROR]: InitializeGraph failure!");
    playback->ReleaseGraph();
  }
  // Both playback failures, creation and initialisation, end here. The sink leaves the graph
  // before its holder releases it, so no unused sink stays connected to the demultiplexer.
  m_pGraphBuilder->RemoveFilter(sinkFilter.Get());
  m_MSFilters.ReleaseStreamBufferSink();
  return E_FAIL;
}
