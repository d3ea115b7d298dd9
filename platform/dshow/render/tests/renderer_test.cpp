// The stock renderers headless: a colour-bar picture made by ffmpeg through each video renderer
// face (window pixels, rectangles, GetCurrentImage's bytes against ffmpeg's own conversion),
// overlays, letterbox, captions and owner events (the faces' own interfaces:
// renderer_faces_test.cpp; sound and pacing: renderer_sound_timing_test.cpp).
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/render/tests/renderer_test_support.h"

namespace {

using namespace render_testing;

TEST_F(Renderers, CurrentImageIsTheBarPictureAsFfmpegConvertsIt) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_EQ(static_cast<size_t>(kWidth * kHeight * 3 / 2), bars.size());
  BarsGraph g;
  ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_VideoMixingRenderer9, bars));
  ASSERT_NO_FATAL_FAILURE(g.Preroll());
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
  LONG size = 0;
  ASSERT_EQ(S_OK, basic->GetCurrentImage(&size, nullptr));
  EXPECT_EQ(40 + kWidth * kHeight * 4, size);
  LONG small = size - 1;
  std::vector<BYTE> image(static_cast<size_t>(size));
  EXPECT_EQ(E_OUTOFMEMORY, basic->GetCurrentImage(&small, reinterpret_cast<LONG*>(image.data())));
  ASSERT_EQ(S_OK, basic->GetCurrentImage(&size, reinterpret_cast<LONG*>(image.data())));
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(40u, header.biSize);
  EXPECT_EQ(kWidth, header.biWidth);
  EXPECT_EQ(kHeight, header.biHeight);  // bottom-up
  EXPECT_EQ(32, header.biBitCount);
  EXPECT_EQ(0u, header.biCompression);
  EXPECT_EQ(0u, header.biClrUsed);
  EXPECT_EQ(static_cast<DWORD>(kWidth * kHeight * 4), header.biSizeImage);
  // ffmpeg's own conversion of the same picture, flipped to bottom-up rows.
  fs::path raw = home_ / "bars.yuv";
  std::string text = RunCommand("ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 320x240 -i '" + raw.string() +
                                "' -vf vflip -pix_fmt bgra -f framemd5 - 2>/dev/null");
  std::string expected = text.substr(text.rfind(' ') + 1, 32);
  EXPECT_EQ(expected, Md5Hex(image.data() + 40, header.biSizeImage));
}

TEST_F(Renderers, EachFaceDrawsTheWindowWithRectanglesAndBorder) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  for (const FaceCase& face : kFaces) {
    SCOPED_TRACE(face.name);
    BarsGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(*face.clsid, bars));
    ComPtr<IVideoWindow> window;
    ComPtr<IBasicVideo> basic;
    ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
    LONG w = 0, h = 0;
    ASSERT_EQ(S_OK, basic->GetVideoSize(&w, &h));
    EXPECT_EQ(kWidth, w);
    EXPECT_EQ(kHeight, h);
    // A 160x120 window with the picture letterboxed into its middle half, red around it.
    ASSERT_EQ(S_OK, window->SetWindowPosition(0, 0, 160, 120));
    ASSERT_EQ(S_OK, basic->SetDestinationPosition(0, 30, 160, 60));
    ASSERT_EQ(S_OK, window->put_BorderColor(0x0000FF));
    EXPECT_EQ(S_FALSE, basic->IsUsingDefaultDestination());
    ASSERT_NO_FATAL_FAILURE(g.Preroll());
    LONG ww = 0, wh = 0;
    std::vector<BYTE> pixels = g.video->WindowPixels(&ww, &wh);
    ASSERT_EQ(160, ww);
    ASSERT_EQ(120, wh);
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * ww + x) * 4]; };
    const BYTE red[4] = {0, 0, 255, 255};
    EXPECT_EQ(0, std::memcmp(at(80, 10), red, 4)) << "above the picture";
    EXPECT_EQ(0, std::memcmp(at(80, 110), red, 4)) << "below the picture";
    // The first bar (grey-white) and the last top bar (blue) sit at the left and right.
    const BYTE* left = at(5, 45);
    EXPECT_GT(left[0], 150);
    EXPECT_GT(left[1], 150);
    EXPECT_GT(left[2], 150);
    const BYTE* right = at(150, 45);
    EXPECT_GT(right[0], 150);  // blue
    EXPECT_LT(right[1], 60);
    EXPECT_LT(right[2], 60);
    // A source rectangle of the right half only: the window's left edge now shows the middle bar.
    ASSERT_EQ(S_OK, basic->SetSourcePosition(160, 0, 160, 240));
    EXPECT_EQ(E_INVALIDARG, basic->SetSourcePosition(200, 0, 160, 240));
    pixels = g.video->WindowPixels(&ww, &wh);
    const BYTE* middle = at(2, 45);
    EXPECT_LT(middle[0], 60);  // the green bar
    EXPECT_GT(middle[1], 150);
    EXPECT_LT(middle[2], 60);
  }
}



