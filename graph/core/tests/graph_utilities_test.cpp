// The graph utilities on filters whose pins a test lays out, on the real graph manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "graph/core/graph_objects.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/com/rot.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/format.h"

namespace {

DS_GUID(CLSID_LayoutFilter, 0x6A1B0C11, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77);

// One pin of a LayoutFilter. The pin's place in the layout vector is also its place in the
// filter's enumeration, which the expected numbers in the tests rely on.
struct PinLayout {
  PIN_DIRECTION direction;
  std::vector<GUID> subtypes;  // video media types with these subtypes, in order
};

// Serves both pin classes. With {yuy2, rgb}, position 0 gives yuy2, 1 gives rgb and 2 ends the
// list. VFW_S_NO_MORE_ITEMS is a success code, so a caller must compare with S_OK and not use
// SUCCEEDED.
HRESULT OfferedType(const std::vector<GUID>& subtypes, int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position >= static_cast<int>(subtypes.size())) return VFW_S_NO_MORE_ITEMS;
  // Clears the caller's type first, so no format block or field from an earlier position stays in
  // it.
  type->InitMediaType();
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&subtypes[position]);
  return S_OK;
}

class LayoutInputPin final : public CBaseInputPin {
 public:
  LayoutInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, std::vector<GUID> subtypes)
      : CBaseInputPin("in", filter, lock, hr, u"In"), subtypes_(std::move(subtypes)) {}
  // Accepts any type, so a connection in these tests cannot fail on this check. The subtypes in
  // the layout are only what the pin offers.
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* type) override { return OfferedType(subtypes_, position, type); }

 private:
  std::vector<GUID> subtypes_;
};

class LayoutOutputPin final : public CBaseOutputPin {
 public:
  LayoutOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, std::vector<GUID> subtypes)
      : CBaseOutputPin("out", filter, lock, hr, u"Out"), subtypes_(std::move(subtypes)) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* type) override { return OfferedType(subtypes_, position, type); }
  // The base class needs this to complete a connection. One buffer of 16 bytes is enough because
  // these tests connect the pins but send no samples.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
    properties->cBuffers = 1;
    properties->cbBuffer = 16;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(properties, &actual);
  }

 private:
  std::vector<GUID> subtypes_;
};

class LayoutFilter final : public CBaseFilter {
 public:
  explicit LayoutFilter(const std::vector<PinLayout>& layout) : CBaseFilter("layout", nullptr, &lock_, CLSID_LayoutFilter) {
    HRESULT hr = S_OK;
    for (const auto& pin : layout) {
      if (pin.direction == PINDIR_INPUT)
        pins_.push_back(std::make_unique<LayoutInputPin>(this, &lock_, &hr, pin.subtypes));
      else
        pins_.push_back(std::make_unique<LayoutOutputPin>(this, &lock_, &hr, pin.subtypes));
    }
  }
  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  // An index outside the range gives null, which is how the base filter's pin enumeration learns
  // of a bad position. The returned pin still belongs to the filter.
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[n].get() : nullptr; }

 private:
  // Declared before the pins, which keep a pointer to it: members are destroyed in reverse order,
  // so the lock outlives them.
  CCritSec lock_;
  std::vector<std::unique_ptr<CBasePin>> pins_;
};

// Takes the first reference to the new filter, so the filter deletes itself when the last ComPtr
// or graph lets go of it. Attaching the pointer without adding a reference would leave the count
// one too low.
ComPtr<IBaseFilter> MakeLayout(const std::vector<PinLayout>& layout) {
  auto* filter = new LayoutFilter(layout);
  ComPtr<IBaseFilter> result(static_cast<IBaseFilter*>(filter));  // CUnknown starts at 0
  return result;
}

class ProbeGraph final : public CGraphObject {
 public:
  // The object has room for one registration only, so this shows the latest one, or 0 after it was
  // revoked.
  DWORD Cookie() const { return m_dwRotRegister; }

 protected:
  bool IsFamilyIdentifier(REFIID) const override { return false; }
};

// Translates a pin into its place in the filter's enumeration, counting inputs and outputs
// together, or -1 if the pin is not one of the filter's. Pins are compared by pointer.
int PinIndex(IBaseFilter* filter, IPin* pin) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> each;
  for (int i = 0; pins->Next(1, &each, nullptr) == S_OK; ++i)
    if (each.Get() == pin) return i;
  return -1;
}

class GraphUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessHome("graph-utilities-test");
    ASSERT_EQ(RegisterStockClassObjects(), S_OK);
    graph_ = new ProbeGraph;
    ASSERT_EQ(graph_->BuildGraph(), S_OK);
  }
  void TearDown() override { graph_->Release(); }
  ProbeGraph* graph_ = nullptr;
};

TEST_F(GraphUtilities, PinFindersFollowDirectionOrderAndFirstMediaType) {
  const GUID rgb = MEDIASUBTYPE_RGB32, yuy2 = MEDIASUBTYPE_YUY2;
  // The enumeration places are 0 input rgb, 1 output yuy2 then rgb, 2 input yuy2, 3 output rgb and
  // 4 output rgb. The expected values below are these places, not the index within a direction.
  auto filter = MakeLayout({{PINDIR_INPUT, {rgb}},
                            {PINDIR_OUTPUT, {yuy2, rgb}},
                            {PINDIR_INPUT, {yuy2}},
                            {PINDIR_OUTPUT, {rgb}},
                            {PINDIR_OUTPUT, {rgb}}});
  struct Case {
    const char* name;
    PIN_DIRECTION direction;
    int index;
    int found;  // enumeration position, -1 for E_FAIL
  };
  // The index counts only pins of the wanted direction: input 1 skips the output at place 1 and is
  // found at place 2, and output 2 is found at place 4. With only two inputs, input 2 fails.
  const Case byIndex[] = {
      {"second input", PINDIR_INPUT, 1, 2}, {"first input", PINDIR_INPUT, 0, 0}, {"third input", PINDIR_INPUT, 2, -1},
      {"first output", PINDIR_OUTPUT, 0, 1}, {"third output", PINDIR_OUTPUT, 2, 4},
  };
  for (const auto& c : byIndex) {
    SCOPED_TRACE(c.name);
    ComPtr<IPin> pin;
    HRESULT hr = CBaseGraph::GetPin(filter.Get(), c.direction, c.index, &pin);
    EXPECT_EQ(hr, c.found < 0 ? E_FAIL : S_OK);
    // On failure the output pointer must stay null, which this maps to -1.
    EXPECT_EQ(pin ? PinIndex(filter.Get(), pin.Get()) : -1, c.found);
  }
  EXPECT_EQ(PinIndex(filter.Get(), CBaseGraph::GetOutPin(filter.Get(), 1)), 3);
  EXPECT_EQ(CBaseGraph::GetInPin(filter.Get(), 5), nullptr);

  // The sink takes the fourth pin's connection so "unconnected only" has something to skip.
  auto sink = MakeLayout({{PINDIR_INPUT, {rgb}}});
  // Both filters have to be in the graph before it will connect their pins.
  graph_->GraphBuilder()->AddFilter(filter.Get(), u"layout");
  graph_->GraphBuilder()->AddFilter(sink.Get(), u"sink");
  ASSERT_EQ(graph_->GraphBuilder()->ConnectDirect(CBaseGraph::GetOutPin(filter.Get(), 1),
                                                  CBaseGraph::GetInPin(sink.Get(), 0), nullptr),
            S_OK);

  struct TypeCase {
    const char* name;
    PIN_DIRECTION direction;
    const GUID* major;
    const GUID* subtype;
    BOOL unconnectedOnly;
    int found;
  };
  // Only a pin's first offered type counts: place 1 offers rgb second, so the search for rgb
  // passes it and finds place 3. Place 3 is connected to the sink, so asking for unconnected pins
  // moves on to place 4. A null major type or subtype matches anything.
  const TypeCase byType[] = {
      {"no type: first output", PINDIR_OUTPUT, nullptr, nullptr, FALSE, 1},
      {"rgb first type only", PINDIR_OUTPUT, nullptr, &rgb, FALSE, 3},
      {"rgb unconnected", PINDIR_OUTPUT, nullptr, &rgb, TRUE, 4},
      {"yuy2 output", PINDIR_OUTPUT, &MEDIATYPE_Video, &yuy2, FALSE, 1},
      {"audio nowhere", PINDIR_OUTPUT, &MEDIATYPE_Audio, nullptr, FALSE, -1},
      {"yuy2 input", PINDIR_INPUT, nullptr, &yuy2, FALSE, 2},
  };
  for (const auto& c : byType) {
    SCOPED_TRACE(c.name);
    ComPtr<IPin> pin;
    HRESULT hr = CBaseGraph::GetPinByMediaType(filter.Get(), c.direction, c.major, c.subtype, c.unconnectedOnly, &pin);
    EXPECT_EQ(hr, c.found < 0 ? E_FAIL : S_OK);
    EXPECT_EQ(pin ? PinIndex(filter.Get(), pin.Get()) : -1, c.found);
  }
  ULONG inputs = 0, outputs = 0;
  // Counts connected and unconnected pins alike: the output taken by the sink is still one of the
  // three.
  EXPECT_EQ(CBaseGraph::CountFilterPins(filter.Get(), &inputs, &outputs), S_OK);
  EXPECT_EQ(inputs, 2u);
  EXPECT_EQ(outputs, 3u);
  EXPECT_TRUE(CBaseGraph::IsFilterConnected(sink.Get()));
  // The filter is checked before the output pointer is used, which is null here as well.
  EXPECT_EQ(CBaseGraph::GetPin(nullptr, PINDIR_INPUT, 0, nullptr), E_POINTER);
}

