/*
 * Makes stock DirectShow filters and holds one reference to each in a slot indexed by MSFilter. A
 * filter comes either from CoCreateInstance with a class id or from a walk over a device category,
 * which tries one moniker after another until one fits. The creators empty the slot before they
 * make the new filter, so a filter that cannot be made leaves null behind, not its predecessor.
 * The table kRows supplies class ids and names by enum value, and kReleaseOrder fixes the order in
 * which ReleaseAll empties the slots.
 */
#include "graph/core/msfilters.h"

#include <functional>

#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

// Class identifiers of the stock filters made by class; our own names, so no header of the
// layers that implement them is needed here.
DEFINE_GUID(kDemux, 0xAFB6C280, 0x2C41, 0x11D3, 0x8A, 0x60, 0x00, 0x00, 0xF8, 0x1E, 0x0E, 0x4A);
DEFINE_GUID(kNullRenderer, 0xC1F400A4, 0x3F08, 0x11D3, 0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37);
DEFINE_GUID(kMpegAudioDecoder, 0x4A2286E0, 0x7BEF, 0x11CE, 0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C);
DEFINE_GUID(kVideoRenderer, 0x70E102B0, 0x5556, 0x11CE, 0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(kVmr9, 0x51B4ABF3, 0x748F, 0x4E3B, 0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A);
DEFINE_GUID(kVmr7, 0x6BC1CFFA, 0x8FC1, 0x4261, 0xAC, 0x22, 0xCF, 0xB4, 0xCC, 0x38, 0xDB, 0x50);
DEFINE_GUID(kOverlayMixer, 0xCD8743A1, 0x3736, 0x11D0, 0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B);
DEFINE_GUID(kDSoundRenderer, 0x79376820, 0x07D0, 0x11CF, 0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67);
DEFINE_GUID(kWaveOutRenderer, 0xE30629D1, 0x27E5, 0x11CE, 0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66);
// This and kVbiCodecCategory are device categories to enumerate, not classes to create; CreateTee,
// CreateCCDecoder and CreateWSTCodec take their filter from them, so those rows have a null class
// id.
DEFINE_GUID(kSplitterCategory, 0x0A4252A0, 0x7E70, 0x11D0, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
DEFINE_GUID(kVbiCodecCategory, 0x07DAD660, 0x22F1, 0x11D1, 0xA9, 0xF4, 0x00, 0xC0, 0x4F, 0xBB, 0xDE, 0x8F);
DEFINE_GUID(kLine21Data, 0x670AEA80, 0x3A82, 0x11D0, 0xB7, 0x9B, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7);
DEFINE_GUID(kLine21Decoder2, 0xE4206432, 0x01A1, 0x4BEE, 0xB3, 0xE1, 0x37, 0x02, 0xC8, 0xED, 0xC5, 0x74);
DEFINE_GUID(kLine21Decoder, 0x6E8D4A20, 0x310C, 0x11D0, 0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7);
DEFINE_GUID(kVbiType, 0xF72A76E1, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(kTeletextSubtype, 0xF72A76E3, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(kWstDecoder, 0x70BC06E0, 0x5666, 0x11D3, 0xA1, 0x84, 0x00, 0x10, 0x5A, 0xEF, 0x9F, 0x33);
DEFINE_GUID(kVbiCodec, 0x370A1D5D, 0xDDEB, 0x418C, 0x81, 0xCD, 0x18, 0x9E, 0x0D, 0x4F, 0xA4, 0x43);
DEFINE_GUID(kDvdNavigator, 0x9B8C4620, 0x2C1A, 0x11D0, 0x84, 0x93, 0x00, 0xA0, 0x24, 0x38, 0xAD, 0x48);
DEFINE_GUID(kSbeSink, 0x2DB47AE5, 0xCF39, 0x43C2, 0xB4, 0xD6, 0x0C, 0xD8, 0xD9, 0x09, 0x46, 0xF4);
DEFINE_GUID(kSbeSource, 0xC9F5FE02, 0xF851, 0x4EB5, 0x99, 0xEE, 0xAD, 0x60, 0x2A, 0xF1, 0xE6, 0x19);
DEFINE_GUID(kVideoStreamAnalyzer, 0x6CFAD761, 0x735D, 0x4AA5, 0x8A, 0xFC, 0xAF, 0x91, 0xA7, 0xD6, 0x1E, 0xBA);
DEFINE_GUID(kAsfWriter, 0x7C23220E, 0x55BB, 0x11D3, 0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D);
DEFINE_GUID(kAviMux, 0xE2510970, 0xF137, 0x11CE, 0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DEFINE_GUID(kFileWriter, 0x8596E5F0, 0x0DA5, 0x11D0, 0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(kWavDest, 0x3C78B8E2, 0x6C4D, 0x11D1, 0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99);
DEFINE_GUID(kAcmWrapper, 0x6A08CF80, 0x0E18, 0x11CF, 0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67);
DEFINE_GUID(kMSVideoDecoder, 0x212690FB, 0x83E5, 0x4526, 0x8F, 0xD7, 0x74, 0x47, 0x8B, 0x79, 0x39, 0xCD);
DEFINE_GUID(kMSAudioDecoder, 0xE1F1A0B8, 0xBEEE, 0x490D, 0xBA, 0x7C, 0x06, 0x6C, 0x40, 0xB5, 0xE2, 0xB9);
DEFINE_GUID(kEvr, 0xFA10746C, 0x9B63, 0x4B6C, 0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56);

// Rows must stand in enum order, since MSFilterRowOf indexes by the enum value and does not look
// at the filter field. A row whose clsid is null must not reach CreatePlain, which dereferences
// it.
constexpr MSFilterRow kRows[] = {
    {MSFilter::Demux, &kDemux, u"MPEG-2 Demultiplexer"},
    {MSFilter::NullRenderer, &kNullRenderer, u"Null Renderer"},
    {MSFilter::MpegAudioDecoder, &kMpegAudioDecoder, u"MPEG Audio Decoder"},
    {MSFilter::VideoRenderer, &kVideoRenderer, u"Video Renderer"},
    {MSFilter::VMR, nullptr, nullptr},
    {MSFilter::OverlayMixer, &kOverlayMixer, u"Overlay Mixer"},
    {MSFilter::AudioRenderer, nullptr, nullptr},
    {MSFilter::Tee, nullptr, u"Tee/Sink-to-Sink Converter"},
    {MSFilter::CCDecoder, nullptr, u"CC Decoder Filter"},
    {MSFilter::Line21Decoder, nullptr, u"Line 21 Decoder Filter"},
    {MSFilter::WSTCodec, nullptr, u"WST Codec Filter"},
    {MSFilter::WSTDecoder, &kWstDecoder, u"WST Decoder"},
    {MSFilter::VBICodec, &kVbiCodec, u"VBI Codec"},
    {MSFilter::DVDNavigator, &kDvdNavigator, u"DVD Navigator"},
    {MSFilter::StreamBufferSink, &kSbeSink, u"StreamBufferSink"},
    {MSFilter::StreamBufferSource, &kSbeSource, u"StreamBufferSource"},
    {MSFilter::VideoStreamAnalyzer, &kVideoStreamAnalyzer, u"MPEG-2 Video Stream Analyzer"},
    {MSFilter::ASFWriter, &kAsfWriter, u"WM ASF Writer"},
    {MSFilter::AVIMux, &kAviMux, u"AVI Mux"},
    {MSFilter::FileWriter, nullptr, u"File writer"},
    {MSFilter::WavDest, nullptr, u"WAV Dest"},
    {MSFilter::WavFileWriter, nullptr, u"File writer"},
    {MSFilter::ACMWrapper, nullptr, u"ACM Wrapper"},
    {MSFilter::MSVideoDecoder, &kMSVideoDecoder, nullptr},
    {MSFilter::MSAudioDecoder, &kMSAudioDecoder, nullptr},
    {MSFilter::EVR, &kEvr, u"Enhance Video Renderer"},
};
// A new MSFilter value without a row stops the build here; the order of the rows is not checked.
static_assert(std::size(kRows) == static_cast<size_t>(MSFilter::Count));

// The order of ReleaseAll; the decoder probes are not in it.
constexpr MSFilter kReleaseOrder[] = {
    MSFilter::Demux,         MSFilter::MpegAudioDecoder, MSFilter::VideoRenderer,       MSFilter::VMR,
    MSFilter::NullRenderer,  MSFilter::OverlayMixer,     MSFilter::AudioRenderer,       MSFilter::Tee,
    MSFilter::CCDecoder,     MSFilter::Line21Decoder,    MSFilter::WSTCodec,            MSFilter::WSTDecoder,
    MSFilter::VBICodec,      MSFilter::StreamBufferSink, MSFilter::StreamBufferSource,  MSFilter::VideoStreamAnalyzer,
    MSFilter::ASFWriter,     MSFilter::DVDNavigator,     MSFilter::AVIMux,              MSFilter::FileWriter,
    MSFilter::WavDest,       MSFilter::WavFileWriter,    MSFilter::ACMWrapper,          MSFilter::EVR,
};

// Walks the monikers of a category after a Reset; `visit` answers true to stop. An empty
// category (no enumerator, or S_FALSE) is E_FAIL.
HRESULT WalkMonikers(REFGUID category, DWORD context, bool anySuccessIsEnumerator,
                     const std::function<bool(IMoniker*)>& visit, bool* stopped) {
  *stopped = false;
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, context, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(category, &monikers, 0);
  if (FAILED(hr)) return hr;
  // S_FALSE is a success code and passes the FAILED test above. The search by name asks for
  // exactly S_OK, while the searches by type go on with whatever success code came with an
  // enumerator.
  if (!monikers || (!anySuccessIsEnumerator && hr != S_OK)) return E_FAIL;
  monikers->Reset();
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
    if (visit(moniker.Get())) {
      *stopped = true;
      // A hit and a list walked to its end both return S_OK, so *stopped is what tells the caller
      // whether a moniker was accepted.
      return S_OK;
    }
    moniker = nullptr;
  }
  return S_OK;
}

// Looks at the first media type alone and needs at least one of the two GUIDs, because with both
// null the last branch would dereference subtype. CreateFromCategoryByType keeps to this by
// skipping the pin check when no type is given.
bool FirstTypeMatches(IPin* pin, const GUID* majorType, const GUID* subtype) {
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return false;
  AM_MEDIA_TYPE* type = nullptr;
  if (types->Next(1, &type, nullptr) != S_OK || !type) return false;
  bool match;
  // With both given, one match is enough: for CreateWSTCodec a pin whose first type has major type
  // kVbiType passes whatever its subtype is, and so does one with kTeletextSubtype under another
  // major type.
  if (majorType && subtype)
    match = type->majortype == *majorType || type->subtype == *subtype;
  else if (majorType)
    match = type->majortype == *majorType;
  else
    match = type->subtype == *subtype;
  DeleteMediaType(type);
  return match;
}

bool HasMatchingPin(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* majorType, const GUID* subtype) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return false;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
    PIN_INFO info{};
    bool wanted = SUCCEEDED(pin->QueryPinInfo(&info)) && info.dir == direction;
    // QueryPinInfo returns a counted reference to the owning filter; kept, it would hold the
    // candidate in memory after the search has moved on. The zeroed info leaves pFilter null when
    // the query fails without filling it.
    if (info.pFilter) info.pFilter->Release();
    if (wanted && FirstTypeMatches(pin.Get(), majorType, subtype)) return true;
    pin = nullptr;
  }
  return false;
}

HRESULT CreateFromCategoryByType(REFGUID category, PIN_DIRECTION direction, const GUID* majorType,
                                 const GUID* subtype, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  HRESULT result = E_FAIL;
  bool stopped = false;
  HRESULT hr = WalkMonikers(
      category, CLSCTX_INPROC_SERVER, true,
      [&](IMoniker* moniker) {
        ComPtr<IBaseFilter> candidate;
        // Binding creates the real filter, so candidates are instantiated just to inspect their
        // pins; one that cannot be bound is passed over and the walk goes on.
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&candidate))) ||
            !candidate)
          return false;
        // Without types the first filter that binds wins, which is how CreateTee gets its filter.
        if ((majorType || subtype) && !HasMatchingPin(candidate.Get(), direction, majorType, subtype)) return false;
        // Takes the caller's own reference before candidate gives up its one at the end of the
        // lambda. The walk stops here even if this query fails, and its error becomes the return
        // value.
        result = candidate->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
        return true;
      },
      &stopped);
  if (FAILED(hr)) return hr;
  return stopped ? result : E_FAIL;
}

}  // namespace

