// CVylControl as the player drives it, on the real device classes over the virtual cards of the
// sample catalogue (the broker's graph objects, the graph library module), headless: analog
// inputs chosen by the numbers the wrapper lists (each input's picture kept as PNG), time-shift
// with its buffer path read back, indexes past the devices refused, the log rows with their
// arguments, a tuner unplugged and plugged again through the arrival notifier, DiSEqC on the
// satellite card in the same process as the analog card, and the T/C stick scanning its cable
// multiplex (its list against ffprobe's) and showing its program.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/encoders/recording_filters.h"
#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/udev/device_tree.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "player/base/log_tracker.h"
#include "player/device/control/usb_device_change.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"

using namespace KORVAN::CONTROL;
namespace fs = std::filesystem;

namespace {

class CaptureTracker : public KORVAN::LOG::Tracker {
 public:
  CaptureTracker(std::vector<std::string>* lines, std::mutex* lock) : lines_(lines), lock_(lock) {}
  int CheckRotate() override { return 1; }
  int Write(const std::u16string& line) override {
    std::lock_guard guard(*lock_);
    lines_->push_back(Utf16ToUtf8(line));
    return 1;
  }

 private:
  std::vector<std::string>* lines_;
  std::mutex* lock_;
};

bool Eventually(const std::function<bool()>& step, int seconds = 15) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class VylSeen : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("vyl-control-seen");
    setenv("CORVEXA_HEADLESS", "1", 1);
    // The graph library's debug trace only with CORVEXA_TRACE=1.
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);  // the virtual cards only
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    KORVAN::LOG::InfoTracker::GetInstance()->Install(std::make_unique<CaptureTracker>(&lines_, &linesLock_));
    KORVAN::LOG::InfoTracker::GetInstance()->SetLevel(4);
    device_testing::RegisterBrokerStandIns();
    // The time-shift mode's encoders and multiplexer.
    ASSERT_EQ(RegisterRecordClassObjects(), S_OK);
    ASSERT_EQ(RegisterCompressorClasses(), S_OK);
    ASSERT_EQ(RegisterRecordingFilters(), S_OK);
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    ASSERT_EQ(vyl_.Initialize(nullptr, CString(home_.c_str()), 1572, u"Corvexa TV Player", nullptr, u""), 1);
  }
  void TearDown() override {
    vyl_.Uninitialize();
    KORVAN::LOG::InfoTracker::DestroyInstance();
    InstallFileSystemRoots(nullptr);
    InstallDeviceTree(previous_);
  }

  // The device of that class name; -1 when none was loaded.
  INT DeviceOf(const std::u16string& className) {
    for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
      if (className == vyl_.GetControllayer()->Device(i)->GetClassName()) return i;
    return -1;
  }
  bool Logged(const std::string& text) {
    std::lock_guard guard(linesLock_);
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // The device's picture once one with content came, kept as <home>/<name>.png (and copied to
  // $CORVEXA_KEEP_PICTURES/ when set, for a look); its size, 0x0 when none came.
  std::pair<int, int> Picture(INT index, const std::string& name) {
    const fs::path bitmap = home_ / (name + ".bmp"), png = home_ / (name + ".png");
    std::pair<int, int> size{0, 0};
    Eventually([&] {
      fs::remove(bitmap);
      if (!vyl_.CaptureImage2File(index, CString(bitmap.c_str()))) return false;
      GdkPixbuf* picture = gdk_pixbuf_new_from_file(bitmap.c_str(), nullptr);
      if (!picture) return false;
      const bool flat = Flat(picture);
      if (!flat) {
        size = {gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)};
        gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr);
      }
      g_object_unref(picture);
      return !flat;
    });
    if (const char* keep = std::getenv("CORVEXA_KEEP_PICTURES"); keep && fs::exists(png))
      fs::copy_file(png, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
    return size;
  }
  // Whether a kept picture has colour (the tuner's bars) rather than only greys (the ramp of the
  // composite input, the checkerboard of the S-Video inputs).
  bool Coloured(const std::string& name) {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file((home_ / (name + ".png")).c_str(), nullptr);
    if (!picture) return false;
    bool colour = false;
    const int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* p = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < gdk_pixbuf_get_height(picture) && !colour; y += 16)
      for (int x = 0; x < gdk_pixbuf_get_width(picture) && !colour; x += 16) {
        const guchar* px = p + y * stride + x * channels;
        colour = std::abs(px[0] - px[1]) > 40 || std::abs(px[1] - px[2]) > 40;
      }
    g_object_unref(picture);
    return colour;
  }
  static bool Flat(GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < height; y += 8)
      for (int x = 0; x < width; x += 8)
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(pixels[y * stride + x * channels + c]) - int(pixels[c])) > 24) return false;
    return true;
  }

  // The analog source as the main window selects it: the input, then the tuner on channel 4.
  bool SelectAnalog(INT index, INT type, INT number) {
    CommParams params;
    params.SetInputType(type);
    params.m_bIs525Line = 1;
    params.m_bGraphAudio = 1;  // the card's own sound through the graph
    params.m_anColorValues = {128, 128, 0, 128, 0};
    if (vyl_.SetInSource(index, type, params, number) != 1) return false;
    return type != kInputAnalogTV || vyl_.GetControllayer()->SetInChannel(index, 4) == 1;
  }

  fs::path home_;
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  std::vector<std::string> lines_;
  std::mutex linesLock_;
  CVylControl vyl_;
};

