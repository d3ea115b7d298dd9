/*
 * Keeps a set of overlay pictures and paints the shown ones onto video frames in memory. A GDI
 * bitmap is read once into ARGB pixels, with those of the key colour set to zero. Layout scales
 * the picture to the frame and stores horizontal runs of opaque colours in the frame's colour
 * form; Blend copies these runs and calls Layout again only when the frame's size or format
 * differs or an edit has reset frameWidth to 0. Items and sizes are shared under one lock, which
 * Layout does not take itself: Blend already holds it.
 */
#include "outside/makerfilters/osd_mixer.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/core/uuids.h"
#include "platform/gdi/gdi.h"

namespace {

bool IsRgb(const GUID& subtype) { return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB24; }

// BT.601 studio range.
uint32_t ToYuv(uint32_t argb) {
  const int r = static_cast<int>((argb >> 16) & 0xFF), g = static_cast<int>((argb >> 8) & 0xFF),
            b = static_cast<int>(argb & 0xFF);
  // Weights are scaled by 256, and the added 128 rounds. White gives (220 * 255 + 128) >> 8 = 219,
  // plus 16 = 235; black gives 16.
  const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  // The weights of U and of V each add up to zero, so any grey gives 128 for both.
  const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
  // Y goes in the low byte, then U, then V; Blend takes them apart in this order.
  return static_cast<uint32_t>(y) | static_cast<uint32_t>(u) << 8 | static_cast<uint32_t>(v) << 16;
}

}  // namespace

// Writes to item only once every step has succeeded. It runs before the callers take the lock, so
// the GDI work does not hold up Blend.
bool OsdMixer::ReadPicture(void* bitmap, DWORD key, Item* item) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(static_cast<HBITMAP>(bitmap), sizeof info, &info) == 0) return false;
  if (info.bmWidth <= 0 || info.bmHeight <= 0) return false;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = info.bmWidth;
  header.bmiHeader.biHeight = -info.bmHeight;  // rows top-down
  header.bmiHeader.biPlanes = 1;
  // At 32 bits a row needs no padding, so width times height elements hold the picture exactly.
  header.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, static_cast<UINT>(info.bmHeight), pixels.data(),
                             &header, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (rows != info.bmHeight) return false;
  // The key is a COLORREF (0x00BBGGRR); pixels are 0xAARRGGBB.
  const uint32_t keyRgb = (key & 0xFF) << 16 | (key & 0xFF00) | ((key >> 16) & 0xFF);
  // The top byte is left out of the comparison. Kept pixels get alpha 0xFF, so opaque black is
  // 0xFF000000 and cannot be confused with the transparent 0. A pure red key, 0x0000FF, has become
  // 0xFF0000 by now.
  for (uint32_t& p : pixels) p = (p & 0xFFFFFF) == keyRgb ? 0 : (p | 0xFF000000u);
  item->width = info.bmWidth;
  item->height = info.bmHeight;
  item->pixels = std::move(pixels);
  item->runs.clear();
  // Blend turns away frames of width 0, so this value cannot match one and forces a new layout.
  item->frameWidth = 0;
  return true;
}

bool OsdMixer::Append(const OsdItemRecord& record, int32_t* index) {
  Item item;
  if (!ReadPicture(record.bitmap, record.colourKey, &item)) return false;
  item.place = RECT{record.left, record.top, record.right, record.bottom};
  std::lock_guard<std::mutex> guard(lock_);
  // Neither Clear nor ClearAll turns the counter back, so an old index does not come to mean a
  // newer item.
  const int32_t at = next_++;
  items_[at] = std::move(item);
  if (index != nullptr) *index = at;
  return true;
}

