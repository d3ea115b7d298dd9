// libFuzzer target: section reassembly. The input is cut into 188-byte packets (sync byte set),
// each PID with its own assembler; every section handed out must be whole and within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/mpegts/section_assembler.h"

namespace {

// Reads every byte, so the sanitizers see a section that reaches past its buffer.
unsigned Touch(const BYTE* data, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

void Check(const TsSection& section) {
  if (section.size < 3 || section.size > SectionAssembler::kMaxSectionSize) std::abort();
  if (section.size != 3 + ((static_cast<size_t>(section.data[1] & 0x0F) << 8) | section.data[2])) std::abort();
  if (section.data[0] == 0xFF) std::abort();  // stuffing is never a section
  Touch(section.data, section.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<ULONG, SectionAssembler> assemblers;
  BYTE packet[kTsPacketSize];
  for (size_t at = 0; at + kTsPacketSize <= size; at += kTsPacketSize) {
    std::memcpy(packet, data + at, kTsPacketSize);
    packet[0] = kTsSyncByte;
    const TsPacketView view = ReadTsPacket(packet);
    if (view.payload && view.payload + view.payloadSize != packet + kTsPacketSize) std::abort();
    SectionAssembler& assembler = assemblers[view.pid];
    assembler.Push(view);
    while (TsSection section = assembler.Next()) Check(section);
    // Now and then the way a demultiplexer starts over after a flush.
    if ((packet[3] & 0x0F) == 0x0F && packet[1] & 0x80) assembler.Reset();
  }
  return 0;
}