TEST_F(GraphUtilities, RemoveFilterChainTearsDownstreamOnly) {
  const GUID rgb = MEDIASUBTYPE_RGB32;
  // Runs the same chain twice: first only disconnecting the downstream filters, then also removing
  // them from the graph.
  for (BOOL removeFilters : {FALSE, TRUE}) {
    SCOPED_TRACE(removeFilters);
    auto upstream = MakeLayout({{PINDIR_OUTPUT, {rgb}}});
    auto capture = MakeLayout({{PINDIR_INPUT, {rgb}}, {PINDIR_OUTPUT, {rgb}}});
    auto middle = MakeLayout({{PINDIR_INPUT, {rgb}}, {PINDIR_OUTPUT, {rgb}}});
    auto last = MakeLayout({{PINDIR_INPUT, {rgb}}});
    IGraphBuilder* builder = graph_->GraphBuilder();
    builder->AddFilter(upstream.Get(), u"upstream");
    builder->AddFilter(capture.Get(), u"capture");
    builder->AddFilter(middle.Get(), u"middle");
    builder->AddFilter(last.Get(), u"last");
    // Joins the first output to the first input, which is enough because no filter in this chain
    // has more than one of either.
    auto connect = [&](IBaseFilter* from, IBaseFilter* to) {
      return builder->ConnectDirect(CBaseGraph::GetOutPin(from, 0), CBaseGraph::GetInPin(to, 0), nullptr);
    };
    ASSERT_EQ(connect(upstream.Get(), capture.Get()), S_OK);
    ASSERT_EQ(connect(capture.Get(), middle.Get()), S_OK);
    ASSERT_EQ(connect(middle.Get(), last.Get()), S_OK);

    // The given filter is where the cut begins: its output side is torn down, but its input
    // connection and its own place in the graph remain.
    graph_->RemoveFilterChain(capture.Get(), removeFilters);
    EXPECT_TRUE(CBaseGraph::IsFilterConnected(upstream.Get()));  // the upstream side stays
    EXPECT_FALSE(CBaseGraph::IsFilterConnected(middle.Get()));
    EXPECT_FALSE(CBaseGraph::IsFilterConnected(last.Get()));
    ComPtr<IBaseFilter> found;
    // The starting filter stays in the graph in both modes; only those after it follow
    // removeFilters.
    EXPECT_EQ(SUCCEEDED(builder->FindFilterByName(u"capture", &found)), true);
    EXPECT_EQ(SUCCEEDED(builder->FindFilterByName(u"middle", &found)), !removeFilters);
    EXPECT_EQ(SUCCEEDED(builder->FindFilterByName(u"last", &found)), !removeFilters);
    // Both passes use the fixture's one graph and the same names, so whatever is left must go
    // before the next pass adds its filters. After the removing pass only the first two names are
    // still found.
    for (auto* name : {u"upstream", u"capture", u"middle", u"last"})
      if (SUCCEEDED(builder->FindFilterByName(name, &found))) {
        builder->RemoveFilter(found.Get());
      }
  }
}

