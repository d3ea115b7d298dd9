/*
 * Writes the samples of its input pins into a ring of backing files that readers and recorders
 * share. LockProfile is the turning point: it fixes the connected pins as streams, creates the
 * ring, writes the stub and publishes the ring; Pause does this by itself if nobody has. From then
 * on each received sample goes from its pin through Write to the ring, and no new connection is
 * accepted. m_lock guards the filter's state, while m_writeLock puts the samples of all pins in
 * one order.
 */
#include "platform/dshow/sbe/stream_buffer_sink.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/dshow/sbe/sbe_recorder.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

// Below kSbeMaxStreams, so a profile with every pin connected can still be read back from its
// stub.
constexpr size_t kMaxPins = 16;

}  // namespace

SbeSinkInputPin::SbeSinkInputPin(StreamBufferSink* sink, CCritSec* lock, HRESULT* phr, LPCWSTR name, int index)
    : CBaseInputPin("SbeSinkInputPin", sink, lock, phr, name), m_sink(sink), m_index(index) {}

HRESULT SbeSinkInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt || !pmt->IsValid()) return VFW_E_TYPE_NOT_ACCEPTED;
  // A locked profile has its streams fixed.
  return m_sink->AcceptsNewStream() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SbeSinkInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  // Told only after the base class has accepted the connection, since the sink then looks for a
  // pin that is still free.
  if (SUCCEEDED(hr)) m_sink->OnPinConnected();
  return hr;
}

HRESULT SbeSinkInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // S_FALSE, as during a flush, is passed upstream as well, and the sample is not stored.
  if (hr != S_OK) return hr;
  return m_sink->Write(m_index, pSample);
}

HRESULT SbeSinkInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  // An end that arrives while the pin is stopped or flushing must not count towards completion.
  if (hr != S_OK) return hr;
  m_sink->OnEndOfStream();
  return S_OK;
}

namespace {

// Stub names held by the live sinks of this process: a second sink locking the same name would
// overwrite the first one's stub, and a reader of it would replay the wrong buffer.
std::mutex& HeldStubsLock() {
  static std::mutex lock;
  return lock;
}
std::set<std::string>& HeldStubs() {
  static std::set<std::string> held;
  return held;
}
bool HoldStub(const std::string& path) {
  std::lock_guard<std::mutex> lock(HeldStubsLock());
  // insert reports false if the name is already in the set, which means another live sink has it.
  return HeldStubs().insert(path).second;
}
void LetGoOfStub(const std::string& path) {
  std::lock_guard<std::mutex> lock(HeldStubsLock());
  HeldStubs().erase(path);
}

}  // namespace

StreamBufferSink::StreamBufferSink(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("StreamBufferSink", pUnk, &m_lock, CLSID_StreamBufferSink, phr) {
  HRESULT hr = S_OK;
  // m_pins and m_streamOfPin grow together, one entry per pin; -1 means the pin has no stream in
  // the profile.
  m_pins.push_back(std::make_unique<SbeSinkInputPin>(this, &m_lock, &hr, u"In 1", 0));
  m_streamOfPin.push_back(-1);
}

StreamBufferSink::~StreamBufferSink() {
  if (m_ring) {
    // Withdrawn first so that no new reader finds the ring while it is closing; Finish then lets
    // those already reading see the end. The stub name is let go last, after the sink has dropped
    // its reference, so that if nobody else holds the ring its files are gone before another sink
    // can claim the name.
    SbeRing::Withdraw(m_stubPath, m_ring.get());
    m_ring->Finish();
    // Recorders and readers holding the ring keep the files until they let go.
    m_ring->DeleteFilesAtClose(m_stubPath);
    m_ring.reset();
    LetGoOfStub(m_heldStub);
  }
}

CUnknown* StreamBufferSink::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new StreamBufferSink(pUnk, phr); }

