/*
 * Runs one frontend of a Linux DVB adapter through a DvbKernel, from probing and tuning to status,
 * dish commands and stream reads. Descriptors are opened on first need and kept until the
 * destructor. Tune sets voltage, switch and tone for a satellite, sends the property list and then
 * has the whole stream routed to the DVR, from which Read hands out whole packets. Until a tune
 * has opened the DVR, Read finds nothing. The mutex keeps commands to the frontend from mixing.
 */
#include "platform/bda/linux_dvb_tuner.h"

#include <cerrno>
#include <cstring>

#include <libdvbv5/dvb-fe.h>

#include "platform/bda/diseqc_bus.h"
#include "platform/bda/dvb_properties.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"

namespace {

constexpr size_t kPacket = 188;
// The most data one kernel DiSEqC command can hold.
constexpr size_t kLinuxDiseqcBytes = 6;
constexpr DWORD kSwitchSettleMs = 15;   // EN 50494 / DiSEqC bus timing around a command
constexpr DWORD kRepeatGapMs = 100;
// These two masks are the kernel's FE_HAS_SIGNAL and FE_HAS_LOCK bits.
constexpr uint32_t kHasSignal = 0x01;
constexpr uint32_t kHasLock = 0x10;

void Log(const std::string& text) { OutputDebugStringA(("[BDA][LinuxDvb] " + text + "\n").c_str()); }

}  // namespace

LinuxDvbTuner::LinuxDvbTuner(std::string adapter, int frontend, std::unique_ptr<DvbKernel> kernel)
    : adapter_(std::move(adapter)), frontendNumber_(frontend), kernel_(std::move(kernel)) {}

LinuxDvbTuner::~LinuxDvbTuner() {
  kernel_->Close(dvr_);
  kernel_->Close(demux_);
  kernel_->Close(frontend_);
}

// Call with mutex_ held. A failed open leaves a negative error in frontend_, so the next call
// tries again.
int LinuxDvbTuner::Frontend() {
  if (frontend_ < 0) {
    frontend_ = kernel_->Open(adapter_ + "/frontend" + std::to_string(frontendNumber_), true);
    if (frontend_ < 0) Log("cannot open the frontend of " + adapter_ + ": " + std::strerror(-frontend_));
  }
  return frontend_;
}

bool LinuxDvbTuner::Probe(std::string* name, std::vector<DeliverySystem>* systems) {
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = Frontend();
  if (fd < 0) return false;
  std::vector<uint32_t> linux;
  if (kernel_->GetInfo(fd, name, &linux) < 0) return false;
  // Cleared only once the query has worked, so a failed probe leaves the caller's list alone.
  // Systems without a counterpart are dropped.
  systems->clear();
  for (uint32_t sys : linux)
    if (auto ours = DeliverySystemOfDvb(sys)) systems->push_back(*ours);
  return true;
}

bool LinuxDvbTuner::OpenStream() {
  // The routing outlasts a change of channel, so later tunes reuse it.
  if (dvr_ >= 0) return true;
  // Kept in a member because closing the demux would end the filter and with it the flow to the
  // DVR.
  demux_ = kernel_->Open(adapter_ + "/demux" + std::to_string(frontendNumber_), true);
  if (demux_ < 0 || kernel_->FilterWholeStream(demux_) < 0) {
    Log("cannot route the stream of " + adapter_ + " to its DVR");
    return false;
  }
  dvr_ = kernel_->Open(adapter_ + "/dvr" + std::to_string(frontendNumber_), false);
  return dvr_ >= 0;
}

HRESULT LinuxDvbTuner::Tune(const TuneSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = Frontend();
  if (fd < 0) return E_FAIL;
  if (IsSatellite(settings.system)) {
    const SatelliteRoute route = SatelliteRouteFor(settings);
    // The voltage comes first: it feeds the switch, which must have power to hear the message, and
    // it selects the polarisation.
    kernel_->SetVoltage(fd, route.voltage);
    if (!route.switchMessage.empty()) {
      // The tone must be off while the bus carries a command.
      kernel_->SetTone(fd, false);
      Sleep(kSwitchSettleMs);
      kernel_->SendDiseqc(fd, route.switchMessage.data(), route.switchMessage.size());
      Sleep(kSwitchSettleMs);
    }
    // Set after the switch message, because the tone has to be off during it; from here on it
    // tells the LNB which band to use.
    kernel_->SetTone(fd, route.highBand);
  }
  const std::vector<DtvCommand> properties = DvbPropertiesFor(settings);
  int r = kernel_->SetProperties(fd, properties);
  if (r < 0) {
    // Said with libdvbv5's names, as dvbv5-zap shows them, to compare with a run of it.
    std::string list;
    for (const DtvCommand& p : properties) {
      const char* name = dvb_cmd_name(static_cast<int>(p.cmd));
      list += std::string(" ") + (name ? name : "?") + "=" + std::to_string(p.data);
    }
    Log(std::string("the frontend refused the tune (") + std::strerror(-r) + "):" + list);
    return E_INVALIDARG;
  }
  // A packet cut off on the previous channel must not be joined to data from the new one.
  partial_.clear();
  return OpenStream() ? S_OK : E_FAIL;
}