const MSFilterRow& MSFilterRowOf(MSFilter filter) { return kRows[static_cast<size_t>(filter)]; }

HRESULT CreateFilterFromCategoryByOutputType(REFGUID category, const GUID* majorType, const GUID* subtype,
                                             IBaseFilter** filter) {
  return CreateFromCategoryByType(category, PINDIR_OUTPUT, majorType, subtype, filter);
}

HRESULT CreateFilterFromCategoryByInputType(REFGUID category, const GUID* majorType, const GUID* subtype,
                                            IBaseFilter** filter) {
  return CreateFromCategoryByType(category, PINDIR_INPUT, majorType, subtype, filter);
}

HRESULT CreateFilterFromCategoryByName(REFGUID category, LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  *filter = nullptr;
  HRESULT result = E_FAIL;
  bool stopped = false;
  HRESULT hr = WalkMonikers(
      category, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, false,
      [&](IMoniker* moniker) {
        ComPtr<IPropertyBag> bag;
        // The name is read from the moniker's property bag, so devices that do not match are not
        // instantiated, unlike in the search by type.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag)
          return false;
        VARIANT value;
        // Read and VariantClear both look at the variant's type tag, so it must be set to empty
        // first.
        VariantInit(&value);
        bool equal = SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR &&
                     value.bstrVal && lstrcmpiW(value.bstrVal, name) == 0;
        VariantClear(&value);
        if (!equal) return false;
        // The first device with the name settles the search: if it cannot be bound, that error is
        // returned and a later device of the same name is not tried.
        result = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        return true;
      },
      &stopped);
  if (FAILED(hr)) return hr;
  return stopped ? result : E_FAIL;
}