HRESULT StreamBufferSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IStreamBufferSink) return GetInterface(static_cast<IStreamBufferSink*>(this), ppv);
  if (riid == IID_IStreamBufferInitialize) return GetInterface(static_cast<IStreamBufferInitialize*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int StreamBufferSink::GetPinCount() {
  CAutoLock lock(&m_lock);
  return static_cast<int>(m_pins.size());
}

CBasePin* StreamBufferSink::GetPin(int n) {
  CAutoLock lock(&m_lock);
  return n >= 0 && n < static_cast<int>(m_pins.size()) ? m_pins[n].get() : nullptr;
}

bool StreamBufferSink::AcceptsNewStream() {
  CAutoLock lock(&m_lock);
  return !m_ring;
}

void StreamBufferSink::OnPinConnected() {
  CAutoLock lock(&m_lock);
  // A new pin is added only when none is free, which keeps one open input on offer: connecting "In
  // 1" brings up "In 2". Disconnected pins stay and are used again.
  for (auto& pin : m_pins)
    if (!pin->IsConnected()) return;
  if (m_pins.size() >= kMaxPins) return;
  HRESULT hr = S_OK;
  int index = static_cast<int>(m_pins.size());
  std::u16string name = u"In " + Utf8ToUtf16(std::to_string(index + 1));
  m_pins.push_back(std::make_unique<SbeSinkInputPin>(this, &m_lock, &hr, name.c_str(), index));
  m_streamOfPin.push_back(-1);
  // Makes existing pin enumerators notice that their list is out of date.
  IncrementPinVersion();
}

HRESULT StreamBufferSink::SetHKEY(HKEY hkeyRoot) {
  HKEY own = SbeDuplicateKey(hkeyRoot);
  if (!own) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_key.Reset(own);
  SbeReadSettings(own, &m_settings);
  return S_OK;
}

HRESULT StreamBufferSink::SetSIDs(DWORD, void**) { return S_OK; }

SbeSettings StreamBufferSink::Settings() {
  CAutoLock lock(&m_lock);
  // Read again on each call, so values a configuration object has stored under the same key since
  // SetHKEY take effect at the next lock.
  if (m_key.Get()) SbeReadSettings(m_key.Get(), &m_settings);
  return m_settings;
}

std::shared_ptr<SbeRing> StreamBufferSink::Ring() {
  CAutoLock lock(&m_lock);
  return m_ring;
}

HRESULT StreamBufferSink::IsProfileLocked() {
  CAutoLock lock(&m_lock);
  return m_ring ? S_OK : S_FALSE;
}

HRESULT StreamBufferSink::LockProfile(LPCWSTR pszStreamBufferFilename) {
  if (!pszStreamBufferFilename) return E_POINTER;
  const std::u16string wide(pszStreamBufferFilename);
  if (!SbePathHasFolder(wide)) return E_INVALIDARG;
  SbeSettings settings = Settings();
  CAutoLock lock(&m_lock);
  if (m_ring) return VFW_E_WRONG_STATE;
  SbeProfile profile;
  const std::filesystem::path stub(Utf16ToUtf8(wide));
  // A path such as "/tv/" has a folder but no file name.
  if (stub.filename().empty()) return E_INVALIDARG;
  profile.folder = Utf16ToUtf8(settings.directory.empty() ? SbeDefaultDirectory() : settings.directory);
  if (profile.folder.empty()) return E_ACCESSDENIED;  // no private folder to be had
  // Stubs named by the second can repeat; the backing files of each sink are its own.
  static std::atomic<unsigned> sinks{0};
  // For "/tv/live.sbs", process 812 and its first sink this gives "live.812-1", and the file of
  // slot 0 is "live.812-1.0.sbf".
  profile.baseName = stub.stem().string() + "." + std::to_string(getpid()) + "-" + std::to_string(++sinks);
  profile.ringSize = settings.minFiles;
  // Streams are numbered without gaps over the connected pins: with the first and third of three
  // connected the map is 0, -1, 1. It stays local until the lock has succeeded.
  std::vector<int> streamOfPin(m_pins.size(), -1);
  for (size_t i = 0; i < m_pins.size(); ++i) {
    if (!m_pins[i]->IsConnected()) continue;
    streamOfPin[i] = static_cast<int>(profile.streams.size());
    profile.streams.push_back(m_pins[i]->MediaType());
  }
  if (profile.streams.empty()) return VFW_E_NOT_CONNECTED;

  // Made absolute and normalized so that "/tv/a/../x.sbs" and "/tv/x.sbs" count as the same stub.
  // Links are not resolved.
  const std::string stubName = std::filesystem::absolute(stub).lexically_normal().string();
  if (!HoldStub(stubName)) return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  // Gives the stub name back on every early return below; once keep is set, the destructor of the
  // sink does it instead.
  struct Release {
    const std::string& name;
    bool keep = false;
    ~Release() {
      if (!keep) LetGoOfStub(name);
    }
  } release{stubName};
  std::shared_ptr<SbeRing> ring;
  // Seconds become 100 ns units, 300 giving 3,000,000,000. The cast comes first because the
  // product would overflow 32 bits from 430 seconds on. The ring is made before the stub, so a
  // stub written here names files that already exist.
  HRESULT hr = SbeRing::Create(profile, REFERENCE_TIME(settings.durationSeconds) * 10000000, &ring);
  if (FAILED(hr)) return hr;
  std::error_code ec;
  // A failure here is not reported on its own; the stub write that follows fails instead.
  if (stub.has_parent_path()) std::filesystem::create_directories(stub.parent_path(), ec);
  hr = WriteSbeStub(stub.string(), profile);
  if (FAILED(hr)) {
    OutputDebugStringA(("stream buffer: cannot write the stub " + stub.string() + "\n").c_str());
    ring->DeleteFilesAtClose(stub.string());
    return hr;
  }
  // Members change only now that nothing can fail any more. m_ring is what marks the profile as
  // locked, and publishing comes last so that a reader finds a complete sink.
  m_streamOfPin = streamOfPin;
  m_stubPath = stub.string();
  m_heldStub = stubName;
  release.keep = true;
  m_ring = ring;
  // Zero point for samples that are placed by their arrival.
  m_lockTick = ClockTickMs();
  m_writeFailed = false;
  SbeRing::Publish(m_stubPath, m_ring);
  return S_OK;
}

HRESULT StreamBufferSink::Write(int pinIndex, IMediaSample* pSample) {
  std::shared_ptr<SbeRing> ring;
  int stream = -1;
  uint64_t lockTick = 0;
  bool transport = false;
  {
    CAutoLock lock(&m_lock);
    // The ring and the stream number are copied under m_lock, which is released before the file is
    // written, so slow disk work does not hold up the filter's state. The shared pointer keeps the
    // ring alive meanwhile.
    ring = m_ring;
    if (pinIndex < static_cast<int>(m_streamOfPin.size())) stream = m_streamOfPin[pinIndex];
    lockTick = m_lockTick;
    if (ring && stream >= 0) transport = ring->Profile().streams[stream].majortype == MEDIATYPE_Stream;
  }
  if (!ring) return VFW_E_WRONG_STATE;
  if (stream < 0) return S_OK;  // connected after the lock: not in the profile
  CAutoLock lock(&m_writeLock);
  // After a failure every later sample is turned away with S_FALSE, which tells the upstream
  // filter to stop sending.
  if (m_writeFailed) return S_FALSE;
  BYTE flags = 0;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timeResult = pSample->GetTime(&start, &stop);
  if (SUCCEEDED(timeResult)) {
    flags |= kSbeStartValid;
    // GetTime also succeeds with a different code when only the start is known, so the stop flag
    // needs exactly S_OK.
    if (timeResult == S_OK) flags |= kSbeStopValid;
  } else if (transport) {
    // A transport stream comes untimed: it is placed by its arrival on the clock.
    start = stop = REFERENCE_TIME(ClockTickMs() - lockTick) * 10000;
    // Only the start is marked valid. Milliseconds times 10000 give 100 ns units: a sample
    // arriving 250 ms after the lock starts at 2,500,000.
    flags |= kSbeStartValid;
  }  // else the rest of a unit whose first piece had the time
  if (pSample->IsSyncPoint() == S_OK) flags |= kSbeSyncPoint;
  if (pSample->IsDiscontinuity() == S_OK) flags |= kSbeDiscontinuity;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG length = pSample->GetActualDataLength();
  // A negative length is stored as an empty record.
  HRESULT hr = ring->Append(static_cast<DWORD>(stream), flags, start, stop, data, static_cast<DWORD>(length > 0 ? length : 0));
  if (FAILED(hr)) {
    // What is buffered stays playable; writing stops with one error event.
    m_writeFailed = true;
    OutputDebugStringA("stream buffer: writing the backing file failed\n");
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return S_FALSE;
  }
  return S_OK;
}

HRESULT StreamBufferSink::CreateRecorder(LPCWSTR pszFilename, DWORD dwRecordType, IUnknown** pRecordingIUnknown) {
  if (!pszFilename || !pRecordingIUnknown) return E_POINTER;
  *pRecordingIUnknown = nullptr;
  if (!SbePathHasFolder(pszFilename)) return E_INVALIDARG;
  if (dwRecordType != RECORDING_TYPE_CONTENT) return E_NOTIMPL;
  std::shared_ptr<SbeRing> ring = Ring();
  if (!ring) return VFW_E_WRONG_STATE;
  HRESULT hr = S_OK;
  auto* recorder = new SbeRecorder(ring, Utf16ToUtf8(pszFilename), &hr);
  // The object starts with a count of zero. This reference lets the release below delete it on
  // failure, and on success it passes to the caller.
  recorder->NonDelegatingAddRef();
  if (FAILED(hr)) {
    recorder->NonDelegatingRelease();
    return hr;
  }
  *pRecordingIUnknown = static_cast<IUnknown*>(static_cast<IStreamBufferRecordControl*>(recorder));
  return S_OK;
}

// Like a renderer, the sink reports completion once every connected input has ended.
void StreamBufferSink::OnEndOfStream() {
  CAutoLock lock(&m_lock);
  int connected = 0;
  for (auto& pin : m_pins) connected += pin->IsConnected() ? 1 : 0;
  // Testing for equality raises the event once: with two connected pins the first end makes 1 and
  // the second 2. Stop resets the count for the next run.
  if (++m_endOfStreams == connected) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT StreamBufferSink::Pause() {
  bool lockNow = false;
  {
    CAutoLock lock(&m_lock);
    // Only the step from stopped locks the profile, and only if a pin is connected; a sink with no
    // connections pauses without a ring.
    if (IsStopped() && !m_ring)
      for (auto& pin : m_pins) lockNow = lockNow || pin->IsConnected();
  }
  if (lockNow) {
    static std::atomic<unsigned> made{0};
    SbeSettings settings = Settings();
    const std::u16string folder = settings.directory.empty() ? SbeDefaultDirectory() : settings.directory;
    if (folder.empty()) return E_ACCESSDENIED;
    // The process id and the counter keep the made-up names apart, as in "sink-812-1.sbs". If the
    // lock fails, so does Pause.
    const std::string name = "/sink-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".sbs";
    HRESULT hr = LockProfile((folder + Utf8ToUtf16(name)).c_str());
    if (FAILED(hr)) return hr;
  }
  CAutoLock lock(&m_lock);
  return CBaseFilter::Pause();
}

HRESULT StreamBufferSink::Stop() {
  CAutoLock lock(&m_lock);
  // The ring is left alone, so the profile stays locked and the next run appends to the same
  // buffer.
  m_endOfStreams = 0;
  return CBaseFilter::Stop();
}
