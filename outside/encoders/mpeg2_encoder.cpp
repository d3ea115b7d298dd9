/*
 * Presents a video encoder, an audio encoder and a multiplexer as one filter. A sample received on
 * the video or audio input is delivered through a relay pin to its inner encoder, goes on to the
 * multiplexer, and comes back on a collecting pin that hands it to the output. Captions skip that
 * chain and go straight to the video encoder. The inner connections are completed when the second
 * of the two inputs connects, so both must be connected before the output has a type to offer.
 */
#include "outside/encoders/mpeg2_encoder.h"

#include <new>

#include "outside/encoders/mpeg_audio_encoder.h"
#include "outside/encoders/mpeg_multiplexer.h"
#include "outside/encoders/mpeg_video_encoder.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/codes.h"

namespace {

// Hands what arrives on an outer input to an inner filter's input.
class FeedPin final : public CBaseOutputPin {
 public:
  FeedPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr) : CBaseOutputPin("Feed", filter, lock, phr, u"Feed") {}
  // Any type will do here, because the outer input has already asked the inner encoder's pin
  // whether it accepts it.
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  // Nothing is offered, as the connection is made with the outer input's own type passed in
  // explicitly.
  HRESULT GetMediaType(int, CMediaType*) override { return VFW_S_NO_MORE_ITEMS; }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    // Samples pass through from upstream; this allocator only satisfies the connection.
    ALLOCATOR_PROPERTIES want = *props, actual{};
    // A request of 0 buffers of 0 bytes becomes 1 buffer of 1 byte; larger requests stay as they
    // are.
    if (want.cBuffers < 1) want.cBuffers = 1;
    if (want.cbBuffer < 1) want.cbBuffer = 1;
    return alloc->SetProperties(&want, &actual);
  }
};

// Owns the inner relay pins, so the references the inner connections hold fall on it and not on
// the encoder itself, which would then never be released. Its state follows the encoder's.
class RelayOwner final : public CBaseFilter {
 public:
  explicit RelayOwner(CCritSec* lock) : CBaseFilter("Relay", nullptr, lock, GUID_NULL) {}
  // The relay pins are not listed, so pausing or stopping this filter does not reach them; the
  // encoder calls Active and Inactive on them itself.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
};

}  // namespace

// The parts behind the encoder's outer pins. Members are destroyed in reverse order of
// declaration, so the pins go first, then the inner filters, and the relay last.
struct CMpeg2Encoder::Inner {
  class OuterInput;
  class OuterOutput;
  class Collect;
  class CaptionInput;

  CMpeg2Encoder* owner;
  // Not a reference of its own: it is valid as long as the video pointer below holds the filter.
  CMpegVideoEncoder* videoEncoder = nullptr;  // the inner video filter, which carries the captions
  ComPtr<IBaseFilter> relay;  // before the pins it owns, so it outlives them
  ComPtr<IBaseFilter> video, audio, mux;
  // Index 0 is video and 1 is audio, here and in the outer inputs.
  std::unique_ptr<FeedPin> feeds[2];
  std::unique_ptr<CBaseInputPin> collect;
  std::unique_ptr<CBaseInputPin> inputs[2];
  std::unique_ptr<CBaseOutputPin> output;
  std::unique_ptr<CBaseInputPin> captions;

  // Finds the index-th pin of one direction, counting from 0, or null. The filter must derive from
  // CBaseFilter, and the pin comes back without an added reference, so callers must not release
  // it.
  static IPin* PinOfFilter(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
    auto* base = static_cast<CBaseFilter*>(filter);
    int seen = 0;
    for (int i = 0; i < base->GetPinCount(); ++i) {
      CBasePin* pin = base->GetPin(i);
      PIN_DIRECTION d;
      // The count goes up only for pins of the wanted direction, as it stands last in the
      // condition. With pins in, out, in and index 1 for inputs, the first makes it 1, the second
      // is passed over and the third is returned.
      if (pin && SUCCEEDED(pin->QueryDirection(&d)) && d == direction && seen++ == index) return pin;
    }
    return nullptr;
  }