// The picture goes straight into the window's pixels when its destination lies inside the window;
// a destination reaching past the window's edges shows exactly its part inside, pixel for pixel
// what a window large enough for all of it shows there.
TEST_F(Renderers, ADestinationPastTheWindowEdgesShowsItsPartInside) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  struct Case {
    const char* what;
    LONG left, top, width, height;  // the destination in a 320x240 window
  };
  static constexpr Case kCases[] = {
      {"same size, half out to the left", -160, 0, 320, 240},
      {"same size, out at the bottom right", 100, 50, 320, 240},
      {"doubled, out on every side", -80, -60, 640, 480},
      {"halved, out at the top", 40, -30, 160, 120},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The whole destination in a window of its own size: the reference.
    BarsGraph whole;
    ASSERT_NO_FATAL_FAILURE(whole.Build(CLSID_VideoMixingRenderer9, bars));
    ComPtr<IVideoWindow> wholeWindow;
    ASSERT_EQ(S_OK, whole.renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&wholeWindow)));
    ASSERT_EQ(S_OK, wholeWindow->SetWindowPosition(0, 0, c.width, c.height));
    ASSERT_NO_FATAL_FAILURE(whole.Preroll());
    LONG rw = 0, rh = 0;
    std::vector<BYTE> reference = whole.video->WindowPixels(&rw, &rh);
    ASSERT_EQ(c.width, rw);
    ASSERT_EQ(c.height, rh);

    BarsGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_VideoMixingRenderer9, bars));
    ComPtr<IVideoWindow> window;
    ComPtr<IBasicVideo> basic;
    ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
    ASSERT_EQ(S_OK, window->SetWindowPosition(0, 0, 320, 240));
    ASSERT_EQ(S_OK, window->put_BorderColor(0x0000FF));
    ASSERT_EQ(S_OK, basic->SetDestinationPosition(c.left, c.top, c.width, c.height));
    ASSERT_NO_FATAL_FAILURE(g.Preroll());
    LONG ww = 0, wh = 0;
    std::vector<BYTE> pixels = g.video->WindowPixels(&ww, &wh);
    ASSERT_EQ(320, ww);
    ASSERT_EQ(240, wh);
    const BYTE red[4] = {0, 0, 255, 255};
    int wrong = 0;
    for (LONG y = 0; y < wh; ++y) {
      for (LONG x = 0; x < ww; ++x) {
        const BYTE* got = &pixels[(static_cast<size_t>(y) * ww + x) * 4];
        LONG rx = x - c.left, ry = y - c.top;
        bool inside = rx >= 0 && ry >= 0 && rx < c.width && ry < c.height;
        const BYTE* want = inside ? &reference[(static_cast<size_t>(ry) * rw + rx) * 4] : red;
        if (std::memcmp(got, want, 4) != 0 && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " of the picture" : " of the border");
        }
      }
    }
    EXPECT_EQ(0, wrong);
  }
}

namespace {
LRESULT PaintRed(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &client, red);
  DeleteObject(red);
  EndPaint(window, &paint);
  return 0;
}

// A visible red child of `parent` at (x, y), w x h.
HWND MakeRedChild(HWND parent, int x, int y, int w, int h) {
  WNDCLASSEXW existing{};
  if (!GetClassInfoExW(nullptr, u"RendererTestRed", &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaintRed;
    wc.lpszClassName = u"RendererTestRed";
    RegisterClassExW(&wc);
  }
  return CreateWindowExW(0, u"RendererTestRed", u"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr, nullptr,
                         nullptr);
}
}  // namespace

TEST_F(Renderers, EachFaceDrawsIntoItsOwnersWindowOnTheScreen) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  for (const FaceCase& face : kFaces) {
    SCOPED_TRACE(face.name);
    HWND owner = MakeOwner(100, 50, 200, 150);
    ASSERT_NE(nullptr, owner);
    {
      BarsGraph g;
      ASSERT_NO_FATAL_FAILURE(g.Build(*face.clsid, bars));
      ComPtr<IVideoWindow> window;
      ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
      EXPECT_EQ(E_INVALIDARG, window->put_Owner(0x7FFF0001)) << "no such window";
      EXPECT_EQ(nullptr, g.video->VideoWindow());
      ASSERT_EQ(S_OK, window->put_Owner(reinterpret_cast<OAHWND>(owner)));
      HWND child = g.video->VideoWindow();
      ASSERT_NE(nullptr, child);
      EXPECT_EQ(owner, GetParent(child));
      ASSERT_EQ(S_OK, window->SetWindowPosition(10, 20, 160, 120));
      ASSERT_EQ(S_OK, window->put_BorderColor(0x00FF00));
      ASSERT_EQ(S_OK, window->put_Visible(-1));
      ASSERT_NO_FATAL_FAILURE(g.Preroll());
      LONG ww = 0, wh = 0;
      std::vector<BYTE> pixels = g.video->WindowPixels(&ww, &wh);
      ASSERT_EQ(160, ww);
      ASSERT_EQ(120, wh);
      // The composed screen holds the window's pixels at the child's place in the owner.
      ComposeScreen();
      const int probes[][2] = {{0, 0}, {5, 45}, {80, 60}, {150, 45}, {159, 119}};
      for (const auto& p : probes) {
        const BYTE* px = &pixels[(static_cast<size_t>(p[1]) * ww + p[0]) * 4];
        EXPECT_EQ(RGB(px[2], px[1], px[0]), ScreenPixel(110 + p[0], 70 + p[1])) << p[0] << "," << p[1];
      }
      // A window over the picture (an on-screen display) keeps its pixels when the picture is
      // drawn again: the video window leaves its children out.
      HWND over = MakeRedChild(child, 0, 0, 20, 20);
      ASSERT_NE(nullptr, over);
      UpdateWindow(over);
      ASSERT_EQ(S_OK, window->put_Visible(-1));  // the picture shown again, straight into the window
      ComposeScreen();
      EXPECT_EQ(RGB(255, 0, 0), ScreenPixel(110 + 5, 70 + 5));
      DestroyWindow(over);
      // Hidden, the owner's black background shows there again; without an owner the child goes.
      ASSERT_EQ(S_OK, window->put_Visible(0));
      EXPECT_TRUE(GetUpdateRect(owner, nullptr, FALSE));
      PaintPending();
      ComposeScreen();
      EXPECT_EQ(RGB(0, 0, 0), ScreenPixel(110 + 150, 70 + 45));
      ASSERT_EQ(S_OK, window->put_Owner(0));
      EXPECT_EQ(nullptr, g.video->VideoWindow());
      EXPECT_FALSE(IsWindow(child));
    }
    DestroyWindow(owner);
  }
}

