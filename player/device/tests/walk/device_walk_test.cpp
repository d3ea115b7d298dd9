// The device states end to end on the broker's real objects: the graph library's analog and
// digital objects (the library module loaded through the COM layer) and the broker's playback
// object, on the virtual cards, headless. Pictures are read back by gdk-pixbuf and saved as PNG
// beside the test's home; recordings are checked with ffprobe. A mode the graph objects do not
// offer yet is skipped with the reason, never stood in for.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "interfaces/graph_interfaces.h"
#include "interfaces/program_control_interfaces.h"
#include "outside/encoders/recording_filters.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "outside/volutrix/volutrix.h"
#include "platform/analog/alsa_capture.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/user/window.h"
#include "player/device/testing/broker_graph_rig.h"
#include "platform/testing/run_command.h"

using namespace KORVAN::DEVICE;
namespace fs = std::filesystem;

namespace {

std::string Capture(const std::string& command) { return RunCommand(command + " 2>/dev/null"); }

// A short MPEG-2 video and MP2 sound transport stream, as a digital recording is; its stamps
// start `offsetSeconds` in, as a recording's do (they carry the live stream's time).
bool MakeRecording(const fs::path& path, const char* pattern, const char* format = "mpegts", int offsetSeconds = 0) {
  const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + pattern +
                              "=size=720x576:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                              "-c:v mpeg2video -c:a mp2 -output_ts_offset " + std::to_string(offsetSeconds) +
                              " -f " + format + " " + path.string();
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

std::string Codecs(const fs::path& path) {
  return Capture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + path.string());
}

// A picture file the device saved, read by gdk-pixbuf and kept as PNG; its size, 0x0 when none.
std::pair<int, int> SaveAsPng(const fs::path& bitmap, const fs::path& png) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(bitmap.c_str(), nullptr);
  if (!picture) return {0, 0};
  const std::pair<int, int> size{gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)};
  gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return size;
}

// The mean difference per colour byte between a saved picture and ffmpeg's decode of the first
// picture of `recording` at the same size; 255 when either cannot be read.
double MeanDifference(const fs::path& png, const fs::path& recording) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  if (!picture) return 255;
  const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
  const std::string frame = Capture("ffmpeg -nostdin -v error -i " + recording.string() +
                                    " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  double total = 255;
  if (frame.size() == static_cast<size_t>(width) * height * 3 && gdk_pixbuf_get_n_channels(picture) >= 3) {
    const int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    double sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          sum += std::abs(int(pixels[y * stride + x * channels + c]) -
                          int(static_cast<unsigned char>(frame[(size_t(y) * width + x) * 3 + c])));
    total = sum / (double(width) * height * 3);
  }
  g_object_unref(picture);
  return total;
}

// Retries `step` until it succeeds or ten seconds pass: pictures arrive on the graph's threads.
bool Eventually(const std::function<bool()>& step) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

LRESULT PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow(LONG width, LONG height) {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = u"DeviceWalkWindow";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  return CreateWindowExW(0, u"DeviceWalkWindow", u"walk", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                         nullptr, nullptr, nullptr);
}

// The sound card behind the loopback line: its capture input plays a 1 kHz tone at the pace a
// card delivers it.
class LoopbackCapture : public AlsaSystem {
 public:
  std::vector<AlsaCaptureInfo> CaptureDevices() override {
    AlsaCaptureInfo info;
    info.pcm = "hw:0,0";
    info.cardName = "HDA Intel PCH";
    info.deviceName = "ALC892 Analog";
    info.cardId = "PCH";
    return {info};
  }
  std::unique_ptr<AlsaStream> Open(const std::string&, DWORD rate, WORD bits, WORD channels) override {
    if (bits != 16 || !rate || !channels) return nullptr;
    return std::make_unique<Tone>(rate, channels);
  }

 private:
  class Tone : public AlsaStream {
   public:
    Tone(DWORD rate, WORD channels) : rate_(rate), channels_(channels), next_(std::chrono::steady_clock::now()) {}
    long Read(BYTE* buffer, unsigned long frames, int) override {
      next_ += std::chrono::microseconds(1000000ull * frames / rate_);
      std::this_thread::sleep_until(next_);
      auto* out = reinterpret_cast<int16_t*>(buffer);
      for (unsigned long f = 0; f < frames; ++f, ++frame_) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(frame_) / rate_));
        for (WORD c = 0; c < channels_; ++c) *out++ = v;
      }
      return static_cast<long>(frames);
    }

   private:
    DWORD rate_;
    WORD channels_;
    uint64_t frame_ = 0;
    std::chrono::steady_clock::time_point next_;
  };
};

