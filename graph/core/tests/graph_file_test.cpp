// Graph files: a real graph saved into a compound file that libgsf's own tool and python's
// olefile read, loaded back into the same filters and connections; damaged files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "graph/core/cbasegraph.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/graph_persistence.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

// Uses EXPECT and not ASSERT because the fatal form of GoogleTest can only stand in functions
// returning void. The stock classes must be registered before the graph can be created by class
// id, and registering them again for a second graph must still give S_OK.
ComPtr<IGraphBuilder> NewGraph() {
  EXPECT_EQ(S_OK, RegisterStockClassObjects());
  ComPtr<IGraphBuilder> graph;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
  return graph;
}

// Creates the filter by class id and not with new, because a saved graph can only be rebuilt from
// filters whose class can be created again by id.
ComPtr<IBaseFilter> AddByClass(IGraphBuilder* graph, const CLSID& clsid, const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter)));
  EXPECT_EQ(S_OK, graph->AddFilter(filter.Get(), name));
  return filter;
}

// Source -> Tee -> Renderer, all by class id.
ComPtr<IGraphBuilder> ChainGraph() {
  // The local filter pointers are dropped on return; the graph's own references keep the three
  // filters and their connections alive.
  ComPtr<IGraphBuilder> graph = NewGraph();
  ComPtr<IBaseFilter> source = AddByClass(graph.Get(), CLSID_FilePushSource, u"Source");
  ComPtr<IBaseFilter> tee = AddByClass(graph.Get(), CLSID_InfTee, u"Tee");
  ComPtr<IBaseFilter> renderer = AddByClass(graph.Get(), CLSID_NullRenderer, u"Renderer");
  // A null media type leaves the two pins to agree on one themselves. Both filters must already be
  // in the graph.
  EXPECT_EQ(S_OK, graph->ConnectDirect(CBaseGraph::GetOutPin(source.Get(), 0), CBaseGraph::GetInPin(tee.Get(), 0), nullptr));
  EXPECT_EQ(S_OK, graph->ConnectDirect(CBaseGraph::GetOutPin(tee.Get(), 0), CBaseGraph::GetInPin(renderer.Get(), 0), nullptr));
  return graph;
}

// Each filter's name, class and what its first input is connected to, by filter name.
std::string Describe(IGraphBuilder* graph) {
  std::vector<std::string> lines;
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(&filters);
  for (IBaseFilter* f = nullptr; filters && filters->Next(1, &f, nullptr) == S_OK;) {
    ComPtr<IBaseFilter> filter;
    // Next hands over a counted reference. Attach takes it without adding another, so the filter
    // is released once at the end of each turn.
    filter.Attach(f);
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo adds a reference to the graph it reports. Left unreleased, it would keep the
    // graph alive after the test.
    if (info.pGraph) info.pGraph->Release();
    CLSID clsid{};
    filter->GetClassID(&clsid);
    std::string line = Utf16ToUtf8(info.achName) + " " + GuidToStringA(clsid);
    if (IPin* in = CBaseGraph::GetInPin(filter.Get(), 0)) {  // borrowed: the filter keeps it
      ComPtr<IPin> peer;
      if (in->ConnectedTo(&peer) == S_OK) {
        PIN_INFO pin{};
        peer->QueryPinInfo(&pin);
        FILTER_INFO upstream{};
        // The peer's owner is read through pin.pFilter, which QueryPinInfo returned with a
        // reference of its own. It must be released after this use, not before.
        pin.pFilter->QueryFilterInfo(&upstream);
        if (upstream.pGraph) upstream.pGraph->Release();
        pin.pFilter->Release();
        // A connected filter's line ends like "Renderer {...} <- Tee." followed by the upstream
        // pin's name. A filter with no input pin or an unconnected one ends after its class id.
        line += " <- " + Utf16ToUtf8(upstream.achName) + "." + Utf16ToUtf8(pin.achName);
      }
    }
    lines.push_back(line);
  }
  // Sorting makes the text independent of enumeration order, so a reloaded graph may list its
  // filters in another order and still compare equal.
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (auto& l : lines) all += l + "\n";
  return all;
}

int FilterCount(IGraphBuilder* graph) {
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(&filters);
  int count = 0;
  // Each filter is released as soon as it is counted, because Next returns it with a reference.
  for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK; ++count) f->Release();
  return count;
}

}  // namespace

