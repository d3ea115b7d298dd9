// Teletext page events as the player's teletext page takes them: the DVB-T card's service with
// teletext (pages 100, 101 and 123 in the sample), the event pair handed through the wrapper to
// the Teletext Filter of the running graph and the pages reported back from its decoder.
#include <set>

#include "platform/bda/virtual_catalogue.h"
#include "player/device/control/tests/vyl_control_seen_fixture.h"

using namespace vyl_seen;

namespace {

struct PageEvents {
  std::mutex lock;
  std::set<INT> pages;   // event 1's values
  int otherEvents = 0;
  bool removed = false;  // set once the pair was taken back
  int callsAfterRemoval = 0;

  static void Callback(INT event, INT value, INT, void* context) {
    auto* self = static_cast<PageEvents*>(context);
    std::lock_guard hold(self->lock);
    if (self->removed) ++self->callsAfterRemoval;
    if (event == 1) self->pages.insert(value);
    else ++self->otherEvents;
  }
  bool Has(INT page) {
    std::lock_guard hold(lock);
    return pages.count(page) != 0;
  }
};

}  // namespace

TEST_F(VylSeen, TeletextPageEventsReachThePairTheWrapperWasGivenAndStopWhenItIsTakenBack) {
  INT device = -1;
  for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
    if (vyl_.GetDeviceDisplayName(i).ToUtf8().ends_with(":Corvexa Virtual DVB-T")) device = i;
  ASSERT_GE(device, 0);
  const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  const VirtualMux* mux = nullptr;
  for (const VirtualCard& card : catalogue.cards)
    for (const VirtualMux& m : card.muxes)
      if (mux == nullptr && m.system == DeliverySystem::DvbT && m.file.find("dvbt-474000.ts") != std::string::npos) mux = &m;
  ASSERT_NE(mux, nullptr);
  CommParams params;
  params.SetInputType(kInputDVBT);
  params.m_bGraphAudio = 1;
  ASSERT_EQ(vyl_.SetInSource(device, kInputDVBT, params, 1), 1);
  ASSERT_EQ(vyl_.StartPreview(device, nullptr, 1), 1);
  BaseProgramInfo scan;
  scan.tuning.frequency = static_cast<LONG>(mux->frequencyKHz);
  scan.tuning.bandwidth = static_cast<LONG>(mux->bandwidthMHz);
  scan.networkid = scan.tstreamid = scan.serviceid = 9;
  Controllayer& layer = *vyl_.GetControllayer();
  ASSERT_EQ(layer.SetInChannel(device, scan, 0), 1);
  INT parsed = 0, count = 0;
  ASSERT_TRUE(Eventually([&] { return layer.CheckProgramParsingOK(device, &parsed, &count) && parsed && count > 0; }));
  BaseProgramInfo first;
  ASSERT_TRUE(layer.GetCurrentProgram(device, 0, &first));
  ASSERT_EQ(first.GetServiceId(), 1) << "the sample's teletext is on service 1";
  vyl_.StopDevice(device);
  ASSERT_EQ(vyl_.SetInSource(device, kInputDVBT, params, 1), 1);
  ASSERT_EQ(vyl_.SetProgram(device, first, 1, kWindowPreview, 0), 1);
  ASSERT_EQ(vyl_.StartPreview(device, nullptr, 1), 1);

  INT supported = 0;
  ASSERT_TRUE(Eventually([&] { return vyl_.IsSupportTeletext(device, &supported) && supported == 1; }));
  // The chain holds the DVB subtitle filter too; subtitles stay off until the viewer asks.
  INT subtitles = -1;
  ASSERT_EQ(vyl_.IsDVBSubtitleEnable(device, &subtitles), 1);
  EXPECT_EQ(subtitles, 0);
  ASSERT_EQ(vyl_.EnableTeletext(device, 1), 1);
  ASSERT_EQ(vyl_.SetTeletextDisplayMode(device, 1L), 1);

  PageEvents a, b;
  ASSERT_EQ(vyl_.SetNotifyTeletextPageEvent(device, &PageEvents::Callback, &a), 1);
  EXPECT_TRUE(Logged("[ENTRY]SetNotifyTeletextPageEvent"));
  ASSERT_TRUE(Eventually([&] { return a.Has(100) && a.Has(101) && a.Has(123); }))
      << "the decoder reports the sample's pages as typed numbers; heard " << ::testing::PrintToString(a.pages);
  {
    std::lock_guard hold(a.lock);
    EXPECT_EQ(a.pages, (std::set<INT>{100, 101, 123}));
    EXPECT_EQ(a.otherEvents, 0);
  }
  // What the teletext page does on page 100: home, then the pair taken back.
  ASSERT_EQ(vyl_.SetTeletextCurrentPage(device, 123L, 0L), 1);
  LONG page = 0, subPage = -1;
  ASSERT_EQ(vyl_.GetTeletextCurrentPage(device, &page, &subPage), 1);
  EXPECT_EQ(page, 123);
  ASSERT_EQ(vyl_.JumpTeletextPage(device, 0L), 1);
  ASSERT_EQ(vyl_.GetTeletextCurrentPage(device, &page, &subPage), 1);
  EXPECT_EQ(page, 100) << "jump 0 is the index page";

  // A new pair replaces the old one: once the call returns, the old context is never called.
  ASSERT_EQ(vyl_.SetNotifyTeletextPageEvent(device, &PageEvents::Callback, &b), 1);
  {
    std::lock_guard hold(a.lock);
    a.removed = true;
  }
  ASSERT_TRUE(Eventually([&] { return b.Has(100) && b.Has(123); })) << "the new pair hears the pages";
  ASSERT_EQ(vyl_.SetNotifyTeletextPageEvent(device, nullptr, nullptr), 1);
  {
    std::lock_guard hold(b.lock);
    b.removed = true;
  }
  // Both contexts gone: events of a third pair prove the decoder went on meanwhile.
  PageEvents c;
  ASSERT_EQ(vyl_.SetNotifyTeletextPageEvent(device, &PageEvents::Callback, &c), 1);
  ASSERT_TRUE(Eventually([&] { return c.Has(101); }));
  ASSERT_EQ(vyl_.SetNotifyTeletextPageEvent(device, nullptr, nullptr), 1);
  EXPECT_EQ(a.callsAfterRemoval, 0);
  EXPECT_EQ(b.callsAfterRemoval, 0);

  // A device without a graph refuses the pair and keeps calling nothing.
  PageEvents none;
  EXPECT_EQ(vyl_.SetNotifyTeletextPageEvent(vyl_.GetDeviceCount(), &PageEvents::Callback, &none), 0);
  ASSERT_EQ(vyl_.StopDevice(device), 1);
}