TEST_F(VylSeen, AnalogInputsAreChosenByTheNumbersTheWrapperLists) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  std::vector<InputSourceEntry> inputs = vyl_.GetInSources(analog, false);
  std::string listed;
  for (const auto& e : inputs) listed += e.name.ToUtf8() + ";";
  // As the crossbar counts them: two S-Video connectors, numbered 1 and 2.
  std::string numbered;
  for (const auto& e : inputs) numbered += std::to_string(e.type) + ":" + std::to_string(e.index) + ";";
  EXPECT_EQ(listed, "Analog TV;Composite;S-Video;S-Video;FM Radio;");
  EXPECT_EQ(numbered, "1:1;2:1;3:1;3:2;4:1;");
  for (const InputSourceEntry& e : inputs) {
    if (e.type == kInputFM) continue;  // no picture
    const std::string name = e.name.ToUtf8();
    SCOPED_TRACE(name);
    ASSERT_TRUE(SelectAnalog(analog, e.type, e.index));
    const InputSourceEntry current = vyl_.GetCurrentInSource(analog);
    EXPECT_EQ(current.type, e.type);
    EXPECT_EQ(current.index, e.index);
    // The current input is named by its type, with its number from the second on.
    EXPECT_EQ(current.name.ToUtf8(), e.index < 2 ? name : name + " " + std::to_string(e.index));
    ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
    std::string file = "analog-input-" + name + "-" + std::to_string(e.index);
    for (char& c : file)
      if (c == ' ') c = '-';
    EXPECT_EQ(Picture(analog, file), std::make_pair(720, 480));
    EXPECT_EQ(Coloured(file), e.type == kInputAnalogTV) << "the tuner's bars, the other inputs' greys";
    // Still the input chosen while the picture runs.
    EXPECT_EQ(vyl_.GetCurrentInSource(analog).index, e.index);
    ASSERT_EQ(vyl_.StopDevice(analog), 1);
  }
  // No input 0, and no second composite input.
  EXPECT_EQ(vyl_.SetInSource(analog, kInputSVideo, CommParams(), 0), 0);
  EXPECT_EQ(vyl_.SetInSource(analog, kInputComposite, CommParams(), 2), 0);
}

TEST_F(VylSeen, TimeShiftKeepsItsBufferPathReadable) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  const fs::path buffer = home_ / "Zeitversetzt Ü 时移.tsb";
  const CString path(buffer.c_str());
  ASSERT_EQ(vyl_.StartTimeShift(analog, nullptr, 0, 0, path, 1, kInputAnalogTV), 1);
  CString name;
  vyl_.GetFileName(analog, &name);
  EXPECT_EQ(name.ToUtf8(), buffer.string());
  GraphRecordBlock block{};
  GraphTimeShiftSettings settings{};
  ASSERT_EQ(vyl_.GetControllayer()->GetTimeShiftParams(analog, &block, &settings), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block.bytes + 4)), path.str());
  EXPECT_EQ(Picture(analog, "analog-timeshift"), std::make_pair(352, 240)) << "quality 0: the block's 352 x 240";
  ASSERT_EQ(vyl_.StopDevice(analog), 1);
  // A path the block cannot hold whole is refused, not cut into another file's name.
  const CString tooLong((home_ / std::string(300, 'x')).c_str());
  EXPECT_EQ(vyl_.StartTimeShift(analog, nullptr, 0, 0, tooLong, 1, kInputAnalogTV), 0);
  EXPECT_EQ(vyl_.GetCurrentStateID(analog), KORVAN::DEVICE::kStateBlank);
}

