// The device walk's fixture and helpers, compiled once in device_walk_fixture.cpp for the walk's
// test files: the states on the broker's real objects and the graph library module, on the
// virtual cards, headless.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/graph_interfaces.h"
#include "interfaces/program_control_interfaces.h"
#include "outside/encoders/recording_filters.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "outside/volutrix/volutrix.h"
#include "platform/analog/alsa_capture.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/udev/device_tree.h"
#include "platform/user/window.h"
#include "player/device/testing/broker_graph_rig.h"

namespace device_walk {

using namespace KORVAN::DEVICE;
namespace fs = std::filesystem;

// `command`'s standard output, its errors dropped.
std::string Capture(const std::string& command);
// A short MPEG-2 video and MP2 sound transport stream, as a digital recording is; its stamps
// start `offsetSeconds` in, as a recording's do (they carry the live stream's time).
bool MakeRecording(const fs::path& path, const char* pattern, const char* format = "mpegts", int offsetSeconds = 0);
std::string Codecs(const fs::path& path);
// A picture file the device saved, read by gdk-pixbuf and kept as PNG; its size, 0x0 when none.
std::pair<int, int> SaveAsPng(const fs::path& bitmap, const fs::path& png);
// The mean difference per colour byte between a saved picture and ffmpeg's decode of the first
// picture of `recording` at the same size; 255 when either cannot be read.
double MeanDifference(const fs::path& png, const fs::path& recording);
// Retries `step` until it succeeds or `seconds` pass: pictures arrive on the graph's threads.
bool Eventually(const std::function<bool()>& step, int seconds = 10);
// Whether ffprobe finds every one of `codecs` in a recording still being written, within 30 s
// (its first seconds take longer on a loaded machine).
bool GrowsToHold(const fs::path& recording, const std::vector<std::string>& codecs);
// A plain visible top-level window of that size.
HWND MakeWindow(LONG width, LONG height);

// The sound card behind the loopback line: its capture input plays a 1 kHz tone at the pace a
// card delivers it.
class LoopbackCapture : public AlsaSystem {
 public:
  std::vector<AlsaCaptureInfo> CaptureDevices() override {
    AlsaCaptureInfo info;
    info.pcm = "hw:0,0";
    info.cardName = "HDA Intel PCH";
    info.deviceName = "ALC892 Analog";
    info.cardId = "PCH";
    return {info};
  }
  std::unique_ptr<AlsaStream> Open(const std::string&, DWORD rate, WORD bits, WORD channels) override {
    if (bits != 16 || !rate || !channels) return nullptr;
    return std::make_unique<Tone>(rate, channels);
  }

 private:
  class Tone : public AlsaStream {
   public:
    Tone(DWORD rate, WORD channels) : rate_(rate), channels_(channels), next_(std::chrono::steady_clock::now()) {}
    long Read(BYTE* buffer, unsigned long frames, int) override {
      next_ += std::chrono::microseconds(1000000ull * frames / rate_);
      std::this_thread::sleep_until(next_);
      auto* out = reinterpret_cast<int16_t*>(buffer);
      for (unsigned long f = 0; f < frames; ++f, ++frame_) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(frame_) / rate_));
        for (WORD c = 0; c < channels_; ++c) *out++ = v;
      }
      return static_cast<long>(frames);
    }

   private:
    DWORD rate_;
    WORD channels_;
    uint64_t frame_ = 0;
    std::chrono::steady_clock::time_point next_;
  };
};

// The sound the graphs' audio renderers play: every stream counts the bytes queued on it. The
// streams may outlive the output, so they share the count.
class CountingAudioOutput : public IAudioOutput {
 public:
  CountingAudioOutput() { SetAudioOutput(this); }
  ~CountingAudioOutput() { SetAudioOutput(nullptr); }
  std::unique_ptr<IAudioStream> OpenStream(int, int) override { return std::make_unique<Stream>(bytes_); }
  size_t Bytes() const { return *bytes_; }

 private:
  struct Stream : IAudioStream {
    explicit Stream(std::shared_ptr<std::atomic<size_t>> bytes) : total(std::move(bytes)) {}
    void Queue(const BYTE*, size_t bytes) override { *total += bytes; }
    size_t QueuedBytes() override { return 0; }
    std::shared_ptr<std::atomic<size_t>> total;
  };
  std::shared_ptr<std::atomic<size_t>> bytes_ = std::make_shared<std::atomic<size_t>>(0);
};

class DeviceWalkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The virtual DVB-T card on the live stream; paced, the stream comes at its own rate, as a
  // time-shift buffer needs it.
  void WriteCatalogue(bool paced);
  CommParams Params(bool analog) const;
  // As a host does before the first picture: a scan tune of the multiplex through the program
  // control, then the first program with video from the list the object built.
  static HRESULT TuneFirstProgram(IGraphMasterDigitalGraph* digital);
  // The current picture through the device's snapshot, as PNG in the home folder.
  std::pair<int, int> Picture(TVDevice& device, const std::string& name);
  // Time-shift as a viewer uses it: live until the buffer holds two seconds (the digital object
  // knows seconds only once it has measured the stream's rate), pause, one second back, resume;
  // the picture then shown (0x0 when a step fails). `live` and `back` take the positions before
  // and right after the seek; with them the picture is taken once playback has moved on from
  // there.
  std::pair<int, int> PauseSeekBackResume(TVDevice& device, const std::string& name, double* live = nullptr, double* back = nullptr);
  // PauseSeekBackResume with the sound heard: the graph plays it before the pause and still after
  // the resume.
  std::pair<int, int> PauseSeekBackResumeHeard(TVDevice& device, const std::string& name, double* live, double* back);
  // Starts the state's mode. When it does not start, `probe` asks the graph object for the mode
  // itself so the failure names its answer; any refusal, E_NOTIMPL too, fails the test. The state
  // goes back to blank either way.
  bool StartMode(TVDevice& device, const std::function<HRESULT()>& probe, const std::string& mode);

  fs::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  LoopbackCapture capture_;
  DWORD library_ = 0;
};

}  // namespace device_walk
