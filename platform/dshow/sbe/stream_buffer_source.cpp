/*
 * Plays a ring of buffered samples into a filter graph through its output pins, from one worker
 * thread that Pause starts and Stop joins. SetStreamSink and Load both end in Attach, which must
 * succeed before Pause or a seek can. The thread reads the record at m_cursor, works out when it
 * is due from the segment's anchors, waits, and hands it to Deliver, which copies it into a
 * downstream buffer. Control calls change the shared playback state under m_cond's mutex, raise
 * m_changes to get the thread's attention and raise m_generation when the segment is new. The
 * thread drops that mutex around ring reads and deliveries, so it compares the generation
 * afterwards before it writes anything back.
 */
#include "platform/dshow/sbe/stream_buffer_source.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

// 1 MiB, the least buffer size asked for in DecideBufferSize. Deliver skips a record that does not
// fit the buffer it gets.
constexpr long kBufferBytes = 1 << 20;
constexpr long kBufferCount = 8;
constexpr double kMaxRate = 64.0;
constexpr uint32_t kPollMs = 20;
// Picture records owed to a paused graph: enough for a decoder to give its first picture (a group
// of pictures and the reordering delay); a paused renderer holds the first and stops the rest.
constexpr REFERENCE_TIME kCueSpan = 20000000;  // 2 s of the ring's time line

}  // namespace

SbeSourceOutputPin::SbeSourceOutputPin(StreamBufferSource* source, CCritSec* lock, HRESULT* phr, LPCWSTR name,
                                       const CMediaType& mt)
    : CBaseOutputPin("SbeSourceOutputPin", source, lock, phr, name), m_type(mt) {}

HRESULT SbeSourceOutputPin::CheckMediaType(const CMediaType* pmt) {
  // Only the stream's exact type is accepted; a null type is refused the same way.
  return pmt && *pmt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SbeSourceOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = m_type;
  return S_OK;
}

HRESULT SbeSourceOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  // The peer's wishes are raised to the minimums, never lowered: a wish of 4096 bytes and 12
  // buffers becomes 1048576 bytes and 12 buffers.
  ALLOCATOR_PROPERTIES want = *pProp;
  want.cbBuffer = std::max<long>(want.cbBuffer, kBufferBytes);
  want.cBuffers = std::max<long>(want.cBuffers, kBufferCount);
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than it was asked for. A smaller buffer size
  // fails the connection here; a smaller count is let through.
  return actual.cbBuffer >= want.cbBuffer ? S_OK : E_FAIL;
}

StreamBufferSource::StreamBufferSource(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("StreamBufferSource", pUnk, &m_lock, CLSID_StreamBufferSource, phr) {}

// Destroying a std::thread that is still joinable terminates the process, and the thread uses the
// pins and the ring until it is joined.
StreamBufferSource::~StreamBufferSource() {
  // Released while still playing: the thread must end before the pins go.
  if (m_thread.joinable()) StreamBufferSource::Stop();
}

CUnknown* StreamBufferSource::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new StreamBufferSource(pUnk, phr); }