// Runs the ordered release first; the two decoder probes, which ReleaseAll leaves alone, go when
// the member array is destroyed.
CMSFilters::~CMSFilters() { ReleaseAll(); }

// Drops the slot's reference to the old filter before the new one is created and stores the new
// one on success alone, so after a failure the slot is null.
HRESULT CMSFilters::CreateByClass(MSFilter filter, REFCLSID clsid) {
  Release(filter);
  ComPtr<IBaseFilter> made;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&made));
  if (SUCCEEDED(hr)) Field(filter) = made;
  return hr;
}

HRESULT CMSFilters::CreatePlain(MSFilter filter) { return CreateByClass(filter, *MSFilterRowOf(filter).clsid); }

HRESULT CMSFilters::CreateVMR(int32_t vmr9) {
  // Kept as given and before creation, so the flag changes even when creation fails. Any nonzero
  // value makes a VMR-9, but WithMixerControl accepts exactly 1: a selector of 2 yields a VMR-9
  // whose process amplifier calls return E_FAIL.
  m_vmr9 = vmr9;
  return CreateByClass(MSFilter::VMR, vmr9 ? kVmr9 : kVmr7);
}

HRESULT CMSFilters::CreateAudioRenderer(int32_t directSound) {
  return CreateByClass(MSFilter::AudioRenderer, directSound ? kDSoundRenderer : kWaveOutRenderer);
}

