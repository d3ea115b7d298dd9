#include "platform/dshow/stock/cmpeg2demultiplexer.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/stock/cmpeg2demuxinputpin.h"
#include "platform/dshow/stock/cmpeg2demuxoutputpin.h"

namespace {

// A section is at most 4096 bytes (private sections); anything longer is damage.
constexpr size_t kMaxSection = 4096;
// Upper bound of a PES packet held while waiting for the next unit start.
constexpr size_t kMaxPes = 4 * 1024 * 1024;
// 90 kHz to 100 ns.
REFERENCE_TIME PtsToReferenceTime(LONGLONG pts) { return pts * 1000 / 9; }

}  // namespace

CMpeg2Demultiplexer::CMpeg2Demultiplexer(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("CMpeg2Demultiplexer", pUnk, &m_filterLock, CLSID_MPEG2Demultiplexer, phr) {
  HRESULT hr = S_OK;
  m_input = std::make_unique<CMpeg2DemuxInputPin>(this, &m_filterLock, &m_receiveLock, &hr);
}

CMpeg2Demultiplexer::~CMpeg2Demultiplexer() {
  for (auto& routes : m_routes) routes.clear();
  m_outputs.clear();
  m_owned.clear();
  m_input.reset();
}

CUnknown* CMpeg2Demultiplexer::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new CMpeg2Demultiplexer(pUnk, phr);
}

HRESULT CMpeg2Demultiplexer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMpeg2Demultiplexer) return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CMpeg2Demultiplexer::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  return 1 + static_cast<int>(m_outputs.size());
}

CBasePin* CMpeg2Demultiplexer::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (n == 0) return m_input.get();
  if (n < 1 || n > static_cast<int>(m_outputs.size())) return nullptr;
  return m_outputs[n - 1];
}

CMpeg2DemuxOutputPin* CMpeg2Demultiplexer::FindOutput(LPCWSTR name) {
  for (auto* pin : m_outputs)
    if (pin->Name() == name) return pin;
  return nullptr;
}

HRESULT CMpeg2Demultiplexer::CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) {
  if (!pMediaType || !pszPinName || !ppIPin) return E_POINTER;
  *ppIPin = nullptr;
  CAutoLock lock(&m_filterLock);
  if (!*pszPinName || FindOutput(pszPinName) || m_input->Name() == pszPinName) return E_INVALIDARG;
  HRESULT hr = S_OK;
  auto pin = std::make_unique<CMpeg2DemuxOutputPin>(this, &m_filterLock, &hr, pszPinName, *pMediaType);
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> guard(m_outputsLock);
    m_outputs.push_back(pin.get());
  }
  CMpeg2DemuxOutputPin* raw = pin.get();
  m_owned.push_back(std::move(pin));
  IncrementPinVersion();
  return GetInterface(static_cast<IPin*>(raw), reinterpret_cast<void**>(ppIPin));
}

HRESULT CMpeg2Demultiplexer::SetOutputPinMediaType(LPWSTR pszPinName, AM_MEDIA_TYPE* pMediaType) {
  if (!pszPinName || !pMediaType) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  CMpeg2DemuxOutputPin* pin = FindOutput(pszPinName);
  if (!pin) return VFW_E_NOT_FOUND;
  if (pin->IsConnected() && !IsStopped()) return VFW_E_NOT_STOPPED;
  pin->SetOfferedType(*pMediaType);
  return S_OK;
}

HRESULT CMpeg2Demultiplexer::DeleteOutputPin(LPWSTR pszPinName) {
  if (!pszPinName) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  CMpeg2DemuxOutputPin* pin = FindOutput(pszPinName);
  if (!pin) return VFW_E_NOT_FOUND;
  if (pin->IsConnected() && !IsStopped()) return VFW_E_NOT_STOPPED;
  if (IPin* other = pin->GetConnected()) {
    other->Disconnect();
    pin->Disconnect();
  }
  {
    CAutoLock receive(&m_receiveLock);
    RemoveRoutesOf(pin);
  }
  {
    std::lock_guard<std::mutex> guard(m_outputsLock);
    m_outputs.erase(std::find(m_outputs.begin(), m_outputs.end(), pin));
  }
  IncrementPinVersion();
  return S_OK;
}

