// A video4linux card in memory for the back-end tests: a video node (three inputs: tuner,
// composite, S-Video; a tuner in 62.5 kHz or 62.5 Hz units with stereo and two languages; mmap
// buffers of the format set, filled with the frame count or drawn by a callback; integer colour
// controls with a range each, clamped and rounded to their step as the kernel does), its VBI node (raw VBI sampled as a bttv card does, or
// sliced captions only; frames drawn by a callback) and its radio node (an FM tuner in 62.5 Hz
// units), and a switch that makes the card vanish. It records the calls that change the card;
// those on the VBI and radio nodes start with "vbi " and "radio ".
#pragma once

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/analog/v4l2_kernel.h"
#include "platform/win32/types.h"

namespace {

class FakeV4l2 : public V4l2Kernel {
 public:
  static constexpr int kVideoFd = 7, kVbiFd = 8, kRadioFd = 9;
  // The raw VBI layout: 28.636 MHz, 2048 samples a line, lines 10-25 and 273-288.
  static constexpr uint32_t kVbiRate = 28636363, kVbiOffset = 244, kVbiSamples = 2048, kVbiLines = 16;

  bool lowUnits = false;
  bool slicedVbiOnly = false;
  std::atomic<bool> vanished{false};
  std::vector<std::string> calls;
  uint32_t frequency = 0, radioFrequency = 0;
  // RDS on the radio node: the driver captures it, and the blocks it has for reading.
  bool rdsCapture = false;
  std::deque<uint8_t> rdsBytes;
  uint32_t audmode = V4L2_TUNER_MODE_STEREO;
  v4l2_std_id standard = 0;
  std::vector<std::vector<BYTE>> buffers;
  std::deque<uint32_t> queued;
  uint32_t frames = 0;
  // The pixel formats the video node captures; another asked for gets the first.
  std::vector<uint32_t> pixelformats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY};
  // Bytes the driver pads each picture line with, and leaves unfilled at a picture's end.
  uint32_t linePadding = 0, shortBy = 0;
  // The video format last set (width 0 before any).
  v4l2_pix_format format{};
  // Draws video frame `n` (from 1) into the buffer in `format`; without it every byte is `n`.
  std::function<void(uint32_t n, const v4l2_pix_format& format, std::vector<BYTE>& buffer)> drawVideo;
  // The video node's controls, as vivid reports them but for saturation (a bttv-style 16-bit
  // range with a step of 256) and sharpness (disabled).
  struct Control {
    std::string name;
    int32_t minimum, maximum, step, defaultValue, value;
    uint32_t flags = 0;
  };
  std::map<uint32_t, Control> controls = {
      {V4L2_CID_BRIGHTNESS, {"Brightness", 0, 255, 1, 128, 128}},
      {V4L2_CID_CONTRAST, {"Contrast", 0, 255, 1, 128, 128}},
      {V4L2_CID_SATURATION, {"Saturation", 0, 65535, 256, 32768, 32768}},
      {V4L2_CID_HUE, {"Hue", -128, 128, 1, 0, 0}},
      {V4L2_CID_SHARPNESS, {"Sharpness", 0, 15, 1, 8, 8, V4L2_CTRL_FLAG_DISABLED}},
      {V4L2_CID_GAIN, {"Gain", 0, 255, 1, 100, 100}},
  };
  int32_t ControlValue(uint32_t id) {
    std::lock_guard hold(mutex_);
    return controls.at(id).value;
  }
  // Draws VBI frame `n` (from 0) into the buffer: raw samples, or v4l2_sliced_vbi_data records.
  std::function<void(uint32_t n, std::vector<BYTE>& buffer)> drawVbi;

  // The calls so far, and forgetting them, while a capture thread may be adding to them.
  std::vector<std::string> Calls() {
    std::lock_guard hold(mutex_);
    return calls;
  }
  void ClearCalls() {
    std::lock_guard hold(mutex_);
    calls.clear();
  }

