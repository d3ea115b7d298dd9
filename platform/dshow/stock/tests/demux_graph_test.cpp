// A transport stream made by ffmpeg, pushed through a file source, the demultiplexer and null
// renderers. ffprobe counts one packet per PES packet here (the file has one audio frame per
// PES), so its counts compare with the demultiplexer's elementary-stream samples; transport
// packets and section starts are compared with a plain count over the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/utf.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"

namespace {

// Builds a graph of one source, the demultiplexer and a null renderer for each mapped output, runs
// it to the end of the stream and compares what the renderers counted with counts taken from the
// same file. The constructor connects the source, each Map call then adds a pin, its PID mapping
// and a renderer, and only after that may RunToEnd and ExpectCountsMatch follow. The tests differ
// in how the bytes arrive: from a file, in chunks that ignore packet borders, or with junk between
// packets.
struct Output {
  unsigned pid;
  MEDIA_SAMPLE_CONTENT content;
  ComPtr<CNullRenderer> renderer;
};

class DemuxGraph {
 public:
  explicit DemuxGraph(ComPtr<CBaseFilter> source) : source_(source) {
    graph_ = MakeObject<CFilterGraph>();
    demux_ = MakeObject<CMpeg2Demultiplexer>();
    EXPECT_EQ(S_OK, graph_->AddFilter(source_.Get(), u"Source"));
    EXPECT_EQ(S_OK, graph_->AddFilter(demux_.Get(), u"Demux"));
    EXPECT_EQ(S_OK, graph_->ConnectDirect(source_->GetPin(0), demux_->GetPin(0), nullptr));
  }
  // A failed ASSERT in RunToEnd returns from that method only, so the graph may still be running
  // here; after a normal run this is a second Stop.
  ~DemuxGraph() { graph_->Stop(); }

  void Map(unsigned pid, MEDIA_SAMPLE_CONTENT content) {
    CMediaType mt(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    if (content == MEDIA_ELEMENTARY_STREAM) {
      mt.SetType(&MEDIATYPE_Video);
      mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    } else if (content == MEDIA_MPEG2_PSI) {
      mt.SetType(&MEDIATYPE_MPEG2_SECTIONS);
      mt.SetSubtype(&MEDIASUBTYPE_MPEG2DATA);
    }
    // One PID can have several outputs, so the name holds both PID and content, such as "pin
    // 256/0" and "pin 256/1"; the demultiplexer refuses a second pin of the same name.
    std::u16string name = u"pin " + Utf8ToUtf16(std::to_string(pid) + "/" + std::to_string(content));
    ComPtr<IPin> pin;
    ASSERT_EQ(S_OK, demux_->CreateOutputPin(&mt, name.data(), &pin));
    ComPtr<IMPEG2PIDMap> map;
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)));
    ULONG value = pid;
    ASSERT_EQ(S_OK, map->MapPID(1, &value, content));
    auto renderer = MakeObject<CNullRenderer>();
    ASSERT_TRUE(SUCCEEDED(graph_->AddFilter(renderer.Get(), name.c_str())));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(pin.Get(), renderer->GetPin(0), nullptr));
    outputs_.push_back({pid, content, renderer});
  }

  void RunToEnd() {
    ASSERT_EQ(S_OK, graph_->Run());
    LONG code = 0;
    // INFINITE becomes -1 as a LONG, so a stream whose end never arrives hangs the test instead of
    // failing it.
    ASSERT_EQ(S_OK, graph_->WaitForCompletion(static_cast<LONG>(INFINITE), &code));
    // The wait also returns S_OK when the graph was aborted by an error, so the event code has to
    // be checked as well.
    EXPECT_EQ(EC_COMPLETE, code);
    ASSERT_EQ(S_OK, graph_->Stop());
  }

  ComPtr<CFilterGraph> graph_;
  ComPtr<CBaseFilter> source_;
  ComPtr<CMpeg2Demultiplexer> demux_;
  std::vector<Output> outputs_;
};

