/*
 * Encodes 32-bit ARGB pages into complete GIF or TIFF files held in a byte vector; writing them to
 * disk is left to the caller. EncodeGif maps each pixel to a fixed colour cube and passes the
 * indexes to LzwWriter, which appends compressed blocks to the same vector. EncodeTiff stores
 * pages uncompressed and chains their directories by filling in offsets once they are known. Both
 * replace the vector's contents, and after a false result those contents must not be used.
 */
#include "platform/gdi/gif_tiff_writer.h"

#include <unordered_map>

namespace gdi_detail {
namespace {

// Levels of the colour cube: 6 reds, 7 greens, 6 blues (252 entries).
constexpr int kReds = 6, kGreens = 7, kBlues = 6;

// Rounds a channel to its nearest cube level: 128 with 6 levels is (128 * 5 + 127) / 255 = 3,
// which Value turns back into 153. An input of 255 gives the top level, levels - 1.
int Level(uint32_t v, int levels) { return static_cast<int>((v * (levels - 1) + 127) / 255); }
uint8_t Value(int level, int levels) { return static_cast<uint8_t>(level * 255 / (levels - 1)); }

// Variable-width LZW codes packed least significant bit first, in sub-blocks of at most 255.
class LzwWriter {
 public:
  LzwWriter(int minCodeSize, std::vector<uint8_t>* out) : min_(minCodeSize), out_(out) {}
  // Extends `prefix`, the code of the longest known run, for as long as the table has the run plus
  // the next index. Otherwise it writes the prefix, records the longer run under a new code and
  // starts again from the current index.
  void Encode(const std::vector<uint8_t>& indexes) {
    const int clear = 1 << min_, end = clear + 1;
    Reset();
    Put(clear);
    int prefix = -1;
    for (uint8_t k : indexes) {
      if (prefix < 0) {
        prefix = k;
        continue;
      }
      // An index fills 8 bits, so shifting the prefix by 8 gives each pair its own key: 97
      // followed by 98 is 24930.
      int key = (prefix << 8) | k;
      auto it = table_.find(key);
      if (it != table_.end()) {
        prefix = it->second;
        continue;
      }
      Put(prefix);
      if (next_ < 4096) {
        table_[key] = next_++;
        // Width grows once the next code no longer fits.
        if (next_ > (1 << width_) && width_ < 12) ++width_;
      } else {
        // Codes are at most 12 bits, so after 4096 of them the table starts over. The clear code
        // goes out before Reset because the decoder still reads it at the old width.
        Put(clear);
        Reset();
      }
      prefix = k;
    }
    if (prefix >= 0) {
      Put(prefix);
      // The decoder adds one more entry on this code and may widen before the end code.
      if (next_ >= (1 << width_) && width_ < 12) ++width_;
    }
    Put(end);
    Flush();
  }

