// A filter module registers itself into the registry store and leaves it as it was when it
// unregisters; intelligent connect and render pick its filters by merit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "module/test_ids.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/core/collection_interfaces.h"
#include "platform/dshow/base/cfiltermapper.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/utf.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"

namespace {

// The whole classes hive as text, so two stores can be compared with one string comparison.
std::string DumpClassesRoot() {
  std::string out;
  RegistryDumpTree(HKEY_CLASSES_ROOT, nullptr, out);
  return out;
}

// Loads the filter module for as long as the object lives. Objects created from the module must be
// released before it goes, because their code may be unmapped by dlclose.
class TestModule {
 public:
  TestModule() {
    TestHome();
    handle_ = dlopen(DSHOW_TEST_MODULE, RTLD_NOW);
    EXPECT_NE(nullptr, handle_) << dlerror();
  }
  ~TestModule() {
    if (handle_) dlclose(handle_);
  }
  // Looks up one of the module's exported registration functions by name and runs it; a name that
  // is not exported gives E_FAIL.
  HRESULT Call(const char* name) {
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(handle_, name));
    return fn ? fn() : E_FAIL;
  }

 private:
  void* handle_ = nullptr;
};

// Lists the class ID of each filter in the graph. Next hands out a reference with every filter,
// which the Release in the loop gives back.
std::vector<CLSID> ClassesInGraph(CFilterGraph* graph) {
  std::vector<CLSID> classes;
  ComPtr<IEnumFilters> e;
  graph->EnumFilters(&e);
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) {
    CLSID c;
    f->GetClassID(&c);
    classes.push_back(c);
    f->Release();
  }
  return classes;
}

bool Has(const std::vector<CLSID>& classes, const CLSID& c) {
  return std::find(classes.begin(), classes.end(), c) != classes.end();
}

// Creates a filter the way an application would, through its class ID alone. A failure is recorded
// but does not stop the test, as ASSERT macros cannot be used in a function that returns a value.
ComPtr<IBaseFilter> CreateRegistered(const CLSID& clsid) {
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter)));
  return filter;
}

}  // namespace

TEST(Registration, RegisterThenUnregisterLeavesTheStoreAsItWas) {
  TestModule module;
  // Something of someone else's under the same keys must survive.
  ASSERT_EQ(ERROR_SUCCESS, RegistryWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{0000AAAA-0000-0000-0000-000000000001}",
                                               u"", u"Someone else"));
  // Taken after the foreign key is written, so that key is part of what must be there again at the
  // end.
  std::string before = DumpClassesRoot();
  ASSERT_EQ(S_OK, module.Call("DllRegisterServer"));
  // Guards the comparison further down: if registering wrote nothing, the store would trivially be
  // unchanged after unregistering.
  EXPECT_NE(before, DumpClassesRoot());

  std::u16string key = u"CLSID\\" + GuidToString(CLSID_TestDecoderPreferred) + u"\\InprocServer32";
  // The empty name reads the key's default value, which holds the path of the module to load.
  EXPECT_EQ(Utf8ToUtf16(DSHOW_TEST_MODULE), RegistryReadString(HKEY_CLASSES_ROOT, key, u""));
  EXPECT_EQ(u"Both", RegistryReadString(HKEY_CLASSES_ROOT, key, u"ThreadingModel"));
  auto filters = CFilterMapper::ReadCategory(CLSID_LegacyAmFilterCategory);
  auto find = [&](const CLSID& c) {
    // Returns filters.end() for a class that is not listed, so each class is first asserted to be
    // present before its iterator is dereferenced.
    return std::find_if(filters.begin(), filters.end(), [&](const RegisteredFilter& f) { return f.clsid == c; });
  };
  ASSERT_NE(filters.end(), find(CLSID_TestDecoderPreferred));
  EXPECT_EQ(u"Test Decoder Preferred", find(CLSID_TestDecoderPreferred)->name);
  EXPECT_EQ(DWORD(MERIT_PREFERRED), find(CLSID_TestDecoderPreferred)->record.merit);
  ASSERT_EQ(2u, find(CLSID_TestDecoderPreferred)->record.pins.size());
  // The pins come back in the order of the module's pin table, where index 0 is the input and
  // index 1 the output.
  EXPECT_TRUE(find(CLSID_TestDecoderPreferred)->record.pins[1].IsOutput());
  ASSERT_NE(filters.end(), find(CLSID_TestSink));
  // Compares the whole flag word: rendered is the only flag set in the sink's pin table.
  EXPECT_EQ(DWORD(REG_PINFLAG_B_RENDERER), find(CLSID_TestSink)->record.pins[0].flags);

  ASSERT_EQ(S_OK, module.Call("DllUnregisterServer"));
  EXPECT_EQ(before, DumpClassesRoot());
  // Unregistering again finds nothing to remove and is no failure.
  EXPECT_EQ(S_OK, module.Call("DllUnregisterServer"));
  EXPECT_EQ(before, DumpClassesRoot());
}

