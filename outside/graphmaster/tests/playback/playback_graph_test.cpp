// The playback object on songs and videos ffmpeg makes: the length ffprobe reads, sound reaching
// the audio renderer (and pictures the video renderer) through the maker's decoders or the
// source's own, a seek near the end landing near its target, and the end of the file reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "interfaces/graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/graphmaster/graph_master.h"
#include "outside/graphmaster/playback_graph.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  pclose(pipe);
  return out;
}

// Polls (bounded) until `done`; a broken graph fails the test instead of hanging it.
template <class Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

struct Song {
  const char* name;
  const char* encode;
  bool video;
};

// The four the music page lists, a lossless one, and the video containers the library lists:
// pictures and sound through the maker's decoders (MPEG-1, MPEG-2, H.264; MPEG audio, AC-3, AAC)
// or decoded by the source (MPEG-4 part 2, Vorbis).
constexpr Song kSongs[] = {
    {"song.mp3", "-vn -c:a libmp3lame", false},
    {"song.wav", "-vn -c:a pcm_s16le", false},
    {"song.m4a", "-vn -c:a aac", false},
    {"song.wma", "-vn -c:a wmav2", false},
    {"song.flac", "-vn -c:a flac", false},
    {"film.mp4", "-c:v libx264 -preset ultrafast -g 25 -c:a aac", true},
    {"film.mkv", "-c:v libx264 -preset ultrafast -g 25 -c:a libvorbis", true},
    {"film.avi", "-c:v mpeg4 -g 25 -c:a libmp3lame", true},
    {"film.mpg", "-c:v mpeg1video -g 25 -c:a mp2", true},
    {"film.ts", "-c:v mpeg2video -g 25 -c:a ac3", true},
};

class PlaybackGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("playback-graph-test");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0)));
    ASSERT_EQ(RegisterStockClassObjects(), S_OK);
    ASSERT_EQ(RegisterRendererClasses(), S_OK);
    ASSERT_EQ(RegisterDecoderFilters(), S_OK);
    RegisterGraphMasterClasses();
  }
  void TearDown() override { CoUninitialize(); }

  // The renderer named in the graph, as the platform's renderer.
  static CRendererBase* Renderer(CPlaybackGraph& graph, const char16_t* name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(graph.GraphBuilder()->FindFilterByName(name, &filter)) || !filter) return nullptr;
    return dynamic_cast<CRendererBase*>(filter.Get());
  }
  static bool Ended(CPlaybackGraph& graph) {
    LONG code = 0;
    LONG_PTR a = 0, b = 0;
    while (graph.GetNotifyEvent(&code, &a, &b) == S_OK)
      if (code == EC_COMPLETE) return true;
    return false;
  }

  std::filesystem::path home_;
};

TEST_F(PlaybackGraphTest, SongsAndVideosPlaySeekAndEnd) {
  for (const Song& song : kSongs) {
    SCOPED_TRACE(song.name);
    const std::string path = (home_ / song.name).string();
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                             "sine=frequency=440 -t 3 " + std::string(song.encode) + " '" + path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const double probed =
        std::atof(Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'").c_str());

    auto* graph = new CPlaybackGraph;
    ComPtr<IGraphMasterPlaybackGraph> owner;
    owner.Attach(static_cast<IGraphMasterPlaybackGraph*>(graph));
    ASSERT_EQ(graph->PlaybackInitializeW(nullptr, std::u16string(path.begin(), path.end()).c_str()), S_OK);
    double duration = 0;
    ASSERT_EQ(graph->GetDuration(&duration), S_OK);
    EXPECT_NEAR(duration, probed, 0.001);

    CRendererBase* sound = Renderer(*graph, u"Audio Renderer");
    ASSERT_NE(sound, nullptr);
    CRendererBase* picture = Renderer(*graph, u"Video Renderer");
    EXPECT_EQ(picture != nullptr, song.video);
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return sound->RenderedCount() >= 3; })) << "sound reaches the renderer";
    if (picture) {
      EXPECT_TRUE(WaitFor([&] { return picture->RenderedCount() >= 3; })) << "pictures reach the renderer";
    }
    double position = -1;
    ASSERT_EQ(graph->GetCurrentPosition(&position), S_OK);
    EXPECT_GE(position, 0.0);
    EXPECT_LT(position, 2.0);

    // Near the end: the position jumps there (a picture to its key frame a second apart at most)
    // and the end of the file is reported.
    const double target = duration - 0.5;
    ASSERT_EQ(graph->SetCurrentPosition(target), S_OK);
    ASSERT_EQ(graph->GetCurrentPosition(&position), S_OK);
    EXPECT_NEAR(position, target, song.video ? 1.0 : 0.1);
    EXPECT_TRUE(WaitFor([&] { return Ended(*graph); })) << "EC_COMPLETE";
    ASSERT_EQ(graph->GetCurrentPosition(&position), S_OK);
    EXPECT_NEAR(position, duration, 0.6);
    EXPECT_EQ(graph->PlaybackClose(), S_OK);
  }
}

}  // namespace

