/*
 * Collects sub-picture payloads until the byte count announced in a unit's first two bytes has
 * arrived, then decodes the unit and paints it on request. Push gathers the bytes and passes each
 * complete unit to Decode, which reads the colours and contrasts itself and leaves the pixel data
 * to libavcodec. The stored picture is replaced only after a successful decode, so Draw keeps
 * painting the previous one after a damaged unit. Draw changes no state and may be repeated for
 * the same unit with another size or highlight.
 */
#include "platform/dshow/dvdnav/dvd_subpicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

namespace {

uint16_t Be16(const BYTE* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The unit's control sequences: its colours and contrasts. The contrasts in `unit` are set
// opaque, so the decoder keeps every pixel and its codes can be drawn with our own alpha (a
// menu whose plain picture is all transparent still has its buttons' outlines in the codes).
bool ReadControl(std::vector<BYTE>& unit, uint16_t* colour, uint16_t* contrast) {
  const size_t size = unit.size();
  if (size < 4) return false;
  // Bytes 2 and 3 hold the offset of the first control sequence. A sequence opens with four bytes,
  // the last two being the offset of the next one, so its commands start at `at + 4`.
  size_t at = Be16(&unit[2]);
  for (int sequences = 0; sequences < 64 && at + 4 <= size; ++sequences) {
    const size_t next = Be16(&unit[at + 2]);
    size_t p = at + 4;
    bool end = false;
    while (p < size && !end) {
      const BYTE command = unit[p++];
      switch (command) {
        case 0x00:
        case 0x01:
        case 0x02: break;
        case 0x03:
          if (p + 2 > size) return false;
          *colour = Be16(&unit[p]);
          p += 2;
          break;
        case 0x04:
          if (p + 2 > size) return false;
          *contrast = Be16(&unit[p]);
          // Overwritten only after the real value has been read above; Draw takes its alpha from
          // that value.
          unit[p] = unit[p + 1] = 0xFF;
          p += 2;
          break;
        case 0x05: p += 6; break;
        case 0x06: p += 4; break;
        case 0x07:
          if (p + 2 > size) return false;
          // `p` still stands on the length field here, so the length is counted from its own first
          // byte.
          p += Be16(&unit[p]);
          break;
        default: end = true; break;  // 0xFF ends the sequence; anything else is not ours to read
      }
    }
    // The last sequence points at itself. Stopping on a backward offset as well keeps the walk
    // moving forward.
    if (next == at || next <= at) break;
    at = next;
  }
  return true;
}

// Adding 0.5 makes the cast round to nearest: 81.6 becomes 82.1 and then 82. The clamp comes
// before the cast, so an out-of-range colour saturates.
BYTE Clamp(double v) { return static_cast<BYTE>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

void DvdColourToRgb(uint32_t ycrcb, BYTE* rgb) {
  // Video-range YCbCr: luma runs from 16 to 235 and both chroma values centre on 128. 0x00EB8080
  // gives a luma of 1.164 * 219 = 254.9 with no chroma, so all three bytes become 255.
  const double y = (ycrcb >> 16) & 0xFF, cr = ((ycrcb >> 8) & 0xFF) - 128.0, cb = (ycrcb & 0xFF) - 128.0;
  const double luma = 1.164 * (y - 16.0);
  rgb[0] = Clamp(luma + 1.596 * cr);
  rgb[1] = Clamp(luma - 0.813 * cr - 0.391 * cb);
  rgb[2] = Clamp(luma + 2.018 * cb);
}

struct DvdSubpicture::Codec {
  AVCodecContext* context = nullptr;
  ~Codec() { avcodec_free_context(&context); }
};

DvdSubpicture::DvdSubpicture() = default;
// Defined here because unique_ptr needs the complete Codec to destroy it.
DvdSubpicture::~DvdSubpicture() = default;

// The opened decoder is kept for the next unit. Empty codes_ is what makes HasPicture false and
// Draw leave its output transparent.
void DvdSubpicture::Clear() {
  pending_.clear();
  expected_ = 0;
  codes_.clear();
  width_ = height_ = 0;
}

bool DvdSubpicture::Push(const BYTE* data, size_t size) {
  if (data == nullptr || size == 0) return false;
  if (pending_.empty()) {
    if (size < 2) return false;
    expected_ = Be16(data);
    // Nothing has been stored yet, so a bad size drops this payload and the next one is tried as
    // the start of a unit.
    if (expected_ < 4) return false;
  }
  pending_.insert(pending_.end(), data, data + size);
  if (pending_.size() < expected_) return false;
  // Bytes beyond the announced size are dropped: with 3000 expected and payloads of 2000 and 1500,
  // the last 500 go.
  std::vector<BYTE> unit(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(expected_));
  pending_.clear();
  expected_ = 0;
  return Decode(std::move(unit));
}

bool DvdSubpicture::Decode(std::vector<BYTE> unit) {
  uint16_t colour = 0, contrast = 0;
  if (!ReadControl(unit, &colour, &contrast)) return false;
  if (!codec_) {
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (decoder == nullptr) return false;
    auto codec = std::make_unique<Codec>();
    codec->context = avcodec_alloc_context3(decoder);
    if (codec->context == nullptr || avcodec_open2(codec->context, decoder, nullptr) < 0) return false;
    // Kept only once it is open, so a failed attempt is tried afresh with the next unit.
    codec_ = std::move(codec);
  }
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return false;
  // libavcodec may read past the end of its input, so zeroed padding follows the data and is left
  // out of packet->size.
  unit.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  packet->data = unit.data();
  packet->size = static_cast<int>(unit.size() - AV_INPUT_BUFFER_PADDING_SIZE);
  AVSubtitle subtitle{};
  int got = 0;
  const int used = avcodec_decode_subtitle2(codec_->context, &subtitle, &got, packet);
  av_packet_free(&packet);
  bool decoded = false;
  if (used >= 0 && got != 0 && subtitle.num_rects > 0 && subtitle.rects[0]->type == SUBTITLE_BITMAP) {
    const AVSubtitleRect& r = *subtitle.rects[0];
    // The members change only past this check, and the limits also bound the size of codes_.
    if (r.w > 0 && r.h > 0 && r.w <= 1920 && r.h <= 1152 && r.data[0] != nullptr) {
      x_ = r.x;
      y_ = r.y;
      width_ = r.w;
      height_ = r.h;
      codes_.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), 0);
      for (int row = 0; row < r.h; ++row) {
        const BYTE* in = r.data[0] + static_cast<ptrdiff_t>(row) * r.linesize[0];
        BYTE* out = &codes_[static_cast<size_t>(row) * static_cast<size_t>(r.w)];
        for (int x = 0; x < r.w; ++x) out[x] = in[x] & 3;
      }
      colour_ = colour;
      contrast_ = contrast;
      decoded = true;
    }
  }
  // Freed only now because `r` and its pixels belong to the subtitle.
  if (got != 0) avsubtitle_free(&subtitle);
  return decoded;
}

void DvdSubpicture::Draw(const std::vector<uint32_t>& palette, const DvdHighlight* highlight, int sourceWidth,
                         int sourceHeight, int width, int height, BYTE* rgba) const {
  if (rgba == nullptr || width <= 0 || height <= 0) return;
  // Cleared before the remaining checks, so a missing picture or short palette yields a
  // transparent image, not stale pixels.
  std::memset(rgba, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (codes_.empty() || sourceWidth <= 0 || sourceHeight <= 0 || palette.size() < 16) return;
  // The colour and alpha of each code, plainly and inside the highlighted button.
  BYTE plain[4][4], lit[4][4];
  for (int code = 0; code < 4; ++code) {
    DvdColourToRgb(palette[(colour_ >> (4 * code)) & 0xF], plain[code]);
    // Contrast 0..15 times 17 spans alpha 0..255. Code 2 reads bits 8 to 11, so a contrast word of
    // 0x0F00 makes only that code opaque.
    plain[code][3] = static_cast<BYTE>(((contrast_ >> (4 * code)) & 0xF) * 17);
    if (highlight != nullptr) {
      DvdColourToRgb(palette[(highlight->colours >> (16 + 4 * code)) & 0xF], lit[code]);
      lit[code][3] = static_cast<BYTE>(((highlight->colours >> (4 * code)) & 0xF) * 17);
    }
  }
  for (int y = 0; y < height; ++y) {
    // Nearest-neighbour scaling: with 576 source rows drawn to 1152, row 101 reads source row 50.
    // The product is widened to long long so it cannot overflow int.
    const int sy = static_cast<int>(static_cast<long long>(y) * sourceHeight / height);
    if (sy < y_ || sy >= y_ + height_) continue;
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * sourceWidth / width);
      if (sx < x_ || sx >= x_ + width_) continue;
      const BYTE code = codes_[static_cast<size_t>(sy - y_) * static_cast<size_t>(width_) + static_cast<size_t>(sx - x_)];
      const bool inside = highlight != nullptr && sx >= highlight->rect.left && sx <= highlight->rect.right &&
                          sy >= highlight->rect.top && sy <= highlight->rect.bottom;
      const BYTE* c = inside ? lit[code] : plain[code];
      std::memcpy(rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4, c, 4);
    }
  }
}