  int Open(const std::string& path) override {
    std::lock_guard hold(mutex_);
    calls.push_back("open " + path);
    if (vanished) return -ENOENT;
    if (path.find("vbi") != std::string::npos) return kVbiFd;
    if (path.find("radio") != std::string::npos) return kRadioFd;
    return kVideoFd;
  }
  void Close(int fd) override {
    std::lock_guard hold(mutex_);
    calls.push_back(Prefix(fd) + "close");
  }
  void* Map(int fd, size_t length, int64_t offset) override {
    std::lock_guard hold(mutex_);
    auto& node = NodeOf(fd);
    auto& b = node.buffers->at(static_cast<size_t>(offset) / node.length);
    EXPECT_EQ(b.size(), length);
    return b.data();
  }
  void Unmap(void*, size_t) override {
    std::lock_guard hold(mutex_);
    calls.push_back("munmap");
  }
  int Read(int fd, void* buffer, size_t size) override {
    std::lock_guard hold(mutex_);
    if (vanished) return -ENODEV;
    if (fd != kRadioFd || !rdsCapture) return -EINVAL;
    if (rdsBytes.empty()) return -EAGAIN;
    size_t n = std::min(size - size % 3, rdsBytes.size());
    for (size_t i = 0; i < n; ++i) {
      static_cast<uint8_t*>(buffer)[i] = rdsBytes.front();
      rdsBytes.pop_front();
    }
    return static_cast<int>(n);
  }
  int WaitReadable(int fd, int) override {
    std::lock_guard hold(mutex_);
    if (vanished) return -ENODEV;
    return NodeOf(fd).queued->empty() ? 0 : 1;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    std::lock_guard hold(mutex_);
    if (vanished) return -ENODEV;
    Node& node = NodeOf(fd);
    const std::string prefix = Prefix(fd);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        caps->capabilities = fd == kRadioFd ? V4L2_CAP_RADIO | V4L2_CAP_TUNER | (rdsCapture ? V4L2_CAP_RDS_CAPTURE : 0)
                             : fd == kVbiFd ? (slicedVbiOnly ? V4L2_CAP_SLICED_VBI_CAPTURE : V4L2_CAP_VBI_CAPTURE) |
                                                  V4L2_CAP_STREAMING
                                            : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_TUNER;
        return 0;
      }
      case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        const char* names[] = {"Television", "Composite1", "S-Video"};
        if (in->index > 2) return -EINVAL;
        std::snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "%s", names[in->index]);
        in->type = in->index == 0 ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
        return 0;
      }
      case VIDIOC_G_INPUT: *static_cast<int*>(arg) = 0; return 0;
      case VIDIOC_S_INPUT: calls.push_back("S_INPUT " + std::to_string(*static_cast<int*>(arg))); return 0;
      case VIDIOC_S_STD:
        standard = *static_cast<v4l2_std_id*>(arg);
        calls.push_back("S_STD");
        return video_.streaming ? -EBUSY : 0;
      case VIDIOC_G_TUNER: {
        auto* t = static_cast<v4l2_tuner*>(arg);
        if (fd == kRadioFd) {
          t->type = V4L2_TUNER_RADIO;
          t->capability = V4L2_TUNER_CAP_LOW | V4L2_TUNER_CAP_STEREO;
          t->rangelow = 87500 * 16;
          t->rangehigh = 108000 * 16;
          t->signal = radioFrequency != 0 ? 0x8000 : 0;
          t->rxsubchans = V4L2_TUNER_SUB_MONO | V4L2_TUNER_SUB_STEREO | (rdsCapture && radioFrequency != 0 ? V4L2_TUNER_SUB_RDS : 0);
          t->audmode = V4L2_TUNER_MODE_STEREO;
        } else {
          t->type = V4L2_TUNER_ANALOG_TV;
          t->capability = (lowUnits ? V4L2_TUNER_CAP_LOW : 0) | V4L2_TUNER_CAP_STEREO | V4L2_TUNER_CAP_LANG1 |
                          V4L2_TUNER_CAP_LANG2;
          t->rangelow = lowUnits ? 44000 * 16 : 44 * 16;
          t->rangehigh = lowUnits ? 958000u * 16 : 958 * 16;
          t->signal = frequency != 0 ? 0xFFFF : 0;
          t->rxsubchans = frequency != 0 ? V4L2_TUNER_SUB_MONO | V4L2_TUNER_SUB_STEREO : 0;
          t->audmode = audmode;
        }
        calls.push_back(prefix + "G_TUNER");
        return 0;
      }
      case VIDIOC_S_TUNER:
        audmode = static_cast<v4l2_tuner*>(arg)->audmode;
        calls.push_back(prefix + "S_TUNER " + std::to_string(audmode));
        return 0;
      case VIDIOC_S_FREQUENCY: {
        const auto* f = static_cast<v4l2_frequency*>(arg);
        (fd == kRadioFd ? radioFrequency : frequency) = f->frequency;
        calls.push_back(prefix + "S_FREQUENCY " + std::to_string(f->frequency) +
                        (f->type == V4L2_TUNER_RADIO ? " radio" : ""));
        return 0;
      }
      case VIDIOC_G_FREQUENCY:
        static_cast<v4l2_frequency*>(arg)->frequency = fd == kRadioFd ? radioFrequency : frequency;
        return 0;
      case VIDIOC_G_FMT:
      case VIDIOC_TRY_FMT:
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type == V4L2_BUF_TYPE_VIDEO_CAPTURE) {
          if (request == VIDIOC_G_FMT) return -EINVAL;
          if (std::find(pixelformats.begin(), pixelformats.end(), f->fmt.pix.pixelformat) == pixelformats.end())
            f->fmt.pix.pixelformat = pixelformats.front();
          f->fmt.pix.bytesperline = f->fmt.pix.width * 2 + linePadding;
          f->fmt.pix.sizeimage = f->fmt.pix.bytesperline * f->fmt.pix.height;
          if (request == VIDIOC_TRY_FMT) return 0;
          calls.push_back("S_FMT " + std::to_string(f->fmt.pix.width) + "x" + std::to_string(f->fmt.pix.height));
          format = f->fmt.pix;
          video_.length = format.sizeimage;
          return 0;
        }
        if (fd != kVbiFd) return -EINVAL;
        if (f->type == V4L2_BUF_TYPE_VBI_CAPTURE) {
          if (slicedVbiOnly) return -EINVAL;
          f->fmt.vbi = {};
          f->fmt.vbi.sampling_rate = kVbiRate;
          f->fmt.vbi.offset = kVbiOffset;
          f->fmt.vbi.samples_per_line = kVbiSamples;
          f->fmt.vbi.sample_format = V4L2_PIX_FMT_GREY;
          f->fmt.vbi.start[0] = 10;
          f->fmt.vbi.start[1] = 273;
          f->fmt.vbi.count[0] = f->fmt.vbi.count[1] = kVbiLines;
          vbi_.length = kVbiSamples * kVbiLines * 2;
        } else if (f->type == V4L2_BUF_TYPE_SLICED_VBI_CAPTURE) {
          if (!slicedVbiOnly) return -EINVAL;
          f->fmt.sliced.service_set &= V4L2_SLICED_CAPTION_525;
          f->fmt.sliced.io_size = 2 * sizeof(v4l2_sliced_vbi_data);
          vbi_.length = f->fmt.sliced.io_size;
        } else {
          return -EINVAL;
        }
        if (request == VIDIOC_S_FMT) calls.push_back(prefix + "S_FMT");
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        calls.push_back(prefix + "REQBUFS " + std::to_string(r->count));
        node.buffers->assign(r->count, std::vector<BYTE>(node.length));
        node.queued->clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->length = static_cast<uint32_t>(node.length);
        b->m.offset = static_cast<uint32_t>(b->index * node.length);
        return 0;
      }
      case VIDIOC_QBUF:
        node.queued->push_back(static_cast<v4l2_buffer*>(arg)->index);
        calls.push_back(prefix + "QBUF " + std::to_string(static_cast<v4l2_buffer*>(arg)->index));
        return 0;
      case VIDIOC_DQBUF: {
        if (node.queued->empty()) return -EAGAIN;
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->index = node.queued->front();
        node.queued->pop_front();
        auto& buffer = (*node.buffers)[b->index];
        if (fd == kVbiFd) {
          std::fill(buffer.begin(), buffer.end(), 0);
          if (drawVbi) drawVbi(vbiFrames_, buffer);
          ++vbiFrames_;
          b->bytesused = static_cast<uint32_t>(buffer.size());
        } else if (drawVideo && format.width != 0) {
          drawVideo(++frames, format, buffer);
          b->bytesused = format.sizeimage - shortBy;
        } else {
          buffer.assign(node.length, static_cast<BYTE>(++frames));
          b->bytesused = format.width != 0 ? format.sizeimage - shortBy : 1000;
        }
        calls.push_back(prefix + "DQBUF " + std::to_string(b->index));
        return 0;
      }
      case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        auto it = controls.find(q->id);
        if (fd != kVideoFd || it == controls.end()) return -EINVAL;
        const Control& c = it->second;
        q->type = V4L2_CTRL_TYPE_INTEGER;
        std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "%s", c.name.c_str());
        q->minimum = c.minimum;
        q->maximum = c.maximum;
        q->step = c.step;
        q->default_value = c.defaultValue;
        q->flags = c.flags;
        return 0;
      }
      case VIDIOC_G_CTRL:
      case VIDIOC_S_CTRL: {
        auto* v = static_cast<v4l2_control*>(arg);
        auto it = controls.find(v->id);
        if (fd != kVideoFd || it == controls.end() || (it->second.flags & V4L2_CTRL_FLAG_DISABLED)) return -EINVAL;
        Control& c = it->second;
        if (request == VIDIOC_G_CTRL) {
          v->value = c.value;
          return 0;
        }
        // The kernel's rule for integers: to the nearest step, into the range, then down onto
        // the step counted from the minimum.
        int64_t value = v->value;
        value = value >= c.maximum - c.step / 2 ? c.maximum : value + c.step / 2;
        value = std::clamp<int64_t>(value, c.minimum, c.maximum);
        c.value = static_cast<int32_t>(c.minimum + (value - c.minimum) / c.step * c.step);
        calls.push_back("S_CTRL " + c.name + " " + std::to_string(v->value));
        return 0;
      }
      case VIDIOC_STREAMON: node.streaming = true; calls.push_back(prefix + "STREAMON"); return 0;
      case VIDIOC_STREAMOFF: node.streaming = false; calls.push_back(prefix + "STREAMOFF"); return 0;
    }
    return -ENOTTY;
  }

 private:
  struct Node {
    std::vector<std::vector<BYTE>>* buffers;
    std::deque<uint32_t>* queued;
    size_t length;
    bool streaming = false;
  };
  Node& NodeOf(int fd) { return fd == kVbiFd ? vbi_ : video_; }
  static std::string Prefix(int fd) { return fd == kVbiFd ? "vbi " : fd == kRadioFd ? "radio " : ""; }

  std::recursive_mutex mutex_;
  std::vector<std::vector<BYTE>> vbiBuffers_;
  std::deque<uint32_t> vbiQueued_;
  uint32_t vbiFrames_ = 0;
  Node video_{&buffers, &queued, 4096};
  Node vbi_{&vbiBuffers_, &vbiQueued_, kVbiSamples * kVbiLines * 2};
};

}  // namespace