// A top-down ARGB32 picture of w x h, as the overlay pins take pages.
CMediaType ArgbOverlayType(int w, int h) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_ARGB32);
  type.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER v{};
  v.bmiHeader.biSize = 40;
  v.bmiHeader.biWidth = w;
  v.bmiHeader.biHeight = -h;  // top-down
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 32;
  type.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
  return type;
}

// A window whose rows start 16 bytes apart takes the picture straight into its own pixels: the
// screen shows exactly what the renderer's surface would have held, nothing spills round the
// window, and a window laid over the picture later keeps its pixels (the picture goes through
// the clip again).
TEST_F(Renderers, APictureDrawnStraightIntoItsWindowIsTheSurfacesPicture) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  HWND owner = MakeOwner(100, 50, 320, 240);
  ASSERT_NE(nullptr, owner);
  {
    BarsGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_VideoMixingRenderer9, bars));
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    ASSERT_EQ(S_OK, window->put_Owner(reinterpret_cast<OAHWND>(owner)));
    UpdateWindow(owner);
    ASSERT_EQ(S_OK, window->SetWindowPosition(16, 8, 256, 192));
    ASSERT_EQ(S_OK, window->put_Visible(-1));
    ASSERT_NO_FATAL_FAILURE(g.Preroll());
    ASSERT_EQ(S_OK, window->put_Visible(-1));  // shown again on the window as it now stands
    ComposeScreen();
    LONG ww = 0, wh = 0;
    std::vector<BYTE> pixels = g.video->WindowPixels(&ww, &wh);
    ASSERT_EQ(256, ww);
    ASSERT_EQ(192, wh);
    constexpr int kProbes[][2] = {{0, 0}, {5, 100}, {40, 40}, {128, 96}, {200, 20}, {255, 191}, {250, 150}};
    auto expectPicture = [&](const char* when) {
      for (const auto& p : kProbes) {
        if (p[0] < 20 && p[1] < 20) continue;  // under the red window, when there is one
        const BYTE* px = &pixels[(static_cast<size_t>(p[1]) * ww + p[0]) * 4];
        EXPECT_EQ(RGB(px[2], px[1], px[0]), ScreenPixel(116 + p[0], 58 + p[1])) << when << " " << p[0] << "," << p[1];
      }
    };
    const BYTE* first = &pixels[0];
    EXPECT_EQ(RGB(first[2], first[1], first[0]), ScreenPixel(116, 58));
    expectPicture("alone");
    // The owner's black round the window is untouched.
    constexpr int kOutside[][2] = {{115, 58}, {116, 57}, {372, 100}, {200, 250}, {101, 51}, {419, 289}};
    for (const auto& p : kOutside) EXPECT_EQ(RGB(0, 0, 0), ScreenPixel(p[0], p[1])) << p[0] << "," << p[1];
    HWND over = MakeRedChild(g.video->VideoWindow(), 0, 0, 20, 20);
    ASSERT_NE(nullptr, over);
    UpdateWindow(over);
    ASSERT_EQ(S_OK, window->put_Visible(-1));
    ComposeScreen();
    EXPECT_EQ(RGB(255, 0, 0), ScreenPixel(116 + 5, 58 + 5));
    expectPicture("under a window");
    DestroyWindow(over);
    ASSERT_EQ(S_OK, window->put_Owner(0));
  }
  DestroyWindow(owner);
}

// The picture shown is kept for a redraw without a copy by holding its sample, but only where
// upstream has buffers to spare (with two, the one held would leave a decoder one to fill, and
// with one none): the sample goes back when the graph stops, and the picture stays the same.
TEST_F(Renderers, APictureKeptByItsSampleGoesBackWhenStoppedAndStaysTheSame) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  struct Case {
    LONG buffers;
    LONG heldWhileRunning;
  };
  constexpr Case kCases[] = {{1, 0}, {2, 0}, {3, 1}, {8, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.buffers);
    BarsGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(CLSID_VideoMixingRenderer9, bars, c.buffers));
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(S_OK, g.video->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)));
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, input->GetAllocator(&allocator));
    auto* memory = static_cast<CMemAllocator*>(allocator.Get());
    ASSERT_EQ(S_OK, g.graph->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, g.graph->WaitForCompletion(10000, &code));
    EXPECT_EQ(c.heldWhileRunning, memory->OutstandingCount());
    LONG w = 0, h = 0;
    const std::vector<BYTE> shown = g.video->WindowPixels(&w, &h);
    ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * 4, shown.size());
    ASSERT_EQ(S_OK, g.graph->Stop());
    EXPECT_EQ(0, memory->OutstandingCount());
    // Shown again after the stop, from the copy made then.
    ASSERT_EQ(S_OK, g.video->put_BorderColor(0x0000FF));
    EXPECT_EQ(Md5Hex(shown.data(), shown.size()), Md5Hex(g.video->WindowPixels(&w, &h).data(), shown.size()));
  }
}

