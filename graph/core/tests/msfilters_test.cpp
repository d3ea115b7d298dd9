// The stock filter catalogue over in-process probe filters (one per class identifier), the
// category searches over scripted device categories, and the byte layouts the catalogue builds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/core/msfilters.h"
#include "graph/core/tests/scripted_audio_pin.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/testing/process_home.h"

namespace {

// Widens the text one char to one char16_t, which is enough for the ASCII digits, dashes and
// braces of a class identifier. A malformed text records a test failure but still returns, because
// EXPECT, unlike ASSERT, is allowed in a function that returns a value.
GUID G(const char* text) {
  GUID guid{};
  EXPECT_TRUE(SUCCEEDED(CLSIDFromString(std::u16string(text, text + std::strlen(text)).c_str(), &guid))) << text;
  return guid;
}

// Every class the catalogue makes by class identifier, as the maker of each filter names it.
const char* const kClassIds[] = {
    "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}", "{C1F400A4-3F08-11D3-9F0B-006008039E37}",
    "{4A2286E0-7BEF-11CE-9BD9-0000E202599C}", "{70E102B0-5556-11CE-97C0-00AA0055595A}",
    "{51B4ABF3-748F-4E3B-A276-C828330E926A}", "{6BC1CFFA-8FC1-4261-AC22-CFB4CC38DB50}",
    "{CD8743A1-3736-11D0-9E69-00C04FD7C15B}", "{79376820-07D0-11CF-A24D-0020AFD79767}",
    "{E30629D1-27E5-11CE-875D-00608CB78066}", "{E4206432-01A1-4BEE-B3E1-3702C8EDC574}",
    "{6E8D4A20-310C-11D0-B79A-00AA003767A7}", "{70BC06E0-5666-11D3-A184-00105AEF9F33}",
    "{370A1D5D-DDEB-418C-81CD-189E0D4FA443}", "{9B8C4620-2C1A-11D0-8493-00A02438AD48}",
    "{2DB47AE5-CF39-43C2-B4D6-0CD8D90946F4}", "{C9F5FE02-F851-4EB5-99EE-AD602AF1E619}",
    "{6CFAD761-735D-4AA5-8AFC-AF91A7D61EBA}", "{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}",
    "{E2510970-F137-11CE-8B67-00AA00A3F1A6}", "{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}",
    "{3C78B8E2-6C4D-11D1-ADE2-0000F8754B99}", "{6A08CF80-0E18-11CF-A24D-0020AFD79767}",
    "{212690FB-83E5-4526-8FD7-74478B7939CD}", "{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}",
    "{FA10746C-9B63-4B6C-BC49-FC300EA5F256}",
};
// Sizes the index sequence that makes one maker per entry, so a class added to the table is
// registered with no other edit.
constexpr size_t kClassCount = std::size(kClassIds);
// Parsed once, on first use, in the order of kClassIds, so one index names the same class in both
// tables. The factory rows keep pointers to these elements; growing or reordering the vector after
// registration would leave them pointing at the wrong place.
std::vector<GUID>& ClassGuids() {
  static std::vector<GUID> guids = [] {
    std::vector<GUID> all;
    for (const char* text : kClassIds) all.push_back(G(text));
    return all;
  }();
  return guids;
}
// Holds the texts of the classes whose makers must fail. The lookup compares strings, so an entry
// has to be spelled exactly as in kClassIds, upper case and braces included.
std::set<std::string>& FailingClasses() {
  static std::set<std::string> failing;
  return failing;
}

// What one probe pin offers: its direction and its media types in the order the pin lists them.
// The order matters to the category searches, which look at the first type only.
struct ProbePinPlan {
  PIN_DIRECTION direction;
  std::vector<std::pair<GUID, GUID>> types;  // major, subtype

  // Answers in the way pin enumeration expects: with two types, positions 0 and 1 give S_OK and
  // position 2 gives VFW_S_NO_MORE_ITEMS. That last value is a success code, so a caller testing
  // only SUCCEEDED would take an untouched type for a real one.
  HRESULT MediaType(int position, CMediaType* type) const {
    if (position < 0) return E_INVALIDARG;
    if (position >= static_cast<int>(types.size())) return VFW_S_NO_MORE_ITEMS;
    // Resets the type before setting the two identifiers, so nothing from the caller's previous
    // position remains in the other fields.
    type->InitMediaType();
    type->SetType(&types[static_cast<size_t>(position)].first);
    type->SetSubtype(&types[static_cast<size_t>(position)].second);
    return S_OK;
  }
};

class ProbeFilter;

// Exists to be enumerated, not to stream: it accepts whatever type is proposed but refuses to size
// buffers, so no allocator can be agreed through it.
class ProbeOutputPin final : public CBaseOutputPin {
 public:
  ProbeOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, ProbePinPlan plan)
      : CBaseOutputPin("probe out", filter, lock, hr, u"Out"), plan_(std::move(plan)) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* type) override { return plan_.MediaType(position, type); }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }

 private:
  ProbePinPlan plan_;
};

// The input counterpart, driven by the same kind of plan, so that the searches by input type and
// by output type can be told apart.
class ProbeInputPin final : public CBaseInputPin {
 public:
  ProbeInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, ProbePinPlan plan)
      : CBaseInputPin("probe in", filter, lock, hr, u"In"), plan_(std::move(plan)) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* type) override { return plan_.MediaType(position, type); }

 private:
  ProbePinPlan plan_;
};

