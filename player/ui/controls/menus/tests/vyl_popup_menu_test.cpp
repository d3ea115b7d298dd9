// The owner-drawn popup menu, tracked for real: a page-like owner answers WM_MEASUREITEM through
// the item data and WM_DRAWITEM through the menu handle, and a SendInput script run at each
// WM_ENTERIDLE moves the selection and reads the menu window's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/menus/vyl_popup_menu.h"
#include "player/ui/controls/tests/input_pump.h"

namespace vyl_popup_menu_test {

namespace {

class Page : public CWnd {
 public:
  std::deque<std::function<void()>> script;
  std::map<UINT, std::pair<UINT, UINT>> measures;  // id -> width, height
  std::vector<UINT> unmeasured;                     // items whose data did not name a menu
  HWND menuWindow = nullptr;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        auto* menu = reinterpret_cast<CVylPopupMenu*>(m->itemData);
        if (menu == nullptr) {
          unmeasured.push_back(m->itemID);
          return TRUE;
        }
        menu->MeasureMenuItem(m);
        measures[m->itemID] = {m->itemWidth, m->itemHeight};
        return TRUE;
      }
      case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (auto* menu = dynamic_cast<CVylPopupMenu*>(CMenu::FromHandle(reinterpret_cast<HMENU>(d->hwndItem)))) {
          menu->DrawMenuItem(d);
        }
        return TRUE;
      }
      case WM_ENTERIDLE:
        menuWindow = reinterpret_cast<HWND>(lParam);
        if (script.empty()) {
          ADD_FAILURE() << "script ended with the menu open";
          EndMenu();
        } else {
          auto step = std::move(script.front());
          script.pop_front();
          step();
          PostMessage(WM_NULL);
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

void RegisterPageClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"MenuPage";
  RegisterClassExW(&wc);
}

// A 10 x 10 check mark: white (transparent) with a red 4 x 4 middle.
CBitmap* CheckMark() {
  std::vector<DWORD> pixels(100, 0xFFFFFFFFu);
  for (int y = 3; y < 7; ++y) {
    for (int x = 3; x < 7; ++x) pixels[static_cast<size_t>(y * 10 + x)] = 0xFFFF0000u;
  }
  auto* bitmap = new CBitmap;
  bitmap->CreateBitmap(10, 10, 1, 32, pixels.data());
  return bitmap;
}

COLORREF WindowPixel(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

bool Near(COLORREF a, COLORREF b, int tolerance = 3) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

constexpr int kBorder = 3;  // the menu window's frame

class VylPopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPageClass();
    ASSERT_TRUE(page_.CreateEx(0, u"MenuPage", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
    page_.SetFocus();
    measureDc_.CreateCompatibleDC(nullptr);
    font_.CreatePointFont(120, u"Segoe UI");
    measureDc_.SelectObject(&font_);
  }
  void TearDown() override {
    page_.DestroyWindow();
    Pump();
  }
  UINT Track(CVylPopupMenu& menu) { return static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &page_)); }

  Page page_;
  CDC measureDc_;
  CFont font_;
};

TEST_F(VylPopupMenuTest, EveryItemMeasuresAsTheWidestTextAndSeparatorsAreTenHigh) {
  CVylPopupMenu menu(nullptr);
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendItem(MF_OWNERDRAW, 1, u"Short", &measureDc_);
  menu.AppendItem(MF_OWNERDRAW, 2, u"A much longer item text", &measureDc_);
  menu.AppendSeparator();
  menu.AppendItem(MF_OWNERDRAW, 3, u"An item appended without a context, wider than all", nullptr);
  menu.AppendSeparator();
  const int widest = measureDc_.GetTextExtent(CString(u"A much longer item text")).cx;
  EXPECT_EQ(menu.GetWidestText(), widest);
  RECT window{};
  page_.script = {[&] { ::GetWindowRect(page_.menuWindow, &window); }, [] { SendKeyStroke(VK_ESCAPE); }};
  EXPECT_EQ(Track(menu), 0u);
  for (UINT id : {1u, 2u, 3u}) {
    EXPECT_EQ(page_.measures[id].first, static_cast<UINT>(widest + 20)) << id;
    EXPECT_EQ(page_.measures[id].second, 20u) << id;
  }
  EXPECT_EQ(page_.measures[CVylPopupMenu::kSeparatorId].second, 10u);
  // Both separators carry the menu, so neither is left unmeasured.
  EXPECT_TRUE(page_.unmeasured.empty());
  EXPECT_EQ(window.bottom - window.top, 20 + 20 + 10 + 20 + 10 + 2 * kBorder);
  CString text(u"x");
  menu.GetItemText(77, text);
  EXPECT_TRUE(text.IsEmpty());
  menu.GetItemText(2, text);
  EXPECT_EQ(text, CString(u"A much longer item text"));
}

