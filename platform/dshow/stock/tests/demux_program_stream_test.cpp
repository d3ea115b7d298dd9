// The demultiplexer on a hand-made program stream: outputs mapped by stream id, a substream
// filter on the first payload byte, a data offset, and the stream-id map itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/mpegts/tests/ps_bytes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Sends a small program stream through a demultiplexer into a capturing renderer and compares the
// captured samples byte by byte with the payloads each mapping should select. Demux builds a new
// graph for every call, puts all the given mappings on one output pin and returns the samples once
// the stream has ended. The last test needs no graph: it works on the map of an unconnected pin
// and checks what is refused, replaced, listed and removed.
struct Mapping {
  ULONG streamId;
  ULONG substream;
  int32_t offset;
};

// The stream through a demultiplexer with one output mapped as told; what the output got.
std::vector<CapturedSample> Demux(const Bytes& stream, const std::vector<Mapping>& maps, LONG chunk) {
  auto graph = MakeObject<CFilterGraph>();
  auto source = MakeObject<MemorySource>();
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  auto capture = MakeObject<CapturingRenderer>();
  // Has to come before the connection, where the demultiplexer learns the stream format; unless
  // told otherwise, the source offers a transport stream.
  source->SetSubtype(MEDIASUBTYPE_MPEG2_PROGRAM);
  source->SetData(stream, chunk);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(demux.Get(), u"Demux");
  graph->AddFilter(capture.Get(), u"Capture");
  EXPECT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr));
  CMediaType mt(&MEDIATYPE_Audio);
  std::u16string name = u"out";
  ComPtr<IPin> out;
  EXPECT_EQ(S_OK, demux->CreateOutputPin(&mt, name.data(), &out));
  ComPtr<IMPEG2StreamIdMap> map;
  EXPECT_EQ(S_OK, out->QueryInterface(IID_IMPEG2StreamIdMap, reinterpret_cast<void**>(&map)));
  for (const Mapping& m : maps)
    EXPECT_EQ(S_OK, map->MapStreamId(m.streamId, MPEG2_PROGRAM_ELEMENTARY_STREAM, m.substream, m.offset));
  EXPECT_EQ(S_OK, graph->ConnectDirect(out.Get(), capture->GetPin(0), nullptr));
  EXPECT_EQ(S_OK, graph->Run());
  LONG code = 0;
  EXPECT_EQ(S_OK, graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code));
  graph->Stop();
  // Returned by value, so the samples outlive the graph and the renderer, which go away with this
  // call.
  return capture->samples;
}

}  // namespace

