// The video renderer faces' own interfaces: what each answers and configures, the EVR's
// services, display control, mixer and output rectangles, ProcAmp, the Overlay Mixer's pins and
// the WST decoder's page, on colour bars made by ffmpeg.
#include "platform/dshow/render/tests/renderer_test_support.h"

namespace {

using namespace render_testing;

// ---- the faces' own interfaces ----

struct FaceInterfaceCase {
  const char* name;
  const CLSID* clsid;
  // At most one of these is true in a row. With all three false the face has no configuration
  // interface of its own under test, and the stream count goes straight to the filter object.
  bool vmr7, vmr9, evr;
};
const FaceInterfaceCase kFaceInterfaces[] = {
    {"VideoRenderer", &CLSID_VideoRenderer, false, false, false},
    {"OverlayMixer", &CLSID_OverlayMixer, false, false, false},
    {"Vmr7", &CLSID_VideoMixingRenderer, true, false, false},
    {"Vmr9", &CLSID_VideoMixingRenderer9, false, true, false},
    {"Evr", &CLSID_EnhancedVideoRenderer, false, false, true},
};

// QueryInterface must give S_OK, and the answer must belong to the same COM object. COM promises
// one IID_IUnknown pointer per object, so asking both the object and the answer for it tells a
// real interface from one lent by a separate helper.
bool Answers(IUnknown* object, const IID& iid) {
  ComPtr<IUnknown> got;
  if (object->QueryInterface(iid, reinterpret_cast<void**>(&got)) != S_OK) return false;
  // One identity whichever interface answered.
  ComPtr<IUnknown> a, b;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  got->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  return a.Get() == b.Get();
}

TEST_F(Renderers, EachFaceAnswersItsOwnInterfacesAndConfiguresItsStreams) {
  for (const auto& face : kFaceInterfaces) {
    SCOPED_TRACE(face.name);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(*face.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&renderer)));
    EXPECT_EQ(face.vmr7, Answers(renderer.Get(), IID_IVMRFilterConfig));
    EXPECT_EQ(face.vmr9, Answers(renderer.Get(), IID_IVMRFilterConfig9));
    EXPECT_EQ(face.vmr9, Answers(renderer.Get(), IID_IVMRMixerControl9));
    EXPECT_EQ(face.evr, Answers(renderer.Get(), IID_IEVRFilterConfig));
    EXPECT_EQ(face.evr, Answers(renderer.Get(), IID_IMFGetService));
    EXPECT_EQ(face.evr, Answers(renderer.Get(), IID_IMFVideoRenderer));
    // IBaseFilter is a base of CBaseFilter, so the pointer is cast down in two steps. This holds
    // only because the class ID makes the project's own CVideoRenderer in this process; a proxy or
    // a foreign filter here would make the cast invalid.
    auto* video = static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(renderer.Get()));
    // The stream count through whichever configuration interface the face has.
    auto set = [&](DWORD n) -> HRESULT {
      // The interface that As returns is a temporary, so its reference lasts to the end of the
      // statement and is then dropped.
      if (face.vmr7) return ComPtr<IUnknown>(renderer).As<IVMRFilterConfig>()->SetNumberOfStreams(n);
      if (face.vmr9) return ComPtr<IUnknown>(renderer).As<IVMRFilterConfig9>()->SetNumberOfStreams(n);
      if (face.evr) return ComPtr<IUnknown>(renderer).As<IEVRFilterConfig>()->SetNumberOfStreams(n);
      return video->SetNumberOfStreams(n);
    };
    // 0 and 5 lie just outside the counts set below, 1 and 4. Both refusals come first, so the pin
    // count checked later comes from an accepted call.
    EXPECT_EQ(E_INVALIDARG, set(0));
    EXPECT_EQ(E_INVALIDARG, set(5));
    ASSERT_EQ(S_OK, set(4));
    EXPECT_EQ(4, video->GetPinCount());
    DWORD n = 0;
    // The count was set through the face's interface but is read from the filter object, so both
    // must work on the same state.
    EXPECT_EQ(S_OK, video->GetNumberOfStreams(&n));
    EXPECT_EQ(4u, n);
    // Going from 4 back to 1 must take pins away as well; a count that only grew would still show
    // 4 pins.
    ASSERT_EQ(S_OK, set(1));
    EXPECT_EQ(1, video->GetPinCount());
  }
}

struct ServiceCase {
  const GUID* service;
  const IID* iid;
  // The exact code matters: a known service without the interface gives E_NOINTERFACE, while an
  // unknown service gives MF_E_UNSUPPORTED_SERVICE.
  HRESULT expected;
};

