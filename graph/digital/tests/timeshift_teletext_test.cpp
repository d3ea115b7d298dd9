// Teletext asked for right after live TV went into time-shift, on the sample DVB-T multiplex
// (teletext pages 100, 101 and 123 on service 1) through the object on the virtual card with the
// real decoders, Teletext Filter and renderer. The teletext comes live while the picture plays from
// the buffer on a time line of its own: the page goes on the picture as it arrives and stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/digital_object_rig.h"
#include "interfaces/graph_feature_interfaces.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/testing/eventually.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

FakeDeviceTree emptyTree;
const bool treeInstalled = (InstallDeviceTree(&emptyTree), true);

constexpr const char* kCard = "Corvexa Virtual DVB-T";
constexpr LONG kFrequency = 474000;

CVideoRenderer* VideoOf(IBaseFilter* filter) {
  return filter ? static_cast<CVideoRenderer*>(static_cast<CBaseFilter*>(filter)) : nullptr;
}

// Share of the window's pixels that are near black: a teletext page lies over the whole picture
// on its black background, the sample's test picture is lit nearly everywhere.
double DarkShare(CVideoRenderer* video) {
  LONG width = 0, height = 0;
  const std::vector<BYTE> pixels = video->WindowPixels(&width, &height);
  if (pixels.empty()) return 0;
  size_t dark = 0;
  for (size_t at = 0; at + 3 < pixels.size(); at += 4) dark += pixels[at] < 24 && pixels[at + 1] < 24 && pixels[at + 2] < 24;
  return static_cast<double>(dark) / static_cast<double>(pixels.size() / 4);
}

class TimeshiftTeletext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeProcessHome("dtv-timeshift-teletext");
    ASSERT_NO_FATAL_FAILURE(digital_rig::RegisterClasses(true));
  }

  void SetUp() override {
    if (!bda_testing::HaveSampleMuxes()) GTEST_SKIP() << "no sample multiplexes";
    bda_testing::UseSampleCatalogue(true);
  }

  void TearDown() override { digital_rig::Close(&graph_); }

  // The object on the card, the multiplex scanned and service 1 tuned as a host does.
  void TuneServiceOne() {
    ASSERT_NO_FATAL_FAILURE(digital_rig::Initialize(kCard, &graph_));
    ASSERT_NO_FATAL_FAILURE(digital_rig::ScanDvbt(graph_, kFrequency));
    LONG count = 0;
    graph_->GetDVBTProgramInfoCountWEx(&count);
    DVBTProgramInfoWEx service{};
    for (LONG i = 0; i < count; ++i) {
      DVBTProgramInfoWEx info{};
      if (graph_->GetDVBTProgramInfoWEx(i, &info) == S_OK && info.SID == 1) service = info;
    }
    ASSERT_EQ(service.SID, 1) << "the sample's teletext is on service 1";
    ASSERT_EQ(graph_->SetDVBTProgram(service), S_OK);
    graph_->Stop();
  }

  CVideoRenderer* Video() const { return VideoOf(digital_rig::VideoRendererFilter(graph_)); }

  // The renderer drawing into a window-sized surface of its own, as a host's window has.
  void GiveTheRendererASurface() {
    CVideoRenderer* video = Video();
    ASSERT_TRUE(video);
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(video->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
    ASSERT_EQ(window->SetWindowPosition(0, 0, 360, 288), S_OK);
  }

  CDTVCtrl* graph_ = nullptr;
};

