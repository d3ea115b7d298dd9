// The graph base over the real renderers: an ffmpeg-made colour-bar picture shown by the classic
// renderer and by the EVR in the base's host window, placed and snapshotted (gdk-pixbuf reads
// the files), and the audio renderer's volume and balance through the base's conversions.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "graph/core/graph_objects.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/testing/picture_source.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "platform/user/window.h"

namespace fs = std::filesystem;

namespace {


// The ffmpeg command in MakeBars spells the same size out as 320x240, so the two have to change
// together.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

// Supplies the one override the base needs to be instantiated, and recognises no identifier.
class ProbeGraph final : public CGraphObject {
 protected:
  bool IsFamilyIdentifier(REFIID) const override { return false; }
};

// Owns the reference that comes with new and must not be copied, since both destructors would
// release it. Tests declare it before their ComPtrs, so those are released first and the graph is
// stopped and released last, also when an ASSERT leaves the test early.
struct GraphHolder {
  ProbeGraph* graph = new ProbeGraph;
  ~GraphHolder() {
    graph->Stop();
    graph->Release();
  }
  ProbeGraph* operator->() { return graph; }
};

class RealRenderers : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("graph-real-renderers");
    // Both registrations come before any test body, because the tests create their renderers by
    // class identifier through CoCreateInstance.
    ASSERT_EQ(RegisterStockClassObjects(), S_OK);
    ASSERT_EQ(RegisterRendererClasses(), S_OK);
  }
  fs::path home_;
};

// One frame of ffmpeg's SMPTE bars as I420.
std::vector<BYTE> MakeBars(const fs::path& home) {
  fs::path raw = home / "bars.yuv";
  std::string command = "ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=25 -frames:v 1 -pix_fmt yuv420p "
                        "-f rawvideo '" + raw.string() + "'";
  // A failed command gives an empty vector, which the callers' size check turns into a test
  // failure.
  if (std::system(command.c_str()) != 0) return {};
  return dshow_testing::ReadFileBytes(raw);
}

// The bars source connected to a renderer of class `renderer` in the graph's builder.
void ConnectBars(IGraphBuilder* builder, const std::vector<BYTE>& bars, const CLSID& renderer,
                 ComPtr<IBaseFilter>& made) {
  ComPtr<IBaseFilter> source(static_cast<IBaseFilter*>(new PictureSource(bars, kWidth, kHeight)));
  ASSERT_EQ(CoCreateInstance(renderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&made)),
            S_OK);
  // Both filters have to be in the graph before their pins can be connected. The graph keeps its
  // own references, so the source lives on after this function returns.
  ASSERT_EQ(builder->AddFilter(source.Get(), u"Bars"), S_OK);
  ASSERT_EQ(builder->AddFilter(made.Get(), u"Renderer"), S_OK);
  // ConnectDirect puts no converter between the pins, so the renderer has to accept the source's
  // format itself. The null media type leaves the choice of format to the two pins.
  ASSERT_EQ(builder->ConnectDirect(CBaseGraph::GetOutPin(source.Get(), 0), CBaseGraph::GetInPin(made.Get(), 0),
                                   nullptr),
            S_OK);
}

HWND MakeParent(int width, int height) {
  WNDCLASSEXW parentClass{};
  parentClass.cbSize = sizeof parentClass;
  parentClass.lpfnWndProc = DefWindowProcW;
  parentClass.lpszClassName = u"RealRenderersParent";
  // The result is ignored because a second test in the same process finds the class already
  // registered, and the window can still be created from it.
  RegisterClassExW(&parentClass);
  // WS_POPUP without a border makes the client area as large as the window, so 640 by 480 is also
  // the area the video is placed in.
  HWND parent = CreateWindowExW(0, u"RealRenderersParent", u"Player", WS_POPUP, 0, 0, width, height, nullptr,
                                nullptr, nullptr, nullptr);
  // A child window counts as visible only when its parents are, and the EVR test checks that of
  // the host window.
  if (parent) ShowWindow(parent, SW_SHOW);
  return parent;
}

// gdk-pixbuf reads the snapshot at the clip's size with the bars' colours where they belong.
void ExpectBars(const fs::path& bmp) {
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(bmp.c_str(), &error);
  ASSERT_NE(picture, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(picture), kWidth);
  EXPECT_EQ(gdk_pixbuf_get_height(picture), kHeight);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  int stride = gdk_pixbuf_get_rowstride(picture);
  int channels = gdk_pixbuf_get_n_channels(picture);
  // Rows are stepped by the stride, which may include padding, and pixels by the channel count.
  // With 3 channels and a stride of 960, at(60, 10) is byte 10 * 960 + 60 * 3 = 9780.
  auto at = [&](int x, int y) { return pixels + y * stride + x * channels; };
  // SMPTE bars, top: grey at the left, then yellow; blue at the right end.
  const guchar* grey = at(10, 10);
  // Seven bars share 320 pixels, about 46 each, so x = 10, 60 and 310 fall well inside the first,
  // second and last. Row 10 also catches a picture stored upside down, which would have the lower
  // strip here.
  EXPECT_GT(grey[0], 150);
  EXPECT_NEAR(grey[0], grey[2], 12);
  // Grey looks the same with red and blue exchanged; yellow and blue do not, so these two catch a
  // wrong channel order.
  const guchar* yellow = at(60, 10);
  EXPECT_GT(yellow[0], 150);
  EXPECT_GT(yellow[1], 150);
  EXPECT_LT(yellow[2], 60);
  const guchar* blue = at(310, 10);
  EXPECT_LT(blue[0], 60);
  EXPECT_GT(blue[2], 150);
  // The only fatal check comes before the picture exists, so this release is reached even when a
  // colour is wrong.
  g_object_unref(picture);
}

