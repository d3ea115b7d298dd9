// dtvctl record | timeshift | net: the digital object's record, time-shift and network modes on
// the tuned program, run for a while and ended with CloseVideo, with what they left printed.
#include "tools/dtvctl_modes.h"
#include "tools/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "filters/timeshift/AVTimeShiftFilter.h"
#include "graph/digital/cdtvctrl.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "outside/encoders/recording_filters.h"
#include "outside/makerfilters/maker_interfaces.h"
#include "outside/makerfilters/maker_trace.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_outcome.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// A class served in this process from its factory template (once).
HRESULT ServeInProcess(const CFactoryTemplate& factoryTemplate) {
  // The reference taken here keeps the factory alive across the registration. After Release only
  // the class table's reference holds it, and when registration failed that Release frees it.
  // Nothing here keeps the cookie, so the class is not revoked later.
  auto* factory = new CClassFactory(&factoryTemplate);
  factory->AddRef();
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(*factoryTemplate.m_ClsID, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  factory->Release();
  return hr;
}

// kbxts2's filter, so the transport-stream chain can take it.
HRESULT RegisterTsTimeShift() {
  // Static because the factory is given a pointer to the template, not a copy, and has to find it
  // there whenever an instance is created.
  static const CFactoryTemplate kTemplate{u"Corvexa TS-TimeShift", &CLSID_AVTimeShiftFilter,
                                          &CAVTimeShiftFilter::CreateInstance, nullptr, nullptr};
  // The initialiser of a local static runs once, so later calls register nothing and get the first
  // call's HRESULT back, a failure included.
  static const HRESULT result = ServeInProcess(kTemplate);
  return result;
}

// The test sender served under the sender's class: its private interfaces record their calls in
// the maker trace; input 0 (the stream, or RTSP's video) is written to a file, input 1 is taken.
std::string g_sentFile;

// The file lives from a Pause out of the stopped state to the next Stop, and g_sentFile has to be
// set before that Pause or nothing is written. Pause and the pins share m_lock, while m_write
// guards m_file between the streaming thread in Receive and the thread that calls Stop.
class CTestSender final : public CBaseFilter {
 public:
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) { return new CTestSender(outer, phr); }
  CTestSender(IUnknown* outer, HRESULT* phr)
      : CBaseFilter("CTestSender", outer, &m_lock, CLSID_CorvexaAmsSender, phr), m_interfaces(CLSID_CorvexaAmsSender) {
    m_inputs[0] = std::make_unique<Input>(this, phr, u"Stream", 0);
    m_inputs[1] = std::make_unique<Input>(this, phr, u"Audio", 1);
    // Each pass matches one of the three branches. The recorder takes its interface as a template
    // argument, so the type cannot be picked from the run-time iid and is spelled out per branch.
    for (const IID& iid : {IID_IAmsTransport, IID_IAmsStream, IID_IAmsRtspControl}) {
      if (iid == IID_IAmsTransport) m_interfaces.Add(iid, std::make_unique<MakerRecorder<IAmsTransport>>(GetOwner(), CLSID_CorvexaAmsSender));
      if (iid == IID_IAmsStream) m_interfaces.Add(iid, std::make_unique<MakerRecorder<IAmsStream>>(GetOwner(), CLSID_CorvexaAmsSender));
      if (iid == IID_IAmsRtspControl)
        m_interfaces.Add(iid, std::make_unique<MakerRecorder<IAmsRtspControl>>(GetOwner(), CLSID_CorvexaAmsSender));
    }
  }
  ~CTestSender() override {
    if (m_file) std::fclose(m_file);
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The recorded interfaces are asked first; all other ids go on to the base filter.
    if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override { return n >= 0 && n < 2 ? m_inputs[n].get() : nullptr; }
  HRESULT Pause() override {
    CAutoLock lock(&m_lock);
    // Tested before the base Pause, which changes m_State and activates the pins, so the file is
    // open before the first sample. A Pause from running keeps the open file. The mode "wb"
    // truncates, so a restart after Stop begins the file again.
    if (m_State == State_Stopped && !m_file && !g_sentFile.empty()) m_file = std::fopen(g_sentFile.c_str(), "wb");
    return CBaseFilter::Pause();
  }
  HRESULT Stop() override {
    // The base stops the pins first, so samples arriving later are turned away by
    // CBaseInputPin::Receive. Taking m_write then waits for a write still in progress, and the
    // null pointer keeps Receive and the destructor off the closed file.
    HRESULT hr = CBaseFilter::Stop();
    std::lock_guard<std::mutex> lock(m_write);
    if (m_file) std::fclose(m_file), m_file = nullptr;
    return hr;
  }

 private:
  class Input final : public CBaseInputPin {
   public:
    Input(CTestSender* sender, HRESULT* phr, LPCWSTR name, int index)
        : CBaseInputPin("CTestSender input", sender, &sender->m_lock, phr, name), m_sender(sender), m_index(index) {}
    // Every type is accepted, so the upstream pin alone decides the format of what lands in the
    // file.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override {
      // The base refuses samples while the pin is stopped or flushing. S_FALSE during a flush is
      // therefore passed back as it is and the sample is not written.
      HRESULT hr = CBaseInputPin::Receive(sample);
      if (hr != S_OK || m_index != 0) return hr;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // A separate lock, because the base Stop holds the filter's lock while it inactivates the
      // pins; a streaming thread waiting for that lock here could block the stop.
      std::lock_guard<std::mutex> lock(m_sender->m_write);
      if (data && m_sender->m_file) std::fwrite(data, 1, static_cast<size_t>(sample->GetActualDataLength()), m_sender->m_file);
      return S_OK;
    }

   private:
    // Not counted: the sender owns its pins through m_inputs, so it outlives them.
    CTestSender* m_sender;
    int m_index;
  };
  // Declared before m_inputs because the pins keep a pointer to it, and members are destroyed in
  // reverse order.
  CCritSec m_lock;
  std::mutex m_write;
  std::FILE* m_file = nullptr;
  std::unique_ptr<Input> m_inputs[2];
  MakerInterfaces m_interfaces;
};