// Registers the module around each test. The graph and its filters are locals of the test body, so
// they are gone before TearDown unregisters the module and before module_ unloads it.
class IntelligentConnect : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, module_.Call("DllRegisterServer")); }
  void TearDown() override { module_.Call("DllUnregisterServer"); }

  // A graph holding just the source, the starting point for each test; the filter counts checked
  // below include that source.
  struct Graph {
    ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
    ComPtr<MemorySource> source = MakeObject<MemorySource>();
    Graph() { graph->AddFilter(source.Get(), u"Source"); }
  };
  TestModule module_;
};

TEST_F(IntelligentConnect, ConnectPicksTheHighestMeritAndNeverADoNotUseFilter) {
  Graph g;
  ComPtr<IBaseFilter> sink = CreateRegistered(CLSID_TestSink);
  ASSERT_TRUE(sink);
  g.graph->AddFilter(sink.Get(), u"Sink");
  ComPtr<IPin> sinkIn;
  ASSERT_EQ(S_OK, sink->FindPin(u"In", &sinkIn));
  // The sink pin refuses the source's stream type, so Connect has to find a decoder among the
  // registered filters and put it in between.
  ASSERT_EQ(S_OK, g.graph->Connect(g.source->GetPin(0), sinkIn.Get()));
  auto classes = ClassesInGraph(g.graph.Get());
  EXPECT_TRUE(Has(classes, CLSID_TestDecoderPreferred));
  EXPECT_FALSE(Has(classes, CLSID_TestDecoderNormal));
  EXPECT_FALSE(Has(classes, CLSID_TestDecoderDoNotUse));
  // Source, one decoder and sink. A fourth entry would be a decoder that was tried and left
  // behind.
  EXPECT_EQ(3u, classes.size());
}

TEST_F(IntelligentConnect, WithoutThePreferredRecordTheNextMeritIsPicked) {
  // CreateInstance returns a CUnknown pointer, which has to be cast to the concrete class before
  // it converts to the interface.
  ComPtr<IFilterMapper2> mapper(static_cast<CFilterMapper*>(CFilterMapper::CreateInstance(nullptr, nullptr)));
  // Takes away the record with the highest merit, which leaves the normal decoder and the one
  // marked not to be used.
  ASSERT_EQ(S_OK, mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_TestDecoderPreferred));
  Graph g;
  ComPtr<IBaseFilter> sink = CreateRegistered(CLSID_TestSink);
  g.graph->AddFilter(sink.Get(), u"Sink");
  ComPtr<IPin> sinkIn;
  sink->FindPin(u"In", &sinkIn);
  ASSERT_EQ(S_OK, g.graph->Connect(g.source->GetPin(0), sinkIn.Get()));
  auto classes = ClassesInGraph(g.graph.Get());
  EXPECT_TRUE(Has(classes, CLSID_TestDecoderNormal));
  EXPECT_FALSE(Has(classes, CLSID_TestDecoderPreferred));
}

TEST_F(IntelligentConnect, RenderBuildsTheChainDownToARegisteredRenderer) {
  Graph g;
  // No sink is added by hand here: both the decoder and the renderer have to come from the
  // registered filters.
  ASSERT_EQ(S_OK, g.graph->Render(g.source->GetPin(0)));
  auto classes = ClassesInGraph(g.graph.Get());
  EXPECT_TRUE(Has(classes, CLSID_TestDecoderPreferred));
  EXPECT_TRUE(Has(classes, CLSID_TestSink));
  EXPECT_EQ(3u, classes.size());
}

