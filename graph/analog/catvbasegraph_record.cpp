// The record side of the analog object's base: the record control the host reads, the building
// blocks the record chains share (Smart Tee, DownScale, sound-card audio, the maker's MPEG and
// H.264 encoders and multiplexers, the writers), and the file series (split tick, the writers'
// new-file callbacks).
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>

#include "graph/analog/bounded_text.h"
#include "graph/analog/catvbasegraph.h"
#include "graph/core/graph_log.h"
#include "graph/core/record_writers.h"
#include "graph/core/record_volume.h"
#include "platform/analog/csmarttee.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/record/compressor_interfaces.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/user/message.h"
#include "platform/win32/utf.h"

namespace {

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// A filter without an input pin gives E_FAIL. The connection result is passed on as it is, so
// callers compare it with S_OK.
HRESULT ConnectFirstInput(IGraphBuilder* graph, IPin* upstream, IBaseFilter* filter) {
  ComPtr<IPin> input;
  HRESULT hr = CBaseGraph::GetPin(filter, PINDIR_INPUT, 0, &input);
  if (FAILED(hr) || !input) return FAILED(hr) ? hr : E_FAIL;
  return graph->ConnectDirect(upstream, input.Get(), nullptr);
}

// The installed audio compressor of that name behind `audio`, at the encoder's output format.
// S_FALSE (pin unchanged) when no compressor has the name; a failing step returns its result.
HRESULT ConnectAudioCompressor(IGraphBuilder* graph, CAudioEncoderFilters& encoders, IPin* audio, LPCWSTR name,
                               LONG rate, LONG bits, LONG channels, LONG bytesPerSecond, ComPtr<IPin>& current) {
  // Set before the first step, so that the caller can go on with the uncompressed audio when
  // S_FALSE comes back.
  current = audio;
  if (FAILED(encoders.SelectEncoder(name))) return S_FALSE;
  ComPtr<IBaseFilter> compressor;
  encoders.GetFilter(&compressor);
  graph->AddFilter(compressor.Get(), encoders.GetEncoderName().c_str());
  HRESULT hr = ConnectFirstInput(graph, audio, compressor.Get());
  if (hr != S_OK) return hr;
  // The format is set after the input is connected and before the output pin is handed out, so it
  // is in place when the caller connects the next filter.
  encoders.SetOutputFormatEx(static_cast<DWORD>(rate), static_cast<WORD>(bits), static_cast<WORD>(channels),
                             static_cast<DWORD>(bytesPerSecond));
  ComPtr<IPin> output;
  hr = CBaseGraph::GetPin(compressor.Get(), PINDIR_OUTPUT, 0, &output);
  if (hr != S_OK) return hr;
  current = output;
  return S_OK;
}

}  // namespace

// ---- IRecordControl2 ----

HRESULT CATVBaseGraph::GetRecordStatus(LONG* status) {
  if (!status) return E_POINTER;
  *status = 0;
  return S_OK;
}

HRESULT CATVBaseGraph::RecordReserved1() { return E_NOTIMPL; }
HRESULT CATVBaseGraph::RecordReserved2() { return E_NOTIMPL; }

// The name is copied under the record lock, because the new-file callbacks replace it, and
// converted to UTF-8 after the lock is released.
HRESULT CATVBaseGraph::GetRecordFileName(char* buffer, INT size) {
  if (!buffer) return E_POINTER;
  if (size <= 0) return E_INVALIDARG;
  std::u16string name;
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    name = m_record.m_wszRecordFile;
  }
  CopyBoundedUtf8(Narrow(name), buffer, static_cast<size_t>(size));
  return S_OK;
}

// The name is cut to fit with its terminator (a name as long as the buffer would be left
// unterminated).
HRESULT CATVBaseGraph::GetRecordFileNameW(WCHAR* buffer, INT count) {
  if (!buffer) return E_POINTER;
  if (count <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_record.Mutex());
  size_t length = 0;
  while (length < kRecordNameChars && m_record.m_wszRecordFile[length]) ++length;
  // One place is kept for the terminator: a name of 5 characters with count 4 is cut to 3. Count 1
  // gives an empty string.
  if (length > static_cast<size_t>(count) - 1) length = static_cast<size_t>(count) - 1;
  std::memcpy(buffer, m_record.m_wszRecordFile, length * sizeof(WCHAR));
  buffer[length] = 0;
  return S_OK;
}

