// The analog object on a video4linux card given by its node, over the fake kernel: the picture the
// card streams reaches the Snapshot filter (saved and read back as PNG by gdk-pixbuf, its size and
// colours), from the tuner, composite and S-Video; tuning reaches the tuner's frequency, FM the
// radio node's; colour changes land on the driver's controls mapped onto each control's range.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"
#include "platform/analog/cv4l2capture.h"
#include "platform/analog/cv4l2controls.h"
#include "platform/analog/tests/fake_v4l2.h"
#include "platform/win32/utf.h"

namespace {

struct Yuv {
  BYTE y, u, v;
};
// BT.601 studio range: pure red and pure blue.
constexpr Yuv kRed{81, 90, 240}, kBlue{41, 240, 110};

// Red on the left half, blue on the right, in the format the driver was set to.
void DrawHalves(uint32_t, const v4l2_pix_format& format, std::vector<BYTE>& buffer) {
  const bool uyvy = format.pixelformat == V4L2_PIX_FMT_UYVY;
  for (uint32_t row = 0; row < format.height; ++row) {
    BYTE* line = buffer.data() + static_cast<size_t>(row) * format.bytesperline;
    for (uint32_t x = 0; x < format.width; x += 2) {
      const Yuv& c = x < format.width / 2 ? kRed : kBlue;
      BYTE* p = line + x * 2;
      if (uyvy) {
        p[0] = c.u, p[1] = c.y, p[2] = c.v, p[3] = c.y;
      } else {
        p[0] = c.y, p[1] = c.u, p[2] = c.y, p[3] = c.v;
      }
    }
  }
}

class AnalogV4l2 : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
    kernel_.drawVideo = DrawHalves;
    InstallV4l2Kernel(&kernel_);
    capture_ = CreateV4l2CaptureFilter(kNode);
    controls_ = CreateV4l2CardFilters(kNode, kRadioNode);
    ASSERT_NE(capture_.Get(), nullptr);
    ASSERT_NE(controls_.crossbar.Get(), nullptr);
    object_ = MakeAnalogObject();
    ASSERT_EQ(object_->InitializeEx2(capture_.Get(), controls_.crossbar.Get(), controls_.tvAudio.Get(),
                                     controls_.tvTuner.Get(), "WinTV", kNode),
              S_OK);
  }
  void TearDown() override {
    if (object_) {
      object_->Stop();
      object_->CloseVideo();
      object_->UnInitialize();
    }
    object_ = nullptr;
    capture_ = nullptr;
    controls_ = {};
    InstallV4l2Kernel(nullptr);
  }

  // The Snapshot filter's picture as PNG, read back; null when none came within 10 s.
  GdkPixbuf* SnapshotAsPng() {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string stem = "v4l2-still-" + std::to_string(::getpid());
    const auto bmp = folder / (stem + ".bmp"), png = folder / (stem + ".png");
    HRESULT hr = E_FAIL;
    for (int i = 0; i < 500 && FAILED(hr); ++i) {
      hr = object_->SaveSnapshotW(Utf8ToUtf16(bmp.string()).c_str());
      if (FAILED(hr)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (FAILED(hr)) return nullptr;
    GdkPixbuf* still = gdk_pixbuf_new_from_file(bmp.c_str(), nullptr);
    if (!still) return nullptr;
    const bool saved = gdk_pixbuf_save(still, png.c_str(), "png", nullptr, nullptr);
    g_object_unref(still);
    GdkPixbuf* out = saved ? gdk_pixbuf_new_from_file(png.c_str(), nullptr) : nullptr;
    std::filesystem::remove(bmp);
    std::filesystem::remove(png);
    return out;
  }

  static constexpr const char* kNode = "/dev/video0";
  static constexpr const char* kRadioNode = "/dev/radio0";
  FakeV4l2 kernel_;
  ComPtr<IBaseFilter> capture_;
  V4l2CardFilters controls_;
  ComPtr<CATVCtrl> object_;
};

// The pixel at (x, y) against an RGB colour, each channel within `slack`.
void ExpectColour(GdkPixbuf* picture, int x, int y, int r, int g, int b, int slack) {
  const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                    x * gdk_pixbuf_get_n_channels(picture);
  SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y << " = " << int(p[0]) << "," << int(p[1]) << ","
                                    << int(p[2]));
  EXPECT_LE(std::abs(p[0] - r), slack);
  EXPECT_LE(std::abs(p[1] - g), slack);
  EXPECT_LE(std::abs(p[2] - b), slack);
}