TEST_F(Renderers, EvrServicesAndOutsidePresenterRefusedCleanly) {
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_EnhancedVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&renderer)));
  auto services = ComPtr<IUnknown>(renderer).As<IMFGetService>();
  ASSERT_TRUE(services);
  // The same interface can be right for one service and wrong for another: IMFVideoProcessor comes
  // from the mixer service and is refused by the render service. The last row passes an interface
  // ID where a service is expected, a GUID that names no service.
  const ServiceCase cases[] = {
      {&MR_VIDEO_RENDER_SERVICE, &IID_IMFVideoDisplayControl, S_OK},
      {&MR_VIDEO_MIXER_SERVICE, &IID_IMFVideoMixerControl, S_OK},
      {&MR_VIDEO_MIXER_SERVICE, &IID_IMFVideoProcessor, S_OK},
      {&MR_VIDEO_RENDER_SERVICE, &IID_IMFVideoProcessor, E_NOINTERFACE},
      {&IID_IMFVideoProcessor, &IID_IMFVideoDisplayControl, MF_E_UNSUPPORTED_SERVICE},
  };
  for (const auto& c : cases) {
    // Starting from a pointer that is not null makes the check for null below mean something: a
    // refusal has to clear the output, not merely leave it alone.
    void* got = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, services->GetService(*c.service, *c.iid, &got));
    if (c.expected == S_OK) {
      ASSERT_NE(nullptr, got);
      // GetService hands over a counted reference. Every COM interface begins with the IUnknown
      // methods, so it can be released without knowing which interface the row asked for.
      static_cast<IUnknown*>(got)->Release();
    } else {
      EXPECT_EQ(nullptr, got);
    }
  }
  auto setup = ComPtr<IUnknown>(renderer).As<IMFVideoRenderer>();
  // Two null pointers ask for the renderer's own mixer and presenter, which is the one combination
  // accepted in this test.
  EXPECT_EQ(S_OK, setup->InitializeRenderer(nullptr, nullptr));
  // Any COM object stands for an outside presenter: refused, nothing kept.
  ComPtr<IBaseFilter> stranger;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&stranger)));
  // The pointer really leads to an IBaseFilter, so only the IUnknown methods at its start match
  // the type it is cast to. The renderer may query it, but a call to a presenter method would land
  // in an unrelated function.
  auto* presenter = reinterpret_cast<IMFVideoPresenter*>(stranger.Get());
  EXPECT_EQ(E_NOINTERFACE, setup->InitializeRenderer(nullptr, presenter));
  EXPECT_EQ(E_NOINTERFACE, setup->InitializeRenderer(reinterpret_cast<IMFTransform*>(stranger.Get()), nullptr));
  // AddRef returns the new count: one reference held by stranger and one just added make 2. A
  // reference kept by either refused call would make it 3. The Release below undoes the added one.
  EXPECT_EQ(2u, stranger->AddRef()) << "nothing kept";
  stranger->Release();
}

TEST_F(Renderers, EvrDisplayControlDrawsIntoTheGivenWindow) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  // The window's corner is at 300, 200 on the screen, which is why the screen reads below add
  // those numbers to a place inside the window.
  HWND host = MakeOwner(300, 200, 320, 120);
  ASSERT_NE(nullptr, host);
  {
    // The graph lives in this inner block so that it and the renderer are gone before the host
    // window is checked at the end.
    BarsGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_EnhancedVideoRenderer, bars));
    IMFVideoDisplayControl* display = nullptr;
    ASSERT_EQ(S_OK, ComPtr<IUnknown>(g.renderer).As<IMFGetService>()->GetService(
                        MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, reinterpret_cast<void**>(&display)));
    ComPtr<IMFVideoDisplayControl> control;
    // Attach takes over the reference GetService already counted. Assigning the raw pointer
    // instead would add a second one that nobody releases.
    control.Attach(display);
    SIZE native{}, aspect{};
    ASSERT_EQ(S_OK, control->GetNativeVideoSize(&native, &aspect));
    EXPECT_EQ(kWidth, native.cx);
    EXPECT_EQ(kHeight, native.cy);
    // Cross-multiplied, so any pair in the ratio 4:3 passes: 4 and 3 give 12 = 12, and 320 and 240
    // give 960 = 960.
    EXPECT_EQ(4 * aspect.cy, 3 * aspect.cx);
    ASSERT_EQ(S_OK, control->SetVideoWindow(host));
    HWND shown = nullptr;
    EXPECT_EQ(S_OK, control->GetVideoWindow(&shown));
    EXPECT_EQ(host, shown);
    ASSERT_EQ(S_OK, control->SetBorderColor(RGB(255, 0, 0)));
    // Keeping the picture's shape in a 320x120 window: 160 wide in the middle, red at the sides.
    ASSERT_EQ(S_OK, control->SetAspectRatioMode(MFVideoARMode_PreservePicture));
    // 0x10 is none of the defined aspect modes. The refusal must leave the mode set just before in
    // force, since the borders below depend on it.
    EXPECT_EQ(E_INVALIDARG, control->SetAspectRatioMode(0x10));
    ASSERT_NO_FATAL_FAILURE(g.Preroll());
    ASSERT_EQ(S_OK, control->RepaintVideo());
    ComposeScreen();
    // A 4:3 picture 120 high is 160 wide, which leaves (320 - 160) / 2 = 80 on each side. The
    // picture covers columns 80 to 240, so columns 20 and 300 are both border.
    EXPECT_EQ(RGB(255, 0, 0), ScreenPixel(300 + 20, 200 + 60));
    EXPECT_EQ(RGB(255, 0, 0), ScreenPixel(300 + 300, 200 + 60));
    // Column 85 is 5 pixels into the picture. Each of the seven bars is about 160 / 7 = 22 pixels
    // wide here, so this is well inside the first one.
    COLORREF bar = ScreenPixel(300 + 80 + 5, 200 + 40);  // the first, grey-white bar
    // Red and blue must both be high: the border is red too, but has no blue.
    EXPECT_GT(GetRValue(bar), 150);
    EXPECT_GT(GetBValue(bar), 150);
    // Stretched, and only the right half of the picture: the window's left edge is the middle
    // (green) bar.
    ASSERT_EQ(S_OK, control->SetAspectRatioMode(MFVideoARMode_None));
    // The middle bar runs from 3/7 to 4/7 of the picture, about 0.43 to 0.57, so a source starting
    // at 0.5 begins inside it. Stretched to 320 pixels, the rest of that bar covers about the
    // first 45 columns, and column 3 is among them.
    const MFVideoNormalizedRect half{0.5f, 0.0f, 1.0f, 1.0f};
    const RECT whole{0, 0, 320, 120};
    ASSERT_EQ(S_OK, control->SetVideoPosition(&half, &whole));
    // The left edge lies beyond the right one. The position read back next must still be the
    // earlier one, so a refused call changes nothing.
    const MFVideoNormalizedRect bad{0.6f, 0.0f, 0.4f, 1.0f};
    EXPECT_EQ(E_INVALIDARG, control->SetVideoPosition(&bad, nullptr));
    MFVideoNormalizedRect source{};
    RECT dest{};
    ASSERT_EQ(S_OK, control->GetVideoPosition(&source, &dest));
    EXPECT_EQ(0.5f, source.left);
    EXPECT_EQ(1.0f, source.right);
    EXPECT_EQ(320, dest.right);
    EXPECT_EQ(120, dest.bottom);
    // No RepaintVideo comes before this read, unlike the first one: the new mode and position must
    // reach the window by themselves.
    ComposeScreen();
    COLORREF green = ScreenPixel(300 + 3, 200 + 40);
    EXPECT_LT(GetRValue(green), 60);
    EXPECT_GT(GetGValue(green), 150);
    EXPECT_LT(GetBValue(green), 60);
    // The current image: a 40-byte header, its pixels apart, as IBasicVideo gives them.
    BITMAPINFOHEADER header{};
    // The renderer allocates the pixels and the caller owns them, hence the CoTaskMemFree once
    // they are compared.
    BYTE* dib = nullptr;
    DWORD size = 0;
    LONGLONG stamp = -1;
    // biSize is an input that tells the renderer which header it is given. Left at 0 the call is
    // refused; the same call passes once the size is filled in.
    EXPECT_EQ(E_INVALIDARG, control->GetCurrentImage(&header, &dib, &size, &stamp));
    header.biSize = sizeof header;
    ASSERT_EQ(S_OK, control->GetCurrentImage(&header, &dib, &size, &stamp));
    EXPECT_EQ(static_cast<DWORD>(kWidth * kHeight * 4), size);
    EXPECT_EQ(size, header.biSizeImage);
    EXPECT_EQ(32, header.biBitCount);
    LONG basicSize = 0;
    // With a null buffer the call only reports the bytes needed; the second call fills a buffer of
    // that size.
    ASSERT_EQ(S_OK, g.video->GetCurrentImage(&basicSize, nullptr));
    std::vector<BYTE> basic(static_cast<size_t>(basicSize));
    ASSERT_EQ(S_OK, g.video->GetCurrentImage(&basicSize, reinterpret_cast<LONG*>(basic.data())));
    // IBasicVideo puts its 40-byte header in front of the pixels, so the comparison starts after
    // it.
    EXPECT_EQ(0, std::memcmp(basic.data() + 40, dib, size));
    CoTaskMemFree(dib);
    BOOL full = TRUE;
    EXPECT_EQ(S_OK, control->GetFullscreen(&full));
    EXPECT_FALSE(full);
    EXPECT_EQ(S_OK, control->SetFullscreen(TRUE));
    EXPECT_EQ(S_OK, control->GetFullscreen(&full));
    EXPECT_TRUE(full);
  }
  // The host window was the caller's: still there after the renderer went.
  EXPECT_TRUE(IsWindow(host));
  DestroyWindow(host);
}