  // Once both inputs are fed: encoders into the multiplexer, its output to the collector.
  HRESULT WireInside() {
    // The first input to connect ends here with success; the second one does the wiring.
    if (!feeds[0]->IsConnected() || !feeds[1]->IsConnected()) return S_OK;
    HRESULT hr;
    for (int i = 0; i < 2; ++i) {
      IPin* from = PinOfFilter(i == 0 ? video.Get() : audio.Get(), PINDIR_OUTPUT, 0);
      IPin* to = PinOfFilter(mux.Get(), PINDIR_INPUT, i);
      if (!from || !to) return E_FAIL;
      IPin* already = nullptr;
      // ConnectedTo adds a reference to the peer, which is given back at once. A pair joined by an
      // earlier call is kept, so this can run again after an input reconnects.
      if (SUCCEEDED(from->ConnectedTo(&already))) {
        already->Release();
        continue;
      }
      if (FAILED(hr = from->Connect(to, nullptr))) return hr;
    }
    IPin* muxOut = PinOfFilter(mux.Get(), PINDIR_OUTPUT, 0);
    if (!muxOut) return E_FAIL;
    if (collect->IsConnected()) return S_OK;
    return muxOut->Connect(collect.get(), nullptr);
  }
};

class CMpeg2Encoder::Inner::OuterInput final : public CBaseInputPin {
 public:
  OuterInput(Inner* inner, int index, CCritSec* lock, HRESULT* phr)
      : CBaseInputPin("MPEG-2 Encoder input", inner->owner, lock, phr, index == 0 ? u"Video" : u"Audio"),
        m_inner(inner),
        m_index(index) {}
  // Looked up on each call; it is the first input pin of the inner encoder that this input feeds.
  IPin* Target() { return Inner::PinOfFilter(m_index == 0 ? m_inner->video.Get() : m_inner->audio.Get(), PINDIR_INPUT, 0); }
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    IPin* target = Target();
    return target && target->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Carries the agreed type on to the inner encoder. If the feed or the inner wiring fails, the
  // error is returned, so the outer connection fails with it.
  HRESULT CompleteConnect(IPin* pReceivePin) override {
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) return hr;
    FeedPin* feed = m_inner->feeds[m_index].get();
    // This class does not drop the feed when the outer pin disconnects, so one from an earlier
    // connection may still stand and would block the new one.
    if (feed->IsConnected()) feed->Disconnect();
    if (FAILED(hr = feed->Connect(Target(), &m_mt))) return hr;
    return m_inner->WireInside();
  }
  HRESULT Receive(IMediaSample* pSample) override {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Anything but S_OK, S_FALSE included, means the sample is not to be processed, so it goes no
    // further.
    if (hr != S_OK) return hr;
    return m_inner->feeds[m_index]->Deliver(pSample);
  }
  HRESULT EndOfStream() override { return m_inner->feeds[m_index]->DeliverEndOfStream(); }
  HRESULT BeginFlush() override {
    // The base call comes first, so this pin already refuses samples when the flush reaches the
    // inner chain.
    CBaseInputPin::BeginFlush();
    return m_inner->feeds[m_index]->DeliverBeginFlush();
  }
  HRESULT EndFlush() override {
    CBaseInputPin::EndFlush();
    return m_inner->feeds[m_index]->DeliverEndFlush();
  }

 private:
  Inner* m_inner;
  int m_index;
};

class CMpeg2Encoder::Inner::OuterOutput final : public CBaseOutputPin {
 public:
  OuterOutput(Inner* inner, CCritSec* lock, HRESULT* phr)
      : CBaseOutputPin("MPEG-2 Encoder output", inner->owner, lock, phr, u"Output"), m_inner(inner) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // There is no type to compare with until the inner chain is wired, which takes both inputs.
    if (!m_inner->collect->IsConnected()) return VFW_E_NOT_CONNECTED;
    if (*pmt->Type() != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
    // A downstream pin offering a transport stream first must not get the program stream
    // labelled as one.
    const GUID ours = *m_inner->collect->CurrentMediaType().Subtype();
    // GUID_NULL stands for a subtype left open, which the multiplexer's own satisfies.
    return *pmt->Subtype() == ours || *pmt->Subtype() == GUID_NULL ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    if (!m_inner->collect->IsConnected()) return E_UNEXPECTED;
    *pMediaType = m_inner->collect->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props, actual{};
    if (want.cBuffers < 1) want.cBuffers = 1;
    // Raises small buffers only: a request for 4 of 2048 bytes becomes 4 of 2324, while 4 of 4096
    // stays.
    if (want.cbBuffer < 2324) want.cbBuffer = 2324;
    return alloc->SetProperties(&want, &actual);
  }