// Every record accessor and state change with an index past the devices (or negative) answers
// 0, null or -1 and touches nothing (it used to read and write past the records).
struct PastTheEnd {
  const char* name;
  INT (*call)(CVylControl& vyl, INT index);
  INT expected;
};
constexpr PastTheEnd kPastTheEnd[] = {
    {"GetDefaultInputSource", [](CVylControl& v, INT i) { return v.GetDefaultInputSource(i); }, 0},
    {"GetCountryCode", [](CVylControl& v, INT i) { return v.GetCountryCode(i); }, 0},
    {"GetCurrentProgramInfo", [](CVylControl& v, INT i) { return INT(v.GetCurrentProgramInfo(i) != nullptr); }, 0},
    {"GetRecParam", [](CVylControl& v, INT i) { return INT(v.GetRecParam(i) != nullptr); }, 0},
    {"SetVideoWindowHandle", [](CVylControl& v, INT i) { return v.SetVideoWindowHandle(i, nullptr), 0; }, 0},
    {"SetCountryCode", [](CVylControl& v, INT i) { return v.SetCountryCode(i, 49), 0; }, 0},
    {"SetRecParam", [](CVylControl& v, INT i) { return v.SetRecParam(i, &v), 0; }, 0},
    {"SetDeviceCommParams", [](CVylControl& v, INT i) { return v.SetDeviceCommParams(i, CommParams()), 0; }, 0},
    {"SetProgram",
     [](CVylControl& v, INT i) {
       const BaseProgramInfo program;
       return v.SetProgram(i, program, 1, kWindowPreview, 0);
     },
     0},
    {"StartPreview", [](CVylControl& v, INT i) { return v.StartPreview(i, nullptr, 1); }, 0},
    {"StartTimeShift", [](CVylControl& v, INT i) { return v.StartTimeShift(i, nullptr, 0, 0, u"/tmp/x", 1, 1); }, 0},
    {"StartPlayback", [](CVylControl& v, INT i) { return v.StartPlayback(i, nullptr, {u"/tmp/x.mpg"}, 0, 1); }, 0},
    {"StopDevice", [](CVylControl& v, INT i) { return v.StopDevice(i); }, 0},
    {"ChangeAction", [](CVylControl& v, INT i) { return v.ChangeAction(i, 2); }, 0},
    {"SetInSource", [](CVylControl& v, INT i) { return v.SetInSource(i, kInputAnalogTV, CommParams(), 1); }, 0},
    {"SetCountry", [](CVylControl& v, INT i) { return v.SetCountry(i, 49, 5, 16); }, 0},
    {"SetInChannel", [](CVylControl& v, INT i) { return v.SetInChannel(i, 16); }, 0},
    {"SetAspectRatioMode", [](CVylControl& v, INT i) { return v.SetAspectRatioMode(i, 1); }, 0},
    {"SetOverScanSize", [](CVylControl& v, INT i) { return v.SetOverScanSize(i, 8); }, 0},
    {"SetColorControlValues", [](CVylControl& v, INT i) { return v.SetColorControlValues(i, 0, 100, 2); }, 0},
    {"RestoreSubtitleState", [](CVylControl& v, INT i) { return v.RestoreSubtitleState(i, -1); }, -1},
    {"GetColorKey", [](CVylControl& v, INT i) {
       DWORD key = 0;
       return v.GetColorKey(i, &key);
     }, 0},
    {"CreateDevice", [](CVylControl& v, INT i) { return v.CreateDevice(i); }, 0},
    {"DestroyDevice", [](CVylControl& v, INT i) { return v.DestroyDevice(i, TRUE); }, 0},
};

TEST_F(VylSeen, EveryIndexPastTheDevicesIsRefused) {
  const INT count = vyl_.GetDeviceCount();
  ASSERT_GT(count, 0);
  for (const PastTheEnd& c : kPastTheEnd)
    for (INT index : {count, count + 5, -1}) EXPECT_EQ(c.call(vyl_, index), c.expected) << c.name << " " << index;
  EXPECT_EQ(vyl_.GetDeviceCount(), count);
}

TEST_F(VylSeen, LogRowsShowTheArgumentsTheyName) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  Controllayer& layer = *vyl_.GetControllayer();
  layer.SetPIPPreview(analog, nullptr, 1);
  EXPECT_TRUE(Logged("[ENTRY]SetPIPPreview bAutoRun=1"));
  layer.SetFileChangeNotified(analog, nullptr, 1561u);
  EXPECT_TRUE(Logged("[ENTRY]SetFileChangeNotified uMsg=1561"));
  EXPECT_EQ(std::u16string(Controllayer::GetWindowName()), u"ControllayerWin");
  EXPECT_EQ(std::u16string(Controllayer::GetClassName()), u"Controllayer");
}

