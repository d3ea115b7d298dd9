// The Image Mixer between a picture source and a capturing renderer: appended OSD items are laid
// over the frame, their key colour left out, placed by the design size, shown and hidden, taken
// away; RGB and YUV frames get the item's colours (pure red is Y 82, U 90, V 240 in BT.601).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "interfaces/osd_item_record.h"
#include "outside/makerfilters/tests/maker_test_support.h"
#include "outside/makerfilters/tests/packed_source.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/gdi/gdi.h"

namespace {

using namespace maker_testing;

// Sends one 320 x 240 frame from source through mixer to renderer and reads the pixels that come
// out. A test hands Run a callback that works the mixer's OSD interface; Run calls it once the
// pins are connected and before the graph starts, so what it sets applies to the single frame.
// Append gives the callbacks a picture that is half key colour and half red: a red pixel shows
// that the item was drawn, an unchanged one under the other half that the key was left out. Each
// Run builds a new graph and mixer, so the first item's index is 0 again.
constexpr int kWidth = 320, kHeight = 240;

// A 40 x 20 picture: the left half the key colour RGB(16, 16, 16), the right half pure red.
HBITMAP ItemPicture() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 40;
  // A negative height stores the top row first, so y in the loop below counts down from the
  // picture's top.
  info.bmiHeader.biHeight = -20;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // A row is 40 x 4 = 160 bytes and needs no padding, so y * 40 + x reaches each pixel directly.
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) pixels[y * 40 + x] = x < 20 ? 0x101010u : 0xFF0000u;
  return bitmap;
}

class ImageMixer : public MakerFilterTest {
 protected:
  // One frame through the mixer after `setup`; the frame as the renderer got it.
  std::vector<BYTE> Run(const GUID& subtype, std::vector<BYTE> frame, const std::function<void(IImageMixer*)>& setup) {
    auto graph = MakeObject<CFilterGraph>();
    ComPtr<PackedSource> source(new PackedSource(subtype, std::move(frame), kWidth, kHeight));
    ComPtr<IBaseFilter> mixer = Create(CLSID_CorvexaImageMixer);
    auto renderer = MakeObject<CapturingRenderer>();
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(mixer.Get(), u"Corvexa Image Mixer");
    graph->AddFilter(renderer.Get(), u"Renderer");
    EXPECT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(mixer.Get(), PINDIR_INPUT), nullptr), S_OK);
    EXPECT_EQ(graph->ConnectDirect(Pin(mixer.Get(), PINDIR_OUTPUT), PinAt(renderer.Get(), 0), nullptr), S_OK);
    ComPtr<IImageMixer> osd;
    EXPECT_EQ(mixer->QueryInterface(IID_PPV_ARGS(&osd)), S_OK);
    // Nothing runs yet, so the callback can still see the mixer before its first frame. Without
    // the interface the setup is skipped; the check above has already recorded the failure.
    if (osd) setup(osd.Get());
    RunToCompletion(graph.Get());
    EXPECT_EQ(renderer->samples.size(), 1u);
    // An empty vector means that no frame arrived, so callers must check the size before they
    // index pixels.
    return renderer->samples.empty() ? std::vector<BYTE>{} : renderer->samples[0].bytes;
  }

  // Appends the test picture at `place`; the item's index.
  static int32_t Append(IImageMixer* osd, RECT place) {
    HBITMAP picture = ItemPicture();
    OsdItemRecord record;
    record.bitmap = picture;
    record.left = place.left;
    record.top = place.top;
    record.right = place.right;
    record.bottom = place.bottom;
    // All three channels are 16, so the key reads the same in RGB and BGR order.
    record.colourKey = 0x101010;
    record.reserved1 = 1;
    record.value = 1;
    // Stays -1 if the mixer writes no index, so a test for index 0 cannot pass by accident.
    int32_t index = -1;
    EXPECT_EQ(osd->OsdOperation6(reinterpret_cast<LONG_PTR>(&record), reinterpret_cast<LONG_PTR>(&index)), S_OK);
    DeleteObject(picture);  // the mixer keeps its own copy
    return index;
  }

  static std::vector<BYTE> GreyRgb32() { return std::vector<BYTE>(kWidth * kHeight * 4, 0x80); }
  // The RGB32 pixel at (x, y) of a bottom-up frame, as 0xRRGGBB.
  static uint32_t Rgb32At(const std::vector<BYTE>& frame, int x, int y) {
    // The bottom row comes first in memory and a pixel's bytes run blue, green, red. For (125, 60)
    // that is memory row 179, byte (179 * 320 + 125) * 4 = 229620.
    const BYTE* p = frame.data() + ((kHeight - 1 - y) * kWidth + x) * 4;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  }
};