TEST_F(AnalogV4l2, TheCardsPictureReachesTheSnapshotFromEachInput) {
  const struct {
    const char* name;
    LONG source;
    std::string route;
    LONG standard;
    v4l2_std_id v4l2Standard;
    int height;
    bool uyvyOnly;
  } cases[] = {
      {"tuner, NTSC", kInputSourceTuner, "S_INPUT 0", AnalogVideo_NTSC_M, V4L2_STD_NTSC_M, 480, false},
      {"composite, NTSC", 2, "S_INPUT 1", AnalogVideo_NTSC_M, V4L2_STD_NTSC_M, 480, false},
      {"S-Video, PAL", 3, "S_INPUT 2", AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1, 576, false},
      {"composite, a card that gives UYVY only", 2, "S_INPUT 1", AnalogVideo_NTSC_M, V4L2_STD_NTSC_M, 480, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kernel_.ClearCalls();
    kernel_.pixelformats = {V4L2_PIX_FMT_UYVY};
    if (!c.uyvyOnly) kernel_.pixelformats.insert(kernel_.pixelformats.begin(), V4L2_PIX_FMT_YUYV);
    ASSERT_EQ(object_->SetDecoderTVFormat(c.standard), S_OK);
    EXPECT_EQ(kernel_.standard, c.v4l2Standard);
    ASSERT_EQ(object_->SetInputSource(c.source, 1), S_OK);
    const auto routed = kernel_.Calls();
    EXPECT_NE(std::find(routed.begin(), routed.end(), c.route), routed.end());
    ASSERT_EQ(object_->PreviewMode(c.source, 1, c.height == 480 ? 1 : 0, 0), S_OK);
    ASSERT_EQ(object_->Run(), S_OK);
    GdkPixbuf* picture = SnapshotAsPng();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(picture), 720);
    EXPECT_EQ(gdk_pixbuf_get_height(picture), c.height);
    ExpectColour(picture, 180, c.height / 2, 255, 0, 0, 40);
    ExpectColour(picture, 540, c.height / 2, 0, 0, 255, 40);
    g_object_unref(picture);
    EXPECT_EQ(kernel_.format.width, 720u);
    EXPECT_EQ(kernel_.format.height, static_cast<uint32_t>(c.height));
    // The driver streams what it can; the card swaps UYVY back into the YUY2 asked for.
    EXPECT_FALSE(object_->m_bUYVYCapture);
    EXPECT_EQ(kernel_.format.pixelformat, c.uyvyOnly ? V4L2_PIX_FMT_UYVY : V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(object_->Stop(), S_OK);
    EXPECT_EQ(object_->CloseVideo(), S_OK);
  }
}

TEST_F(AnalogV4l2, TuningReachesTheTunersFrequency) {
  ASSERT_EQ(object_->SetInputSource(kInputSourceTuner, 1), S_OK);
  ASSERT_EQ(object_->PreviewMode(kInputSourceTuner, 1, 1, 0), S_OK);
  ASSERT_EQ(object_->Run(), S_OK);
  // Channel 3 of the cable plan: 61.25 MHz, in 62.5 kHz units.
  ASSERT_EQ(object_->SetTunerChannel(3), S_OK);
  EXPECT_EQ(kernel_.frequency, 980u);
  LONG kHz = 0;
  ASSERT_EQ(object_->SetTunerFrequency(77250), S_OK);
  EXPECT_EQ(kernel_.frequency, 1236u);
  EXPECT_EQ(object_->GetFrequency(&kHz), S_OK);
  EXPECT_EQ(kHz, 77250);
  // Still streaming after the retunes.
  GdkPixbuf* picture = SnapshotAsPng();
  ASSERT_NE(picture, nullptr);
  g_object_unref(picture);
  // FM goes to the card's radio node, in its 62.5 Hz units; the TV frequency stays.
  ASSERT_EQ(object_->SetInputSource(kInputSourceFmRadio, 1), S_OK);
  ASSERT_EQ(object_->SetTunerFrequency(98100), S_OK);
  EXPECT_EQ(kernel_.radioFrequency, 98100u * 16);
  EXPECT_EQ(kernel_.frequency, 1236u);
  EXPECT_EQ(object_->SetTunerFrequency(120000), E_INVALIDARG);  // above the FM band
  EXPECT_EQ(kernel_.radioFrequency, 98100u * 16);
}

TEST_F(AnalogV4l2, ColourChangesLandOnTheDriversControls) {
  ASSERT_EQ(object_->PreviewMode(kInputSourceTuner, 1, 1, 0), S_OK);
  ASSERT_EQ(object_->Run(), S_OK);
  ILiveControl3* live = object_.Get();
  // Our value → the driver's: ends on ends, default on default, on the driver's step.
  const struct {
    const char* name;
    LONG property, value;
    uint32_t control;
    int32_t device;
  } cases[] = {
      {"brightness minimum", VideoProcAmp_Brightness, 0, V4L2_CID_BRIGHTNESS, 0},
      {"brightness maximum", VideoProcAmp_Brightness, 255, V4L2_CID_BRIGHTNESS, 255},
      {"contrast", VideoProcAmp_Contrast, 200, V4L2_CID_CONTRAST, 200},
      {"hue minimum", VideoProcAmp_Hue, -180, V4L2_CID_HUE, -128},
      {"hue maximum", VideoProcAmp_Hue, 180, V4L2_CID_HUE, 128},
      {"hue 90", VideoProcAmp_Hue, 90, V4L2_CID_HUE, 64},
      {"saturation default", VideoProcAmp_Saturation, 128, V4L2_CID_SATURATION, 32768},
      {"saturation maximum", VideoProcAmp_Saturation, 255, V4L2_CID_SATURATION, 65535 - 255},
      {"saturation 64", VideoProcAmp_Saturation, 64, V4L2_CID_SATURATION, 16384},
      {"gain maximum", VideoProcAmp_Gain, 255, V4L2_CID_GAIN, 255},
      {"gain minimum", VideoProcAmp_Gain, 0, V4L2_CID_GAIN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LONG minimum = 0, maximum = 0, step = 0, defaultValue = 0, flags = 0, value = 0;
    ASSERT_EQ(live->GetColorControlRange(c.property, &minimum, &maximum, &step, &defaultValue, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
    ASSERT_EQ(live->SetColorControlValues(c.property, c.value, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(kernel_.ControlValue(c.control), c.device);
    ASSERT_EQ(live->GetColorControlValues(c.property, &value, &flags), S_OK);
    EXPECT_EQ(value, c.value);
    // One past either end, or automatic, is refused and leaves the driver's value alone.
    EXPECT_EQ(live->SetColorControlValues(c.property, maximum + 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(live->SetColorControlValues(c.property, minimum - 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(live->SetColorControlValues(c.property, c.value, VideoProcAmp_Flags_Auto), E_INVALIDARG);
    EXPECT_EQ(kernel_.ControlValue(c.control), c.device);
  }
  // A control the driver has disabled, and one no card maps, are not offered.
  LONG minimum, maximum, step, defaultValue, flags, value;
  EXPECT_EQ(live->GetColorControlRange(VideoProcAmp_Sharpness, &minimum, &maximum, &step, &defaultValue, &flags),
            E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(live->SetColorControlValues(VideoProcAmp_Sharpness, 8, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(live->GetColorControlValues(VideoProcAmp_Gamma, &value, &flags), E_PROP_ID_UNSUPPORTED);
  // A value changed behind our back (another program) reads back mapped onto our range.
  {
    v4l2_control control{V4L2_CID_HUE, -64};
    ASSERT_EQ(kernel_.Ioctl(FakeV4l2::kVideoFd, VIDIOC_S_CTRL, &control), 0);
  }
  ASSERT_EQ(live->GetColorControlValues(VideoProcAmp_Hue, &value, &flags), S_OK);
  EXPECT_EQ(value, -90);
}

}  // namespace