// What the player's main window hears of device changes; the test then does what the window does
// with them (a removal unloads the card's device, an arrival reloads and creates it).
struct MainWindow {
  static MainWindow* current;
  std::vector<std::string> seen;

  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DEVICECHANGE) return DefWindowProcW(hwnd, message, wParam, lParam);
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    current->seen.push_back((wParam == DBT_DEVICEARRIVAL ? "arrival " : "removal ") + Utf16ToUtf8(record->dbcc_name));
    return TRUE;
  }
};
MainWindow* MainWindow::current = nullptr;

TEST_F(VylSeen, ATunerPluggedAgainPreviewsAgain) {
  INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  const CString board = vyl_.GetDeviceDisplayName(analog);
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  EXPECT_EQ(Picture(analog, "replug-before"), std::make_pair(720, 480));
  ASSERT_EQ(vyl_.StopDevice(analog), 1);

  // The notifier hears the card's video node go and come back (fake udev).
  MainWindow main;
  MainWindow::current = &main;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &MainWindow::Proc;
  cls.lpszClassName = u"VylSeenMainWindow";
  RegisterClassExW(&cls);
  HWND window = CreateWindowExW(0, u"VylSeenMainWindow", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    CUSBDeviceChange notifier(window, &tree_);
    UdevDevice node;
    node.subsystem = "video4linux";
    node.sysname = "video0";
    node.syspath = "/sys/devices/virtual/video4linux/video0";
    node.devnode = "/dev/video0";
    tree_.Add(node);
    tree_.Remove(node.syspath);
    tree_.Add(node);
    ASSERT_TRUE(Eventually([&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      return main.seen.size() == 3;
    }));
  }
  DestroyWindow(window);
  EXPECT_EQ(main.seen, (std::vector<std::string>{"arrival /dev/video0", "removal /dev/video0", "arrival /dev/video0"}));

  // Pulled out: the window's device goes.
  const INT before = vyl_.GetDeviceCount();
  vyl_.UnloadDevice(analog);
  ASSERT_EQ(vyl_.GetDeviceCount(), before - 1);
  // Plugged in again: reloaded, the record at the index the control layer gave it. A reloaded
  // device has no graph objects until it is created.
  std::vector<INT> added;
  ASSERT_TRUE(vyl_.ReloadDevices(board, &added));
  ASSERT_EQ(added.size(), 1u);
  analog = added[0];
  EXPECT_EQ(vyl_.GetDeviceDisplayName(analog), board);
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1) == 0 || vyl_.StartPreview(analog, nullptr, 1) == 0)
      << "a device reloaded after its arrival shows nothing before CreateDevice";
  vyl_.StopDevice(analog);
  ASSERT_EQ(vyl_.CreateDevice(analog), 1);
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  EXPECT_EQ(Picture(analog, "replug-after"), std::make_pair(720, 480));
  EXPECT_TRUE(Coloured("replug-after"));
  ASSERT_EQ(vyl_.StopDevice(analog), 1);

  // Released for another device and created again, as the pages switch devices.
  EXPECT_EQ(vyl_.DestroyDevice(analog, TRUE), 1);
  EXPECT_EQ(vyl_.StartPreview(analog, nullptr, 1), 0) << "no graph objects while destroyed";
  vyl_.StopDevice(analog);
  ASSERT_EQ(vyl_.CreateDevice(analog), 1);
  EXPECT_TRUE(Logged("[ENTRY]CreateDevice"));
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  EXPECT_EQ(Picture(analog, "recreated"), std::make_pair(720, 480));
  ASSERT_EQ(vyl_.StopDevice(analog), 1);
}

TEST_F(VylSeen, DiseqcAndAnalogCardsWorkInOneProcess) {
  const INT satellite = DeviceOf(u"DVBSDevice"), analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(satellite, 0);
  ASSERT_GE(analog, 0);
  ASSERT_EQ(vyl_.SetInSource(satellite, kInputDVBS, CommParams(), 1), 1);
  EXPECT_EQ(vyl_.IsSupportDiSEqC(satellite), 1) << "the satellite card's device-API object takes DiSEqC";
  DiseqcPacket packet{1, 4, {0xE0, 0x10, 0x38, 0xF0}};  // committed switch, port 1
  INT index = satellite;
  EXPECT_EQ(vyl_.SendDiSEqCCommand(&index, &packet), 1);
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  EXPECT_EQ(Picture(analog, "analog-beside-diseqc"), std::make_pair(720, 480));
  ASSERT_EQ(vyl_.StopDevice(analog), 1);
}