HRESULT StreamBufferSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // With several interface bases, each one has its own address inside the object, so the cast must
  // name the interface that is asked for.
  if (riid == IID_IStreamBufferSource) return GetInterface(static_cast<IStreamBufferSource*>(this), ppv);
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IStreamBufferInitialize) return GetInterface(static_cast<IStreamBufferInitialize*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int StreamBufferSource::GetPinCount() {
  CAutoLock lock(&m_lock);
  return static_cast<int>(m_pins.size());
}

CBasePin* StreamBufferSource::GetPin(int n) {
  CAutoLock lock(&m_lock);
  return n >= 0 && n < static_cast<int>(m_pins.size()) ? m_pins[n].get() : nullptr;
}

// Takes a ring once: nothing here clears m_ring again, so a second SetStreamSink or Load gets
// VFW_E_WRONG_STATE. The pins are built in a local list first and then moved in together with the
// ring.
HRESULT StreamBufferSource::Attach(std::shared_ptr<SbeRing> ring) {
  CAutoLock lock(&m_lock);
  if (m_ring) return VFW_E_WRONG_STATE;
  const auto& streams = ring->Profile().streams;
  std::vector<std::unique_ptr<SbeSourceOutputPin>> pins;
  int syncStream = -1;
  for (size_t i = 0; i < streams.size(); ++i) {
    HRESULT hr = S_OK;
    std::u16string name = u"Out " + Utf8ToUtf16(std::to_string(i + 1));
    pins.push_back(std::make_unique<SbeSourceOutputPin>(this, &m_lock, &hr, name.c_str(), streams[i]));
    // The first video stream wins; without one the index stays -1, and then no pictures are cued
    // while paused.
    if (syncStream < 0 && streams[i].majortype == MEDIATYPE_Video) syncStream = static_cast<int>(i);
  }
  m_pins = std::move(pins);
  m_syncStream = syncStream;
  m_ring = std::move(ring);
  {
    // The state mutex is taken inside the filter lock here, as in Pause, Run and StopThread.
    // Taking them the other way round could deadlock.
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    // Every stream starts marked, so its first sample goes out as a discontinuity.
    m_discontinuity.assign(streams.size(), true);
    m_positioned = false;
  }
  IncrementPinVersion();
  return S_OK;
}

HRESULT StreamBufferSource::SetStreamSink(IUnknown* pIStreamBufferSink) {
  if (!pIStreamBufferSink) return E_POINTER;
  ComPtr<IBaseFilter> filter;
  if (FAILED(pIStreamBufferSink->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) return E_NOINTERFACE;
  // The ring is reached through the C++ object and not through a COM interface, so only this
  // program's own sink class will do.
  auto* sink = dynamic_cast<StreamBufferSink*>(filter.Get());
  if (!sink) return E_NOINTERFACE;
  std::shared_ptr<SbeRing> ring = sink->Ring();
  if (!ring) return VFW_E_WRONG_STATE;  // the sink's profile is not locked yet
  return Attach(std::move(ring));
}

// The media type argument is ignored, as the types come from the ring's profile.
HRESULT StreamBufferSource::Load(LPCWSTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  const std::u16string wide(pszFileName);
  if (!SbePathHasFolder(wide)) return E_INVALIDARG;
  const std::string path = Utf16ToUtf8(wide);
  // A ring that FindLive knows is shared as it is; only without one is the stub read and a ring
  // opened from its profile.
  std::shared_ptr<SbeRing> ring = SbeRing::FindLive(path);
  if (!ring) {
    SbeProfile profile;
    std::string error;
    HRESULT read = ReadSbeStub(path, &profile, &error);
    if (FAILED(read)) {
      OutputDebugStringA(("stream buffer: " + path + ": " + error + "\n").c_str());
      return read;
    }
    HRESULT hr = SbeRing::Open(profile, &ring, &error);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = Attach(std::move(ring));
  // The name is stored only after Attach took the ring, so a refused second Load leaves
  // GetCurFile's answer as it was.
  if (SUCCEEDED(hr)) {
    CAutoLock lock(&m_lock);
    m_fileName = wide;
  }
  return hr;
}

// The caller owns the returned string and frees it with CoTaskMemFree. A source tied through
// SetStreamSink has no file name and gets E_FAIL with a null pointer.
HRESULT StreamBufferSource::GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppszFileName = nullptr;
  if (pmt) std::memset(pmt, 0, sizeof *pmt);
  if (m_fileName.empty()) return E_FAIL;
  // One more unit for the terminator: a name of 10 units takes 22 bytes.
  size_t bytes = (m_fileName.size() + 1) * sizeof(char16_t);
  auto* text = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, m_fileName.c_str(), bytes);
  *ppszFileName = text;
  return S_OK;
}

// The key is only checked for null, not kept; SetSIDs likewise accepts its arguments without using
// them.
HRESULT StreamBufferSource::SetHKEY(HKEY hkeyRoot) { return hkeyRoot ? S_OK : E_INVALIDARG; }
HRESULT StreamBufferSource::SetSIDs(DWORD, void**) { return S_OK; }

// Time spent running, in units of 100 ns, standing still while paused. With 30000000 from earlier
// stretches and 500 ms since the last Run it gives 30000000 + 500 * 10000 = 35000000.
REFERENCE_TIME StreamBufferSource::RunningTime() const {
  if (!m_running) return m_runningBefore;
  return m_runningBefore + REFERENCE_TIME(ClockTickMs() - m_runStartTick) * 10000;
}

// Starts from m_cursor, so the cursor must be set before this is called.
void StreamBufferSource::RestartCue() {
  m_cueCursor = m_cursor;
  m_cueDone = m_syncStream < 0;  // without pictures nothing is owed
}

// Ties ring time key to the present running time; due times are counted from this pair. With key
// 50000000 tied to running time 10000000 at rate 2, a record at 70000000 is due at 10000000 +
// 20000000 / 2 = 20000000. The new generation makes the thread drop a read or delivery it began
// under the old segment.
void StreamBufferSource::StartSegment(REFERENCE_TIME key) {
  m_segmentKey = key;
  m_segmentRunning = RunningTime();
  m_position = key;
  ++m_generation;
  ++m_changes;
}

HRESULT StreamBufferSource::Pause() {
  CAutoLock lock(&m_lock);
  if (!m_ring) return VFW_E_NOT_CONNECTED;
  // Read before the base class call, which changes the state.
  const bool wasStopped = IsStopped();
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    if (m_running) {
      // Must come before m_running is cleared: afterwards RunningTime returns only the old sum,
      // and the stretch just played would be lost.
      m_runningBefore = RunningTime();
      m_running = false;
      ++m_changes;
    }
    // A pause from running skips all this: cursor, segment and generation stay, and Run goes on
    // from the same place.
    if (wasStopped) {
      m_exit = false;
      m_endSent = false;
      if (!m_positioned) {
        // A live buffer starts at live; a finished one from its start.
        REFERENCE_TIME earliest = 0, latest = 0;
        bool any = m_ring->Window(&earliest, &latest);
        REFERENCE_TIME start = m_ring->Finished() ? earliest : latest;
        m_cursor = any ? m_ring->Find(start, m_syncStream) : m_ring->End();
        SbeSample first;
        // The segment starts at the key of the record Find chose, which can differ from the start
        // asked for. If nothing can be read there yet, the asked start serves.
        StartSegment(m_ring->Read(m_cursor, &first) == S_OK ? first.key : start);
        m_positioned = true;
      } else {
        // Stop leaves the cursor and position alone, so playback resumes there; only the anchors
        // are renewed.
        StartSegment(m_position);
      }
      RestartCue();
    }
  }
  m_cond.NotifyAll();
  // Started last, when the state it reads is complete, and only from stopped, so two playback
  // threads never run together.
  if (wasStopped) m_thread = std::thread([this] { ThreadProc(); });
  return S_OK;
}