void CMpeg2Demultiplexer::RemoveRoutesOf(CMpeg2DemuxOutputPin* pin) {
  for (auto& routes : m_routes)
    if (!routes.empty())
      routes.erase(std::remove_if(routes.begin(), routes.end(), [&](const Route& r) { return r.pin == pin; }),
                   routes.end());
}

HRESULT CMpeg2Demultiplexer::MapPid(CMpeg2DemuxOutputPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content) {
  if (pid >= kTsPidCount) return E_INVALIDARG;
  if (content < MEDIA_TRANSPORT_PACKET || content > MEDIA_TRANSPORT_PAYLOAD) return E_INVALIDARG;
  CAutoLock receive(&m_receiveLock);
  auto& routes = m_routes[pid];
  for (auto& r : routes) {
    if (r.pin == pin) {
      r.content = content;
      r.state->Reset();
      return S_OK;
    }
  }
  routes.push_back({pin, content, pin->StateFor(pid)});
  return S_OK;
}

HRESULT CMpeg2Demultiplexer::UnmapPid(CMpeg2DemuxOutputPin* pin, ULONG pid) {
  if (pid >= kTsPidCount) return E_INVALIDARG;
  CAutoLock receive(&m_receiveLock);
  auto& routes = m_routes[pid];
  auto it = std::find_if(routes.begin(), routes.end(), [&](const Route& r) { return r.pin == pin; });
  if (it == routes.end()) return E_INVALIDARG;
  routes.erase(it);
  pin->DropState(pid);
  return S_OK;
}

std::vector<PID_MAP> CMpeg2Demultiplexer::PidMapOf(CMpeg2DemuxOutputPin* pin) {
  CAutoLock receive(&m_receiveLock);
  std::vector<PID_MAP> maps;
  for (ULONG pid = 0; pid < kTsPidCount; ++pid)
    for (const auto& r : m_routes[pid])
      if (r.pin == pin) maps.push_back({pid, r.content});
  return maps;
}

void CMpeg2Demultiplexer::ResetStreams() {
  for (auto* pin : Outputs()) {
    pin->DiscardPending();
    pin->ResetStates();
  }
  m_carrySize = 0;
  m_inputDiscontinuity = true;
}

HRESULT CMpeg2Demultiplexer::Pause() {
  CAutoLock lock(&m_filterLock);
  if (IsStopped()) {
    CAutoLock receive(&m_receiveLock);
    ResetStreams();
    m_packetCounts.fill(0);
    m_skippedBytes = 0;
  }
  return CBaseFilter::Pause();
}

HRESULT CMpeg2Demultiplexer::Stop() {
  CAutoLock lock(&m_filterLock);
  // Pins first: decommitting the output allocators frees a streaming thread waiting for a
  // buffer, so the receive lock can be taken after.
  HRESULT hr = CBaseFilter::Stop();
  CAutoLock receive(&m_receiveLock);
  ResetStreams();
  return hr;
}

std::vector<CMpeg2DemuxOutputPin*> CMpeg2Demultiplexer::Outputs() {
  std::lock_guard<std::mutex> guard(m_outputsLock);
  return m_outputs;
}

void CMpeg2Demultiplexer::FlushPendingSamples() {
  // Pins stay allocated until the filter goes (m_owned), so a copy is safe to walk.
  for (auto* pin : Outputs()) pin->FlushPending();
}

size_t CMpeg2Demultiplexer::ScanPackets(const BYTE* data, size_t size) {
  size_t pos = 0;
  while (pos + kTsPacketSize <= size) {
    if (data[pos] == kTsSyncByte) {
      // A packet counts once the next one starts where it should; the last one waits
      // for more input (or the end of the stream).
      if (pos + kTsPacketSize == size) break;
      if (data[pos + kTsPacketSize] == kTsSyncByte) {
        ProcessPacket(data + pos);
        pos += kTsPacketSize;
        continue;
      }
    }
    ++m_skippedBytes;  // lost sync: look for it one byte further on
    ++pos;
  }
  return pos;
}