// A picture's mean of each channel (B, G, R) and its largest spread between channels.
struct PixelStats {
  // Holds sums while the pixels are read and becomes the mean only after the final division.
  double mean[3] = {};
  // Taken within one pixel, not across the picture: B 10, G 200, R 50 gives 190. A value of 0
  // means every pixel is an exact grey.
  int spread = 0;
};
// Expects four bytes a pixel and leaves the fourth out of the figures. The picture must not be
// empty, as the means would then be 0 divided by 0.
PixelStats StatsOf(const std::vector<BYTE>& bgra) {
  PixelStats s;
  size_t n = bgra.size() / 4;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    for (int c = 0; c < 3; ++c) s.mean[c] += bgra[i + c];
    int lo = std::min({bgra[i], bgra[i + 1], bgra[i + 2]}), hi = std::max({bgra[i], bgra[i + 1], bgra[i + 2]});
    s.spread = std::max(s.spread, hi - lo);
  }
  for (double& m : s.mean) m /= static_cast<double>(n);
  return s;
}

struct ProcAmpCase {
  const char* name;
  // Names the single value the row applies. The VMR-9 flags and the DXVA2 ones have the same bit
  // values, so one field serves both renderers.
  DWORD flags;
  // The neutral settings are 0, 1, 0 and 1; each row moves one of them away from that.
  float brightness, contrast, hue, saturation;
  bool grey;        // every pixel R = G = B
  bool flat;        // one colour all over
  int brighter;     // mean luma up (1), down (-1), or about the same (0)
};
// Contrast 0 must take the colour away along with the light, so that row expects grey although its
// saturation stays at 1.
const ProcAmpCase kProcAmp[] = {
    {"no saturation", ProcAmpControl9_Saturation, 0, 1, 0, 0, true, false, 0},
    {"no contrast", ProcAmpControl9_Contrast, 0, 0, 0, 1, true, true, -1},
    {"brighter", ProcAmpControl9_Brightness, 40, 1, 0, 1, false, false, 1},
    {"darker", ProcAmpControl9_Brightness, -40, 1, 0, 1, false, false, -1},
    {"hue turned", ProcAmpControl9_Hue, 0, 1, 120, 1, false, false, 0},
};

