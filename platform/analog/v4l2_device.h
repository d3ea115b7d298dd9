// V4l2Device: an analog capture device through video4linux: standards as v4l2_std_id, inputs as
// crossbar pins, tuner frequencies in the tuner's units, signal and audio modes, and YUYV/UYVY
// capture by mmap streaming (buffers requeued as soon as they are copied). All calls go through
// V4l2Kernel. A device that vanishes answers HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/analog/colour_controls.h"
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

// The node a device is opened as: a video capture node, its VBI node, or its radio node.
enum class V4l2Node { Video, Vbi, Radio };

// Raw VBI as the driver samples it (8-bit samples, field 1's lines then field 2's).
struct V4l2VbiFormat {
  uint32_t samplingRate = 0;
  uint32_t offset = 0;  // samples from the leading edge of sync
  uint32_t samplesPerLine = 0;
  uint32_t start[2] = {0, 0};
  uint32_t count[2] = {0, 0};
};

// What the current tuner reports.
struct V4l2TunerState {
  bool lowUnits = false;
  uint32_t rangeLowKHz = 0, rangeHighKHz = 0;
  LONG signalPercent = 0;
  LONG availableAudioModes = 0;  // AMTVAUDIO_MODE_* the signal carries now
  LONG supportedAudioModes = 0;  // AMTVAUDIO_MODE_* the tuner can pick
  LONG audioMode = 0;            // AMTVAUDIO_MODE_* picked
};

class V4l2Device {
 public:
  V4l2Device(V4l2Kernel& kernel, std::string path, V4l2Node node = V4l2Node::Video);
  ~V4l2Device();
  V4l2Device(const V4l2Device&) = delete;
  V4l2Device& operator=(const V4l2Device&) = delete;

  // Opens the device and reads its inputs; a node that cannot do its job (video capture by
  // streaming, VBI capture, a radio tuner) is refused.
  HRESULT Open();
  void Close();
  const std::string& Path() const { return path_; }
  std::vector<V4l2Input> Inputs() const;
  uint32_t Input() const;
  bool Streaming() const;

  // While streaming, a standard or input change stops the stream, applies the change and the
  // format again and restarts it, as the drivers refuse both while buffers are queued.
  HRESULT SetStandard(LONG analogVideoStandard);
  // The standard last set (or the driver's at open), one AnalogVideoStandard bit; 0 unknown.
  LONG Standard() const;
  HRESULT SetInput(uint32_t index);
  HRESULT SetFrequencyKHz(uint32_t kHz);
  HRESULT GetFrequencyKHz(uint32_t* kHz);
  // 0-100; 0 without a tuner on the current input.
  HRESULT SignalStrength(LONG* percent);
  HRESULT GetTunerState(V4l2TunerState* state);
  // AMTVAUDIO_MODE_* to the tuner's audio mode.
  HRESULT SetAudioMode(LONG mode);
  // Radio nodes: whether the driver captures RDS (V4L2_CAP_RDS_CAPTURE), whether the station
  // tuned sends it (V4L2_TUNER_SUB_RDS), and the 3-byte blocks read so far (none: S_FALSE).
  bool RdsCapable() const { return rdsCapable_; }
  HRESULT RdsReceived(bool* received);
  HRESULT ReadRdsBlocks(std::vector<uint8_t>* blocks);

  // Integer controls of the node (V4L2_CID_*); the driver keeps their values across streaming.
  // E_PROP_ID_UNSUPPORTED for a control the driver lacks, has disabled, or that is no integer.
  HRESULT QueryControl(uint32_t id, V4l2ControlRange* range);
  HRESULT GetControl(uint32_t id, int32_t* value);
  HRESULT SetControl(uint32_t id, int32_t value);

  HRESULT SetFormat(const GUID& subtype, int width, int height);
  // Whether the driver would capture this subtype, itself or as the other order of packed 4:2:2
  // (swapped as pictures come) (VIDIOC_TRY_FMT; a driver without it is taken at its word later):
  // S_OK, or VFW_E_TYPE_NOT_ACCEPTED.
  HRESULT TryFormat(const GUID& subtype, int width, int height);
  // VBI nodes: raw VBI in 8-bit samples, or, where the driver slices, line-21 captions.
  HRESULT GetVbiFormat(V4l2VbiFormat* format);
  HRESULT UseSlicedCaptions();
  bool Sliced() const;
  HRESULT StartStreaming(uint32_t buffers = 4);
  // The next picture (or VBI frame) into `frame`; S_FALSE when none came within the time-out.
  // Pictures come with lines packed (the driver's padding dropped) in the subtype set; a picture the driver filled
  // only in part is skipped (S_FALSE), as it would show as a torn frame.
  HRESULT ReadFrame(std::vector<BYTE>* frame, int timeoutMs);
  HRESULT StopStreaming();

 private:
  HRESULT Fail(int error, const char* what);
  HRESULT ApplyFormat();
  HRESULT Restart(const std::function<HRESULT()>& change);
  HRESULT CurrentTuner(uint32_t* index) const;
  uint32_t BufferType() const;

  mutable std::recursive_mutex mutex_;  // the capture thread and the control filters share it
  V4l2Kernel& kernel_;
  std::string path_;
  V4l2Node node_;
  int fd_ = -1;
  std::vector<V4l2Input> inputs_;
  uint32_t input_ = 0;
  LONG standard_ = 0;
  bool sliced_ = false;
  bool rdsCapable_ = false;
  GUID subtype_{};
  int width_ = 0, height_ = 0;
  uint32_t stride_ = 0;  // the driver's bytes per picture line
  bool shortLogged_ = false;
  bool swapBytes_ = false;  // the driver gives the other order of YUYV and UYVY
  bool streaming_ = false;
  struct Buffer {
    void* address;
    size_t length;
  };
  std::vector<Buffer> buffers_;
};

// One device object per node in this process, so a card's capture, crossbar, tuner and TV
// audio filters, made from their own monikers, drive one device.
std::shared_ptr<V4l2Device> SharedV4l2Device(const std::string& path, V4l2Node node = V4l2Node::Video);

CORVEXA_EXPORT_END
