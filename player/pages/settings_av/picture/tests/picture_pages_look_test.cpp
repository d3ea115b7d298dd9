// Every page of the folder in the four aspects, as a person sees it, on a hybrid card that lets
// each page open: the shown controls stay inside the window and do not cover each other. With
// CORVEXA_KEEP_PICTURES set, each page is also kept there as a PNG (av_PAGE_ASPECT.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/user/screen.h"
#include "player/pages/settings_av/picture/tests/av_cards_fixture.h"
#include "player/ui/controls/common_control.h"

namespace av_testing {
namespace picture_pages_look_test {
namespace {

// Visits picture pages one after another in each of four aspects and checks the controls each one
// shows. The test rebuilds the fixture for every aspect, loads one card, opens page 32 and then,
// per shot, sets the input source, activates the page, runs the check and returns to page 32. The
// check is an EXPECT, so one untidy page does not stop the rest, while a page that fails to open
// or to return ends the test.
class PicturePagesLookTest : public AvCardsTest {
 protected:
  void ExpectTidy(const std::string& where) {
    settings_testing::PumpMessages();
    RECT client{};
    frame_->Host().GetClientRect(&client);
    std::vector<std::pair<int, RECT>> shown;
    for (const PageCtrl& c : Active()->GetControls()) {
      CWnd* w = c.control;
      if (w == nullptr || w->m_hWnd == nullptr || !w->IsWindowVisible()) continue;
      RECT r{};
      w->GetWindowRect(&r);
      const int id = w->GetDlgCtrlID();
      EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom)
          << where << " control " << id;
      // The control is compared only with those collected before it, so each pair is tested once.
      for (const auto& [other, o] : shown) {
        // The comparisons are strict because right and bottom lie just outside a RECT: a control
        // ending at 100 and one starting at 100 touch but do not overlap.
        const bool overlap = r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom;
        EXPECT_FALSE(overlap) << where << " controls " << id << " and " << other;
      }
      shown.emplace_back(id, r);
    }
    // The variable's value is the folder the name is appended to, so page 34 in aspect 0 ends up
    // there as av_34_0.png.
    if (const char* keep = std::getenv("CORVEXA_KEEP_PICTURES")) {
      frame_->Host().UpdateWindow();
      SaveWindowPng(frame_->Host().m_hWnd, std::string(keep) + "/av_" + where + ".png");
    }
  }
};

TEST_F(PicturePagesLookTest, PagesStayTidyInEveryAspect) {
  constexpr DWORD kHybrid = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 29;
  struct Shot {
    int page, source;
  };
  constexpr Shot kShots[] = {{34, 1}, {35, 1}, {38, 1}, {45, 1}, {127, 1}, {50, 1},  {51, 1},
                             {55, 5}, {56, 1}, {87, 2}, {108, 1}, {120, 1}, {126, 12}, {176, 12}, {177, 2}};
  for (int aspect = 0; aspect < 4; ++aspect) {
    // The test framework has already run SetUp before the body, so each pass first undoes the
    // previous set-up. The last SetUp is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    LoadCards({{"Card0", kHybrid, 1, 0x1 | 0x10 | 0x200}});
    Device(0).ranges = {{0, {0, 255, 1, 128}}, {1, {0, 255, 1, 128}}, {2, {-180, 180, 1, 0}}, {3, {0, 255, 1, 128}},
                        {4, {0, 10, 1, 5}}};
    for (const char16_t* name : {u"SVideoFormat", u"CompositeFormat", u"ComponentFormat", u"HdmiFormat"}) {
      SetRawDword(u"Device\\Card0", name, 0x10);
    }
    SetRawDword(u"Device\\Card0", u"CountryCode", 44);
    OpenAv(32, aspect);
    frame_->vyl = vyl_.get();
    frame_->collector = Collector();
    frame_->deviceId = 0;
    frame_->deviceName = u"Card0";
    for (const Shot& shot : kShots) {
      const std::string where = std::to_string(shot.page) + "_" + std::to_string(aspect);
      SCOPED_TRACE(where);
      // The source has to be in place before the page is activated, since the same frame serves
      // every shot and would still hold the previous one.
      frame_->inputSource = shot.source;
      ASSERT_TRUE(linker_->ActivatePage(shot.page, nullptr));
      ExpectTidy(where);
      linker_->ActivatePreviousPage();
      // Each shot starts from page 32, so a failed return would make the following shots
      // meaningless.
      ASSERT_EQ(linker_->GetActivePageId(), 32);
    }
  }
}

}  // namespace
}  // namespace picture_pages_look_test
}  // namespace av_testing
