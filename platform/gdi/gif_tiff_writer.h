// Private to platform/gdi: the GIF and TIFF writers gdk-pixbuf lacks (GIF at all, TIFF with
// several pages). Pixels come as straight 0xAARRGGBB rows, top-down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdi_detail {

struct Page {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // straight alpha
};

// GIF89a with a 6x7x6 colour cube (and one transparent entry when any pixel is under half alpha).
bool EncodeGif(const Page& page, std::vector<uint8_t>* out);
// Uncompressed RGB (RGBA when `alpha`) TIFF, one IFD per page.
bool EncodeTiff(const std::vector<Page>& pages, bool alpha, std::vector<uint8_t>* out);

}  // namespace gdi_detail