TEST_F(Renderers, ProcAmpOfVmr9AndEvrChangesThePicture) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  // The untouched picture comes from VMR-9 alone and is the reference for EVR too, so the two must
  // draw the bars nearly alike for the EVR rows to hold.
  PixelStats plain;
  {
    BarsGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_VideoMixingRenderer9, bars));
    ASSERT_NO_FATAL_FAILURE(g.Preroll());
    LONG w = 0, h = 0;
    plain = StatsOf(g.video->WindowPixels(&w, &h));
  }
  // The usual luma weights, in the B, G, R order in which the means are stored.
  auto luma = [](const PixelStats& s) { return 0.114 * s.mean[0] + 0.587 * s.mean[1] + 0.299 * s.mean[2]; };
  for (const CLSID* clsid : {&CLSID_VideoMixingRenderer9, &CLSID_EnhancedVideoRenderer}) {
    for (const auto& c : kProcAmp) {
      SCOPED_TRACE(c.name);
      // Each row gets a new graph, so no setting carries over from the row before.
      BarsGraph g;
      ASSERT_NO_FATAL_FAILURE(g.Build(*clsid, bars));
      if (*clsid == CLSID_VideoMixingRenderer9) {
        auto mixer = ComPtr<IUnknown>(g.renderer).As<IVMRMixerControl9>();
        // The caller fills in the size and which property it asks about; the zeros are places for
        // the answer.
        VMR9ProcAmpControlRange range{sizeof range, ProcAmpControl9_Contrast, 0, 0, 0, 0};
        ASSERT_EQ(S_OK, mixer->GetProcAmpControlRange(0, &range));
        EXPECT_EQ(1.0f, range.DefaultValue);
        // Out of range: refused, nothing changed.
        VMR9ProcAmpControl wrong{sizeof wrong, ProcAmpControl9_Mask, 500, 1, 0, 1};
        EXPECT_EQ(E_INVALIDARG, mixer->SetProcAmpControl(0, &wrong));
        VMR9ProcAmpControl values{sizeof values, c.flags, c.brightness, c.contrast, c.hue, c.saturation};
        ASSERT_EQ(S_OK, mixer->SetProcAmpControl(0, &values));
        // No row uses 9, so a getter that wrote nothing could not pass.
        VMR9ProcAmpControl read{sizeof read, 0, 9, 9, 9, 9};
        ASSERT_EQ(S_OK, mixer->GetProcAmpControl(0, &read));
        // A row that does not flag brightness, such as the hue one, reads 0 here only if the
        // refused 500 above was not kept.
        EXPECT_EQ(c.brightness, read.Brightness);
        EXPECT_EQ(c.saturation, read.Saturation);
      } else {
        IMFVideoProcessor* processor = nullptr;
        ASSERT_EQ(S_OK, ComPtr<IUnknown>(g.renderer).As<IMFGetService>()->GetService(
                            MR_VIDEO_MIXER_SERVICE, IID_IMFVideoProcessor, reinterpret_cast<void**>(&processor)));
        ComPtr<IMFVideoProcessor> held;
    held.Attach(processor);
        // Turns a float into 16.16 fixed point, the low half being the fraction and the high half
        // the signed whole part. 0.5 becomes 32768, so fraction 32768 and value 0; -40 becomes
        // -2621440, so fraction 0 and value -40.
        auto fixed = [](float v) {
          auto whole = static_cast<int32_t>(std::lround(v * 65536.0));
          return DXVA2_Fixed32{static_cast<USHORT>(whole & 0xFFFF), static_cast<SHORT>(whole >> 16)};
        };
        DXVA2_ProcAmpValues values{fixed(c.brightness), fixed(c.contrast), fixed(c.hue), fixed(c.saturation)};
        ASSERT_EQ(S_OK, processor->SetProcAmpValues(c.flags, &values));
        DXVA2_ProcAmpValues read{};
        ASSERT_EQ(S_OK, processor->GetProcAmpValues(0xF, &read));
        // Only the whole parts are compared, which is enough because the rows use whole numbers.
        // Values the row did not flag must read as their neutral setting.
        EXPECT_EQ(values.Hue.Value, read.Hue.Value);
        EXPECT_EQ(values.Brightness.Value, read.Brightness.Value);
        DXVA2_ValueRange range{};
        EXPECT_EQ(S_OK, processor->GetProcAmpRange(DXVA2_ProcAmp_Hue, &range));
        EXPECT_EQ(-180, range.MinValue.Value);
        EXPECT_EQ(E_INVALIDARG, processor->GetProcAmpRange(0x10, &range));
      }
      // The values are set before the first picture is drawn, so this checks that they apply from
      // the start.
      ASSERT_NO_FATAL_FAILURE(g.Preroll());
      LONG w = 0, h = 0;
      std::vector<BYTE> px = g.video->WindowPixels(&w, &h);
      PixelStats s = StatsOf(px);
      if (c.grey) {
        // A small spread is allowed for rounding in the colour conversion.
        EXPECT_LE(s.spread, 2);
      }
      if (c.flat) {
        for (size_t i = 0; i < px.size(); i += 4) {
          // Three bytes are compared with the first pixel's, so the fourth byte does not count.
          ASSERT_EQ(0, std::memcmp(&px[i], px.data(), 3)) << "pixel " << i / 4;
        }
      }
      double before = luma(plain), after = luma(s);
      if (c.brighter > 0) {
        EXPECT_GT(after, before + 20);
      } else if (c.brighter < 0) {
        EXPECT_LT(after, before - 20);
      } else {
        // Turning the hue or removing colour should leave the light about where it was, so both
        // directions are bounded.
        EXPECT_NEAR(before, after, 12);
        if (c.hue != 0) {
          // The luma check alone would also pass if hue did nothing. The summed shift of the green
          // and red means shows that the colours really moved.
          EXPECT_GT(std::abs(s.mean[1] - plain.mean[1]) + std::abs(s.mean[2] - plain.mean[2]), 10);
        }
      }
    }
  }
}

