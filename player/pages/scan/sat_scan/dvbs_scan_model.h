// The satellite scan models: the transponder scan (every transponder of each input's satellite
// tuned and its programs read) and the blind scan (the device searches whole intermediate-
// frequency ranges and reports what it finds), for one LNB (CDirectScan), a switch of 2-16 ports
// (CSwitchScan) or a positioner with stored positions (CMotorScan). DvbsScanModelFactory picks
// the class by the device's connection type.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "player/data/program_info.h"
#include "player/pages/scan/sat_scan/dvbs_scan_host.h"
#include "player/pages/scan/sat_scan/dvbs_scan_rules.h"

class CSatelliteInfo;
class CVylRegKey;
namespace KORVAN::PROGRAM {
class ProgramInfos;
}

// Messages the models post besides the scan pages' 1554-1558: the dish turning.
inline constexpr UINT WM_DISH_MOVING = 1588;

class IBaseScanCtrl {
 public:
  virtual ~IBaseScanCtrl() = default;
  virtual BOOL OnScan() = 0;
  virtual BOOL BlindScan() = 0;
  virtual BOOL Stop() = 0;
  virtual BOOL IsScanning() = 0;
};

class IDvbsConnectType {
 public:
  virtual ~IDvbsConnectType() = default;
  virtual bool IsDirect() = 0;
  virtual bool IsSwitch() = 0;
  virtual bool IsMotor() = 0;
  virtual int GetConnectType() = 0;
};

// One input of the dish: port 0 (direct), 1-16 (switch) or a positioner position 1-60.
struct DvbsScanInput {
  int port = 0;
  DWORD transponder = 0;  // a motor position's stored "Transponder"
  dvbs_rules::LnbRecord lnb;
  std::shared_ptr<CSatelliteInfo> satellite;
  CString satelliteFile;  // as the store names it
};

class IDvbsBaseScan : public IBaseScanCtrl, public IDvbsConnectType {
 public:
  virtual int GetInputCount() = 0;
  virtual int GetTransponderCount() = 0;
  virtual void SetProgramList(KORVAN::PROGRAM::ProgramInfos* list, bool radio) = 0;
  virtual void SetMotorInputs(const std::vector<DvbsScanInput>& inputs) = 0;
  virtual void AddSatellite(int position) = 0;
  virtual KORVAN::PROGRAM::ProgramInfos* GetTvList() = 0;
  virtual bool LoadInputs() = 0;
};

class CDvbsBaseScan : public IDvbsBaseScan {
 public:
  CDvbsBaseScan(int connectType, int programKinds, IDvbsScanHost* host);
  ~CDvbsBaseScan() override;

  BOOL OnScan() override;
  BOOL BlindScan() override;
  BOOL Stop() override;
  BOOL IsScanning() override { return scanning_.load(); }
  int GetConnectType() override { return connectType_; }
  int GetInputCount() override { return static_cast<int>(inputs_.size()); }
  int GetTransponderCount() override { return transponderCount_; }
  void SetProgramList(KORVAN::PROGRAM::ProgramInfos* list, bool radio) override;
  void SetMotorInputs(const std::vector<DvbsScanInput>& inputs) override;
  void AddSatellite(int position) override;
  KORVAN::PROGRAM::ProgramInfos* GetTvList() override { return tvList_; }
  bool LoadInputs() override { return false; }

  // The device's report of a blind pass.
  static void BlindScanMsgProc(dvbs_rules::BlindScanMessage message, void* context);
  // The callback handed to the device (its record is the message's, field for field).
  static void BlindScanCallback(INT event, INT value, DVBSProgramInfoW program, void* context);

  const std::vector<DvbsScanInput>& Inputs() const { return inputs_; }
  const std::vector<int>& Positions() const { return positions_; }
  const std::vector<dvbs_rules::BlindPass>& PassesRun() const { return passesRun_; }

