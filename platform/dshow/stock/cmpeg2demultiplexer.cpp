#include "platform/dshow/stock/cmpeg2demultiplexer.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/stock/cmpeg2demuxinputpin.h"
#include "platform/dshow/stock/cmpeg2demuxoutputpin.h"
#include "platform/win32/clock.h"

namespace {

// 90 kHz to 100 ns.
REFERENCE_TIME PtsToReferenceTime(LONGLONG pts) { return pts * 1000 / 9; }

// Reordered pictures and sound a little apart from them stay within this of the last time.
constexpr REFERENCE_TIME kLineJump = 100000000;  // 10 s
constexpr REFERENCE_TIME kLineStep = 400000;      // 40 ms
// The 33-bit 90 kHz stamps wrap every 26.5 hours: a wrap is left as it is (the renderers and
// writers carry times across it), only a real jump moves the line.
constexpr REFERENCE_TIME kStampWrap = (REFERENCE_TIME{1} << 33) * 1000 / 9;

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
  std::lock_guard<std::mutex> guard(m_outputsLock);
  return 1 + static_cast<int>(m_outputs.size());
}

CBasePin* CMpeg2Demultiplexer::GetPin(int n) {
  if (n == 0) return m_input.get();
  std::lock_guard<std::mutex> guard(m_outputsLock);
  if (n < 1 || n > static_cast<int>(m_outputs.size())) return nullptr;
  return m_outputs[n - 1];
}

CMpeg2DemuxOutputPin* CMpeg2Demultiplexer::FindOutput(LPCWSTR name) {
  std::lock_guard<std::mutex> guard(m_outputsLock);
  for (auto* pin : m_outputs)
    if (pin->Name() == name) return pin;
  return nullptr;
}

HRESULT CMpeg2Demultiplexer::CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) {
  if (!pMediaType || !pszPinName || !ppIPin) return E_POINTER;
  *ppIPin = nullptr;
  // A receiver may add pins while a sample is delivered, with the receive lock held: the pin
  // list has its own lock, so the streaming thread never waits for the filter lock, which
  // Stop holds while it waits for the receive lock.
  if (!*pszPinName || m_input->Name() == pszPinName) return E_INVALIDARG;
  HRESULT hr = S_OK;
  auto pin = std::make_unique<CMpeg2DemuxOutputPin>(this, &m_filterLock, &hr, pszPinName, *pMediaType);
  if (FAILED(hr)) return hr;
  CMpeg2DemuxOutputPin* raw = pin.get();
  {
    std::lock_guard<std::mutex> guard(m_outputsLock);
    for (auto* existing : m_outputs)
      if (existing->Name() == pszPinName) return E_INVALIDARG;
    m_outputs.push_back(raw);
    m_owned.push_back(std::move(pin));
  }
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
  for (auto& routes : m_streamRoutes)
    if (!routes.empty())
      routes.erase(
          std::remove_if(routes.begin(), routes.end(), [&](const StreamRoute& r) { return r.pin == pin; }),
          routes.end());
}

HRESULT CMpeg2Demultiplexer::MapStreamId(CMpeg2DemuxOutputPin* pin, ULONG streamId, DWORD content,
                                         ULONG substreamFilter, int32_t dataOffset) {
  if (streamId >= m_streamRoutes.size() || content != MPEG2_PROGRAM_ELEMENTARY_STREAM || dataOffset < 0)
    return E_INVALIDARG;
  if (substreamFilter == SUBSTREAM_FILTER_VAL_NONE) substreamFilter = 0;
  if (substreamFilter > 0xFF) return E_INVALIDARG;
  CAutoLock receive(&m_receiveLock);
  auto& routes = m_streamRoutes[streamId];
  for (auto& r : routes) {
    if (r.pin == pin) {
      r = {pin, substreamFilter, dataOffset};
      return S_OK;
    }
  }
  routes.push_back({pin, substreamFilter, dataOffset});
  return S_OK;
}

HRESULT CMpeg2Demultiplexer::UnmapStreamId(CMpeg2DemuxOutputPin* pin, ULONG streamId) {
  if (streamId >= m_streamRoutes.size()) return E_INVALIDARG;
  CAutoLock receive(&m_receiveLock);
  auto& routes = m_streamRoutes[streamId];
  auto it = std::find_if(routes.begin(), routes.end(), [&](const StreamRoute& r) { return r.pin == pin; });
  if (it == routes.end()) return E_INVALIDARG;
  routes.erase(it);
  return S_OK;
}

