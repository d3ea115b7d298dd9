#include "platform/bda/virtual_tuner.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/debug.h"

namespace {
constexpr size_t kPacket = 188;
constexpr double kMaxBacklogMs = 500;
constexpr uint32_t kPaceStepMs = 5;

// The live tuners, for HeardOnCard. Taken before a tuner's own lock, never inside it.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
std::vector<VirtualTuner*>& Live() {
  static std::vector<VirtualTuner*> tuners;
  return tuners;
}
// The live tuner tuned last, for LastTunedLocked; under the live mutex.
VirtualTuner* g_lastTuned = nullptr;
}  // namespace

VirtualTuner::VirtualTuner(VirtualCard card, bool paced)
    : card_(std::move(card)), paced_(paced), dish_(card_.gotoMs, card_.degreesPerSecond) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  Live().push_back(this);
}

VirtualTuner::~VirtualTuner() {
  std::lock_guard<std::mutex> lock(LiveMutex());
  std::erase(Live(), this);
  if (g_lastTuned == this) g_lastTuned = nullptr;
}

std::vector<DiseqcHeard> VirtualTuner::HeardOnCard(const std::u16string& cardName) {
  std::vector<DiseqcHeard> all;
  std::lock_guard<std::mutex> lock(LiveMutex());
  for (VirtualTuner* tuner : Live()) {
    if (tuner->card_.name != cardName) continue;
    std::vector<DiseqcHeard> heard = tuner->HeardDiseqc();
    all.insert(all.end(), heard.begin(), heard.end());
  }
  std::stable_sort(all.begin(), all.end(), [](const DiseqcHeard& a, const DiseqcHeard& b) { return a.tickMs < b.tickMs; });
  return all;
}

bool VirtualTuner::LastTunedLocked() {
  std::lock_guard<std::mutex> lock(LiveMutex());
  if (g_lastTuned == nullptr) return false;
  VirtualTuner& tuner = *g_lastTuned;
  std::lock_guard<std::mutex> own(tuner.wake_.Mutex());
  // A turning dish has left the multiplex it was tuned on, whether or not anyone has read or
  // asked for the signal since (a scan waits out the turn without either).
  const VirtualMux* mux = tuner.dish_.HasPositioner() ? tuner.FindLocked() : tuner.mux_;
  return mux != nullptr && ClockTickMs() >= tuner.lockAtMs_;
}

uint64_t VirtualTuner::LastTunedStreamStartMs() {
  std::lock_guard<std::mutex> lock(LiveMutex());
  if (g_lastTuned == nullptr) return 0;
  std::lock_guard<std::mutex> own(g_lastTuned->wake_.Mutex());
  return g_lastTuned->reader_ ? g_lastTuned->startTick_ : 0;
}

const VirtualMux* VirtualTuner::FindLocked() {
  if (!tuned_) return nullptr;
  TuneSettings settings = settings_;
  // A switch set by a raw committed command stays set until a tune names its own port.
  if (settings.switchPort < 0 && committedHeard_) settings.switchPort = dish_.CommittedPort();
  DishSelection dish;
  dish.highBand = dish_.HighBand();
  dish.horizontal = dish_.Horizontal();
  dish.position = dish_.Position();
  if (dish_.HasPositioner()) dish.angle = dish_.Angle();
  return FindVirtualMux(card_, settings, dish);
}

// With the lock held: plays the mux (or nothing) from now on; the same mux keeps playing.
void VirtualTuner::Select(const VirtualMux* mux) {
  if (mux == mux_ && reader_) return;
  // The broadcast runs while the file is opened and measured (tens of milliseconds for a large
  // one): that is our cost, not the card's, so the stream is due from here.
  const uint64_t selectedAt = ClockTickMs();
  std::unique_ptr<TsLoopReader> reader;
  if (mux) {
    reader = std::make_unique<TsLoopReader>();
    if (!reader->Open(mux->file)) {
      OutputDebugStringA(("[BDA][VirtualTuner] cannot play " + mux->file + "\n").c_str());
      reader.reset();
      mux = nullptr;
    }
  }
  mux_ = mux;
  reader_ = std::move(reader);
  ++streamChanges_;
  startTick_ = std::max(selectedAt, lockAtMs_);
  delivered_ = 0;
}

HRESULT VirtualTuner::Tune(const TuneSettings& requested) {
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    g_lastTuned = this;
  }
  {
    std::lock_guard<std::mutex> lock(wake_.Mutex());
    settings_ = requested;
    tuned_ = true;
    lockAtMs_ = ClockTickMs() + card_.lockMs;
    dish_.Tuned();
    dishAtRest_ = false;
    mux_ = nullptr;
    reader_.reset();
    Select(FindLocked());
    OutputDebugStringA(("[BDA][VirtualTuner] " + std::to_string(requested.frequencyHz / 1000) + " kHz: " +
                        (mux_ ? mux_->file.substr(mux_->file.find_last_of('/') + 1) : std::string("no lock")) + "\n")
                           .c_str());
  }
  wake_.NotifyAll();
  return S_OK;
}