TEST_F(GraphUtilities, TwoRotRegistrationsOnlyTheSecondRevoked) {
  // Must match the name AddGraphToRot registers character for character: the graph pointer cut to
  // 32 bits and the process id, both as eight hex digits. Otherwise the moniker would look up some
  // other entry.
  std::u16string name = FormatW(u"FilterGraph %08x pid %08x",
                                static_cast<unsigned>(reinterpret_cast<uintptr_t>(graph_->GraphBuilder())),
                                static_cast<unsigned>(::getpid()));
  ComPtr<IMoniker> moniker;
  ASSERT_EQ(CreateItemMoniker(u"!", name.c_str(), &moniker), S_OK);
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);

  EXPECT_TRUE(SUCCEEDED(graph_->AddGraphToRot()));
  // Saved here because the next registration overwrites the object's only cookie, and the first
  // entry could not be revoked without it.
  DWORD first = graph_->Cookie();
  EXPECT_TRUE(SUCCEEDED(graph_->AddGraphToRot()));
  EXPECT_NE(graph_->Cookie(), first);
  // Revokes just the cookie held now, the second one, and sets it to 0.
  graph_->RemoveGraphFromRot();
  EXPECT_EQ(graph_->Cookie(), 0u);
  EXPECT_EQ(table->IsRunning(moniker.Get()), S_OK);  // the first stays
  ComPtr<IUnknown> object;
  EXPECT_EQ(table->GetObject(moniker.Get(), &object), S_OK);
  // Takes out the first entry by hand. Until this the table still listed the graph under its name,
  // which is why IsRunning answers S_FALSE only now.
  EXPECT_EQ(table->Revoke(first), S_OK);
  EXPECT_EQ(table->IsRunning(moniker.Get()), S_FALSE);
}

TEST_F(GraphUtilities, RegisteredFilterByExactName) {
  ComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper)), S_OK);
  // A version 1 record with no pins. The lowest merit keeps automatic connection from choosing
  // this entry, while a lookup by name still finds it.
  REGFILTER2 record{1, MERIT_DO_NOT_USE, 0, nullptr, nullptr};
  ASSERT_EQ(mapper->RegisterFilter(CLSID_InfTee, u"Infinite Pin Tee Filter", nullptr, &CLSID_LegacyAmFilterCategory,
                                   nullptr, &record),
            S_OK);
  struct Case {
    const char16_t* name;
    HRESULT result;
  };
  // The name must match as a whole and in case: the lower-case spelling and the shortened name
  // both fail, and the output stays null.
  for (const Case c : {Case{u"Infinite Pin Tee Filter", S_OK}, Case{u"infinite pin tee filter", E_FAIL},
                       Case{u"Infinite Pin Tee", E_FAIL}}) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CBaseGraph::CreateRegisteredFilterByName(c.name, &filter), c.result);
    EXPECT_EQ(filter != nullptr, c.result == S_OK);
    if (filter) {
      // Checks that the filter created is really of the class registered under that name.
      CLSID clsid{};
      filter->GetClassID(&clsid);
      EXPECT_EQ(clsid, CLSID_InfTee);
    }
  }
  // The narrow form must find the same entry from an ordinary char string.
  ComPtr<IBaseFilter> narrow;
  EXPECT_EQ(CBaseGraph::CreateRegisteredFilterByNameA("Infinite Pin Tee Filter", &narrow), S_OK);
}