// A filter that only tells its class and, when asked for its information, a name of its own.
class ProbeFilter final : public CBaseFilter {
 public:
  // Builds the pins in the order of the plans, so pin n is plan n. The default of no plans serves
  // the catalogue classes, where only the class identity counts.
  ProbeFilter(REFCLSID clsid, std::vector<ProbePinPlan> pins = {})
      : CBaseFilter("probe", nullptr, &lock_, clsid) {
    HRESULT hr = S_OK;
    for (auto& plan : pins) {
      if (plan.direction == PINDIR_OUTPUT)
        pins_.push_back(std::make_unique<ProbeOutputPin>(this, &lock_, &hr, plan));
      else
        pins_.push_back(std::make_unique<ProbeInputPin>(this, &lock_, &hr, plan));
    }
  }
  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  // Any index outside the range gives null instead of reading past the vector, which is how an
  // enumerator learns that there is no such pin.
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[n].get() : nullptr; }
  HRESULT QueryFilterInfo(FILTER_INFO* info) override {
    HRESULT hr = CBaseFilter::QueryFilterInfo(info);
    // The base fills the whole structure first and only the name is then replaced. The count of 14
    // is the 13 letters of the name plus its terminator; without the terminator the rest of an
    // older name could show through.
    if (SUCCEEDED(hr)) std::char_traits<char16_t>::copy(info->achName, u"Probe Decoder", 14);
    return hr;
  }
  // A null filter yields the all-zero identifier, so a missing filter shows up as an ordinary
  // mismatch in the comparison and not as a crash.
  static GUID ClassOf(IBaseFilter* filter) {
    GUID clsid{};
    if (filter) filter->GetClassID(&clsid);
    return clsid;
  }

 private:
  CCritSec lock_;
  std::vector<std::unique_ptr<CBasePin>> pins_;
};

// The maker's signature has no room for the class wanted, so the index is a template argument and
// each class gets a function of its own.
template <size_t index>
CUnknown* MakeProbe(IUnknown*, HRESULT* hr) {
  // Checked at each creation and not at registration, so a test can make a class succeed first and
  // fail later.
  if (FailingClasses().count(kClassIds[index])) {
    *hr = E_OUTOFMEMORY;
    return nullptr;
  }
  // The new object starts with a reference count of zero, as CUnknown objects do; whoever called
  // the maker takes the first reference.
  return new ProbeFilter(ClassGuids()[index]);
}

// Expands to one factory row per index, each pairing the identifier with the maker of the same
// index. It returns void because ASSERT_EQ needs that.
template <size_t... index>
void RegisterProbes(std::index_sequence<index...>) {
  // The table is static, so it and the pointers in it remain valid after this function returns.
  static const CFactoryTemplate rows[] = {
      {u"probe", &ClassGuids()[index], &MakeProbe<index>, nullptr, nullptr}...};
  ASSERT_EQ(S_OK, RegisterInProcessClasses(rows, static_cast<int>(std::size(rows))));
}

class Catalogue : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, and nothing here takes the registrations back.
  // Tests therefore vary the outcome through FailingClasses and leave the registered classes
  // alone.
  static void SetUpTestSuite() {
    MakeProcessHome("graph-catalogue-test");
    RegisterDeviceEnumClassObject();
    RegisterProbes(std::make_index_sequence<kClassCount>());
  }
  // The set is shared by the whole process; without this, classes failed by one test would keep
  // failing in the next.
  void TearDown() override { FailingClasses().clear(); }
};

// One row per filter: how it is made, the field it lands in, the class made, the graph name.
// Plain functions (the rows' lambdas capture nothing).
struct Row {
  // The field's name as text, taken from the macro argument. It is also the key into the table of
  // expected graph names, so the two must agree.
  const char* what;
  // Takes no selector: a filter whose creation needs one has it fixed inside the row's lambda.
  HRESULT (*create)(CMSFilters&);
  ComPtr<IBaseFilter> (*get)(CMSFilters&);
  BOOL (*isNull)(CMSFilters&);
  const char* clsid;
  std::u16string (*name)(CMSFilters&);
};