TEST_F(ImageMixer, ItemsAreLaidOverTheFrameWithoutTheirKeyColour) {
  struct Case {
    const char* name;
    int designWidth, designHeight;  // 0: the frame's own
    bool shown;
    bool cleared;
    POINT red;    // (-1, -1): no red anywhere
    POINT keyed;  // a pixel of the item's key half: the frame shows through
  };
  // Unscaled, the item covers x 100 to 139 and y 50 to 69, red from x 120. A 640 x 480 design
  // halves everything on this frame: x 50 to 69, y 25 to 34, red from x 60. That is why the probes
  // move to (65, 30) and (55, 30).
  static constexpr Case kCases[] = {
      {"frame's own size", 0, 0, true, false, {125, 60}, {105, 60}},
      {"design twice the frame", 640, 480, true, false, {65, 30}, {55, 30}},
      {"hidden", 0, 0, false, false, {-1, -1}, {105, 60}},
      {"cleared", 0, 0, true, true, {-1, -1}, {105, 60}},
  };
  for (const Case& c : kCases) {
    int32_t count = -1;
    const std::vector<BYTE> out = Run(MEDIASUBTYPE_RGB32, GreyRgb32(), [&](IImageMixer* osd) {
      if (c.designWidth > 0) {
        EXPECT_EQ(osd->OsdOperation11(c.designWidth, c.designHeight), S_OK);
      }
      const int32_t index = Append(osd, RECT{100, 50, 140, 70});
      EXPECT_EQ(index, 0) << c.name;
      if (!c.shown) {
        EXPECT_EQ(osd->OsdOperation9(index, 0), S_OK);
      }
      if (c.cleared) {
        EXPECT_EQ(osd->OsdOperation13(index), S_OK);
      }
      // Asked last, after hiding or removing: a hidden item still counts as 1, a removed one
      // brings the count to 0.
      osd->OsdOperation3(reinterpret_cast<LONG_PTR>(&count));
    });
    // Must stop the test here on a short or empty frame, as the loop below indexes every pixel.
    ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight * 4)) << c.name;
    EXPECT_EQ(count, c.cleared ? 0 : 1) << c.name;
    int red = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) red += Rgb32At(out, x, y) == 0xFF0000u;
    if (c.red.x < 0) {
      EXPECT_EQ(red, 0) << c.name;
    } else {
      EXPECT_EQ(Rgb32At(out, c.red.x, c.red.y), 0xFF0000u) << c.name;
      // The doubled design halves both sides, so 20 x 20 red pixels become 10 x 10 = 100. The
      // exact count also catches red spilling past the item's edge.
      const int scale = c.designWidth > 0 ? 2 : 1;
      EXPECT_EQ(red, 20 * 20 / (scale * scale)) << c.name << ": the red half, no more";
    }
    EXPECT_EQ(Rgb32At(out, c.keyed.x, c.keyed.y), 0x808080u) << c.name;
    EXPECT_EQ(Rgb32At(out, 0, 0), 0x808080u) << c.name;
  }
}

