/*
 * Presents a tuner back end as a DirectShow BDA source filter with an antenna input pin, a
 * transport stream output pin and two control nodes. The input pin's property set and the nodes
 * turn calls into reads and writes on the one BdaDeviceControl the filter holds, so they work on
 * the same state. On the streaming thread, FillBuffer reads packets from the back end and Deliver
 * hands them downstream; the control's delivery lock and generation count let both recognise
 * samples of an earlier tune. Stopping or destroying the filter interrupts the back end first,
 * since the thread may be waiting in a read.
 */
#include "platform/bda/cbdadevicefilter.h"

#include <cstring>

#include "platform/bda/bda_uuids.h"
#include "platform/com/object.h"
#include "platform/dshow/core/uuids.h"

namespace {

constexpr LONG kPacket = 188;
// 512 whole packets, 96256 bytes, so a full buffer ends on a packet boundary.
constexpr LONG kSampleBytes = kPacket * 512;
constexpr LONG kSampleCount = 16;
constexpr DWORD kReadWaitMs = 100;

enum class NodeKind { Tuner, Demodulator };

// A control node: a view of the device's tuning state; it keeps the device alive.
class CBdaControlNode : public ComObject<IBDA_FrequencyFilter, IBDA_LNBInfo, IBDA_SignalStatistics,
                                         IBDA_DigitalDemodulator, IBDA_DiseqCommand> {
 public:
  CBdaControlNode(NodeKind kind, CBdaDeviceFilter* device) : kind_(kind), owner_(device->GetOwner()), device_(device) {}

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // One class implements the interfaces of both nodes, so the base would hand out any of them;
    // those of the other kind are refused here. IBDA_SignalStatistics is in neither list and is
    // answered by both.
    const bool tunerOnly = riid == IID_IBDA_FrequencyFilter || riid == IID_IBDA_LNBInfo || riid == IID_IBDA_DiseqCommand;
    const bool demodulatorOnly = riid == IID_IBDA_DigitalDemodulator;
    if ((tunerOnly && kind_ != NodeKind::Tuner) || (demodulatorOnly && kind_ != NodeKind::Demodulator)) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::NonDelegatingQueryInterface(riid, ppv);
  }

  // IBDA_FrequencyFilter
  HRESULT put_Autotune(ULONG) override { return S_OK; }
  // Autotune is accepted but not kept, so it reads back as 0.
  HRESULT get_Autotune(ULONG* v) override { return v ? (*v = 0, S_OK) : E_POINTER; }
  HRESULT put_Frequency(ULONG v) override { return Set(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, v); }
  HRESULT get_Frequency(ULONG* v) override { return Get(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, v); }
  HRESULT put_Polarity(Polarisation v) override { return Set(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, v); }
  HRESULT get_Polarity(Polarisation* v) override { return Get(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, v); }
  HRESULT put_Range(ULONG v) override { return Set(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE, v); }
  HRESULT get_Range(ULONG* v) override { return Get(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE, v); }
  HRESULT put_Bandwidth(ULONG v) override { return Set(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, v); }
  HRESULT get_Bandwidth(ULONG* v) override { return Get(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, v); }
  HRESULT put_FrequencyMultiplier(ULONG v) override {
    return Set(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, v);
  }
  HRESULT get_FrequencyMultiplier(ULONG* v) override {
    return Get(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, v);
  }

  // IBDA_LNBInfo
  HRESULT put_LocalOscilatorFrequencyLowBand(ULONG v) override { return Set(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, v); }
  HRESULT get_LocalOscilatorFrequencyLowBand(ULONG* v) override { return Get(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, v); }
  HRESULT put_LocalOscilatorFrequencyHighBand(ULONG v) override { return Set(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, v); }
  HRESULT get_LocalOscilatorFrequencyHighBand(ULONG* v) override { return Get(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, v); }
  HRESULT put_HighLowSwitchFrequency(ULONG v) override { return Set(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, v); }
  HRESULT get_HighLowSwitchFrequency(ULONG* v) override { return Get(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, v); }