// Pastes X into the accessor names, so a row compiles only if CMSFilters has both GetX and IsXNull
// for it. The preprocessor does not treat braces as grouping, so a lambda passed here must not
// contain a comma outside parentheses.
#define ROW(X, create, clsid, graphName)                                                   \
  Row {                                                                                   \
    #X, create, [](CMSFilters& f) -> ComPtr<IBaseFilter> { return f.Get##X(); },          \
        [](CMSFilters& f) -> BOOL { return f.Is##X##Null(); }, clsid, graphName           \
  }
// The short form for filters whose creation takes no argument and whose name comes from the
// matching GetXName. Filters with a selector, or with no name of their own, are written out with
// ROW.
#define PLAIN(X, clsid, graphName) \
  ROW(X, [](CMSFilters& f) { return f.Create##X(); }, clsid, [](CMSFilters& f) { return std::u16string(f.Get##X##Name()); })

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      PLAIN(Demux, "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}", u"MPEG-2 Demultiplexer"),
      PLAIN(NullRenderer, "{C1F400A4-3F08-11D3-9F0B-006008039E37}", u"Null Renderer"),
      PLAIN(MpegAudioDecoder, "{4A2286E0-7BEF-11CE-9BD9-0000E202599C}", u"MPEG Audio Decoder"),
      PLAIN(VideoRenderer, "{70E102B0-5556-11CE-97C0-00AA0055595A}", u"Video Renderer"),
      ROW(VMR, [](CMSFilters& f) { return f.CreateVMR(1); }, "{51B4ABF3-748F-4E3B-A276-C828330E926A}",
          [](CMSFilters& f) { return std::u16string(f.GetVMRName()); }),
      PLAIN(OverlayMixer, "{CD8743A1-3736-11D0-9E69-00C04FD7C15B}", u"Overlay Mixer"),
      ROW(AudioRenderer, [](CMSFilters& f) { return f.CreateAudioRenderer(1); },
          "{79376820-07D0-11CF-A24D-0020AFD79767}", [](CMSFilters&) { return std::u16string(); }),
      ROW(Line21Decoder, [](CMSFilters& f) { return f.CreateLine21Decoder(0); },
          "{6E8D4A20-310C-11D0-B79A-00AA003767A7}",
          [](CMSFilters& f) { return std::u16string(f.GetLine21DecoderName()); }),
      PLAIN(WSTDecoder, "{70BC06E0-5666-11D3-A184-00105AEF9F33}", u"WST Decoder"),
      PLAIN(VBICodec, "{370A1D5D-DDEB-418C-81CD-189E0D4FA443}", u"VBI Codec"),
      PLAIN(DVDNavigator, "{9B8C4620-2C1A-11D0-8493-00A02438AD48}", u"DVD Navigator"),
      ROW(StreamBufferSink, [](CMSFilters& f) { return f.CreateStreamBufferSink(); },
          "{2DB47AE5-CF39-43C2-B4D6-0CD8D90946F4}",
          [](CMSFilters& f) { return std::u16string(f.GetStreamBufferSinkName()); }),
      PLAIN(StreamBufferSource, "{C9F5FE02-F851-4EB5-99EE-AD602AF1E619}", u"StreamBufferSource"),
      PLAIN(VideoStreamAnalyzer, "{6CFAD761-735D-4AA5-8AFC-AF91A7D61EBA}", u"MPEG-2 Video Stream Analyzer"),
      PLAIN(ASFWriter, "{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}", u"WM ASF Writer"),
      PLAIN(AVIMux, "{E2510970-F137-11CE-8B67-00AA00A3F1A6}", u"AVI Mux"),
      ROW(WavDest, [](CMSFilters& f) { return f.CreateWavDest(); }, "{3C78B8E2-6C4D-11D1-ADE2-0000F8754B99}",
          [](CMSFilters& f) { return std::u16string(f.GetWavDestName()); }),
      ROW(ACMWrapper, [](CMSFilters& f) { return f.CreateACMWrapper(); }, "{6A08CF80-0E18-11CF-A24D-0020AFD79767}",
          [](CMSFilters& f) { return std::u16string(f.GetACMWrapperName()); }),
      PLAIN(EVR, "{FA10746C-9B63-4B6C-BC49-FC300EA5F256}", u"Enhance Video Renderer"),
  };
  return rows;
}

}  // namespace

// One catalogue object goes through all the rows, so each filter is made while the earlier ones
// are still held. That shows the fields are independent, and it gives ReleaseAll a full set to
// clear.
TEST_F(Catalogue, EachRowMakesItsClassUnderItsGraphName) {
  // Kept apart from the rows, so a name is checked against a second statement of it. A new row
  // needs an entry here, since at() throws for an unknown key.
  const std::map<std::string, std::u16string> names = {
      {"Demux", u"MPEG-2 Demultiplexer"}, {"NullRenderer", u"Null Renderer"},
      {"MpegAudioDecoder", u"MPEG Audio Decoder"}, {"VideoRenderer", u"Video Renderer"},
      {"VMR", u"VMR Renderer 9"}, {"OverlayMixer", u"Overlay Mixer"}, {"AudioRenderer", u""},
      {"Line21Decoder", u"Line 21 Decoder Filter"}, {"WSTDecoder", u"WST Decoder"}, {"VBICodec", u"VBI Codec"},
      {"DVDNavigator", u"DVD Navigator"}, {"StreamBufferSink", u"StreamBufferSink"},
      {"StreamBufferSource", u"StreamBufferSource"}, {"VideoStreamAnalyzer", u"MPEG-2 Video Stream Analyzer"},
      {"ASFWriter", u"WM ASF Writer"}, {"AVIMux", u"AVI Mux"}, {"WavDest", u"WAV Dest"},
      {"ACMWrapper", u"ACM Wrapper"}, {"EVR", u"Enhance Video Renderer"}};
  CMSFilters filters;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(row.isNull(filters));
    EXPECT_EQ(S_OK, row.create(filters));
    // Holding this reference keeps the first instance allocated. Otherwise the second creation
    // could land at the same address, and the comparison of pointers below would prove nothing.
    ComPtr<IBaseFilter> made = row.get(filters);
    ASSERT_TRUE(made);
    EXPECT_EQ(ProbeFilter::ClassOf(made.Get()), G(row.clsid));
    EXPECT_FALSE(row.isNull(filters));
    // Read after the creation on purpose: the VMR's name depends on which class was made last.
    EXPECT_EQ(row.name(filters), names.at(row.what));
    // A second creation replaces the instance.
    EXPECT_EQ(S_OK, row.create(filters));
    EXPECT_NE(row.get(filters).Get(), made.Get());
  }
  filters.ReleaseAll();
  for (const Row& row : Rows()) EXPECT_TRUE(row.isNull(filters)) << row.what;
}