TEST_F(Renderers, EvrMixerPlacesAndOrdersOverlayStreams) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  BarsGraph g;
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_EnhancedVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&renderer)));
  auto* video = static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(renderer.Get()));
  // Stream 0 carries the picture and 1 and 2 the overlays. The count is set before the source is
  // connected, so the renderer is made by hand here instead of through Build.
  ASSERT_EQ(S_OK, ComPtr<IUnknown>(renderer).As<IEVRFilterConfig>()->SetNumberOfStreams(3));
  IMFVideoMixerControl* raw = nullptr;
  ASSERT_EQ(S_OK, ComPtr<IUnknown>(renderer).As<IMFGetService>()->GetService(
                      MR_VIDEO_MIXER_SERVICE, IID_IMFVideoMixerControl, reinterpret_cast<void**>(&raw)));
  ComPtr<IMFVideoMixerControl> mixer;
    mixer.Attach(raw);
  // Stream 1 in the bottom-right quarter, stream 2 over the right half, then below stream 1.
  const MFVideoNormalizedRect quarter{0.5f, 0.5f, 1.0f, 1.0f}, right{0.5f, 0.0f, 1.0f, 1.0f};
  // Its right edge, 1.5, lies past the output, whose edges run from 0 to 1.
  const MFVideoNormalizedRect outside{0.5f, 0.5f, 1.5f, 1.0f};
  ASSERT_EQ(S_OK, mixer->SetStreamOutputRect(1, &quarter));
  ASSERT_EQ(S_OK, mixer->SetStreamOutputRect(2, &right));
  EXPECT_EQ(E_INVALIDARG, mixer->SetStreamOutputRect(1, &outside));
  // Three streams are numbered 0 to 2, so 3 is the first number that does not exist.
  EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, mixer->SetStreamOutputRect(3, &quarter));
  // Place 0 at the bottom belongs to the main picture, so an overlay stream cannot take it.
  EXPECT_EQ(E_INVALIDARG, mixer->SetStreamZOrder(1, 0));
  MFVideoNormalizedRect read{};
  ASSERT_EQ(S_OK, mixer->GetStreamOutputRect(1, &read));
  EXPECT_EQ(0.5f, read.top);
  // Opaque red for stream 1, opaque blue for stream 2, each a 4x4 picture.
  auto solid = [](BYTE b, BYTE r) {
    std::vector<BYTE> p(4 * 4 * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
      p[i] = b;
      p[i + 2] = r;
      p[i + 3] = 255;
    }
    return p;
  };
  ComPtr<TimedSource> source(new TimedSource(I420Type(kWidth, kHeight), {{bars, 0, 400000}}));
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(g.graph.Get(), {source.Get(), u"Bars"}, {{video, u"EVR"}}));
  // Pause may return S_FALSE while the change of state is still going on, so any success code is
  // accepted and the wait below looks for the picture itself.
  ASSERT_TRUE(SUCCEEDED(g.graph->Pause()));
  ASSERT_TRUE(WaitFor([&] {
    LONG size = 0;
    return video->GetCurrentImage(&size, nullptr) == S_OK;
  }));
  video->AddOverlay(1, nullptr, nullptr, 4, 4, solid(0, 255));
  video->AddOverlay(2, nullptr, nullptr, 4, 4, solid(255, 0));
  LONG w = 0, h = 0;
  // w is captured by reference and filled in by WindowPixels, so that call has to come before any
  // pixel is read. Rows follow each other from the top: with w = 320, the pixel at 240, 40 starts
  // at byte (40 * 320 + 240) * 4 = 52160.
  auto pixel = [&](const std::vector<BYTE>& px, int x, int y) {
    const BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return RGB(p[2], p[1], p[0]);
  };
  std::vector<BYTE> px = video->WindowPixels(&w, &h);
  // Both rectangles cover this point. With no order set yet, the higher stream number is on top;
  // the next point is in stream 2's rectangle alone.
  EXPECT_EQ(RGB(0, 0, 255), pixel(px, 240, 200)) << "stream 2 is over stream 1";
  EXPECT_EQ(RGB(0, 0, 255), pixel(px, 240, 40));
  EXPECT_NE(RGB(0, 0, 255), pixel(px, 40, 40)) << "the left half is the picture";
  EXPECT_NE(RGB(255, 0, 0), pixel(px, 40, 200));
  // 5 is above the place stream 2 has by default, so no order needs to be set for stream 2.
  ASSERT_EQ(S_OK, mixer->SetStreamZOrder(1, 5));
  DWORD z = 0;
  ASSERT_EQ(S_OK, mixer->GetStreamZOrder(1, &z));
  EXPECT_EQ(5u, z);
  video->AddOverlay(2, nullptr, nullptr, 4, 4, solid(255, 0));  // blended again in the new order
  px = video->WindowPixels(&w, &h);
  EXPECT_EQ(RGB(255, 0, 0), pixel(px, 240, 200)) << "stream 1 is now over stream 2";
  EXPECT_EQ(RGB(0, 0, 255), pixel(px, 240, 40));
  // The graph is stopped before its filters are taken out, and both happen while the local
  // references still hold them.
  g.graph->Stop();
  g.graph->RemoveFilter(renderer.Get());
  g.graph->RemoveFilter(source.Get());
}