  // IBDA_SignalStatistics: the device measures; nobody sets.
  HRESULT put_SignalStrength(LONG) override { return E_ACCESSDENIED; }
  HRESULT get_SignalStrength(LONG* v) override { return Get(KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_STRENGTH, v); }
  HRESULT put_SignalQuality(LONG) override { return E_ACCESSDENIED; }
  HRESULT get_SignalQuality(LONG* v) override { return Get(KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_QUALITY, v); }
  HRESULT put_SignalPresent(BOOLEAN) override { return E_ACCESSDENIED; }
  HRESULT get_SignalPresent(BOOLEAN* v) override { return Get(KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_PRESENT, v); }
  HRESULT put_SignalLocked(BOOLEAN) override { return E_ACCESSDENIED; }
  HRESULT get_SignalLocked(BOOLEAN* v) override { return Get(KSPROPSETID_BdaSignalStats, KSPROPERTY_BDA_SIGNAL_LOCKED, v); }
  HRESULT put_SampleTime(LONG) override { return S_OK; }
  HRESULT get_SampleTime(LONG* v) override { return v ? (*v = 100, S_OK) : E_POINTER; }

  // IBDA_DigitalDemodulator
  HRESULT put_ModulationType(ModulationType* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, v); }
  HRESULT get_ModulationType(ModulationType* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, v); }
  HRESULT put_InnerFECMethod(FECMethod* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_TYPE, v); }
  HRESULT get_InnerFECMethod(FECMethod* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_TYPE, v); }
  HRESULT put_InnerFECRate(BinaryConvolutionCodeRate* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_RATE, v); }
  HRESULT get_InnerFECRate(BinaryConvolutionCodeRate* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_INNER_FEC_RATE, v); }
  HRESULT put_OuterFECMethod(FECMethod* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_OUTER_FEC_TYPE, v); }
  HRESULT get_OuterFECMethod(FECMethod* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_OUTER_FEC_TYPE, v); }
  HRESULT put_OuterFECRate(BinaryConvolutionCodeRate* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_OUTER_FEC_RATE, v); }
  HRESULT get_OuterFECRate(BinaryConvolutionCodeRate* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_OUTER_FEC_RATE, v); }
  HRESULT put_SymbolRate(ULONG* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, v); }
  HRESULT get_SymbolRate(ULONG* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, v); }
  HRESULT put_SpectralInversion(SpectralInversion* v) override { return SetFrom(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SPECTRAL_INVERSION, v); }
  HRESULT get_SpectralInversion(SpectralInversion* v) override { return Get(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SPECTRAL_INVERSION, v); }

  // IBDA_DiseqCommand
  HRESULT put_EnableDiseqCommands(BOOLEAN) override { return S_OK; }
  // Goes into the range property, which counts from 0: source 1 is passed as 0 and source 4 as 3.
  // Source 0 is passed as 0xFFFFFFFF, which Set casts to -1, the value the range has before
  // anything is set. From 5 on the source is refused and the range stays as it was.
  HRESULT put_DiseqLNBSource(ULONG source) override {
    // Sources count from 1; 0 means none.
    return source <= 4 ? Set(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE,
                             source == 0 ? ULONG(0xFFFFFFFFu) : source - 1)
                       : E_INVALIDARG;
  }
  HRESULT put_DiseqUseToneBurst(BOOLEAN use) override {
    device_->Control().SetToneBurst(use != 0);
    return S_OK;
  }
  HRESULT put_DiseqRepeats(ULONG repeats) override {
    device_->Control().SetDiseqcRepeats(repeats);
    return S_OK;
  }
  HRESULT put_DiseqSendCommand(ULONG requestId, ULONG length, BYTE* command) override {
    return device_->Control().SendDiseqc(command, length, requestId);
  }
  HRESULT get_DiseqResponse(ULONG, ULONG* length, BYTE*) override {
    if (!length) return E_POINTER;
    *length = 0;  // the pass-through sends without waiting for a reply
    return S_OK;
  }

 private:
  template <class T>
  HRESULT Set(REFGUID set, DWORD id, T value) {
    // The properties travel as LONG; an unsigned value above 0x7FFFFFFF arrives negative,
    // 0xFFFFFFFF as -1.
    return device_->Control().SetProperty(set, id, static_cast<LONG>(value));
  }
  template <class T>
  HRESULT SetFrom(REFGUID set, DWORD id, T* value) {
    if (!value) return E_POINTER;
    return Set(set, id, *value);
  }
  template <class T>
  HRESULT Get(REFGUID set, DWORD id, T* value) {
    if (!value) return E_POINTER;
    // Read into a LONG of its own because T may be narrower (BOOLEAN is one byte), and copied only
    // on success, so a failed call leaves the caller's value alone.
    LONG raw = 0;
    HRESULT hr = device_->Control().GetProperty(set, id, &raw);
    if (SUCCEEDED(hr)) *value = static_cast<T>(raw);
    return hr;
  }

  NodeKind kind_;
  ComPtr<IUnknown> owner_;
  // A plain pointer: the reference in owner_, taken on the device's controlling IUnknown, is what
  // keeps it valid while the node lives.
  CBdaDeviceFilter* device_;
};