 protected:
  virtual bool SelectInput(const DvbsScanInput& input, DiseqcPacket* packet);
  virtual bool StoreInputCommand(const DvbsScanInput& input, KORVAN::PROGRAM::BaseProgramInfo* program,
                                 const DiseqcPacket& packet);
  virtual bool FilterTransponders();
  void SetScanning(bool on);
  bool PrepareProgramLists();
  // Reads the satellite file and LNB record of an input from the device key.
  bool ReadInput(CVylRegKey* key, int index, bool motor, DvbsScanInput* input);
  bool TuneTransponder(KORVAN::PROGRAM::BaseProgramInfo& record, INT* count);
  void AddToList(bool radio, const DvbsScanInput& input, const KORVAN::PROGRAM::BaseProgramInfo& record,
                 const DiseqcPacket& packet);
  void RunBlindPass(const dvbs_rules::BlindPass& pass, DWORD word);
  void OnBlindProgram(const KORVAN::PROGRAM::SatelliteBlindScanProgram& found);

  const int connectType_;
  const int programKinds_;
  IDvbsScanHost* const host_;
  std::vector<int> positions_;
  bool positionsGiven_ = false;
  std::atomic<bool> scanning_{false};
  std::atomic<bool> blindRunning_{false};
  std::atomic<bool> passFinished_{false};
  int transponderCount_ = 0;
  // Programs this scan added to any list (the blind scan's callback adds from the device's thread).
  std::atomic<int> found_{0};
  KORVAN::PROGRAM::ProgramInfos* tvList_ = nullptr;
  KORVAN::PROGRAM::ProgramInfos* radioList_ = nullptr;
  std::vector<DvbsScanInput> inputs_;
  std::atomic<int> blindPassTotal_{0}, blindPassesDone_{0}, blindCounter_{0}, reportedPercent_{0};
  const DvbsScanInput* currentInput_ = nullptr;
  std::atomic<bool> highBand_{false};
  DiseqcPacket blindPacket_{};
  std::vector<dvbs_rules::BlindPass> passesRun_;
};

class CDirectScan : public CDvbsBaseScan {
 public:
  using CDvbsBaseScan::CDvbsBaseScan;
  bool IsDirect() override { return true; }
  bool IsSwitch() override { return false; }
  bool IsMotor() override { return false; }
  bool LoadInputs() override;
};

class CSwitchScan : public CDvbsBaseScan {
 public:
  using CDvbsBaseScan::CDvbsBaseScan;
  bool IsDirect() override { return false; }
  bool IsSwitch() override { return true; }
  bool IsMotor() override { return false; }
  bool LoadInputs() override;

 protected:
  bool SelectInput(const DvbsScanInput& input, DiseqcPacket* packet) override;
  bool StoreInputCommand(const DvbsScanInput& input, KORVAN::PROGRAM::BaseProgramInfo* program,
                         const DiseqcPacket& packet) override;
};

class CMotorScan : public CDvbsBaseScan {
 public:
  using CDvbsBaseScan::CDvbsBaseScan;
  bool IsDirect() override { return false; }
  bool IsSwitch() override { return false; }
  bool IsMotor() override { return true; }
  bool LoadInputs() override;
  BOOL Stop() override;

 protected:
  bool SelectInput(const DvbsScanInput& input, DiseqcPacket* packet) override;
  bool StoreInputCommand(const DvbsScanInput& input, KORVAN::PROGRAM::BaseProgramInfo* program,
                         const DiseqcPacket& packet) override;
  bool FilterTransponders() override;

 private:
  std::atomic<bool> moving_{false};
};

// Connection type 1 direct, 2 motor, 3-10 switch; any other value a direct model keeping it.
// Program kinds: bit 2 television, bit 4 radio.
std::unique_ptr<CDvbsBaseScan> DvbsScanModelFactory(int connectType, int programKinds, IDvbsScanHost* host);