// A null bitmap keeps the old picture and a null place keeps the old rectangle. A bitmap that
// cannot be read leaves the item untouched.
bool OsdMixer::Update(int32_t index, void* bitmap, const RECT* place) {
  Item fresh;
  const bool newPicture = bitmap != nullptr;
  // This call carries no key of its own, so 0x101010 is the transparent colour of an updated
  // picture, whatever key the item was appended with.
  if (newPicture && !ReadPicture(bitmap, 0x101010, &fresh)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = items_.find(index);
  if (found == items_.end()) return false;
  Item& item = found->second;
  if (newPicture) {
    item.width = fresh.width;
    item.height = fresh.height;
    item.pixels = std::move(fresh.pixels);
  }
  if (place != nullptr) item.place = *place;
  item.runs.clear();
  item.frameWidth = 0;  // laid out again at the next frame
  return true;
}

bool OsdMixer::Show(int32_t index, bool shown) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = items_.find(index);
  if (found == items_.end()) return false;
  // The layout is kept, so hiding and showing an item again costs no new scaling.
  found->second.shown = shown;
  return true;
}

bool OsdMixer::Clear(int32_t index) {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.erase(index) != 0;
}

void OsdMixer::ClearAll() {
  std::lock_guard<std::mutex> guard(lock_);
  items_.clear();
}

int32_t OsdMixer::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int32_t>(items_.size());
}

bool OsdMixer::GetPlace(int32_t index, RECT* place) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = items_.find(index);
  if (found == items_.end() || place == nullptr) return false;
  *place = found->second.place;
  return true;
}

void OsdMixer::SetDesignSize(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> guard(lock_);
  // Zero or less means unset, and that axis then follows the frame's own size.
  designWidth_ = width > 0 ? width : 0;
  designHeight_ = height > 0 ? height : 0;
  // The stored runs were scaled with the old design size, so every item has to be laid out again.
  for (auto& entry : items_) entry.second.frameWidth = 0;
}

bool OsdMixer::GetDesignSize(int32_t* width, int32_t* height) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Each axis falls back by itself to the last blended frame. If either is still not positive, the
  // outputs are left alone.
  const int32_t w = designWidth_ > 0 ? designWidth_ : frameWidth_;
  const int32_t h = designHeight_ > 0 ? designHeight_ : frameHeight_;
  if (w <= 0 || h <= 0) return false;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

void OsdMixer::Layout(Item& item, const VideoPicture& picture) const {
  item.runs.clear();
  item.colours.clear();
  item.subtype = picture.subtype;
  item.frameWidth = picture.width;
  item.frameHeight = picture.height;
  const int64_t dw = designWidth_ > 0 ? designWidth_ : picture.width;
  const int64_t dh = designHeight_ > 0 ? designHeight_ : picture.height;
  // Places are in design units: with a design width of 720 and a frame 1440 wide, a left edge of
  // 100 lands at 200.
  const int64_t x0 = item.place.left * picture.width / dw, x1 = item.place.right * picture.width / dw;
  const int64_t y0 = item.place.top * picture.height / dh, y1 = item.place.bottom * picture.height / dh;
  // This also keeps the divisors below above zero. The frame size is already noted, so an empty
  // place is not laid out again on each frame.
  if (x1 <= x0 || y1 <= y0 || item.width <= 0 || item.height <= 0) return;
  const bool rgb = IsRgb(picture.subtype);
  // Only the loop is clipped; y0 and y1 keep their full extent so the scale holds. With y0 = -10,
  // y1 = 90 and a picture 50 high, frame row 0 reads picture row 10 * 50 / 100 = 5.
  for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, picture.height); ++y) {
    const int64_t sy = (y - y0) * item.height / (y1 - y0);
    const uint32_t* row = item.pixels.data() + sy * item.width;
    // A negative x0 means that no run is open.
    Run run{static_cast<int32_t>(y), -1, -1, 0};
    for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, picture.width); ++x) {
      const uint32_t p = row[(x - x0) * item.width / (x1 - x0)];
      if (p == 0) {
        if (run.x0 >= 0) item.runs.push_back(run);
        run.x0 = -1;
        continue;
      }
      if (run.x0 < 0) {
        run.x0 = static_cast<int32_t>(x);
        // An index rather than a pointer, because colours may move as it grows.
        run.first = item.colours.size();
      }
      // The end is exclusive. Opaque pixels at 10, 11 and 13 give the runs 10 to 12 and 13 to 14,
      // whose colours start at 0 and 2.
      run.x1 = static_cast<int32_t>(x + 1);
      item.colours.push_back(rgb ? p : ToYuv(p));
    }
    // A run that reaches the right edge has met no transparent pixel to close it.
    if (run.x0 >= 0) item.runs.push_back(run);
  }
}

