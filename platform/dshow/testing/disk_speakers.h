// A test's speakers: the SDL sound output installed on SDL's disk driver, which writes what the
// device plays (16-bit stereo at 48 kHz, at a sound card's pace) to a file, read back per side
// as a listener hears it; and ffmpeg's volumedetect for what the same stream should give.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/render/audio_output.h"

namespace dshow_testing {

class DiskSpeakers {
 public:
  static constexpr int kRate = 48000;

  explicit DiskSpeakers(const std::string& name)
      : file_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".raw")) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    installed_ = InstallSdlAudioOutput();
  }
  ~DiskSpeakers() {
    installed_.reset();
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // no later test writes a file
  }
  DiskSpeakers(const DiskSpeakers&) = delete;
  DiskSpeakers& operator=(const DiskSpeakers&) = delete;

  // Whether SDL has its disk driver here (a stream opens on it).
  bool Available() { return OpenAudioStream(kRate, 2) != nullptr; }

  // The next `seconds` the device plays, interleaved left and right; shorter when the device
  // writes less within `patience` seconds. The driver starts its file again when the device
  // opens again (the last stream closed): then what follows is taken from its start.
  std::vector<int16_t> Record(double seconds, double patience = 20) {
    const auto bytes = static_cast<uintmax_t>(seconds * kRate) * 4;
    uintmax_t from = Size();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(patience * 1000));
    uintmax_t now = from;
    while (std::chrono::steady_clock::now() < end) {
      now = Size();
      if (now < from) from = 0;
      if (now >= from + bytes) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const uintmax_t take = std::min(bytes, now > from ? (now - from) / 4 * 4 : 0);
    std::vector<int16_t> pcm(static_cast<size_t>(take / 2));
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(take));
    pcm.resize(static_cast<size_t>(in.gcount()) / 4 * 2);
    return pcm;
  }

  // Until the device plays sound (either side above -60 dB in a tenth of a second), bounded.
  bool WaitForSound(double patience = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(patience * 1000));
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<int16_t> tenth = Record(0.1, 1);
      if (MeanDb(tenth, 0) > -60 || MeanDb(tenth, 1) > -60) return true;
    }
    return false;
  }

  // Frames of a recording.
  static size_t Frames(const std::vector<int16_t>& pcm) { return pcm.size() / 2; }

  // One side's (0 left, 1 right) mean level in dB of full scale, reckoned as volumedetect's
  // mean_volume (its floor, -91 dB, for silence).
  static double MeanDb(const std::vector<int16_t>& pcm, int side) {
    double power = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(side); i < pcm.size(); i += 2, ++n) power += static_cast<double>(pcm[i]) * pcm[i];
    if (n == 0 || power == 0) return -91.0;
    return 10 * std::log10(power / static_cast<double>(n) / (32768.0 * 32768.0));
  }

  // A tone's amplitude on one side, as a fraction of full scale: the median over tenths of a
  // second of Goertzel's for each tenth, so that one cut where a renderer catches up with its time
  // does not count, while a phase broken every decoder frame spreads the tone in every tenth.
  static double Amplitude(const std::vector<int16_t>& pcm, int side, double hz) {
    const size_t tenth = kRate / 10;
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    std::vector<double> found;
    for (size_t start = 0; start + tenth <= pcm.size() / 2; start += tenth) {
      double a = 0, b = 0;
      for (size_t frame = start; frame < start + tenth; ++frame) {
        const double next = pcm[2 * frame + static_cast<size_t>(side)] / 32768.0 + k * a - b;
        b = a;
        a = next;
      }
      found.push_back(2 * std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) / static_cast<double>(tenth));
    }
    return Median(found);
  }

  // The frequency in Hz of a pure tone on one side: the median over tenths of a second of each
  // tenth's rising zero crossings, placed between samples (0 when silent), so that a cut where a
  // renderer catches up with its time does not count, while a tone played at the wrong rate is off
  // by the ratio of the rates.
  static double Frequency(const std::vector<int16_t>& pcm, int side) {
    const size_t tenth = kRate / 10;
    std::vector<double> found;
    for (size_t start = 0; start + tenth <= pcm.size() / 2; start += tenth) {
      size_t rises = 0;
      double first = 0, last = 0;
      for (size_t frame = start + 1; frame < start + tenth; ++frame) {
        const double before = pcm[2 * (frame - 1) + static_cast<size_t>(side)];
        const double now = pcm[2 * frame + static_cast<size_t>(side)];
        if (before < 0 && now >= 0) {
          const double at = static_cast<double>(frame) - now / (now - before);
          if (rises++ == 0) first = at;
          last = at;
        }
      }
      found.push_back(rises > 1 ? static_cast<double>(rises - 1) * kRate / (last - first) : 0);
    }
    return Median(found);
  }

  // ffmpeg's volumedetect mean_volume of one side of `input`'s audio stream `map` (NaN when ffmpeg
  // reads none).
  static double FfmpegMeanDb(const std::string& input, int side, const std::string& map = "0:a:0") {
    const std::string command = "ffmpeg -nostdin -hide_banner -i '" + input + "' -map " + map +
                                " -af 'pan=mono|c0=c" + std::to_string(side) + ",volumedetect' -f null - 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char chunk[4096];
      for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
      pclose(pipe);
    }
    const size_t at = text.find("mean_volume: ");
    if (at == std::string::npos) return NAN;
    if (text.compare(at + 13, 4, "-inf") == 0) return -91.0;
    return std::strtod(text.c_str() + at + 13, nullptr);
  }

 private:
  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  }

  uintmax_t Size() const {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file_, ec);
    return ec ? 0 : size;
  }

  std::filesystem::path file_;
  std::unique_ptr<SdlAudioOutput, SdlAudioOutputDeleter> installed_;
};

}  // namespace dshow_testing
