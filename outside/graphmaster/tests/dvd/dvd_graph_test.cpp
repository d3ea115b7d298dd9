// The broker's DVD object on the authored sample DVD: the graph it builds shows the title menu
// with the first button's outline lit over the menu's picture; the navigator's interfaces come
// from the object; Down moves the light, Enter plays the title; without a disc nothing plays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "interfaces/graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "graph/core/cbasegraph.h"
#include "outside/graphmaster/graph_master.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include <cstring>

namespace fs = std::filesystem;

namespace dvd_graph_test {

const fs::path kDiscs = CORVEXA_SAMPLE_DISCS;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct Picture {
  int width = 0, height = 0;
  std::vector<BYTE> bgra;  // top-down
  const BYTE* At(int x, int y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The renderer's current picture (a bitmap file: header, 40-byte info header, 32-bit rows).
bool ReadPicture(IBaseGraph* graph, Picture* out) {
  auto* base = dynamic_cast<CBaseGraph*>(graph);
  if (base == nullptr) return false;
  BYTE* block = nullptr;
  if (base->GetCurrentImage(&block) != S_OK || block == nullptr) return false;
  const auto le32 = [&](size_t at) {
    return static_cast<int32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24);
  };
  const int offset = le32(10), width = le32(18), height = le32(22), bits = block[28];
  bool ok = bits == 32 && width > 0 && height != 0;
  if (ok) {
    out->width = width;
    out->height = height < 0 ? -height : height;
    out->bgra.resize(static_cast<size_t>(out->width) * out->height * 4);
    for (int y = 0; y < out->height; ++y) {
      const int source = height < 0 ? y : out->height - 1 - y;
      std::memcpy(&out->bgra[static_cast<size_t>(y) * out->width * 4], block + offset + static_cast<size_t>(source) * width * 4,
                  static_cast<size_t>(width) * 4);
    }
  }
  CoTaskMemFree(block);
  return ok;
}

bool IsYellow(const BYTE* p) { return p[2] > 170 && p[1] > 170 && p[0] < 110; }

// Waits (bounded) until the picture satisfies `test`.
template <class Test>
bool WaitForPicture(IBaseGraph* graph, Test test, Picture* last) {
  for (int i = 0; i < 300; ++i) {
    if (ReadPicture(graph, last) && test(*last)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class DvdGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(RegisterGraphMasterClasses(), 0);
    ASSERT_GE(RegisterStockClassObjects(), 0);
    ASSERT_GE(RegisterRendererClasses(), 0);
    ASSERT_GE(RegisterDecoderFilters(), 0);
    ASSERT_GE(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterDvdGraph,
                               reinterpret_cast<void**>(&dvd_)), 0);
  }
  void TearDown() override {
    if (dvd_) {
      dvd_->DvdClose();
      dvd_->DvdUninitialize();
    }
  }
  ComPtr<IGraphMasterDvdGraph> dvd_;
};

TEST_F(DvdGraphTest, TheMenuShowsWithItsHighlightAndEnterPlaysTheTitle) {
  ComPtr<IBaseGraph> graph;
  EXPECT_LT(dvd_->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)), 0);  // nothing built yet
  ASSERT_EQ(dvd_->DvdInitialize(), S_OK);
  ASSERT_EQ(dvd_->DvdOpen(), S_OK);
  ASSERT_EQ(dvd_->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)), S_OK);
  ComPtr<IDvdControl2> control;
  ComPtr<IDvdInfo2> info;
  ASSERT_EQ(dvd_->GetInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control)), S_OK);
  ASSERT_EQ(dvd_->GetInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&info)), S_OK);
  ASSERT_EQ(control->SetDVDDirectory(Wide((kDiscs / "dvd.iso").string() + "/VIDEO_TS").c_str()), S_OK);
  // The disc's picture keeps its shape in any window (never stretched past the window's bottom).
  ComPtr<IBaseFilter> videoRenderer;
  ASSERT_EQ(dynamic_cast<CBaseGraph*>(graph.Get())->GraphBuilder()->FindFilterByName(u"Video Renderer", &videoRenderer),
            S_OK);
  auto* renderer = dynamic_cast<CVideoRenderer*>(videoRenderer.Get());
  ASSERT_NE(renderer, nullptr);
  DWORD mode = VMR_ARMODE_NONE;
  ASSERT_EQ(renderer->GetAspectRatioMode(&mode), S_OK);
  EXPECT_EQ(mode, static_cast<DWORD>(VMR_ARMODE_LETTER_BOX));
  ASSERT_EQ(graph->Run(), S_OK);

  // The menu: the authored dark blue background, button 1's outline yellow, button 2's not.
  Picture picture;
  const auto lit = [](int x) {
    return [x](const Picture& p) {
      return p.width == 720 && p.height == 480 && IsYellow(p.At(x, 330)) && !IsYellow(p.At(x == 97 ? 417 : 97, 330));
    };
  };
  ASSERT_TRUE(WaitForPicture(graph.Get(), lit(97), &picture)) << picture.width << "x" << picture.height;
  const BYTE* background = picture.At(50, 50);
  EXPECT_NEAR(background[0], 0x40, 24);
  EXPECT_NEAR(background[1], 0x20, 24);
  EXPECT_NEAR(background[2], 0x10, 24);
  const BYTE* face = picture.At(200, 330);  // the button's light grey face inside the outline
  EXPECT_GT(face[0], 180);

  ASSERT_EQ(control->SelectRelativeButton(DVD_Relative_Lower), S_OK);
  EXPECT_TRUE(WaitForPicture(graph.Get(), lit(417), &picture));
  // For a person to look at: the menu with the second button lit, kept in the test's own folder
  // of the build tree (not a name in the shared temporary folder).
  const std::string menu = (fs::current_path() / "dvd_graph_menu.bmp").string();
  EXPECT_EQ(dynamic_cast<CBaseGraph*>(graph.Get())->SaveCurrentImage(Wide(menu).c_str()), S_OK);

  ASSERT_EQ(control->ActivateButton(), S_OK);
  DVD_DOMAIN domain{};
  ASSERT_EQ(info->GetCurrentDomain(&domain), S_OK);
  EXPECT_EQ(domain, DVD_DOMAIN_Title);
  // The title's moving pattern replaces the menu: no outline, no dark blue.
  EXPECT_TRUE(WaitForPicture(graph.Get(), [](const Picture& p) {
    const BYTE* corner = p.At(50, 50);
    return p.width == 720 && !IsYellow(p.At(417, 330)) && !(corner[0] > 40 && corner[0] < 90 && corner[2] < 40);
  }, &picture));
  EXPECT_EQ(graph->Stop(), S_OK);
}

TEST_F(DvdGraphTest, ADataDiscIsRefusedAndTheObjectClosesCleanly) {
  ASSERT_EQ(dvd_->DvdInitialize(), S_OK);
  ComPtr<IDvdControl2> control;
  ASSERT_EQ(dvd_->GetInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control)), S_OK);
  EXPECT_LT(control->SetDVDDirectory(Wide((kDiscs / "data.iso").string()).c_str()), 0);
  ComPtr<IBaseGraph> graph;
  ASSERT_EQ(dvd_->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)), S_OK);
  EXPECT_EQ(graph->Run(), S_OK);  // a graph without a disc runs and shows nothing
  EXPECT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(dvd_->DvdClose(), S_OK);
  EXPECT_EQ(dvd_->DvdUninitialize(), S_OK);
  ComPtr<IDvdInfo2> info;
  EXPECT_LT(dvd_->GetInterface(IID_IDvdInfo2, reinterpret_cast<void**>(&info)), 0);
  EXPECT_LT(dvd_->DvdOpen(), 0);
}

}  // namespace dvd_graph_test