// Covers the selector values that the row table leaves out, along with the VMR name that changes
// with the selector.
TEST_F(Catalogue, SelectorsPickTheClassAndTheVmrName) {
  CMSFilters filters;
  EXPECT_STREQ(reinterpret_cast<const char*>(u"VMR Renderer"), reinterpret_cast<const char*>(filters.GetVMRName()));
  struct Case {
    int32_t selector;
    const char* clsid;
    const char16_t* name;
  };
  // Any of the nonzero selectors tried here, 1 and 2, picks the same class, and 0 picks the other.
  // The order 1, 0, 2 makes the name change in both directions on one object, so a name that
  // sticks to its first value would be caught.
  for (const Case c : {Case{1, "{51B4ABF3-748F-4E3B-A276-C828330E926A}", u"VMR Renderer 9"},
                       Case{0, "{6BC1CFFA-8FC1-4261-AC22-CFB4CC38DB50}", u"VMR Renderer"},
                       Case{2, "{51B4ABF3-748F-4E3B-A276-C828330E926A}", u"VMR Renderer 9"}}) {
    EXPECT_EQ(S_OK, filters.CreateVMR(c.selector));
    EXPECT_EQ(ProbeFilter::ClassOf(filters.GetVMR().Get()), G(c.clsid)) << c.selector;
    EXPECT_EQ(std::u16string(filters.GetVMRName()), c.name) << c.selector;
  }
  EXPECT_EQ(S_OK, filters.CreateAudioRenderer(0));
  EXPECT_EQ(ProbeFilter::ClassOf(filters.GetAudioRenderer().Get()), G("{E30629D1-27E5-11CE-875D-00608CB78066}"));
  EXPECT_EQ(S_OK, filters.CreateLine21Decoder(1));
  EXPECT_EQ(ProbeFilter::ClassOf(filters.GetLine21Decoder().Get()), G("{E4206432-01A1-4BEE-B3E1-3702C8EDC574}"));
}

// Both fields are filled first, so the test sees an existing instance being dropped and not merely
// a field that was empty all along.
TEST_F(Catalogue, AFailedRecreationLeavesTheFieldEmpty) {
  CMSFilters filters;
  ASSERT_EQ(S_OK, filters.CreateNullRenderer());
  ASSERT_EQ(S_OK, filters.CreateWavDest());
  FailingClasses() = {"{C1F400A4-3F08-11D3-9F0B-006008039E37}", "{3C78B8E2-6C4D-11D1-ADE2-0000F8754B99}"};
  // The maker's own error comes back unchanged here, while the WAV destination answers E_FAIL to
  // the very same failure. Callers cannot rely on one error code across the catalogue.
  EXPECT_EQ(E_OUTOFMEMORY, filters.CreateNullRenderer());
  EXPECT_TRUE(filters.IsNullRendererNull());
  EXPECT_EQ(E_FAIL, filters.CreateWavDest());  // normalised
  EXPECT_TRUE(filters.IsWavDestNull());
}

// Before anything is made, both decoder names are fixed defaults. Making the video decoder
// replaces its name with the one the filter reports about itself, and that name stays after
// ReleaseAll; the audio decoder, not created here, keeps its default.
TEST_F(Catalogue, DecoderProbesOutliveReleaseAll) {
  CMSFilters filters;
  EXPECT_EQ(filters.GetMSVideoDecoderName(), u"Microsoft MPEG-2 Video Decoder");
  EXPECT_EQ(filters.GetMSAudioDecoderName(), u"Microsoft MPEG-1/DD Audio Decoder");
  ASSERT_EQ(S_OK, filters.CreateMSVideoDecoder());
  filters.ReleaseAll();
  EXPECT_EQ(filters.GetMSVideoDecoderName(), u"Probe Decoder");
  EXPECT_EQ(filters.GetMSAudioDecoderName(), u"Microsoft MPEG-1/DD Audio Decoder");
}

TEST_F(Catalogue, FileWriterWithoutPathKeepsTheWriter) {
  CMSFilters filters;
  // The probe offers no IFileSinkFilter2: the writer stays made, the answer is E_FAIL.
  EXPECT_EQ(E_FAIL, filters.CreateFileWriter(u"/tmp/out.avi"));
  ComPtr<IBaseFilter> writer = filters.GetFileWriter();
  ASSERT_TRUE(writer);
  EXPECT_EQ(ProbeFilter::ClassOf(writer.Get()), G("{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}"));
  // The null path is refused before the field is touched: the writer made by the earlier call is
  // still the one held.
  EXPECT_EQ(E_POINTER, filters.CreateFileWriter(nullptr));
  EXPECT_EQ(filters.GetFileWriter().Get(), writer.Get());
  // Here nothing was made beforehand, so the empty field shows that a null path creates no filter
  // at all.
  EXPECT_EQ(E_POINTER, filters.CreateWavFileWriterA(nullptr));
  EXPECT_TRUE(filters.IsWavFileWriterNull());
}

namespace {

const GUID kSplitter = G("{0A4252A0-7E70-11D0-A5D6-28DB04C10000}");
// The category in which CreateCCDecoder and CreateWSTCodec look for their filters, which is why
// devices scripted under it can be found through the catalogue too.
const GUID kVbiCodecs = G("{07DAD660-22F1-11D1-A9F4-00C04FBBDE8F}");
const GUID kLine21 = G("{670AEA80-3A82-11D0-B79B-00AA003767A7}");
// Used as a major type, with kTeletext below as a subtype. The two differ in a single digit, so a
// mix-up is easy to miss.
const GUID kVbi = G("{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}");
const GUID kTeletext = G("{F72A76E3-EB0A-11D0-ACE4-0000C0CC16BA}");
// A filler that no search asks for, so a pin carrying it can match only through its other
// identifier.
const GUID kOther = G("{11111111-2222-3333-4444-555555555555}");
// One identity per scripted device, indexed by its place in the list; the class of a found filter
// thus tells which device was bound.
const GUID kProbeClass[] = {G("{0000AAA1-0000-0000-0000-000000000001}"), G("{0000AAA1-0000-0000-0000-000000000002}"),
                            G("{0000AAA1-0000-0000-0000-000000000003}"), G("{0000AAA1-0000-0000-0000-000000000004}")};

// Describes a device whose binding builds a new probe filter each time. The plans are captured by
// value, because the binder runs long after the arguments of this call are gone.
DeviceEntry Device(const char16_t* name, int index, std::vector<ProbePinPlan> pins) {
  return DeviceEntry{name, std::u16string(u"probe:") + name, [index, pins](REFIID riid, void** ppv) {
                       auto* filter = new ProbeFilter(kProbeClass[index], pins);
                       // The count goes from 0 to 1 here, to 2 in a successful QueryInterface and
                       // back to 1 in Release, leaving the caller's reference. If the interface is
                       // refused, Release brings it to 0 and the filter deletes itself.
                       filter->AddRef();
                       HRESULT hr = filter->QueryInterface(riid, ppv);
                       filter->Release();
                       return hr;
                     }};
}

}  // namespace

