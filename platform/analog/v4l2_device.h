// V4l2Device: an analog capture device through video4linux: standards as v4l2_std_id, inputs as
// crossbar pins, tuner frequencies in the tuner's units, signal and audio modes, and YUYV/UYVY
// capture by mmap streaming (buffers requeued as soon as they are copied). All calls go through
// V4l2Kernel. A device that vanishes answers HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/analog/v4l2_kernel.h"
#include "platform/com/guid.h"
#include "platform/win32/types.h"

// One table, both ways: AnalogVideoStandard bits and V4L2_STD_* bits.
uint64_t V4l2StandardFor(LONG analogVideoStandards);
LONG AnalogStandardsFor(uint64_t v4l2Standards);

// Tuner units: 62.5 kHz, or 62.5 Hz when the tuner sets V4L2_TUNER_CAP_LOW. Rounded to the
// nearest unit.
uint32_t TunerUnitsFromKHz(uint32_t kHz, bool lowUnits);
uint32_t KHzFromTunerUnits(uint32_t units, bool lowUnits);

struct V4l2Input {
  uint32_t index = 0;
  std::string name;
  LONG physicalType = 0;  // PhysicalConnectorType
  bool tuner = false;
  uint32_t tunerIndex = 0;
};

class V4l2Device {
 public:
  V4l2Device(V4l2Kernel& kernel, std::string path);
  ~V4l2Device();
  V4l2Device(const V4l2Device&) = delete;
  V4l2Device& operator=(const V4l2Device&) = delete;

  // Opens the device and reads its inputs; a device without video capture is refused.
  HRESULT Open();
  void Close();
  const std::vector<V4l2Input>& Inputs() const { return inputs_; }
  bool Streaming() const { return streaming_; }

  // While streaming, a standard or input change stops the stream, applies the change and the
  // format again and restarts it, as the drivers refuse both while buffers are queued.
  HRESULT SetStandard(LONG analogVideoStandard);
  HRESULT SetInput(uint32_t index);
  HRESULT SetFrequencyKHz(uint32_t kHz);
  HRESULT GetFrequencyKHz(uint32_t* kHz);
  // 0-100; 0 without a tuner on the current input.
  HRESULT SignalStrength(LONG* percent);
  // AMTVAUDIO_MODE_* to the tuner's audio mode.
  HRESULT SetAudioMode(LONG mode);

  HRESULT SetFormat(const GUID& subtype, int width, int height);
  HRESULT StartStreaming(uint32_t buffers = 4);
  // The next picture into `frame`; S_FALSE when none came within the time-out.
  HRESULT ReadFrame(std::vector<BYTE>* frame, int timeoutMs);
  HRESULT StopStreaming();

 private:
  HRESULT Fail(int error, const char* what);
  HRESULT ApplyFormat();
  HRESULT Restart(const std::function<HRESULT()>& change);

  V4l2Kernel& kernel_;
  std::string path_;
  int fd_ = -1;
  std::vector<V4l2Input> inputs_;
  uint32_t input_ = 0;
  GUID subtype_{};
  int width_ = 0, height_ = 0;
  bool streaming_ = false;
  struct Buffer {
    void* address;
    size_t length;
  };
  std::vector<Buffer> buffers_;
};

CORVEXA_EXPORT_END
