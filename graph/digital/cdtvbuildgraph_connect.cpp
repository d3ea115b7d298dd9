// The record side's connection routines: encoders, down-scaler, program-stream multiplexer,
// FileWrite, the TimeShift filter with its second demultiplexer, the WM ASF Writer, the H.264 /
// AAC / MP4 chain and the video scaler. They only build; what a later step of a mode fails on
// stays in the graph until CloseVideo.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

// Reduces a null filter, a failed search and a missing pin to one null result, so that callers
// need a single test.
ComPtr<IPin> PinAt(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPin(filter, direction, index, &pin))) return nullptr;
  return pin;
}

// The first unconnected input of a major type.
ComPtr<IPin> FreeInputOfType(IBaseFilter* filter, const GUID& majorType) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPinByMediaType(filter, PINDIR_INPUT, &majorType, nullptr, TRUE, &pin)))
    return nullptr;
  return pin;
}

}  // namespace

// One maker filter behind `in`: created through its catalogue row, added under the row's name,
// `in` connected directly to its first input; its first output into `out`.
#define MAKER_SINGLE(Row)                                                                                 \
  [this](IPin* in, IPin** out) -> HRESULT {                                                               \
    if (!in || !out || !m_pGraphBuilder) return E_POINTER;                                                \
    *out = nullptr;                                                                                       \
    if (FAILED(m_ZelkFilters.Create##Row())) return E_FAIL;                                               \
    ComPtr<IBaseFilter> filter = m_ZelkFilters.Get##Row();                                                \
    if (!filter || FAILED(m_pGraphBuilder->AddFilter(filter.Get(), CCorvexaFilters::Get##Row##Name()))) { \
      m_ZelkFilters.Release##Row();                                                                       \
      return E_FAIL;                                                                                      \
    }                                                                                                     \
    ComPtr<IPin> input = PinAt(filter.Get(), PINDIR_INPUT, 0);                                            \
    if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) {                     \
      m_pGraphBuilder->RemoveFilter(filter.Get());                                                        \
      m_ZelkFilters.Release##Row();                                                                       \
      return E_FAIL;                                                                                      \
    }                                                                                                     \
    return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);                                       \
  }

// Inserts the down-scaler behind the given pin and hands back its first output for the next step.
// The output is nulled before the work starts, so an early failure leaves no stale pin with the
// caller.
HRESULT CDTVBuildGraph::ConnectDownScale(IPin* in, IPin** out) {
  if (!in || !out || !m_pGraphBuilder) return E_POINTER;
  *out = nullptr;
  if (FAILED(m_ZelkFilters.CreateDownScale())) return E_FAIL;
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetDownScale();
  if (!filter || FAILED(m_pGraphBuilder->AddFilter(filter.Get(), CCorvexaFilters::GetDownScaleName()))) return E_FAIL;
  ComPtr<IPin> input = PinAt(filter.Get(), PINDIR_INPUT, 0);
  // The down-scaler stays in the graph on a failed connection; the mode's close removes it.
  if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) return E_FAIL;
  return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

// The macro expands to a lambda that is called on the spot. It undoes its own work when adding or
// connecting fails, so a new attempt starts without a leftover encoder; a failed search for the
// output pin leaves the connected encoder in the graph.
HRESULT CDTVBuildGraph::ConnectAudioEncoder(IPin* in, IPin** out) { return MAKER_SINGLE(AudioEncoder)(in, out); }

HRESULT CDTVBuildGraph::ConnectAACEncoder(IPin* in, IPin** out) { return MAKER_SINGLE(AACEncoder)(in, out); }

#undef MAKER_SINGLE

// Ends a chain in a file. The filter is created with its file name, so the name must be known
// before anything is connected.
HRESULT CDTVBuildGraph::ConnectFileWrite(IPin* in, LPCWSTR fileName, LONG mode, DWORD sizeLow, DWORD sizeHigh) {
  if (!in || !fileName || !m_pGraphBuilder) return E_POINTER;
  if (FAILED(m_ZelkFilters.CreateFileWriteW(fileName))) return E_FAIL;
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetFileWrite();
  // Nothing has been added to the graph at this point, so releasing the filter is enough; after a
  // failed connection it must be removed from the graph as well.
  if (!filter || FAILED(m_pGraphBuilder->AddFilter(filter.Get(), CCorvexaFilters::GetFileWriteName()))) {
    m_ZelkFilters.ReleaseFileWrite();
    return E_FAIL;
  }
  ComPtr<IPin> input = PinAt(filter.Get(), PINDIR_INPUT, 0);
  if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) {
    m_pGraphBuilder->RemoveFilter(filter.Get());
    m_ZelkFilters.ReleaseFileWrite();
    return E_FAIL;
  }
  // Mode and size are set once the input is connected, and the method's success does not depend on
  // them.
  m_ZelkFilters.SetFileWriteMode(mode, sizeLow, sizeHigh);
  return S_OK;
}

// Joins video and audio into one program stream. Either pin may be null and is then left out. A
// failure part of the way leaves the multiplexer in the graph for TearDownModeFilters.
HRESULT CDTVBuildGraph::ConnectMultiplexer(IPin* videoPin, IPin* audioPin, IPin** out, LONG type) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_pGraphBuilder) return E_POINTER;
  HRESULT hr = m_ZelkFilters.CreateMultiplexer();
  // A success code other than S_OK counts as a failure and becomes E_FAIL, so a caller testing
  // with FAILED notices it. The steps below do the same.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  ComPtr<IBaseFilter> mux = m_ZelkFilters.GetMultiplexer();
  if (!mux) return E_FAIL;
  m_pGraphBuilder->AddFilter(mux.Get(), CCorvexaFilters::GetMultiplexerName());
  struct Input {
    IPin* pin;
    int index;
  };
  // The input index belongs to the stream, not to its position among those present: audio alone
  // still goes to input 1 and input 0 stays unconnected.
  for (const Input& input : {Input{videoPin, 0}, Input{audioPin, 1}}) {
    if (!input.pin) continue;
    ComPtr<IPin> pin;
    if ((hr = CBaseGraph::GetPin(mux.Get(), PINDIR_INPUT, input.index, &pin)) != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if ((hr = m_pGraphBuilder->ConnectDirect(input.pin, pin.Get(), nullptr)) != S_OK) return FAILED(hr) ? hr : E_FAIL;
  }
  // Translates the caller's type into the multiplexer's own numbering: 1 becomes 3, 2 becomes 1, 3
  // becomes 2, and other values become 0.
  const LONG muxMode = type == 1 ? 3 : type == 2 ? 1 : type == 3 ? 2 : 0;
  if ((hr = m_ZelkFilters.SetMultiplexerParams(2048, 2, 0, 1, muxMode)) != S_OK) return FAILED(hr) ? hr : E_FAIL;
  return CBaseGraph::GetPin(mux.Get(), PINDIR_OUTPUT, 0, out);
}