// The T/C stick of the sample catalogue: a device of its own (a DVB-C-only card gets none), its
// cable multiplex scanned on its DVB-C input as the scan page does, the list as ffprobe reads the
// multiplex, and the program's picture.
TEST_F(VylSeen, TheTCStickScansItsCableMultiplexAndShowsItsProgram) {
  INT stick = -1;
  for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
    if (vyl_.GetDeviceDisplayName(i).ToUtf8().find("Corvexa Virtual DVB-T/C") != std::string::npos) stick = i;
  ASSERT_GE(stick, 0) << "the T/C stick has a device";
  EXPECT_EQ(std::u16string(vyl_.GetControllayer()->Device(stick)->GetClassName()), u"DigitalTV");
  CommParams params;
  params.SetInputType(kInputDVBC);
  params.m_bGraphAudio = 1;
  ASSERT_EQ(vyl_.SetInSource(stick, kInputDVBC, params, 1), 1);
  INT system = 0;
  ASSERT_EQ(vyl_.GetControllayer()->GetDtvSystem(stick, &system), 1);
  EXPECT_EQ(system, 64) << "the demodulator was switched to cable";
  ASSERT_EQ(vyl_.StartPreview(stick, nullptr, 1), 1);
  BaseProgramInfo scan;  // a scan request on the cable carrier of the catalogue
  scan.tuning.frequency = 346000;
  scan.SymbolRate = 6900;
  scan.Modulation = 11;  // 256-QAM
  scan.networkid = scan.tstreamid = scan.serviceid = 9;
  Controllayer& layer = *vyl_.GetControllayer();
  ASSERT_EQ(layer.SetInChannel(stick, scan, 0), 1);
  INT parsed = 0, count = 0;
  ASSERT_TRUE(Eventually([&] { return layer.CheckProgramParsingOK(stick, &parsed, &count) && parsed && count > 0; }));
  // ffprobe's programs of the multiplex: number, PMT PID and service name.
  const std::string probed = RunCommand(std::string("ffprobe -v error -show_entries program=program_num,pmt_pid:"
                                                    "program_tags=service_name -of csv=p=0 '") +
                                        CORVEXA_SAMPLE_MUXES + "/dvbc-346000.ts'");
  // One program per non-empty line, csv's empty trailing fields dropped.
  std::string probedLines;
  for (size_t at = 0; at < probed.size();) {
    const size_t end = std::min(probed.find('\n', at), probed.size());
    std::string line = probed.substr(at, end - at);
    while (!line.empty() && line.back() == ',') line.pop_back();
    if (!line.empty()) probedLines += line + "\n";
    at = end + 1;
  }
  std::string listed;
  for (INT p = 0; p < count; ++p) {
    BaseProgramInfo program;
    ASSERT_EQ(layer.GetCurrentProgram(stick, p, &program), 1);
    listed += std::to_string(program.serviceid) + "," + std::to_string(program.pmtid) + "," +
              program.GetDisplayName().ToUtf8() + "\n";
  }
  EXPECT_EQ(listed, probedLines);
  EXPECT_FALSE(probedLines.empty());
  BaseProgramInfo first;
  ASSERT_EQ(layer.GetCurrentProgram(stick, 0, &first), 1);
  ASSERT_EQ(vyl_.StopDevice(stick), 1);
  // As the player selects a program: kept on the stopped device, tuned when the preview runs.
  ASSERT_EQ(vyl_.SetProgram(stick, first, 1, kWindowPreview, 0), 1);
  ASSERT_EQ(vyl_.StartPreview(stick, nullptr, 0), 1);
  // The picture values the main window keeps: the graph's defaults (all zero is a grey picture).
  for (INT property = 0; property < 5; ++property) {
    INT minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
    if (layer.GetColorControlRange(stick, property, &minimum, &maximum, &step, &value, &flags))
      params.m_anColorValues[static_cast<size_t>(property)] = value;
  }
  vyl_.SetDeviceCommParams(stick, params);
  layer.SetCommParams(stick, params);
  ASSERT_EQ(vyl_.ChangeAction(stick, KORVAN::DEVICE::kActionRunning), 1);
  EXPECT_EQ(Picture(stick, "dvbc-program"), std::make_pair(720, 576));
  ASSERT_EQ(vyl_.StopDevice(stick), 1);
}

}  // namespace