// Takes the first source that exists: the Stream Count filters, then the File Write filter, then
// the file on disk. If the chosen source fails, the call fails without trying the next one, and
// the caller's value is left alone.
HRESULT CATVBaseGraph::GetRecordFileSize(ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  if (!m_ZelkFilters.IsStreamCountNull()) {
    LONGLONG total = 0;
    HRESULT hr = m_ZelkFilters.GetStreamByteCount(&total);
    if (SUCCEEDED(hr)) *bytes = static_cast<ULONGLONG>(total);
    return hr;
  }
  if (!m_ZelkFilters.IsFileWriteNull()) {
    LONGLONG size = 0, other = 0;
    HRESULT hr = m_ZelkFilters.GetFileWriteSize(&size, &other);
    if (SUCCEEDED(hr)) *bytes = static_cast<ULONGLONG>(size);
    return hr;
  }
  // The file's own directory entry (the MP4 multiplexer's size property is read the same way:
  // our multiplexer writes the file it names).
  std::string path;
  {
    // The lock covers only the copy of the name, so the disk access below does not hold up the
    // new-file callbacks.
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    path = Narrow(m_record.m_wszRecordFile);
  }
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return E_FAIL;
  *bytes = static_cast<ULONGLONG>(info.st_size);
  return S_OK;
}

// The record file's path selects the volume. It is copied under the lock, and the volume is read
// after the lock is released.
HRESULT CATVBaseGraph::GetRecordDiskFreeSpace(ULONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  std::u16string path;
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    path = m_record.m_wszRecordFile;
  }
  return ReadVolumeFreeBytes(path, bytes) ? S_OK : E_FAIL;
}

// Both values change under one lock, so a reader that takes the same lock does not see a new
// window with an old message.
HRESULT CATVBaseGraph::SetRecordNotifyWindow(HWND window, UINT message) {
  std::lock_guard<std::mutex> hold(m_sharedLock);
  m_hRecordNotifyWnd = window;
  m_uRecordNotifyMsg = message;
  return S_OK;
}

// ---- the file series ----

RecordWriters CATVBaseGraph::CurrentRecordWriters() { return RecordWritersOf(m_ZelkFilters, m_MSFilters); }

namespace {

// The view of the graph that the shared split logic in RecordSplitTick works through. It holds
// only a reference and lives for one SplitTick call.
class AnalogSplitHost final : public IRecordSplitHost {
 public:
  explicit AnalogSplitHost(CATVBaseGraph& graph) : graph_(graph) {}
  bool GraphRunning() override { return GraphBuilderRunning(graph_.GraphBuilder()); }
  // Gives the size of the current part, which is what the split limit is compared with. When the
  // source counts the whole recording, the bytes of earlier parts are taken off: a count of 900
  // with the mark at 700 gives 200, while a count of 50 stays 50.
  HRESULT GetWrittenSize(ULONGLONG* bytes) override {
    HRESULT hr = graph_.GetRecordFileSize(bytes);
    if (SUCCEEDED(hr) && CountsWholeRecording()) {
      // A count that went back below the mark started again by itself.
      const ULONGLONG start = graph_.m_ullPartStartBytes.load();
      if (*bytes >= start) *bytes -= start;
    }
    return hr;
  }
  // The written size comes from the Stream Count filters, which do not start again with a part.
  bool CountsWholeRecording() const { return !graph_.m_ZelkFilters.IsStreamCountNull(); }
  double CurrentPositionSeconds() override {
    double seconds = 0;
    // The qualified name calls the base class version directly, past any override. If no position
    // is delivered, the 0 from above stands.
    graph_.CBaseGraph::GetCurrentPosition(&seconds);
    return seconds;
  }
  void StopGraph() override { graph_.Stop(); }
  void RunGraph() override { graph_.Run(); }
  HRESULT SwitchWriter(LPCWSTR name) override {
    return SwitchRecordWriter(graph_.CurrentRecordWriters(), name, WriterOrder::FileWriteThenStock);
  }
  void NotifyNewFile() override { graph_.NotifyNewRecordFile(); }

 private:
  CATVBaseGraph& graph_;
};

}  // namespace

namespace {
// Atomic because the starter can be replaced on one thread while StartSplitTimer reads it on
// another. Null means the platform's timeSetEvent.
std::atomic<RecordTimerStarter> g_timerStarter{nullptr};
}  // namespace

void SetRecordTimerStarter(RecordTimerStarter starter) { g_timerStarter = starter; }