std::vector<STREAM_ID_MAP> CMpeg2Demultiplexer::StreamIdMapOf(CMpeg2DemuxOutputPin* pin) {
  CAutoLock receive(&m_receiveLock);
  std::vector<STREAM_ID_MAP> maps;
  for (ULONG id = 0; id < m_streamRoutes.size(); ++id)
    for (const auto& r : m_streamRoutes[id])
      if (r.pin == pin)
        maps.push_back({id, MPEG2_PROGRAM_ELEMENTARY_STREAM, r.substreamFilter ? r.substreamFilter : SUBSTREAM_FILTER_VAL_NONE,
                        r.dataOffset});
  return maps;
}

HRESULT CMpeg2Demultiplexer::MapPid(CMpeg2DemuxOutputPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content) {
  if (pid >= kTsPidCount) return E_INVALIDARG;
  if (content < MEDIA_TRANSPORT_PACKET || content > MEDIA_TRANSPORT_PAYLOAD) return E_INVALIDARG;
  CAutoLock receive(&m_receiveLock);
  auto& routes = m_routes[pid];
  for (auto& r : routes) {
    if (r.pin == pin) {
      r.content = content;
      bool assembled = content == MEDIA_ELEMENTARY_STREAM || content == MEDIA_MPEG2_PSI;
      r.state = assembled ? pin->StateFor(pid) : nullptr;
      return S_OK;
    }
  }
  bool assembled = content == MEDIA_ELEMENTARY_STREAM || content == MEDIA_MPEG2_PSI;
  routes.push_back({pin, content, assembled ? pin->StateFor(pid) : nullptr});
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
  m_reader.Reset();
  m_psReader.Reset();
  m_inputDiscontinuity = true;
  // After a stop or a flush the stream's own times come through again.
  m_lineSet = false;
  m_lineOffset = 0;
}

REFERENCE_TIME CMpeg2Demultiplexer::TimeOnLine(CMpeg2DemuxOutputPin* pin, REFERENCE_TIME raw) {
  REFERENCE_TIME time = raw + m_lineOffset;
  // Pictures and sound set the line; other streams (subtitles, teletext) only follow it, so a
  // stray stamp of theirs cannot move the picture's and sound's times.
  const GUID& major = *pin->CurrentMediaType().Type();
  if (major != MEDIATYPE_Video && major != MEDIATYPE_Audio) return time;
  if (m_lineSet) {
    REFERENCE_TIME apart = (time - m_lineLast) % kStampWrap;
    if (apart >= kStampWrap / 2) apart -= kStampWrap;
    if (apart < -kStampWrap / 2) apart += kStampWrap;
    if (apart > kLineJump || apart < -kLineJump) {
      // On from the last time by as long as has passed since it went out (the new service's
      // first samples are no later for the renderers than the old one's last), and by a frame
      // at least, so that no writer sees a time repeated.
      const REFERENCE_TIME passed = static_cast<REFERENCE_TIME>(ClockTickMs() - m_lineLastTick) * 10000;
      const REFERENCE_TIME next = m_lineLast + std::max(kLineStep, passed);
      m_lineOffset += next - time;
      time = next;
    }
  }
  m_lineSet = true;
  m_lineLast = time;
  m_lineLastTick = ClockTickMs();
  return time;
}