// Connects the TimeShift filter, sizes its buffer from the free space of the target volume,
// creates the buffer file and then sets the buffer units. Failures up to the connection undo the
// filter; later ones leave it connected until the mode is closed.
HRESULT CDTVBuildGraph::ConnectTimeShiftFilter(IPin* in, IPin** out, BOOL smallUnits, BOOL flag1, BOOL flag4, LONG,
                                               ULONG sizeMB, LPCWSTR fileName) {
  if (!in || !out || !fileName || !m_pGraphBuilder) return E_POINTER;
  *out = nullptr;
  if (FAILED(m_ZelkFilters.CreateTimeShift())) return E_FAIL;
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetTimeShift();
  if (!filter) return E_FAIL;
  m_pGraphBuilder->AddFilter(filter.Get(), CCorvexaFilters::GetTimeShiftName());
  ComPtr<IPin> input = PinAt(filter.Get(), PINDIR_INPUT, 0);
  // The filter is taken out of the graph and released, so the next attempt creates a fresh one
  // instead of meeting a half-connected one.
  if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) {
    m_pGraphBuilder->RemoveFilter(filter.Get());
    m_ZelkFilters.ReleaseTimeShift();
    return E_FAIL;
  }
  // Unreadable free space with no size asked would give an empty ring: refused, as a full disk.
  const std::optional<ULONGLONG> bufferMB = TimeShiftBufferMB(RecordVolumeFreeKB(fileName), sizeMB);
  // An empty result means that no usable size could be worked out from the free space and the
  // requested size.
  if (!bufferMB) {
    LogMessage(0, "[DTV][ConnectTimeShiftFilter][ERROR]: no room for the buffer");
    return E_FAIL;
  }
  // The two switches occupy bit 0 and bit 2: both set give 5, flag4 alone gives 4.
  const LONG flags = (flag1 ? 1 : 0) | (flag4 ? 4 : 0);
  // The filter's buffer-file record: reserved, size in MB (low, high), flags, reserved.
  // A folder named earlier may be gone: made again. A buffer file that still cannot be made (a
  // folder that cannot be written) is no time-shift.
  if (const auto folder = std::filesystem::path(Utf16ToUtf8(std::u16string(fileName))).parent_path(); !folder.empty()) {
    // The error is dropped on purpose: if the folder is really unusable, SetTimeShiftFile fails
    // and its result decides.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  // The 64-bit size travels as two 32-bit halves: 4096 MB is low 4096 and high 0, while
  // 0x100000001 MB would be low 1 and high 1.
  const HRESULT made = m_ZelkFilters.SetTimeShiftFile(fileName, 0, static_cast<LONG>(*bufferMB & 0xFFFFFFFF),
                                                      static_cast<LONG>(*bufferMB >> 32), flags, 0);
  if (FAILED(made)) {
    LogMessage(0, "[DTV][ConnectTimeShiftFilter][ERROR]: the buffer file cannot be made, 0x%X", made);
    return made;
  }
  // Unit and packet count switch together: 49152 with 2048 for small units, 131072 with 16384
  // otherwise.
  m_ZelkFilters.SetTimeShiftBufferUnit(smallUnits ? 0xC000 : 0x20000);
  m_ZelkFilters.SetTimeShiftPacketCount(smallUnits ? 2048 : 0x4000);
  // The search for the output does not affect the result, so the caller should check the returned
  // pin before connecting anything to it.
  CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
  return S_OK;
}