// The main stream's output rectangle places the EVR picture in its part of the destination (as a
// graph's SetDestPosition does on EVR); the rest shows the border colour, and the whole rectangle
// brings the picture back.
TEST_F(Renderers, EvrMainStreamOutputRectMovesThePicture) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  BarsGraph g;
  ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_EnhancedVideoRenderer, bars));
  ASSERT_NO_FATAL_FAILURE(g.Preroll());
  auto mixer = EvrService<IMFVideoMixerControl>(g.renderer.Get(), MR_VIDEO_MIXER_SERVICE, IID_IMFVideoMixerControl);
  auto display =
      EvrService<IMFVideoDisplayControl>(g.renderer.Get(), MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl);
  ASSERT_TRUE(mixer && display);
  // Green is the same in RGB and BGR byte order, so the comparison with pixel below needs no swap.
  ASSERT_EQ(S_OK, display->SetBorderColor(RGB(0, 255, 0)));

  LONG w = 0, h = 0;
  auto pixel = [&](const std::vector<BYTE>& px, LONG x, LONG y) {
    const BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Allows 12 per channel, since a picture drawn at half size is resampled and need not match
  // exactly.
  auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 12) return false;
    return true;
  };
  // Taken before the rectangle moves; both the bar comparison and the final restore are measured
  // against it.
  const std::vector<BYTE> whole = g.video->WindowPixels(&w, &h);
  ASSERT_EQ(kWidth, w);
  ASSERT_EQ(kHeight, h);

  const MFVideoNormalizedRect corner{0.5f, 0.5f, 1.0f, 1.0f};
  ASSERT_EQ(S_OK, mixer->SetStreamOutputRect(0, &corner));
  MFVideoNormalizedRect read{};
  ASSERT_EQ(S_OK, mixer->GetStreamOutputRect(0, &read));
  EXPECT_EQ(0.5f, read.left);
  EXPECT_EQ(1.0f, read.bottom);
  const std::vector<BYTE> moved = g.video->WindowPixels(&w, &h);
  const std::array<int, 3> green{0, 255, 0};
  // These three points lie in the three quarters the picture has left. They must match the border
  // exactly, as it is filled and not scaled.
  EXPECT_EQ(green, pixel(moved, 40, 40)) << "the top-left quarter is no longer picture";
  EXPECT_EQ(green, pixel(moved, 280, 60));
  EXPECT_EQ(green, pixel(moved, 60, 200));
  // Each bar's middle, half size in the bottom-right quarter.
  for (int bar = 0; bar < 7; ++bar) {
    SCOPED_TRACE(bar);
    // The middle of bar n of seven is (2n + 1) / 14 of the width. For a width of 320, bar 3 gives
    // 160 and bar 0 gives 22; in the moved picture those land at 160 + 80 = 240 and 160 + 11 =
    // 171.
    LONG x = kWidth * (2 * bar + 1) / 14, y = kHeight / 4;
    EXPECT_TRUE(near(pixel(whole, x, y), pixel(moved, kWidth / 2 + x / 2, kHeight / 2 + y / 2)));
  }

  const MFVideoNormalizedRect all{0, 0, 1, 1};
  ASSERT_EQ(S_OK, mixer->SetStreamOutputRect(0, &all));
  // An exact comparison: after the whole rectangle is set again, no byte may differ from the first
  // picture.
  EXPECT_EQ(whole, g.video->WindowPixels(&w, &h));
}