// No error is reported: a file that cannot be opened reads as an empty vector.
std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void ExpectCountsMatch(DemuxGraph& g, const MadeTransportStream& ts) {
  for (auto& out : g.outputs_) {
    SCOPED_TRACE("PID " + std::to_string(out.pid) + " content " + std::to_string(out.content));
    EXPECT_EQ(1u, out.renderer->EndOfStreamCount());
    switch (out.content) {
      case MEDIA_TRANSPORT_PACKET:
        // Bytes are compared and not samples, so the check holds however many packets share a
        // sample: 10 packets must give 1880 bytes.
        EXPECT_EQ(ts.filePackets.at(out.pid) * 188ull, out.renderer->ByteCount());
        break;
      case MEDIA_ELEMENTARY_STREAM:
        EXPECT_EQ(ts.ffprobePackets.at(out.pid), out.renderer->SampleCount());
        break;
      case MEDIA_MPEG2_PSI:  // one section per unit start in this file
        EXPECT_EQ(ts.fileUnitStarts.at(out.pid), out.renderer->SampleCount());
        break;
      default:
        break;
    }
  }
  // The demultiplexer's own counter is checked for each PID of the file, including those that no
  // output was mapped to.
  for (auto& [pid, count] : ts.filePackets) EXPECT_EQ(count, g.demux_->PacketCount(pid)) << "PID " << pid;
}

}  // namespace

TEST(DemuxGraph, CountsPerPidMatchTheFileAndFfprobe) {
  const auto& ts = TestTransportStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  auto source = MakeObject<CFilePushSource>();
  ASSERT_EQ(S_OK, source->Load(Utf8ToUtf16(ts.path).c_str()));
  DemuxGraph g(ComPtr<CBaseFilter>(source.Get()));
  for (auto& [pid, count] : ts.filePackets) g.Map(pid, MEDIA_TRANSPORT_PACKET);
  for (auto& [pid, count] : ts.ffprobePackets) g.Map(pid, MEDIA_ELEMENTARY_STREAM);
  g.Map(0, MEDIA_MPEG2_PSI);
  g.RunToEnd();
  ExpectCountsMatch(g, ts);
}

TEST(DemuxGraph, InputSplitAnywhereGivesTheSameCounts) {
  const auto& ts = TestTransportStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  std::vector<BYTE> data = ReadFile(ts.path);
  // One byte splits every field, 187 and 189 move the packet border by a byte per chunk, and 188 *
  // 3 + 5 = 569 leaves five bytes of the next packet over.
  for (LONG chunk : {1, 187, 189, 1000, 188 * 3 + 5, 65536}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    auto source = MakeObject<MemorySource>();
    source->SetData(data, chunk);
    DemuxGraph g(ComPtr<CBaseFilter>(source.Get()));
    for (auto& [pid, count] : ts.ffprobePackets) g.Map(pid, MEDIA_ELEMENTARY_STREAM);
    g.Map(0, MEDIA_MPEG2_PSI);
    // PID 0x100 now feeds two pins, one with PES payloads and one with whole packets, and neither
    // may take data from the other.
    g.Map(0x100, MEDIA_TRANSPORT_PACKET);
    g.RunToEnd();
    ExpectCountsMatch(g, ts);
  }
}

TEST(DemuxGraph, GarbageBetweenPacketsIsSkipped) {
  const auto& ts = TestTransportStream();
  ASSERT_TRUE(ts.ok) << ts.error;
  std::vector<BYTE> data = ReadFile(ts.path);
  // Junk (with false sync bytes) before every 50th packet.
  std::vector<BYTE> damaged;
  // Relies on the file being a whole number of 188-byte packets, as each step copies a full
  // packet.
  for (size_t i = 0; i < data.size(); i += 188) {
    // The junk holds 0x47 at offsets 0 and 2. A packet assumed at offset 0 would end 183 bytes
    // into the real one, which starts at offset 5. As i = 0 also qualifies, the stream begins with
    // junk.
    if ((i / 188) % 50 == 0) damaged.insert(damaged.end(), {0x47, 0x00, 0x47, 0x12, 0x34});
    damaged.insert(damaged.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + 188));
  }
  auto source = MakeObject<MemorySource>();
  source->SetData(damaged, 4096);
  DemuxGraph g(ComPtr<CBaseFilter>(source.Get()));
  for (auto& [pid, count] : ts.filePackets) g.Map(pid, MEDIA_TRANSPORT_PACKET);
  g.RunToEnd();
  // The counts are those of the undamaged file, so a junk run taken for a packet fails the test
  // just as a lost packet does.
  ExpectCountsMatch(g, ts);
}