// Attaches the demultiplexer that splits the time-shifted stream again and creates the outputs
// asked for. A null videoOut or audioOut means that stream is not wanted.
HRESULT CDTVBuildGraph::ConnectTimeShiftDemux(IPin* in, IPin** videoOut, IPin** audioOut, BOOL ac3) {
  if (!in || !m_pGraphBuilder) return E_POINTER;
  if (FAILED(m_MSFilters.CreateDemux())) return E_FAIL;
  ComPtr<IBaseFilter> demux = m_MSFilters.GetDemux();
  if (!demux) return E_FAIL;
  m_pGraphBuilder->AddFilter(demux.Get(), m_MSFilters.GetDemuxName());
  ComPtr<IPin> input = PinAt(demux.Get(), PINDIR_INPUT, 0);
  // Without an input there is nothing to split, so the demultiplexer is removed and released
  // before any output is created.
  if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) {
    m_pGraphBuilder->RemoveFilter(demux.Get());
    m_MSFilters.ReleaseDemux();
    return E_FAIL;
  }
  if (videoOut) m_MSFilters.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG2_VIDEO, u"Video", videoOut, 720, 480);
  if (audioOut) {
    // MPEG audio as the program-stream demultiplexer types it (stream 0xC0), which the MPEG audio
    // decoders take; the wave-format tag's subtype makes no pin there.
    if (ac3)
      m_MSFilters.CreateDemuxOutputPin(MEDIASUBTYPE_DOLBY_AC3, u"AC3", audioOut, 720, 576);
    else
      m_MSFilters.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG1Payload, u"Audio", audioOut, 720, 576);
  }
  // Success means that the demultiplexer is connected. Whether an output was made shows in the pin
  // pointers, not in this result.
  return S_OK;
}

