// The DiSEqC messages the player can send, one constant table keyed by command id, and the 16-byte
// packet that carries one message to the card (also the form a program record stores its switch
// and motor commands in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "interfaces/device_api_interfaces.h"
#include "platform/win32/types.h"

namespace KORVAN::DEVICE {

// The packet of the graph library's boundary: request id (`sequence`), length, message bytes, the
// rest zero; little-endian on every boundary; a request id of 0 means "no command stored".
using DiSEqCPacket = DiseqcPacket;
static_assert(sizeof(DiSEqCPacket) == 16);
static_assert(offsetof(DiSEqCPacket, length) == 4);
static_assert(offsetof(DiSEqCPacket, message) == 8);

// One row: the message (length 3 or 4) and, for a composite, the single ids it stands for.
struct DiseqcCommandRow {
  uint32_t id = 0;
  uint32_t length = 0;
  BYTE message[4] = {};
  uint32_t singles[4] = {};
  uint32_t singleCount = 0;
  constexpr bool Composite() const { return singleCount != 0; }
};

inline constexpr size_t kDiseqcCommandCount = 73;
// Ordered by id.
std::span<const DiseqcCommandRow> DiseqcCommandTable();
const DiseqcCommandRow* FindDiseqcCommand(uint32_t id);

// What a command needs of its controller: fresh request ids and packets of other ids.
class DiseqcPacketSource {
 public:
  virtual int NextRequestId() = 0;
  virtual int BuildPacket(const uint32_t& id, DiSEqCPacket* packet) = 0;

 protected:
  ~DiseqcPacketSource() = default;
};

class DiSEqCBaseCommand {
 public:
  DiSEqCBaseCommand(const uint32_t& id, const uint32_t& length, const BYTE* message)
      : m_id(id), m_length(length), m_message(message) {}
  virtual ~DiSEqCBaseCommand() = default;
  DiSEqCBaseCommand(const DiSEqCBaseCommand&) = delete;
  DiSEqCBaseCommand& operator=(const DiSEqCBaseCommand&) = delete;

  virtual int GetPacketCount() const { return 1; }
  virtual int IsMultiPacket() const { return 0; }
  virtual int ExpandPackets(DiseqcPacketSource& controller, std::vector<DiSEqCPacket>& list) = 0;
  // 1 when the packet was written (zeroed, next request id, the message); 0 without a message.
  virtual int BuildPacket(DiseqcPacketSource& controller, DiSEqCPacket* packet);

  uint32_t Id() const { return m_id; }

 protected:
  uint32_t m_id;
  uint32_t m_length;
  const BYTE* m_message;  // the table's constant bytes, never copied
};

class DiSEqCSingleCommand : public DiSEqCBaseCommand {
 public:
  using DiSEqCBaseCommand::DiSEqCBaseCommand;
  int ExpandPackets(DiseqcPacketSource&, std::vector<DiSEqCPacket>&) override { return 0; }
};

class DisEqCCompositeCommand : public DiSEqCBaseCommand {
 public:
  // The single ids come from the table by id; an id not there gives an empty list.
  DisEqCCompositeCommand(const uint32_t& id, const uint32_t& length, const BYTE* message);
  // A composite with a list of its own (the table's all carry their own message).
  DisEqCCompositeCommand(const uint32_t& id, const uint32_t& length, const BYTE* message,
                         std::vector<uint32_t> singles)
      : DiSEqCBaseCommand(id, length, message), m_singles(std::move(singles)) {}
  int GetPacketCount() const override { return static_cast<int>(m_singles.size()); }
  int IsMultiPacket() const override { return !m_message && !m_singles.empty(); }
  int ExpandPackets(DiseqcPacketSource& controller, std::vector<DiSEqCPacket>& list) override;

 protected:
  std::vector<uint32_t> m_singles;
};

}  // namespace KORVAN::DEVICE