TEST_F(ImageMixer, YuvFramesGetTheItemsColours) {
  struct Case {
    GUID subtype;
    size_t size;
  };
  // Packed formats take 2 bytes a pixel, 153600 in all; the planar ones 1.5, which gives 115200.
  const Case cases[] = {{MEDIASUBTYPE_YUY2, kWidth * kHeight * 2}, {MEDIASUBTYPE_UYVY, kWidth * kHeight * 2},
                        {MEDIASUBTYPE_I420, kWidth * kHeight * 3 / 2}, {MEDIASUBTYPE_YV12, kWidth * kHeight * 3 / 2}};
  for (const Case& c : cases) {
    const std::vector<BYTE> out =
        Run(c.subtype, std::vector<BYTE>(c.size, 0x80), [](IImageMixer* osd) { Append(osd, RECT{100, 50, 140, 70}); });
    ASSERT_EQ(out.size(), c.size);
    // Even, because neighbouring pixels share one U and V: a packed pair starts at an even x, and
    // a planar chroma sample covers 2 x 2 pixels.
    const int x = 126, y = 60;  // inside the red half; x and y even
    BYTE Y = 0, U = 0, V = 0, keyedY = 0;
    if (c.subtype == MEDIASUBTYPE_YUY2 || c.subtype == MEDIASUBTYPE_UYVY) {
      const bool yuy2 = c.subtype == MEDIASUBTYPE_YUY2;
      // YUY2 stores Y U Y V and UYVY stores U Y V Y. The pair starts at (60 * 320 + 126) * 2 =
      // 38652; rows run from the top here, so y is not flipped as in Rgb32At.
      const BYTE* pair = out.data() + (y * kWidth + x) * 2;
      Y = pair[yuy2 ? 0 : 1];
      U = pair[yuy2 ? 1 : 0];
      V = pair[yuy2 ? 3 : 2];
      keyedY = out[(y * kWidth + 106) * 2 + (yuy2 ? 0 : 1)];
    } else {
      const size_t chroma = static_cast<size_t>(kWidth / 2) * (kHeight / 2);
      const BYTE* first = out.data() + kWidth * kHeight;
      // I420 puts the U plane first, YV12 the V plane. Each is 160 x 120 = 19200 bytes, and the
      // probe reads sample 30 * 160 + 63 = 4863 of both.
      const BYTE* u = c.subtype == MEDIASUBTYPE_I420 ? first : first + chroma;
      const BYTE* v = c.subtype == MEDIASUBTYPE_I420 ? first + chroma : first;
      Y = out[y * kWidth + x];
      U = u[(y / 2) * (kWidth / 2) + x / 2];
      V = v[(y / 2) * (kWidth / 2) + x / 2];
      keyedY = out[y * kWidth + 106];
    }
    EXPECT_EQ(Y, 82);
    EXPECT_EQ(U, 90);
    EXPECT_EQ(V, 240);
    EXPECT_EQ(keyedY, 0x80) << "the key half leaves the frame alone";
  }
}

// The checks all sit in the callback, before the graph runs; the returned frame is not looked at.
TEST_F(ImageMixer, DesignSizeAndPlaceAreAnswered) {
  Run(MEDIASUBTYPE_RGB32, GreyRgb32(), [](IImageMixer* osd) {
    int32_t width = 0, height = 0;
    EXPECT_EQ(osd->OsdOperation12(reinterpret_cast<LONG_PTR>(&width), reinterpret_cast<LONG_PTR>(&height)), E_FAIL)
        << "no frame and no size yet";
    EXPECT_EQ(width, 0);
    osd->OsdOperation11(1920, 1080);
    EXPECT_EQ(osd->OsdOperation12(reinterpret_cast<LONG_PTR>(&width), reinterpret_cast<LONG_PTR>(&height)), S_OK);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // The place is kept in design coordinates: 450 comes back as given, though it lies beyond the
    // 320 pixel frame.
    const int32_t index = Append(osd, RECT{150, 150, 450, 300});
    RECT place{};
    EXPECT_EQ(osd->OsdOperation4(index, reinterpret_cast<LONG_PTR>(&place)), S_OK);
    EXPECT_EQ(place.right, 450);
    RECT moved{10, 10, 50, 30};
    // The index comes by address, as the devices pass it.
    EXPECT_EQ(osd->OsdOperation8(reinterpret_cast<LONG_PTR>(&index), 0, reinterpret_cast<LONG_PTR>(&moved)), S_OK);
    EXPECT_EQ(osd->OsdOperation4(index, reinterpret_cast<LONG_PTR>(&place)), S_OK);
    EXPECT_EQ(place.left, 10);
    // Only one item was appended, so 99 names none and is refused.
    EXPECT_EQ(osd->OsdOperation13(99), E_INVALIDARG);
    EXPECT_EQ(osd->OsdOperation6(0, 0), E_POINTER);
  });
}

}  // namespace
