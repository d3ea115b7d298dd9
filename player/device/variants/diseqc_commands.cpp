#include "player/device/variants/diseqc_commands.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace KORVAN::DEVICE {
namespace {

using Table = std::array<DiseqcCommandRow, kDiseqcCommandCount>;

struct TableBuilder {
  Table rows{};
  size_t n = 0;
  constexpr void Add(uint32_t id, std::initializer_list<BYTE> bytes, std::initializer_list<uint32_t> singles = {}) {
    DiseqcCommandRow& r = rows[n++];
    r.id = id;
    r.length = static_cast<uint32_t>(bytes.size());
    size_t i = 0;
    for (BYTE b : bytes) r.message[i++] = b;
    i = 0;
    for (uint32_t s : singles) r.singles[i++] = s;
    r.singleCount = static_cast<uint32_t>(singles.size());
  }
};

// Framing E0: command from the master, no reply required, first transmission; E2: the same with a
// reply asked for. Address 10 any switch or LNB, 18 any switch, 31 any polar positioner.
constexpr Table BuildTable() {
  TableBuilder t;
  t.Add(0, {0xE2, 0x10, 0x21});  // Select VR
  t.Add(1, {0xE2, 0x10, 0x21});
  t.Add(2, {0xE2, 0x10, 0x25});  // Select HL
  t.Add(3, {0xE2, 0x10, 0x25});
  t.Add(4, {0xE2, 0x10, 0x20});  // Select Lo
  t.Add(5, {0xE2, 0x10, 0x24});  // Select Hi
  t.Add(6, {0xE2, 0x10, 0x22});  // Select position A
  t.Add(7, {0xE2, 0x10, 0x26});  // Select position B
  t.Add(8, {0xE2, 0x10, 0x23});  // Select option A
  t.Add(9, {0xE2, 0x10, 0x27});  // Select option B
  t.Add(30, {0xE2, 0x10, 0x22});
  t.Add(31, {0xE2, 0x10, 0x26});
  // Write N0: option, position, polarisation, band in the low nibble.
  for (uint32_t k = 0; k < 4; ++k)
    t.Add(40 + k, {0xE2, 0x10, 0x38, static_cast<BYTE>(0xC0 + 4 * k)}, {6 + (k & 1), 8 + (k >> 1)});
  for (uint32_t k = 0; k < 8; ++k)
    t.Add(60 + k, {0xE2, 0x10, 0x38, static_cast<BYTE>(0x70 + k)}, {6 + (k >> 2), (k & 2) ? 2u : 0u, 4 + (k & 1)});
  for (uint32_t k = 0; k < 16; ++k)
    t.Add(100 + k, {0xE0, 0x10, 0x38, static_cast<BYTE>(0xF0 + k)},
          {(k & 8) ? 9u : 8u, (k & 4) ? 7u : 6u, (k & 2) ? 2u : 0u, (k & 1) ? 5u : 4u});
  // Write N1: uncommitted switch ports 1 to 16.
  for (uint32_t k = 0; k < 16; ++k) t.Add(150 + k, {0xE2, 0x18, 0x39, static_cast<BYTE>(0xF0 + k)});
  t.Add(200, {0xE0, 0x31, 0x60});        // Halt
  t.Add(201, {0xE0, 0x31, 0x68});        // Drive East, until Halt
  t.Add(202, {0xE0, 0x31, 0x68, 0xFF});  // Drive East, one step
  t.Add(203, {0xE0, 0x31, 0x69});        // Drive West, until Halt
  t.Add(204, {0xE0, 0x31, 0x69, 0xFF});  // Drive West, one step
  t.Add(205, {0xE0, 0x31, 0x6A, 0x01});  // Store nn (the position goes in when sent)
  t.Add(206, {0xE0, 0x31, 0x6B, 0x01});  // Goto nn
  t.Add(207, {0xE0, 0x31, 0x6B, 0x00});  // Goto reference
  t.Add(208, {0xE0, 0x31, 0x66});        // Limit E
  t.Add(209, {0xE0, 0x31, 0x67});        // Limit W
  t.Add(210, {0xE0, 0x31, 0x63});        // Limits off
  // The driver's own controls: 10 tone burst A/B, 30 13/18 V, 20 22 kHz tone off/on.
  t.Add(300, {0x10, 0x00, 0x00, 0x00});
  t.Add(301, {0x10, 0x00, 0x00, 0x01});
  t.Add(302, {0x30, 0x00, 0x00, 0x00});
  t.Add(303, {0x30, 0x00, 0x00, 0x01});
  t.Add(304, {0x20, 0x00, 0x00, 0x00});
  t.Add(305, {0x20, 0x00, 0x00, 0x01});
  if (t.n != kDiseqcCommandCount) throw "the command table has the wrong number of rows";
  std::sort(t.rows.begin(), t.rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return t.rows;
}

constexpr Table kTable = BuildTable();

}  // namespace

std::span<const DiseqcCommandRow> DiseqcCommandTable() { return kTable; }

const DiseqcCommandRow* FindDiseqcCommand(uint32_t id) {
  auto it = std::lower_bound(kTable.begin(), kTable.end(), id, [](const auto& r, uint32_t v) { return r.id < v; });
  return it != kTable.end() && it->id == id ? &*it : nullptr;
}

int DiSEqCBaseCommand::BuildPacket(DiseqcPacketSource& controller, DiSEqCPacket* packet) {
  if (!m_message || !packet) return 0;
  std::memset(packet, 0, sizeof *packet);
  packet->sequence = static_cast<DWORD>(controller.NextRequestId());
  packet->length = std::min<uint32_t>(m_length, sizeof packet->message);
  std::memcpy(packet->message, m_message, packet->length);
  return 1;
}

DisEqCCompositeCommand::DisEqCCompositeCommand(const uint32_t& id, const uint32_t& length, const BYTE* message)
    : DiSEqCBaseCommand(id, length, message) {
  if (const DiseqcCommandRow* row = FindDiseqcCommand(id))
    m_singles.assign(row->singles, row->singles + row->singleCount);
}

int DisEqCCompositeCommand::ExpandPackets(DiseqcPacketSource& controller, std::vector<DiSEqCPacket>& list) {
  if (!IsMultiPacket()) return 0;
  for (uint32_t id : m_singles) {
    DiSEqCPacket packet{};
    controller.BuildPacket(id, &packet);
    list.push_back(packet);
  }
  return 1;
}

}  // namespace KORVAN::DEVICE