TEST_F(RealRenderers, ClassicRendererIsPlacedAndSnapshotted) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::vector<BYTE> bars = MakeBars(home_);
  // I420 has a full luma plane and two quarter-size chroma planes: 76800 + 2 * 19200 = 115200
  // bytes.
  ASSERT_EQ(bars.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));

  GraphHolder graph;
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  ComPtr<IBaseFilter> renderer;
  // A fatal failure inside a helper returns only from that helper; this wrapper makes it end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(ConnectBars(graph->GraphBuilder(), bars, CLSID_VideoMixingRenderer9, renderer));

  // The player's main window, which the renderer's window goes into.
  HWND parent = MakeParent(640, 480);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(graph->SetParentWindow(parent, TRUE, 0x40000000), S_OK);
  ComPtr<IVideoWindow> window;
  // The owner is read from the renderer itself, which shows that the base passed the parent on and
  // did not merely remember it.
  ASSERT_EQ(renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
  OAHWND owner = 0;
  window->get_Owner(&owner);
  EXPECT_EQ(owner, reinterpret_cast<OAHWND>(parent));
  // The four numbers are edges, not a position and a size: this is a rectangle of 160 by 120.
  EXPECT_EQ(graph->SetVideoRect(10, 20, 170, 140), S_OK);
  RECT placed{};
  EXPECT_EQ(graph->GetVideoRect(&placed), S_OK);
  ExpectRect(placed, 10, 20, 170, 140);
  EXPECT_EQ(graph->SetDestPosition(5, 6, 105, 86), S_OK);
  RECT dest{};
  EXPECT_EQ(graph->GetDestPosition(&dest), S_OK);
  ExpectRect(dest, 5, 6, 105, 86);

  // Pause may return S_FALSE while the renderer still waits for its first picture, so any success
  // code is accepted.
  ASSERT_TRUE(SUCCEEDED(graph->Pause()));  // the preroll picture
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)), S_OK);
  // With a null buffer the call asks only for the size, and S_OK means a picture has arrived. The
  // wait is at most 400 * 5 ms, about two seconds; if it runs out, the save below fails the test.
  for (int i = 0; i < 400; ++i) {
    LONG size = 0;
    if (basic->GetCurrentImage(&size, nullptr) == S_OK) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fs::path bmp = home_ / "snap.bmp";
  ASSERT_EQ(graph->SaveCurrentImageA(bmp.c_str()), S_OK);
  // A 14-byte file header, a 40-byte info header and four bytes per pixel: 54 + 307200 = 307254.
  EXPECT_EQ(fs::file_size(bmp), 14u + 40u + kWidth * kHeight * 4u);

  ExpectBars(bmp);

  // Played to its end, the graph's completion comes out of GetNotifyEvent as plain values.
  EXPECT_EQ(graph->Run(), S_OK);
  bool complete = false;
  // Each turn takes one event. Another code only uses up a turn, and an empty queue sleeps before
  // the next try.
  for (int i = 0; i < 400 && !complete; ++i) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (graph->GetNotifyEvent(&code, &p1, &p2) == S_OK)
      complete = code == EC_COMPLETE;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(complete);
}