namespace {

struct ShapeCase {
  const char* name;
  const char* encode;
  int width, height;
  const char* aspect;
  int pictureColumns;  // of the 480x270 window the picture covers when its shape is kept
};

// A Video CD's MPEG-1, broadcast MPEG-2 at 4:3 and anamorphic 16:9, a source-decoded MPEG-4 and
// H.264 of a 4:3 DVD size: none square-pixelled, so each shows its shape only through the
// stream's aspect.
constexpr ShapeCase kShapes[] = {
    {"vcd.mpg", "-c:v mpeg1video -f vcd", 352, 288, "4:3", 360},
    {"pal43.ts", "-c:v mpeg2video", 720, 576, "4:3", 360},
    {"pal169.ts", "-c:v mpeg2video", 720, 576, "16:9", 480},
    {"pal43.avi", "-c:v mpeg4", 720, 576, "4:3", 360},
    {"ntsc43.mp4", "-c:v libx264 -preset ultrafast", 720, 480, "4:3", 360},
};

// The columns of the window's middle row that show the (grey) picture, not the black bars.
int PictureColumns(const std::vector<BYTE>& pixels, LONG width, LONG height) {
  int columns = 0;
  const size_t row = static_cast<size_t>(height / 2) * static_cast<size_t>(width) * 4;
  for (LONG x = 0; x < width; ++x)
    if (pixels[row + static_cast<size_t>(x) * 4 + 1] > 100) ++columns;
  return columns;
}

TEST_F(PlaybackGraphTest, APictureKeepsItsShapeInAWideWindowWithBarsAtItsSides) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::string path = (home_ / shape.name).string();
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0xC0C0C0:size=" +
                             std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             ":rate=25 -t 2 -an " + shape.encode + " -aspect " + shape.aspect + " '" + path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    auto* graph = new CPlaybackGraph;
    ComPtr<IGraphMasterPlaybackGraph> owner;
    owner.Attach(static_cast<IGraphMasterPlaybackGraph*>(graph));
    ASSERT_EQ(graph->PlaybackInitializeW(nullptr, std::u16string(path.begin(), path.end()).c_str()), S_OK);
    // As the player hands on the viewer's "keep the shape" choice.
    ASSERT_EQ(graph->SetAspectRatioMode(1), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(graph->GraphBuilder()->FindFilterByName(u"Video Renderer", &filter), S_OK);
    auto* picture = dynamic_cast<CVideoRenderer*>(filter.Get());
    ASSERT_NE(picture, nullptr);
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
    ASSERT_EQ(window->SetWindowPosition(0, 0, 480, 270), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return picture->RenderedCount() >= 3; })) << "pictures reach the renderer";
    LONG w = 0, h = 0;
    const std::vector<BYTE> pixels = picture->WindowPixels(&w, &h);
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 270);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
    EXPECT_NEAR(PictureColumns(pixels, w, h), shape.pictureColumns, 3);
    const size_t middle = static_cast<size_t>(h / 2) * w * 4;
    if (shape.pictureColumns < w) {
      EXPECT_EQ(pixels[middle + 10 * 4 + 1], 0) << "a black bar at the left";
      EXPECT_EQ(pixels[middle + static_cast<size_t>(w - 10) * 4 + 1], 0) << "a black bar at the right";
    }
    // Stretched at the viewer's word: the picture fills the window again.
    ASSERT_EQ(graph->SetAspectRatioMode(0), S_OK);
    EXPECT_NEAR(PictureColumns(picture->WindowPixels(&w, &h), w, h), 480, 1);
    EXPECT_EQ(graph->PlaybackClose(), S_OK);
  }
}

}  // namespace