// The offsets come from picture alone, so data must hold a whole frame of that size and format. A
// subtype without a branch below is left unpainted.
void OsdMixer::Blend(const VideoPicture& picture, BYTE* data) {
  if (data == nullptr || picture.width <= 0 || picture.height <= 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Remembered for GetDesignSize, which uses it where no design size is set.
  frameWidth_ = picture.width;
  frameHeight_ = picture.height;
  const GUID& subtype = picture.subtype;
  const size_t w = static_cast<size_t>(picture.width), h = static_cast<size_t>(picture.height);
  for (auto& entry : items_) {
    Item& item = entry.second;
    if (!item.shown) continue;
    if (item.frameWidth != picture.width || item.frameHeight != picture.height || item.subtype != subtype)
      Layout(item, picture);
    for (const Run& run : item.runs) {
      const uint32_t* colours = item.colours.data() + run.first;
      const size_t count = static_cast<size_t>(run.x1 - run.x0);
      const size_t y = static_cast<size_t>(run.y);
      const size_t x0 = static_cast<size_t>(run.x0);
      if (subtype == MEDIASUBTYPE_RGB32) {
        const size_t row = picture.bottomUp ? h - 1 - y : y;
        // On a little-endian machine 0xAARRGGBB lies in memory as B, G, R, A, the RGB32 order, so
        // a run can be copied whole.
        std::memcpy(data + (row * w + x0) * 4, colours, count * 4);
      } else if (subtype == MEDIASUBTYPE_RGB24) {
        // RGB24 rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of
        // 16.
        const size_t stride = (w * 3 + 3) & ~size_t{3};
        BYTE* out = data + (picture.bottomUp ? h - 1 - y : y) * stride + x0 * 3;
        for (size_t i = 0; i < count; ++i, out += 3) {
          out[0] = static_cast<BYTE>(colours[i]);
          out[1] = static_cast<BYTE>(colours[i] >> 8);
          out[2] = static_cast<BYTE>(colours[i] >> 16);
        }
      } else if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) {
        const bool yuy2 = subtype == MEDIASUBTYPE_YUY2;
        BYTE* row = data + y * w * 2;
        for (size_t i = 0; i < count; ++i) {
          const size_t x = x0 + i;
          const uint32_t c = colours[i];
          // Two pixels share four bytes. For x = 5 the pair starts at byte 8, and YUY2 luma goes
          // to byte 10. Both pixels write the shared U and V, so the right one's colour stays.
          BYTE* pair = row + (x & ~size_t{1}) * 2;
          pair[(x & 1) * 2 + (yuy2 ? 0 : 1)] = static_cast<BYTE>(c);
          pair[yuy2 ? 1 : 0] = static_cast<BYTE>(c >> 8);
          pair[yuy2 ? 3 : 2] = static_cast<BYTE>(c >> 16);
        }
      } else if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12) {
        BYTE* luma = data + y * w;
        const size_t cw = w / 2, ch = h / 2;
        BYTE* first = data + w * h;
        BYTE* second = first + cw * ch;
        // I420 stores the U plane first, YV12 the V plane.
        BYTE* u = subtype == MEDIASUBTYPE_I420 ? first : second;
        BYTE* v = subtype == MEDIASUBTYPE_I420 ? second : first;
        const size_t crow = (y / 2) * cw;
        for (size_t i = 0; i < count; ++i) {
          const size_t x = x0 + i;
          luma[x] = static_cast<BYTE>(colours[i]);
          // Halving rounds down, so the last column or row of an odd size has no chroma sample:
          // with w = 5, x = 4 gives 2, which is not below cw = 2.
          if (x / 2 < cw && y / 2 < ch) {
            u[crow + x / 2] = static_cast<BYTE>(colours[i] >> 8);
            v[crow + x / 2] = static_cast<BYTE>(colours[i] >> 16);
          }
        }
      }
    }
  }
}
