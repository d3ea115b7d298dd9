// libFuzzer target: the PSI parser's section collector fed a transport stream in pieces. The
// first byte picks the piece sizes; odd ones also push every PID's packet as a section
// straight from the demultiplexer. What it stores must be whole sections that passed their CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "outside/psiparser/section_collector.h"
#include "platform/mpegts/crc32.h"

namespace {

void Check(const SectionBytes& section) {
  if (!section) return;
  const std::vector<BYTE>& s = *section;
  if (s.size() < 3 || s.size() != 3 + ((static_cast<size_t>(s[1] & 0x0F) << 8) | s[2])) std::abort();
  if (Crc32Mpeg2(s.data(), s.size()) != 0) std::abort();
}

void Check(const std::vector<SectionBytes>& sections) {
  for (const SectionBytes& section : sections) Check(section);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr size_t kPieces[] = {188 * 7, 1, 188, 189, 1000, 4096, 65536, 187};
  const size_t piece = kPieces[data[0] & 7] + (data[0] >> 3);
  const bool asSections = data[0] & 1;
  ++data;
  --size;

  SectionCollector collector;
  collector.StartScrambleCheck({0x100, 0x101, 0x1FFF});
  for (size_t at = 0; at < size;) {
    const size_t n = size - at < piece ? size - at : piece;
    collector.PushPackets(data + at, n);
    if (asSections && n > 3) collector.PushSection(static_cast<WORD>(((data[at + 1] & 0x1F) << 8) | data[at + 2]),
                                                   data + at + 3, n - 3);
    at += n;
  }
  Check(collector.PAT());
  for (WORD pid : {0x100, 0x1000, 0x0020})
    for (WORD program : {1, 2, 0xFFFF}) Check(collector.PMT(pid, program));
  for (BYTE table : {0x40, 0x41}) Check(collector.NIT(table, 0));
  for (BYTE table : {0x42, 0x46}) Check(collector.SDTs(table));
  for (BYTE table : {0x4E, 0x4F, 0x50, 0x60}) {
    collector.EITTableState(table);
    Check(collector.DVBEIT(table, 0, 1));
  }
  Check(collector.MGT());
  Check(collector.VCTs());
  Check(collector.STT());
  for (WORD type : {0x100, 0x101, 0x200}) Check(collector.ATSCEITs(type));
  Check(collector.ETT(0x00010002));
  Check(collector.RRTs());
  for (WORD pid : {0x100, 0x101, 0x1FFF}) collector.IsScrambled(pid);
  const SectionCollectorStats stats = collector.Stats();
  (void)stats;
  collector.ResetPMTSections();
  collector.StopScrambleCheck();
  collector.Reset();
  return 0;
}