HRESULT StreamBufferSource::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  // Pause sets the position and starts the thread, so a Run from stopped goes through it. It takes
  // m_lock again, which the lock allows on the same thread.
  if (IsStopped()) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = CBaseFilter::Run(tStart);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    // A repeated Run must not move the start tick, or the time since the first one would drop out
    // of RunningTime. Pacing uses this tick, not tStart.
    if (!m_running) {
      m_running = true;
      m_runStartTick = ClockTickMs();
      ++m_changes;
    }
  }
  m_cond.NotifyAll();
  return S_OK;
}

// Only asks the thread to end; Stop does the join. The thread may be waiting on m_cond or inside
// the ring, so both are woken, and the raised m_changes ends the ring's wait.
void StreamBufferSource::StopThread() {
  {
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    m_exit = true;
    ++m_changes;
  }
  m_cond.NotifyAll();
  if (m_ring) m_ring->Wake();
}

HRESULT StreamBufferSource::Stop() {
  HRESULT hr = S_OK;
  {
    CAutoLock lock(&m_lock);
    StopThread();
    // Decommitting the allocators frees a thread waiting for a buffer.
    hr = CBaseFilter::Stop();
  }
  // Joined without the filter lock: what the thread calls downstream may ask this filter.
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> state(m_cond.Mutex());
  // The clock is frozen in the same order as in Pause: sum first, then the flag.
  if (m_running) m_runningBefore = RunningTime();
  m_running = false;
  return hr;
}

