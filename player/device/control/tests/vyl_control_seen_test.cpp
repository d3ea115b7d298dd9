// CVylControl as the player drives it, on the real device classes over the virtual cards of the
// sample catalogue (the broker's graph objects, the graph library module), headless: analog
// inputs chosen by the numbers the wrapper lists (each input's picture kept as PNG), time-shift
// with its buffer path read back, starts whose file cannot be created refused, indexes past the
// devices refused, the log rows with their arguments, a tuner unplugged and plugged again through
// the arrival notifier, DiSEqC on the satellite card in the same process as the analog card, and
// the T/C stick scanning its cable multiplex (its list against ffprobe's), showing its program and
// filling its guide.
//
// This file: the analog inputs, time-shift, the refused starts, the indexes past the devices and
// the log rows; vyl_control_seen_tuners_test.cpp: tuners unplugged and plugged, DiSEqC and the
// T/C stick.
#include "player/device/control/tests/vyl_control_seen_fixture.h"

#include <cstring>

using namespace vyl_seen;

namespace {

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
  RecordFormatParams block{};
  GraphTimeShiftSettings settings{};
  ASSERT_EQ(vyl_.GetControllayer()->GetTimeShiftParams(analog, &block, &settings), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block.Bytes() + 4)), path.str());
  EXPECT_EQ(Picture(analog, "analog-timeshift"), std::make_pair(352, 240)) << "quality 0: the block's 352 x 240";
  ASSERT_EQ(vyl_.StopDevice(analog), 1);
  // A path the block cannot hold whole is refused, not cut into another file's name.
  const CString tooLong((home_ / std::string(300, 'x')).c_str());
  EXPECT_EQ(vyl_.StartTimeShift(analog, nullptr, 0, 0, tooLong, 1, kInputAnalogTV), 0);
  EXPECT_EQ(vyl_.GetCurrentStateID(analog), KORVAN::DEVICE::kStateBlank);
}

// A start whose graph will not run (its file cannot be created under /proc, even for root) is
// refused: the caller hears 0 and the device is back to blank, not shown as recording; a start
// into a folder that can be written works afterwards.
struct UnrunnableStart {
  const char* name;
  INT (*start)(CVylControl& vyl, INT index, const fs::path& file);
  const char* file;
};
INT RecordInto(CVylControl& vyl, INT index, const fs::path& file) {
  RecordFormatParams block{};
  const INT format = 1;  // an MPEG program stream
  std::memcpy(block.Bytes(), &format, 4);
  const std::u16string path = Utf8ToUtf16(file.string());
  std::memcpy(block.Bytes() + 4, path.data(), path.size() * sizeof(char16_t));
  // The encoder settings the wrapper gives its own time-shift recording at quality 0: 352 x 240,
  // 5000 kbit/s video, 48 kHz and 224 kbit/s sound.
  const INT values[] = {352, 240, 5000, 0, 1, 15, 3, 48000, 224, 0};
  const size_t offsets[] = {524, 528, 540, 548, 552, 556, 560, 564, 568, 572};
  for (size_t i = 0; i < 10; ++i) std::memcpy(block.Bytes() + offsets[i], &values[i], 4);
  return vyl.StartRecord(index, nullptr, block, 0, 1);
}
INT TimeShiftInto(CVylControl& vyl, INT index, const fs::path& file) {
  return vyl.StartTimeShift(index, nullptr, 0, 0, CString(file.c_str()), 1, kInputAnalogTV);
}
constexpr UnrunnableStart kUnrunnable[] = {
    {"record", RecordInto, "x.mpg"},
    {"time-shift", TimeShiftInto, "x.tsb"},
};

TEST_F(VylSeen, AStartWhoseFileCannotBeCreatedIsRefused) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  for (const UnrunnableStart& c : kUnrunnable) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.start(vyl_, analog, fs::path("/proc") / c.file), 0);
    EXPECT_EQ(vyl_.GetCurrentStateID(analog), KORVAN::DEVICE::kStateBlank);
    EXPECT_NE(vyl_.GetControllayer()->GetCurrentAction(analog), KORVAN::DEVICE::kActionRunning);
    EXPECT_FALSE(fs::exists(fs::path("/proc") / c.file));
    ASSERT_EQ(c.start(vyl_, analog, home_ / c.file), 1);
    EXPECT_EQ(vyl_.GetControllayer()->GetCurrentAction(analog), KORVAN::DEVICE::kActionRunning);
    ASSERT_EQ(vyl_.StopDevice(analog), 1);
  }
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

}  // namespace