// Live TV as the player shows it, through the time-shift buffer of the multiplexer and TimeShift
// filter, whose teletext comes live beside the buffered picture. The viewer opens teletext as the
// first pictures come: page 100 is on the picture within a page cycle of the broadcast (12 pictures
// is half a second) and stays on every picture after, counted in pictures, not by the clock.
TEST_F(TimeshiftTeletext, PageOneHundredShowsAtOnceAndStaysOnThePicture) {
  ASSERT_NO_FATAL_FAILURE(TuneServiceOne());
  const std::u16string ring = Utf8ToUtf16((std::filesystem::path(RegistryStoreFolder()) / "ring.mpg").string());
  ASSERT_EQ(graph_->TimeshiftMode(0, 0, 0, 0, ring.c_str()), S_OK);
  ASSERT_NO_FATAL_FAILURE(GiveTheRendererASurface());
  CVideoRenderer* video = Video();
  ASSERT_EQ(graph_->Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return video->RenderedCount() >= 1; }, 20000)) << "no picture";
  ASSERT_LT(DarkShare(video), 0.5) << "the test picture is lit before teletext";
  ComPtr<ITeletextPageControl> page;
  ASSERT_EQ(graph_->QueryInterface(IID_ITeletextPageControl, reinterpret_cast<void**>(&page)), S_OK);
  // As the player's teletext page asks: shown on the video, the index page.
  ASSERT_EQ(page->SetTeletextDisplayMode(1), S_OK);
  ASSERT_EQ(page->SetTeletextCurrentPage(100, 0), S_OK);
  const ULONGLONG asked = video->RenderedCount();
  // Each picture once, as it comes: the first with the page, then every later one.
  ULONGLONG looked = asked, shownAt = 0, missing = 0, withPage = 0;
  Eventually([&] {
    const ULONGLONG now = video->RenderedCount();
    if (now == looked) return false;
    looked = now;
    const bool shown = DarkShare(video) > 0.5;
    if (!shownAt && shown) shownAt = now;
    if (shownAt && now > shownAt) (shown ? withPage : missing) += 1;
    return shownAt && now >= shownAt + 60;
  }, 30000);
  ASSERT_NE(shownAt, 0u) << "page 100 never showed in " << looked - asked << " pictures";
  EXPECT_LE(shownAt - asked, 25u) << "page 100 took " << shownAt - asked << " pictures";
  EXPECT_EQ(missing, 0u) << "the page left " << missing << " of " << missing + withPage << " pictures";
}

// A card slower to lock than the programme's PMT wait (600 ms against 500): a retune waits for the
// lock before it looks for the PMT, so the programme's teletext is known once the tune returns.
TEST_F(TimeshiftTeletext, ACardSlowToLockStillFindsItsProgrammesTeletext) {
  std::string catalogue;
  {
    std::ifstream in(bda_testing::UseSampleCatalogue(false));
    catalogue.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string card = std::string("Name=\"") + kCard + "\"";
  const size_t at = catalogue.find(card);
  ASSERT_NE(at, std::string::npos);
  catalogue.insert(at + card.size(), " LockMs=\"600\"");
  std::ofstream(std::filesystem::path(RegistryStoreFolder()) / "virtual_tuners.xml") << catalogue;
  ASSERT_NO_FATAL_FAILURE(TuneServiceOne());
  DVBTProgramInfoWEx service{};
  ASSERT_EQ(graph_->GetDVBTProgramInfoWEx(0, &service), S_OK);
  for (LONG i = 0, count = 0; graph_->GetDVBTProgramInfoCountWEx(&count) == S_OK && i < count; ++i) {
    DVBTProgramInfoWEx info{};
    if (graph_->GetDVBTProgramInfoWEx(i, &info) == S_OK && info.SID == 1) service = info;
  }
  ASSERT_EQ(graph_->PreviewMode(), S_OK);
  ASSERT_EQ(graph_->Run(), S_OK);
  // Away to a frequency with nothing on it, then back: a retune onto the slow card.
  DVBTProgramInfoWEx nothing = service;
  nothing.Frequency = 490000;
  graph_->SetDVBTProgram(nothing);
  ASSERT_EQ(graph_->SetDVBTProgram(service), S_OK);
  ComPtr<ITeletextControl> teletext;
  ASSERT_EQ(graph_->QueryInterface(IID_ITeletextControl, reinterpret_cast<void**>(&teletext)), S_OK);
  LONG supported = 0;
  ASSERT_EQ(teletext->IsSupportTeletext(&supported), S_OK);
  EXPECT_EQ(supported, 1) << "the PMT's teletext stream was missed";
}

}  // namespace
