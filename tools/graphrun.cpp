// graphrun FILE: plays a transport-stream file through a graph (file source, MPEG-2
// demultiplexer, one null renderer per PID) and prints how many packets of each PID came
// through, so a person can see the media-graph layer work.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/mpegts/packet_sync.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

// PIDs seen in the first megabytes: each gets a pin; later ones show in the demultiplexer's
// own count only. Read in pieces into a buffer that is never cleared first: only the bytes
// read are looked at.
std::set<unsigned> PidsNearStart(const std::string& path) {
  // The limit is tested before each read, so at most eight pieces of 1 MiB are read; a shorter
  // file ends the loop sooner.
  constexpr size_t kScan = 8 * 1024 * 1024, kPiece = 1024 * 1024;
  std::set<unsigned> pids;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return pids;
  auto buffer = std::make_unique_for_overwrite<BYTE[]>(kPiece);
  TsPacketReader reader;
  // The set drops repeated PIDs and keeps the rest in rising order, which is also the order in
  // which main builds the branches.
  auto packet = [&](const BYTE* p) { pids.insert(ReadTsPacket(p).pid); };
  for (size_t total = 0, got = 0; total < kScan && (got = std::fread(buffer.get(), 1, kPiece, file)) > 0; total += got)
    reader.Push(buffer.get(), got, packet);
  // Finish gets the same callback, so packets the reader gives out only at the end of input land
  // in the same set.
  reader.Finish(packet);
  std::fclose(file);
  return pids;
}

// The packet grid at the start of the file: 188 bytes, another size the demultiplexer does not
// read (192 or 204), or none.
std::optional<TsPacketGrid> GridAtStart(const std::string& path) {
  constexpr size_t kLook = 64 * 1024;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  auto buffer = std::make_unique_for_overwrite<BYTE[]>(kLook);
  const size_t got = std::fread(buffer.get(), 1, kLook, file);
  std::fclose(file);
  // The last argument is true when the read came back short, meaning the buffer holds the file to
  // its end. A file of exactly 65536 bytes fills the buffer and gives false.
  return FindPacketGrid(buffer.get(), got, got < kLook);
}

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "graphrun: plays a transport-stream file through a media graph (file source, MPEG-2\n"
             "demultiplexer, one null renderer per PID) and prints how many packets of each PID came through.\n"
             "\n"
             "usage: graphrun FILE.ts [--verbose]\n");
  // TakeVerbose gets the address of argc and must run before the count test below, so that the
  // switch is not counted as a file name.
  QuietConsole(TakeVerbose(&argc, argv));
  if (argc != 2) {
    std::fprintf(stderr, "usage: graphrun FILE.ts (graphrun --help says more)\n");
    return 2;
  }
  std::string path = argv[1];
  // The UTF-16 form is for the source filter's Load; the two scans of the file's start open it by
  // the native path.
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
  // The demultiplexer reads 188-byte packets only: on another grid it would skip nearly every
  // byte and still end "complete".
  const std::optional<TsPacketGrid> grid = GridAtStart(path);
  // No grid and a grid of another size share one message; the packet size is added only when a
  // grid was found.
  if (!grid || grid->packetSize != kTsPacketSize) {
    std::fprintf(stderr, "graphrun: %s: found no grid of 188-byte transport packets at its start", path.c_str());
    if (grid) std::fprintf(stderr, " (its packets are %zu bytes long)", grid->packetSize);
    std::fprintf(stderr, "\n");
    return 1;
  }
  std::set<unsigned> pids = PidsNearStart(path);
  if (pids.empty()) {
    std::fprintf(stderr, "graphrun: %s holds no transport packets\n", path.c_str());
    return 1;
  }
  std::vector<std::pair<unsigned, ComPtr<CNullRenderer>>> renderers;
  // One branch per PID. The steps stand in one chain of || because each needs the one before: the
  // pin must exist before it is asked for its PID map, and the renderer must be in the graph
  // before ConnectDirect can join it. The first failure ends the program.
  for (unsigned pid : pids) {
    CMediaType mt(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    // A PID has 13 bits, at most 0x1FFF, so the label takes ten characters and the terminator and
    // fits in 16.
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
    // The renderer is kept with its PID because its byte count is read after the run.
    renderers.emplace_back(pid, renderer);
  }

  auto start = std::chrono::steady_clock::now();
  if (FAILED(graph->Run())) {
    std::fprintf(stderr, "graphrun: the graph does not run\n");
    return 1;
  }
  LONG code = 0;
  // Blocks with no time limit until the graph reports an end; code then tells completion from an
  // abort.
  graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code);
  // The clock is read before Stop, so taking the graph down does not count in the speed.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  graph->Stop();

  std::printf("%-8s %12s %12s\n", "PID", "rendered", "demuxed");
  ULONGLONG total = 0;
  // Goes through every PID number, not just those with a branch: a PID that first appears after
  // the scanned start still gets a row, with "-" under rendered.
  for (unsigned pid = 0; pid < kTsPidCount; ++pid) {
    ULONGLONG seen = demux->PacketCount(pid);
    if (seen == 0) continue;
    total += seen;
    std::string rendered = "-";
    // The renderer counts bytes, so 1880 bytes show as 10 packets.
    for (auto& [p, r] : renderers)
      if (p == pid) rendered = std::to_string(r->ByteCount() / 188);
    std::printf("0x%04X   %12s %12llu\n", pid, rendered.c_str(), static_cast<unsigned long long>(seen));
  }
  // Decimal megabytes from the demultiplexer's count: 1,000,000 packets are 188 MB.
  double megabytes = static_cast<double>(total) * 188 / 1e6;
  std::printf("total    %12llu packets, %.1f MB in %.3f s (%.1f MB/s)%s\n", static_cast<unsigned long long>(total),
              megabytes, seconds, seconds > 0 ? megabytes / seconds : 0.0,
              code == EC_COMPLETE ? "" : ", ended without completion");
  if (demux->SkippedBytes()) std::printf("skipped  %llu bytes out of sync\n", static_cast<unsigned long long>(demux->SkippedBytes()));
  // An abort gives exit code 1 even though the counts were printed.
  return code == EC_COMPLETE ? 0 : 1;
}