HRESULT CMpeg2Demultiplexer::Pause() {
  CAutoLock lock(&m_filterLock);
  if (IsStopped()) {
    CAutoLock receive(&m_receiveLock);
    ResetStreams();
    m_packetCounts.fill(0);
    m_reader.ClearSkippedBytes();
    m_psReader.ClearSkippedBytes();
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

HRESULT CMpeg2Demultiplexer::ProcessInput(const BYTE* data, size_t size, bool discontinuity) {
  // No delivery is under way here: states unmapped during the last buffer can go.
  auto outputs = Outputs();
  for (auto* pin : outputs) pin->FreeRetiredStates();
  if (m_programStream) {
    if (discontinuity) m_psReader.Reset();
    m_psReader.Push(data, size, [this](const PsPesPacket& pes) { ProcessProgramPes(pes); });
    return S_OK;
  }
  if (discontinuity) {
    // The input jumped: whatever was half assembled belongs to another place in the stream.
    m_reader.Reset();
    for (auto* pin : outputs) pin->ResetStates();
    m_inputDiscontinuity = true;
  }
  m_reader.Push(data, size, [this](const BYTE* packet) { ProcessPacket(packet); });
  FlushPendingSamples();
  m_inputDiscontinuity = false;
  return S_OK;
}

void CMpeg2Demultiplexer::DeliverSections(DemuxStreamState& st, CMpeg2DemuxOutputPin* pin, ULONG pid) {
  unsigned generation = st.generation;
  while (TsSection section = st.sections.Next()) {
    pin->DeliverUnit(section.data, section.size, nullptr, section.discontinuity, static_cast<LONG>(pid));
    // The receiver remapped or unmapped this PID: the state has started over.
    if (st.generation != generation) return;
  }
}

void CMpeg2Demultiplexer::DeliverPes(DemuxStreamState& st, CMpeg2DemuxOutputPin* pin) {
  unsigned generation = st.generation;
  while (TsPesPacket pes = st.pes.Next()) {
    if (pes.payloadSize() == 0) continue;
    REFERENCE_TIME time = pes.hasPts ? TimeOnLine(pin, PtsToReferenceTime(pes.pts)) : 0;
    pin->DeliverUnit(pes.payload(), pes.payloadSize(), pes.hasPts ? &time : nullptr, pes.discontinuity);
    if (st.generation != generation) return;
  }
}

void CMpeg2Demultiplexer::ProcessProgramPes(const PsPesPacket& pes) {
  const auto& routes = m_streamRoutes[pes.streamId];
  if (routes.empty()) return;
  REFERENCE_TIME time = pes.hasPts ? PtsToReferenceTime(pes.pts) : 0;
  // By index with the fields read first, as for packets: a receiver may change the map.
  for (size_t i = 0; i < routes.size(); ++i) {
    CMpeg2DemuxOutputPin* pin = routes[i].pin;
    ULONG filter = routes[i].substreamFilter;
    size_t offset = static_cast<size_t>(routes[i].dataOffset);
    const BYTE* payload = pes.payload();
    size_t size = pes.payloadSize();
    if (filter != 0 && (size == 0 || payload[0] != filter)) continue;
    if (offset >= size) continue;
    pin->DeliverUnit(payload + offset, size - offset, pes.hasPts ? &time : nullptr, pes.discontinuity);
  }
}

void CMpeg2Demultiplexer::ProcessPacket(const BYTE* packet) {
  TsPacketView v = ReadTsPacket(packet);
  ++m_packetCounts[v.pid];
  auto& routes = m_routes[v.pid];
  // By index, with the route's fields read first: a delivery may call back to map or unmap
  // PIDs, which changes this list. Nothing is copied or counted per packet.
  for (size_t i = 0; i < routes.size(); ++i) {
    CMpeg2DemuxOutputPin* pin = routes[i].pin;
    DemuxStreamState* state = routes[i].state;
    switch (routes[i].content) {
      case MEDIA_TRANSPORT_PACKET:
        pin->AppendBytes(packet, kTsPacketSize, m_inputDiscontinuity);
        break;
      case MEDIA_TRANSPORT_PAYLOAD:
        if (v.hasPayload) pin->AppendBytes(v.payload, v.payloadSize, m_inputDiscontinuity);
        break;
      case MEDIA_ELEMENTARY_STREAM:
        // A PES ending in a padded packet goes on at once (DeliverUnit's later pieces carry
        // no time either, as a continuation does not).
        state->pes.Push(v, TsPacketStuffed(packet));
        DeliverPes(*state, pin);
        break;
      default:  // MEDIA_MPEG2_PSI
        state->sections.Push(v);
        DeliverSections(*state, pin, v.pid);
        break;
    }
  }
}

HRESULT CMpeg2Demultiplexer::EndOfStreamInput() {
  if (m_programStream) {
    // A program stream's packets carry their length: what is held at the end is cut short.
    m_psReader.Reset();
    for (auto* pin : Outputs())
      if (pin->IsConnected()) pin->DeliverEndOfStream();
    return S_OK;
  }
  m_reader.Finish([this](const BYTE* packet) { ProcessPacket(packet); });
  // The last PES packet of each stream ends with the stream, not at a next unit start.
  for (ULONG pid = 0; pid < kTsPidCount; ++pid) {
    auto& routes = m_routes[pid];
    for (size_t i = 0; i < routes.size(); ++i) {
      if (routes[i].content != MEDIA_ELEMENTARY_STREAM || !routes[i].state->pes.Collecting()) continue;
      CMpeg2DemuxOutputPin* pin = routes[i].pin;
      DemuxStreamState* state = routes[i].state;
      state->pes.Finish();
      DeliverPes(*state, pin);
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
