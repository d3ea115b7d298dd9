// Classic snapshots: a bitmap file header in front of the renderer's packed image, with the
// pixel offset taken from that image's header; gdk-pixbuf reads what is written.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "graph/core/graph_objects.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"

namespace {

#define STUB_METHOD(name, params, args) \
  HRESULT name params override { return E_NOTIMPL; }

// Every method but the one a test overrides answers E_NOTIMPL, its arguments unread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class StubBasicVideo : public ComObject<IBasicVideo> {
 public:
  DS_BASIC_VIDEO_METHODS(STUB_METHOD)
};
#pragma GCC diagnostic pop

// Serves a fixed packed image (header, masks or colour table, pixels) as the renderer does.
class ImageVideo final : public StubBasicVideo {
 public:
  std::vector<BYTE> image;
  HRESULT GetCurrentImage(LONG* size, LONG* dib) override {
    if (!dib) return *size = static_cast<LONG>(image.size()), S_OK;
    if (*size < static_cast<LONG>(image.size())) return E_OUTOFMEMORY;
    std::memcpy(dib, image.data(), image.size());
    return S_OK;
  }
};

class ProbeGraph final : public CGraphObject {
 public:
  void UseVideo(IBasicVideo* video) { m_pBasicVideo = video; }

 protected:
  bool IsFamilyIdentifier(REFIID) const override { return false; }
};

void Put32(std::vector<BYTE>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(std::vector<BYTE>& out, uint16_t v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}

// A 40-byte header for a 2 x 2 bottom-up picture.
std::vector<BYTE> InfoHeader(uint16_t bits, uint32_t compression, uint32_t colorsUsed) {
  std::vector<BYTE> h;
  Put32(h, 40);
  Put32(h, 2);  // width
  Put32(h, 2);  // height, bottom-up
  Put16(h, 1);
  Put16(h, bits);
  Put32(h, compression);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, colorsUsed);
  Put32(h, 0);
  return h;
}

TEST(Snapshot, PixelOffsetCountsMasksAndColourTable) {
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    uint32_t colorsUsed;
    size_t extraBytes;  // after the header, before pixels
    DWORD offset;
  };
  const Case cases[] = {
      {"32-bit plain", 32, 0, 0, 0, 54},
      {"32-bit bit fields", 32, 3, 0, 12, 66},
      {"8-bit full table", 8, 0, 0, 1024, 1078},
      {"8-bit 16 colours", 8, 0, 16, 64, 118},
      {"1-bit", 1, 0, 0, 8, 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> image = InfoHeader(c.bits, c.compression, c.colorsUsed);
    image.resize(image.size() + c.extraBytes + 16);
    EXPECT_EQ(CBaseGraph::PixelOffsetOf(image.data(), image.size()), c.offset);
  }
  // A header that claims more than the image holds is refused.
  std::vector<BYTE> shortImage = InfoHeader(8, 0, 0);
  EXPECT_EQ(CBaseGraph::PixelOffsetOf(shortImage.data(), shortImage.size()), 0u);
  Put32(shortImage, 0);
  shortImage[0] = 0xFF;
  EXPECT_EQ(CBaseGraph::PixelOffsetOf(shortImage.data(), shortImage.size()), 0u);
}

TEST(Snapshot, SavedPalettePictureOpensWithItsColours) {
  // 8-bit, two palette entries: red (index 0) and blue (index 1); rows of 4 bytes.
  std::vector<BYTE> image = InfoHeader(8, 0, 2);
  for (uint32_t bgr : {0x00FF0000u /* red as B,G,R,0 little-endian */, 0x000000FFu}) Put32(image, bgr);
  const BYTE rows[] = {0, 1, 0, 0,   // bottom row: red, blue
                       1, 0, 0, 0};  // top row: blue, red
  image.insert(image.end(), rows, rows + sizeof rows);
  auto video = MakeComObject<ImageVideo>();
  video->image = image;
  auto* graph = new ProbeGraph;
  graph->UseVideo(video.Get());

  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("graph-snapshot-" + std::to_string(::getpid()) + ".bmp");
  ASSERT_EQ(graph->SaveCurrentImageA(path.c_str()), S_OK);
  EXPECT_EQ(std::filesystem::file_size(path), image.size() + 14);

  BYTE* block = nullptr;
  ASSERT_EQ(graph->GetCurrentImage(&block), S_OK);
  EXPECT_EQ(block[0], 'B');
  EXPECT_EQ(block[1], 'M');
  EXPECT_EQ(block[10], 62);  // 14 + 40 + two colours
  EXPECT_EQ(std::memcmp(block + 14, image.data(), image.size()), 0);
  CoTaskMemFree(block);
  graph->Release();

  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
  ASSERT_NE(picture, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(picture), 2);
  EXPECT_EQ(gdk_pixbuf_get_height(picture), 2);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  int stride = gdk_pixbuf_get_rowstride(picture);
  int channels = gdk_pixbuf_get_n_channels(picture);
  auto rgb = [&](int x, int y) {
    const guchar* p = pixels + y * stride + x * channels;
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(rgb(0, 0), 0x0000FF);  // top left: blue
  EXPECT_EQ(rgb(1, 0), 0xFF0000);
  EXPECT_EQ(rgb(0, 1), 0xFF0000);  // bottom left: red
  EXPECT_EQ(rgb(1, 1), 0x0000FF);
  g_object_unref(picture);
  std::filesystem::remove(path);
}

TEST(Snapshot, WithoutBasicVideoThereIsNoSnapshot) {
  auto* graph = new ProbeGraph;
  BYTE* block = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(graph->GetCurrentImage(&block), E_POINTER);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(graph->SaveCurrentImage(u"/nonexistent/x.bmp"), E_POINTER);
  graph->Release();
}

}  // namespace