// Called without the state mutex, because getting a buffer and delivering can both block for as
// long as downstream holds samples. It reports nothing back: the callers move past the record even
// if it was skipped here.
void StreamBufferSource::Deliver(const SbeSample& sample, REFERENCE_TIME due, bool discontinuity) {
  SbeSourceOutputPin* pin = sample.stream < m_pins.size() ? m_pins[sample.stream].get() : nullptr;
  if (!pin || !pin->IsConnected()) return;
  IMediaSample* out = nullptr;
  if (FAILED(pin->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return;
  BYTE* data = nullptr;
  out->GetPointer(&data);
  if (static_cast<size_t>(out->GetSize()) < sample.bytes.size()) {
    OutputDebugStringA("stream buffer: a sample larger than the playback buffers was skipped\n");
    out->Release();
    return;
  }
  if (!sample.bytes.empty()) std::memcpy(data, sample.bytes.data(), sample.bytes.size());
  out->SetActualDataLength(static_cast<LONG>(sample.bytes.size()));
  REFERENCE_TIME start = due;
  // The record's own length is kept: due 10000000 with a recorded length of 400000 stops at
  // 10400000. Without a valid stop after the start, stop equals start.
  REFERENCE_TIME stop = due + ((sample.flags & kSbeStopValid) && sample.stop > sample.start ? sample.stop - sample.start : 0);
  out->SetTime(&start, &stop);
  out->SetSyncPoint((sample.flags & kSbeSyncPoint) ? TRUE : FALSE);
  out->SetDiscontinuity(discontinuity || (sample.flags & kSbeDiscontinuity) ? TRUE : FALSE);
  pin->Deliver(out);
  // Gives up this method's own reference; a renderer that keeps the sample holds another.
  out->Release();
}

// The state mutex is held at the top of each pass, so every path that unlocks it must lock it
// again before it continues.
void StreamBufferSource::ThreadProc() {
  SbeSample sample;
  std::unique_lock<std::mutex> state(m_cond.Mutex());
  while (!m_exit) {
    if (m_flushing) {
      m_cond.WaitUntil(state, kClockForever, [this] { return m_exit || !m_flushing; }, 50);
      continue;
    }
    if (!m_running) {
      // While CueStep returns true there may be more to cue. After that the thread sleeps until
      // Run, Stop or a seek that clears m_cueDone.
      if (CueStep(state)) continue;
      m_cond.WaitUntil(state, kClockForever, [this] { return m_exit || m_running || !m_cueDone; }, 50);
      continue;
    }
    const uint64_t cursor = m_cursor;
    // Copied together with the cursor under the mutex; a different value later means the position
    // was set anew while the mutex was free.
    const uint64_t generation = m_generation;
    state.unlock();
    HRESULT hr = m_ring->Read(cursor, &sample);
    if (hr == E_BOUNDS) {
      if (m_ring->Finished()) {
        state.lock();
        // End of stream goes out once per position. The flag is set before unlocking, and a seek
        // or a start from stopped clears it.
        if (!m_endSent && generation == m_generation) {
          m_endSent = true;
          state.unlock();
          for (auto& pin : m_pins)
            if (pin->IsConnected()) pin->DeliverEndOfStream();
          state.lock();
        }
        m_cond.WaitUntil(state, kClockForever, [&] { return m_exit || generation != m_generation; }, 50);
        continue;
      }
      // At the writer: wait for it.
      // No playback lock is taken under the ring's one: a change counter says when to look again.
      const uint64_t changes = m_changes.load();
      // The 200 ms deadline brings the loop back to ask Finished again even if nothing wakes it.
      m_ring->WaitFor(cursor, ClockTickMs() + 200, [&] { return m_changes.load() != changes; });
      state.lock();
      continue;
    }
    state.lock();
    if (generation != m_generation) continue;
    if (hr == S_FALSE) {
      // Lapped by the writer: on from the oldest data still there.
      m_cursor = m_ring->Oldest();
      SbeSample oldest;
      // Without a new segment the first record after the gap would be due only after the whole
      // skipped time had passed. If the cursor jumps from record 100 to 350, record 350 is due at
      // once.
      if (m_ring->Read(m_cursor, &oldest) == S_OK) StartSegment(oldest.key);
      std::fill(m_discontinuity.begin(), m_discontinuity.end(), true);
      ++m_jumps;
      continue;
    }
    // The cursor stays on the record that failed; the thread then waits for a new segment or the
    // end instead of reporting the error over and over.
    if (FAILED(hr)) {
      state.unlock();
      NotifyEvent(EC_ERRORABORT, hr, 0);
      state.lock();
      m_cond.WaitUntil(state, kClockForever, [&] { return m_exit || generation != m_generation; }, 50);
      continue;
    }
    // Each sample keeps its own time: streams interleaved a little apart share one ring order
    // but not one time, so the key (which never goes back) only orders the records.
    const REFERENCE_TIME due = m_segmentRunning + static_cast<REFERENCE_TIME>((sample.line - m_segmentKey) / m_rate);
    if (RunningTime() < due) {
      // Rounded up to whole milliseconds, so the wait does not end before the record is due: 20001
      // units give 3 ms, not 2. The difference is positive here because the running time is still
      // below due.
      const uint64_t deadline = m_runStartTick + static_cast<uint64_t>((due - m_runningBefore + 9999) / 10000);
      m_cond.WaitUntil(state, deadline, [&] { return m_exit || generation != m_generation || !m_running; }, kPollMs);
      // The wait also ends for a pause, a seek or Stop. Nothing has been sent or moved yet, so the
      // next pass simply reads the record again.
      if (m_exit || generation != m_generation || !m_running || RunningTime() < due) continue;
    }
    const bool discontinuity = sample.stream < m_discontinuity.size() && m_discontinuity[sample.stream];
    // A picture that went out while paused is not sent twice; it keeps its place in the pacing.
    const bool sent = m_syncStream >= 0 && sample.stream == static_cast<DWORD>(m_syncStream) && cursor < m_cueCursor;
    state.unlock();
    // With m_cursor at 100 and m_cueCursor at 120, picture records 100 to 119 are passed over,
    // while the other streams' records in that range still go out.
    if (!sent) Deliver(sample, due, discontinuity);
    state.lock();
    // A seek during the delivery has already set the cursor and the discontinuity marks; going on
    // would overwrite both.
    if (generation != m_generation) continue;
    if (sample.stream < m_discontinuity.size()) m_discontinuity[sample.stream] = false;
    m_cursor = cursor + 1;
    m_position = sample.key;
    if (!sent) ++m_delivered;
  }
}

// Entered and left with the mutex held. True tells ThreadProc to look at the state again, not that
// a picture went out.
bool StreamBufferSource::CueStep(std::unique_lock<std::mutex>& state) {
  if (m_cueDone) return false;
  // Playback may have passed the cue cursor if the graph ran before the cue was done: with the cue
  // at 120 and playback at 200, cueing goes on from 200.
  const uint64_t at = std::max(m_cueCursor, m_cursor);
  const uint64_t generation = m_generation;
  state.unlock();
  SbeSample sample;
  const HRESULT hr = m_ring->Read(at, &sample);
  if (hr == E_BOUNDS && !m_ring->Finished()) {
    // Paused before the writer brought a picture: it is shown when it comes.
    const uint64_t changes = m_changes.load();
    m_ring->WaitFor(at, ClockTickMs() + 200, [&] { return m_changes.load() != changes; });
    state.lock();
    return true;
  }
  state.lock();
  // All of this may have changed while the mutex was free. True sends ThreadProc back to judge the
  // new state.
  if (m_exit || m_running || m_cueDone || generation != m_generation) return true;
  // The end, a lapped reader or a damaged record: playing on deals with them.
  if (hr != S_OK || sample.key - m_segmentKey > kCueSpan) {
    // Also ends the cue by length: with the segment at 100000000, the first record with a key
    // above 120000000 stops it.
    m_cueDone = true;
    return true;
  }
  // Moved on before the delivery, since a seek meanwhile resets this cursor and a later write
  // would undo that. m_cursor stays put, so records of other streams skipped here are still
  // delivered when the graph runs.
  m_cueCursor = at + 1;
  if (sample.stream != static_cast<DWORD>(m_syncStream)) return true;
  const REFERENCE_TIME due = m_segmentRunning + static_cast<REFERENCE_TIME>((sample.line - m_segmentKey) / m_rate);
  const bool discontinuity = sample.stream < m_discontinuity.size() && m_discontinuity[sample.stream];
  state.unlock();
  // A paused renderer keeps the first picture it gets and holds this thread until the graph runs.
  Deliver(sample, due, discontinuity);
  state.lock();
  if (generation != m_generation) return true;
  if (sample.stream < m_discontinuity.size()) m_discontinuity[sample.stream] = false;
  ++m_delivered;
  return true;
}

uint64_t StreamBufferSource::DeliveredCount() {
  std::lock_guard<std::mutex> state(m_cond.Mutex());
  return m_delivered;
}

uint64_t StreamBufferSource::JumpCount() {
  std::lock_guard<std::mutex> state(m_cond.Mutex());
  return m_jumps;
}

HRESULT StreamBufferSource::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                   AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration |
                   AM_SEEKING_Source;
  return S_OK;
}

// The length of the buffered window, not of everything ever written: a window from 30 s to 90 s
// gives 60 s.
HRESULT StreamBufferSource::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  LONGLONG earliest = 0, latest = 0;
  HRESULT hr = GetAvailable(&earliest, &latest);
  *pDuration = latest - earliest;
  return hr;
}