// Each device fits some searches and narrowly misses others, so a wrong rule about position,
// direction or matching picks a different device and not just a failure.
TEST_F(Catalogue, CategorySearchLooksAtTheFirstTypeOfEachPin) {
  // 0: teletext second in its list; 1: line-21 output; 2: input pin with the VBI type;
  // 3: subtype teletext under another major type.
  DWORD cookie = RegisterDeviceSource(kVbiCodecs, [] {
    return std::vector<DeviceEntry>{
        Device(u"Late Teletext", 0, {{PINDIR_OUTPUT, {{kOther, kOther}, {kVbi, kTeletext}}}}),
        Device(u"Caption Codec", 1, {{PINDIR_OUTPUT, {{kLine21, kOther}}}}),
        Device(u"Vbi Input", 2, {{PINDIR_INPUT, {{kVbi, kOther}}}}),
        Device(u"Teletext Codec", 3, {{PINDIR_OUTPUT, {{kOther, kTeletext}}}}),
    };
  });
  struct Case {
    const char* what;
    PIN_DIRECTION direction;
    const GUID* major;
    const GUID* subtype;
    HRESULT result;
    // Index into kProbeClass of the expected device, or -1 where the search must fail.
    int found;
  };
  // Trace of "major or subtype": device 0 starts with the filler type, device 1 has another major
  // type, device 2 has the VBI type but on an input pin, and device 3 matches by subtype alone, so
  // 3 is found. If both had to match, that search would fail.
  const Case cases[] = {
      {"no types: first that binds", PINDIR_OUTPUT, nullptr, nullptr, S_OK, 0},
      {"major only", PINDIR_OUTPUT, &kLine21, nullptr, S_OK, 1},
      {"major or subtype", PINDIR_OUTPUT, &kVbi, &kTeletext, S_OK, 3},
      {"second type not looked at", PINDIR_OUTPUT, &kVbi, nullptr, E_FAIL, -1},
      {"input pins", PINDIR_INPUT, &kVbi, nullptr, S_OK, 2},
      {"subtype only", PINDIR_OUTPUT, nullptr, &kTeletext, S_OK, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IBaseFilter> filter;
    HRESULT hr = c.direction == PINDIR_OUTPUT
                     ? CreateFilterFromCategoryByOutputType(kVbiCodecs, c.major, c.subtype, &filter)
                     : CreateFilterFromCategoryByInputType(kVbiCodecs, c.major, c.subtype, &filter);
    EXPECT_EQ(hr, c.result);
    if (c.found >= 0) {
      EXPECT_EQ(ProbeFilter::ClassOf(filter.Get()), kProbeClass[c.found]);
    }
  }
  CMSFilters filters;
  EXPECT_EQ(S_OK, filters.CreateCCDecoder());
  EXPECT_EQ(ProbeFilter::ClassOf(filters.GetCCDecoder().Get()), kProbeClass[1]);
  EXPECT_EQ(S_OK, filters.CreateWSTCodec());
  EXPECT_EQ(ProbeFilter::ClassOf(filters.GetWSTCodec().Get()), kProbeClass[3]);

  ComPtr<IBaseFilter> byName;
  // Names are compared without regard to case but as a whole: "caption CODEC" finds the device,
  // while the bare prefix "Caption" does not.
  EXPECT_EQ(S_OK, CreateFilterFromCategoryByName(kVbiCodecs, u"caption CODEC", &byName));
  EXPECT_EQ(ProbeFilter::ClassOf(byName.Get()), kProbeClass[1]);
  EXPECT_EQ(E_FAIL, CreateFilterFromCategoryByName(kVbiCodecs, u"Caption", &byName));
  EXPECT_EQ(E_POINTER, CreateFilterFromCategoryByName(kVbiCodecs, nullptr, &byName));
  // Withdraws the scripted devices, so later tests do not find them in this category. The checks
  // above are all EXPECT and not ASSERT, so a failed one does not skip this line.
  RevokeDeviceSource(cookie);
}

// Null types match the first device that binds, yet with no device they give E_FAIL and not an
// empty success. The tee, made through the catalogue, fails the same way and leaves its field
// empty.
TEST_F(Catalogue, EmptyCategoryFailsEveryWay) {
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(E_FAIL, CreateFilterFromCategoryByOutputType(kSplitter, nullptr, nullptr, &filter));
  EXPECT_EQ(E_FAIL, CreateFilterFromCategoryByInputType(kSplitter, &kVbi, nullptr, &filter));
  EXPECT_EQ(E_FAIL, CreateFilterFromCategoryByName(kSplitter, u"Tee", &filter));
  CMSFilters filters;
  EXPECT_EQ(E_FAIL, filters.CreateTee());
  EXPECT_TRUE(filters.IsTeeNull());
}

namespace {

// Returns a copy of the format block for comparison. The block itself still belongs to the type,
// which the caller must release with FreeMediaType.
std::vector<BYTE> FormatBytes(const GUID& subtype, DWORD width, DWORD height, AM_MEDIA_TYPE* type, BYTE* id,
                              ULONG* substream, int32_t* offset) {
  EXPECT_EQ(S_OK, BuildProgramStreamPinType(subtype, width, height, type, id, substream, offset));
  std::vector<BYTE> bytes(type->pbFormat, type->pbFormat + type->cbFormat);
  return bytes;
}

}  // namespace

// Reads the block by byte offset and not through a structure, so a change in packing or field
// order is caught even if builder and reader would agree on it.
TEST(ProgramStreamPinTypes, Mpeg2VideoInfoHoldsASequenceHeaderOfTheSize) {
  struct Case {
    DWORD width, height;
    BYTE size[3];  // sequence header bytes 4 to 6
  };
  // Width and height are packed as 12 bits each: 720 is 0x2D0 and 480 is 0x1E0, giving 2D 01 E0.
  // In the last case the sizes exceed 16 bits; only the low halves count, so 0x102D0 by 0x201E0
  // gives the same bytes as 720 by 480.
  for (const Case c : {Case{720, 480, {0x2D, 0x01, 0xE0}}, Case{352, 288, {0x16, 0x01, 0x20}},
                       Case{1920, 1080, {0x78, 0x04, 0x38}}, Case{0x10000 + 720, 0x20000 + 480, {0x2D, 0x01, 0xE0}}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Left uninitialised, so each field checked below has to be written by the builder.
    AM_MEDIA_TYPE type;
    BYTE id = 0;
    // Starts at 1, like the offset, because the expected value is 0 and an output that was never
    // written must not pass.
    ULONG substream = 1;
    int32_t offset = 1;
    auto bytes = FormatBytes(MEDIASUBTYPE_MPEG2_VIDEO, c.width, c.height, &type, &id, &substream, &offset);
    // Fatal on purpose, since the reads below use fixed offsets up to the end: the sequence header
    // starts at 132 and is 12 bytes long, 144 in all.
    ASSERT_EQ(bytes.size(), 144u);
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.formattype, FORMAT_MPEG2Video);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.lSampleSize, 0u);
    EXPECT_EQ(id, 0xE0);
    EXPECT_EQ(substream, 0u);
    EXPECT_EQ(offset, 0);
    // Puts four bytes together with the lowest first, so the read needs no alignment.
    auto u32 = [&](size_t at) {
      return static_cast<DWORD>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    DWORD w = c.width & 0xFFFF, h = c.height & 0xFFFF;
    EXPECT_EQ(u32(0), 0u);  // source rectangle
    EXPECT_EQ(u32(8), w);
    EXPECT_EQ(u32(12), h);
    for (size_t at = 16; at < 32; at += 4) EXPECT_EQ(u32(at), 0u);  // target, rates
    // In units of 100 nanoseconds, 333667 is about 29.97 frames per second.
    EXPECT_EQ(u32(40), 333667u);                                     // time per frame, low half
    EXPECT_EQ(u32(44), 0u);
    EXPECT_EQ(u32(56), 4u);  // aspect 4:3
    EXPECT_EQ(u32(60), 3u);
    EXPECT_EQ(u32(72), 40u);  // bitmap header
    EXPECT_EQ(u32(76), w);
    EXPECT_EQ(u32(80), h);
    EXPECT_EQ(u32(116), 12u);  // sequence header length
    EXPECT_EQ(u32(120), 2u);   // main profile
    EXPECT_EQ(u32(124), 2u);   // main level
    // After the start code and size, 0x24 holds aspect code 2 (4:3) and rate code 4 (29.97), in
    // line with the fields checked above. The 18 bits of bit rate from 13 88 and the top of 23 are
    // 20000, in units of 400 bits per second: 8000000.
    const std::vector<BYTE> header(bytes.begin() + 132, bytes.end());
    EXPECT_EQ(header, (std::vector<BYTE>{0x00, 0x00, 0x01, 0xB3, c.size[0], c.size[1], c.size[2], 0x24, 0x13, 0x88,
                                         0x23, 0x80}));
    FreeMediaType(type);
  }
}

// Both audio kinds get the same 40 bytes: an 18-byte wave header plus 22 extra. In the values
// checked here, only the subtype and the three numbers used to map the stream tell them apart.
TEST(ProgramStreamPinTypes, AudioPinsShareOneMpegWaveFormat) {
  // Tag 0x50, 2 channels, 48000, the 8192000 byte rate as announced, align 4, 16 bits, 22 extra;
  // layer 2, 256000, mode 1, extension 1, emphasis 1, flags 0x1C, PTS 0.
  const std::vector<BYTE> expected = {0x50, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x7D, 0x00, 0x04, 0x00,
                                      0x10, 0x00, 0x16, 0x00, 0x02, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00,
                                      0x01, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  struct Case {
    const GUID* subtype;
    BYTE id;
    ULONG substream;
    int32_t offset;
  };
  // MPEG audio has a stream id of its own, so substream and offset are 0. AC-3 travels in the
  // shared private stream 0xBD, so it also needs substream 0x80 and an offset of 4. The picture
  // size passed below leaves the audio format as it is.
  for (const Case c : {Case{&MEDIASUBTYPE_MPEG1Payload, 0xC0, 0, 0}, Case{&MEDIASUBTYPE_DOLBY_AC3, 0xBD, 0x80, 4}}) {
    AM_MEDIA_TYPE type;
    BYTE id = 0;
    ULONG substream = 0;
    int32_t offset = 0;
    EXPECT_EQ(FormatBytes(*c.subtype, 720, 480, &type, &id, &substream, &offset), expected);
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(type.subtype, *c.subtype);
    EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(substream, c.substream);
    EXPECT_EQ(offset, c.offset);
    FreeMediaType(type);
  }
}

TEST_F(Catalogue, UnknownDemuxPinSubtypeIsAnErrorAndMakesNoPin) {
  CMSFilters filters;
  ComPtr<IPin> pin;
  // The subtype is a valid one, so this error comes from the missing demultiplexer alone; it has
  // to be created before any pin is asked for.
  EXPECT_EQ(E_POINTER, filters.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG2_VIDEO, u"Video", &pin, 720, 480));
  ASSERT_EQ(S_OK, filters.CreateDemux());
  const GUID aac = G("{000000FF-0000-0010-8000-00AA00389B71}");
  // Now the demultiplexer exists, and the unknown subtype is the only reason left to refuse.
  HRESULT hr = filters.CreateDemuxOutputPin(aac, u"Audio", &pin, 0, 0);
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(pin);
}

namespace {

// A profile of the Windows Media model with the given name and one stream per given type.
ComPtr<IWMProfile> MakeProfile(const std::u16string& name, bool video, bool audio) {
  ComPtr<IWMProfileManager> manager;
  EXPECT_EQ(S_OK, WMCreateProfileManager(&manager));
  ComPtr<IWMProfile> profile;
  EXPECT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_8_0, &profile));
  profile->SetName(name.c_str());
  profile->SetDescription(u"made by the test");
  // Streams are numbered from 1 in the order added: video 1 and audio 2, or audio 1 when it stands
  // alone.
  WORD number = 1;
  // Returns void, so the ASSERTs are allowed, but a failing one leaves only this lambda; the
  // enclosing function goes on and returns the profile as far as it was built.
  auto add = [&](const GUID& major, const GUID& format, const void* block, ULONG size) {
    ComPtr<IWMStreamConfig> stream;
    ASSERT_EQ(S_OK, profile->CreateNewStream(major, &stream));
    stream->SetStreamNumber(number++);
    ComPtr<IWMMediaProps> props;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)));
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.formattype = format;
    type.cbFormat = size;
    // Points straight at the caller's local structure. The type does not own the block, so it must
    // not be passed to FreeMediaType.
    type.pbFormat = static_cast<BYTE*>(const_cast<void*>(block));
    ASSERT_EQ(S_OK, props->SetMediaType(&type));
    ASSERT_EQ(S_OK, profile->AddStream(stream.Get()));
  };
  if (video) {
    VIDEOINFOHEADER info{};
    // Only the source rectangle carries the size; width and height in the bitmap header stay 0.
    // The 640 by 360 expected in the summary can therefore come only from here.
    info.rcSource = {0, 0, 640, 360};
    info.dwBitRate = 1500000;
    info.bmiHeader.biSize = 40;
    add(MEDIATYPE_Video, FORMAT_VideoInfo, &info, sizeof info);
  }
  if (audio) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = 0x161;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 44100;
    // In bytes per second, whereas the summary reports bits: 16000 times 8 is the 128000 expected
    // there.
    wave.nAvgBytesPerSec = 16000;
    wave.wBitsPerSample = 16;
    add(MEDIATYPE_Audio, FORMAT_WaveFormatEx, &wave, sizeof wave);
  }
  return profile;
}

