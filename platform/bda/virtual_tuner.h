// VirtualTuner: the back end of a virtual card. A tune finds the catalogue's multiplex for the
// settings (none: no lock) and plays its file in a loop, paced on the one clock at the byte rate
// its PCR gives, or as fast as it is read when unpaced. Raw DiSEqC messages and the driver's
// controls reach its VirtualDish (switches and positioner): the tuned frequency is looked up again
// behind whatever they selected, and a tune that names no port keeps the committed switch's. The
// lock comes the card's LockMs after a tune; each tune is logged with what it found.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/bda/diseqc_bus.h"
#include "platform/bda/ts_loop_reader.h"
#include "platform/bda/tuner_backend.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/win32/clock.h"

class VirtualTuner : public TunerBackend {
 public:
  VirtualTuner(VirtualCard card, bool paced);
  ~VirtualTuner() override;
  VirtualTuner(const VirtualTuner&) = delete;
  VirtualTuner& operator=(const VirtualTuner&) = delete;

  HRESULT Tune(const TuneSettings& settings) override;
  SignalStatus Status() override;
  size_t Read(BYTE* buffer, size_t size, DWORD waitMs) override;
  void Interrupt() override;
  void Resume() override;
  HRESULT SendDiseqc(const BYTE* message, size_t length, ULONG repeats, ULONG requestId = 0) override;
  HRESULT SendToneBurst(ULONG burst) override;

  const VirtualCard& Card() const { return card_; }
  // Bytes per second the tuned multiplex is played at (0 without lock).
  double ByteRate();
  // Every DiSEqC message and driver control heard, with its tick.
  std::vector<DiseqcHeard> HeardDiseqc();
  // The stored position the dish rests at (-1 between positions or moving).
  int DishPosition();
  // What the dishes of this process's live tuners of the named card heard, in the order heard:
  // a tool or test outside the graph reads the record of the card it drove.
  static std::vector<DiseqcHeard> HeardOnCard(const std::u16string& cardName);
  // Whether the live tuner of this process tuned last is locked on a multiplex now: a tool's fast
  // clock runs at real time while a scan's tuner is, as the multiplex's tables come at the
  // machine's pace (a card left playing elsewhere does not count).
  static bool LastTunedLocked();
  // The tick from which the stream of the live tuner tuned last runs (its lock, at the earliest):
  // the file's packet n is due (n + 1) packets' time at its byte rate after it; 0 while that
  // tuner plays nothing. A benchmark reads when a packet reached the receiver from it.
  static uint64_t LastTunedStreamStartMs();

 private:
  VirtualCard card_;
  bool paced_;
  ClockCondition wake_;
  const VirtualMux* mux_ = nullptr;
  std::unique_ptr<TsLoopReader> reader_;
  uint64_t startTick_ = 0;
  uint64_t delivered_ = 0;
  uint64_t streamChanges_ = 0;  // counts Select's changes of stream
  bool interrupted_ = false;
  VirtualDish dish_;
  bool committedHeard_ = false;  // a committed switch command chose the port
  bool tuned_ = false;
  TuneSettings settings_;
  uint64_t lockAtMs_ = 0;  // the card's LockMs after the last tune
  // A positioner's dish was looked at at rest since the last message or motion: nothing to select
  // again until one comes.
  bool dishAtRest_ = false;

  // With the lock held: the mux for the last tune behind the dish as it stands now.
  const VirtualMux* FindLocked();
  void Select(const VirtualMux* mux);
};

CORVEXA_EXPORT_END