// Starts a new file series: the split count and the part mark are reset before the timer exists,
// so the first tick cannot meet values of an earlier recording. Returns the timer id, which is 0
// when timeSetEvent fails.
UINT CATVBaseGraph::StartSplitTimer(DWORD splitSizeMB) {
  // The shared lock is taken first and the record lock inside it. Code that needs both must keep
  // this order, or two threads can block each other.
  std::lock_guard<std::mutex> hold(m_sharedLock);
  {
    std::lock_guard<std::mutex> series(m_record.Mutex());
    m_record.StartSplitCount(static_cast<LONG>(splitSizeMB));
  }
  m_ullPartStartBytes = 0;
  // A running split timer is not killed here: its next tick finds no member holding its id.
  RecordTimerStarter starter = g_timerStarter.load();
  // A periodic tick every 500 ms with a resolution of 1 ms. The timer gets this object as a bare
  // pointer, so it must be stopped before the object goes away.
  m_uSplitTimer = (starter ? starter : &timeSetEvent)(500, 1, &CATVBaseGraph::TimerCallback,
                                                      reinterpret_cast<DWORD_PTR>(this),
                                                      TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  return m_uSplitTimer;
}

// One tick of the split timer. RecordSplitTick decides and carries out the split through the host;
// only after a completed split is there a mark to move.
void CATVBaseGraph::SplitTick() {
  AnalogSplitHost host(*this);
  if (RecordSplitTick(m_record, host, "[ATV][TimerCallback:split]") != SplitResult::Split) return;
  ULONGLONG total = 0;
  // The mark needs the raw total, so GetRecordFileSize is asked and not the host, which already
  // subtracts the old mark. With splits at 700, the second comes at a total of 1400: the raw value
  // moves the mark to 1400, while the host's 700 would leave it where it was.
  if (host.CountsWholeRecording() && SUCCEEDED(GetRecordFileSize(&total))) m_ullPartStartBytes = total;
}

// A plain function for the writer filter to call; the context must be the CATVBaseGraph itself,
// since the cast back is not checked. MP4MuxCallback works the same way.
void CATVBaseGraph::FileWriteCallback(DWORD, void* context) {
  if (context) static_cast<CATVBaseGraph*>(context)->OnFileWriteNewFile();
}

void CATVBaseGraph::MP4MuxCallback(LPCWSTR fileName, void* context) {
  if (context) static_cast<CATVBaseGraph*>(context)->OnMP4MuxNewFile(fileName);
}

// This callback brings no name, so the new one is read back from the File Write filter, counted
// and stored as the current record file.
void CATVBaseGraph::OnFileWriteNewFile() {
  if (m_ZelkFilters.IsFileWriteNull()) return;
  WCHAR name[kRecordNameChars] = {};
  m_ZelkFilters.GetFileWriteFileName(name, sizeof name);
  // Ends the name even when the filter filled the whole buffer.
  name[kRecordNameChars - 1] = 0;
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    ++m_record.m_nRecordFileCount;
    std::memcpy(m_record.m_wszRecordFile, name, sizeof name);
  }
  // Called after the record lock is released, so a receiver that asks for the file name in
  // response does not run into a lock still held here.
  NotifyNewRecordFile();
}

// The multiplexer reports the name itself. TakeReportedName judges it under the lock, and the host
// is told only when the name was taken as a new file.
void CATVBaseGraph::OnMP4MuxNewFile(LPCWSTR fileName) {
  if (!fileName || m_ZelkFilters.IsMP4MultiplexerNull()) return;
  CRecordFileSeries::Reported reported;
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    reported = m_record.TakeReportedName(fileName, false);
  }
  if (reported == CRecordFileSeries::Reported::Taken) NotifyNewRecordFile();
}

// ---- building blocks ----

HRESULT CATVBaseGraph::ConnectSmartTee(IPin* upstream, IPin** preview, IPin** capture) {
  // Both results are written at the very end, so a failure leaves the caller's pointers as they
  // were.
  if (!upstream || !preview || !capture) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  ComPtr<IBaseFilter> tee;
  if (FAILED(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&tee))))
    return E_FAIL;
  if (FAILED(m_pGraphBuilder->AddFilter(tee.Get(), u"Smart Tee"))) return E_FAIL;
  if (ConnectFirstInput(m_pGraphBuilder.Get(), upstream, tee.Get()) != S_OK) return E_FAIL;
  ComPtr<IPin> captureOut, previewOut;
  // On the Smart Tee output 0 is the capture pin and output 1 the preview pin, the reverse of this
  // method's parameter order.
  GetPin(tee.Get(), PINDIR_OUTPUT, 0, &captureOut);
  GetPin(tee.Get(), PINDIR_OUTPUT, 1, &previewOut);
  if (!captureOut || !previewOut) return E_FAIL;
  *capture = captureOut.Detach();
  *preview = previewOut.Detach();
  return S_OK;
}

HRESULT CATVBaseGraph::ConnectDownScale(IPin* upstream, IPin** out) {
  return ConnectMakerFilter(CCorvexaFilters::kDownScaleRow, upstream, out);
}

