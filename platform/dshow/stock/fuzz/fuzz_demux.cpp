// libFuzzer target: the demultiplexer fed arbitrary bytes on its input path, with outputs for
// sections (PAT, SDT, the PMT PID of the seeds), PES (video and audio) and whole packets,
// each connected to a capturing renderer in a paused graph. The first byte picks the piece
// sizes and where discontinuities fall. Sections must come out whole, PES payloads as
// elementary stream bytes, packets as 188-byte runs starting with a sync byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"

namespace {

struct Output {
  const char16_t* name;
  MEDIA_SAMPLE_CONTENT content;
  ULONG pids[3];
  ULONG count;
};

constexpr Output kOutputs[] = {
    {u"psi", MEDIA_MPEG2_PSI, {0x0000, 0x0011, 0x1000}, 3},
    {u"video", MEDIA_ELEMENTARY_STREAM, {0x0100}, 1},
    {u"audio", MEDIA_ELEMENTARY_STREAM, {0x0101}, 1},
    {u"packets", MEDIA_TRANSPORT_PACKET, {0x0100, 0x0000}, 2},
    {u"payload", MEDIA_TRANSPORT_PAYLOAD, {0x0101}, 1},
};

void CheckSections(const std::vector<CapturedSample>& samples) {
  for (const CapturedSample& s : samples) {
    const std::vector<BYTE>& b = s.bytes;
    if (b.size() < 3 || b.size() != 3 + ((static_cast<size_t>(b[1] & 0x0F) << 8) | b[2])) std::abort();
  }
}

void CheckPackets(const std::vector<CapturedSample>& samples) {
  for (const CapturedSample& s : samples) {
    if (s.bytes.size() % 188 != 0) std::abort();
    for (size_t at = 0; at < s.bytes.size(); at += 188)
      if (s.bytes[at] != 0x47) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr size_t kPieces[] = {188 * 16, 1, 188, 187, 189, 1000, 65536, 204};
  const size_t piece = kPieces[data[0] & 7];
  const unsigned breakEvery = data[0] >> 3;  // 0: never
  ++data;
  --size;

  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<CMpeg2Demultiplexer> demux = MakeObject<CMpeg2Demultiplexer>();
  graph->AddFilter(demux.Get(), u"Demux");
  std::vector<ComPtr<CapturingRenderer>> captures;
  for (const Output& output : kOutputs) {
    ComPtr<CapturingRenderer> capture = MakeObject<CapturingRenderer>();
    graph->AddFilter(capture.Get(), output.name);
    CMediaType mt(&MEDIATYPE_Stream);
    std::u16string name = output.name;
    ComPtr<IPin> out;
    if (demux->CreateOutputPin(&mt, name.data(), &out) != S_OK) std::abort();
    ComPtr<IMPEG2PIDMap> map;
    out->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
    ULONG pids[3] = {output.pids[0], output.pids[1], output.pids[2]};
    if (map->MapPID(output.count, pids, output.content) != S_OK) std::abort();
    if (graph->ConnectDirect(out.Get(), capture->GetPin(0), nullptr) != S_OK) std::abort();
    captures.push_back(capture);
  }
  if (FAILED(graph->Pause())) std::abort();
  unsigned pieces = 0;
  for (size_t at = 0; at < size;) {
    const size_t n = size - at < piece ? size - at : piece;
    const bool discontinuity = breakEvery && ++pieces % breakEvery == 0;
    demux->ProcessInput(data + at, n, discontinuity);
    at += n;
  }
  demux->EndOfStreamInput();
  graph->Stop();
  CheckSections(captures[0]->samples);
  CheckPackets(captures[3]->samples);
  return 0;
}