HRESULT RegisterTestSender() {
  static const CFactoryTemplate kTemplate{u"Corvexa AMS Sender Filter", &CLSID_CorvexaAmsSender, &CTestSender::CreateInstance,
                                          nullptr, nullptr};
  static const HRESULT result = ServeInProcess(kTemplate);
  return result;
}

// Gives the id of the first system profile, or an all-zero GUID when the manager, the profile or
// its IWMProfile2 cannot be had. Callers copy the result on without testing it.
GUID SystemProfile() {
  ComPtr<IWMProfileManager> manager;
  if (FAILED(WMCreateProfileManager(manager.GetAddressOf()))) return {};
  // Has to come before LoadSystemProfile, since the version set here decides which profiles the
  // index 0 counts among.
  if (auto versions = manager.As<IWMProfileManager2>()) versions->SetSystemProfileVersion(static_cast<WMT_VERSION>(0x80000));
  ComPtr<IWMProfile> profile;
  if (FAILED(manager->LoadSystemProfile(0, profile.GetAddressOf()))) return {};
  GUID id{};
  if (auto withId = profile.As<IWMProfile2>()) withId->GetProfileID(&id);
  return id;
}

// The memcpy lets offset be unaligned. There is no bounds check, so the caller must leave room for
// four bytes after offset.
void PutLong(BYTE* bytes, size_t offset, LONG value) { std::memcpy(bytes + offset, &value, sizeof(value)); }

void PrintFilters(CDTVCtrl* graph) {
  LONG count = 0;
  graph->GetFilterCount(&count);
  for (const std::string& name : graph->m_vecFilterNames) std::printf("  filter: %s\n", name.c_str());
}

// Runs for `seconds` as the host does, listening to the graph; false when it aborted.
bool RunFor(CDTVCtrl* graph, double seconds) {
  // Fractions of a second count: 2.5 gives a deadline 2500 ms from now.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  bool aborted = false;
  while (GetTickCount64() < end) {
    // GraphAborted stands first so that it is called even after an abort. The queue goes on being
    // emptied and the run lasts its full time.
    aborted = GraphAborted(graph) || aborted;
    Sleep(10);
  }
  // One more read picks up an abort that arrived during the last Sleep.
  return !(GraphAborted(graph) || aborted);
}

// Runs for the time, or until a writer's error event ends the recording early.
RecordOutcome RecordFor(CDTVCtrl* graph, double seconds) {
  RecordOutcome outcome;
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  while (GetTickCount64() < end) {
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    // A success with code 0 is taken as an empty queue too. Events come from the control object
    // here, not through GraphAborted, which would take them off the queue and drop their reason.
    while (graph->GetNotifyEvent(&code, &first, &second) == S_OK && code != 0) {
      if (code == EC_ERRORABORT || code == EC_USERABORT) {
        outcome.ended = true;
        outcome.code = code;
        // For EC_ERRORABORT the first parameter is the HRESULT of the failure, which RunRecord
        // later turns into text.
        outcome.reason = static_cast<HRESULT>(first);
        return outcome;
      }
    }
    Sleep(10);
  }
  return outcome;
}