 private:
  Inner* m_inner;
};

// Takes the multiplexer's packs and hands them out of the filter.
class CMpeg2Encoder::Inner::Collect final : public CBaseInputPin {
 public:
  Collect(Inner* inner, CCritSec* lock, HRESULT* phr)
      : CBaseInputPin("Collect", static_cast<RelayOwner*>(inner->relay.Get()), lock, phr, u"Collect"),
        m_inner(inner) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return *pmt->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT Receive(IMediaSample* pSample) override {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    // With no output connected the data is dropped and success returned, so the multiplexer does
    // not see an error.
    return m_inner->output->IsConnected() ? m_inner->output->Deliver(pSample) : S_OK;
  }
  HRESULT EndOfStream() override { return m_inner->output->DeliverEndOfStream(); }
  HRESULT BeginFlush() override {
    CBaseInputPin::BeginFlush();
    return m_inner->output->DeliverBeginFlush();
  }
  HRESULT EndFlush() override {
    CBaseInputPin::EndFlush();
    return m_inner->output->DeliverEndFlush();
  }

 private:
  Inner* m_inner;
};

// The third input: line-21 byte pairs of field 1, which the pictures carry as A/53 caption data.
class CMpeg2Encoder::Inner::CaptionInput final : public CBaseInputPin {
 public:
  CaptionInput(Inner* inner, CCritSec* lock, HRESULT* phr)
      : CBaseInputPin("MPEG-2 Encoder captions", inner->owner, lock, phr, u"Captions"), m_inner(inner) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return *pmt->Type() == MEDIATYPE_AUXLine21Data && *pmt->Subtype() == MEDIASUBTYPE_Line21_BytePair
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT Receive(IMediaSample* pSample) override {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    BYTE* data = nullptr;
    REFERENCE_TIME start = 0, stop = 0;
    // Pairs are handed over by start time, so a sample without a time or a readable buffer is
    // skipped. S_OK keeps the caption source sending.
    if (FAILED(pSample->GetPointer(&data)) || FAILED(pSample->GetTime(&start, &stop))) return S_OK;
    m_inner->videoEncoder->AddCaptionPairs(start, data, pSample->GetActualDataLength());
    return S_OK;
  }

 private:
  Inner* m_inner;
};