// Builds one encoder for each stream that is given, connects them to a common multiplexer and
// returns its output pin, to which ConnectMpegFileWriter can attach a file. Either stream may be
// null. A connection that succeeds with a code other than S_OK is turned into E_FAIL, so the
// caller can test with FAILED.
HRESULT CATVBaseGraph::ConnectMpegEncoderMux(IPin* video, IPin* audio, IPin** out, const MpegRecordParams& params) {
  if (!out) return E_POINTER;
  if (!m_pGraphBuilder) return E_POINTER;
  const LONG* v = params.values;
  IGraphBuilder* graph = m_pGraphBuilder.Get();
  HRESULT hr;
  ComPtr<IBaseFilter> videoEncoder, audioEncoder;
  if (video) {
    if (FAILED(hr = m_ZelkFilters.CreateVideoEncoder())) return hr;
    videoEncoder = m_ZelkFilters.GetVideoEncoder();
    graph->AddFilter(videoEncoder.Get(), CCorvexaFilters::GetVideoEncoderName());
    if ((hr = ConnectFirstInput(graph, video, videoEncoder.Get())) != S_OK) return FAILED(hr) ? hr : E_FAIL;
    // The parameters are set once the input is connected and before the output goes to the
    // multiplexer; the audio encoder below follows the same order.
    hr = m_ZelkFilters.SetVideoEncoderParams(v[kMpegFormat], v[kMpegSeqHeader], v[kMpegVideoBitRate], v[kMpegGop],
                                             v[kMpegSubGop], v[kMpegFrameRateCode], v[kMpegAspect],
                                             v[kMpegVideoFormat], v[kMpegConstantRate], v[kMpegPeakRate]);
    if (FAILED(hr)) return hr;
  }
  if (audio) {
    if (FAILED(hr = m_ZelkFilters.CreateAudioEncoder())) return hr;
    audioEncoder = m_ZelkFilters.GetAudioEncoder();
    graph->AddFilter(audioEncoder.Get(), CCorvexaFilters::GetAudioEncoderName());
    if ((hr = ConnectFirstInput(graph, audio, audioEncoder.Get())) != S_OK) return FAILED(hr) ? hr : E_FAIL;
    hr = m_ZelkFilters.SetAudioEncoderParams(v[kMpegSampleRate], v[kMpegAudioBitRateCode], v[kMpegStereoMode],
                                             v[kMpegAudioQuality], v[kMpegAudioLayer]);
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr = m_ZelkFilters.CreateMultiplexer())) return hr;
  ComPtr<IBaseFilter> mux = m_ZelkFilters.GetMultiplexer();
  graph->AddFilter(mux.Get(), CCorvexaFilters::GetMultiplexerName());
  // Connects an encoder's first output to the given multiplexer input. A pin that is reported as
  // found but is null counts as a failure, so ConnectDirect does not get a null pin.
  auto connectToMux = [&](IBaseFilter* encoder, int input) -> HRESULT {
    ComPtr<IPin> encoded, muxIn;
    HRESULT result = GetPin(encoder, PINDIR_OUTPUT, 0, &encoded);
    if (FAILED(result) || !encoded) return FAILED(result) ? result : E_FAIL;
    result = GetPin(mux.Get(), PINDIR_INPUT, input, &muxIn);
    if (FAILED(result) || !muxIn) return FAILED(result) ? result : E_FAIL;
    return graph->ConnectDirect(encoded.Get(), muxIn.Get(), nullptr);
  };
  if (videoEncoder && (hr = connectToMux(videoEncoder.Get(), 0)) != S_OK) return FAILED(hr) ? hr : E_FAIL;
  // The audio takes the second input also when there is no video.
  if (audioEncoder && (hr = connectToMux(audioEncoder.Get(), 1)) != S_OK) return FAILED(hr) ? hr : E_FAIL;
  hr = m_ZelkFilters.SetMultiplexerParams(v[kMpegPackSize], v[kMpegMuxFormat], v[kMpegPackOptions], 1,
                                          v[kMpegMuxStreams]);
  if (FAILED(hr)) return hr;
  return GetPin(mux.Get(), PINDIR_OUTPUT, 0, out);
}

// Puts the File Write filter behind the multiplexer. If the connection fails, the filter is taken
// out of the graph and released, so that GetRecordFileSize does not go on to ask a writer that
// receives nothing.
HRESULT CATVBaseGraph::ConnectMpegFileWriter(IPin* upstream, LPCWSTR fileName, LONG mode, ULONGLONG size) {
  if (!upstream || !fileName) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_ZelkFilters.CreateFileWriteW(fileName))) return E_FAIL;
  ComPtr<IBaseFilter> writer = m_ZelkFilters.GetFileWrite();
  m_pGraphBuilder->AddFilter(writer.Get(), CCorvexaFilters::GetFileWriteName());
  if (ConnectFirstInput(m_pGraphBuilder.Get(), upstream, writer.Get()) == S_OK) {
    // The filter takes the 64-bit size in two halves, low first: 0x140000000 becomes 0x40000000
    // and 1.
    m_ZelkFilters.SetFileWriteMode(mode, static_cast<DWORD>(size), static_cast<DWORD>(size >> 32));
    return S_OK;
  }
  m_pGraphBuilder->RemoveFilter(writer.Get());
  m_ZelkFilters.ReleaseFileWrite();
  return E_FAIL;
}