// The files a recording left: the name and its numbered parts.
void PrintParts(const std::string& out) {
  std::filesystem::path path(out);
  std::error_code error;
  // A bare file name has an empty parent path, so the current directory is searched. With the
  // error argument a directory that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path().empty() ? "." : path.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    // Matches by prefix: for "out/rec.ts" the stem is "rec", so "rec.ts" and every other name
    // starting with "rec" is listed. This also catches the "rec.ts.sent" that RunNet has the
    // sender write.
    if (name.rfind(path.stem().string(), 0) == 0)
      std::printf("file: %s %llu bytes\n", entry.path().string().c_str(),
                  static_cast<unsigned long long>(entry.is_regular_file() ? entry.file_size() : 0));
  }
}

int RunRecord(CDTVCtrl* graph, const ModeCommand& command, double seconds) {
  RecordFormatParams block{};
  block.kind = command.format;
  const std::u16string name = Utf8ToUtf16(command.out);
  // At most 259 UTF-16 units are copied, and the braces zeroed the block, so what follows the name
  // stays zero.
  std::memcpy(block.outputPath, name.data(), std::min<size_t>(name.size(), 259) * sizeof(WCHAR));
  if (command.format == 8) {
    const GUID profile = SystemProfile();
    std::memcpy(block.part.bytes, &profile, sizeof(profile));
  }
  if (command.format == 9) {
    // The 21 LONGs take 84 bytes from the start of the part. The --downscale choice is the last,
    // at byte 80, and stays 0 when the option was not given.
    const LONG values[21] = {640, 480, 2, 7, 0, 0, 1500, 0, 0, 2, 0, 0, 9, 0, 0, 8, 0, 5, 3, 0, command.downScale};
    std::memcpy(block.part.bytes, values, sizeof(values));
  }
  HRESULT hr = graph->RecordMode(block, command.split, 0);
  std::printf("RecordMode format %d split %u: 0x%08X\n", static_cast<int>(command.format),
              static_cast<unsigned>(command.split), static_cast<unsigned>(hr));
  if (FAILED(hr)) return 1;
  PrintFilters(graph);
  hr = graph->Run();
  std::printf("Run: 0x%08X\n", static_cast<unsigned>(hr));
  // A failed Run skips the wait but still goes through Stop and CloseVideo below before the
  // command returns 1.
  const RecordOutcome outcome = SUCCEEDED(hr) ? RecordFor(graph, seconds) : RecordOutcome{};
  double position = 0;
  graph->GetCurrentPosition(&position);
  // RecordFileCount is printed plus one, so a count of 0 reads as one part. Position and file name
  // are asked for before CloseVideo ends the recording.
  std::printf("position: %.2f s, parts: %d, current file: %s\n", position, static_cast<int>(graph->RecordFileCount()) + 1,
              Utf16ToUtf8(graph->RecordFile()).c_str());
  graph->Stop();
  graph->CloseVideo();
  // Comes after CloseVideo so that the sizes are those of the finished files.
  PrintParts(command.out);
  if (FAILED(hr)) {
    std::fprintf(stderr, "dtvctl record: the recording did not start: 0x%08X\n", static_cast<unsigned>(hr));
    return 1;
  }
  if (outcome.Failed()) {
    std::fprintf(stderr, "dtvctl record: the recording failed: %s\n", RecordingFailureText(outcome).c_str());
    return 1;
  }
  return 0;
}

