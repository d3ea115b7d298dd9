#include "platform/bda/virtual_tuner.h"

#include <cmath>

#include "platform/win32/debug.h"

namespace {
constexpr size_t kPacket = 188;
constexpr double kMaxBacklogMs = 500;
}  // namespace

VirtualTuner::VirtualTuner(VirtualCard card, bool paced) : card_(std::move(card)), paced_(paced) {}

HRESULT VirtualTuner::Tune(const TuneSettings& requested) {
  TuneSettings settings = requested;
  // A switch set by a raw committed command stays set until a tune names its own port.
  if (settings.switchPort < 0) settings.switchPort = diseqcPort_;
  const VirtualMux* mux = FindVirtualMux(card_, settings);
  std::unique_ptr<TsLoopReader> reader;
  if (mux) {
    reader = std::make_unique<TsLoopReader>();
    if (!reader->Open(mux->file)) {
      OutputDebugStringA(("[BDA][VirtualTuner] cannot play " + mux->file + "\n").c_str());
      reader.reset();
      mux = nullptr;
    }
  }
  {
    std::lock_guard<std::mutex> lock(wake_.Mutex());
    mux_ = mux;
    reader_ = std::move(reader);
    startTick_ = ClockTickMs();
    delivered_ = 0;
  }
  wake_.NotifyAll();
  return S_OK;
}

SignalStatus VirtualTuner::Status() {
  std::lock_guard<std::mutex> lock(wake_.Mutex());
  SignalStatus status;
  if (!mux_) return status;
  status.present = true;
  status.locked = true;
  status.strength = mux_->strength;
  status.quality = mux_->quality;
  return status;
}

double VirtualTuner::ByteRate() {
  std::lock_guard<std::mutex> lock(wake_.Mutex());
  return reader_ ? reader_->ByteRate() : 0;
}

size_t VirtualTuner::Read(BYTE* buffer, size_t size, DWORD waitMs) {
  const size_t maxPackets = size / kPacket;
  if (maxPackets == 0) return 0;
  std::unique_lock<std::mutex> lock(wake_.Mutex());
  const uint64_t deadline = ClockTickMs() + waitMs;
  size_t due = 0;
  // Packets due by now: the stream runs at its PCR byte rate from the moment of the tune.
  auto ready = [&] {
    if (interrupted_ || !reader_) return interrupted_;
    const double rate = reader_->ByteRate();
    if (!paced_ || rate <= 0) {
      due = maxPackets;
      return true;
    }
    // Like a broadcast, what went out while nobody read is gone: at most half a second waits.
    const uint64_t now = ClockTickMs();
    const double backlogMs = static_cast<double>(now - startTick_) - static_cast<double>(delivered_) * 1000.0 / rate;
    if (backlogMs > kMaxBacklogMs) startTick_ += static_cast<uint64_t>(backlogMs - kMaxBacklogMs);
    const uint64_t elapsed = now - startTick_;
    const uint64_t allowed = static_cast<uint64_t>(std::floor(static_cast<double>(elapsed) * rate / 1000.0));
    due = allowed > delivered_ ? static_cast<size_t>((allowed - delivered_) / kPacket) : 0;
    if (due > maxPackets) due = maxPackets;
    return due > 0;
  };
  // Polls a little so a tune or an interrupt from another thread is seen on a real clock too.
  if (!wake_.WaitUntil(lock, deadline, ready, 20) || interrupted_ || !reader_) return 0;
  size_t got = reader_->ReadPackets(buffer, due);
  delivered_ += got * kPacket;
  return got * kPacket;
}

void VirtualTuner::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(wake_.Mutex());
    interrupted_ = true;
  }
  wake_.NotifyAll();
}

void VirtualTuner::Resume() {
  std::lock_guard<std::mutex> lock(wake_.Mutex());
  interrupted_ = false;
}

HRESULT VirtualTuner::SendDiseqc(const BYTE* message, size_t length, ULONG) {
  if (!message) return E_POINTER;
  if (length < 3 || length > 8) return E_INVALIDARG;
  // Committed switch (E0/E1, any switcher 10 or LNB 18, write N0 38): the dish turns to that port.
  const bool toSwitch = (message[0] == 0xE0 || message[0] == 0xE1) && (message[1] == 0x10 || message[1] == 0x18);
  if (toSwitch && message[2] == 0x38 && length >= 4) {
    std::lock_guard<std::mutex> lock(wake_.Mutex());
    diseqcPort_ = (message[3] >> 2) & 3;
  }
  return S_OK;
}

HRESULT VirtualTuner::SendToneBurst(ULONG burst) { return burst <= 2 ? S_OK : E_INVALIDARG; }