// The settings are one flat array: values 0 to 14 go to the video encoder, 15 to 33 to the AAC
// encoder and 34 to 36 to the multiplexer. They are passed by value, so the change to value 34
// below does not reach the caller. There is no writer filter, as the multiplexer gets the file
// name itself.
HRESULT CATVBaseGraph::ConnectH264EncoderMux(IPin* video, IPin* audio, H264RecordSettings settings) {
  if (!m_pGraphBuilder || (!video && !audio)) return E_POINTER;
  LONG* v = settings.values;
  // Value 34 has to match the streams that are present: 2 for video alone, 1 for audio alone. With
  // both, the caller's value stands.
  if (video && !audio) v[34] = 2;
  if (audio && !video) v[34] = 1;
  IGraphBuilder* graph = m_pGraphBuilder.Get();
  HRESULT hr = S_OK;
  ComPtr<IPin> videoOut, audioOut;
  if (video) {
    if (FAILED(hr = m_ZelkFilters.CreateH264Encoder())) return hr;
    ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetH264Encoder();
    if (FAILED(hr = graph->AddFilter(encoder.Get(), CCorvexaFilters::GetH264EncoderName()))) return hr;
    // Unlike the MPEG chain, the parameters are set here before the encoder is connected, and the
    // AAC encoder is handled the same way.
    m_ZelkFilters.SetH264EncoderParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                                       v[12], v[13], v[14]);
    hr = m_ZelkFilters.ConnectH264Encoder(graph, video, &videoOut);
    if (FAILED(hr)) {
      graph->RemoveFilter(encoder.Get());
      return hr;
    }
  }
  if (audio) {
    if (FAILED(hr = m_ZelkFilters.CreateAACEncoder())) return hr;
    ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetAACEncoder();
    if (FAILED(hr = graph->AddFilter(encoder.Get(), CCorvexaFilters::GetAACEncoderName()))) return hr;
    hr = m_ZelkFilters.SetAACEncoderParams(v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24],
                                           v[25], v[26], v[27], v[28], v[29], v[30], v[31], v[32], v[33]);
    if (SUCCEEDED(hr)) hr = m_ZelkFilters.ConnectAACEncoder(graph, audio, &audioOut);
    if (FAILED(hr)) {
      graph->RemoveFilter(encoder.Get());
      return hr;
    }
  }
  if (FAILED(hr = m_ZelkFilters.CreateMP4Multiplexer())) return hr;
  ComPtr<IBaseFilter> mux = m_ZelkFilters.GetMP4Multiplexer();
  if (FAILED(hr = graph->AddFilter(mux.Get(), CCorvexaFilters::GetMP4MultiplexerName()))) return hr;
  hr = m_ZelkFilters.SetMP4MultiplexerParams(v[34], v[35], v[36], settings.fileName);
  // The pin of a stream that was not asked for is still null here, and the multiplexer step is
  // called with it as it is.
  if (SUCCEEDED(hr)) hr = m_ZelkFilters.ConnectMP4Multiplexer(graph, videoOut.Get(), audioOut.Get());
  if (FAILED(hr)) graph->RemoveFilter(mux.Get());
  return hr;
}