// The sound the graphs' audio renderers play: every stream counts the bytes queued on it. The
// streams may outlive the output, so they share the count.
class CountingAudioOutput : public IAudioOutput {
 public:
  CountingAudioOutput() { SetAudioOutput(this); }
  ~CountingAudioOutput() { SetAudioOutput(nullptr); }
  std::unique_ptr<IAudioStream> OpenStream(int, int) override { return std::make_unique<Stream>(bytes_); }
  size_t Bytes() const { return *bytes_; }

 private:
  struct Stream : IAudioStream {
    explicit Stream(std::shared_ptr<std::atomic<size_t>> bytes) : total(std::move(bytes)) {}
    void Queue(const BYTE*, size_t bytes) override { *total += bytes; }
    size_t QueuedBytes() override { return 0; }
    std::shared_ptr<std::atomic<size_t>> total;
  };
  std::shared_ptr<std::atomic<size_t>> bytes_ = std::make_shared<std::atomic<size_t>>(0);
};

class DeviceWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("device-walk-test");
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);  // the virtual cards only
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100), FakeAlsaMixer::Playback("Line", 0, 100)});
    mixer_.SetSwitchValue("hw:0", "Line", false, 1);
    InstallAlsaSystem(&capture_);
    library_ = InitAudioCtrl();
    // The live multiplex carries a NIT, as a broadcast does: the scan tune waits for one.
    ASSERT_TRUE(MakeRecording(home_ / "live.ts", "testsrc", "mpegts -mpegts_flags nit"));
    WriteCatalogue(false);
    // The record and time-shift modes' real encoders, multiplexers and playback object before the
    // maker library, which would serve its stand-ins for them.
    static const bool modeClasses = RegisterRecordClassObjects() == S_OK && RegisterCompressorClasses() == S_OK &&
                                    RegisterRecordingFilters() == S_OK && RegisterSbePlaybackClass() == S_OK;
    ASSERT_TRUE(modeClasses);
    device_testing::RegisterBrokerStandIns();
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
  }
  void TearDown() override {
    FreeAudioCtrl(library_);
    InstallAlsaSystem(nullptr);
    InstallDeviceTree(previous_);
  }
  // The virtual DVB-T card on the live stream; paced, the stream comes at its own rate, as a
  // time-shift buffer needs it.
  void WriteCatalogue(bool paced) {
    bda_testing::WriteCatalogue("<Card Name=\"Walk DVB-T\" CardId=\"901\" Standards=\"DVB-T\"><Mux Standard=\"DVB-T\" "
                                "Frequency=\"474000\" Bandwidth=\"8\" File=\"" + (home_ / "live.ts").string() +
                                "\"/></Card>",
                                paced);
  }
  CommParams Params(bool analog) const {
    CommParams p;
    p.SetInputType(analog ? 1 : 5);
    p.m_bIs525Line = analog;
    p.m_bGraphAudio = 0;  // the card's sound through the loopback line
    p.m_strLoopbackPlaybackDevice = u"HDA Intel PCH";
    p.m_strLoopbackPlaybackInput = u"Line";
    p.m_anColorValues = {128, 128, 0, 128, 0};
    return p;
  }
  // As a host does before the first picture: a scan tune of the multiplex through the program
  // control, then the first program with video from the list the object built.
  static HRESULT TuneFirstProgram(IGraphMasterDigitalGraph* digital) {
    ComPtr<IDVBTProgramControl3> control;
    ComPtr<IBaseGraph> graph;
    HRESULT hr = digital->GetInterface(IID_IDVBTProgramControl3, reinterpret_cast<void**>(&control));
    if (SUCCEEDED(hr)) hr = digital->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) return hr;
    DVBTProgramInfoWEx scan{};
    scan.Frequency = 474000;
    scan.BandWidth = 8;
    scan.ONID = scan.TSID = scan.SID = 9;
    if (FAILED(hr = control->SetDVBTProgram(scan))) return hr;
    graph->Run();
    BOOL parsed = FALSE;
    for (int i = 0; i < 3000 && !parsed; ++i)
      if (FAILED(control->IsParsingProgramOK(&parsed)) || !parsed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    LONG count = 0;
    control->GetDVBTProgramInfoCountWEx(&count);
    DVBTProgramInfoWEx program{};
    bool found = false;
    for (LONG i = 0; i < count && !found; ++i) found = control->GetDVBTProgramInfoWEx(i, &program) == S_OK && program.VideoPID;
    graph->Stop();
    if (!found) return E_FAIL;
    // The program is set while the graph runs, as a host tunes (the mapping reads the PMT then).
    graph->Run();
    hr = control->SetDVBTProgram(program);
    graph->Stop();
    return hr;
  }
  // The current picture through the device's snapshot, as PNG in the home folder.
  std::pair<int, int> Picture(TVDevice& device, const std::string& name) {
    const fs::path bitmap = home_ / (name + ".bmp");
    std::pair<int, int> size{0, 0};
    Eventually([&] {
      fs::remove(bitmap);
      if (!device.CaptureImage2File(CString(bitmap.c_str()))) return false;
      size = SaveAsPng(bitmap, home_ / (name + ".png"));
      return size.first > 0;
    });
    return size;
  }
  // Time-shift as a viewer uses it: live until the buffer holds two seconds (the digital object
  // knows seconds only once it has measured the stream's rate), pause, one second back, resume;
  // the picture then shown (0x0 when a step fails). `live` and `back` take the positions before
  // and right after the seek; with them the picture is taken once playback has moved on from
  // there.
  std::pair<int, int> PauseSeekBackResume(TVDevice& device, const std::string& name, double* live = nullptr,
                                          double* back = nullptr) {
    double position = 0;
    if (!device.ChangeAction(kActionRunning)) return {0, 0};
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Eventually([&] { return device.GetCurrentPosition(&position) && position >= 2; });
    if (!device.ChangeAction(kActionPaused)) return ADD_FAILURE() << "pause failed", std::pair{0, 0};
    if (!device.GetCurrentPosition(&position)) return ADD_FAILURE() << "no position", std::pair{0, 0};
    if (live) *live = position;
    if (!device.SetCurrentPosition(position > 1 ? position - 1 : 0))
      return ADD_FAILURE() << "seek back from " << position << " failed", std::pair{0, 0};
    if (back && !device.GetCurrentPosition(back)) return ADD_FAILURE() << "no position after the seek", std::pair{0, 0};
    if (!device.ChangeAction(kActionRunning)) return ADD_FAILURE() << "resume failed", std::pair{0, 0};
    if (back && !Eventually([&] { return device.GetCurrentPosition(&position) && position > *back; }))
      return ADD_FAILURE() << "playback did not move on from " << *back, std::pair{0, 0};
    return Picture(device, name);
  }
  // PauseSeekBackResume with the sound heard: the graph plays it before the pause and still after
  // the resume.
  std::pair<int, int> PauseSeekBackResumeHeard(TVDevice& device, const std::string& name, double* live, double* back) {
    CountingAudioOutput sound;
    const std::pair<int, int> picture = PauseSeekBackResume(device, name, live, back);
    const size_t resumed = sound.Bytes();
    EXPECT_GT(resumed, 0u) << name << ": no sound";
    EXPECT_TRUE(Eventually([&] { return sound.Bytes() > resumed; })) << name << ": no sound after the resume";
    return picture;
  }
  // Starts the state's mode. When it does not start, `probe` asks the graph object for the mode
  // itself: a mode the object does not have yet (E_NOTIMPL) is noted for the skip at the end of
  // the walk, any other failure fails the test. The state goes back to blank either way.
  bool StartMode(TVDevice& device, const std::function<HRESULT()>& probe, const std::string& mode) {
    if (device.GetCurrentState()->CreateStateMode(library_, 0, 0)) return true;
    device.ChangeState2(kStateBlank);
    const HRESULT hr = probe();
    EXPECT_EQ(hr, E_NOTIMPL) << mode << " failed: " << std::hex << hr;
    if (hr == E_NOTIMPL) missing_ += (missing_.empty() ? "" : "; ") + mode + " (it answers E_NOTIMPL)";
    return false;
  }

  fs::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  LoopbackCapture capture_;
  DWORD library_ = 0;
  std::string missing_;  // the modes the graph objects do not offer yet
};