TEST_F(RealRenderers, EnhancedRendererDrawsInTheHostWindowAndIsSnapshotted) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::vector<BYTE> bars = MakeBars(home_);
  ASSERT_EQ(bars.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));
  GraphHolder graph;
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  ComPtr<IBaseFilter> renderer;
  ASSERT_NO_FATAL_FAILURE(ConnectBars(graph->GraphBuilder(), bars, CLSID_EnhancedVideoRenderer, renderer));
  HWND parent = MakeParent(640, 480);
  ASSERT_NE(parent, nullptr);
  // Before the EVR is attached the base has no EVR path.
  BOOL active = TRUE;
  EXPECT_EQ(graph->IsEVRActive(&active), S_OK);
  EXPECT_FALSE(active);
  // Attaching comes before the parent is set, so that the host window can be handed to the
  // renderer, as the GetVideoWindow check below confirms.
  ASSERT_EQ(graph->AttachEVR(renderer.Get()), S_OK);
  EXPECT_EQ(graph->IsEVRActive(&active), S_OK);
  EXPECT_TRUE(active);

  ASSERT_EQ(graph->SetParentWindow(parent, TRUE, 0x40000000), S_OK);
  HWND host = graph->HostWindow();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(::GetParent(host), parent);
  EXPECT_TRUE(::IsWindowVisible(host));
  char16_t title[64] = {};
  ::GetWindowTextW(host, title, 64);
  EXPECT_EQ(std::u16string(title), u"Corvexa Video Window");
  // The window is asked of the renderer through its display control; it has to be the base's host
  // window and not the parent.
  HWND drawn = nullptr;
  ComPtr<IMFGetService> service;
  ComPtr<IMFVideoDisplayControl> display;
  ASSERT_EQ(renderer->QueryInterface(IID_IMFGetService, reinterpret_cast<void**>(&service)), S_OK);
  ASSERT_EQ(service->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, reinterpret_cast<void**>(&display)),
            S_OK);
  EXPECT_EQ(display->GetVideoWindow(&drawn), S_OK);
  EXPECT_EQ(drawn, host);

  EXPECT_EQ(graph->SetVideoRect(10, 20, 170, 140), S_OK);
  RECT placed{};
  EXPECT_EQ(graph->GetVideoRect(&placed), S_OK);
  ExpectRect(placed, 10, 20, 170, 140);
  // Through the mixer the destination is the main stream's output rectangle, in fractions of the
  // parent; it reads back as placed.
  EXPECT_EQ(graph->SetDestPosition(64, 48, 320, 240), S_OK);
  RECT dest{};
  EXPECT_EQ(graph->GetDestPosition(&dest), S_OK);
  // As fractions of 640 by 480 these edges are 0.1, 0.1, 0.5 and 0.5, and they have to come back
  // as the same whole pixels.
  ExpectRect(dest, 64, 48, 320, 240);
  EXPECT_EQ(graph->SetDefaultDestPosition(), S_OK);
  EXPECT_EQ(graph->GetDestPosition(&dest), S_OK);
  ExpectRect(dest, 0, 0, 640, 480);
  // Starts as TRUE so that a call which leaves it untouched fails the check.
  BOOL full = TRUE;
  EXPECT_EQ(graph->EVRGetFullScreen(&full), S_OK);
  EXPECT_FALSE(full);

  ASSERT_TRUE(SUCCEEDED(graph->Pause()));
  fs::path bmp = home_ / "evr.bmp";
  HRESULT saved = E_FAIL;
  // Saving is itself the poll here, since the first picture may not have been drawn yet. E_FAIL as
  // the start value lets the loop run at least once.
  for (int i = 0; i < 400 && saved != S_OK; ++i) {
    saved = graph->SaveCurrentImageEVRA(bmp.c_str());
    if (saved != S_OK) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(saved, S_OK);
  EXPECT_EQ(fs::file_size(bmp), 54u + kWidth * kHeight * 4u);
  ExpectBars(bmp);
  // The block is a whole BMP file in memory, which the caller frees with CoTaskMemFree. Byte 10 is
  // the low byte of the offset to the pixels, 14 + 40 = 54.
  BYTE* block = nullptr;
  ASSERT_EQ(graph->GetCurrentImageEVR(&block), S_OK);
  EXPECT_EQ(block[0], 'B');
  EXPECT_EQ(block[10], 54);
  CoTaskMemFree(block);
  // Stopped before the parent goes, so the renderer is not running when the window it draws in is
  // destroyed with it. The holder's destructor stops the graph once more.
  graph->Stop();
  DestroyWindow(parent);
}

TEST_F(RealRenderers, VolumeAndBalanceReachTheAudioRenderer) {
  GraphHolder graph;
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  ComPtr<IBaseFilter> audio;
  ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&audio)),
            S_OK);
  // The renderer is in the graph but has no input connected; volume and balance have to reach it
  // all the same.
  ASSERT_EQ(graph->GraphBuilder()->AddFilter(audio.Get(), u"Audio"), S_OK);
  ComPtr<IBasicAudio> basic;
  ASSERT_EQ(audio->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&basic)), S_OK);
  struct Case {
    // Volume 0 to 100 maps to -10000 to 0 and balance is multiplied by 100: volume 50 is sent as
    // (50 - 100) * 100 = -5000, balance 25 as 2500.
    LONG volume, sentVolume, balance, sentBalance;
  };
  for (const Case c : {Case{50, -5000, -100, -10000}, Case{100, 0, 25, 2500}, Case{0, -10000, 0, 0}}) {
    EXPECT_EQ(graph->SetVolume(c.volume), S_OK);
    EXPECT_EQ(graph->SetBalance(c.balance), S_OK);
    // No case expects 1, so a get_Volume that writes nothing is noticed.
    LONG value = 1;
    basic->get_Volume(&value);
    EXPECT_EQ(value, c.sentVolume);
    basic->get_Balance(&value);
    EXPECT_EQ(value, c.sentBalance);
    LONG read = -1;
    EXPECT_EQ(graph->GetVolume(&read), S_OK);
    EXPECT_EQ(read, c.volume);
    EXPECT_EQ(graph->GetBalance(&read), S_OK);
    EXPECT_EQ(read, c.balance);
  }
}

}  // namespace
