// The device walk's helpers and fixture, compiled once for the walk's test files.
#include "player/device/tests/walk/device_walk_fixture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace device_walk {

std::string Capture(const std::string& command) { return RunCommand(command + " 2>/dev/null"); }

// A short MPEG-2 video and MP2 sound transport stream, as a digital recording is; its stamps
// start `offsetSeconds` in, as a recording's do (they carry the live stream's time).
bool MakeRecording(const fs::path& path, const char* pattern, const char* format, int offsetSeconds) {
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
bool Eventually(const std::function<bool()>& step, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool GrowsToHold(const fs::path& recording, const std::vector<std::string>& codecs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::string found = Codecs(recording);
    if (std::all_of(codecs.begin(), codecs.end(), [&](const std::string& c) { return found.find(c) != std::string::npos; }))
      return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

static LRESULT PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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


void DeviceWalkTest::SetUp() {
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

void DeviceWalkTest::TearDown() {
  FreeAudioCtrl(library_);
  InstallAlsaSystem(nullptr);
  InstallDeviceTree(previous_);
}

void DeviceWalkTest::WriteCatalogue(bool paced) {
  bda_testing::WriteCatalogue("<Card Name=\"Walk DVB-T\" CardId=\"901\" Standards=\"DVB-T\"><Mux Standard=\"DVB-T\" "
                              "Frequency=\"474000\" Bandwidth=\"8\" File=\"" + (home_ / "live.ts").string() +
                              "\"/></Card>",
                              paced);
}

CommParams DeviceWalkTest::Params(bool analog) const {
  CommParams p;
  p.SetInputType(analog ? 1 : 5);
  p.m_bIs525Line = analog;
  p.m_bGraphAudio = 0;  // the card's sound through the loopback line
  p.m_strLoopbackPlaybackDevice = u"HDA Intel PCH";
  p.m_strLoopbackPlaybackInput = u"Line";
  p.m_anColorValues = {128, 128, 0, 128, 0};
  return p;
}

HRESULT DeviceWalkTest::TuneFirstProgram(IGraphMasterDigitalGraph* digital) {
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

std::pair<int, int> DeviceWalkTest::Picture(TVDevice& device, const std::string& name) {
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

std::pair<int, int> DeviceWalkTest::PauseSeekBackResume(TVDevice& device, const std::string& name, double* live, double* back) {
  double position = 0;
  if (!device.ChangeAction(kActionRunning)) return {0, 0};
  // Two seconds into the buffer, so the seek has somewhere to go back to.
  if (!Eventually([&] { return device.GetCurrentPosition(&position) && position >= 2; }, 30))
    return ADD_FAILURE() << "the buffer did not reach 2 s (at " << position << ")", std::pair{0, 0};
  if (!device.ChangeAction(kActionPaused)) return ADD_FAILURE() << "pause failed", std::pair{0, 0};
  if (!device.GetCurrentPosition(&position)) return ADD_FAILURE() << "no position", std::pair{0, 0};
  if (live) *live = position;
  const double paused = position;
  if (!device.SetCurrentPosition(position > 1 ? position - 1 : 0))
    return ADD_FAILURE() << "seek back from " << position << " failed", std::pair{0, 0};
  if (back && !device.GetCurrentPosition(back)) return ADD_FAILURE() << "no position after the seek", std::pair{0, 0};
  if (!device.ChangeAction(kActionRunning)) return ADD_FAILURE() << "resume failed", std::pair{0, 0};
  if (back && !Eventually([&] { return device.GetCurrentPosition(&position) && position > *back; }))
    return ADD_FAILURE() << "playback did not move on from " << *back << " (paused at " << paused << ", now " << position << ")",
           std::pair{0, 0};
  return Picture(device, name);
}

std::pair<int, int> DeviceWalkTest::PauseSeekBackResumeHeard(TVDevice& device, const std::string& name, double* live, double* back) {
  CountingAudioOutput sound;
  const std::pair<int, int> picture = PauseSeekBackResume(device, name, live, back);
  const size_t resumed = sound.Bytes();
  EXPECT_GT(resumed, 0u) << name << ": no sound";
  EXPECT_TRUE(Eventually([&] { return sound.Bytes() > resumed; })) << name << ": no sound after the resume";
  return picture;
}

bool DeviceWalkTest::StartMode(TVDevice& device, const std::function<HRESULT()>& probe, const std::string& mode) {
  if (device.GetCurrentState()->CreateStateMode(library_, 0, 0)) return true;
  device.ChangeState2(kStateBlank);
  // A mode the graph object does not offer (E_NOTIMPL) fails the walk as any other refusal does.
  const HRESULT hr = probe();
  ADD_FAILURE() << mode << " did not start: 0x" << std::hex << hr;
  return false;
}

}  // namespace device_walk