HRESULT StreamBufferSource::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  return GetAvailable(nullptr, pStop);
}

// Before the first start or seek there is no position yet, so the newest buffered time is
// reported.
HRESULT StreamBufferSource::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  if (!m_ring) return VFW_E_NOT_CONNECTED;
  std::lock_guard<std::mutex> state(m_cond.Mutex());
  if (!m_positioned) {
    REFERENCE_TIME latest = 0;
    m_ring->Window(nullptr, &latest);
    *pCurrent = latest;
    return S_OK;
  }
  *pCurrent = m_position;
  return S_OK;
}

// The stop position and its flags are ignored. Works in any state: stopped, it only sets where the
// next Pause begins.
HRESULT StreamBufferSource::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG*, DWORD) {
  const DWORD how = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  if (how == AM_SEEKING_NoPositioning) return S_OK;
  if (!pCurrent) return E_POINTER;
  if (!m_ring) return VFW_E_NOT_CONNECTED;
  REFERENCE_TIME earliest = 0, latest = 0;
  if (!m_ring->Window(&earliest, &latest)) return VFW_E_WRONG_STATE;
  // A stopped graph has nothing to flush. With NoFlush, samples already sent downstream play out
  // before the new position's.
  const bool flush = IsActive() && !(dwCurrentFlags & AM_SEEKING_NoFlush);
  if (flush) {
    // Held until the flush ends: a sample sent while the renderers still flush would be refused
    // and yet counted as gone, and the new position's first picture lost.
    {
      std::lock_guard<std::mutex> state(m_cond.Mutex());
      m_flushing = true;
      ++m_changes;
    }
    // The thread may be waiting in the ring for the writer; woken, it sees m_changes raised and
    // then m_flushing.
    m_ring->Wake();
    for (auto& pin : m_pins)
      if (pin->IsConnected()) pin->DeliverBeginFlush();
  }
  REFERENCE_TIME target = 0;
  {
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    REFERENCE_TIME current = m_positioned ? m_position : latest;
    target = how == AM_SEEKING_AbsolutePositioning ? *pCurrent : current + *pCurrent;
    // Inside the buffered window: before its start is its start, past the writer is live.
    target = std::clamp(target, earliest, latest);
    m_cursor = m_ring->Find(target, m_syncStream);
    SbeSample first;
    // Find may land on an earlier record, and the segment then starts there: asked for 50 s with
    // the record at 48 s, the target becomes 48 s. Otherwise that record would count as already
    // late.
    if (m_ring->Read(m_cursor, &first) == S_OK && first.key < target) target = first.key;
    StartSegment(target);
    RestartCue();
    m_positioned = true;
    m_endSent = false;
    std::fill(m_discontinuity.begin(), m_discontinuity.end(), true);
  }
  m_cond.NotifyAll();
  m_ring->Wake();
  if (flush) {
    for (auto& pin : m_pins)
      if (pin->IsConnected()) {
        // The flush must end before the new segment is announced, and m_flushing is cleared only
        // after both, so no sample gets ahead of them.
        pin->DeliverEndFlush();
        pin->DeliverNewSegment(target, latest, m_rate);
      }
    {
      std::lock_guard<std::mutex> state(m_cond.Mutex());
      m_flushing = false;
      ++m_changes;
    }
    m_cond.NotifyAll();
  }
  // Gives the caller the position really taken, after the clamping and the step back to the found
  // record.
  if (dwCurrentFlags & AM_SEEKING_ReturnTime) *pCurrent = target;
  return S_OK;
}