// Lowest byte first and byte by byte, so it can read at any offset of the summary.
DWORD U32(const BYTE* at) { return static_cast<DWORD>(at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24); }

}  // namespace

TEST(WMProfileSummary, FieldsSitAtTheirOffsets) {
  std::u16string longName(300, u'n');
  // Marks index 254, the last character that survives the cut, so that a cut one place too early
  // or too late shows.
  longName[254] = u'e';
  struct Case {
    const char* what;
    bool video, audio;
  };
  for (const Case c : {Case{"video and audio", true, true}, Case{"video only", true, false},
                       Case{"audio only", false, true}}) {
    SCOPED_TRACE(c.what);
    auto profile = MakeProfile(longName, c.video, c.audio);
    WMProfileInfo info;
    // Fills the summary with a pattern that is not zero. The fields of a missing stream are
    // expected to be 0, and this way they pass only if the call really writes them.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(S_OK, CMSFilters::GetWMProfileInfo(profile.Get(), &info));
    const BYTE* b = reinterpret_cast<const BYTE*>(&info);
    EXPECT_EQ(U32(b + 0), 0u);
    GUID id{};
    ComPtr<IWMProfile2> profile2;
    // The identifier is reached through the second profile interface, which gives the test its own
    // copy to compare with the one at offset 4.
    ASSERT_EQ(S_OK, profile->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&profile2)));
    profile2->GetProfileID(&id);
    EXPECT_EQ(0, std::memcmp(b + 4, &id, 16));
    // The name is cut to 255 characters and ends there.
    EXPECT_EQ(b[20 + 254 * 2], 'e');
    EXPECT_EQ(b[20 + 255 * 2], 0);
    EXPECT_EQ(b[20 + 255 * 2 + 1], 0);
    EXPECT_EQ(std::u16string(info.description), u"made by the test");
    EXPECT_EQ(U32(b + 1556), c.video ? 1u : 0u);
    EXPECT_EQ(U32(b + 1560), c.video ? 640u : 0u);
    EXPECT_EQ(U32(b + 1564), c.video ? 360u : 0u);
    EXPECT_EQ(U32(b + 1568), c.video ? 1500000u : 0u);
    EXPECT_EQ(U32(b + 1572), c.audio ? 1u : 0u);
    EXPECT_EQ(U32(b + 1576), c.audio ? 44100u : 0u);
    EXPECT_EQ(b[1580] | b[1581] << 8, c.audio ? 16 : 0);
    EXPECT_EQ(b[1582] | b[1583] << 8, c.audio ? 2 : 0);
    EXPECT_EQ(U32(b + 1584), c.audio ? 128000u : 0u);
  }
  EXPECT_EQ(E_POINTER, CMSFilters::GetWMProfileInfo(nullptr, nullptr));
}

