// Two sub-program chains on a real multiplex, as a user meets them: ffmpeg makes three programs
// (red MPEG-2, a moving test pattern in MPEG-2, blue H.264, each with MPEG audio), the file
// source feeds a tee, one chain shows program 1 on the VMR-9 and one program 2 on the EVR, side
// by side in a parent window, headless. Their pictures, a switch to H.264, blocking, mute and
// input forwarding are checked on what the real decoders, renderers and Wave Effect do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "graph/psi/stream/dtv_stream.h"
#include "graph/psi/stream/tests/stream_rig.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/user/input.h"
#include "platform/user/screen.h"

namespace {

using namespace stream_test;

const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

constexpr int kWidth = 320, kHeight = 240;

SubProgramInfoW Program(LONG video, LONG audio, LONG number, const char16_t* name) {
  SubProgramInfoW program{};
  program.VideoPID = video;
  program.AudioPID = audio;
  program.ProgramNumber = number;
  program.PMTPID = 0x1000 + number - 1;
  std::char_traits<char16_t>::copy(program.Name, name, std::char_traits<char16_t>::length(name));
  return program;
}

// Pumps this thread's messages for about `ms` milliseconds.
void Pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
}

// Captures from the chain until a picture's mean colour satisfies `wanted` (the renderers start a
// second or so after a run); false when none does within about eight seconds.
template <class Wanted>
bool CaptureUntil(CDTVStream& chain, Wanted wanted, MeanColour* mean, BYTE** keep = nullptr) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    BYTE* image = nullptr;
    if (chain.CaptureImage(&image) == S_OK && image) {
      const uint32_t size = image[2] | image[3] << 8 | image[4] << 16 | static_cast<uint32_t>(image[5]) << 24;
      bool ok = MeanOf(image, size, mean) && wanted(*mean);
      if (ok && keep) {
        *keep = image;
        return true;
      }
      CoTaskMemFree(image);
      if (ok) return true;
    }
    Pump(200);
  }
  return false;
}

bool IsRed(const MeanColour& c) { return c.red > 180 && c.green < 70 && c.blue < 70; }
bool IsBlue(const MeanColour& c) { return c.blue > 180 && c.red < 70 && c.green < 70; }
bool IsPattern(const MeanColour& c) { return c.spread > 40; }  // many colours, not one

CRendererBase* RendererOf(const ComPtr<IBaseFilter>& filter) {
  return static_cast<CRendererBase*>(static_cast<CBaseFilter*>(filter.Get()));
}

// What the Wave Effect hands on, block by block.
struct SoundWatch {
  std::atomic<int> blocks{0};
  std::atomic<int> silentBlocks{0};
  static INT OnBlock(LONG_PTR, LONG_PTR, LONG_PTR, const BYTE* data, LONG size, LONG_PTR, LONG_PTR, void* context) {
    auto* self = static_cast<SoundWatch*>(context);
    bool silent = true;
    for (LONG i = 0; i < size && silent; ++i) silent = data[i] == 0;
    ++self->blocks;
    if (silent) ++self->silentBlocks;
    return 0;
  }
};

class SubProgramMultiplex : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = MakeProcessHome("dtv-stream-mux");
    ASSERT_EQ(RegisterWaveEffectFilter(), S_OK);
    ASSERT_EQ(RegisterStockClassObjects(), S_OK);
    ASSERT_EQ(RegisterRendererClasses(), S_OK);
    ASSERT_EQ(RegisterDecoderFilters(), S_OK);
    multiplex = home / "three.ts";
    const std::string command =
        std::string(FFMPEG) +
        " -nostdin -v error -y -f lavfi -i color=red:size=320x240:rate=25"
        " -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i color=blue:size=320x240:rate=25"
        " -f lavfi -i sine=f=440:r=48000 -f lavfi -i sine=f=660:r=48000 -f lavfi -i sine=f=880:r=48000 -t 20"
        " -map 0:v -map 3:a -map 1:v -map 4:a -map 2:v -map 5:a -c:v mpeg2video -q:v 4"
        " -c:v:2 libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2 -b:a 128k"
        " -streamid 0:0x100 -streamid 1:0x101 -streamid 2:0x200 -streamid 3:0x201 -streamid 4:0x300"
        " -streamid 5:0x301 -program program_num=1:title=Red:st=0:st=1"
        " -program program_num=2:title=Pattern:st=2:st=3 -program program_num=3:title=Blue:st=4:st=5"
        " -f mpegts " +
        multiplex.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  static inline std::filesystem::path home, multiplex;
};