TEST_F(IntelligentConnect, RenderOfATypeNobodyTakesFailsAndLeavesNothingBehind) {
  Graph g;
  ComPtr<IFilterMapper2> mapper(static_cast<CFilterMapper*>(CFilterMapper::CreateInstance(nullptr, nullptr)));
  // Without a renderer for the decoded type, no chain can end.
  ASSERT_EQ(S_OK, mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_TestSink));
  // The decoders are still registered and accept the stream, so a chain can be started but not
  // finished.
  EXPECT_EQ(VFW_E_CANNOT_RENDER, g.graph->Render(g.source->GetPin(0)));
  // Only the source is left, so decoders tried on the way have been taken out again, and the
  // source pin below is disconnected too.
  EXPECT_EQ(1u, ClassesInGraph(g.graph.Get()).size());
  ComPtr<IPin> other;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, g.source->GetPin(0)->ConnectedTo(&other));
}

TEST_F(IntelligentConnect, RegisteredFilterCollectionCreatesAFilterByItsNameIntoTheGraph) {
  Graph g;
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, g.graph->get_RegFilterCollection(&unknown));
  ComPtr<IAMCollection> collection;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_PPV_ARGS(&collection)));
  LONG count = 0;
  ASSERT_EQ(S_OK, collection->get_Count(&count));
  ComPtr<IRegFilterInfo> sinkInfo;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> item;
    ASSERT_EQ(S_OK, collection->Item(i, &item));
    ComPtr<IRegFilterInfo> info;
    ASSERT_EQ(S_OK, item->QueryInterface(IID_PPV_ARGS(&info)));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, info->get_Name(&name));
    // The name is copied into a string for the comparison, so the BSTR can be freed right after
    // it.
    bool match = std::u16string(name) == u"Test Sink";
    SysFreeString(name);
    if (match) sinkInfo = info;
  }
  ASSERT_TRUE(sinkInfo);
  ComPtr<IUnknown> made;
  // Creates the filter and adds it to the graph in one step. The object returned describes the
  // filter; the filter itself is fetched from it with get_Filter.
  ASSERT_EQ(S_OK, sinkInfo->Filter(&made));
  ComPtr<IFilterInfo> filterInfo;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_PPV_ARGS(&filterInfo)));
  ComPtr<IUnknown> filterUnknown;
  ASSERT_EQ(S_OK, filterInfo->get_Filter(&filterUnknown));
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, filterUnknown->QueryInterface(IID_PPV_ARGS(&filter)));
  CLSID clsid;
  filter->GetClassID(&clsid);
  EXPECT_EQ(CLSID_TestSink, clsid);
  EXPECT_TRUE(Has(ClassesInGraph(g.graph.Get()), CLSID_TestSink));

  ComPtr<IUnknown> inGraph;
  ASSERT_EQ(S_OK, g.graph->get_FilterCollection(&inGraph));
  ComPtr<IAMCollection> filters;
  inGraph->QueryInterface(IID_PPV_ARGS(&filters));
  ASSERT_EQ(S_OK, filters->get_Count(&count));
  // The source and the sink just created; the decoders are registered but not part of the graph.
  EXPECT_EQ(2, count);
}

namespace {

// Class IDs that are in no registry record, so creating them can succeed only through the
// in-process table.
DS_GUID(CLSID_InProcessFirst, 0x7E57D0C0, 0x0100, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00);
DS_GUID(CLSID_InProcessSecond, 0x7E57D0C0, 0x0101, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01);

}  // namespace

TEST(Registration, InProcessClassesAreCreatableWithoutTheRegistry) {
  TestHome();
  // Static storage keeps the rows valid until the process ends, beyond the end of this test.
  static const CFactoryTemplate rows[] = {
      {u"First", &CLSID_InProcessFirst, CNullRenderer::CreateInstance, nullptr, nullptr},
      {u"Second", &CLSID_InProcessSecond, CNullRenderer::CreateInstance, nullptr, nullptr},
  };
  std::string before = DumpClassesRoot();
  ASSERT_EQ(S_OK, RegisterInProcessClasses(rows, 2));
  for (const CFactoryTemplate& row : rows) {
    ComPtr<IBaseFilter> filter = CreateRegistered(*row.m_ClsID);
    ASSERT_NE(nullptr, filter.Get());
    CLSID made{};
    filter->GetClassID(&made);
    // The filter reports the class ID built into CNullRenderer, not the one it was asked for
    // under, so both rows give the same answer.
    EXPECT_EQ(CLSID_NullRenderer, made);
  }
  // Nothing is written for another process to find.
  EXPECT_EQ(before, DumpClassesRoot());
}
