#include "platform/analog/v4l2_device.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/debug.h"
#include "platform/win32/errors.h"

namespace {

struct StandardRow {
  LONG analog;
  uint64_t v4l2;
};

// The decoders' standards and the kernel's; D and K sound carriers are one choice here.
constexpr StandardRow kStandards[] = {
    {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M},
    {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
    {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443},
    {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
    {AnalogVideo_PAL_D, V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
    {AnalogVideo_PAL_G, V4L2_STD_PAL_G},
    {AnalogVideo_PAL_H, V4L2_STD_PAL_H},
    {AnalogVideo_PAL_I, V4L2_STD_PAL_I},
    {AnalogVideo_PAL_M, V4L2_STD_PAL_M},
    {AnalogVideo_PAL_N, V4L2_STD_PAL_N},
    {AnalogVideo_PAL_60, V4L2_STD_PAL_60},
    {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B},
    {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D},
    {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G},
    {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H},
    {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K},
    {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1},
    {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L},
    {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC},
    {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
};

constexpr HRESULT kDeviceGone = HRESULT_FROM_WIN32(1167);  // ERROR_DEVICE_NOT_CONNECTED

void Log(const std::string& text) { OutputDebugStringA(("[Analog][V4L2] " + text + "\n").c_str()); }

}  // namespace

uint64_t V4l2StandardFor(LONG analog) {
  uint64_t out = 0;
  for (const auto& row : kStandards)
    if ((analog & row.analog) != 0) out |= row.v4l2;
  return out;
}

LONG AnalogStandardsFor(uint64_t v4l2) {
  LONG out = 0;
  for (const auto& row : kStandards)
    if ((v4l2 & row.v4l2) != 0) out |= row.analog;
  return out;
}

uint32_t TunerUnitsFromKHz(uint32_t kHz, bool lowUnits) {
  // 62.5 Hz units are 16 per kHz; 62.5 kHz units are 16 per MHz.
  return lowUnits ? kHz * 16 : static_cast<uint32_t>((static_cast<uint64_t>(kHz) * 16 + 500) / 1000);
}

uint32_t KHzFromTunerUnits(uint32_t units, bool lowUnits) {
  return lowUnits ? (units + 8) / 16 : static_cast<uint32_t>(static_cast<uint64_t>(units) * 1000 / 16);
}

V4l2Device::V4l2Device(V4l2Kernel& kernel, std::string path) : kernel_(kernel), path_(std::move(path)) {}

V4l2Device::~V4l2Device() { Close(); }

HRESULT V4l2Device::Fail(int error, const char* what) {
  Log(path_ + ": " + what + ": " + std::strerror(-error));
  if (error == -ENODEV || error == -ENXIO) return kDeviceGone;
  if (error == -EINVAL) return E_INVALIDARG;
  if (error == -EBUSY) return HRESULT_FROM_WIN32(170);  // ERROR_BUSY
  return E_FAIL;
}

HRESULT V4l2Device::Open() {
  if (fd_ >= 0) return S_FALSE;
  const int fd = kernel_.Open(path_);
  if (fd < 0) return Fail(fd, "open");
  fd_ = fd;
  v4l2_capability caps{};
  if (int e = kernel_.Ioctl(fd_, VIDIOC_QUERYCAP, &caps); e < 0) {
    Close();
    return Fail(e, "VIDIOC_QUERYCAP");
  }
  const uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if ((device & V4L2_CAP_VIDEO_CAPTURE) == 0 || (device & V4L2_CAP_STREAMING) == 0) {
    Close();
    Log(path_ + ": no streaming video capture");
    return E_FAIL;
  }
  inputs_.clear();
  for (uint32_t i = 0;; ++i) {
    v4l2_input in{};
    in.index = i;
    if (kernel_.Ioctl(fd_, VIDIOC_ENUMINPUT, &in) < 0) break;
    V4l2Input input;
    input.index = in.index;
    input.name = reinterpret_cast<const char*>(in.name);
    input.tuner = in.type == V4L2_INPUT_TYPE_TUNER;
    input.tunerIndex = in.tuner;
    const bool svideo = input.name.find("S-Video") != std::string::npos || input.name.find("SVideo") != std::string::npos;
    input.physicalType = input.tuner ? PhysConn_Video_Tuner : svideo ? PhysConn_Video_SVideo : PhysConn_Video_Composite;
    inputs_.push_back(input);
  }
  int current = 0;
  if (kernel_.Ioctl(fd_, VIDIOC_G_INPUT, &current) == 0) input_ = static_cast<uint32_t>(current);
  return S_OK;
}

void V4l2Device::Close() {
  if (fd_ < 0) return;
  if (streaming_) StopStreaming();
  kernel_.Close(fd_);
  fd_ = -1;
}

HRESULT V4l2Device::Restart(const std::function<HRESULT()>& change) {
  const bool wasStreaming = streaming_;
  const uint32_t count = static_cast<uint32_t>(buffers_.size());
  if (wasStreaming) StopStreaming();
  HRESULT hr = change();
  if (wasStreaming) {
    // The old format may not fit the new standard; the driver answers with what it can do.
    HRESULT format = ApplyFormat();
    HRESULT again = SUCCEEDED(format) ? StartStreaming(count) : format;
    if (FAILED(again)) return again;
  }
  return hr;
}

HRESULT V4l2Device::SetStandard(LONG analogVideoStandard) {
  if (fd_ < 0) return E_UNEXPECTED;
  v4l2_std_id id = V4l2StandardFor(analogVideoStandard);
  if (id == 0) return E_INVALIDARG;
  return Restart([&] {
    const int e = kernel_.Ioctl(fd_, VIDIOC_S_STD, &id);
    return e < 0 ? Fail(e, "VIDIOC_S_STD") : S_OK;
  });
}

HRESULT V4l2Device::SetInput(uint32_t index) {
  if (fd_ < 0) return E_UNEXPECTED;
  if (index >= inputs_.size()) return E_INVALIDARG;
  return Restart([&] {
    int value = static_cast<int>(index);
    const int e = kernel_.Ioctl(fd_, VIDIOC_S_INPUT, &value);
    if (e < 0) return Fail(e, "VIDIOC_S_INPUT");
    input_ = index;
    return S_OK;
  });
}

HRESULT V4l2Device::SetFrequencyKHz(uint32_t kHz) {
  if (fd_ < 0) return E_UNEXPECTED;
  if (input_ >= inputs_.size() || !inputs_[input_].tuner) return E_UNEXPECTED;
  v4l2_tuner tuner{};
  tuner.index = inputs_[input_].tunerIndex;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  const bool low = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
  v4l2_frequency frequency{};
  frequency.tuner = tuner.index;
  frequency.type = tuner.type;
  frequency.frequency = TunerUnitsFromKHz(kHz, low);
  if (frequency.frequency < tuner.rangelow || frequency.frequency > tuner.rangehigh) return E_INVALIDARG;
  const int e = kernel_.Ioctl(fd_, VIDIOC_S_FREQUENCY, &frequency);
  return e < 0 ? Fail(e, "VIDIOC_S_FREQUENCY") : S_OK;
}

HRESULT V4l2Device::GetFrequencyKHz(uint32_t* kHz) {
  if (!kHz) return E_POINTER;
  if (fd_ < 0 || input_ >= inputs_.size() || !inputs_[input_].tuner) return E_UNEXPECTED;
  v4l2_tuner tuner{};
  tuner.index = inputs_[input_].tunerIndex;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  v4l2_frequency frequency{};
  frequency.tuner = tuner.index;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_FREQUENCY, &frequency); e < 0) return Fail(e, "VIDIOC_G_FREQUENCY");
  *kHz = KHzFromTunerUnits(frequency.frequency, (tuner.capability & V4L2_TUNER_CAP_LOW) != 0);
  return S_OK;
}

HRESULT V4l2Device::SignalStrength(LONG* percent) {
  if (!percent) return E_POINTER;
  *percent = 0;
  if (fd_ < 0) return E_UNEXPECTED;
  if (input_ >= inputs_.size() || !inputs_[input_].tuner) return S_OK;
  v4l2_tuner tuner{};
  tuner.index = inputs_[input_].tunerIndex;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  *percent = static_cast<LONG>(tuner.signal * 100 / 65535);
  return S_OK;
}

HRESULT V4l2Device::SetAudioMode(LONG mode) {
  if (fd_ < 0 || input_ >= inputs_.size() || !inputs_[input_].tuner) return E_UNEXPECTED;
  v4l2_tuner tuner{};
  tuner.index = inputs_[input_].tunerIndex;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  if (mode & AMTVAUDIO_MODE_STEREO) tuner.audmode = V4L2_TUNER_MODE_STEREO;
  else if ((mode & AMTVAUDIO_MODE_LANG_A) && (mode & AMTVAUDIO_MODE_LANG_B)) tuner.audmode = V4L2_TUNER_MODE_LANG1_LANG2;
  else if (mode & AMTVAUDIO_MODE_LANG_B) tuner.audmode = V4L2_TUNER_MODE_LANG2;
  else if (mode & AMTVAUDIO_MODE_LANG_A) tuner.audmode = V4L2_TUNER_MODE_LANG1;
  else if (mode & AMTVAUDIO_MODE_MONO) tuner.audmode = V4L2_TUNER_MODE_MONO;
  else return E_INVALIDARG;
  const int e = kernel_.Ioctl(fd_, VIDIOC_S_TUNER, &tuner);
  return e < 0 ? Fail(e, "VIDIOC_S_TUNER") : S_OK;
}

HRESULT V4l2Device::SetFormat(const GUID& subtype, int width, int height) {
  if (subtype != MEDIASUBTYPE_YUY2 && subtype != MEDIASUBTYPE_UYVY) return E_INVALIDARG;
  subtype_ = subtype;
  width_ = width;
  height_ = height;
  return streaming_ ? Restart([] { return S_OK; }) : ApplyFormat();
}

HRESULT V4l2Device::ApplyFormat() {
  if (fd_ < 0) return E_UNEXPECTED;
  if (width_ == 0) return S_FALSE;  // nothing chosen yet: the driver's own
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = static_cast<uint32_t>(width_);
  format.fmt.pix.height = static_cast<uint32_t>(height_);
  format.fmt.pix.pixelformat = subtype_ == MEDIASUBTYPE_UYVY ? V4L2_PIX_FMT_UYVY : V4L2_PIX_FMT_YUYV;
  format.fmt.pix.field = V4L2_FIELD_INTERLACED;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_S_FMT, &format); e < 0) return Fail(e, "VIDIOC_S_FMT");
  // The driver may round the size; a different pixel format is a refusal.
  if (format.fmt.pix.pixelformat != (subtype_ == MEDIASUBTYPE_UYVY ? V4L2_PIX_FMT_UYVY : V4L2_PIX_FMT_YUYV))
    return VFW_E_TYPE_NOT_ACCEPTED;
  width_ = static_cast<int>(format.fmt.pix.width);
  height_ = static_cast<int>(format.fmt.pix.height);
  return S_OK;
}