 private:
  // With min_ = 8, codes 0 to 255 are the indexes, 256 is clear and 257 is end, so new codes start
  // at 258 with a width of 9 bits.
  void Reset() {
    table_.clear();
    width_ = min_ + 1;
    next_ = (1 << min_) + 2;
  }
  void Put(int code) {
    // At most 7 bits are left over from the previous call, so even a 12-bit code fits easily into
    // the 32-bit buffer.
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width_;
    while (count_ >= 8) {
      Byte(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Byte(uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) EmitBlock();
  }
  void EmitBlock() {
    // An empty block would be written as a zero length, which is the terminator and would end the
    // image data early.
    if (block_.empty()) return;
    out_->push_back(static_cast<uint8_t>(block_.size()));
    out_->insert(out_->end(), block_.begin(), block_.end());
    block_.clear();
  }
  void Flush() {
    // The last partial byte goes out with its unused high bits zero.
    if (count_ > 0) Byte(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
    EmitBlock();
    out_->push_back(0);  // block terminator
  }

  int min_;
  std::vector<uint8_t>* out_;
  std::unordered_map<int, int> table_;
  int width_ = 0, next_ = 0;
  uint32_t bits_ = 0;
  int count_ = 0;
  std::vector<uint8_t> block_;
};

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// Both formats are written little-endian: 0x12345678 comes out as 78 56 34 12.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

bool EncodeGif(const Page& page, std::vector<uint8_t>* out) {
  // GIF stores width and height in 16 bits, so larger pages are refused.
  if (page.width <= 0 || page.height <= 0 || page.width > 65535 || page.height > 65535) return false;
  const int transparent = kReds * kGreens * kBlues;  // index 252
  std::vector<uint8_t> indexes(page.pixels.size());
  bool anyTransparent = false;
  for (size_t i = 0; i < page.pixels.size(); ++i) {
    uint32_t v = page.pixels[i];
    // GIF pixels are either opaque or transparent, so alpha is cut at the middle: 127 becomes
    // transparent and 128 opaque.
    if ((v >> 24) < 128) {
      indexes[i] = static_cast<uint8_t>(transparent);
      anyTransparent = true;
      continue;
    }
    int r = Level((v >> 16) & 0xFF, kReds), g = Level((v >> 8) & 0xFF, kGreens), b = Level(v & 0xFF, kBlues);
    // Red changes slowest and blue fastest. Pure red is (5 * 7 + 0) * 6 + 0 = 210 and white is (5
    // * 7 + 6) * 6 + 5 = 251, the last cube entry. The palette loop below undoes this formula, so
    // the two must change together.
    indexes[i] = static_cast<uint8_t>((r * kGreens + g) * kBlues + b);
  }
  out->clear();
  const char header[] = "GIF89a";
  out->insert(out->end(), header, header + 6);
  Put16(out, static_cast<uint32_t>(page.width));
  Put16(out, static_cast<uint32_t>(page.height));
  out->push_back(0xF7);  // global table of 256 entries, 8-bit colour resolution
  out->push_back(0);     // background index
  out->push_back(0);     // square pixels
  for (int i = 0; i < 256; ++i) {
    if (i < transparent) {
      int r = i / (kGreens * kBlues), g = (i / kBlues) % kGreens, b = i % kBlues;
      out->push_back(Value(r, kReds));
      out->push_back(Value(g, kGreens));
      out->push_back(Value(b, kBlues));
    } else {
      // Fills entries 252 to 255, since the header promised a table of 256.
      out->insert(out->end(), {0, 0, 0});
    }
  }
  if (anyTransparent) {
    // Graphic control extension naming the transparent index.
    out->insert(out->end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, static_cast<uint8_t>(transparent), 0x00});
  }
  out->push_back(0x2C);  // image descriptor
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(page.width));
  Put16(out, static_cast<uint32_t>(page.height));
  out->push_back(0);
  out->push_back(8);  // minimum code size
  LzwWriter(8, out).Encode(indexes);
  out->push_back(0x3B);  // trailer
  return true;
}

bool EncodeTiff(const std::vector<Page>& pages, bool alpha, std::vector<uint8_t>* out) {
  if (pages.empty()) return false;
  out->clear();
  out->insert(out->end(), {'I', 'I', 42, 0});
  // Position of the header's 4-byte link to the first directory. The zero written there is a
  // placeholder until that directory's offset is known.
  size_t firstIfdAt = out->size();
  Put32(out, 0);
  const uint32_t samples = alpha ? 4 : 3;
  size_t linkAt = firstIfdAt;
  for (const Page& p : pages) {
    if (p.width <= 0 || p.height <= 0) return false;
    // Pixel data, then the bits-per-sample array, then the directory.
    uint32_t dataAt = static_cast<uint32_t>(out->size());
    for (uint32_t v : p.pixels) {
      out->push_back(static_cast<uint8_t>(v >> 16));
      out->push_back(static_cast<uint8_t>(v >> 8));
      out->push_back(static_cast<uint8_t>(v));
      if (alpha) out->push_back(static_cast<uint8_t>(v >> 24));
    }
    uint32_t dataSize = static_cast<uint32_t>(out->size()) - dataAt;
    // TIFF directories must start at an even offset. A 2 by 1 RGB page has its data at 8 to 13,
    // its bits array at 14 and its directory at 20.
    if (out->size() & 1) out->push_back(0);
    uint32_t bitsAt = static_cast<uint32_t>(out->size());
    for (uint32_t i = 0; i < samples; ++i) Put16(out, 8);
    if (out->size() & 1) out->push_back(0);
    uint32_t ifdAt = static_cast<uint32_t>(out->size());
    // Fills in the previous link, in the header for the first page and in the preceding directory
    // for later ones.
    for (int i = 0; i < 4; ++i) (*out)[linkAt + static_cast<size_t>(i)] = static_cast<uint8_t>(ifdAt >> (8 * i));
    struct Entry {
      uint16_t tag, type;
      uint32_t count, value;
    };
    // Tags must be in ascending order, so 338 may only be added at the end. Three or four 16-bit
    // sample sizes do not fit in the 4-byte value field, which is why 258 holds an offset. Rows
    // per strip equals the height, making each page a single strip.
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<uint32_t>(p.width)},
        {257, 4, 1, static_cast<uint32_t>(p.height)},
        {258, 3, samples, bitsAt},
        {259, 3, 1, 1},  // no compression
        {262, 3, 1, 2},  // RGB
        {273, 4, 1, dataAt},
        {277, 3, 1, samples},
        {278, 4, 1, static_cast<uint32_t>(p.height)},
        {279, 4, 1, dataSize},
        {284, 3, 1, 1},  // chunky
    };
    if (alpha) entries.push_back({338, 3, 1, 2});  // unassociated alpha
    Put16(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      Put16(out, e.tag);
      Put16(out, e.type);
      Put32(out, e.count);
      // A single 16-bit value sits in the first two bytes of the field, and the rest is padding.
      if (e.type == 3 && e.count == 1) {
        Put16(out, e.value);
        Put16(out, 0);
      } else {
        Put32(out, e.value);
      }
    }
    // Stays zero after the last page, which marks the end of the chain.
    linkAt = out->size();
    Put32(out, 0);  // next directory, patched by the next page
  }
  return true;
}


}  // namespace gdi_detail