CUnknown* CMpeg2Encoder::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CMpeg2Encoder(pUnkOuter, phr);
  // A failure inside the constructor arrives through phr with a non-null filter, so callers must
  // check both.
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CMpeg2Encoder::CMpeg2Encoder(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CMpeg2Encoder", pUnkOuter, &m_filterLock, CLSID_CorvexaMpeg2Encoder),
      m_inner(std::make_unique<Inner>()) {
  HRESULT hr = S_OK;
  Inner& in = *m_inner;
  // The owner and the relay are set before any pin is made, since the pin constructors read them.
  in.owner = this;
  in.relay = static_cast<IBaseFilter*>(new RelayOwner(&m_filterLock));
  auto* relay = static_cast<RelayOwner*>(in.relay.Get());
  // Kept with its concrete type as well, because AddCaptionPairs is called on it directly.
  in.videoEncoder = new CMpegVideoEncoder(nullptr, &hr);
  in.video = static_cast<IBaseFilter*>(in.videoEncoder);
  in.audio = static_cast<IBaseFilter*>(new CMpegAudioEncoder(nullptr, &hr));
  in.mux = static_cast<IBaseFilter*>(new CMpegMultiplexer(nullptr, &hr));
  for (int i = 0; i < 2; ++i) {
    in.feeds[i] = std::make_unique<FeedPin>(relay, &m_filterLock, &hr);
    in.inputs[i] = std::make_unique<Inner::OuterInput>(&in, i, &m_filterLock, &hr);
  }
  in.collect = std::make_unique<Inner::Collect>(&in, &m_filterLock, &hr);
  in.output = std::make_unique<Inner::OuterOutput>(&in, &m_filterLock, &hr);
  in.captions = std::make_unique<Inner::CaptionInput>(&in, &m_filterLock, &hr);
  if (FAILED(hr) && phr) *phr = hr;
}

CMpeg2Encoder::~CMpeg2Encoder() {
  // The inner connections go before the pins and filters they join.
  Inner& in = *m_inner;
  for (int i = 0; i < 2; ++i)
    if (in.feeds[i]->IsConnected()) in.feeds[i]->Disconnect();
  // Disconnect releases only the end it is called on, so the inner filters' pins are undone too,
  // and not just the feeds and the collector.
  for (IBaseFilter* f : {in.video.Get(), in.audio.Get(), in.mux.Get()}) {
    auto* base = static_cast<CBaseFilter*>(f);
    for (int i = 0; i < base->GetPinCount(); ++i)
      if (CBasePin* pin = base->GetPin(i); pin && pin->IsConnected()) pin->Disconnect();
  }
  if (in.collect->IsConnected()) in.collect->Disconnect();
}

HRESULT CMpeg2Encoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IDTVCCDecoder) return GetInterface(static_cast<IMakerProperties*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMpeg2Encoder::SetProperty(LONG number, LONG* value) {
  if (!value) return E_POINTER;
  CAutoLock hold(&m_filterLock);
  // Any number is accepted and a later value replaces an earlier one.
  m_properties[number] = *value;
  return S_OK;
}

HRESULT CMpeg2Encoder::GetProperty(LONG number, LONG* value) {
  if (!value) return E_POINTER;
  CAutoLock hold(&m_filterLock);
  auto found = m_properties.find(number);
  // A number that was never set is an error, and the caller's value is left untouched.
  if (found == m_properties.end()) return E_INVALIDARG;
  *value = found->second;
  return S_OK;
}

// Video is 0, audio 1, the output 2 and captions 3, so the inputs are not contiguous.
CBasePin* CMpeg2Encoder::GetPin(int n) {
  if (n == 0 || n == 1) return m_inner->inputs[n].get();
  if (n == 2) return m_inner->output.get();
  if (n == 3) return m_inner->captions.get();
  return nullptr;
}

HRESULT CMpeg2Encoder::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  HRESULT hr = CBaseFilter::JoinFilterGraph(pGraph, pName);
  Inner& in = *m_inner;
  // The inner filters follow the encoder into the graph and, with a null graph, out of it again.
  // Only the encoder's own result is returned.
  for (IBaseFilter* f : {in.video.Get(), in.audio.Get(), in.mux.Get()}) f->JoinFilterGraph(pGraph, pName);
  return hr;
}

HRESULT CMpeg2Encoder::Pause() {
  CAutoLock lock(&m_filterLock);
  Inner& in = *m_inner;
  if (m_State == State_Stopped) {
    // Downstream first, so each stage is ready for what the one before it sends.
    in.relay->Pause();
    // The relay lists no pins, so its Pause leaves the collector and the feeds inactive and they
    // are activated by hand.
    in.collect->Active();
    in.mux->Pause();
    in.audio->Pause();
    in.video->Pause();
    for (auto& feed : in.feeds)
      if (feed->IsConnected()) feed->Active();
  }
  // Comes last, so the outer pins start only once the whole inner chain is ready for samples.
  return CBaseFilter::Pause();
}

HRESULT CMpeg2Encoder::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_filterLock);
  HRESULT hr = CBaseFilter::Run(tStart);
  if (FAILED(hr)) return hr;
  Inner& in = *m_inner;
  // All stages get the same start time, so their stream times agree.
  in.relay->Run(tStart);
  in.mux->Run(tStart);
  in.audio->Run(tStart);
  in.video->Run(tStart);
  return S_OK;
}

// Undoes Pause in reverse order: the outer pins stop taking samples first, then the feeds, the
// encoders, the multiplexer and the collector, so no stage is sent data after it has stopped.
HRESULT CMpeg2Encoder::Stop() {
  CAutoLock lock(&m_filterLock);
  Inner& in = *m_inner;
  HRESULT hr = CBaseFilter::Stop();
  for (auto& feed : in.feeds)
    if (feed->IsConnected()) feed->Inactive();
  in.video->Stop();
  in.audio->Stop();
  in.mux->Stop();
  in.collect->Inactive();
  in.relay->Stop();
  return hr;
}
