// DvdSubpicture: one DVD sub-picture unit, put together from the PES payloads of its stream,
// decoded by libavcodec's dvdsub into its 2-bit pixel codes, and drawn with the disc's colour
// table: the unit's own colours and contrasts, and inside a menu button's rectangle the button's
// highlight colours from the navigation pack. No libavcodec type crosses this header.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/types.h"

struct DvdHighlight {
  RECT rect{};           // in the source picture's pixels, edges included
  uint32_t colours = 0;  // per pixel code i: colour number at bit 16 + 4i, contrast at bit 4i
};

// 0x00YYCrCb as the disc's colour table holds it, to R, G, B bytes.
void DvdColourToRgb(uint32_t ycrcb, BYTE* rgb);

class DvdSubpicture {
 public:
  DvdSubpicture();
  ~DvdSubpicture();
  DvdSubpicture(const DvdSubpicture&) = delete;
  DvdSubpicture& operator=(const DvdSubpicture&) = delete;

  // One PES payload of the stream (after its substream byte). True when it completed a unit
  // that decoded; a unit that does not decode leaves the last one shown.
  bool Push(const BYTE* data, size_t size);
  // Forgets the unit and any part of the next.
  void Clear();
  bool HasPicture() const { return !codes_.empty(); }
  // The unit's place on the source picture.
  RECT Area() const { return RECT{x_, y_, x_ + width_, y_ + height_}; }

  // Draws the unit into `rgba` (R, G, B, A bytes, top-down, width x height), which stands for a
  // source picture of sourceWidth x sourceHeight; pixels outside the unit become transparent.
  void Draw(const std::vector<uint32_t>& palette, const DvdHighlight* highlight, int sourceWidth, int sourceHeight,
            int width, int height, BYTE* rgba) const;

 private:
  bool Decode(std::vector<BYTE> unit);

  struct Codec;
  std::unique_ptr<Codec> codec_;
  std::vector<BYTE> pending_;
  size_t expected_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  std::vector<BYTE> codes_;  // width_ x height_ pixel codes 0..3
  uint16_t colour_ = 0;      // the unit's colour numbers, code i at bit 4i
  uint16_t contrast_ = 0;    // its contrasts, code i at bit 4i
};

CORVEXA_EXPORT_END