TEST_F(DeviceWalkTest, AnalogCardPreviewShowsThePictureAndMutesTheLoopbackLineUntilItEnds) {
  auto device = device_testing::MakeBrokerGraphDevice(true);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->DeviceInitial(TRUE)) << std::hex << device->initialised;
  ASSERT_TRUE(device->ChangeState2(kStatePreview));
  TVDeviceState* state = device->GetCurrentState();
  state->SetCommParams(Params(true));
  ASSERT_TRUE(state->CreateStateMode(library_, 1, 1));  // main mute on
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 0);   // the loopback line follows it
  ASSERT_TRUE(device->ChangeAction(kActionRunning));
  const auto size = Picture(*device, "analog-preview");
  EXPECT_EQ(size, std::make_pair(720, 480));
  ASSERT_TRUE(device->ChangeState2(kStateBlank));
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);  // restored as found
}

TEST_F(DeviceWalkTest, AnalogCardRecordsAndTimeShiftsWithTheLoopbackLineMuted) {
  auto device = device_testing::MakeBrokerGraphDevice(true);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->DeviceInitial(TRUE));
  // Recording, when the graph object offers the mode.
  ComPtr<IGraphMasterAnalogGraphEx> ex;
  ASSERT_EQ(device->analog->QueryInterface(IID_IGraphMasterAnalogGraphEx, reinterpret_cast<void**>(&ex)), S_OK);
  const GraphRecordBlock probeBlock = DefaultRecordBlock((home_ / "probe.mpg").u16string().c_str());
  ASSERT_TRUE(device->ChangeState2(kStateRecord));
  auto* record = static_cast<RecordState*>(device->GetCurrentState());
  record->SetCommParams(Params(true));
  record->SetRecordParams(DefaultRecordBlock((home_ / "analog.mpg").u16string().c_str()));
  if (StartMode(*device, [&] { return ex->RecordModeEx(0, 1, 1, 0, 0, probeBlock, 0); }, "analog record mode")) {
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
    EXPECT_NE(Codecs(home_ / "analog.mpg").find("mpeg2video"), std::string::npos);
  }

  // Time-shift with the loopback line: muted whatever the main mute says, restored at the end.
  ASSERT_TRUE(device->ChangeState2(kStateTimeShift));
  auto* shift = static_cast<TimeShiftState*>(device->GetCurrentState());
  shift->SetCommParams(Params(true));
  shift->SetTimeShiftParams(DefaultRecordBlock((home_ / "analog.tsb").u16string().c_str()), GraphTimeShiftSettings{});
  if (StartMode(*device, [&] { return ex->TimeshiftModeEx(0, 1, 1, 0, probeBlock, GraphTimeShiftSettings{}); },
                "analog time-shift mode")) {
    EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 0);
    double live = 0, back = 0;
    EXPECT_EQ(PauseSeekBackResumeHeard(*device, "analog-timeshift", &live, &back), std::make_pair(720, 480));
    EXPECT_LT(back, live);
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
  }
  EXPECT_EQ(mixer_.Switch("hw:0", "Line", false), 1);
  if (!missing_.empty()) GTEST_SKIP() << "not walked: " << missing_;
}

