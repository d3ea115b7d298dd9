// What the sub-program chain tests share: a graph with a file source feeding an Infinite Pin Tee
// (the digital graph's transport-stream splitter), a parent window, and readers of the graph and
// of bitmap blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "graph/core/cbasegraph.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace stream_test {

inline std::set<std::string> FilterNames(IGraphBuilder* graph) {
  std::set<std::string> names;
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(&filters);
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    names.insert(Utf16ToUtf8(info.achName));
  }
  return names;
}

inline std::string FilterNameOf(IPin* pin) {
  PIN_INFO info{};
  if (!pin || FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return {};
  FILTER_INFO filterInfo{};
  info.pFilter->QueryFilterInfo(&filterInfo);
  if (filterInfo.pGraph) filterInfo.pGraph->Release();
  info.pFilter->Release();
  return Utf16ToUtf8(filterInfo.achName);
}

// Names of the filters that the named filter's connected outputs feed.
inline std::set<std::string> Feeds(IGraphBuilder* graph, const char16_t* name) {
  std::set<std::string> out;
  ComPtr<IBaseFilter> filter;
  if (FAILED(graph->FindFilterByName(name, &filter))) return out;
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT && pin->ConnectedTo(&peer) == S_OK)
      out.insert(FilterNameOf(peer.Get()));
  }
  return out;
}

// The first PID mapped on a demultiplexer output, 0 when none.
inline ULONG PidOn(IBaseFilter* demux, const char16_t* pinName) {
  ComPtr<IPin> pin;
  if (!demux || FAILED(demux->FindPin(pinName, &pin))) return 0xFFFFFFFF;
  ComPtr<IMPEG2PIDMap> map;
  if (FAILED(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) return 0xFFFFFFFF;
  ComPtr<IEnumPIDMap> list;
  map->EnumPIDMap(&list);
  PID_MAP entry{};
  return list && list->Next(1, &entry, nullptr) == S_OK ? entry.ulPID : 0;
}

// A graph with a file source and a tee; each chain takes the tee's next free output.
class TeeRig {
 public:
  explicit TeeRig(const std::filesystem::path& file) {
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    HRESULT hr = S_OK;
    source.Attach(new CFilePushSource(nullptr, &hr));
    source->AddRef();
    EXPECT_EQ(source->Load(Utf8ToUtf16(file.string()).c_str()), S_OK);
    // Small chunks, as a tuner delivers them: what is in flight stays well under a second.
    source->SetChunking(188 * 32, 8);
    EXPECT_EQ(CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&tee)),
              S_OK);
    graph->AddFilter(source.Get(), u"File Source");
    graph->AddFilter(tee.Get(), u"Transport Stream Splitter");
    ComPtr<IPin> teeIn;
    CBaseGraph::GetPin(tee.Get(), PINDIR_INPUT, 0, &teeIn);
    ComPtr<IPin> sourceOut;
    CBaseGraph::GetPin(source.Get(), PINDIR_OUTPUT, 0, &sourceOut);
    EXPECT_EQ(graph->ConnectDirect(sourceOut.Get(), teeIn.Get(), nullptr), S_OK);
  }
  ~TeeRig() {
    if (auto control = graph.As<IMediaControl>()) control->Stop();
  }

  ComPtr<IPin> FreeOutput() {
    ComPtr<IPin> pin;
    CBaseGraph::GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &pin);
    return pin;
  }
  ComPtr<IMediaControl> Control() { return graph.As<IMediaControl>(); }

  ComPtr<IGraphBuilder> graph;
  ComPtr<CFilePushSource> source;
  ComPtr<IBaseFilter> tee;
};

// A file of null packets: enough for a source whose data nobody looks at.
inline std::filesystem::path NullPacketFile(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / "null.ts";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 64; ++i) {
    BYTE packet[188] = {0x47, 0x1F, 0xFF, 0x10};
    std::memset(packet + 4, 0xFF, sizeof packet - 4);
    out.write(reinterpret_cast<const char*>(packet), sizeof packet);
  }
  return path;
}

inline LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A shown top-level window for the chains to live in.
inline HWND MakeParentWindow(int width, int height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"MultiViewParent";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"MultiViewParent", u"Multi-view", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                         nullptr, nullptr, nullptr);
}

// The mean blue, green and red of a bitmap-file block (24 or 32 bits, any row order).
struct MeanColour {
  double red = 0, green = 0, blue = 0;
  double spread = 0;  // mean distance of a pixel from the mean, over the three channels
};

inline bool MeanOf(const BYTE* file, size_t size, MeanColour* mean) {
  if (!file || size < 54 || file[0] != 'B' || file[1] != 'M') return false;
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16) | static_cast<uint32_t>(file[at + 3]) << 24; };
  const uint32_t offset = u32(10);
  const int32_t width = static_cast<int32_t>(u32(18));
  int32_t height = static_cast<int32_t>(u32(22));
  if (height < 0) height = -height;
  const int bits = file[28] | file[29] << 8;
  if ((bits != 24 && bits != 32) || width <= 0 || height <= 0) return false;
  const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
  if (offset + stride * static_cast<size_t>(height) > size) return false;
  std::vector<double> b, g, r;
  for (int32_t y = 0; y < height; ++y) {
    const BYTE* row = file + offset + stride * static_cast<size_t>(y);
    for (int32_t x = 0; x < width; ++x) {
      const BYTE* p = row + static_cast<size_t>(x) * bits / 8;
      b.push_back(p[0]);
      g.push_back(p[1]);
      r.push_back(p[2]);
    }
  }
  auto average = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
  };
  mean->blue = average(b);
  mean->green = average(g);
  mean->red = average(r);
  double spread = 0;
  for (size_t i = 0; i < b.size(); ++i)
    spread += std::abs(b[i] - mean->blue) + std::abs(g[i] - mean->green) + std::abs(r[i] - mean->red);
  mean->spread = spread / static_cast<double>(b.size()) / 3;
  return true;
}

}  // namespace stream_test