TEST_F(Renderers, OverlayMixerPinConfigurationReachesThePicture) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  // Only the Overlay Mixer's pins answer.
  for (const FaceCase& face : kFaces) {
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(*face.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&renderer)));
    auto* video = static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(renderer.Get()));
    // The cast to IPin picks one base, through which the pin is then seen as IUnknown. Comparing
    // the two truth values checks both ways: the Overlay Mixer must answer and the other faces
    // must not.
    EXPECT_EQ(*face.clsid == CLSID_OverlayMixer, Answers(static_cast<IPin*>(video->GetPin(0)), IID_IMixerPinConfig2)) << face.name;
  }
  BarsGraph g;
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_OverlayMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&renderer)));
  auto* video = static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(renderer.Get()));
  ASSERT_EQ(S_OK, video->SetNumberOfStreams(2));
  // The main pin is asked for the newer interface because the colour controls used below belong to
  // it; the overlay pin needs only its position.
  auto mainPin = ComPtr<IUnknown>(static_cast<IPin*>(video->GetPin(0))).As<IMixerPinConfig2>();
  auto overlayPin = ComPtr<IUnknown>(static_cast<IPin*>(video->GetPin(1))).As<IMixerPinConfig>();
  ASSERT_TRUE(mainPin);
  ASSERT_TRUE(overlayPin);
  COLORKEY key{};
  DWORD colour = 0;
  ASSERT_EQ(S_OK, mainPin->GetColorKey(&key, &colour));
  EXPECT_EQ(static_cast<DWORD>(CK_RGB), key.KeyType);
  EXPECT_EQ(key.HighColorValue, colour);
  // Equal low and high values make the key a single colour rather than a range.
  COLORKEY green{CK_RGB, 0, RGB(0, 255, 0), RGB(0, 255, 0)};
  ASSERT_EQ(S_OK, mainPin->SetColorKey(&green));
  // The key itself may be left out when only the colour is wanted.
  ASSERT_EQ(S_OK, mainPin->GetColorKey(nullptr, &colour));
  EXPECT_EQ(RGB(0, 255, 0), colour);
  // The main picture fills the output; an overlay goes where it is put.
  EXPECT_EQ(E_INVALIDARG, mainPin->SetRelativePosition(0, 0, 5000, 10000));
  // Positions are in ten-thousandths of the output. Here the left edge, 5000, lies beyond the
  // right one, 4000; the next call goes one step past 10000.
  EXPECT_EQ(E_INVALIDARG, overlayPin->SetRelativePosition(5000, 0, 4000, 10000));
  EXPECT_EQ(E_INVALIDARG, overlayPin->SetRelativePosition(0, 0, 10001, 10000));
  ASSERT_EQ(S_OK, overlayPin->SetRelativePosition(5000, 5000, 10000, 10000));
  DWORD l = 0, t = 0, r = 0, b = 0;
  ASSERT_EQ(S_OK, overlayPin->GetRelativePosition(&l, &t, &r, &b));
  EXPECT_EQ(5000u, t);
  // Colour controls of the main pin: saturation 0 greys the picture; out of range changes nothing.
  DDCOLORCONTROL controls{sizeof controls, DDCOLOR_SATURATION, 0, 0, 0, 0, 0, 0, 0, 0};
  // The contrast of 30000 is out of range while the saturation beside it is acceptable, so the
  // call must be refused as a whole.
  DDCOLORCONTROL wrong{sizeof wrong, DDCOLOR_CONTRAST | DDCOLOR_SATURATION, 0, 30000, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(E_INVALIDARG, mainPin->SetOverlaySurfaceColorControls(&wrong));
  ASSERT_EQ(S_OK, mainPin->SetOverlaySurfaceColorControls(&controls));
  DDCOLORCONTROL read{sizeof read, 0, -1, -1, -1, -1, 0, 0, 0, 0};
  ASSERT_EQ(S_OK, mainPin->GetOverlaySurfaceColorControls(&read));
  EXPECT_EQ(750, read.lBrightness);
  EXPECT_EQ(10000, read.lContrast);
  EXPECT_EQ(0, read.lSaturation);
  // Letterboxed in a 320x120 window with a red border.
  ASSERT_EQ(S_OK, mainPin->SetAspectRatioMode(AM_ARMODE_LETTER_BOX));
  // Starts as a different mode, so a getter that wrote nothing would be noticed.
  AM_ASPECT_RATIO_MODE mode = AM_ARMODE_CROP;
  ASSERT_EQ(S_OK, mainPin->GetAspectRatioMode(&mode));
  EXPECT_EQ(AM_ARMODE_LETTER_BOX, mode);
  ComPtr<TimedSource> source(new TimedSource(I420Type(kWidth, kHeight), {{bars, 0, 400000}}));
  ASSERT_NO_FATAL_FAILURE(
      dshow_testing::AddSourceChain(g.graph.Get(), {source.Get(), u"Bars"}, {{video, u"Overlay Mixer"}}));
  ASSERT_EQ(S_OK, video->SetWindowPosition(0, 0, 320, 120));
  // A COLORREF keeps red in its lowest byte, so 0x0000FF is red.
  ASSERT_EQ(S_OK, video->put_BorderColor(0x0000FF));
  ASSERT_TRUE(SUCCEEDED(g.graph->Pause()));
  ASSERT_TRUE(WaitFor([&] {
    LONG size = 0;
    return video->GetCurrentImage(&size, nullptr) == S_OK;
  }));
  std::vector<BYTE> opaque(4 * 4 * 4);
  for (size_t i = 0; i < opaque.size(); i += 4) {
    opaque[i] = 255;  // blue
    opaque[i + 3] = 255;
  }
  video->AddOverlay(1, nullptr, nullptr, 4, 4, opaque);
  LONG w = 0, h = 0;
  std::vector<BYTE> px = video->WindowPixels(&w, &h);
  auto at = [&](int x, int y) {
    const BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(RGB(255, 0, 0), at(20, 60)) << "border left of the picture";
  EXPECT_EQ(RGB(255, 0, 0), at(300, 60)) << "border right of the picture";
  // The picture covers columns 80 to 240 of the window. The overlay's 5000 to 10000 is taken
  // within the picture, giving columns 160 to 240 and rows 60 to 120, so it stays clear of the
  // right border.
  EXPECT_EQ(RGB(0, 0, 255), at(220, 100)) << "the overlay's quarter";
  COLORREF picture = at(100, 20);
  EXPECT_EQ(GetRValue(picture), GetGValue(picture)) << "grey without saturation";
  EXPECT_NE(RGB(0, 0, 255), picture);
  g.graph->Stop();
  g.graph->RemoveFilter(renderer.Get());
  g.graph->RemoveFilter(source.Get());
}


// The teletext lines of a stream from tools/make_teletext.py, one group per PES packet, as a VBI
// codec would give them: the data units' 42 bytes turned back into transmission order.
std::vector<std::vector<BYTE>> TeletextLines(const std::vector<BYTE>& ts, unsigned pid) {
  std::vector<std::vector<BYTE>> groups;
  std::vector<BYTE> pes;
  // Turns the packet gathered so far into one group of lines. A packet without teletext lines adds
  // no group, so no empty sample is made from it later.
  auto flush = [&] {
    // The byte at index 8 gives the length of the rest of the header, so anything shorter than 9
    // bytes cannot be read. This also covers the first call, when nothing has been gathered yet.
    if (pes.size() < 9) return;
    // With a header length byte of 36, the first data unit starts at 9 + 36 + 1 = 46.
    size_t at = 9 + pes[8] + 1;  // PES header, then the data identifier
    std::vector<BYTE> lines;
    while (at + 2 <= pes.size()) {
      BYTE id = pes[at], length = pes[at + 1];
      // A unit that claims more bytes than are left ends the packet; the lines before it are kept.
      if (at + 2 + length > pes.size()) break;
      // The two ids are teletext and teletext subtitles. The length 0x2C is 44: a line number
      // byte, a framing code and the 42 bytes wanted. Other units, such as stuffing, are stepped
      // over.
      if ((id == 0x02 || id == 0x03) && length == 0x2C)
        for (size_t i = 0; i < 42; ++i) {
          // The offset of 4 passes the id, the length, the line number byte and the framing code.
          BYTE b = pes[at + 4 + i], r = 0;
          // Mirrors the byte, bit 0 going to bit 7 and so on: 0x01 becomes 0x80 and 0x03 becomes
          // 0xC0.
          for (int bit = 0; bit < 8; ++bit) r |= static_cast<BYTE>(((b >> bit) & 1) << (7 - bit));
          lines.push_back(r);
        }
      at += 2 + length;
    }
    if (!lines.empty()) groups.push_back(std::move(lines));
  };
  // Walks whole 188-byte transport packets; a shorter piece at the end is ignored.
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const BYTE* p = &ts[at];
    // Checks the sync byte, the 13-bit packet id and the flag that says there is a payload. For id
    // 0x102 the low five bits of the second byte are 1 and the third byte is 2.
    if (p[0] != 0x47 || static_cast<unsigned>(((p[1] & 0x1F) << 8) | p[2]) != pid || !(p[3] & 0x10)) continue;
    // The payload starts after the 4-byte header, or after the adaptation field if there is one,
    // whose length byte does not count itself: a length of 7 gives 4 + 1 + 7 = 12.
    size_t start = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    if (start >= 188) continue;
    // This flag marks the start of a new PES packet, so the one gathered before it is complete and
    // is turned into lines first.
    if (p[1] & 0x40) {
      flush();
      pes.clear();
    }
    pes.insert(pes.end(), p + start, p + 188);
  }
  // No further start marker follows the last PES packet, so it has to be closed here or its lines
  // would be lost.
  flush();
  return groups;
}