HRESULT CMSFilters::CreateLine21Decoder(int32_t version2) {
  return CreateByClass(MSFilter::Line21Decoder, version2 ? kLine21Decoder2 : kLine21Decoder);
}

HRESULT CMSFilters::CreateTee() {
  Release(MSFilter::Tee);
  return CreateFilterFromCategoryByOutputType(kSplitterCategory, nullptr, nullptr, &Field(MSFilter::Tee));
}

HRESULT CMSFilters::CreateCCDecoder() {
  Release(MSFilter::CCDecoder);
  return CreateFilterFromCategoryByOutputType(kVbiCodecCategory, &kLine21Data, nullptr, &Field(MSFilter::CCDecoder));
}

HRESULT CMSFilters::CreateWSTCodec() {
  Release(MSFilter::WSTCodec);
  return CreateFilterFromCategoryByOutputType(kVbiCodecCategory, &kVbiType, &kTeletextSubtype,
                                              &Field(MSFilter::WSTCodec));
}

HRESULT CMSFilters::CreateWavDest() { return SUCCEEDED(CreateByClass(MSFilter::WavDest, kWavDest)) ? S_OK : E_FAIL; }

HRESULT CMSFilters::CreateACMWrapper() {
  return SUCCEEDED(CreateByClass(MSFilter::ACMWrapper, kAcmWrapper)) ? S_OK : E_FAIL;
}