int RunTimeshift(CDTVCtrl* graph, const ModeCommand& command, double seconds) {
  graph->m_nTimeshiftMode = command.engine == 2 ? 2 : 0;
  const std::u16string name = Utf8ToUtf16(command.out);
  HRESULT hr = graph->TimeshiftMode(command.save ? 1 : 0, 0, 0, 0, name.c_str());
  // Read back after TimeshiftMode, so the label tells which engine was built, which need not be
  // the one asked for.
  const char* engine = graph->m_spTSTimeShift ? "1 (transport-stream time-shift filter)"
                       : graph->m_nTimeshiftMode == 2 ? "2 (stream buffer)"
                                                      : "3 (TimeShift filter)";
  std::printf("TimeshiftMode engine %s: 0x%08X\n", engine, static_cast<unsigned>(hr));
  if (FAILED(hr)) return 1;
  PrintFilters(graph);
  hr = graph->Run();
  std::printf("Run: 0x%08X\n", static_cast<unsigned>(hr));
  // The time is split around the replay: with 10 seconds, 5 run before it and 5 after.
  bool shifted = SUCCEEDED(hr) && RunFor(graph, seconds / 2);
  if (auto shifter = graph->m_spTSTimeShift.As<IZelkTSTimeShifter>()) {
    // Pause, then play again from the oldest buffered byte.
    LONGLONG written = 0, read = 0;
    shifter->Pause();
    RunFor(graph, 0.3);
    shifter->GetWrittenLength(&written);
    const LONGLONG start = 0;
    // The seek is made while paused, so Resume continues from offset 0. The read position is
    // fetched after Resume and may already have moved on.
    shifter->SeekReadPosition(&start);
    shifter->Resume();
    shifter->GetReadPosition(&read);
    std::printf("ring: %lld bytes held, played again from %lld\n", static_cast<long long>(written),
                static_cast<long long>(read));
  }
  // RunFor stands first so that the second half runs even when the first one failed; a failure in
  // either half is kept.
  shifted = RunFor(graph, seconds / 2) && shifted;
  IBaseFilter* renderer = nullptr;
  for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
    if (!renderer) renderer = graph->ChainFilter(role);
  if (renderer) {
    // Unchecked downcasts: they hold only while whatever fills these four roles derives from
    // CRendererBase in this process.
    auto* video = static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer));
    std::printf("video renderer: %llu pictures shown\n", static_cast<unsigned long long>(video->RenderedCount()));
  }
  // Engine 2 shows what it played back from the buffer in the playback object's own graph.
  ComPtr<ISbeSourceGraph> playback;
  // With no playback object, or one without this interface, playback stays empty and the check
  // below is skipped.
  if (IUnknown* object = graph->TimeshiftPlayback())
    object->QueryInterface(IID_ISbeSourceGraph, reinterpret_cast<void**>(&playback));
  if (playback) {
    auto* inside = static_cast<CSbeSourceGraphEx*>(playback.Get());
    if (IBaseFilter* played = inside->VideoRenderer()) {
      auto* video = static_cast<CRendererBase*>(static_cast<CBaseFilter*>(played));
      // A loaded machine may take longer than the run for the first whole picture: wait for it,
      // a while at most.
      for (int waited = 0; shifted && video->RenderedCount() == 0 && waited < 100; ++waited)
        shifted = RunFor(graph, 0.1);
      std::printf("played back from the buffer: %llu pictures shown\n",
                  static_cast<unsigned long long>(video->RenderedCount()));
      // The wait is at most 100 runs of 0.1 s, about 10 s, and an abort ends it early. If still no
      // picture was shown, the command fails.
      shifted = shifted && video->RenderedCount() > 0;
    }
  }
  graph->Stop();
  graph->CloseVideo();
  if (command.save) PrintParts(command.out);
  return shifted ? 0 : 1;
}

int RunNet(CDTVCtrl* graph, const ModeCommand& command, double seconds) {
  NetStreamParams block{};
  block.transport = command.transport;
  block.format = command.format;
  const std::u16string name = Utf8ToUtf16(command.out);
  std::memcpy(block.fileName, name.data(), std::min<size_t>(name.size(), 259) * sizeof(WCHAR));
  for (LONG i = 0; i < 8; ++i) block.senderParams[i] = 101 + i;  // sender values, told apart
  PutLong(block.formatParams, 0, command.width);
  PutLong(block.formatParams, 4, command.height);
  // The 16-byte GUID goes over the width and height just stored in the first eight bytes, so
  // --size has no effect with format 8.
  if (command.format == 8) {
    const GUID profile = SystemProfile();
    std::memcpy(block.formatParams, &profile, sizeof(profile));
  }
  // Cleared before the mode is built, so the calls printed below belong to this build alone.
  ClearMakerTrace();
  // Set before the graph runs, because the sender reads the name when it is paused.
  g_sentFile = command.out + ".sent";
  HRESULT hr = command.netRecord ? graph->NetRecordModeW(block, command.split) : graph->NetPreviewModeW(block);
  std::printf("%s transport %d format %d: 0x%08X\n", command.netRecord ? "NetRecordModeW" : "NetPreviewModeW",
              static_cast<int>(command.transport), static_cast<int>(command.format), static_cast<unsigned>(hr));
  // Printed before hr is tested, so a build that failed still shows the calls the sender had
  // received by then.
  for (const MakerCall& call : MakerTrace()) {
    if (call.filter != CLSID_CorvexaAmsSender) continue;
    const char* face = call.iid == IID_IAmsTransport ? "transport" : call.iid == IID_IAmsStream ? "stream"
                       : call.iid == IID_IAmsRtspControl ? "rtsp" : "other";
    std::printf("sender: %s %u (", face, static_cast<unsigned>(call.position));
    for (size_t i = 0; i < call.args.size(); ++i)
      std::printf("%s%lld", i ? ", " : "", static_cast<long long>(call.args[i].value));
    std::printf(")\n");
  }
  if (FAILED(hr)) return 1;
  PrintFilters(graph);
  hr = graph->Run();
  std::printf("Run: 0x%08X\n", static_cast<unsigned>(hr));
  // Success means that Run worked and no abort was seen; the amount sent is not checked.
  const bool sent = SUCCEEDED(hr) && RunFor(graph, seconds);
  graph->Stop();
  graph->CloseVideo();
  PrintParts(command.out);
  return sent ? 0 : 1;
}

}  // namespace