bool OneOf(const std::vector<DeliverySystem>& systems, std::initializer_list<DeliverySystem> wanted) {
  for (DeliverySystem s : systems)
    for (DeliverySystem w : wanted)
      if (s == w) return true;
  return false;
}

}  // namespace

CBdaInputPin::CBdaInputPin(CBdaDeviceFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("CBdaInputPin", filter, lock, phr, u"Input0"), device_(filter) {}

HRESULT CBdaInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBdaInputPin::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != KSDATAFORMAT_TYPE_BDA_ANTENNA) return S_FALSE;
  // The subtype names the network type. SupportsNetworkType says no with S_FALSE, which SUCCEEDED
  // would take for yes, so the result is compared with S_OK.
  return device_->SupportsNetworkType(*pmt->Subtype()) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBdaInputPin::Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength) {
  if (!data) return E_POINTER;
  // A larger buffer is accepted and its first 4 bytes are the value. They are copied with memcpy
  // because the caller's buffer need not be aligned for a LONG.
  if (dataLength < sizeof(LONG)) return E_INVALIDARG;
  LONG value = 0;
  std::memcpy(&value, data, sizeof value);
  return device_->Control().SetProperty(set, id, value);
}

HRESULT CBdaInputPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  if (!data || !returned) return E_POINTER;
  if (dataLength < sizeof(LONG)) return E_INVALIDARG;
  LONG value = 0;
  // On failure neither the buffer nor the returned length is touched; on success the length is 4
  // however large the buffer is.
  HRESULT hr = device_->Control().GetProperty(set, id, &value);
  if (FAILED(hr)) return hr;
  std::memcpy(data, &value, sizeof value);
  *returned = sizeof value;
  return S_OK;
}

HRESULT CBdaInputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return device_->Control().QuerySupported(set, id, support);
}

CBdaTransportStream::CBdaTransportStream(HRESULT* phr, CBdaDeviceFilter* filter)
    : CSourceStream("CBdaTransportStream", phr, filter, u"MPEG2 Transport"), device_(filter) {}

HRESULT CBdaTransportStream::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  // Position 0 offers the BDA transport subtype and 1 the plain MPEG-2 one. CheckMediaType accepts
  // the same two, so a type added here has to be added there.
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  mediaType->InitMediaType();
  mediaType->SetType(&MEDIATYPE_Stream);
  mediaType->SetSubtype(position == 0 ? &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT : &MEDIASUBTYPE_MPEG2_TRANSPORT);
  mediaType->SetSampleSize(kPacket);
  return S_OK;
}

HRESULT CBdaTransportStream::CheckMediaType(const CMediaType* mediaType) {
  if (*mediaType->Type() != MEDIATYPE_Stream) return E_FAIL;
  const GUID& subtype = *mediaType->Subtype();
  return subtype == KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT || subtype == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK : E_FAIL;
}

HRESULT CBdaTransportStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  ALLOCATOR_PROPERTIES want = *properties;
  // A receiver's larger wishes are kept and smaller ones raised: asked for 4 buffers of 188000
  // bytes, it requests 16 of 188000.
  want.cbBuffer = std::max(want.cbBuffer, kSampleBytes);
  want.cBuffers = std::max(want.cBuffers, kSampleCount);
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than was asked. One packet is enough, because FillBuffer takes
  // the room from the sample itself.
  return actual.cbBuffer >= kPacket ? S_OK : E_FAIL;
}

