// What the benchmarks share: big input files made once with ffmpeg, whole commands timed, and
// the median of a run's rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::string BenchTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// BenchTempFolder()/NAME+EXTENSION: a piece made by `ffmpeg ARGUMENTS PIECE`, repeated whole
// (packets stay whole) until the file passes minimumBytes. Kept for later runs; empty when
// ffmpeg fails.
inline std::string RepeatedFfmpegFile(const std::string& name, const std::string& extension,
                                      const std::string& ffmpegArguments, uintmax_t minimumBytes) {
  std::string big = BenchTempFolder() + "/" + name + extension;
  std::error_code ec;
  if (std::filesystem::exists(big, ec) && std::filesystem::file_size(big, ec) >= minimumBytes) return big;
  std::string piece = BenchTempFolder() + "/" + name + "-piece" + extension;
  std::string make = "ffmpeg -hide_banner -loglevel error -y " + ffmpegArguments + " " + Quoted(piece);
  if (std::system(make.c_str()) != 0) return std::string();
  std::FILE* in = std::fopen(piece.c_str(), "rb");
  std::FILE* out = std::fopen(big.c_str(), "wb");
  if (!in || !out) {
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    return std::string();
  }
  std::vector<char> data(std::filesystem::file_size(piece));
  size_t got = std::fread(data.data(), 1, data.size(), in);
  std::fclose(in);
  uintmax_t written = 0;
  while (got > 0 && written < minimumBytes) written += std::fwrite(data.data(), 1, got, out);
  std::fclose(out);
  std::filesystem::remove(piece, ec);
  return written >= minimumBytes ? big : std::string();
}

// `count` copies of a transport stream, copy k starting k/count of the way in (whole packets) and
// running on round to its start, as a tuner joins a looping broadcast at any point: a retune to
// each in turn meets the stream at spread-out GOP and table phases. Kept beside the stream.
inline std::vector<std::string> RotatedTransportStreams(const std::string& path, int count) {
  std::vector<std::string> copies;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < 188 || count < 1) return copies;
  std::vector<char> data;
  for (int k = 0; k < count; ++k) {
    const std::string copy = path + ".phase" + std::to_string(k) + "of" + std::to_string(count) + ".ts";
    copies.push_back(copy);
    if (std::filesystem::exists(copy, ec) && std::filesystem::file_size(copy, ec) == size) continue;
    if (data.empty()) {
      data.resize(size);
      std::FILE* in = std::fopen(path.c_str(), "rb");
      const bool read = in && std::fread(data.data(), 1, data.size(), in) == data.size();
      if (in) std::fclose(in);
      if (!read) return {};
    }
    const size_t at = static_cast<size_t>(size / 188 * static_cast<uintmax_t>(k) / static_cast<uintmax_t>(count)) * 188;
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    const bool written = out && std::fwrite(data.data() + at, 1, data.size() - at, out) == data.size() - at &&
                         std::fwrite(data.data(), 1, at, out) == at;
    if (out) std::fclose(out);
    if (!written) return {};
  }
  return copies;
}

// Seconds a command takes as a whole process; negative when it fails.
inline double TimeCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? seconds : -1;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Two MPEG-2/MP2 services of 720x576 on one DVB-T multiplex at a constant 4 Mbit/s, a random-access
// point every 12 pictures, with the NIT: the channel-change benchmarks' stream. Its clocks run as a
// broadcast's do, far from zero, and wrap their 33 bits 2.3 s in.
inline const std::string& TwoServiceChannelChangeStream() {
  static std::string path = RepeatedFfmpegFile(
      "corvexa-bench-channel-change-wrap", ".ts",
      "-f lavfi -i testsrc2=size=720x576:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
      "-map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -g 12 -b:v 1200k -c:a mp2 -b:a 128k "
      "-program program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 -mpegts_flags nit "
      "-f mpegts -muxrate 4000000 -mpegts_start_pid 0x200 -output_ts_offset 95440",
      1);
  return path;
}