bool GraphAborted(CDTVCtrl* graph) {
  ComPtr<IMediaEvent> events;
  // Without a graph or its event interface there is nothing to read, which counts as not aborted.
  if (!graph->GraphBuilder() ||
      FAILED(graph->GraphBuilder()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events))))
    return false;
  bool aborted = false;
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  // The zero timeout makes GetEvent return at once when the queue is empty. Events read here are
  // gone from the queue, so an abort is reported by one call only and RunFor has to remember it.
  while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
    if (code == EC_ERRORABORT) {
      std::fprintf(stderr, "dtvctl: the graph stopped on an error: 0x%08X\n", static_cast<unsigned>(first));
      aborted = true;
    }
    // Needed after each successful GetEvent, since some events carry parameters that own memory or
    // references.
    events->FreeEventParams(code, first, second);
  }
  return aborted;
}

bool ParseModeOption(ModeCommand* command, const std::string& arg, const char* (*next)(void*), void* context) {
  const char* value = nullptr;
  // Called only after the option's name matched, thanks to the && below, so an unknown argument
  // does not use up the next one. A missing value makes the match fail and the function returns
  // false.
  auto take = [&] { return (value = next(context)) != nullptr; };
  // ArgNumber is given the accepted range of each numeric option. For --size, "640x480" sets both
  // fields, while "640" sets the width and leaves the height as it was.
  if (arg == "--out" && take()) command->out = value;
  else if (arg == "--format" && take()) command->format = ArgNumber("--format", value, 0, 10);
  else if (arg == "--split" && take()) command->split = static_cast<ULONG>(ArgNumber("--split", value, 0, 1000000));
  else if (arg == "--downscale" && take()) command->downScale = ArgNumber("--downscale", value, 1, 4);
  else if (arg == "--engine" && take()) command->engine = ArgNumber("--engine", value, 1, 3);
  else if (arg == "--save") command->save = true;
  else if (arg == "--transport" && take()) command->transport = ArgNumber("--transport", value, 1, 3);
  else if (arg == "--record") command->netRecord = true;
  else if (arg == "--size" && take()) std::sscanf(value, "%dx%d", &command->width, &command->height);
  else return false;
  return true;
}

bool RegisterModeClasses(const ModeCommand& command) {
  // The preview has an empty name and needs none of these classes.
  if (command.name.empty()) return true;
  // Anything but S_OK counts as failure, and the first failure leaves the remaining classes
  // unregistered.
  if (RegisterRecordClassObjects() != S_OK || RegisterCompressorClasses() != S_OK || RegisterRecordingFilters() != S_OK ||
      RegisterSbePlaybackClass() != S_OK)
    return false;
  // Only engine 1 wants kbxts2 in the chain: where it is, it is the engine whatever is asked.
  if (command.name == "net" && RegisterTestSender() != S_OK) return false;
  return command.name != "timeshift" || command.engine != 1 || RegisterTsTimeShift() == S_OK;
}

int RunModeCommand(CDTVCtrl* graph, const ModeCommand& command, double seconds) {
  // Exit code 2 marks wrong usage, against 1 for a mode that failed.
  if (command.out.empty()) {
    std::fprintf(stderr, "dtvctl %s: --out FILE is needed\n", command.name.c_str());
    return 2;
  }
  if (command.name == "record") return RunRecord(graph, command, seconds);
  if (command.name == "timeshift") return RunTimeshift(graph, command, seconds);
  // Every name other than the two above ends up here, so the caller must not pass the preview's
  // empty name.
  return RunNet(graph, command, seconds);
}
