/*
 * Copies samples from a shared ring into one file, starting at a position found from the ring's
 * keys. Start places the cursor, opens the output and registers Pump as a ring listener, so later
 * copying runs on the thread that appends to the ring. Pump drains from the cursor and writes
 * either the raw bytes of the one transport stream or hands the samples to the multiplexer.
 * Cursor, flags and status are shared under m_lock, which is not held while listeners are added or
 * removed.
 */
#include "platform/dshow/sbe/sbe_recorder.h"

#include "platform/win32/debug.h"
#include "platform/win32/errors.h"

SbeRecorder::SbeRecorder(std::shared_ptr<SbeRing> ring, std::string path, HRESULT* phr)
    : CUnknown("SbeRecorder", nullptr), m_ring(std::move(ring)), m_path(std::move(path)) {
  const auto& streams = m_ring->Profile().streams;
  for (size_t i = 0; i < streams.size(); ++i)
    if (streams[i].majortype == MEDIATYPE_Stream && streams[i].subtype == MEDIASUBTYPE_MPEG2_TRANSPORT) {
      m_stream = static_cast<int>(i);
      break;
    }
  // The first video stream matters only for elementary content, where Start uses its sync points
  // to choose the first sample.
  for (size_t i = 0; i < streams.size() && m_videoStream < 0; ++i)
    if (streams[i].majortype == MEDIATYPE_Video) m_videoStream = static_cast<int>(i);
  m_elementary = m_stream < 0 && SbeMuxWriter::Carries(streams, SbeMuxWriter::ContainerForPath(m_path));
  if (phr) *phr = m_stream < 0 && !m_elementary ? E_NOTIMPL : S_OK;
}

SbeRecorder::~SbeRecorder() {
  // The listener captures this object, so it goes first; RemoveListener waits for a running Pump,
  // and none can start after it.
  if (m_listener) m_ring->RemoveListener(m_listener);
  CloseFile();
}

HRESULT SbeRecorder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IStreamBufferRecordControl) return GetInterface(static_cast<IStreamBufferRecordControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void SbeRecorder::CloseFile() {
  if (m_elementary) {
    // A close error is recorded only while the status is still S_OK, so an earlier write error is
    // not replaced.
    if (FAILED(m_mux.Close()) && m_status == S_OK) m_status = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    return;
  }
  if (!m_file) return;
  if (std::fclose(m_file) != 0 && m_status == S_OK) m_status = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  m_file = nullptr;
}

HRESULT SbeRecorder::Start(REFERENCE_TIME* prtStart) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_started) return VFW_E_WRONG_STATE;
    // A negative start time reaches back: with the newest key at 600 s and -100 s given, the
    // search is for key 500 s.
    REFERENCE_TIME relative = prtStart ? *prtStart : 0;
    REFERENCE_TIME earliest = 0, latest = 0;
    if (m_ring->Window(&earliest, &latest)) {
      // From the newest content back by the start time, never before the oldest.
      m_cursor = m_ring->Find(latest + relative, m_elementary ? m_videoStream : -1);
    } else {
      m_cursor = m_ring->End();
    }
    HRESULT opened = S_OK;
    if (m_elementary) {
      opened = m_mux.Open(m_path, m_ring->Profile().streams, SbeMuxWriter::ContainerForPath(m_path));
    } else {
      m_file = std::fopen(m_path.c_str(), "wb");
      if (!m_file) opened = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    if (FAILED(opened)) {
      OutputDebugStringA(("stream buffer: cannot create the recording " + m_path + "\n").c_str());
      return opened;
    }
    m_started = true;
  }
  Pump();
  // Registered without m_lock, because the ring holds its listener lock while Pump waits for
  // m_lock. A sample appended just before this stays past the cursor, for the next Pump.
  m_listener = m_ring->AddListener([this] { Pump(); });
  return S_OK;
}

HRESULT SbeRecorder::Stop(REFERENCE_TIME rtStop) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_started) return VFW_E_WRONG_STATE;
    if (m_stopped) return S_OK;
    REFERENCE_TIME latest = 0;
    m_ring->Window(nullptr, &latest);
    m_hasStop = true;
    // With the newest key at 50 s and a stop time of 10 s, the stop key is 60 s: a sample at 60 s
    // is still copied, the first one beyond closes the file.
    m_stopKey = latest + (rtStop > 0 ? rtStop : 0);
  }
  Pump();
  // A stop time ahead waits for the content to reach it; else the file is complete now.
  if (rtStop <= 0 || m_ring->Finished()) {
    if (m_listener) m_ring->RemoveListener(m_listener);
    m_listener = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = true;
    CloseFile();
  }
  return S_OK;
}

void SbeRecorder::Pump() {
  std::lock_guard<std::mutex> lock(m_lock);
  if ((!m_file && !m_elementary) || !m_started || m_stopped) return;
  SbeSample sample;
  for (;;) {
    HRESULT hr = m_ring->Read(m_cursor, &sample);
    if (hr == S_FALSE) {
      m_cursor = m_ring->Oldest();  // overwritten before it was copied: the gap stays a gap
      continue;
    }
    if (hr != S_OK) break;
    if (m_hasStop && sample.key > m_stopKey) {
      m_stopped = true;
      CloseFile();
      return;
    }
    ++m_cursor;
    if (m_elementary) {
      if (FAILED(m_mux.Write(sample.stream, sample.bytes.data(), sample.bytes.size(), (sample.flags & kSbeStartValid) != 0,
                            sample.start))) {
        m_status = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        m_stopped = true;
        CloseFile();
        return;
      }
      continue;
    }
    if (static_cast<int>(sample.stream) != m_stream || sample.bytes.empty()) continue;
    if (std::fwrite(sample.bytes.data(), 1, sample.bytes.size(), m_file) != sample.bytes.size()) {
      m_status = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
      m_stopped = true;
      CloseFile();
      return;
    }
  }
  // Hands the buffered bytes to the system after each drain, so other readers of the file see the
  // content copied so far.
  if (m_file) std::fflush(m_file);
}

HRESULT SbeRecorder::GetRecordingStatus(HRESULT* phResult, BOOL* pbStarted, BOOL* pbStopped) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (phResult) *phResult = m_status;
  if (pbStarted) *pbStarted = m_started;
  if (pbStopped) *pbStopped = m_stopped;
  return S_OK;
}
