// The label: its own text colours over whatever the page answers, keys passed on, class life.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/tests/input_pump.h"

namespace label_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"LabelParent";
  RegisterClassExW(&wc);
}

// Answers the colour request with a red text colour, as a page might; the label overrides it.
class Parent : public CWnd {
 public:
  int keys = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLORSTATIC) {
      SetTextColor(reinterpret_cast<HDC>(wParam), 0x0000FF);
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return 0;
    }
    if (message == WM_KEYDOWN || message == WM_CHAR) ++keys;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The colours of the printed label's pixels other than the backdrop.
std::vector<COLORREF> InkOf(CLabel& label) {
  CDC mem;
  EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  EXPECT_TRUE(bitmap.CreateBitmap(200, 40, 1, 32, nullptr));
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, 200, 40, 0);
  label.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
  std::vector<COLORREF> ink;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (mem.GetPixel(x, y) != 0) ink.push_back(mem.GetPixel(x, y));
    }
  }
  mem.SelectObject(old);
  return ink;
}

TEST(Label, WhiteWhenEnabledGreyWhenDisabledKeysToTheParent) {
  RegisterParentClass();
  Parent parent;
  ASSERT_TRUE(parent.CreateEx(0, u"LabelParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
  CLabel label;
  label.SetDesignSize(200, 40);
  ASSERT_TRUE(label.Create(u"Channel list", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 40), &parent, 5));
  EXPECT_EQ(CLabel::LiveWindowCount(), 1);
  struct Case {
    BOOL enabled;
    COLORREF full;
  };
  static constexpr Case kCases[] = {{TRUE, 0xFFFFFF}, {FALSE, 0x8A8A8A}};
  for (const Case& c : kCases) {
    label.EnableWindow(c.enabled);
    const std::vector<COLORREF> ink = InkOf(label);
    ASSERT_FALSE(ink.empty());
    bool full = false;
    for (COLORREF p : ink) {
      // Anti-aliased edges are shades of the text colour on black: never red.
      EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << std::hex << p;
      full |= p == c.full;
    }
    EXPECT_TRUE(full) << c.enabled;
  }
  label.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  label.SendMessage(WM_CHAR, u'x', 0);
  Pump();
  EXPECT_EQ(parent.keys, 2);
  label.DestroyWindow();
  EXPECT_EQ(CLabel::LiveWindowCount(), 0);
  parent.DestroyWindow();
}

}  // namespace

}  // namespace label_test
