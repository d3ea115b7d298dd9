/*
 * Turns DiSEqC command ids, switch ports and motor requests into packets and hands them to the
 * card's control path. The constructor makes one command object per table row, and later calls
 * find these by id. The command objects call back into the controller for request ids and for the
 * packets of single commands. What is sent passes through SendPacket, so m_deviceIndex has to name
 * a present device first.
 */
#include "player/device/variants/diseqc_controller.h"

#include <cstring>

#include "platform/win32/clock.h"

namespace KORVAN::DEVICE {
namespace {

// Matches the highest id in the command table; Find refuses anything above it, so it must grow
// with the table.
constexpr uint32_t kLastCommandId = 305;
// These two need a position byte, so SendCommand refuses them and StorePosition and GotoPosition
// send them.
constexpr uint32_t kStoreId = 205, kGotoId = 206;
constexpr DWORD kPacketGapMs = 100;
constexpr BYTE kLastPosition = 59;

// The ids of a type's ports run on from base, which belongs to port 1. Type 8, port 3 gives 60 + 2
// = 62, whose last message byte is 0x72.
struct PortRule {
  INT type;
  INT ports;
  uint32_t base;
};
constexpr PortRule kPortRules[] = {{6, 2, 30}, {7, 4, 40}, {8, 8, 60}, {9, 16, 100}, {10, 16, 150}};

}  // namespace

DiSEqCController::DiSEqCController(DiseqcControlPath* control) : m_control(control) {
  for (const DiseqcCommandRow& row : DiseqcCommandTable()) {
    if (row.Composite())
      m_commands[row.id] = std::make_unique<DisEqCCompositeCommand>(row.id, row.length, row.message);
    else
      m_commands[row.id] = std::make_unique<DiSEqCSingleCommand>(row.id, row.length, row.message);
  }
}

DiSEqCController::~DiSEqCController() { m_commands.clear(); }

// The map keeps ownership; callers only borrow the pointer.
DiSEqCBaseCommand* DiSEqCController::Find(uint32_t id) {
  if (id > kLastCommandId) return nullptr;
  auto it = m_commands.find(id);
  return it == m_commands.end() ? nullptr : it->second.get();
}

int DiSEqCController::BuildPacket(const uint32_t& id, DiSEqCPacket* packet) {
  DiSEqCBaseCommand* command = Find(id);
  return command ? command->BuildPacket(*this, packet) : 0;
}

int DiSEqCController::IsMultiPacket(const uint32_t& id) {
  DiSEqCBaseCommand* command = Find(id);
  return command ? command->IsMultiPacket() : 0;
}

int DiSEqCController::ExpandPackets(const uint32_t& id, std::vector<DiSEqCPacket>* list) {
  DiSEqCBaseCommand* command = Find(id);
  return command && list ? command->ExpandPackets(*this, *list) : 0;
}

// Counts the listed single ids even if the command has its own message: id 40 lists two, so this
// gives 1 while IsMultiPacket gives 0.
int DiSEqCController::HasMultiplePackets(const uint32_t& id) {
  DiSEqCBaseCommand* command = Find(id);
  return command && command->GetPacketCount() > 1;
}

HRESULT DiSEqCController::SendPacket(DiSEqCPacket* packet) {
  // A packet read back from a program record is checked: no id means nothing stored, and a
  // length the message cannot hold is refused rather than cut.
  if (!packet || packet->sequence == 0 || packet->length < 1 || packet->length > sizeof packet->message)
    return E_FAIL;
  // The count is asked for on each send, so an index that no longer fits is refused.
  if (!m_control || m_deviceIndex < 0 || m_deviceIndex >= m_control->GetDeviceCount()) return E_FAIL;
  return m_control->SendDiSEqCCommand(&m_deviceIndex, packet) ? S_OK : E_FAIL;
}

HRESULT DiSEqCController::SendCommand(const uint32_t& id) {
  if (id > kLastCommandId || id == kStoreId || id == kGotoId) return E_FAIL;
  // Composites from the table carry their own message and so go out here as one packet.
  if (!IsMultiPacket(id)) {
    DiSEqCPacket packet{};
    if (!BuildPacket(id, &packet)) return E_FAIL;
    return SendPacket(&packet);
  }
  std::vector<DiSEqCPacket> list;
  if (!ExpandPackets(id, &list)) return E_FAIL;
  HRESULT result = S_OK;
  for (DiSEqCPacket& packet : list) {
    // A failure is remembered but does not stop the remaining packets.
    if (FAILED(SendPacket(&packet))) result = E_FAIL;
    Sleep(kPacketGapMs);
  }
  return result;
}

HRESULT DiSEqCController::SelectSwitchPort(const INT& port, const INT& connectionType, DiSEqCPacket* stored) {
  const PortRule* rule = nullptr;
  for (const PortRule& r : kPortRules)
    if (r.type == connectionType) rule = &r;
  if (!rule || port < 1 || port > rule->ports) return E_FAIL;
  const uint32_t id = rule->base + static_cast<uint32_t>(port - 1);
  // The stored copy is built separately, drawing its own request id, and is filled in even if
  // sending then fails.
  if (stored) BuildPacket(id, stored);
  return SendCommand(id);
}

HRESULT DiSEqCController::SendOne(uint32_t id, const BYTE* position) {
  DiSEqCPacket packet{};
  if (!BuildPacket(id, &packet)) return E_FAIL;
  // Overwrites the fourth message byte, which the table rows for store and goto fill with 0x01.
  if (position) packet.message[3] = *position;
  return SendPacket(&packet);
}

HRESULT DiSEqCController::MotorHalt() { return SendOne(200); }

HRESULT DiSEqCController::MotorDrive(const INT& direction, const INT& continuous) {
  if (direction != 0 && direction != 1) return E_FAIL;
  // West ids lie two above the east ones: direction 1 without continuous gives 202 + 2 = 204, one
  // step west.
  const uint32_t east = continuous ? 201 : 202;
  return SendOne(direction == 0 ? east : east + 2);
}

HRESULT DiSEqCController::StorePosition(const BYTE& position) {
  if (position == 0 || position > kLastPosition) return E_FAIL;
  return SendOne(kStoreId, &position);
}

HRESULT DiSEqCController::GotoPosition(const BYTE& position) {
  // Position 0 is refused because the goto message with 0 is the reference command, id 207.
  if (position == 0 || position > kLastPosition) return E_FAIL;
  return SendOne(kGotoId, &position);
}

HRESULT DiSEqCController::GotoReference() { return SendOne(207); }

HRESULT DiSEqCController::SetMotorLimit(const INT& side) {
  if (side != 0 && side != 1) return E_FAIL;
  return SendOne(side == 0 ? 208 : 209);
}

HRESULT DiSEqCController::DisableMotorLimits() { return SendOne(210); }

HRESULT DiSEqCController::SetToneBurst(INT* value) {
  return m_control && m_control->SetDiSEqCToneburst(&m_deviceIndex, value) ? S_OK : E_FAIL;
}

HRESULT DiSEqCController::SetRepeats(INT* value) {
  return m_control && m_control->SetDiSEqCRepeats(&m_deviceIndex, value) ? S_OK : E_FAIL;
}

HRESULT DiSEqCController::ReceivePacket(DiSEqCPacket* packet) {
  if (!packet) return E_FAIL;
  // Cleared first, so that without a control path the caller gets an empty packet, which
  // SendPacket would refuse.
  std::memset(packet, 0, sizeof *packet);
  return m_control && m_control->ReceiveDiSEqCCommand(&m_deviceIndex, packet) ? S_OK : E_FAIL;
}

}  // namespace KORVAN::DEVICE
