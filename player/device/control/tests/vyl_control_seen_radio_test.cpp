// Radio on the wrapper over the virtual analog card, in a process of its own: an FM preview
// leaves the process's virtual analog card without a TV picture for the analog tests after it.
#include "player/device/control/tests/vyl_control_seen_fixture.h"

using namespace vyl_seen;

namespace {

// Radio: the virtual station's RDS groups reach the window the layer names, in FM preview, as
// message 3031 (A << 16 | B, C << 16 | D), through the broker's analog object.
TEST_F(VylSeen, FmPreviewPostsTheStationsRdsGroups) {
  const INT analog = DeviceOf(u"AnalogTV");
  ASSERT_GE(analog, 0);
  ASSERT_TRUE(SelectAnalog(analog, kInputFM, 1));
  ASSERT_EQ(vyl_.StartPreview(analog, nullptr, 1), 1);
  ASSERT_EQ(vyl_.SetInChannelByFrequency(analog, 98100), 1);
  Controllayer& layer = *vyl_.GetControllayer();
  INT supported = 0, available = 0, active = 0;
  ASSERT_EQ(layer.IsRdsSupported(analog, &supported), 1);
  EXPECT_EQ(supported, 1);
  ASSERT_EQ(layer.IsRdsAvailable(analog, &available), 1);
  EXPECT_EQ(available, 1);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"RdsSeen";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"RdsSeen", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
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
  ASSERT_EQ(vyl_.StopDevice(analog), 1);
  DestroyWindow(window);
}

}  // namespace
