// ALSA capture devices behind a seam (AlsaSystem): the system's capture PCMs with their card and
// device names and the rates, depths and channel counts they take, and a stream that reads
// interleaved PCM. Tests install a fake; production uses alsa-lib.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct AlsaCaptureInfo {
  std::string pcm;         // "hw:1,0"
  std::string cardName;    // "HDA Intel PCH"
  std::string deviceName;  // "ALC892 Analog"
  std::string cardId;      // stable across boots: the card's id ("PCH")
  DWORD minRate = 8000, maxRate = 48000;
  WORD minChannels = 1, maxChannels = 2;
  bool takes8Bit = false, takes16Bit = true;
};

class AlsaStream {
 public:
  virtual ~AlsaStream() = default;
  // Reads up to `frames` sample frames; the count read, 0 on time-out, -errno on failure
  // (-ENODEV when the device was unplugged).
  virtual long Read(BYTE* buffer, unsigned long frames, int timeoutMs) = 0;
};

class AlsaSystem {
 public:
  virtual ~AlsaSystem() = default;
  virtual std::vector<AlsaCaptureInfo> CaptureDevices() = 0;
  virtual std::unique_ptr<AlsaStream> Open(const std::string& pcm, DWORD rate, WORD bits, WORD channels) = 0;
};

// The installed system (a fake in tests), else alsa-lib's.
AlsaSystem& SystemAlsa();
void InstallAlsaSystem(AlsaSystem* system);

// "<card name>: <device name>", the name the audio input category lists.
std::u16string AlsaFriendlyName(const AlsaCaptureInfo& info);

CORVEXA_EXPORT_END