// A seeking target that accepts or refuses frame time and records the position set.
class RecordingSeeking final : public ComObject<IMediaSeeking> {
 public:
  // Decides which way SeekToFrame goes: if the frame format is refused, it has to calculate a time
  // instead.
  bool framesAccepted = false;
  bool mediaTimeSupported = true;
  LONGLONG duration = 0;
  LONGLONG setPosition = -1;
  // The stop flags start at 99 because AM_SEEKING_NoPositioning is 0, and a call that set nothing
  // would otherwise look correct.
  DWORD setFlags = 0, stopFlags = 99;
  GUID format = TIME_FORMAT_MEDIA_TIME;
  HRESULT GetCapabilities(DWORD*) override { return E_NOTIMPL; }
  HRESULT CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
  HRESULT IsFormatSupported(const GUID* f) override {
    return *f == TIME_FORMAT_MEDIA_TIME && mediaTimeSupported ? S_OK : S_FALSE;
  }
  HRESULT QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
  HRESULT GetTimeFormat(GUID* f) override { return *f = format, S_OK; }
  HRESULT IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
  HRESULT SetTimeFormat(const GUID* f) override {
    if (*f == TIME_FORMAT_FRAME && !framesAccepted) return E_INVALIDARG;
    format = *f;
    return S_OK;
  }
  // Answers only while the format is media time, so a caller that forgets to switch formats gets a
  // failure instead of a number in the wrong unit.
  HRESULT GetDuration(LONGLONG* d) override { return format == TIME_FORMAT_MEDIA_TIME ? (*d = duration, S_OK) : E_FAIL; }
  HRESULT GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
  HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  HRESULT SetPositions(LONGLONG* current, DWORD flags, LONGLONG*, DWORD stop) override {
    setPosition = *current;
    setFlags = flags;
    stopFlags = stop;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetRate(double) override { return E_NOTIMPL; }
  HRESULT GetRate(double*) override { return E_NOTIMPL; }
  HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }
};

TEST(GraphUtilityArithmetic, SeekToFrameInFramesOrHalfAFrameIn) {
  struct Case {
    const char* name;
    bool frames;
    double fps;
    LONGLONG frame;
    LONGLONG position;
  };
  // Media time counts units of 100 ns. At 25 fps frame 10 starts at 4000000, and half a frame,
  // 200000, is added so the target lies inside the frame and not on its edge. Fractions are
  // dropped: half a frame at 30 fps is 166666.67 and becomes 166666. In frame format the number
  // sent is the frame plus one.
  const Case cases[] = {
      {"frame format: one past", true, 25, 10, 11},
      {"25 fps frame 10", false, 25, 10, 4000000 + 200000},
      {"29.97 fps frame 3", false, 29.97, 3, 1001001 + 166833},
      {"frame 0", false, 30, 0, 166666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seeking = MakeComObject<RecordingSeeking>();
    seeking->framesAccepted = c.frames;
    EXPECT_EQ(CBaseGraph::SeekToFrame(seeking.Get(), c.fps, c.frame), S_OK);
    EXPECT_EQ(seeking->setPosition, c.position);
    EXPECT_EQ(seeking->setFlags, static_cast<DWORD>(AM_SEEKING_AbsolutePositioning));
    // The stop position must be left as it is; only the current position moves.
    EXPECT_EQ(seeking->stopFlags, static_cast<DWORD>(AM_SEEKING_NoPositioning));
  }
}

TEST(GraphUtilityArithmetic, DurationStringInMinutesSecondsAndMilliseconds) {
  struct Case {
    LONGLONG duration;
    const char16_t* text;
  };
  // 612345670000 units are 61234.567 seconds, which is 1020 minutes and 34.567 seconds: minutes
  // run on past 60 with no hours field. 659990000 gives 65.999 seconds, so 01m:05.999s without
  // rounding up.
  for (const Case c : {Case{0, u"00m:00.000s"}, Case{612345670000LL, u"1020m:34.567s"}, Case{659990000, u"01m:05.999s"}}) {
    auto seeking = MakeComObject<RecordingSeeking>();
    seeking->duration = c.duration;
    // Frame format has to be accepted here, or the call could not put it back after reading the
    // duration in media time.
    seeking->framesAccepted = true;
    seeking->format = TIME_FORMAT_FRAME;
    std::u16string text;
    EXPECT_EQ(CBaseGraph::GetDurationString(seeking.Get(), &text), S_OK);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(seeking->format, TIME_FORMAT_FRAME);  // the previous format comes back
  }
  // Without media time the call fails, yet it still fills the text with a placeholder, so a caller
  // that shows the string regardless has something to show.
  auto noMediaTime = MakeComObject<RecordingSeeking>();
  noMediaTime->mediaTimeSupported = false;
  std::u16string text;
  EXPECT_EQ(CBaseGraph::GetDurationString(noMediaTime.Get(), &text), E_NOINTERFACE);
  EXPECT_EQ(text, u"<00:00.000>");
}

}  // namespace