// Builds the video branch, then the audio branch, into one AVI multiplexer. With muxOut the chain
// ends at the multiplexer's output for a network stream; without it a file writer follows. Both
// streams are required.
HRESULT CATVBaseGraph::ConnectAviEncode(IPin* video, IPin* audio, LPCWSTR fileName, const AviRecordParams& params,
                                        IPin** muxOut) {
  if (!video || !audio || (!fileName && !muxOut)) return E_POINTER;
  if (!m_pGraphBuilder) return E_POINTER;
  IGraphBuilder* graph = m_pGraphBuilder.Get();
  HRESULT hr;
  auto failed = [](HRESULT result) { return result != S_OK; };
  ComPtr<IPin> current = video;
  // When no compressor has the name, the block is skipped and the video goes on uncompressed.
  if (SUCCEEDED(m_VideoEncoders.SelectEncoder(params.videoCodecName))) {
    ComPtr<IBaseFilter> compressor = m_VideoEncoders.GetFilter();
    graph->AddFilter(compressor.Get(), m_VideoEncoders.GetEncoderName().c_str());
    ComPtr<IPin> input, output;
    if (failed(hr = GetPin(compressor.Get(), PINDIR_INPUT, 0, &input))) return hr;
    // The direct connection is tried first; Connect may then put converters in between, for
    // instance when the compressor does not take the incoming colour format. The video input of
    // the multiplexer is connected the same way.
    if (graph->ConnectDirect(video, input.Get(), nullptr) != S_OK && failed(hr = graph->Connect(video, input.Get())))
      return hr;
    if (failed(hr = GetPin(compressor.Get(), PINDIR_OUTPUT, 0, &output))) return hr;
    ComPtr<IAMVideoCompression> compression;
    LONG caps = 0;
    // The quality is set only when the compressor offers the interface and reports that it can
    // change quality; otherwise its own setting stays, and that is not an error.
    if (SUCCEEDED(output->QueryInterface(IID_IAMVideoCompression, reinterpret_cast<void**>(&compression))) &&
        compression &&
        SUCCEEDED(compression->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &caps)) &&
        (caps & CompressionCaps_CanQuality))
      compression->put_Quality(static_cast<double>(params.videoQuality));
    current = output;
  }
  const bool counting = !muxOut;  // a recording counts what it writes; a network stream does not
  ComPtr<IPin> counted = current;
  if (counting) {
    if (FAILED(hr = m_ZelkFilters.CreateStreamCount())) return hr;
    if (FAILED(hr = graph->AddFilter(m_ZelkFilters.GetStreamCount().Get(), CCorvexaFilters::GetStreamCountName())))
      return hr;
    counted.Reset();
    // The count sits in front of the multiplexer, so GetRecordFileSize reports the stream bytes
    // going in, without the headers and index of the AVI file.
    if (FAILED(hr = m_ZelkFilters.InsertStreamCount(graph, current.Get(), &counted))) return hr;
  }
  if (failed(hr = m_MSFilters.CreateAVIMux())) return hr;
  ComPtr<IBaseFilter> mux = m_MSFilters.GetAVIMux();
  graph->AddFilter(mux.Get(), m_MSFilters.GetAVIMuxName());
  ComPtr<IPin> muxVideo;
  if (failed(hr = GetPin(mux.Get(), PINDIR_INPUT, 0, &muxVideo))) return hr;
  if (graph->ConnectDirect(counted.Get(), muxVideo.Get(), nullptr) != S_OK &&
      failed(hr = graph->Connect(counted.Get(), muxVideo.Get())))
    return hr;

  hr = ConnectAudioCompressor(graph, m_AudioEncoders, audio, params.audioCodecName, params.encoderSampleRate,
                              params.encoderBits, params.encoderChannels, params.encoderBytesPerSecond, current);
  // S_FALSE passes this test on purpose: without a matching compressor, current is still the plain
  // audio pin and is recorded as it is.
  if (FAILED(hr)) return hr;
  counted = current;
  if (counting) {
    counted.Reset();
    if (FAILED(hr = m_ZelkFilters.InsertStreamCount(graph, current.Get(), &counted))) return hr;
  }
  ComPtr<IPin> muxAudio, muxOutput;
  // The AVI Mux offers a further input only after the earlier one is connected. Input 1 is
  // therefore available for the audio only because the video was connected first.
  if (failed(hr = GetPin(mux.Get(), PINDIR_INPUT, 1, &muxAudio))) return hr;
  if (failed(hr = graph->ConnectDirect(counted.Get(), muxAudio.Get(), nullptr))) return hr;
  if (failed(hr = GetPin(mux.Get(), PINDIR_OUTPUT, 0, &muxOutput))) return hr;
  if (muxOut) {
    // A stream: the audio is the master stream and the index is written as the old players want.
    m_MSFilters.ConfigAVIMux(1, TRUE);
    *muxOut = muxOutput.Detach();
    return S_OK;
  }
  // The audio is the master stream; no legacy index.
  m_MSFilters.ConfigAVIMux(1, FALSE);
  if (failed(hr = m_MSFilters.CreateFileWriter(fileName))) return hr;
  ComPtr<IBaseFilter> writer = m_MSFilters.GetFileWriter();
  graph->AddFilter(writer.Get(), m_MSFilters.GetFileWriterName());
  ComPtr<IPin> writerIn;
  if (failed(hr = GetPin(writer.Get(), PINDIR_INPUT, 0, &writerIn))) return hr;
  return graph->ConnectDirect(muxOutput.Get(), writerIn.Get(), nullptr);
}

