// LinuxDvbTuner: the back end of a Linux DVB adapter, through the DvbKernel seam. A tune sets the
// LNB (voltage, committed switch, tone) for satellites, then the DTV properties; lock and the
// statistics come from the frontend (mapped to 0-100); Read hands out the whole transport stream
// from the DVR device in whole packets, going on after the kernel reports an overflow.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bda/dvb_kernel.h"
#include "platform/bda/tuner_backend.h"

class LinuxDvbTuner : public TunerBackend {
 public:
  // adapter: "/dev/dvb/adapter0"; the frontend, demux and DVR of that number are used.
  LinuxDvbTuner(std::string adapter, int frontend, std::unique_ptr<DvbKernel> kernel);
  ~LinuxDvbTuner() override;

  // Opens the frontend and reads its name and delivery systems; false when it cannot be opened.
  bool Probe(std::string* name, std::vector<DeliverySystem>* systems);

  HRESULT Tune(const TuneSettings& settings) override;
  SignalStatus Status() override;
  size_t Read(BYTE* buffer, size_t size, DWORD waitMs) override;
  void Interrupt() override { interrupted_ = true; }
  void Resume() override { interrupted_ = false; }
  // Linux sends at most 6 bytes: a longer message is refused (E_INVALIDARG), never cut.
  HRESULT SendDiseqc(const BYTE* message, size_t length, ULONG repeats, ULONG requestId = 0) override;
  HRESULT SendToneBurst(ULONG burst) override;

  uint64_t Overflows() const { return overflows_; }

 private:
  int Frontend();
  bool OpenStream();

  std::mutex mutex_;
  std::string adapter_;
  int frontendNumber_;
  std::unique_ptr<DvbKernel> kernel_;
  int frontend_ = -1, demux_ = -1, dvr_ = -1;
  std::vector<BYTE> partial_;  // bytes of a packet cut by the last read
  std::atomic<bool> interrupted_{false};
  std::atomic<uint64_t> overflows_{0};
};

CORVEXA_EXPORT_END
