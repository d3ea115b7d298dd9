// A video4linux device in memory for the back-end tests: three inputs (tuner, composite,
// S-Video), a tuner in 62.5 kHz or 62.5 Hz units, mmap buffers filled with the frame count, and
// a switch that makes the device vanish. It records the calls that change the device.
#pragma once

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/analog/v4l2_kernel.h"
#include "platform/win32/types.h"

namespace {

class FakeV4l2 : public V4l2Kernel {
 public:
  bool lowUnits = false;
  std::atomic<bool> vanished{false};
  std::vector<std::string> calls;
  uint32_t frequency = 0;
  v4l2_std_id standard = 0;
  std::vector<std::vector<BYTE>> buffers;
  std::deque<uint32_t> queued;
  uint32_t frames = 0;

  int Open(const std::string& path) override {
    calls.push_back("open " + path);
    return vanished ? -ENOENT : 7;
  }
  void Close(int) override { calls.push_back("close"); }
  void* Map(int, size_t length, int64_t offset) override {
    auto& b = buffers.at(static_cast<size_t>(offset / 4096));
    EXPECT_EQ(b.size(), length);
    return b.data();
  }
  void Unmap(void*, size_t) override { calls.push_back("munmap"); }
  int WaitReadable(int, int) override {
    if (vanished) return -ENODEV;
    return queued.empty() ? 0 : 1;
  }
  int Ioctl(int, unsigned long request, void* arg) override {
    if (vanished) return -ENODEV;
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_TUNER;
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
        return streaming ? -EBUSY : 0;
      case VIDIOC_G_TUNER: {
        auto* t = static_cast<v4l2_tuner*>(arg);
        t->type = V4L2_TUNER_ANALOG_TV;
        t->capability = lowUnits ? V4L2_TUNER_CAP_LOW : 0;
        t->rangelow = lowUnits ? 44000 * 16 : 44 * 16;
        t->rangehigh = lowUnits ? 958000u * 16 : 958 * 16;
        t->signal = frequency != 0 ? 0xFFFF : 0;
        calls.push_back("G_TUNER");
        return 0;
      }
      case VIDIOC_S_TUNER: calls.push_back("S_TUNER " + std::to_string(static_cast<v4l2_tuner*>(arg)->audmode)); return 0;
      case VIDIOC_S_FREQUENCY:
        frequency = static_cast<v4l2_frequency*>(arg)->frequency;
        calls.push_back("S_FREQUENCY " + std::to_string(frequency));
        return 0;
      case VIDIOC_G_FREQUENCY: static_cast<v4l2_frequency*>(arg)->frequency = frequency; return 0;
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        calls.push_back("S_FMT " + std::to_string(f->fmt.pix.width) + "x" + std::to_string(f->fmt.pix.height));
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        calls.push_back("REQBUFS " + std::to_string(r->count));
        buffers.assign(r->count, std::vector<BYTE>(4096));
        queued.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->length = 4096;
        b->m.offset = b->index * 4096;
        return 0;
      }
      case VIDIOC_QBUF:
        queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
        calls.push_back("QBUF " + std::to_string(static_cast<v4l2_buffer*>(arg)->index));
        return 0;
      case VIDIOC_DQBUF: {
        if (queued.empty()) return -EAGAIN;
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->index = queued.front();
        queued.pop_front();
        buffers[b->index].assign(4096, static_cast<BYTE>(++frames));
        b->bytesused = 1000;
        calls.push_back("DQBUF " + std::to_string(b->index));
        return 0;
      }
      case VIDIOC_STREAMON: streaming = true; calls.push_back("STREAMON"); return 0;
      case VIDIOC_STREAMOFF: streaming = false; calls.push_back("STREAMOFF"); return 0;
    }
    return -ENOTTY;
  }

 private:
  bool streaming = false;
};

}  // namespace