TEST(GraphFile, SavedCompoundFileReloadsIntoTheSameFiltersAndConnections) {
  const fs::path home = MakeProcessHome("graph-file");
  ComPtr<IGraphBuilder> graph = ChainGraph();
  const fs::path file = home / "ATV_Preview.grf";
  ASSERT_EQ(S_OK, CBaseGraph::SaveGraphFile(graph.Get(), Utf8ToUtf16(file.string()).c_str()));

  // libgsf's own lister and python's olefile both see the stream.
  if (std::system("command -v gsf >/dev/null 2>&1") == 0) {
    // The outside readers run only where they are installed, so a machine without them still
    // checks the reload below.
    EXPECT_NE(RunCommand("gsf list '" + file.string() + "'").find("ActiveMovieGraph"), std::string::npos);
  }
  if (std::system("python3 -c 'import olefile' 2>/dev/null") == 0) {
    // The path is passed as an argument and not placed in the Python source, so only the shell's
    // quoting applies to it.
    EXPECT_EQ(RunCommand("python3 -c \"import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).exists('ActiveMovieGraph'))\" '" +
                         file.string() + "'"),
              "True\n");
  }

  // Loads into a fresh graph, so each filter described afterwards must come from the file.
  ComPtr<IGraphBuilder> loaded = NewGraph();
  ASSERT_EQ(S_OK, CBaseGraph::LoadGraphFile(loaded.Get(), Utf8ToUtf16(file.string()).c_str()));
  EXPECT_EQ(Describe(graph.Get()), Describe(loaded.Get()));
  // Two empty or unconnected graphs would also compare equal. These searches make sure that the
  // renderer and both connections were really there.
  EXPECT_NE(Describe(loaded.Get()).find("Renderer {"), std::string::npos);
  EXPECT_NE(Describe(loaded.Get()).find("<- Tee."), std::string::npos) << Describe(loaded.Get());
  EXPECT_NE(Describe(loaded.Get()).find("<- Source."), std::string::npos) << Describe(loaded.Get());
}

TEST(GraphFile, RefusesWhatIsNotAWholeGraphFile) {
  const fs::path home = MakeProcessHome("graph-file-bad");
  // This file exists but is no compound file, while none.grf does not exist at all. Both give
  // E_FAIL, unlike a damaged stream, which gives VFW_E_INVALID_FILE_FORMAT.
  const fs::path plain = home / "plain.grf";
  { std::ofstream(plain) << "not a compound file"; }
  ComPtr<IGraphBuilder> graph = NewGraph();
  EXPECT_EQ(E_POINTER, CBaseGraph::LoadGraphFile(nullptr, u"/x.grf"));
  EXPECT_EQ(E_POINTER, CBaseGraph::SaveGraphFile(graph.Get(), nullptr));
  EXPECT_EQ(E_FAIL, CBaseGraph::LoadGraphFile(graph.Get(), Utf8ToUtf16(plain.string()).c_str()));
  EXPECT_EQ(E_FAIL, CBaseGraph::LoadGraphFile(graph.Get(), Utf8ToUtf16((home / "none.grf").string()).c_str()));

  // Every cut of a real stream, and a changed magic, is refused with the graph left empty.
  std::vector<BYTE> bytes;
  // Works on the bare stream without the compound file around it, so the cuts below reach the
  // stream's own checks and not those of the container.
  ASSERT_EQ(S_OK, SaveFilterGraph(ChainGraph().Get(), &bytes));
  // Tries lengths 0, 7, 14 and so on, staying below the full size. The empty stream is therefore
  // refused too, and the whole stream is not among the cuts.
  for (size_t keep = 0; keep < bytes.size(); keep += 7) {
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + keep);
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, LoadFilterGraph(graph.Get(), cut)) << keep << " bytes";
  }
  std::vector<BYTE> wrong = bytes;
  wrong[0] = 'X';
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, LoadFilterGraph(graph.Get(), wrong));
  std::vector<BYTE> longer = bytes;
  // One byte too many is refused as well: the stream must end exactly where its contents do.
  longer.push_back(0);
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, LoadFilterGraph(graph.Get(), longer));
  // The same graph took each failed load, so one filter left behind by any of them would show in
  // this single count.
  EXPECT_EQ(0, FilterCount(graph.Get()));
}
