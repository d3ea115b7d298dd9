// The cable blind scan of a virtual card, as the digital object answers it: on its own thread it
// steps the frequency range, locks where the card's catalogue has a cable multiplex whose symbol
// rate and modulation the request covers, reads the multiplex's PAT, PMTs and SDT and reports
// each service found. An action 0 ends the scan within one step.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/dvbc_blind_scan.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

// What one request asks for, as the interface hands it over.
struct CableScanRequest {
  DvbcBlindScanCallbackW callback = nullptr;
  INT frequencyStart = 0, frequencyEnd = 0, frequencyStep = 0;  // kHz
  INT symbolRateStart = 0, symbolRateEnd = 0, symbolRateStep = 0;  // symbols/s
  INT modulationMask = 0;
  void* context = nullptr;
};

// The mask bit a BDA modulation value answers to (16-QAM bit 1 ... 1024-QAM bit 7); 0 when none.
INT CableModulationBit(LONG modulation);

// The services of one multiplex file, as the scan reports them (frequency, rate and modulation
// are the multiplex's). Empty when the file has no PAT within its first megabytes.
std::vector<DvbcBlindScanProgram> ReadCableServices(const VirtualMux& mux);

class CVirtualCableScan : public ComObject<IDvbcBlindScan2> {
 public:
  // Null when the catalogue has no card of that name or the card carries no cable multiplex.
  static ComPtr<CVirtualCableScan> ForCard(const std::string& cardName);
  explicit CVirtualCableScan(VirtualCard card) : card_(std::move(card)) {}
  ~CVirtualCableScan() override;

  HRESULT DvbcBlindScan CORVEXA_DVBC_BLINDSCAN_ARGS(void*) override;
  HRESULT DvbcBlindScanW CORVEXA_DVBC_BLINDSCAN_ARGS(DvbcBlindScanCallbackW) override;

  bool Running() const { return running_.load(); }

 private:
  void Run(CableScanRequest request);
  // Ends the running scan; waits for its thread unless called from it.
  void StopAndWait();

  const VirtualCard card_;
  std::mutex lock_;  // guards worker_
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

CORVEXA_EXPORT_END