HRESULT CMpeg2Demultiplexer::ProcessInput(const BYTE* data, size_t size, bool discontinuity) {
  if (discontinuity) {
    // The input jumped: whatever was half assembled belongs to another place in the stream.
    m_skippedBytes += m_carrySize;
    m_carrySize = 0;
    for (auto* pin : Outputs()) pin->ResetStates();
    m_inputDiscontinuity = true;
  }
  size_t pos = 0;
  if (m_carrySize > 0) {
    // Bytes held from the last input, joined with enough new ones to get past them.
    BYTE joined[sizeof(m_carry) + 2 * kTsPacketSize];
    size_t extra = std::min(size, 2 * kTsPacketSize);
    std::memcpy(joined, m_carry, m_carrySize);
    std::memcpy(joined + m_carrySize, data, extra);
    size_t total = m_carrySize + extra;
    size_t used = ScanPackets(joined, total);
    if (used >= m_carrySize) {
      pos = used - m_carrySize;
      m_carrySize = 0;
    } else {
      // Too little new input to get past the held bytes: all of it is in `joined`.
      m_carrySize = total - used;
      std::memmove(m_carry, joined + used, m_carrySize);
      FlushPendingSamples();
      return S_OK;
    }
  }
  pos += ScanPackets(data + pos, size - pos);
  m_carrySize = size - pos;  // at most one packet by construction of ScanPackets
  std::memcpy(m_carry, data + pos, m_carrySize);
  FlushPendingSamples();
  m_inputDiscontinuity = false;
  return S_OK;
}

namespace {

// Sends every complete section gathered in the state's buffer.
void DrainSections(DemuxStreamState& st, CMpeg2DemuxOutputPin* pin) {
  size_t offset = 0;
  auto& b = st.buffer;
  while (b.size() - offset >= 3) {
    if (b[offset] == 0xFF) {  // stuffing: the rest of the packet is filler
      offset = b.size();
      st.started = false;
      break;
    }
    size_t total = 3 + ((static_cast<size_t>(b[offset + 1] & 0x0F) << 8) | b[offset + 2]);
    if (total > kMaxSection) {
      offset = b.size();
      st.started = false;
      st.discontinuity = true;
      break;
    }
    if (b.size() - offset < total) break;
    bool discontinuity = st.discontinuity;
    st.discontinuity = false;
    unsigned generation = st.generation;
    pin->DeliverUnit(b.data() + offset, total, nullptr, discontinuity);
    // The receiver remapped or unmapped this PID: the state has started over.
    if (st.generation != generation) return;
    offset += total;
  }
  b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(offset));
  if (b.empty() && offset > 0) st.started = false;
}

// Sends a complete PES packet's payload with its presentation time.
void EmitPes(DemuxStreamState& st, CMpeg2DemuxOutputPin* pin) {
  auto& b = st.buffer;
  st.started = false;
  if (b.size() < 6 || b[0] != 0 || b[1] != 0 || b[2] != 1) {
    b.clear();
    st.discontinuity = true;
    return;
  }
  size_t declared = (static_cast<size_t>(b[4]) << 8) | b[5];
  size_t end = declared ? std::min(b.size(), 6 + declared) : b.size();
  size_t start = 6;
  REFERENCE_TIME time = 0;
  bool timed = false;
  if (!PesHasNoOptionalHeader(b[3])) {
    if (end < 9) {
      b.clear();
      return;
    }
    size_t headerLength = b[8];
    start = 9 + headerLength;
    if ((b[7] & 0x80) && headerLength >= 5 && end >= 14) {
      time = PtsToReferenceTime(ReadPesTimestamp(&b[9]));
      timed = true;
    }
  }
  // The unit leaves the state before delivery: the receiver may remap the PID meanwhile.
  std::vector<BYTE> unit;
  unit.swap(b);
  bool discontinuity = st.discontinuity;
  st.discontinuity = false;
  if (start < end) pin->DeliverUnit(unit.data() + start, end - start, timed ? &time : nullptr, discontinuity);
  unit.clear();
  if (b.empty()) b.swap(unit);  // keep the capacity
}

}  // namespace