// Playback of three recordings in the broker's playback object, the live analog picture beside
// it in a picture-in-picture window.
TEST_F(DeviceWalkTest, PlaybackOfThreeRecordingsWrapsAndShowsTheLivePictureBeside) {
  // The last one a program stream, as the record modes write them, its stamps 20 seconds in: the
  // picture comes at once all the same.
  const fs::path files[] = {home_ / "one.ts", home_ / "two.ts", home_ / "three.mpg"};
  const char* patterns[] = {"testsrc", "smptebars", "rgbtestsrc"};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(MakeRecording(files[i], patterns[i], i == 2 ? "vob" : "mpegts", i == 2 ? 20 : 0));
  auto device = device_testing::MakeBrokerGraphDevice(true);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->DeviceInitial(TRUE));
  ASSERT_TRUE(device->ChangeState2(kStatePlayBack));
  auto* playback = static_cast<PlayBackState*>(device->GetCurrentState());
  playback->SetCommParams(Params(true));
  playback->SetPlaybackParams({files[0].u16string(), files[1].u16string(), files[2].u16string()});
  ASSERT_TRUE(playback->CreateStateMode(library_, 0, 0));
  ASSERT_TRUE(device->PlayNext(0));
  ASSERT_TRUE(device->ChangeAction(kActionRunning));
  EXPECT_EQ(Picture(*device, "playback-1"), std::make_pair(720, 576));
  // Muted on the first file, still muted on the next; unmuted, at the level from before.
  ASSERT_TRUE(device->SetAudioVolume(60));
  ASSERT_TRUE(device->SetStateMute(1));
  INT number = 0, end = 0, mute = 0;
  for (int step = 2; step <= 3; ++step) {
    ASSERT_TRUE(device->PlayNext(1));
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
    ASSERT_TRUE(device->GetCurrentFileNum(&number));
    EXPECT_EQ(number, step);
    EXPECT_EQ(Picture(*device, "playback-" + std::to_string(step)), std::make_pair(720, 576));
    if (step == 2) {  // colour bars stand still: the picture shown is the file's, as ffmpeg decodes it
      EXPECT_LT(MeanDifference(home_ / "playback-2.png", files[1]), 4.0);
    }
  }
  ASSERT_TRUE(device->IsEndofPlayCounter(&end));
  EXPECT_EQ(end, 1);
  ASSERT_TRUE(device->PlayNext(1));  // past the last: the first again
  ASSERT_TRUE(device->GetCurrentFileNum(&number));
  EXPECT_EQ(number, 1);
  ASSERT_TRUE(device->GetStateMute(&mute));
  EXPECT_EQ(mute, 1);
  INT volume = 0;
  ASSERT_TRUE(device->GetAudioVolume(&volume));
  EXPECT_EQ(volume, 0);  // silent
  ASSERT_TRUE(device->SetStateMute(0));
  ASSERT_TRUE(device->GetAudioVolume(&volume));
  EXPECT_EQ(volume, 60);
  CString name;
  device->GetFileName(&name);
  EXPECT_EQ(name, CString(files[0].u16string().c_str()));
  ASSERT_TRUE(device->ChangeAction(kActionRunning));

  // The live picture beside the recording.
  HWND window = MakeWindow(360, 240);
  ASSERT_TRUE(window);
  ASSERT_TRUE(playback->CreateInnerPreview2(device->analog, &window, TRUE));
  EXPECT_EQ(device->GetPIPAction(), kActionRunning);
  INT pipMute = 0;
  ASSERT_TRUE(device->GetPIPMute(&pipMute));
  EXPECT_EQ(pipMute, 1);  // the inner preview starts muted
  PreviewState* inner = playback->InnerPreview();
  ASSERT_TRUE(inner);
  const fs::path pip = home_ / "pip.bmp";
  EXPECT_TRUE(Eventually([&] {
    INT can = 0;
    ILiveControl* live = nullptr;
    if (inner->GetInterface(IID_ILiveControl, reinterpret_cast<void**>(&live)) < 0) return false;
    const HRESULT hr = live->CanCaptureImage(reinterpret_cast<LONG*>(&can)) >= 0 && can
                           ? live->CaptureImage2File(pip.c_str())
                           : E_FAIL;
    live->Release();
    return SUCCEEDED(hr) && SaveAsPng(pip, home_ / "pip.png").first == 720;
  }));
  EXPECT_TRUE(device->ClosePIPPreview());
  EXPECT_FALSE(device->ClosePIPPreview());
  ASSERT_TRUE(device->ChangeState2(kStateBlank));
  DestroyWindow(window);
}