TEST(WMProfileSummary, SystemProfilesLoadByTheirId) {
  ComPtr<IWMProfileManager> manager;
  ASSERT_EQ(S_OK, WMCreateProfileManager(&manager));
  DWORD count = 0;
  ASSERT_EQ(S_OK, manager->GetSystemProfileCount(&count));
  // Without at least one system profile the loop below would check nothing and still pass.
  ASSERT_GT(count, 0u);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(S_OK, manager->LoadSystemProfile(i, &profile));
    // Neither summary is initialised, yet they are later compared as raw memory. This holds only
    // while GetWMProfileInfo writes the entire structure, including the space behind the ends of
    // the strings.
    WMProfileInfo direct, byId;
    ASSERT_EQ(S_OK, CMSFilters::GetWMProfileInfo(profile.Get(), &direct));
    ASSERT_EQ(S_OK, CMSFilters::GetWMProfileInfoByID(direct.profileId, &byId)) << i;
    EXPECT_EQ(0, std::memcmp(&direct, &byId, sizeof direct)) << i;
    EXPECT_TRUE(direct.hasVideo || direct.hasAudio) << i;
  }
  WMProfileInfo info;
  // An identifier that belongs to no profile is reported as an error, not as an empty summary.
  EXPECT_EQ(E_FAIL, CMSFilters::GetWMProfileInfoByID(G("{01234567-89AB-CDEF-0123-456789ABCDEF}"), &info));
}

