// libFuzzer target: PES reassembly. The input is cut into 188-byte packets (sync byte set), each
// PID with its own assembler; every PES packet handed out must start with a start code and keep
// its header, payload and time stamps within its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/mpegts/pes_assembler.h"

namespace {

unsigned Touch(const BYTE* data, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

void Check(const TsPesPacket& pes) {
  if (pes.size < 6 || pes.size > PesAssembler::kMaxPesSize) std::abort();
  if (pes.data[0] != 0 || pes.data[1] != 0 || pes.data[2] != 1 || pes.data[3] != pes.streamId) std::abort();
  if (pes.payloadOffset > pes.size) std::abort();
  const size_t declared = (static_cast<size_t>(pes.data[4]) << 8) | pes.data[5];
  if (declared != 0 && pes.size > 6 + declared) std::abort();  // a bounded packet never runs on
  if ((pes.hasPts && (pes.pts < 0 || pes.pts >= (1LL << 33))) || (pes.hasDts && (pes.dts < 0 || pes.dts >= (1LL << 33))))
    std::abort();
  Touch(pes.data, pes.size);
}

void Drain(PesAssembler& assembler) {
  while (TsPesPacket pes = assembler.Next()) Check(pes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<ULONG, PesAssembler> assemblers;
  BYTE packet[kTsPacketSize];
  for (size_t at = 0; at + kTsPacketSize <= size; at += kTsPacketSize) {
    std::memcpy(packet, data + at, kTsPacketSize);
    packet[0] = kTsSyncByte;
    const TsPacketView view = ReadTsPacket(packet);
    PesAssembler& assembler = assemblers[view.pid];
    assembler.Push(view);
    Drain(assembler);
  }
  for (auto& [pid, assembler] : assemblers) {
    assembler.Finish();
    Drain(assembler);
  }
  return 0;
}