TEST(DemuxProgramStream, StreamIdsSubstreamsAndOffsetsPickThePayload) {
  const Bytes stream = [] {
    Bytes s = Pack2();
    for (int i = 0; i < 3; ++i) {
      // Both private packets of a round share stream id 0xBD and differ in the first payload byte,
      // 0x80 or 0x81. Three more bytes follow before the AC-3 sync word 0x0B 0x77, and the last
      // byte carries the round, so a lost or swapped packet shows up.
      Bytes a = Pes2(0xBD, {0x80, 1, 0, 1, 0x0B, 0x77, static_cast<BYTE>(i)}, 9000 * i);
      Bytes b = Pes2(0xBD, {0x81, 1, 0, 1, 0x0B, 0x77, static_cast<BYTE>(0x40 + i)}, 9000 * i);
      Bytes m = Pes2(0xC0, {0xFF, 0xFD, static_cast<BYTE>(0x80 + i)}, 9000 * i + 10);
      s.insert(s.end(), a.begin(), a.end());
      s.insert(s.end(), b.begin(), b.end());
      s.insert(s.end(), m.begin(), m.end());
    }
    // The program end code, a start code with no length or payload after it.
    s.insert(s.end(), {0, 0, 1, 0xB9});
    return s;
  }();
  struct Case {
    const char* what;
    std::vector<Mapping> maps;
    std::vector<Bytes> payloads;
  };
  // Offset 4 cuts {0x80, 1, 0, 1} and leaves {0x0B, 0x77, i}. A substream value of 0 filters
  // nothing, so the 0xC0 payloads pass although they begin with 0xFF. In the last row the offset
  // equals the payload's three bytes, and no sample may come, not even an empty one.
  const Case cases[] = {
      {"first AC-3 track behind its four bytes", {{0xBD, 0x80, 4}},
       {{0x0B, 0x77, 0}, {0x0B, 0x77, 1}, {0x0B, 0x77, 2}}},
      {"second track", {{0xBD, 0x81, 4}}, {{0x0B, 0x77, 0x40}, {0x0B, 0x77, 0x41}, {0x0B, 0x77, 0x42}}},
      {"no filter: every private packet whole", {{0xBD, SUBSTREAM_FILTER_VAL_NONE, 0}},
       {{0x80, 1, 0, 1, 0x0B, 0x77, 0}, {0x81, 1, 0, 1, 0x0B, 0x77, 0x40}, {0x80, 1, 0, 1, 0x0B, 0x77, 1},
        {0x81, 1, 0, 1, 0x0B, 0x77, 0x41}, {0x80, 1, 0, 1, 0x0B, 0x77, 2}, {0x81, 1, 0, 1, 0x0B, 0x77, 0x42}}},
      {"MPEG audio", {{0xC0, 0, 0}}, {{0xFF, 0xFD, 0x80}, {0xFF, 0xFD, 0x81}, {0xFF, 0xFD, 0x82}}},
      {"an offset past the payload sends nothing", {{0xC0, 0, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same samples must come out wherever the chunks cut the pack and PES headers.
    for (LONG chunk : {1L, 13L, 4096L}) {
      auto got = Demux(stream, c.maps, chunk);
      ASSERT_EQ(got.size(), c.payloads.size()) << chunk;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes, c.payloads[i]) << chunk << " sample " << i;
        EXPECT_TRUE(got[i].timed);
      }
    }
  }
  // The time stamps become sample times (90 kHz to 100 ns).
  auto got = Demux(stream, {{0xC0, 0, 0}}, 4096);
  ASSERT_EQ(got.size(), 3u);
  // The second audio packet is stamped 9000 + 10 = 9010 ticks, which gives 9010 * 1000 / 9 =
  // 1001111 units. The first stamp, 10, is not subtracted.
  EXPECT_EQ(got[1].start, (9000 + 10) * 1000 / 9);
}

TEST(DemuxProgramStream, StreamIdMapRefusesWhatItCannotDeliverAndListsWhatItHolds) {
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  CMediaType mt(&MEDIATYPE_Audio);
  std::u16string name = u"out";
  ComPtr<IPin> out;
  ASSERT_EQ(S_OK, demux->CreateOutputPin(&mt, name.data(), &out));
  ComPtr<IMPEG2StreamIdMap> map;
  ASSERT_EQ(S_OK, out->QueryInterface(IID_IMPEG2StreamIdMap, reinterpret_cast<void**>(&map)));
  // Stream ids are single bytes, so 0x100 is the first value out of range.
  EXPECT_EQ(E_INVALIDARG, map->MapStreamId(0x100, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0, 0));
  EXPECT_EQ(E_INVALIDARG, map->MapStreamId(0xC0, 0, 0, 0));  // only payloads are offered
  // A substream value is compared with one payload byte; 0x100 fits none and is not
  // SUBSTREAM_FILTER_VAL_NONE either.
  EXPECT_EQ(E_INVALIDARG, map->MapStreamId(0xC0, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0x100, 0));
  EXPECT_EQ(E_INVALIDARG, map->MapStreamId(0xC0, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0, -1));
  ASSERT_EQ(S_OK, map->MapStreamId(0xBD, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0x80, 4));
  // The filter value 0 is listed further down as SUBSTREAM_FILTER_VAL_NONE.
  ASSERT_EQ(S_OK, map->MapStreamId(0xE0, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0, 0));
  ASSERT_EQ(S_OK, map->MapStreamId(0xBD, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0x81, 4));  // replaces
  ComPtr<IEnumStreamIdMap> maps;
  ASSERT_EQ(S_OK, map->EnumStreamIdMap(&maps));
  STREAM_ID_MAP entries[4]{};
  ULONG got = 0;
  // Asking for four entries when two exist gives S_FALSE, with the number really written in got.
  // The four refused calls must not have left entries behind.
  EXPECT_EQ(S_FALSE, maps->Next(4, entries, &got));
  ASSERT_EQ(got, 2u);
  // A stream id has one entry per pin: mapping 0xBD again changed its filter from 0x80 to 0x81 and
  // kept its place before 0xE0.
  EXPECT_EQ(entries[0].stream_id, 0xBDu);
  EXPECT_EQ(entries[0].ulSubstreamFilterValue, 0x81u);
  EXPECT_EQ(entries[0].iDataOffset, 4);
  EXPECT_EQ(entries[1].stream_id, 0xE0u);
  EXPECT_EQ(entries[1].ulSubstreamFilterValue, SUBSTREAM_FILTER_VAL_NONE);
  ULONG gone = 0xBD;
  EXPECT_EQ(S_OK, map->UnmapStreamId(1, &gone));
  // The entry is already gone, and unmapping an id that is not mapped is an error.
  EXPECT_EQ(E_INVALIDARG, map->UnmapStreamId(1, &gone));
  // The first enumerator has been read to its end, so a new one is needed to see the map after the
  // removal.
  ASSERT_EQ(S_OK, map->EnumStreamIdMap(&maps));
  EXPECT_EQ(S_FALSE, maps->Next(4, entries, &got));
  EXPECT_EQ(got, 1u);
}