// Each case gives the formats a pin offers, the one wanted, and both the answer and the number of
// formats set on the pin, since a failing call may still have changed the pin.
TEST(PinWaveFormat, OnlyTheExactFormatInForceCountsAsSuccess) {
  struct Case {
    const char* what;
    std::vector<WAVEFORMATEX> offered;
    WAVEFORMATEX wanted;
    HRESULT result;
    size_t sets;
  };
  // Only the byte rate is filled in; the fields left at 0 count as not asked for. Of the two types
  // offered in that case, 2 channels at 22050 and 16 bits match: 22050 times 4 is 88200.
  WAVEFORMATEX byRate{};
  byRate.nAvgBytesPerSec = 88200;
  // A type that leaves its byte rate 0 (as a compressed or sloppy type may).
  WAVEFORMATEX noByteRate = Pcm(1, 22050, 8);
  noByteRate.nAvgBytesPerSec = 0;
  // A partial match is tried but not accepted: the 8-bit type agrees in rate and channels and is
  // set once, yet the answer is E_FAIL because the bits differ. A wish with all fields 0 is
  // refused before anything is set, although a type with byte rate 0 is on offer.
  const Case cases[] = {
      {"44100 only, 48000 asked", {Pcm(2, 44100, 16), Pcm(1, 44100, 8)}, Pcm(2, 48000, 16), E_FAIL, 0},
      {"exact type second", {Pcm(1, 44100, 8), Pcm(2, 48000, 16)}, Pcm(2, 48000, 16), S_OK, 1},
      {"rate and channels without the bits", {Pcm(2, 48000, 8)}, Pcm(2, 48000, 16), E_FAIL, 1},
      {"byte rate alone", {Pcm(2, 48000, 16), Pcm(2, 22050, 16)}, byRate, S_OK, 1},
      {"a type without byte rate is no match", {noByteRate, Pcm(2, 48000, 16)}, Pcm(2, 48000, 16), S_OK, 1},
      {"only a type without byte rate", {noByteRate}, Pcm(2, 48000, 16), E_FAIL, 0},
      {"nothing asked is refused", {noByteRate, Pcm(2, 48000, 16)}, WAVEFORMATEX{}, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* filter = new ScriptedAudioFilter;
    // Keeps the filter alive for this round; the raw pointer and the pin reached through it are
    // good only as long as this lives.
    ComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(filter));
    filter->Pin()->formats = c.offered;
    WAVEFORMATEX wanted = c.wanted;
    if (c.wanted.nAvgBytesPerSec == 0) wanted.nAvgBytesPerSec = 0;
    EXPECT_EQ(CMSFilters::SetPinWaveFormat(filter->Pin(), wanted), c.result);
    EXPECT_EQ(filter->Pin()->setCalls.size(), c.sets);
    // What was set is the type asked for, never the one without a byte rate.
    for (const WAVEFORMATEX& set : filter->Pin()->setCalls) EXPECT_NE(set.nAvgBytesPerSec, 0u);
  }
  auto* filter = new ScriptedAudioFilter;
  ComPtr<IBaseFilter> hold(static_cast<IBaseFilter*>(filter));
  filter->Pin()->formats = {Pcm(2, 44100, 16)};
  // The arguments run rate, bits, channels, while Pcm takes channels, rate, bits. The pin offers
  // 44100 only, so 48000 fails, and the same pin then still accepts the rate it has.
  EXPECT_EQ(E_FAIL, CMSFilters::SetPinAudioFormat(filter->Pin(), 48000, 16, 2));
  EXPECT_EQ(S_OK, CMSFilters::SetPinAudioFormat(filter->Pin(), 44100, 16, 2));
  EXPECT_EQ(E_POINTER, CMSFilters::SetPinAudioFormat(nullptr, 44100, 16, 2));
}
