// TunerBackend: the one interface behind a device filter, with the virtual tuner and the Linux
// DVB front end behind it. A tune starts at once; lock and statistics follow; Read hands out the
// whole transport stream of the tuned multiplex in 188-byte packets.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>

#include "platform/bda/tune_settings.h"
#include "platform/com/unknown.h"

struct SignalStatus {
  bool present = false;
  bool locked = false;
  LONG strength = 0;  // 0-100
  LONG quality = 0;   // 0-100
};

class TunerBackend {
 public:
  virtual ~TunerBackend() = default;
  // S_OK when the settings were handed to the tuner (lock is reported by Status).
  virtual HRESULT Tune(const TuneSettings& settings) = 0;
  virtual SignalStatus Status() = 0;
  // Up to `size` bytes, whole packets; 0 when nothing came within waitMs or Interrupt was called,
  // or (where the back end can tell) when the stream changed while the read waited: what a read
  // returns then comes from one stream, the one current when the read began.
  virtual size_t Read(BYTE* buffer, size_t size, DWORD waitMs) = 0;
  // Wakes a Read in progress and makes reads return 0 until Resume.
  virtual void Interrupt() = 0;
  virtual void Resume() = 0;
  // A raw DiSEqC message (3 to 8 bytes), sent before the next tune's own switch message;
  // `requestId` is the sender's number for it (0: none).
  virtual HRESULT SendDiseqc(const BYTE* message, size_t length, ULONG repeats, ULONG requestId = 0) = 0;
  // 0 none, 1 burst A, 2 burst B.
  virtual HRESULT SendToneBurst(ULONG burst) = 0;
};

CORVEXA_EXPORT_END