// The chain is the audio compressor if there is one, Stream Count, the WAV filter and the file
// writer. With out set it stops at the WAV filter's output, and no file name is needed.
HRESULT CATVBaseGraph::ConnectRawDataWaveEncode(IPin* audio, LPCWSTR fileName, const WavRecordParams& params,
                                                IPin** out) {
  if (!audio || (!out && !fileName)) return E_POINTER;
  if (!m_pGraphBuilder) return E_POINTER;
  IGraphBuilder* graph = m_pGraphBuilder.Get();
  HRESULT hr;
  auto failed = [](HRESULT result) { return result != S_OK; };
  ComPtr<IPin> current;
  hr = ConnectAudioCompressor(graph, m_AudioEncoders, audio, params.audioCodecName, params.encoderSampleRate,
                              params.encoderBits, params.encoderChannels, params.encoderBytesPerSecond, current);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_ZelkFilters.CreateStreamCount())) return hr;
  if (FAILED(hr = graph->AddFilter(m_ZelkFilters.GetStreamCount().Get(), CCorvexaFilters::GetStreamCountName())))
    return hr;
  ComPtr<IPin> counted;
  // Counted before the WAV filter, so the reported size is that of the audio data without the file
  // header.
  if (FAILED(hr = m_ZelkFilters.InsertStreamCount(graph, current.Get(), &counted))) return hr;
  if (FAILED(m_MSFilters.CreateWavDest())) return E_FAIL;
  ComPtr<IBaseFilter> dest = m_MSFilters.GetWavDest();
  graph->AddFilter(dest.Get(), m_MSFilters.GetWavDestName());
  ComPtr<IPin> destOut;
  if (failed(hr = ConnectFirstInput(graph, counted.Get(), dest.Get()))) return hr;
  if (failed(hr = GetPin(dest.Get(), PINDIR_OUTPUT, 0, &destOut))) return hr;
  if (out) {
    *out = destOut.Detach();
    return S_OK;
  }
  if (failed(hr = m_MSFilters.CreateWavFileWriter(fileName))) return hr;
  ComPtr<IBaseFilter> writer = m_MSFilters.GetWavFileWriter();
  graph->AddFilter(writer.Get(), m_MSFilters.GetWavFileWriterName());
  return ConnectFirstInput(graph, destOut.Get(), writer.Get());
}

// Encodes to MP3 with no multiplexer: the encoder's output goes straight into the File Write
// filter, or to the caller through out.
HRESULT CATVBaseGraph::ConnectRawDataMp3Encode(IPin* audio, LPCWSTR fileName, const WavRecordParams& params,
                                               IPin** out) {
  if (!audio || (!out && !fileName)) return E_POINTER;
  if (!m_pGraphBuilder) return E_POINTER;
  IGraphBuilder* graph = m_pGraphBuilder.Get();
  HRESULT hr;
  auto failed = [](HRESULT result) { return result != S_OK; };
  ComPtr<IPin> encoded;
  // This name is looked up among the installed audio compressors and set to the requested output
  // format. Other names are taken as registered filters, which run with their own settings, since
  // the format parameters are not passed to them.
  if (std::u16string_view(params.audioCodecName) == u"MPEG Layer-3") {
    hr = ConnectAudioCompressor(graph, m_AudioEncoders, audio, params.audioCodecName, params.encoderSampleRate,
                                params.encoderBits, params.encoderChannels, params.encoderBytesPerSecond, encoded);
    // Going on with S_FALSE, as the AVI and WAV chains do, would write uncompressed audio into the
    // MP3 file.
    if (hr == S_FALSE) return E_FAIL;  // the named encoder must exist
    if (FAILED(hr)) return hr;
  } else {
    ComPtr<IBaseFilter> encoder;
    if (FAILED(hr = CreateRegisteredFilterByName(params.audioCodecName, &encoder))) return hr;
    if (failed(hr = graph->AddFilter(encoder.Get(), params.audioCodecName))) return hr;
    if (failed(hr = ConnectFirstInput(graph, audio, encoder.Get()))) return hr;
    if (failed(hr = GetPin(encoder.Get(), PINDIR_OUTPUT, 0, &encoded))) return hr;
  }
  if (out) {
    *out = encoded.Detach();
    return S_OK;
  }
  if (FAILED(m_ZelkFilters.CreateFileWriteW(fileName))) return E_FAIL;
  ComPtr<IBaseFilter> writer = m_ZelkFilters.GetFileWrite();
  graph->AddFilter(writer.Get(), CCorvexaFilters::GetFileWriteName());
  hr = ConnectFirstInput(graph, encoded.Get(), writer.Get());
  // The halves 0xFFFFFFFF and 0 make the 64-bit size 4294967295, the largest that fits in the low
  // half.
  m_ZelkFilters.SetFileWriteMode(1, 0xFFFFFFFFu, 0);
  return hr;
}

