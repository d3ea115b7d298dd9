// DiSEqCController: owns the command table's objects, numbers the packets and sends them to one
// device along the control path (UI-side wrapper, control layer, device). Switch ports by the
// dish's connection type and the positioner's operations are built from table commands.
#pragma once

#include <map>
#include <memory>

#include "player/device/variants/diseqc_commands.h"
#include "platform/win32/errors.h"

namespace KORVAN::DEVICE {

// The part of the UI-side control wrapper the controller uses: the device count and the four
// DiSEqC forwarders, each taking the device index by address; nonzero when the device took it.
class DiseqcControlPath {
 public:
  virtual INT GetDeviceCount() = 0;
  virtual INT SendDiSEqCCommand(INT* deviceIndex, DiSEqCPacket* packet) = 0;
  virtual INT ReceiveDiSEqCCommand(INT* deviceIndex, DiSEqCPacket* packet) = 0;
  virtual INT SetDiSEqCToneburst(INT* deviceIndex, INT* value) = 0;
  virtual INT SetDiSEqCRepeats(INT* deviceIndex, INT* value) = 0;

 protected:
  ~DiseqcControlPath() = default;
};

class DiSEqCController : public DiseqcPacketSource {
 public:
  explicit DiSEqCController(DiseqcControlPath* control);
  virtual ~DiSEqCController();
  DiSEqCController(const DiSEqCController&) = delete;
  DiSEqCController& operator=(const DiSEqCController&) = delete;

  int SetDeviceIndex(const INT& index) {
    m_deviceIndex = index;
    return 1;
  }
  INT DeviceIndex() const { return m_deviceIndex; }

  int NextRequestId() override { return ++m_requestCounter; }
  int BuildPacket(const uint32_t& id, DiSEqCPacket* packet) override;
  int IsMultiPacket(const uint32_t& id);
  int ExpandPackets(const uint32_t& id, std::vector<DiSEqCPacket>* list);
  int HasMultiplePackets(const uint32_t& id);

  HRESULT SendPacket(DiSEqCPacket* packet);
  HRESULT SendCommand(const uint32_t& id);
  HRESULT SelectSwitchPort(const INT& port, const INT& connectionType, DiSEqCPacket* stored);

  HRESULT MotorHalt();
  HRESULT MotorDrive(const INT& direction, const INT& continuous);
  HRESULT StorePosition(const BYTE& position);
  HRESULT GotoPosition(const BYTE& position);
  HRESULT GotoReference();
  HRESULT SetMotorLimit(const INT& side);
  HRESULT DisableMotorLimits();

  HRESULT SetToneBurst(INT* value);
  HRESULT SetRepeats(INT* value);
  HRESULT ReceivePacket(DiSEqCPacket* packet);

 protected:
  DiSEqCBaseCommand* Find(uint32_t id);
  // One table command built and sent; `position` goes into the data byte when given.
  HRESULT SendOne(uint32_t id, const BYTE* position = nullptr);

  INT m_deviceIndex = 0;
  int m_requestCounter = 0;
  DiseqcControlPath* m_control;
  std::map<uint32_t, std::unique_ptr<DiSEqCBaseCommand>> m_commands;
};

}  // namespace KORVAN::DEVICE
