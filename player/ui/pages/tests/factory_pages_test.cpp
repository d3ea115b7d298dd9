// Every page of the factory's table activates on the staged skin in both languages and all four
// aspects, every text and image it asks for resolving; one page per aspect is painted.
#include "platform/testing/test_rows.h"
#include "platform/user/screen.h"
#include "player/ui/pages/tests/page_fixture.h"

namespace factory_pages_test {

namespace {

class FactoryPagesTest : public SkinPageTest {};

// Each language and aspect of the skin (CTest walks them in shares side by side).
struct SkinSet {
  int language;
  int aspect;
};
constexpr SkinSet kSkinSets[] = {{1033, 0}, {1033, 1}, {1033, 2}, {1033, 3},
                                 {1031, 0}, {1031, 1}, {1031, 2}, {1031, 3}};

// The subtitle band's text (the page's subtitle and clock) in the page's subtitle font: its
// height in design units.
int SubtitleTextHeight(CUiCtrlList& layout) {
  LOGFONT font{};
  layout.GetSubtitleFont(font);
  HFONT handle = CreateFontIndirectW(&font);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, handle);
  SIZE size{};
  GetTextExtentPoint32W(dc, u"Wg", 2, &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(handle);
  return size.cy;
}

// Every page activates with its layout; none of its rows starts inside the subtitle band the page
// draws under the top bar, and the band's text fits the band, in every aspect.
TEST_F(FactoryPagesTest, EveryPageActivatesInEveryLanguageAndAspect) {
  for (const SkinSet& set : TestRows(kSkinSets)) {
    {
      const int language = set.language, aspect = set.aspect;
      Open(640, 512, language, aspect, &StubPageFactory());
      ASSERT_TRUE(linker_->ActivatePage(1, nullptr));
      for (const PageTableRow& row : PageFactory::Table()) {
        const std::string name = std::to_string(row.requestedId) + " " + std::to_string(language) + "/" +
                                 std::to_string(aspect);
        ASSERT_TRUE(linker_->ActivatePage(row.requestedId, nullptr)) << name;
        EXPECT_EQ(linker_->GetActivePageId(), row.builtId) << name;
        CUiCtrlList* layout = linker_->GetActivePage()->GetLayout();
        ASSERT_NE(layout, nullptr) << name;
        const PageLayoutValues& v = CVylPage::Layout();
        const int bandEnd = v.topBarHeight + v.subtitleBandHeight;
        for (int i = 0; i < layout->GetCount(); ++i) {
          const UiCtrlEntry* entry = layout->GetEntry(static_cast<unsigned>(i));
          EXPECT_GE(entry->y, bandEnd) << name << " control " << entry->id;
        }
        EXPECT_LE(SubtitleTextHeight(*layout), v.subtitleBandHeight) << name;
        ASSERT_TRUE(linker_->ActivatePreviousPage()) << name;
      }
      EXPECT_EQ(holder_->GetMissCount(), 0) << language << "/" << aspect;
      EXPECT_EQ(linker_->GetPageCount(), 1);
      TearDown();
    }
  }
}

TEST_F(FactoryPagesTest, OnePagePerAspectPaintsItsBars) {
  for (int aspect = 0; aspect < 4; ++aspect) {
    Open(640, 512, 1033, aspect, &StubPageFactory());
    ASSERT_TRUE(linker_->ActivatePage(32, nullptr));
    Main()->Invalidate(TRUE);
    PaintPending();
    const PageLayoutValues& v = CVylPage::Layout();
    const float scale = linker_->GetActivePage()->GetScaleY();
    const int top = static_cast<int>(static_cast<float>(v.topBarHeight) * scale);
    const int band = static_cast<int>(static_cast<float>(v.subtitleBandHeight) * scale);
    // The last row of the subtitle band is the band's own blue, under the highlight line (left
    // of the title frame, which starts at x 23).
    EXPECT_EQ(ScreenPixel(5, top + band - 1), RGB(37, 111, 198)) << aspect;
    // A hidden control leaves the page behind it as the page drew it.
    CWnd* hidden = Main()->GetDlgItem(3105);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsWindowVisible());
    RECT h;
    hidden->GetWindowRect(&h);
    EXPECT_EQ(ScreenPixel((h.left + h.right) / 2, (h.top + h.bottom) / 2), ScreenPixel(h.left - 20, (h.top + h.bottom) / 2))
        << aspect;
    // The top bar's gradient starts near black-blue.
    const COLORREF bar = ScreenPixel(5, 1);
    EXPECT_LT(GetRValue(bar), 10) << aspect;
    EXPECT_LT(GetBValue(bar), 60) << aspect;
    // The first menu button is drawn where its entry lies, not over the bar.
    CWnd* button = Main()->GetDlgItem(3101);
    ASSERT_NE(button, nullptr);
    RECT r;
    button->GetWindowRect(&r);
    EXPECT_GT(r.top, top) << aspect;
    TearDown();
  }
}

}  // namespace

}  // namespace factory_pages_test