TEST_F(VylPopupMenuTest, SelectionCheckMarkAndDisabledItemsDrawAsTheSkinSays) {
  CVylPopupMenu menu(CheckMark());
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendItem(MF_OWNERDRAW, 1, u"Short", &measureDc_);
  menu.AppendItem(MF_OWNERDRAW | MF_CHECKED, 2, u"Checked item", &measureDc_);
  menu.AppendItem(MF_OWNERDRAW | MF_GRAYED, 3, u"Unavailable", &measureDc_);
  // Item tops in the menu window: 3, 23, 43; the strip is x 3..23, the body from 23.
  auto top = [](int index) { return kBorder + 20 * index; };
  std::vector<COLORREF> seen;
  auto look = [&](int x, int y) { seen.push_back(WindowPixel(page_.menuWindow, x, y)); };
  page_.script = {
      [&] {
        look(kBorder + 1, top(1) + 1);  // [0] checked, unselected: strip through the white
        look(kBorder + 5, top(1) + 5);  // [1] the check mark's red
        look(28, top(0) + 10);          // [2] body of the unselected first item
        SendKeyStroke(VK_DOWN);
      },
      [&] {
        look(28, top(0) + 10);          // [3] selected body
        look(kBorder + 1, top(0) + 1);  // [4] selected strip, darkened
        SendKeyStroke(VK_DOWN);
      },
      [&] {
        look(kBorder + 5, top(1) + 5);  // [5] the check mark under the dark square
        RECT window;
        ::GetWindowRect(page_.menuWindow, &window);
        MoveTo(window.left + 60, window.top + top(2) + 10);  // the mouse on the unavailable item
      },
      [&] {
        look(28, top(2) + 10);  // [6] its body keeps the menu colour
        SendKeyStroke(VK_ESCAPE);
      }};
  EXPECT_EQ(Track(menu), 0u);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_TRUE(Near(seen[0], RGB(149, 149, 149), 3)) << std::hex << seen[0];
  EXPECT_TRUE(Near(seen[1], RGB(255, 0, 0))) << std::hex << seen[1];
  EXPECT_TRUE(Near(seen[2], GetSysColor(COLOR_MENU))) << std::hex << seen[2];
  EXPECT_TRUE(Near(seen[3], RGB(162, 162, 162))) << std::hex << seen[3];
  // Black at alpha 100 keeps 155/255 of what was there.
  EXPECT_TRUE(Near(seen[4], RGB(149 * 155 / 255, 149 * 155 / 255, 149 * 155 / 255), 3)) << std::hex << seen[4];
  EXPECT_TRUE(Near(seen[5], RGB(255 * 155 / 255, 0, 0))) << std::hex << seen[5];
  EXPECT_TRUE(Near(seen[6], GetSysColor(COLOR_MENU))) << std::hex << seen[6];
}

TEST_F(VylPopupMenuTest, DisabledTextIsGreyAndSubMenusAreDrawnByTheirOwnObject) {
  auto* sub = new CVylPopupMenu(nullptr);
  ASSERT_TRUE(sub->CreatePopupMenu());
  sub->AppendItem(MF_OWNERDRAW, 21, u"Inner", &measureDc_);
  CVylPopupMenu menu(nullptr);
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendItem(MF_OWNERDRAW | MF_GRAYED, 3, u"Unavailable", &measureDc_);
  menu.AppendSubMenu(MF_OWNERDRAW, sub->m_hMenu, u"More", &measureDc_);
  int greyPixels = 0, blackPixels = 0;
  page_.script = {[&] {
                    // The unavailable item's text: grey 100 where the glyphs are solid, never black.
                    for (int y = kBorder; y < kBorder + 20; ++y) {
                      for (int x = 3 + 30; x < 3 + 120; ++x) {
                        const COLORREF c = WindowPixel(page_.menuWindow, x, y);
                        if (c == RGB(100, 100, 100)) ++greyPixels;
                        if (GetRValue(c) < 90) ++blackPixels;
                      }
                    }
                    SendKeyStroke(VK_UP);
                  },
                  [] { SendKeyStroke(VK_RIGHT); }, [] { SendKeyStroke(VK_RETURN); }};
  EXPECT_EQ(Track(menu), 21u);
  EXPECT_GT(greyPixels, 0);
  EXPECT_EQ(blackPixels, 0);
  EXPECT_EQ(page_.measures[21].first, static_cast<UINT>(sub->GetWidestText() + 20));
  EXPECT_TRUE(page_.unmeasured.empty());
  // `menu` owns `sub`: it goes with it.
}

TEST_F(VylPopupMenuTest, ASubMenuHandleWithoutAnObjectIsOwnedByAnObjectMadeForIt) {
  HMENU bare = ::CreatePopupMenu();
  {
    CVylPopupMenu menu(nullptr);
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendSubMenu(MF_OWNERDRAW, bare, u"More", &measureDc_));
    // The framework's temporary objects go at idle time; the menu's own object must outlive them.
    CMenu::DeleteTempMap();
    EXPECT_NE(CMenu::FromHandlePermanent(bare), nullptr);
    EXPECT_EQ(::GetSubMenu(menu.m_hMenu, 0), bare);
  }
  EXPECT_FALSE(::IsMenu(bare));
  EXPECT_EQ(CMenu::FromHandlePermanent(bare), nullptr);
}

TEST_F(VylPopupMenuTest, ItemImagesSharedByOneIdAreFreedOnce) {
  CVylPopupMenu menu(nullptr);
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendItem(MF_OWNERDRAW, 5, u"One", nullptr);
  menu.AppendItem(MF_OWNERDRAW, 5, u"Again", nullptr);
  auto* a = new CBitmap;
  a->CreateBitmap(4, 4, 1, 32, nullptr);
  auto* b = new CBitmap;
  b->CreateBitmap(4, 4, 1, 32, nullptr);
  menu.SetItemBitmaps(5, 0, b, a);
  EXPECT_EQ(menu.GetItemBitmap(5, TRUE), a);
  EXPECT_EQ(menu.GetItemBitmap(5, FALSE), b);
  auto* c = new CBitmap;
  c->CreateBitmap(4, 4, 1, 32, nullptr);
  menu.SetItemBitmaps(5, 0, b, c);  // `a` is held by no record now and goes
  EXPECT_EQ(menu.GetItemBitmap(5, TRUE), c);
  CBitmap* check = CheckMark();
  EXPECT_EQ(menu.SetCheckBitmap(check), nullptr);
  EXPECT_EQ(menu.GetCheckBitmap(), check);
}

}  // namespace

}  // namespace vyl_popup_menu_test