HRESULT V4l2Device::StartStreaming(uint32_t count) {
  if (fd_ < 0) return E_UNEXPECTED;
  if (streaming_) return S_FALSE;
  v4l2_requestbuffers request{};
  request.count = count;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_REQBUFS, &request); e < 0) return Fail(e, "VIDIOC_REQBUFS");
  buffers_.clear();
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (int e = kernel_.Ioctl(fd_, VIDIOC_QUERYBUF, &buffer); e < 0) {
      StopStreaming();
      return Fail(e, "VIDIOC_QUERYBUF");
    }
    void* address = kernel_.Map(fd_, buffer.length, buffer.m.offset);
    if (!address) {
      StopStreaming();
      return E_OUTOFMEMORY;
    }
    buffers_.push_back({address, buffer.length});
    if (int e = kernel_.Ioctl(fd_, VIDIOC_QBUF, &buffer); e < 0) {
      StopStreaming();
      return Fail(e, "VIDIOC_QBUF");
    }
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_STREAMON, &type); e < 0) {
    StopStreaming();
    return Fail(e, "VIDIOC_STREAMON");
  }
  streaming_ = true;
  return S_OK;
}

HRESULT V4l2Device::ReadFrame(std::vector<BYTE>* frame, int timeoutMs) {
  if (!frame) return E_POINTER;
  if (!streaming_) return E_UNEXPECTED;
  const int ready = kernel_.WaitReadable(fd_, timeoutMs);
  if (ready < 0) return Fail(ready, "poll");
  if (ready == 0) return S_FALSE;
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_DQBUF, &buffer); e < 0) return e == -EAGAIN ? S_FALSE : Fail(e, "VIDIOC_DQBUF");
  if (buffer.index >= buffers_.size()) return E_FAIL;
  const size_t used = std::min<size_t>(buffer.bytesused, buffers_[buffer.index].length);
  const BYTE* data = static_cast<const BYTE*>(buffers_[buffer.index].address);
  frame->assign(data, data + used);
  // Back to the driver at once, so the ring never runs dry while we deliver.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_QBUF, &buffer); e < 0) return Fail(e, "VIDIOC_QBUF");
  return (buffer.flags & V4L2_BUF_FLAG_ERROR) ? S_FALSE : S_OK;
}

HRESULT V4l2Device::StopStreaming() {
  if (fd_ < 0) return E_UNEXPECTED;
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (streaming_) kernel_.Ioctl(fd_, VIDIOC_STREAMOFF, &type);
  streaming_ = false;
  for (const auto& b : buffers_) kernel_.Unmap(b.address, b.length);
  const bool had = !buffers_.empty();
  buffers_.clear();
  if (had) {
    v4l2_requestbuffers request{};
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    kernel_.Ioctl(fd_, VIDIOC_REQBUFS, &request);  // count 0 frees them
  }
  return S_OK;
}
