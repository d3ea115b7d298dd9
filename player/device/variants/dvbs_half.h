// The DVB-S half: tuning by the 1628-byte record when the graph offers the second program-control
// version, else by the 848-byte one (never a fallback after a failure); the three blind scans;
// the DiSEqC path to the device filter. The shared part (signal, audio, country, parsing) and the
// DVB guide are the DVB-T half's, reached through the DVB-S program control.
#pragma once

#include <atomic>

#include "player/device/variants/dvbt_half.h"

namespace KORVAN::DEVICE {

struct DvbsRules {
  // The DVB-S device traces a sent packet's outcome to the debugger; the hybrid does not.
  bool traceDiseqc = true;
  // The hybrid counts services through version 2 only on S_OK.
  bool countNeedsSok = false;
};

class DvbsHalf : public DvbtHalf {
 public:
  DvbsHalf(const DeviceContext& context, const DvbsRules& rules) : DvbtHalf(context, DvbtRules{}), m_rules(rules) {}

  bool CurrentInput(INT* type) override {
    *type = 6;
    return true;
  }

  // The graph object must take the filters and offer the DVB-S program control; else it is dropped.
  bool Initialize(IBaseFilter** filters) override;

  BOOL SetProgram(const BaseProgramInfo& program) override;
  BOOL GetCurrentProgram(BaseProgramInfo* program) override;
  BOOL GetCurrentProgram(INT index, BaseProgramInfo* program) override;
  BOOL GetDVBTProgramInfoCount(INT* count) override;
  BOOL SetAudioPID(INT pid) override;

  BOOL SatelliteAutoScan CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackA) override;
  BOOL SatelliteAutoScanW CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackW) override;
  BOOL SatelliteAutoScanWEx CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackWEx) override;

  BOOL SetDiseqCToneBurst(INT* value) override;
  BOOL SetDiSEqCRepeats(INT* value) override;
  BOOL SendDiSEqCCommand(DiseqcPacket* packet) override;
  BOOL ReceiveDiSEqCCommand(DiseqcPacket* packet) override;
  BOOL IsSupportDiSEqC() override;

 private:
  bool HasVersion2();
  template <class F>
  Asked Diseqc(const char16_t* entry, F&& call);

  DvbsRules m_rules;
};

// The DVB-T device's digital half. A card whose one tuner also takes DVB-S (its graph is the
// satellite one) is set to its DVB-S input like any other: program control then goes to the DVB-S
// set, else by the DVB-T half's rule; its blind scans and DiSEqC are the DVB-S half's. A card
// without DVB-S answers as the DVB-T half alone.
class DvbtsHalf : public DvbsHalf {
 public:
  explicit DvbtsHalf(const DeviceContext& context) : DvbsHalf(context, DvbsRules{}) {}

  void SelectInput(INT type) override;
  bool CurrentInput(INT* type) override;
  // A terrestrial graph has no DVB-S program control and is kept all the same.
  bool Initialize(IBaseFilter** filters) override { return DigitalHalf::Initialize(filters); }

  BOOL SetProgram(const BaseProgramInfo& program) override;
  BOOL GetCurrentProgram(BaseProgramInfo* program) override;
  BOOL GetCurrentProgram(INT index, BaseProgramInfo* program) override;
  BOOL GetDVBTProgramInfoCount(INT* count) override;
  BOOL SetAudioPID(INT pid) override;

  BOOL SatelliteAutoScan CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackA) override;
  BOOL SatelliteAutoScanW CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackW) override;
  BOOL SatelliteAutoScanWEx CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackWEx) override;
  BOOL SetDiseqCToneBurst(INT* value) override;
  BOOL SetDiSEqCRepeats(INT* value) override;
  BOOL SendDiSEqCCommand(DiseqcPacket* packet) override;
  BOOL ReceiveDiSEqCCommand(DiseqcPacket* packet) override;
  BOOL IsSupportDiSEqC() override;

 private:
  // The card's capabilities are complete once the device is created, after this half is made.
  bool TakesDvbS() const { return m_ctx.card->HasDVBS() != 0; }

  // Set on the device's thread, read by a scan's worker.
  std::atomic<bool> m_bSatellite{false};
};

}  // namespace KORVAN::DEVICE