TEST_F(SubProgramMultiplex, TwoChainsShowSwitchBlockAndMuteTheirPrograms) {
  TeeRig rig(multiplex);
  HWND parent = MakeParentWindow(2 * kWidth, kHeight);
  ASSERT_TRUE(parent);
  CDTVStream vmr, evr;
  ASSERT_EQ(vmr.ConnectStream(rig.graph.Get(), rig.FreeOutput().Get(), 3, 1, u"", 1, u""), S_OK);
  ASSERT_EQ(evr.ConnectStream(rig.graph.Get(), rig.FreeOutput().Get(), 4, 1, u"", 1, u""), S_OK);
  EXPECT_EQ(vmr.SetProgramW(Program(0x100, 0x101, 1, u"Red"), 0), S_OK);
  EXPECT_EQ(evr.SetProgramW(Program(0x200, 0x201, 2, u"Pattern"), 0), S_OK);
  ASSERT_EQ(vmr.SetParentWindow(parent, 1, WS_CHILD), S_OK);
  ASSERT_EQ(evr.SetParentWindow(parent, 1, WS_CHILD), S_OK);
  EXPECT_EQ(vmr.SetVideoRect(0, 0, kWidth, kHeight), S_OK);
  EXPECT_EQ(evr.SetVideoRect(kWidth, 0, 2 * kWidth, kHeight), S_OK);
  SoundWatch sound;
  ASSERT_EQ(vmr.MakerFilters().SetWaveEffectDataCallback(&SoundWatch::OnBlock, &sound), S_OK);
  ComPtr<IMediaControl> control = rig.Control();
  ASSERT_EQ(control->Run(), S_OK);

  // Each chain captures its own program.
  MeanColour mean;
  EXPECT_TRUE(CaptureUntil(vmr, IsRed, &mean)) << mean.red << " " << mean.green << " " << mean.blue;
  EXPECT_TRUE(CaptureUntil(evr, IsPattern, &mean)) << mean.spread;

  // Both pictures show side by side in the parent window.
  bool shown = false;
  for (int i = 0; i < 40 && !shown; ++i) {
    Pump(200);
    PaintPending();
    COLORREF left = ScreenPixel(kWidth / 2, kHeight / 2);
    shown = GetRValue(left) > 180 && GetBValue(left) < 70 && ScreenPixel(kWidth + 10, 10) != left;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(SaveWindowPng(parent, (home / "multiview.png").string()));
  EXPECT_EQ(evr.CaptureImageToFile(Utf8ToUtf16((home / "pattern.bmp").string()).c_str()), S_OK);
  EXPECT_TRUE(std::filesystem::file_size(home / "pattern.bmp") > 54);

  // A click in the EVR chain's window reaches the parent with the same parameters.
  SendMouseClick(kWidth + 40, 30);
  bool clicked = false;
  for (int i = 0; i < 100 && !clicked; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == parent && msg.message == WM_LBUTTONDOWN && GET_X_LPARAM(msg.lParam) == 40 &&
          GET_Y_LPARAM(msg.lParam) == 30)
        clicked = true;
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(clicked);

  // Mute: the Wave Effect hands on silence; unmuted, the sine again.
  EXPECT_GT(sound.blocks.load(), 0);
  EXPECT_EQ(vmr.SetMute(TRUE), S_OK);
  int muted = 0;
  EXPECT_EQ(vmr.GetMute(&muted), S_OK);
  EXPECT_EQ(muted, 1);
  Pump(300);
  int before = sound.blocks, silentBefore = sound.silentBlocks;
  Pump(600);
  EXPECT_GT(sound.blocks - before, 0);
  EXPECT_EQ(sound.blocks - before, sound.silentBlocks - silentBefore);
  EXPECT_EQ(vmr.SetMute(FALSE), S_OK);
  Pump(300);
  before = sound.blocks, silentBefore = sound.silentBlocks;
  Pump(600);
  EXPECT_GT(sound.blocks - before, sound.silentBlocks - silentBefore);

  // Blocking stops the EVR chain's pictures and sound; unblocking brings back the saved PIDs.
  CRendererBase* evrRenderer = RendererOf(evr.StockFilters().GetEVR());
  CRendererBase* evrSound = RendererOf(evr.StockFilters().GetAudioRenderer());
  auto counts = [&] { return std::make_pair(evrRenderer->RenderedCount(), evrSound->RenderedCount()); };
  EXPECT_EQ(evr.SetBlockVideoAudio(1), S_OK);
  // What was demultiplexed before still plays out; then nothing more comes.
  bool stopped = false;
  for (int i = 0; i < 10 && !stopped; ++i) {
    auto before = counts();
    Pump(600);
    stopped = counts() == before;
  }
  EXPECT_TRUE(stopped);
  const auto blocked = counts();
  EXPECT_EQ(evr.SetBlockVideoAudio(0), S_OK);
  bool resumed = false;
  for (int i = 0; i < 50 && !resumed; ++i) {
    Pump(100);
    resumed = counts().first > blocked.first && counts().second > blocked.second;
  }
  EXPECT_TRUE(resumed);
  EXPECT_EQ(PidOn(evr.Demultiplexer(), u"Video"), 0x200u);

  // The H.264 program on the VMR chain: its decoder is built, the graph runs again, blue shows.
  EXPECT_EQ(vmr.SetProgramW(Program(0x300, 0x301, 3, u"Blue"), 1), S_OK);
  OAFilterState state = State_Stopped;
  EXPECT_EQ(control->GetState(1000, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  EXPECT_TRUE(CaptureUntil(vmr, IsBlue, &mean)) << mean.red << " " << mean.green << " " << mean.blue;

  // Without its H.264 decoder in the filter set the chain captures through the VMR, the pixels
  // placed where the picture's own header says.
  vmr.MakerFilters().ReleaseH264Decoder();
  BYTE* image = nullptr;
  ASSERT_TRUE(CaptureUntil(vmr, IsBlue, &mean, &image)) << mean.red << " " << mean.green << " " << mean.blue;
  const uint32_t headerSize = image[14] | image[15] << 8;
  const uint32_t offset = image[10] | image[11] << 8;
  const uint32_t compression = image[30];
  EXPECT_EQ(offset, 14 + headerSize + (headerSize == 40 && compression == 3 ? 12 : 0));
  CoTaskMemFree(image);

  // Without an Audio Mixer there is no channel choice: the real Wave Effect's volume (per cent)
  // never takes the choice's code, which would silence the programme.
  int mix = 7;
  LONG volume = 0;
  for (int choice : {-1, 1, 0}) {
    SCOPED_TRACE(choice);
    EXPECT_EQ(evr.SetAudioMix(choice), E_NOTIMPL);
    EXPECT_EQ(evr.GetAudioMix(&mix), E_NOTIMPL);
    ASSERT_EQ(evr.MakerFilters().GetWaveEffectVolume(&volume), S_OK);
    EXPECT_EQ(volume, 100);
  }

  control->Stop();
  vmr.CloseStream();
  evr.CloseStream();
  DestroyWindow(parent);
}

}  // namespace
