// A self-registering filter module for the tests: three "decoders" from transport stream
// to a test type with different merits, and a sink for that type.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/base/registration.h"
#include "test_ids.h"

namespace {

// One class serves three registered decoders. The class ID comes in through the constructor, so a
// filter found in a graph still tells which of the three records it was created from, and the
// tests need no other difference between them.
class TestDecoder : public CTransformFilter {
 public:
  TestDecoder(IUnknown* unk, const CLSID& clsid) : CTransformFilter("TestDecoder", unk, clsid) {}

  // Looks at the major type only, so a stream of whatever subtype is accepted.
  HRESULT CheckInputType(const CMediaType* mt) override { return *mt->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE; }
  // The input type is ignored here, because the output does not depend on which stream subtype
  // came in.
  HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override {
    return *out->Type() == MEDIATYPE_Video && *out->Subtype() == MEDIASUBTYPE_TestDecoded ? S_OK : S_FALSE;
  }
  // Offers a single output type at position 0. Later positions return VFW_S_NO_MORE_ITEMS, which
  // ends the caller's enumeration without being an error.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_TestDecoded);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props, actual;
    // Raises the request to at least 4 buffers of 262144 bytes but keeps larger wishes: 8 buffers
    // of 1000 bytes become 8 buffers of 262144.
    want.cBuffers = std::max<LONG>(want.cBuffers, 4);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, 256 * 1024);
    return alloc->SetProperties(&want, &actual);
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    // Copies no more than the output buffer holds and sets the output length to match, so 300000
    // bytes going into a 262144-byte buffer arrive as the first 262144.
    LONG n = std::min(in->GetActualDataLength(), out->GetSize());
    std::memcpy(dst, src, static_cast<size_t>(n));
    out->SetActualDataLength(n);
    return S_OK;
  }
};

class TestSink;
// Takes only the type the decoders put out. A transport stream pin can therefore not connect to it
// directly, which forces the graph to insert a decoder.
class TestSinkPin : public CBaseInputPin {
 public:
  TestSinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr) : CBaseInputPin("TestSinkPin", filter, lock, phr, u"In") {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return *mt->Type() == MEDIATYPE_Video && *mt->Subtype() == MEDIASUBTYPE_TestDecoded ? S_OK : S_FALSE;
  }
};

class TestSink : public CBaseFilter {
 public:
  explicit TestSink(IUnknown* unk) : CBaseFilter("TestSink", unk, &m_lock, CLSID_TestSink) {
    HRESULT hr = S_OK;
    m_pin = std::make_unique<TestSinkPin>(this, &m_lock, &hr);
  }
  int GetPinCount() override { return 1; }
  // The filter keeps ownership of the pin; the caller gets a plain pointer without an added
  // reference.
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

 private:
  // Declared before m_pin so that it is destroyed after it; the pin is given a pointer to this
  // lock.
  CCritSec m_lock;
  std::unique_ptr<TestSinkPin> m_pin;
};

// The factory functions differ only in the class ID they hand over, which has to match the one in
// the same g_Templates row.
CUnknown* CreateNormal(IUnknown* unk, HRESULT*) { return new TestDecoder(unk, CLSID_TestDecoderNormal); }
CUnknown* CreatePreferred(IUnknown* unk, HRESULT*) { return new TestDecoder(unk, CLSID_TestDecoderPreferred); }
CUnknown* CreateDoNotUse(IUnknown* unk, HRESULT*) { return new TestDecoder(unk, CLSID_TestDecoderDoNotUse); }
CUnknown* CreateSink(IUnknown* unk, HRESULT*) { return new TestSink(unk); }

// GUID_NULL as subtype registers the pin for any stream subtype, in line with CheckInputType.
const AMOVIESETUP_MEDIATYPE kStreamIn[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
const AMOVIESETUP_MEDIATYPE kDecodedOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_TestDecoded}};
const AMOVIESETUP_PIN kDecoderPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, kStreamIn},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, kDecodedOut},
};
// The first flag marks the pin as rendering its input. It is what makes the sink a possible end of
// a chain, and the registration test expects it back as REG_PINFLAG_B_RENDERER.
const AMOVIESETUP_PIN kSinkPins[] = {
    {u"In", TRUE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, kDecodedOut},
};
// The number before the pin table must equal its length: 2 for the decoders, 1 for the sink.
const AMOVIESETUP_FILTER kNormal = {&CLSID_TestDecoderNormal, u"Test Decoder Normal", MERIT_NORMAL, 2, kDecoderPins};
const AMOVIESETUP_FILTER kPreferred = {&CLSID_TestDecoderPreferred, u"Test Decoder Preferred", MERIT_PREFERRED, 2,
                                       kDecoderPins};
const AMOVIESETUP_FILTER kDoNotUse = {&CLSID_TestDecoderDoNotUse, u"Test Decoder Do Not Use", MERIT_DO_NOT_USE, 2,
                                      kDecoderPins};
const AMOVIESETUP_FILTER kSink = {&CLSID_TestSink, u"Test Sink", MERIT_NORMAL, 1, kSinkPins};

// Listed lowest merit first, so a pick by merit cannot be a pick by table order.
const CFactoryTemplate g_Templates[] = {
    {u"Test Decoder Do Not Use", &CLSID_TestDecoderDoNotUse, CreateDoNotUse, nullptr, &kDoNotUse},
    {u"Test Decoder Normal", &CLSID_TestDecoderNormal, CreateNormal, nullptr, &kNormal},
    {u"Test Decoder Preferred", &CLSID_TestDecoderPreferred, CreatePreferred, nullptr, &kPreferred},
    {u"Test Sink", &CLSID_TestSink, CreateSink, nullptr, &kSink},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

}  // namespace

CORVEXA_FILTER_MODULE_EXPORTS(g_Templates, g_cTemplates)