struct WstCase {
  const char* name;
  // Written in hex so that its digits are the page number a viewer would type: 0x201 is page 201.
  LONG page;
  const char* shown;  // null: the page never comes, nothing is sent
};
const WstCase kWstPages[] = {
    {"first page", 0x100, "WORLD SYSTEM"},
    {"second page", 0x201, "SECOND PAGE"},
    {"absent page", 0x300, nullptr},
};

TEST_F(Renderers, WstDecoderShowsTheChosenPageAsLibzvbiReadsIt) {
  fs::path ts = home_ / "wst.ts";
  std::string command = std::string("python3 '") + CORVEXA_TOOLS_DIR + "/make_teletext.py' '" + ts.string() +
                        "' --page 0x100 --row 'WORLD SYSTEM' --page 0x201 --row 'SECOND PAGE'";
  // A missing interpreter or a failing script gives a status other than 0 and ends the test here,
  // before an absent file is read.
  ASSERT_EQ(0, std::system(command.c_str()));
  std::vector<std::vector<BYTE>> groups = TeletextLines(dshow_testing::ReadFileBytes(ts), 0x102);
  ASSERT_FALSE(groups.empty());
  CMediaType mt(&KSDATAFORMAT_TYPE_VBI);
  mt.SetSubtype(&KSDATAFORMAT_SUBTYPE_TELETEXT);
  for (const WstCase& c : kWstPages) {
    SCOPED_TRACE(c.name);
    std::vector<TimedSource::Unit> units;
    for (size_t i = 0; i < groups.size(); ++i) {
      std::vector<BYTE> lines = groups[i];
      if (i == 0) lines.resize(lines.size() + 17, 0x55);  // a torn line is dropped, never read past
      // Each group becomes one sample lasting 400000 units of 100 ns, which is 40 ms, and the
      // samples follow each other without gaps.
      units.push_back({lines, static_cast<REFERENCE_TIME>(i) * 400000, static_cast<REFERENCE_TIME>(i + 1) * 400000});
    }
    ComPtr<TimedSource> source(new TimedSource(mt, units));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WSTDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    auto* wst = static_cast<CWstDecoder*>(static_cast<CBaseFilter*>(filter.Get()));
    // Pages start at 0x100, so 0x99 is just below the first valid one.
    EXPECT_EQ(E_INVALIDARG, wst->SetPage(0x99));
    ASSERT_EQ(S_OK, wst->SetPage(c.page));
    // Declared before the grabber and the graph, so it is destroyed after them; the grabber is
    // given its address as the callback.
    CountingGrabber counter;
    auto grabber = MakeObject<CSampleGrabber>();
    auto sink = MakeObject<CNullRenderer>();
    auto graph = MakeObject<CFilterGraph>();
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"Lines"));
    ASSERT_EQ(S_OK, graph->AddFilter(filter.Get(), u"WST Decoder"));
    ASSERT_EQ(S_OK, graph->AddFilter(grabber.Get(), u"Grabber"));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"Sink"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), wst->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(wst->GetPin(1), grabber->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(grabber->GetPin(1), sink->GetPin(0), nullptr));
    // Mode 0 asks the sample grabber to call SampleCB with each sample rather than BufferCB with a
    // copy of its bytes.
    ASSERT_EQ(S_OK, grabber->SetCallback(&counter, 0));
    // Without a clock nothing waits for the time stamps, so the run goes as fast as the data can
    // be decoded.
    graph->SetSyncSource(nullptr);
    RunToCompletion(graph.Get());
    // The callback updates the counter from the thread that delivers the samples, so its fields
    // are read under its lock. The lock is let go at the end of each case, including through the
    // continue.
    std::lock_guard guard(counter.lock);
    std::string text = wst->PageText();
    if (!c.shown) {
      // Neither a picture nor text may come out, though the stream carries two other pages: lines
      // of a page that was not chosen must not leak through.
      EXPECT_EQ(0, counter.pictures);
      EXPECT_TRUE(text.empty()) << text;
      continue;
    }
    EXPECT_NE(std::string::npos, text.find(c.shown)) << text;
    EXPECT_GE(counter.pictures, 1);
    // At least one picture is not enough: the last one must have opaque pixels, as a wholly
    // transparent page would show nothing.
    EXPECT_GT(counter.lastOpaque, 0);
  }
}

}  // namespace
