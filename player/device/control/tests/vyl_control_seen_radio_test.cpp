// Radio on the wrapper over the virtual analog card, and the TV pictures after it in the same
// process (the virtual card's tuner mode is the process's).
#include "player/device/control/tests/vyl_control_seen_fixture.h"

using namespace vyl_seen;

namespace {

// How FM is listened to: the player's own start is time-shift, the radio page's "listen" previews.
struct FmStart {
  const char* name;
  BOOL (*start)(CVylControl& vyl, INT device, const CString& buffer);
};
constexpr FmStart kFmStarts[] = {
    {"preview", [](CVylControl& v, INT d, const CString&) { return v.StartPreview(d, nullptr, 1); }},
    {"time-shift", [](CVylControl& v, INT d, const CString& buffer) {
       return v.StartTimeShift(d, nullptr, 0, 0, buffer, 1, kInputFM);
     }},
};

// Radio: the virtual station's RDS groups reach the window the layer names, in FM preview and
// time-shift alike, as message 3031 (A << 16 | B, C << 16 | D), through the broker's analog object.
TEST_F(VylSeen, FmPostsTheStationsRdsGroupsInPreviewAndTimeShift) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"RdsSeen";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"RdsSeen", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (const FmStart& how : kFmStarts) {
    SCOPED_TRACE(how.name);
    ASSERT_TRUE(SelectAnalog(analog, kInputFM, 1));
    ASSERT_EQ(how.start(vyl_, analog, CString((home_ / "fm.tsb").c_str())), 1);
    ASSERT_EQ(vyl_.SetInChannelByFrequency(analog, 98100), 1);
    Controllayer& layer = *vyl_.GetControllayer();
    INT supported = 0, available = 0, active = 0;
    ASSERT_EQ(layer.IsRdsSupported(analog, &supported), 1);
    EXPECT_EQ(supported, 1);
    ASSERT_EQ(layer.IsRdsAvailable(analog, &available), 1);
    EXPECT_EQ(available, 1);
    ASSERT_EQ(layer.SetNotifyRdsEvent(analog, window, 3031u), 1);
    ASSERT_EQ(layer.ActiveRds(analog, 1), 1);
    ASSERT_EQ(layer.IsRdsActive(analog, &active), 1);
    EXPECT_EQ(active, 1);
    // The programme service name from the 0A groups (segment in B's low bits, two characters in D).
    std::string ps(8, '\0');
    int segments = 0;
    WORD pi = 0;
    ASSERT_TRUE(Eventually([&] {
      MSG msg;
      while (PeekMessageW(&msg, window, 3031, 3031, PM_REMOVE)) {
        const WORD b = static_cast<WORD>(msg.wParam & 0xFFFF), d = static_cast<WORD>(msg.lParam & 0xFFFF);
        pi = static_cast<WORD>(msg.wParam >> 16);
        if ((b >> 11) == 0) {
          ps[(b & 3) * 2] = static_cast<char>(d >> 8);
          ps[(b & 3) * 2 + 1] = static_cast<char>(d & 0xFF);
          segments |= 1 << (b & 3);
        }
      }
      return segments == 0xF;
    }, 10));
    EXPECT_EQ(pi, 0xC201);
    EXPECT_EQ(ps, "CORVEXA ");
    ASSERT_EQ(layer.ActiveRds(analog, 0), 1);
    ASSERT_EQ(layer.SetNotifyRdsEvent(analog, nullptr, 0), 1);
    ASSERT_EQ(vyl_.StopDevice(analog), 1);
  }
  DestroyWindow(window);
}

// TV pictures after the radio in the same process: the DVB-T card's program, and the analog
// card's own tuner back on TV with its colour bars.
TEST_F(VylSeen, AfterAnFmPreviewTheTvCardsShowTheirPictures) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, kInputFM, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  ASSERT_EQ(vyl_.SetInChannelByFrequency(analog, 98100), 1);
  ASSERT_EQ(vyl_.StopDevice(analog), 1);

  INT dvbt = -1;
  for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
    if (vyl_.GetDeviceDisplayName(i) == CString(u"virtual:0:Corvexa Virtual DVB-T")) dvbt = i;
  ASSERT_GE(dvbt, 0);
  CommParams params;
  params.SetInputType(kInputDVBT);
  params.m_bGraphAudio = 1;
  ASSERT_EQ(vyl_.SetInSource(dvbt, kInputDVBT, params, 1), 1);
  ASSERT_EQ(vyl_.StartPreview(dvbt, nullptr, 1), 1);
  BaseProgramInfo scan;
  scan.tuning.frequency = 474000;
  scan.tuning.bandwidth = 8;
  scan.networkid = scan.tstreamid = scan.serviceid = 9;  // a scan tune
  Controllayer& layer = *vyl_.GetControllayer();
  ASSERT_EQ(layer.SetInChannel(dvbt, scan, 0), 1);
  INT parsed = 0, count = 0;
  ASSERT_TRUE(Eventually([&] { return layer.CheckProgramParsingOK(dvbt, &parsed, &count) && parsed && count > 0; }));
  BaseProgramInfo first;
  ASSERT_EQ(layer.GetCurrentProgram(dvbt, 0, &first), 1);
  ASSERT_EQ(vyl_.StopDevice(dvbt), 1);
  ASSERT_EQ(vyl_.SetProgram(dvbt, first, 1, kWindowPreview, 0), 1);
  ASSERT_EQ(vyl_.StartPreview(dvbt, nullptr, 0), 1);
  // The picture values the main window keeps: the graph's defaults (all zero is a grey picture).
  for (INT property = 0; property < 5; ++property) {
    INT minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
    if (layer.GetColorControlRange(dvbt, property, &minimum, &maximum, &step, &value, &flags))
      params.m_anColorValues[static_cast<size_t>(property)] = value;
  }
  vyl_.SetDeviceCommParams(dvbt, params);
  layer.SetCommParams(dvbt, params);
  ASSERT_EQ(vyl_.ChangeAction(dvbt, KORVAN::DEVICE::kActionRunning), 1);
  EXPECT_NE(Picture(dvbt, "dvbt-after-fm"), std::make_pair(0, 0)) << "the DVB-T program's picture";
  ASSERT_EQ(vyl_.StopDevice(dvbt), 1);

  ASSERT_TRUE(SelectAnalog(analog, kInputAnalogTV, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  EXPECT_EQ(Picture(analog, "analog-after-fm"), std::make_pair(720, 480));
  EXPECT_TRUE(Coloured("analog-after-fm")) << "the tuner's colour bars";
  ASSERT_EQ(vyl_.StopDevice(analog), 1);
}

}  // namespace
