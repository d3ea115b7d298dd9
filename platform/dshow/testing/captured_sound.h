// The speakers for graph tests: installed as the audio output, it keeps the two-channel streams'
// samples as the renderers queue them, so a test can tell what each side plays.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/render/audio_output.h"

namespace dshow_testing {

class CapturedSound final : public IAudioOutput {
 public:
  class Stream final : public IAudioStream {
   public:
    Stream(CapturedSound& owner, int channels) : owner_(owner), channels_(channels) {}
    void Queue(const BYTE* pcm, size_t bytes) override {
      if (channels_ != 2) return;
      std::lock_guard<std::mutex> hold(owner_.lock_);
      const size_t start = owner_.samples_.size();
      owner_.samples_.resize(start + bytes / 2);
      std::memcpy(owner_.samples_.data() + start, pcm, bytes / 2 * 2);
    }
    size_t QueuedBytes() override { return 0; }

   private:
    CapturedSound& owner_;
    int channels_;
  };

  std::unique_ptr<IAudioStream> OpenStream(int, int channels) override {
    return std::make_unique<Stream>(*this, channels);
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    samples_.clear();
  }
  size_t Frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return samples_.size() / 2;
  }
  // Root mean square of one side (0 left, 1 right), as a fraction of full scale.
  double Level(int side) {
    std::lock_guard<std::mutex> hold(lock_);
    double sum = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(side); i < samples_.size(); i += 2, ++n)
      sum += static_cast<double>(samples_[i]) * samples_[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) / 32768.0 : 0;
  }

 private:
  std::mutex lock_;
  std::vector<int16_t> samples_;
};

}  // namespace dshow_testing