void CMpeg2Demultiplexer::ProcessPacket(const BYTE* packet) {
  TsPacketView v = ReadTsPacket(packet);
  ++m_packetCounts[v.pid];
  auto& routes = m_routes[v.pid];
  // By index, with a copy of each route: a delivery may call back to map or unmap PIDs.
  for (size_t i = 0; i < routes.size(); ++i) {
    Route route = routes[i];
    switch (route.content) {
      case MEDIA_TRANSPORT_PACKET:
        route.pin->AppendBytes(packet, kTsPacketSize, m_inputDiscontinuity);
        continue;
      case MEDIA_TRANSPORT_PAYLOAD:
        if (v.hasPayload) route.pin->AppendBytes(v.payload, v.payloadSize, m_inputDiscontinuity);
        continue;
      default:
        break;
    }
    DemuxStreamState& st = *route.state;
    if (v.transportError || !v.hasPayload) continue;
    if (st.lastCounter >= 0 && !v.discontinuityIndicator) {
      if (v.continuityCounter == st.lastCounter) continue;  // a repeated packet
      if (v.continuityCounter != ((st.lastCounter + 1) & 0x0F)) {
        st.started = false;  // a packet went missing: drop the unit in progress
        st.buffer.clear();
        st.discontinuity = true;
      }
    }
    st.lastCounter = v.continuityCounter;
    if (route.content == MEDIA_ELEMENTARY_STREAM) {
      if (v.payloadUnitStart) {
        if (st.started) EmitPes(st, route.pin);
        st.buffer.assign(v.payload, v.payload + v.payloadSize);
        st.started = true;
      } else if (st.started) {
        if (st.buffer.size() + v.payloadSize > kMaxPes) {
          st.buffer.clear();
          st.started = false;
          st.discontinuity = true;
          continue;
        }
        st.buffer.insert(st.buffer.end(), v.payload, v.payload + v.payloadSize);
      }
      if (st.started && st.buffer.size() >= 6) {
        size_t declared = (static_cast<size_t>(st.buffer[4]) << 8) | st.buffer[5];
        if (declared && st.buffer.size() >= 6 + declared) EmitPes(st, route.pin);
      }
    } else {  // MEDIA_MPEG2_PSI
      const BYTE* p = v.payload;
      size_t n = v.payloadSize;
      if (v.payloadUnitStart) {
        size_t pointer = p[0];
        if (1 + pointer > n) {
          st.buffer.clear();
          st.started = false;
          continue;
        }
        if (st.started) {
          st.buffer.insert(st.buffer.end(), p + 1, p + 1 + pointer);
          DrainSections(st, route.pin);
        }
        st.buffer.assign(p + 1 + pointer, p + n);
        st.started = true;
        DrainSections(st, route.pin);
      } else if (st.started) {
        st.buffer.insert(st.buffer.end(), p, p + n);
        DrainSections(st, route.pin);
      }
    }
  }
}

HRESULT CMpeg2Demultiplexer::EndOfStreamInput() {
  if (m_carrySize == kTsPacketSize && m_carry[0] == kTsSyncByte) ProcessPacket(m_carry);
  m_carrySize = 0;
  // The last PES packet of each stream ends with the stream, not at a next unit start.
  for (ULONG pid = 0; pid < kTsPidCount; ++pid) {
    auto& routes = m_routes[pid];
    for (size_t i = 0; i < routes.size(); ++i) {
      Route route = routes[i];
      if (route.content == MEDIA_ELEMENTARY_STREAM && route.state->started) EmitPes(*route.state, route.pin);
    }
  }
  FlushPendingSamples();
  for (auto* pin : Outputs())
    if (pin->IsConnected()) pin->DeliverEndOfStream();
  return S_OK;
}

HRESULT CMpeg2Demultiplexer::BeginFlushInput() {
  // Downstream first, which frees a streaming thread blocked there; then drop our state.
  for (auto* pin : Outputs())
    if (pin->IsConnected()) pin->DeliverBeginFlush();
  CAutoLock receive(&m_receiveLock);
  ResetStreams();
  return S_OK;
}

HRESULT CMpeg2Demultiplexer::EndFlushInput() {
  for (auto* pin : Outputs())
    if (pin->IsConnected()) pin->DeliverEndFlush();
  return S_OK;
}

HRESULT CMpeg2Demultiplexer::NewSegmentInput(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  for (auto* pin : Outputs())
    if (pin->IsConnected()) pin->DeliverNewSegment(tStart, tStop, dRate);
  return S_OK;
}
