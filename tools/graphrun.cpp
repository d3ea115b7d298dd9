// graphrun FILE: plays a transport-stream file through a graph (file source, MPEG-2
// demultiplexer, one null renderer per PID) and prints how many packets of each PID came
// through, so a person can see the media-graph layer work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

constexpr size_t kPacket = 188;
constexpr size_t kGridPackets = 5;  // sync bytes in a row that make a grid, not a chance 0x47

// The first offset where kGridPackets sync bytes (fewer in a shorter file) follow one another
// 188 bytes apart, or npos.
size_t GridStart(const std::vector<char>& buffer, size_t size) {
  const size_t need = std::min(kGridPackets, size / kPacket);
  if (need == 0) return std::string::npos;
  for (size_t start = 0; start < kPacket && start + need * kPacket <= size; ++start) {
    bool grid = true;
    for (size_t n = 0; grid && n < need; ++n) grid = buffer[start + n * kPacket] == 0x47;
    if (grid) return start;
  }
  return std::string::npos;
}

struct Start {
  bool grid = false;
  std::set<unsigned> pids;  // PIDs seen in the first megabytes: each gets a pin
};

Start LookAtStart(const std::string& path) {
  Start start;
  std::ifstream file(path, std::ios::binary);
  std::vector<char> buffer(8 * 1024 * 1024);
  file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  size_t size = static_cast<size_t>(file.gcount());
  const size_t first = GridStart(buffer, size);
  if (first == std::string::npos) return start;
  start.grid = true;
  for (size_t i = first; i + kPacket <= size; ++i) {
    if (buffer[i] != 0x47 || (i + kPacket < size && buffer[i + kPacket] != 0x47)) continue;
    auto* p = reinterpret_cast<const unsigned char*>(&buffer[i]);
    start.pids.insert(((p[1] & 0x1F) << 8) | p[2]);
    i += kPacket - 1;
  }
  return start;
}

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: graphrun FILE.ts\n");
    return 2;
  }
  std::string path = argv[1];
  const std::optional<std::u16string> widePath = PathFromNative(path);
  if (!widePath) {
    std::fprintf(stderr, "graphrun: the file name \"%s\" is not UTF-8 or holds a backslash; refused\n",
                 PrintableName(path).c_str());
    return 2;
  }
  auto graph = Make<CFilterGraph>();
  auto source = Make<CFilePushSource>();
  auto demux = Make<CMpeg2Demultiplexer>();
  if (FAILED(source->Load(widePath->c_str()))) {
    std::fprintf(stderr, "graphrun: cannot open %s\n", path.c_str());
    return 1;
  }
  graph->AddFilter(source.Get(), u"File Source");
  graph->AddFilter(demux.Get(), u"MPEG-2 Demultiplexer");
  if (FAILED(graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr))) {
    std::fprintf(stderr, "graphrun: cannot connect the source to the demultiplexer\n");
    return 1;
  }
  const Start opening = LookAtStart(path);
  if (!opening.grid) {
    std::fprintf(stderr,
                 "graphrun: %s: found no grid of 188-byte transport packets at its start (packets of another "
                 "size, such as 192 or 204 bytes, are not read)\n",
                 path.c_str());
    return 1;
  }
  const std::set<unsigned>& pids = opening.pids;
  std::vector<std::pair<unsigned, ComPtr<CNullRenderer>>> renderers;
  for (unsigned pid : pids) {
    CMediaType mt(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    char label[16];
    std::snprintf(label, sizeof(label), "PID 0x%04X", pid);
    std::u16string name = Utf8ToUtf16(label);
    ComPtr<IPin> pin;
    ComPtr<IMPEG2PIDMap> map;
    auto renderer = Make<CNullRenderer>();
    ULONG value = pid;
    if (FAILED(demux->CreateOutputPin(&mt, name.data(), &pin)) ||
        FAILED(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))) ||
        FAILED(map->MapPID(1, &value, MEDIA_TRANSPORT_PACKET)) ||
        FAILED(graph->AddFilter(renderer.Get(), name.c_str())) ||
        FAILED(graph->ConnectDirect(pin.Get(), renderer->GetPin(0), nullptr))) {
      std::fprintf(stderr, "graphrun: cannot build the branch of PID 0x%04X\n", pid);
      return 1;
    }
    renderers.emplace_back(pid, renderer);
  }

  auto start = std::chrono::steady_clock::now();
  if (FAILED(graph->Run())) {
    std::fprintf(stderr, "graphrun: the graph does not run\n");
    return 1;
  }
  LONG code = 0;
  graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  graph->Stop();

  std::printf("%-8s %12s %12s\n", "PID", "rendered", "demuxed");
  ULONGLONG total = 0;
  for (unsigned pid = 0; pid < kTsPidCount; ++pid) {
    ULONGLONG seen = demux->PacketCount(pid);
    if (seen == 0) continue;
    total += seen;
    std::string rendered = "-";
    for (auto& [p, r] : renderers)
      if (p == pid) rendered = std::to_string(r->ByteCount() / 188);
    std::printf("0x%04X   %12s %12llu\n", pid, rendered.c_str(), static_cast<unsigned long long>(seen));
  }
  double megabytes = static_cast<double>(total) * 188 / 1e6;
  std::printf("total    %12llu packets, %.1f MB in %.3f s (%.1f MB/s)%s\n", static_cast<unsigned long long>(total),
              megabytes, seconds, seconds > 0 ? megabytes / seconds : 0.0,
              code == EC_COMPLETE ? "" : ", ended without completion");
  if (demux->SkippedBytes()) std::printf("skipped  %llu bytes out of sync\n", static_cast<unsigned long long>(demux->SkippedBytes()));
  return code == EC_COMPLETE ? 0 : 1;
}