SignalStatus LinuxDvbTuner::Status() {
  std::lock_guard<std::mutex> lock(mutex_);
  SignalStatus status;
  // Asking for the status does not open the device; until something else has, the default status
  // is returned.
  if (frontend_ < 0) return status;
  uint32_t bits = 0;
  if (kernel_->ReadStatus(frontend_, &bits) < 0) return status;
  status.present = bits & kHasSignal;
  status.locked = bits & kHasLock;
  DvbStatistic strength, cnr;
  // If the statistics fail, the signal and lock bits already read are still returned.
  if (kernel_->ReadStatistics(frontend_, &strength, &cnr) >= 0) {
    status.strength = StrengthPercent(strength);
    status.quality = QualityPercent(cnr);
  }
  return status;
}

size_t LinuxDvbTuner::Read(BYTE* buffer, size_t size, DWORD waitMs) {
  // With less room than one packet there could never be a whole one to return.
  if (size < kPacket || interrupted_) return 0;
  int dvr;
  {
    // Held just long enough to copy the descriptor, so a waiting read does not hold up Status or a
    // tune.
    std::lock_guard<std::mutex> lock(mutex_);
    dvr = dvr_;
  }
  if (dvr < 0) {
    // Pauses so that a caller reading in a loop before the first tune does not spin.
    Sleep(std::min<DWORD>(waitMs, 20));
    return 0;
  }
  // Whatever was cut off last time leads this read.
  size_t have = std::min(partial_.size(), size);
  if (have > 0) std::memcpy(buffer, partial_.data(), have);
  partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(have));
  // The wait is capped at 100 ms, so the caller regains control and interrupted_ is looked at
  // again on the next call.
  long got = kernel_->Read(dvr, buffer + have, size - have, static_cast<int>(std::min<DWORD>(waitMs, 100)));
  if (got == -EOVERFLOW) {
    // The kernel dropped data; the stream goes on from what it still has.
    ++overflows_;
    Log("DVR overflow: the host read too slowly and stream data was lost");
    have = 0;  // a packet cut before the loss cannot be completed by what follows it
    // No waiting this time: it takes only what the kernel already has.
    got = kernel_->Read(dvr, buffer + have, size - have, 0);
  }
  if (got < 0) got = 0;
  have += static_cast<size_t>(got);
  // With 1000 bytes, 1000 % 188 = 60, so 940 are returned and 60 are kept for the next call. Those
  // 60 are also in the buffer, so the caller must go by the returned size.
  size_t whole = have - have % kPacket;
  partial_.assign(buffer + whole, buffer + have);
  return whole;
}

HRESULT LinuxDvbTuner::SendDiseqc(const BYTE* message, size_t length, ULONG repeats, ULONG) {
  if (!message) return E_POINTER;
  if (length < 3 || length > kLinuxDiseqcBytes) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = Frontend();
  if (fd < 0) return E_FAIL;
  // The driver's own controls travel as messages too: tone burst, 22 kHz tone, LNB voltage.
  const DiseqcMessage control = DecodeDiseqc(message, length);
  // A driver control is one call to the driver, and repeats does not apply to it. Every other
  // action, Invalid included, goes out on the bus as it came, so equipment can get commands the
  // decoder does not know.
  switch (control.action) {
    case DiseqcAction::ToneBurst: return kernel_->SendBurst(fd, control.value) < 0 ? E_FAIL : S_OK;
    case DiseqcAction::Tone: return kernel_->SetTone(fd, control.value != 0) < 0 ? E_FAIL : S_OK;
    case DiseqcAction::Voltage: return kernel_->SetVoltage(fd, control.value ? 18 : 13) < 0 ? E_FAIL : S_OK;
    default: break;
  }
  kernel_->SetTone(fd, false);
  Sleep(kSwitchSettleMs);
  // The first send is not counted as a repeat: repeats = 2 sends three times, E0, E1, E1.
  for (ULONG i = 0; i <= repeats; ++i) {
    if (i > 0) Sleep(kRepeatGapMs);
    // A repeat says so in its framing byte (E1 instead of E0).
    std::vector<BYTE> copy(message, message + length);
    if (i > 0 && copy[0] == 0xE0) copy[0] = 0xE1;
    if (kernel_->SendDiseqc(fd, copy.data(), copy.size()) < 0) return E_FAIL;
  }
  Sleep(kSwitchSettleMs);
  return S_OK;
}

HRESULT LinuxDvbTuner::SendToneBurst(ULONG burst) {
  // The argument counts from 1, with 0 for no burst: 1 becomes burst A (0) and 2 burst B (1) for
  // the kernel call below.
  if (burst == 0) return S_OK;
  if (burst > 2) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = Frontend();
  if (fd < 0) return E_FAIL;
  return kernel_->SendBurst(fd, static_cast<int>(burst - 1)) < 0 ? E_FAIL : S_OK;
}