HRESULT CBdaTransportStream::FillBuffer(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const size_t room = static_cast<size_t>(sample->GetSize());
  TunerBackend& backend = device_->Control().Backend();
  for (;;) {
    // Taken before the read: what a read returns comes from this tune or a later one. Taken
    // under the delivery lock, which a tune holds until it has counted itself: a read that
    // follows a tune's change of stream also carries its count (a read the change interrupted
    // returns nothing, and the next one comes here again).
    {
      std::lock_guard<std::timed_mutex> tuning(device_->Control().DeliveryLock());
      readGeneration_ = device_->Control().Generation();
    }
    // The lock has been released by now, so a tune does not have to sit out the wait of a read.
    size_t got = backend.Read(data, room, kReadWaitMs);
    if (got > 0) {
      sample->SetActualDataLength(static_cast<LONG>(got));
      return S_OK;
    }
    // No lock, or stopping: nothing to send until the next tune or the end.
    if (CheckRequest(nullptr)) return S_FALSE;
  }
}

HRESULT CBdaTransportStream::Deliver(IMediaSample* sample) {
  BdaDeviceControl& control = device_->Control();
  // A tune waits for this delivery; one that came after the read leaves the sample behind.
  std::lock_guard<std::timed_mutex> delivering(control.DeliveryLock());
  // A sample read at generation 3 is dropped once a tune has made it 4. The answer is still S_OK,
  // since the streaming loop ends on anything else.
  if (readGeneration_ != control.Generation()) return S_OK;
  // The first sample delivered of a new generation is marked, as its data does not continue what
  // went before. The number is recorded only here, so dropped samples do not use up the mark.
  if (readGeneration_ != deliveredGeneration_) {
    sample->SetDiscontinuity(TRUE);
    deliveredGeneration_ = readGeneration_;
  }
  return CSourceStream::Deliver(sample);
}

// A flush makes the receivers discard their queues; ending it at once lets samples of the new
// stream through. With the pin unconnected or the filter stopped there is nothing to flush.
void CBdaTransportStream::DropWhatReceiversHold() {
  if (!IsConnected() || IsStopped()) return;
  DeliverBeginFlush();
  DeliverEndFlush();
}

HRESULT CBdaTransportStream::Inactive() {
  TunerBackend& backend = device_->Control().Backend();
  backend.Interrupt();  // a read waiting for the stream returns now
  // The base waits for the streaming thread to end, so Resume may come only after it: earlier, the
  // thread could settle into another read. Resuming leaves the back end readable for the next run.
  HRESULT hr = CSourceStream::Inactive();
  backend.Resume();
  return hr;
}

CBdaDeviceFilter::CBdaDeviceFilter(const std::u16string& name, std::vector<DeliverySystem> systems,
                                   std::unique_ptr<TunerBackend> backend, HRESULT* phr)
    : CSource("CBdaDeviceFilter", nullptr, CLSID_CorvexaBdaDevice, phr),
      name_(name),
      control_(std::move(backend), std::move(systems)) {
  // Both pins report into hr. *phr is written only on failure, so an error the base put there is
  // not replaced by success.
  HRESULT hr = S_OK;
  input_ = std::make_unique<CBdaInputPin>(this, &m_cStateLock, &hr);
  auto* stream = new CBdaTransportStream(&hr, this);  // the filter owns its streams
  // Captures the bare stream pointer, so the destructor clears the callback before it deletes the
  // stream.
  control_.SetStreamChanged([stream] { stream->DropWhatReceiversHold(); });
  if (phr && FAILED(hr)) *phr = hr;
}

CBdaDeviceFilter::~CBdaDeviceFilter() {
  // The streaming thread reads from the back end, which goes with this object's members: end the
  // thread before they do (the base would only do it afterwards).
  control_.Backend().Interrupt();
  control_.SetStreamChanged(nullptr);
  // Deleting a stream takes it off m_paStreams, so the loop runs over a copy.
  std::vector<CSourceStream*> streams = m_paStreams;
  for (CSourceStream* stream : streams) delete stream;
}