HRESULT CMSFilters::CreateWriter(MSFilter filter, LPCWSTR path) {
  // Tested before CreateByClass, so a null path leaves the writer already in the slot untouched.
  if (!path) return E_POINTER;
  HRESULT hr = CreateByClass(filter, kFileWriter);
  if (FAILED(hr) || !Field(filter)) return E_FAIL;
  ComPtr<IFileSinkFilter2> sink;
  // SetMode needs IFileSinkFilter2; the plain IFileSinkFilter has no such method. A failure from
  // here on leaves the new writer in its slot, so go by the return value and not by the slot.
  if (FAILED(Field(filter)->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink))) || !sink)
    return E_FAIL;
  hr = sink->SetFileName(path, nullptr);
  // Makes the writer replace an existing file's contents; the value returned is the one from
  // SetFileName, not from this call.
  sink->SetMode(AM_FILE_OVERWRITE);
  return hr;
}

namespace {
// The 8-bit forms' buffer: 260 wide characters, terminator included.
std::u16string WidePath(const char* path) {
  std::u16string wide = Utf8ToUtf16(path);
  // 259 units plus the terminator make 260, so a path of 300 units loses its last 41 without an
  // error.
  if (wide.size() > 259) wide.resize(259);
  return wide;
}
}  // namespace

HRESULT CMSFilters::CreateFileWriterA(const char* path) {
  if (!path) return CreateFileWriter(nullptr);
  return CreateFileWriter(WidePath(path).c_str());
}

HRESULT CMSFilters::CreateWavFileWriterA(const char* path) {
  if (!path) return CreateWavFileWriter(nullptr);
  return CreateWavFileWriter(WidePath(path).c_str());
}

std::u16string CMSFilters::ProbeName(MSFilter filter, const char16_t* fixed) const {
  const auto& probe = Field(filter);
  FILTER_INFO info{};
  if (probe && SUCCEEDED(probe->QueryFilterInfo(&info))) {
    // QueryFilterInfo adds a reference to the graph; left unreleased, it would keep the graph
    // alive.
    if (info.pGraph) info.pGraph->Release();
    std::u16string name(info.achName);
    if (name.size() > 127) name.resize(127);
    return name;
  }
  // Reached with an empty slot or a failed query; a filter that reports an empty name gives an
  // empty string instead.
  return fixed;
}

std::u16string CMSFilters::GetMSVideoDecoderName() const {
  return ProbeName(MSFilter::MSVideoDecoder, u"Microsoft MPEG-2 Video Decoder");
}

std::u16string CMSFilters::GetMSAudioDecoderName() const {
  return ProbeName(MSFilter::MSAudioDecoder, u"Microsoft MPEG-1/DD Audio Decoder");
}

void CMSFilters::ReleaseStreamBufferSink() {
  m_recorder = nullptr;
  Release(MSFilter::StreamBufferSink);
}

void CMSFilters::ReleaseAll() {
  for (MSFilter filter : kReleaseOrder) {
    // The sink goes through its own method, because a plain Release would leave the recorder
    // behind.
    if (filter == MSFilter::StreamBufferSink)
      ReleaseStreamBufferSink();
    else
      Release(filter);
  }
}