namespace {

// The writer's inputs after it was configured: video, then audio. A requested stream that does
// not connect fails the writer: a recording silently without its picture is no success.
HRESULT ConnectAsfInputs(IGraphBuilder* graph, IBaseFilter* writer, IPin* videoPin, IPin* audioPin) {
  struct Stream {
    IPin* pin;
    const GUID* major;
  };
  for (const Stream& stream : {Stream{videoPin, &MEDIATYPE_Video}, Stream{audioPin, &MEDIATYPE_Audio}}) {
    // A stream that was not requested is no error; the writer is then fed with the other one
    // alone.
    if (!stream.pin) continue;
    // The input is looked up by major type because the writer's pins follow from its profile. A
    // profile without an audio stream offers no audio input, and a requested audio pin then fails
    // here.
    ComPtr<IPin> input = FreeInputOfType(writer, *stream.major);
    if (!input) return E_FAIL;
    HRESULT hr = graph->ConnectDirect(stream.pin, input.Get(), nullptr);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

}  // namespace

// Common body of the two public variants, which differ only in how the profile is handed over;
// configure receives the writer's configuration interface and returns its result. The order is
// file name, profile, then pins, because the profile determines which inputs exist.
template <class Configure>
static HRESULT ConnectAsfWriter(IGraphBuilder* graph, CMSFilters& filters, IPin* videoPin, IPin* audioPin,
                                LPCWSTR fileName, Configure configure) {
  if (!fileName || !graph) return E_POINTER;
  if (FAILED(filters.CreateASFWriter())) return E_FAIL;
  ComPtr<IBaseFilter> writer = filters.GetASFWriter();
  if (!writer) return E_FAIL;
  graph->AddFilter(writer.Get(), filters.GetASFWriterName());
  // Undoes the writer and passes the code through, so each error path is a single return. The
  // local reference keeps the writer alive while the graph and the filter holder let go of it.
  auto drop = [&](HRESULT hr) {
    graph->RemoveFilter(writer.Get());
    filters.ReleaseASFWriter();
    return hr;
  };
  if (auto sink = writer.As<IFileSinkFilter2>()) {
    sink->SetFileName(fileName, nullptr);
    // An existing file of that name is replaced rather than appended to.
    sink->SetMode(AM_FILE_OVERWRITE);
  }
  auto config = writer.As<IConfigAsfWriter>();
  // A writer without the configuration interface cannot be given a profile, so it is dropped like
  // one that refuses it.
  HRESULT hr = config ? configure(config.Get()) : E_NOINTERFACE;
  if (hr != S_OK) return drop(FAILED(hr) ? hr : E_FAIL);
  hr = ConnectAsfInputs(graph, writer.Get(), videoPin, audioPin);
  if (hr != S_OK) {
    LogMessage(0, "[CDTVBuildGraph][ConnectASFWriter][ERROR]: a requested stream does not connect, 0x%X",
               static_cast<unsigned>(hr));
    // The caller gets a uniform E_FAIL; the precise code is in the log line above.
    return drop(E_FAIL);
  }
  return S_OK;
}

// The lambda refers to the parameter by reference, which holds because configure is called before
// ConnectAsfWriter returns.
HRESULT CDTVBuildGraph::ConnectASFWriterByGuid(IPin* videoPin, IPin* audioPin, LPCWSTR fileName, GUID profile) {
  return ConnectAsfWriter(m_pGraphBuilder.Get(), m_MSFilters, videoPin, audioPin, fileName,
                          [&](IConfigAsfWriter* config) { return config->ConfigureFilterUsingProfileGuid(profile); });
}

HRESULT CDTVBuildGraph::ConnectASFWriterByProfile(IPin* videoPin, IPin* audioPin, LPCWSTR fileName,
                                                  IWMProfile* profile) {
  // Checked before the shared body runs, so a null profile creates no writer.
  if (!profile) return E_POINTER;
  return ConnectAsfWriter(m_pGraphBuilder.Get(), m_MSFilters, videoPin, audioPin, fileName,
                          [&](IConfigAsfWriter* config) { return config->ConfigureFilterUsingProfile(profile); });
}

HRESULT CDTVBuildGraph::ConnectH264RecordChain(IPin* videoPin, IPin* audioPin, H264RecordSettings settings) {
  if (!m_pGraphBuilder || (!videoPin && !audioPin)) return E_POINTER;
  // Element 34 tells the multiplexer which streams to expect: 2 for video alone, 1 for audio
  // alone. With both pins present the caller's value stands.
  if (videoPin && !audioPin) settings.values[34] = 2;
  if (audioPin && !videoPin) settings.values[34] = 1;
  const LONG* v = settings.values;
  HRESULT hr = S_OK;
  ComPtr<IPin> videoOut, audioOut;
  if (videoPin) {
    if (FAILED(hr = m_ZelkFilters.CreateH264Encoder())) return hr;
    ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetH264Encoder();
    if (FAILED(hr = m_pGraphBuilder->AddFilter(encoder.Get(), CCorvexaFilters::GetH264EncoderName()))) return hr;
    m_ZelkFilters.SetH264EncoderParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                       v[13], v[14]);
    // On failure the encoder leaves the graph here; the holder's reference to it goes with
    // ReleaseAll.
    if (FAILED(hr = m_ZelkFilters.ConnectH264Encoder(m_pGraphBuilder.Get(), videoPin, &videoOut))) {
      m_pGraphBuilder->RemoveFilter(encoder.Get());
      return hr;
    }
  }
  // A failure in the audio part takes out the AAC encoder alone. A video encoder connected before
  // it stays in the graph until the mode is closed.
  if (audioPin) {
    if (FAILED(hr = m_ZelkFilters.CreateAACEncoder())) return hr;
    ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetAACEncoder();
    if (FAILED(hr = m_pGraphBuilder->AddFilter(encoder.Get(), CCorvexaFilters::GetAACEncoderName()))) return hr;
    hr = m_ZelkFilters.SetAACEncoderParams(v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25],
                                           v[26], v[27], v[28], v[29], v[30], v[31], v[32], v[33]);
    // Connecting is tried only if the encoder accepted its parameters, so one check below covers
    // both steps.
    if (SUCCEEDED(hr)) hr = m_ZelkFilters.ConnectAACEncoder(m_pGraphBuilder.Get(), audioPin, &audioOut);
    if (FAILED(hr)) {
      m_pGraphBuilder->RemoveFilter(encoder.Get());
      return hr;
    }
  }
  if (FAILED(hr = m_ZelkFilters.CreateMP4Multiplexer())) return hr;
  ComPtr<IBaseFilter> mux = m_ZelkFilters.GetMP4Multiplexer();
  if (FAILED(hr = m_pGraphBuilder->AddFilter(mux.Get(), CCorvexaFilters::GetMP4MultiplexerName()))) return hr;
  hr = m_ZelkFilters.SetMP4MultiplexerParams(v[34], v[35], v[36], settings.fileName);
  // The output of an absent stream is still null here and is passed on as such, in agreement with
  // element 34.
  if (SUCCEEDED(hr)) hr = m_ZelkFilters.ConnectMP4Multiplexer(m_pGraphBuilder.Get(), videoOut.Get(), audioOut.Get());
  if (FAILED(hr)) m_pGraphBuilder->RemoveFilter(mux.Get());
  return hr;
}

