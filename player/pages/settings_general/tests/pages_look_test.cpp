// Every page of the folder in the four aspects and both languages, as a person sees it: the shown controls stay inside
// the window and do not cover each other. With CORVEXA_KEEP_PICTURES set, each page is also kept
// there as a PNG (settings_PAGE_ASPECT_LANGUAGE.png) for a look.
#include <cstdlib>
#include <string>

#include "platform/user/screen.h"
#include "player/pages/settings_general/tests/settings_fixture.h"
#include "player/ui/controls/common_control.h"

namespace settings_testing {
namespace pages_look_test {
namespace {

class PagesLookTest : public SettingsPageTest {
 protected:
  // The shown controls of the active page: inside the client area, none over another.
  void ExpectTidy(const std::string& where) {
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
      for (const auto& [other, o] : shown) {
        const bool overlap = r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom;
        EXPECT_FALSE(overlap) << where << " controls " << id << " and " << other;
      }
      shown.emplace_back(id, r);
    }
    if (const char* keep = std::getenv("CORVEXA_KEEP_PICTURES")) {
      PumpMessages();
      frame_->Host().UpdateWindow();
      SaveWindowPng(frame_->Host().m_hWnd, std::string(keep) + "/settings_" + where + ".png");
    }
  }
};

TEST_F(PagesLookTest, PagesStayTidyInEveryAspectAndLanguage) {
  struct Shot {
    const char* name;
    int pageId;
    DWORD country;
    bool checkBoxes;
  };
  constexpr Shot kShots[] = {{"121", 121, 1, false},         {"122", 122, 1, false},    {"122_61", 122, 61, false},
                             {"123", 123, 1, false},         {"130", 130, 1, false},    {"131", 131, 1, false},
                             {"132", 132, 1, true},          {"135_checks", 135, 1, true}, {"155", 155, 1, false},
                             {"156", 156, 1, false}};
  for (int language : {1033, 1031})
  for (int aspect = 0; aspect < 4; ++aspect) {
    TearDown();
    SetUp();
    Open(aspect, language, 38);
    frame_->us.region = 1;
    frame_->download = DownloadTable(8, 6);
    for (const Shot& shot : kShots) {
      const std::string where = std::string(shot.name) + "_" + std::to_string(aspect) + "_" + std::to_string(language);
      SCOPED_TRACE(where);
      SetCountry(shot.country);
      store_->SetVChipTVBlocking(TRUE);
      store_->SetVChipCurSelRating(5);
      if (shot.checkBoxes) store_->SetUiChanged(TRUE);
      ASSERT_TRUE(linker_->ActivatePage(shot.pageId, nullptr));
      ExpectTidy(where);
      linker_->ActivatePreviousPage();
      ASSERT_EQ(linker_->GetActivePageId(), 38);
    }
  }
}

}  // namespace
}  // namespace pages_look_test
}  // namespace settings_testing
