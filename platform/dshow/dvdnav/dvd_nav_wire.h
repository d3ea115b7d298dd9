// What DvdNavSession and its helper process (corvexa-dvdnav) say to each other over their socket:
// each request and each answer is one frame, a 32-bit little-endian length and that many bytes.
// A request is an operation code and its arguments; its answer is the operation's results, in the
// order the helper writes them. Numbers are little-endian, texts and byte runs carry a 32-bit
// length. The reader is bounded: a short or overlong frame sets a sticky error.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dvdnav_wire {

// Most bytes of one frame: a pack with its header, or a list of buttons.
constexpr uint32_t kMaxFrame = 64 * 1024;

// The helper's own bound on the processor time of one request, in seconds (the environment's
// CORVEXA_DVDNAV_CPU_SECONDS when set), and its exit status when a request goes past it. Longer
// than the session's deadlines: it ends a helper nobody waits for any more.
constexpr unsigned kRequestCpuSeconds = 10;
constexpr int kCpuBoundExit = 75;

enum class Op : uint8_t {
  Open = 1, Domain, Location, TitleCount, ChapterCount, ChapterStarts, TitleLength, CurrentTime,
  ButtonCount, CurrentButton, ButtonAreas, MoveButton, SelectButton, ActivateButton, SelectAtPosition,
  ShowMenu, PlayChapter, PlayChapterInTitle, AudioStreamCount, CurrentAudioStream, AudioCoding,
  AudioLanguage, CurrentSubpictureStream, SubpictureLanguage, WaitsOnStill, Palette, VobuTimes,
  ButtonColours, ReadPack,
};

class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  void Bytes(const void* data, size_t size) {
    U32(static_cast<uint32_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Text(const std::string& text) { Bytes(text.data(), text.size()); }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == size_; }
  uint8_t U8() { return Has(1) ? data_[at_++] : 0; }
  uint32_t U32() {
    if (!Has(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[at_++]) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    const uint64_t low = U32();
    const uint64_t bits = low | static_cast<uint64_t>(U32()) << 32;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::vector<uint8_t> Bytes() {
    const uint32_t size = U32();
    if (!Has(size)) return {};
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + size);
    at_ += size;
    return out;
  }
  std::string Text() {
    const std::vector<uint8_t> bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  bool Has(size_t n) {
    if (ok_ && size_ - at_ >= n) return true;
    ok_ = false;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace dvdnav_wire

CORVEXA_EXPORT_END