TEST_F(DeviceWalkTest, DigitalCardWalksFromPreviewThroughRecordAndTimeShiftToPlayback) {
  WriteCatalogue(true);
  auto device = device_testing::MakeBrokerGraphDevice(false);
  ASSERT_TRUE(device);
  if (!device->DeviceInitial(TRUE)) {
    ASSERT_EQ(device->initialised, E_NOTIMPL) << "initialisation failed: " << std::hex << device->initialised;
    GTEST_SKIP() << "not walked: the digital graph object has no InitializeEx yet (it answers E_NOTIMPL), so "
                    "nothing of the digital card can start";
  }
  ASSERT_EQ(TuneFirstProgram(device->digital), S_OK);
  // Preview.
  ASSERT_TRUE(device->ChangeState2(kStatePreview));
  device->GetCurrentState()->SetCommParams(Params(false));
  ASSERT_TRUE(device->GetCurrentState()->CreateStateMode(library_, 0, 0));
  ASSERT_TRUE(device->ChangeAction(kActionRunning));
  EXPECT_EQ(Picture(*device, "digital-preview"), std::make_pair(720, 576));

  // Record, kind 1, three times: the recordings the playback below plays.
  ComPtr<IGraphMasterDigitalGraph2> two;
  ASSERT_EQ(device->digital->QueryInterface(IID_IGraphMasterDigitalGraph2, reinterpret_cast<void**>(&two)), S_OK);
  const GraphRecordBlock probeBlock = DefaultRecordBlock((home_ / "probe.mpg").u16string().c_str());
  std::vector<std::u16string> recordings;
  for (int i = 1; i <= 3; ++i) {
    const fs::path file = home_ / ("record-" + std::to_string(i) + ".mpg");
    ASSERT_TRUE(device->ChangeState2(kStateRecord));
    auto* record = static_cast<RecordState*>(device->GetCurrentState());
    record->SetCommParams(Params(false));
    record->SetRecordParams(DefaultRecordBlock(file.u16string().c_str()));
    if (!StartMode(*device, [&] { return two->RecordModeEx(probeBlock, 0, 0); }, "digital record mode")) break;
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
    const std::string codecs = Codecs(file);
    EXPECT_NE(codecs.find("mpeg2video"), std::string::npos) << codecs;
    EXPECT_NE(codecs.find("mp2"), std::string::npos) << codecs;
    recordings.push_back(file.u16string());
  }

  // Time-shift: pause, seek back, resume.
  ASSERT_TRUE(device->ChangeState2(kStateTimeShift));
  auto* shift = static_cast<TimeShiftState*>(device->GetCurrentState());
  shift->SetCommParams(Params(false));
  const fs::path buffer = home_ / "buffer.tsb";
  shift->SetTimeShiftParams(DefaultRecordBlock(buffer.u16string().c_str()), GraphTimeShiftSettings{});
  if (StartMode(*device, [&] { return two->TimeshiftModeEx(GraphTimeShiftSettings{}, buffer.u16string().c_str()); },
                "digital time-shift mode")) {
    // The default settings take the maker's TimeShift filter: its ring file in the home folder.
    double live = 0, back = 0;
    EXPECT_EQ(PauseSeekBackResumeHeard(*device, "digital-timeshift", &live, &back), std::make_pair(720, 576));
    EXPECT_GE(live, 2);
    EXPECT_LT(back, live);
    EXPECT_TRUE(fs::exists(buffer));
    ASSERT_TRUE(device->ChangeState2(kStateBlank));
  }

  // Playback of the three recordings (without a record mode, three streams of the same kind
  // made by ffmpeg), the live picture beside it.
  if (recordings.size() < 3) {
    recordings.clear();
    for (const char* pattern : {"testsrc", "smptebars", "rgbtestsrc"}) {
      const fs::path file = home_ / (std::string(pattern) + ".ts");
      ASSERT_TRUE(MakeRecording(file, pattern));
      recordings.push_back(file.u16string());
    }
  }
  ASSERT_TRUE(device->ChangeState2(kStatePlayBack));
  auto* playback = static_cast<PlayBackState*>(device->GetCurrentState());
  playback->SetCommParams(Params(false));
  playback->SetPlaybackParams(recordings);
  ASSERT_TRUE(playback->CreateStateMode(library_, 0, 0));
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(device->PlayNext(step == 0 ? 0 : 1));
    ASSERT_TRUE(device->ChangeAction(kActionRunning));
  }
  INT number = 0;
  ASSERT_TRUE(device->GetCurrentFileNum(&number));
  EXPECT_EQ(number, 1);  // wrapped
  // The digital recordings' stamps carry the live stream's time, seconds in: shown all the same.
  EXPECT_EQ(Picture(*device, "digital-playback"), std::make_pair(720, 576));
  HWND window = MakeWindow(360, 240);
  ASSERT_TRUE(playback->CreateInnerPreview(device->digital, &window, TRUE));
  EXPECT_EQ(device->GetPIPAction(), kActionRunning);
  ASSERT_TRUE(device->ChangeState2(kStateBlank));
  DestroyWindow(window);
  if (!missing_.empty()) GTEST_SKIP() << "not walked: " << missing_;
}

}  // namespace