HRESULT CBdaDeviceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBDA_Topology) return GetInterface(static_cast<IBDA_Topology*>(this), ppv);
  if (riid == IID_IBdaTunerDevice) return GetInterface(static_cast<IBdaTunerDevice*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// The index is also the pin id GetControlNode expects: 0 the antenna input, 1 the transport
// output.
CBasePin* CBdaDeviceFilter::GetPin(int n) {
  if (n == 0) return input_.get();
  if (n == 1) return m_paStreams.empty() ? nullptr : m_paStreams.front();
  return nullptr;
}

HRESULT CBdaDeviceFilter::GetNodeTypes(ULONG* count, ULONG maxCount, ULONG* types) {
  if (!count) return E_POINTER;
  *count = 2;
  // The count is 2 whatever maxCount is, so a caller can pass null types to learn the size first;
  // with maxCount 1 one entry is written. Both nodes have type 0 and are told apart by the pin
  // pair in GetControlNode.
  for (ULONG i = 0; types && i < maxCount && i < 2; ++i) types[i] = 0;
  return S_OK;
}

HRESULT CBdaDeviceFilter::GetControlNode(ULONG inputPinId, ULONG outputPinId, ULONG nodeType, IUnknown** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (nodeType != 0) return E_INVALIDARG;
  NodeKind kind;
  // The order of the pins chooses the node: (0, 1) is the tuner, (1, 0) the demodulator, and other
  // pairs are refused.
  if (inputPinId == 0 && outputPinId == 1)
    kind = NodeKind::Tuner;
  else if (inputPinId == 1 && outputPinId == 0)
    kind = NodeKind::Demodulator;
  else
    return E_INVALIDARG;
  // Each call makes a new node, but the tuning state lives in the filter's control, so two nodes
  // of one kind show the same values. QueryInterface gives the caller its own reference.
  auto made = MakeComObject<CBdaControlNode>(kind, this);
  return made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(node));
}

HRESULT CBdaDeviceFilter::SupportsNetworkType(REFGUID networkType) {
  using D = DeliverySystem;
  const auto& systems = control_.Systems();
  bool yes = false;
  // The general provider is accepted whatever the device receives; the others need a matching
  // system. A device with Dtmb alone says S_OK to the DVB-T and DMB-TH types and S_FALSE to DVB-S,
  // as it does to an unknown type.
  if (networkType == CLSID_NetworkProvider)
    yes = true;
  else if (networkType == CLSID_DVBTNetworkProvider)
    yes = OneOf(systems, {D::DvbT, D::DvbT2, D::Dtmb});
  else if (networkType == CLSID_DVBSNetworkProvider)
    yes = OneOf(systems, {D::DvbS, D::DvbS2});
  else if (networkType == CLSID_DVBCNetworkProvider)
    yes = OneOf(systems, {D::DvbC});
  else if (networkType == CLSID_ATSCNetworkProvider)
    yes = OneOf(systems, {D::Atsc, D::AtscQam});
  else if (networkType == NETWORK_TYPE_CorvexaDMBTH)
    yes = OneOf(systems, {D::Dtmb});
  return yes ? S_OK : S_FALSE;
}

HRESULT CBdaDeviceFilter::get_SignalStrength(LONG* strength) {
  if (!strength) return E_POINTER;
  // No signal is a result, not an error: the call succeeds and the strength is -1.
  SignalStatus status = control_.Status();
  *strength = status.present ? status.strength : -1;
  return S_OK;
}

ComPtr<IBaseFilter> CreateBdaDeviceFilter(const std::u16string& name, std::vector<DeliverySystem> systems,
                                          std::unique_ptr<TunerBackend> backend) {
  HRESULT hr = S_OK;
  auto* filter = new CBdaDeviceFilter(name, std::move(systems), std::move(backend), &hr);
  // This reference keeps the filter alive through the query. If construction failed, no interface
  // is asked for, so the release below destroys the filter and the caller gets an empty pointer.
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}