SignalStatus VirtualTuner::Status() {
  std::lock_guard<std::mutex> lock(wake_.Mutex());
  // A turning dish finds (or loses) its satellite as it goes.
  if (dish_.HasPositioner()) Select(FindLocked());
  SignalStatus status;
  if (!mux_) return status;
  // The carrier is there at once; the demodulator locks the card's lock time after the tune.
  status.present = true;
  if (ClockTickMs() < lockAtMs_) return status;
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
  const uint64_t stream = streamChanges_;
  size_t due = 0;
  // The tick at which time alone may make the read ready (the lock, the next packet, the next
  // step of a turning dish): the wait ends there, as a virtual clock wakes a wait only at its
  // deadline.
  uint64_t nextChange = kClockForever;
  // Packets due by now: the stream runs at its PCR byte rate from the moment of the tune.
  auto ready = [&] {
    const uint64_t now = ClockTickMs();
    nextChange = kClockForever;
    if (!interrupted_ && dish_.HasPositioner()) {
      const bool moving = dish_.Moving();
      if (moving || !dishAtRest_) Select(FindLocked());
      dishAtRest_ = !moving;
      if (moving) nextChange = now + VirtualDish::kDriveStepMs;
    }
    // A tune while this read waited: its caller counted the old stream, so the new one's first
    // packets go to a read of its own rather than out under the old count (and be dropped).
    if (streamChanges_ != stream) return true;
    if (interrupted_ || !reader_) return interrupted_;
    // Nothing comes before the demodulator has locked.
    if (now < lockAtMs_) {
      nextChange = std::min(nextChange, lockAtMs_);
      return false;
    }
    const double rate = reader_->ByteRate();
    if (!paced_ || rate <= 0) {
      due = maxPackets;
      return true;
    }
    // Like a broadcast, what went out while nobody read is gone: at most half a second waits.
    const double backlogMs = static_cast<double>(now - startTick_) - static_cast<double>(delivered_) * 1000.0 / rate;
    if (backlogMs > kMaxBacklogMs) startTick_ += static_cast<uint64_t>(backlogMs - kMaxBacklogMs);
    const uint64_t elapsed = now - startTick_;
    const uint64_t allowed = static_cast<uint64_t>(std::floor(static_cast<double>(elapsed) * rate / 1000.0));
    due = allowed > delivered_ ? static_cast<size_t>((allowed - delivered_) / kPacket) : 0;
    if (due > maxPackets) due = maxPackets;
    if (due == 0) {
      // The tick by which one more whole packet has gone out.
      const double needMs = static_cast<double>(delivered_ + kPacket) * 1000.0 / rate;
      nextChange = std::min(nextChange, startTick_ + std::max<uint64_t>(static_cast<uint64_t>(std::ceil(needMs)), elapsed + 1));
    }
    return due > 0;
  };
  // Polls a little so a tune or an interrupt from another thread is seen on a real clock too; a
  // paced stream comes in steps of kPaceStepMs, as a card's driver hands on its buffers. A
  // virtual clock wakes the wait at the next change instead.
  bool woken = ready();
  while (!woken && ClockTickMs() < deadline)
    woken = wake_.WaitUntil(lock, ClockIsVirtual() ? std::min(deadline, nextChange) : deadline, ready, kPaceStepMs);
  if (!woken || interrupted_ || !reader_ || streamChanges_ != stream) return 0;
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

HRESULT VirtualTuner::SendDiseqc(const BYTE* message, size_t length, ULONG, ULONG requestId) {
  if (!message) return E_POINTER;
  if (length < 3 || length > 8) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(wake_.Mutex());
    if (!dish_.Hear(message, length, requestId)) return S_OK;  // on the cable, but nobody listens
    const DiseqcMessage& heard = dish_.Heard().back().decoded;
    if (heard.action == DiseqcAction::WriteN0 || heard.action == DiseqcAction::Select ||
        heard.action == DiseqcAction::ToneBurst)
      committedHeard_ = true;
    Select(FindLocked());
    dishAtRest_ = false;
  }
  wake_.NotifyAll();
  return S_OK;
}

HRESULT VirtualTuner::SendToneBurst(ULONG burst) {
  if (burst > 2) return E_INVALIDARG;
  if (burst == 0) return S_OK;
  {
    std::lock_guard<std::mutex> lock(wake_.Mutex());
    dish_.ToneBurst(static_cast<int>(burst - 1));
    committedHeard_ = true;
    Select(FindLocked());
    dishAtRest_ = false;
  }
  wake_.NotifyAll();
  return S_OK;
}

std::vector<DiseqcHeard> VirtualTuner::HeardDiseqc() {
  std::lock_guard<std::mutex> lock(wake_.Mutex());
  return dish_.Heard();
}

int VirtualTuner::DishPosition() {
  std::lock_guard<std::mutex> lock(wake_.Mutex());
  return dish_.Position();
}