// Inserts a scaler with the wanted output size behind the given pin. Each step logs its own
// failure, so the log shows how far the build came.
HRESULT CDTVBuildGraph::ConnectVideoScaler(IPin* in, LONG width, LONG height, IPin** out) {
  if (!in || !out || !m_pGraphBuilder) return E_FAIL;
  *out = nullptr;
  HRESULT hr = m_ZelkFilters.CreateVideoScaler();
  ComPtr<IBaseFilter> scaler = m_ZelkFilters.GetVideoScaler();
  if (FAILED(hr) || !scaler) {
    // A creation that reports success but yields no filter must not be returned as success, so the
    // code is replaced. The pin search below does the same.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[CDTVBuildGraph][ConnectVideoScaler] create filter failure, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  if (FAILED(hr = m_pGraphBuilder->AddFilter(scaler.Get(), CCorvexaFilters::GetVideoScalerName()))) {
    LogMessage(0, "[CDTVBuildGraph][ConnectVideoScaler] add to graph failure failure, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  ComPtr<IPin> input;
  if (FAILED(hr = CBaseGraph::GetPin(scaler.Get(), PINDIR_INPUT, 0, &input)) || !input) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[CDTVBuildGraph][ConnectVideoScaler] find input pin failure, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  // Only S_OK counts as connected. This is the one failure that also removes and releases the
  // scaler; after the others it waits for the mode's close.
  if ((hr = m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr)) != S_OK) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    m_pGraphBuilder->RemoveFilter(scaler.Get());
    m_ZelkFilters.ReleaseVideoScaler();
    LogMessage(0, "[CDTVBuildGraph][ConnectVideoScaler] connect input pin failure, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  // The size is set on the connected scaler, before its output is handed on, so the next filter is
  // connected after the size is known.
  if (FAILED(hr = m_ZelkFilters.SetVideoScalerSize(width, height))) {
    LogMessage(0, "[CDTVBuildGraph][ConnectVideoScaler] set dimention failure, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  return CBaseGraph::GetPin(scaler.Get(), PINDIR_OUTPUT, 0, out);
}

void CDTVBuildGraph::SaveGraphToCurrentDir(const char* name) {
  if (!name) return;
  char folder[260] = {};
  // getcwd returns null when the path and its terminator do not fit in the 260 bytes; nothing is
  // saved then.
  if (!getcwd(folder, sizeof(folder))) return;
  std::string path = folder;
  // The root directory already ends in a slash, so one is added only where it is missing.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  const std::u16string wide = Utf8ToUtf16(path);
  // A failed save may leave a partial file, which is deleted. The UTF-8 path is kept beside the
  // wide one because unlink needs it.
  if (FAILED(SaveGraphFile(m_pGraphBuilder.Get(), wide.c_str()))) ::unlink(path.c_str());
}

// ---- The volume of a record or buffer file ----

VolumeFileSystem CDTVBuildGraph::RecordVolumeFileSystem(LPCWSTR path) {
  std::u16string folder = path ? std::u16string(path) : std::u16string();
  const size_t slash = folder.find_last_of(u'/');
  // Keeps the part up to and including the last slash: "/rec/a.ts" gives "/rec/" and "/a.ts" gives
  // "/", not an empty string. A bare name or a null path stands for the current directory.
  folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash + 1);
  std::u16string name = FileSystemNameOf(folder.c_str());
  // An unknown file system is returned as no value, so callers can tell it from a real name.
  if (name.empty()) return std::nullopt;
  return name;
}

// Asks about the folder rather than the file, since the file may not exist yet. No value means the
// space could not be read, which differs from 0, a full volume; ConnectTimeShiftFilter hands this
// difference on to TimeShiftBufferMB.
std::optional<ULONGLONG> CDTVBuildGraph::RecordVolumeFreeKB(LPCWSTR path) {
  std::u16string folder = path ? std::u16string(path) : std::u16string();
  const size_t slash = folder.find_last_of(u'/');
  folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash + 1);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  // Bytes to whole KB, rounded down: 1,048,575 bytes count as 1023 KB. The figure is the space
  // available to the caller, which quotas can make smaller than the volume's free space.
  return available.QuadPart / 1024;
}

// ---- CloseVideo's part ----

void CDTVBuildGraph::TearDownModeFilters() {
  // The shifter gives up its buffer file first and is then switched off, before the graph is taken
  // apart.
  if (m_spTSTimeShift) {
    if (auto shifter = m_spTSTimeShift.As<IZelkTSTimeShifter>()) {
      shifter->ReleaseBufferFile();
      shifter->SetTimeShiftEnable(FALSE);
    }
  }
  if (m_pGraphBuilder) {
    // The mode's filters that hang off no demultiplexer output: the stream-buffer sink, a sender
    // whose connection failed halfway, the second demultiplexer's chain.
    for (ComPtr<IBaseFilter> filter : {m_MSFilters.GetStreamBufferSink(), m_MSFilters.GetDemux(),
                                       m_ZelkFilters.GetAmsSender(), m_MSFilters.GetASFWriter()}) {
      // The list holds its own references, and entries for filters this mode did not use are null.
      if (!filter) continue;
      // The chain is removed before the filter itself, because taking a filter out of the graph
      // breaks the connections that lead to the rest.
      RemoveFilterChain(filter.Get(), TRUE);
      m_pGraphBuilder->RemoveFilter(filter.Get());
    }
  }
  // The holders let go only now, since the loop above gets its filters from them. This also drops
  // filters that a failed connection routine left behind.
  m_MSFilters.ReleaseAll();
  m_ZelkFilters.ReleaseAll();
  // The name belongs to the mode just closed and must not carry over into the next one.
  m_wszTimeshiftFile.clear();
}