TEST_F(Renderers, OverlayStreamsBlendOverThePicture) {
  VirtualClock clock;
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  // A 160x120 overlay (scaled to the picture: twice as big) with one opaque red pixel block in
  // its top-left quarter and a half-transparent blue one in its bottom-right quarter.
  constexpr int ow = 160, oh = 120;
  std::vector<BYTE> overlay(ow * oh * 4, 0);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      BYTE* p = &overlay[(static_cast<size_t>(y) * ow + x) * 4];
      if (x < 80 && y < 60) {
        p[2] = 255;
        p[3] = 255;
      } else if (x >= 80 && y >= 60) {
        p[0] = 255;
        p[3] = 128;
      }
    }
  const CMediaType overlayType = ArgbOverlayType(ow, oh);
  ComPtr<TimedSource> pictures(new TimedSource(I420Type(kWidth, kHeight), {{grey, 0, 400000}}));
  ComPtr<TimedSource> overlays(new TimedSource(overlayType, {{overlay, 0, 400000}}));
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
  EXPECT_EQ(E_INVALIDARG, video->SetNumberOfStreams(5));
  ASSERT_EQ(S_OK, video->SetNumberOfStreams(2));
  EXPECT_EQ(2, video->GetPinCount());
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_EQ(S_OK, graph->AddFilter(pictures.Get(), u"Grey"));
  ASSERT_EQ(S_OK, graph->AddFilter(overlays.Get(), u"Overlay"));
  ASSERT_EQ(S_OK, graph->AddFilter(video.Get(), u"VMR-9"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(pictures->GetPin(0), video->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(overlays->GetPin(0), video->GetPin(1), nullptr));
  EXPECT_EQ(VFW_E_NOT_STOPPED, (graph->Pause(), video->SetNumberOfStreams(1)));
  LONG w = 0, h = 0;
  auto at = [&](const std::vector<BYTE>& px, int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
  // Wait until the held picture carries the red block.
  ASSERT_TRUE(WaitFor([&] {
    std::vector<BYTE> px = video->WindowPixels(&w, &h);
    return !px.empty() && at(px, 10, 10)[2] == 255;
  }));
  std::vector<BYTE> px = video->WindowPixels(&w, &h);
  const BYTE* red = at(px, 40, 40);
  EXPECT_EQ(0, red[0]);
  EXPECT_EQ(255, red[2]);
  const BYTE* plain = at(px, 250, 40);  // no overlay there: the grey picture
  EXPECT_NEAR(plain[0], plain[2], 2);
  const BYTE* mixed = at(px, 250, 200);  // half blue over grey
  EXPECT_NEAR((255 * 128 + plain[0] * 127) / 255, mixed[0], 2);
  EXPECT_NEAR((plain[2] * 127) / 255, mixed[2], 2);
  graph->Stop();
}

// One grey picture held by a running VMR-9 that has a second stream for overlays.
void RunGreyPicture(ComPtr<CVideoRenderer>& video, ComPtr<CFilterGraph>& graph) {
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  ComPtr<TimedSource> pictures(new TimedSource(I420Type(kWidth, kHeight), {{grey, 0, 400000}}));
  HRESULT hr = S_OK;
  video = ComPtr<CVideoRenderer>(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
  ASSERT_EQ(S_OK, video->SetNumberOfStreams(2));
  graph = MakeObject<CFilterGraph>();
  ASSERT_EQ(S_OK, graph->AddFilter(pictures.Get(), u"Grey"));
  ASSERT_EQ(S_OK, graph->AddFilter(video.Get(), u"VMR-9"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(pictures->GetPin(0), video->GetPin(0), nullptr));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
}

TEST_F(Renderers, AnUntimedOverlayShowsAtOnceOverAPictureHeldWhileRunning) {
  // One picture and then nothing (a menu's still): a new untimed overlay must not wait for the
  // next picture to be seen.
  VirtualClock clock;
  ComPtr<CVideoRenderer> video;
  ComPtr<CFilterGraph> graph;
  ASSERT_NO_FATAL_FAILURE(RunGreyPicture(video, graph));
  LONG w = 0, h = 0;
  auto at = [&](const std::vector<BYTE>& px, int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
  ASSERT_TRUE(WaitFor([&] {
    std::vector<BYTE> px = video->WindowPixels(&w, &h);
    return !px.empty() && at(px, 10, 10)[1] > 100;
  }));
  const std::vector<BYTE> held = video->WindowPixels(&w, &h);
  EXPECT_NEAR(at(held, 10, 10)[0], at(held, 10, 10)[2], 2) << "grey before the overlay";
  constexpr int ow = 4, oh = 4;
  for (BYTE blue : {BYTE{255}, BYTE{0}}) {
    std::vector<BYTE> overlay(ow * oh * 4, 0);
    for (size_t i = 0; i < overlay.size(); i += 4) {
      overlay[i] = blue;
      overlay[i + 2] = static_cast<BYTE>(255 - blue);
      overlay[i + 3] = 255;
    }
    video->AddOverlay(1, nullptr, nullptr, ow, oh, overlay);
    std::vector<BYTE> px = video->WindowPixels(&w, &h);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(at(px, 10, 10)[0], blue) << "the new overlay at once, no new picture";
    EXPECT_EQ(at(px, 10, 10)[2], 255 - blue);
  }
  graph->Stop();
}

// The owner moves the picture (window, destination, source, aspect) while a picture is being
// drawn: the calls return without waiting for it, the place asked is answered at once, and the
// next picture is drawn there. The renderer lets a picture it held by reference go under its
// picture lock when the next one comes: the first picture's owner holds that moment until the
// test lets it go.
TEST_F(Renderers, AMoveReturnsWhileAPictureIsBeingDrawnAndTheNextPictureTakesItUp) {
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  ComPtr<TimedSource> pictures(new TimedSource(I420Type(kWidth, kHeight), {}));
  for (int i = 0; i < 4; ++i) pictures->units.push_back({grey, 0, 0, nullptr, true});
  std::mutex gate;
  std::condition_variable changed;
  bool holding = false, released = false;
  int filled = 0;
  pictures->afterEach = [&](IMediaSample* sample) {
    ComPtr<ISamplePicture> carrier;
    ASSERT_EQ(S_OK, sample->QueryInterface(IID_ISamplePicture, reinterpret_cast<void**>(&carrier)));
    SamplePlanes planes;
    planes.data[0] = grey.data();
    planes.data[1] = grey.data() + kWidth * kHeight;
    planes.data[2] = planes.data[1] + kWidth * kHeight / 4;
    planes.stride[0] = kWidth;
    planes.stride[1] = planes.stride[2] = kWidth / 2;
    planes.width = kWidth;
    planes.height = kHeight;
    const bool first = filled++ == 0;
    std::shared_ptr<const void> owner(grey.data(), [&, first](const void*) {
      if (!first) return;
      std::unique_lock lock(gate);
      holding = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    });
    ASSERT_EQ(S_OK, carrier->SetPicture(planes, std::move(owner)));
  };
  pictures->buffers = 3;
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_EQ(S_OK, graph->AddFilter(pictures.Get(), u"Pictures"));
  ASSERT_EQ(S_OK, graph->AddFilter(video.Get(), u"VMR-9"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(pictures->GetPin(0), video->GetPin(0), nullptr));
  ComPtr<IVideoWindow> window;
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(S_OK, video->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
  ASSERT_EQ(S_OK, video->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  const auto letGo = [&] {
    std::lock_guard lock(gate);
    released = true;
    changed.notify_all();
  };
  {
    std::unique_lock lock(gate);
    // A deadline only so that a renderer that never draws fails instead of hanging.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return holding; })) << "the second picture came";
  }
  auto asked = std::async(std::launch::async, [&] {
    HRESULT result = window->SetWindowPosition(0, 0, 160, 120);
    if (result == S_OK) result = basic->SetSourcePosition(0, 0, kWidth / 2, kHeight / 2);
    if (result == S_OK) result = basic->SetDestinationPosition(0, 0, 160, 120);
    if (result == S_OK) result = basic->SetDefaultDestinationPosition();
    if (result == S_OK) result = video->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX);
    return result;
  });
  // On a renderer that waits for its picture the calls never end while it is held: let it go
  // after a long wait so the test fails instead of hanging.
  const bool returned = asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  LONG l = -1, t = -1, w = 0, h = 0;
  if (returned) {
    EXPECT_EQ(S_OK, window->GetWindowPosition(&l, &t, &w, &h));
    EXPECT_EQ(160, w) << "the place asked is answered at once";
    EXPECT_EQ(120, h);
    EXPECT_EQ(S_OK, basic->GetSourcePosition(&l, &t, &w, &h));
    EXPECT_EQ(kWidth / 2, w);
    EXPECT_EQ(S_FALSE, basic->IsUsingDefaultSource());
    EXPECT_EQ(S_OK, basic->IsUsingDefaultDestination());
  }
  letGo();
  EXPECT_TRUE(returned) << "a move waited for the picture being drawn";
  EXPECT_EQ(S_OK, asked.get());
  // The picture being drawn, or the next one, draws at the new place.
  ASSERT_TRUE(WaitFor([&] { return video->RenderedCount() >= 2; }));
  const std::vector<BYTE> px = video->WindowPixels(&w, &h);
  EXPECT_EQ(160, w);
  EXPECT_EQ(120, h);
  ASSERT_EQ(px.size(), static_cast<size_t>(160 * 120 * 4));
  EXPECT_NEAR(px[(60 * 160 + 80) * 4 + 1], 128, 4) << "the grey picture fills the window";
  graph->Stop();
}

// A picture without time stamps (a still, a paused stream's held picture) shows the overlay last
// shown, not one still waiting for its time: a subtitle due in ten seconds stays off it.
TEST_F(Renderers, AnUntimedPictureShowsNoOverlayBeforeItsTime) {
  VirtualClock clock;
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  std::atomic<bool> overlayAdded{false};
  ComPtr<TimedSource> pictures(new TimedSource(I420Type(kWidth, kHeight), {}));
  for (int i = 0; i < 2; ++i) pictures->units.push_back({grey, 0, 0, nullptr, true});
  int sent = 0;
  pictures->beforeEach = [&] {
    // The second still comes once the subtitle waits in the renderer.
    for (int wait = 0; sent == 1 && !overlayAdded && wait < 1000; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++sent;
  };
  pictures->buffers = 3;
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
  ASSERT_EQ(S_OK, video->SetNumberOfStreams(2));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_EQ(S_OK, graph->AddFilter(pictures.Get(), u"Still"));
  ASSERT_EQ(S_OK, graph->AddFilter(video.Get(), u"VMR-9"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(pictures->GetPin(0), video->GetPin(0), nullptr));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  ASSERT_TRUE(WaitFor([&] { return video->RenderedCount() >= 1; }));
  constexpr int ow = 4, oh = 4;
  std::vector<BYTE> red(ow * oh * 4, 0);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i + 2] = 255;
    red[i + 3] = 255;
  }
  const REFERENCE_TIME due = 100000000, until = 120000000;
  video->AddOverlay(1, &due, &until, ow, oh, red);
  overlayAdded = true;
  ASSERT_TRUE(WaitFor([&] { return video->RenderedCount() >= 2; }));
  LONG w = 0, h = 0;
  const std::vector<BYTE> px = video->WindowPixels(&w, &h);
  ASSERT_FALSE(px.empty());
  const BYTE* at = &px[(static_cast<size_t>(10) * w + 10) * 4];
  EXPECT_NEAR(at[0], at[2], 2) << "grey: the subtitle is not due yet";
  graph->Stop();
}

// An overlay of odd size, scaled to the picture by nearest pixel: its transparent rows leave the
// picture as it was, and every pixel of its shown rows is the picture blended by the overlay
// pixel's alpha (opaque, partly and not at all), rounded.
TEST_F(Renderers, AnOverlaysTransparentRowsLeaveThePictureAndItsOtherRowsBlendEachPixel) {
  VirtualClock clock;
  ComPtr<CVideoRenderer> video;
  ComPtr<CFilterGraph> graph;
  ASSERT_NO_FATAL_FAILURE(RunGreyPicture(video, graph));
  LONG w = 0, h = 0;
  ASSERT_TRUE(WaitFor([&] {
    std::vector<BYTE> px = video->WindowPixels(&w, &h);
    return !px.empty() && px[1] > 100;
  }));
  const std::vector<BYTE> held = video->WindowPixels(&w, &h);
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  // Rows 0-2 and 7-8 wholly transparent; rows 3-6 in columns of alpha 0, 77 and 255.
  constexpr int ow = 7, oh = 9;
  constexpr BYTE kAlphas[3] = {0, 77, 255};
  std::vector<BYTE> overlay(ow * oh * 4, 0);
  for (int y = 3; y <= 6; ++y)
    for (int x = 0; x < ow; ++x) {
      BYTE* p = &overlay[(static_cast<size_t>(y) * ow + x) * 4];
      p[0] = static_cast<BYTE>(40 * x);
      p[1] = static_cast<BYTE>(30 * y);
      p[2] = 200;
      p[3] = kAlphas[x % 3];
    }
  video->AddOverlay(1, nullptr, nullptr, ow, oh, overlay);
  const std::vector<BYTE> px = video->WindowPixels(&w, &h);
  ASSERT_EQ(px.size(), held.size());
  int wrong = 0;
  for (int y = 0; y < h && wrong < 5; ++y)
    for (int x = 0; x < w && wrong < 5; ++x) {
      const BYTE* s = &overlay[(static_cast<size_t>(y * oh / h) * ow + x * ow / w) * 4];
      const size_t at = (static_cast<size_t>(y) * w + x) * 4;
      for (int c = 0; c < 3; ++c) {
        const int expected = (s[c] * s[3] + held[at + c] * (255 - s[3]) + 127) / 255;
        if (px[at + c] != expected) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(px[at + c]) << " not " << expected;
          ++wrong;
        }
      }
    }
  graph->Stop();
}

// An overscan crop (a source rectangle inside the picture) cuts the broadcast picture only: a page
// drawn over it (teletext, subtitles) is laid over the part shown, its edges all in the window.
TEST_F(Renderers, AnOverscanCropCutsThePictureButNotThePageOverIt) {
  VirtualClock clock;
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  // A 160x120 page: a red block in its top-left corner, a green one in its bottom-right corner.
  constexpr int ow = 160, oh = 120, block = 10;
  std::vector<BYTE> overlay(ow * oh * 4, 0);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      BYTE* p = &overlay[(static_cast<size_t>(y) * ow + x) * 4];
      if (x < block && y < block) p[2] = p[3] = 255;
      if (x >= ow - block && y >= oh - block) p[1] = p[3] = 255;
    }
  const CMediaType overlayType = ArgbOverlayType(ow, oh);
  ComPtr<TimedSource> pictures(new TimedSource(I420Type(kWidth, kHeight), {{grey, 0, 400000}}));
  ComPtr<TimedSource> overlays(new TimedSource(overlayType, {{overlay, 0, 400000}}));
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
  ASSERT_EQ(S_OK, video->SetNumberOfStreams(2));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_EQ(S_OK, graph->AddFilter(pictures.Get(), u"Grey"));
  ASSERT_EQ(S_OK, graph->AddFilter(overlays.Get(), u"Overlay"));
  ASSERT_EQ(S_OK, graph->AddFilter(video.Get(), u"VMR-9"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(pictures->GetPin(0), video->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(overlays->GetPin(0), video->GetPin(1), nullptr));
  // A tenth cut off each edge, as the player's overscan setting asks.
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(S_OK, video->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
  ASSERT_EQ(S_OK, basic->SetSourcePosition(kWidth / 10, kHeight / 10, kWidth * 8 / 10, kHeight * 8 / 10));
  graph->Pause();
  LONG w = 0, h = 0;
  auto at = [&](const std::vector<BYTE>& px, int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
  std::vector<BYTE> px;
  ASSERT_TRUE(WaitFor([&] {
    px = video->WindowPixels(&w, &h);
    return !px.empty() && at(px, w / 2, h / 2)[1] > 100;
  })) << "the grey picture";
  // The corners of the page's corners: scaled by 320/160 and then by the crop's 10/8.
  ASSERT_TRUE(WaitFor([&] {
    px = video->WindowPixels(&w, &h);
    return !px.empty() && at(px, w - 3, h - 3)[1] == 255;
  })) << "the page's bottom-right block is in the window";
  const BYTE* topLeft = at(px, 3, 3);
  EXPECT_EQ(255, topLeft[2]) << "the page's top-left block is in the window, not cut by the crop";
  EXPECT_EQ(0, topLeft[1]);
  const BYTE* bottomRight = at(px, w - 3, h - 3);
  EXPECT_EQ(0, bottomRight[2]);
  graph->Stop();
}

// A 4:3 picture in a 320x120 window, letterboxed through the face's own control: 160x120 in the
// middle, the border colour (black) beside it.
template <class Control>
void ExpectLetterbox(const CLSID& clsid, const IID& iid, const std::vector<BYTE>& bars) {
  BarsGraph g;
  ASSERT_NO_FATAL_FAILURE(g.Build(clsid, bars));
  ComPtr<Control> aspect;
  ASSERT_EQ(S_OK, g.renderer->QueryInterface(iid, reinterpret_cast<void**>(&aspect)));
  DWORD mode = 7;
  ASSERT_EQ(S_OK, aspect->GetAspectRatioMode(&mode));
  EXPECT_EQ(static_cast<DWORD>(VMR_ARMODE_NONE), mode);
  EXPECT_EQ(E_INVALIDARG, aspect->SetAspectRatioMode(2));
  ASSERT_EQ(S_OK, aspect->SetAspectRatioMode(VMR_ARMODE_LETTER_BOX));
  ComPtr<IVideoWindow> window;
  ASSERT_EQ(S_OK, g.renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
  ASSERT_EQ(S_OK, window->SetWindowPosition(0, 0, 320, 120));
  ASSERT_NO_FATAL_FAILURE(g.Preroll());
  LONG w = 0, h = 0;
  std::vector<BYTE> px = g.video->WindowPixels(&w, &h);
  auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
  EXPECT_EQ(0, at(70, 60)[0] | at(70, 60)[1] | at(70, 60)[2]) << "left of the picture";
  EXPECT_EQ(0, at(250, 60)[0] | at(250, 60)[1] | at(250, 60)[2]) << "right of the picture";
  EXPECT_GT(at(85, 30)[1], 150) << "the first (light grey) bar at the picture's left edge";
  EXPECT_GT(at(235, 30)[0], 150) << "the last top bar (blue) at its right edge";
}

TEST_F(Renderers, LetterboxKeepsThePictureShapeInTheMixingRenderers) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::vector<BYTE> bars = ColourBars(home_);
  ASSERT_FALSE(bars.empty());
  {
    SCOPED_TRACE("VMR-7");
    ExpectLetterbox<IVMRAspectRatioControl>(CLSID_VideoMixingRenderer, IID_IVMRAspectRatioControl, bars);
  }
  {
    SCOPED_TRACE("VMR-9");
    ExpectLetterbox<IVMRAspectRatioControl9>(CLSID_VideoMixingRenderer9, IID_IVMRAspectRatioControl9, bars);
  }
  // The other faces have no such control.
  BarsGraph plain;
  ASSERT_NO_FATAL_FAILURE(plain.Build(CLSID_VideoRenderer, bars));
  ComPtr<IVMRAspectRatioControl9> none;
  EXPECT_EQ(E_NOINTERFACE, plain.renderer->QueryInterface(IID_IVMRAspectRatioControl9, reinterpret_cast<void**>(&none)));
}

// Line-21 byte pairs as a caption encoder sends them: odd parity, each control code twice.
std::vector<BYTE> PopOnCaption(BYTE channelByte, const std::string& text) {
  auto parity = [](int c) {
    c &= 0x7F;
    return static_cast<BYTE>(c | (__builtin_popcount(static_cast<unsigned>(c)) % 2 == 0 ? 0x80 : 0));
  };
  std::vector<BYTE> pairs;
  auto control = [&](BYTE second) {
    for (int i = 0; i < 2; ++i) {
      pairs.push_back(parity(channelByte));
      pairs.push_back(parity(second));
    }
  };
  control(0x20);  // resume caption loading
  control(0x2E);  // erase the hidden memory
  pairs.push_back(parity(channelByte == 0x14 ? 0x11 : 0x19));  // row 1, white
  pairs.push_back(parity(0x40));
  pairs.push_back(parity(channelByte == 0x14 ? 0x11 : 0x19));
  pairs.push_back(parity(0x40));
  for (size_t i = 0; i < text.size(); i += 2) {
    pairs.push_back(parity(text[i]));
    pairs.push_back(parity(i + 1 < text.size() ? text[i + 1] : 0));
  }
  control(0x2F);  // end of caption: the hidden memory is shown
  for (int i = 0; i < 4; ++i) {
    pairs.push_back(0x80);  // nothing more
    pairs.push_back(0x80);
  }
  return pairs;
}


struct CaptionCase {
  const char* name;
  const CLSID* clsid;
  AM_LINE21_CCSERVICE service;
  AM_LINE21_CCSTATE state;
  const char* shown;  // null: no caption page at all
};

const CaptionCase kCaptions[] = {
    {"Caption1", &CLSID_Line21Decoder, AM_L21_CCSERVICE_Caption1, AM_L21_CCSTATE_On, "HELLO CORVEXA"},
    {"Caption1OnDecoder2", &CLSID_Line21Decoder2, AM_L21_CCSERVICE_Caption1, AM_L21_CCSTATE_On, "HELLO CORVEXA"},
    {"Caption2HasNothing", &CLSID_Line21Decoder, AM_L21_CCSERVICE_Caption2, AM_L21_CCSTATE_On, nullptr},
    {"CaptionsOff", &CLSID_Line21Decoder, AM_L21_CCSERVICE_Caption1, AM_L21_CCSTATE_Off, nullptr},
};

TEST_F(Renderers, Line21PairsBecomeTheCaptionLibzvbiReads) {
  std::vector<BYTE> pairs = PopOnCaption(0x14, "HELLO CORVEXA");
  CMediaType mt(&MEDIATYPE_AUXLine21Data);
  mt.SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
  for (const CaptionCase& c : kCaptions) {
    SCOPED_TRACE(c.name);
    std::vector<TimedSource::Unit> units;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
      units.push_back({{pairs[i], pairs[i + 1]}, static_cast<REFERENCE_TIME>(i / 2) * 333667,
                       static_cast<REFERENCE_TIME>(i / 2 + 1) * 333667});
    CountingGrabber counter;
    ComPtr<TimedSource> source(new TimedSource(mt, units));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    ComPtr<IAMLine21Decoder> control;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IAMLine21Decoder, reinterpret_cast<void**>(&control)));
    EXPECT_EQ(E_INVALIDARG, control->SetCurrentService(AM_L21_CCSERVICE_XDS));
    ASSERT_EQ(S_OK, control->SetCurrentService(c.service));
    ASSERT_EQ(S_OK, control->SetServiceState(c.state));
    AM_LINE21_CCSTATE state = AM_L21_CCSTATE_Off;
    ASSERT_EQ(S_OK, control->GetServiceState(&state));
    EXPECT_EQ(c.state, state);
    auto* decoder = static_cast<CLine21Decoder*>(filter.Get());
    auto grabber = MakeObject<CSampleGrabber>();
    auto sink = MakeObject<CNullRenderer>();
    auto graph = MakeObject<CFilterGraph>();
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"Pairs"));
    ASSERT_EQ(S_OK, graph->AddFilter(filter.Get(), u"Line 21 Decoder"));
    ASSERT_EQ(S_OK, graph->AddFilter(grabber.Get(), u"Grabber"));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"Sink"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), decoder->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(decoder->GetPin(1), grabber->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(grabber->GetPin(1), sink->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, grabber->SetCallback(&counter, 0));
    graph->SetSyncSource(nullptr);  // the pairs as fast as they come
    RunToCompletion(graph.Get());
    std::lock_guard guard(counter.lock);
    std::string text = decoder->PageText();
    if (!c.shown) {
      EXPECT_EQ(std::string::npos, text.find("HELLO")) << text;
      EXPECT_EQ(0, counter.lastOpaque);
      continue;
    }
    EXPECT_NE(std::string::npos, text.find(c.shown)) << text;
    EXPECT_GE(counter.pictures, 1);
    EXPECT_GT(counter.lastOpaque, 0) << "the caption's cells are drawn";
    // Only the caption's cells (and a cell of box either side) cover the picture.
    EXPECT_LE(counter.lastOpaque, static_cast<LONG>((std::strlen("HELLO CORVEXA") + 2) * 16 * 26));
  }
}

TEST_F(Renderers, SizeChangeAndEndReachTheOwnersEvents) {
  // Two grey 320x240 pictures, then 176x144 ones announced on the sample, then the end.
  std::vector<TimedSource::Unit> units;
  for (int i = 0; i < 2; ++i)
    units.push_back({std::vector<BYTE>(kWidth * kHeight * 3 / 2, 128), i * 400000LL, (i + 1) * 400000LL});
  for (int i = 2; i < 4; ++i) {
    units.push_back({std::vector<BYTE>(176 * 144 * 3 / 2, 60), i * 400000LL, (i + 1) * 400000LL});
    if (i == 2) units.back().newType = std::make_shared<CMediaType>(I420Type(176, 144));
  }
  ComPtr<TimedSource> source(new TimedSource(I420Type(kWidth, kHeight), units));
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Evr, nullptr, &hr));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Grey"}, {{video.Get(), u"EVR"}}));
  graph->SetSyncSource(nullptr);  // as fast as they come
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  bool sized = false, complete = false;
  for (int i = 0; i < 100 && !complete; ++i) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (graph->GetEvent(&code, &p1, &p2, 50) != S_OK) continue;
    if (code == EC_VIDEO_SIZE_CHANGED) {
      sized = true;
      EXPECT_EQ(176, static_cast<LONG>(p1 & 0xFFFF));  // width low, height high
      EXPECT_EQ(144, static_cast<LONG>(p1 >> 16));
    }
    complete = complete || code == EC_COMPLETE;
    graph->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(sized);
  EXPECT_TRUE(complete);
  LONG w = 0, h = 0;
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(S_OK, video->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
  ASSERT_EQ(S_OK, basic->GetVideoSize(&w, &h));
  EXPECT_EQ(176, w);
  EXPECT_EQ(144, h);
  graph->Stop();
}

}  // namespace