HRESULT StreamBufferSource::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  HRESULT hr = S_OK;
  if (pCurrent) hr = GetCurrentPosition(pCurrent);
  if (SUCCEEDED(hr) && pStop) hr = GetStopPosition(pStop);
  return hr;
}

HRESULT StreamBufferSource::GetBufferBytes(LONGLONG* buffered, LONGLONG* played) {
  if (!buffered || !played) return E_POINTER;
  if (!m_ring) return VFW_E_NOT_CONNECTED;
  uint64_t cursor = 0;
  {
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    // Before a position exists the end of the ring stands in, so everything buffered counts as
    // played.
    cursor = m_positioned ? m_cursor : m_ring->End();
  }
  const uint64_t oldest = m_ring->Oldest(), end = m_ring->End();
  *buffered = static_cast<LONGLONG>(m_ring->BytesBetween(oldest, end));
  *played = static_cast<LONGLONG>(m_ring->BytesBetween(oldest, cursor));
  return S_OK;
}

HRESULT StreamBufferSource::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (!m_ring) return VFW_E_NOT_CONNECTED;
  REFERENCE_TIME earliest = 0, latest = 0;
  m_ring->Window(&earliest, &latest);
  // Either result may be left out; GetStopPosition asks only for the latest.
  if (pEarliest) *pEarliest = earliest;
  if (pLatest) *pLatest = latest;
  return S_OK;
}

// Written as a negated range test so that NaN is refused too; 0.5 is refused, 1 and 64 are
// accepted.
HRESULT StreamBufferSource::SetRate(double dRate) {
  // Normal and fast-forward play; the reader stays behind the writer whatever the rate.
  if (!(dRate >= 1.0 && dRate <= kMaxRate)) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> state(m_cond.Mutex());
    // Re-anchored so that the new rate counts only from here. After 60 s at rate 1, a change to 2
    // makes the record at 62 s due at 61 s; with the old anchors it would be due at 31 s, long
    // past, and playback would rush ahead.
    if (m_positioned) StartSegment(m_position);
    m_rate = dRate;
  }
  m_cond.NotifyAll();
  return S_OK;
}

HRESULT StreamBufferSource::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  std::lock_guard<std::mutex> state(m_cond.Mutex());
  *pdRate = m_rate;
  return S_OK;
}

HRESULT StreamBufferSource::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}