namespace {

// The writer's profile step, then its inputs; the last step taken decides.
template <class Configure>
HRESULT ConnectASFWriter(CATVBaseGraph& graph, IPin* video, IPin* audio, LPCWSTR fileName, Configure configure) {
  if (!fileName) return E_POINTER;
  IGraphBuilder* builder = graph.GraphBuilder();
  if (!builder || graph.m_MSFilters.CreateASFWriter() != S_OK) return E_FAIL;
  ComPtr<IBaseFilter> writer = graph.m_MSFilters.GetASFWriter();
  builder->AddFilter(writer.Get(), graph.m_MSFilters.GetASFWriterName());
  ComPtr<IFileSinkFilter2> sink;
  if (SUCCEEDED(writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink))) && sink) {
    // The target is set before the profile and the connections. An existing file of that name is
    // overwritten, not extended.
    sink->SetFileName(fileName, nullptr);
    sink->SetMode(AM_FILE_OVERWRITE);
  }
  // Undoes the two steps above, the entry in the graph and the hold in m_MSFilters, so that a
  // failed writer does not stay behind.
  auto drop = [&] {
    builder->RemoveFilter(writer.Get());
    graph.m_MSFilters.ReleaseASFWriter();
  };
  ComPtr<IConfigAsfWriter> config;
  HRESULT hr = writer->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config));
  // The profile must come before the search for pins, because the ASF writer makes its input pins
  // from the streams of the profile.
  if (SUCCEEDED(hr)) hr = configure(config.Get());
  if (hr != S_OK) {
    drop();
    return hr;
  }
  // Every requested stream must reach the writer: a stream the profile lacks, or a refused
  // connection, fails the writer as a whole.
  const struct {
    IPin* pin;
    const GUID* major;
  } inputs[] = {{video, &MEDIATYPE_Video}, {audio, &MEDIATYPE_Audio}};
  for (const auto& input : inputs) {
    // A null pin means the stream was not requested, so the writer's input for it is not looked
    // up.
    if (!input.pin) continue;
    ComPtr<IPin> writerIn;
    hr = CBaseGraph::GetPinByMediaType(writer.Get(), PINDIR_INPUT, input.major, nullptr, TRUE, &writerIn);
    if (hr == S_OK && !writerIn) hr = E_FAIL;
    if (hr == S_OK) hr = builder->ConnectDirect(input.pin, writerIn.Get(), nullptr);
    if (hr != S_OK) {
      drop();
      return E_FAIL;
    }
  }
  return S_OK;
}

}  // namespace

// Differs from ConnectASFWriterByProfile only in the profile step. The lambda may hold its
// parameter by reference because it runs before this call returns.
HRESULT CATVBaseGraph::ConnectASFWriterByGuid(IPin* video, IPin* audio, LPCWSTR fileName, GUID profile) {
  return ConnectASFWriter(*this, video, audio, fileName,
                          [&](IConfigAsfWriter* config) { return config->ConfigureFilterUsingProfileGuid(profile); });
}

HRESULT CATVBaseGraph::ConnectASFWriterByProfile(IPin* video, IPin* audio, LPCWSTR fileName, IWMProfile* profile) {
  return ConnectASFWriter(*this, video, audio, fileName,
                          [&](IConfigAsfWriter* config) { return config->ConfigureFilterUsingProfile(profile); });
}

// ---- IWMFormat ----

HRESULT CATVBaseGraph::GetSystemProfile(LONG* count, WMProfileInfo** records) {
  if (!count || !records) return E_POINTER;
  LogMessage(1, "[CATVBaseGraph][GetSystemProfile][ENTRY] ");
  std::vector<WMProfileInfo> kept;
  // The system profiles are kept apart by version, so each pass makes a new manager and sets the
  // version before it asks for the count; the indexes below belong to that version. A version that
  // cannot be opened is skipped.
  for (WMT_VERSION version : {WMT_VER_7_0, WMT_VER_8_0, WMT_VER_9_0}) {
    ComPtr<IWMProfileManager> manager;
    ComPtr<IWMProfileManager2> manager2;
    DWORD profiles = 0;
    if (FAILED(WMCreateProfileManager(&manager)) || !manager ||
        FAILED(manager->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&manager2))) ||
        FAILED(manager2->SetSystemProfileVersion(version)) || FAILED(manager2->GetSystemProfileCount(&profiles)))
      continue;
    for (DWORD i = 0; i < profiles; ++i) {
      ComPtr<IWMProfile> profile;
      // A profile that does not load ends the pass for this version, while one whose data cannot
      // be read is only left out.
      if (FAILED(manager2->LoadSystemProfile(i, &profile)) || !profile) break;
      WMProfileInfo info{};
      if (FAILED(CMSFilters::GetWMProfileInfo(profile.Get(), &info))) continue;
      info.version = version;
      // Profiles without audio, or without a sample size for it, are not offered.
      if (info.hasAudio && info.audioBitsPerSample > 0) kept.push_back(info);
    }
  }
  *count = static_cast<LONG>(kept.size());
  // With no profile kept, count is 0 and records is not written, so the caller must test for
  // S_FALSE before it uses the array.
  if (kept.empty()) return S_FALSE;
  // The caller owns the array and frees it with CoTaskMemFree. The records are copied byte by
  // byte, so WMProfileInfo must stay a plain structure without owning members.
  auto* array = static_cast<WMProfileInfo*>(CoTaskMemAlloc(kept.size() * sizeof(WMProfileInfo)));
  if (!array) return E_OUTOFMEMORY;
  std::memcpy(array, kept.data(), kept.size() * sizeof(WMProfileInfo));
  *records = array;
  return S_OK;
}
