// The file-list label on the virtual clock: list scrolling with rests, split paths, marked lines.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/tests/input_pump.h"

namespace file_list_label_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ListLabelParent";
  RegisterClassExW(&wc);
}

class FileListLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ListLabelParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
    label_.SetDesignSize(300, 60);
    ASSERT_TRUE(label_.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 60), &parent_, 9));
  }
  void TearDown() override {
    label_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  // Prints the label (which lays it out on first use) and returns the red pixels' count.
  int Print() {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(300, 60, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    label_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    int red = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 300; ++x) red += mem.GetPixel(x, y) == 0x0000FF;
    }
    mem.SelectObject(old);
    return red;
  }

  VirtualClock clock_;
  CWnd parent_;
  CFileListLabel label_;
};

// A list taller than the control moves up 2 units per 30 ms until its last line shows, rests
// 500 ms (the window keeps handling messages), moves back to the top and rests again.
TEST_F(FileListLabelTest, TallListScrollsWithRestsAtBothEnds) {
  label_.SetStyleFlags(CFileListLabel::kList | CFileListLabel::kScroll);
  label_.SetWrapMode(CFileListLabel::kSplitPaths);
  for (int i = 0; i < 6; ++i) label_.AddLine(u"Recording", FALSE);
  Print();
  ASSERT_TRUE(label_.ScrollTimerRuns());
  const int lineHeight = label_.Lines()[0].rect.bottom;
  ASSERT_GT(lineHeight, 0);
  const int travel = 6 * lineHeight - 60;
  const int stepsUp = (travel + 1) / 2;
  auto top = [&] { return static_cast<int>(label_.Lines()[0].rect.top); };
  for (int i = 1; i <= stepsUp; ++i) {
    clock_.Advance(30);
    Pump();
    ASSERT_EQ(top(), -2 * i) << "tick " << i;
  }
  EXPECT_LE(label_.Lines().back().rect.bottom, 60);
  // The tick that finds the end starts the rest; nothing moves for 500 ms.
  const int end = top();
  for (int t = 0; t < 500; t += 30) {
    clock_.Advance(30);
    Pump();
    ASSERT_EQ(top(), end) << "at " << t;
  }
  clock_.Advance(30);
  Pump();
  EXPECT_EQ(top(), end + 2);
  while (top() < 0) {
    clock_.Advance(30);
    Pump();
  }
  EXPECT_EQ(top(), 0);
  clock_.Advance(30);
  Pump();
  clock_.Advance(30);
  Pump();
  EXPECT_EQ(top(), 0);  // resting at the top
}

TEST_F(FileListLabelTest, ShortListDoesNotScroll) {
  label_.SetStyleFlags(CFileListLabel::kList | CFileListLabel::kScroll);
  label_.SetWrapMode(CFileListLabel::kSplitPaths);
  label_.AddLine(u"One", FALSE);
  Print();
  EXPECT_FALSE(label_.ScrollTimerRuns());
}

TEST_F(FileListLabelTest, LongPathSplitsAtTheLastSlashThatFits) {
  label_.SetStyleFlags(CFileListLabel::kLongText);
  label_.SetWrapMode(CFileListLabel::kSplitPaths);
  label_.AddLine(u"/media/recordings/Evening news/2026-12-12 Evening news.ts", FALSE);
  label_.AddLine(u"short.ts", FALSE);
  Print();
  const auto& lines = label_.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(std::u16string(lines[1].text.GetString()).front(), u'/');
  EXPECT_EQ(lines[1].rect.left, 20);
  EXPECT_EQ(std::u16string(lines[0].text.GetString()) + std::u16string(lines[1].text.GetString()),
            u"/media/recordings/Evening news/2026-12-12 Evening news.ts");
  EXPECT_EQ(std::u16string(lines[2].text.GetString()), u"short.ts");
  EXPECT_GT(lines[1].rect.top, lines[0].rect.top);
}

// A path too long for two lines goes on as many as it needs: every part fits the control (the
// parts after the first indented), cut at '/' where there is one and inside a long name where
// there is not, and the parts read back as the whole path.
TEST_F(FileListLabelTest, PathLongerThanTwoLinesShowsWhole) {
  auto* font = new CFont;
  ASSERT_TRUE(font->CreatePointFont(160, u"Segoe UI"));
  label_.SetFont(font);
  label_.ownsFont = TRUE;
  struct Case {
    const char16_t* path;
    const char* name;
  };
  static constexpr Case kCases[] = {
      {u"/home/viewer/.config/corvexa/Recordings/Evening programmes/Corvexa Eins 2026-12-14 20-15-00.ts", "deep path"},
      {u"/rec/Corvexa_Eins_Late_Night_Documentary_Special_Extended_Edition_20261214201500.ts", "long file name"},
  };
  for (const Case& c : kCases) {
    label_.Clear();
    label_.SetStyleFlags(CFileListLabel::kLongText | CFileListLabel::kScroll);
    label_.SetWrapMode(CFileListLabel::kSplitPaths);
    label_.AddLine(c.path, TRUE);
    Print();
    const auto& lines = label_.Lines();
    ASSERT_GE(lines.size(), 3u) << c.name;
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CFont* old = mem.SelectObject(font);
    std::u16string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rect.left, i == 0 ? 0 : 20) << c.name << " part " << i;
      EXPECT_LE(mem.GetTextExtent(lines[i].text).cx, 300 - lines[i].rect.left) << c.name << " part " << i;
      EXPECT_TRUE(lines[i].marked) << c.name << " part " << i;
      if (i > 0) EXPECT_GT(lines[i].rect.top, lines[i - 1].rect.top) << c.name << " part " << i;
      joined += lines[i].text.GetString();
    }
    mem.SelectObject(old);
    EXPECT_EQ(joined, u"! " + std::u16string(c.path)) << c.name;
  }
}

TEST_F(FileListLabelTest, MarkedLinesShowAPrefixInRed) {
  label_.SetStyleFlags(CFileListLabel::kList);
  label_.AddLine(u"plain", FALSE);
  EXPECT_EQ(Print(), 0);
  label_.Clear();
  label_.AddLine(u"broken.ts", TRUE);
  EXPECT_EQ(std::u16string(label_.Lines()[0].text.GetString()), u"! broken.ts");
  EXPECT_GT(Print(), 0);
}

// Filled as a plain label (window text, no lines), as pages fill the layout's multi-line labels:
// the text keeps its line breaks and wraps a line wider than the control, instead of one cut
// line through the middle.
TEST_F(FileListLabelTest, WindowTextWrapsOverTheControlsLines) {
  CFileListLabel tall;
  tall.SetDesignSize(300, 160);
  ASSERT_TRUE(tall.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 170, 300, 330), &parent_, 10));
  auto* font = new CFont;
  ASSERT_TRUE(font->CreatePointFont(160, u"Segoe UI"));
  tall.SetFont(font);
  tall.ownsFont = TRUE;
  // The rows holding white text: first and last.
  auto textRows = [&]() {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(300, 160, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 300, 160, 0x000000);
    tall.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    int first = -1, last = -1;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 300; ++x)
        if (mem.GetPixel(x, y) == 0xFFFFFF) {
          if (first < 0) first = y;
          last = y;
        }
    mem.SelectObject(old);
    return std::pair<int, int>{first, last};
  };
  struct Case {
    const char16_t* text;
    const char* name;
  };
  static constexpr Case kCases[] = {{u"Size: 720 x 576\nVideo: 6000 kbit/s\nAudio: 48 kHz", "three lines"},
                                    {u"Note: the transport stream is kept as it was broadcast", "one long line"}};
  tall.SetWindowText(u"Note");
  const auto [top, bottom] = textRows();
  const int oneLine = bottom - top;
  ASSERT_GT(oneLine, 5);
  for (const Case& c : kCases) {
    tall.SetWindowText(c.text);
    const auto [first, last] = textRows();
    ASSERT_GE(first, 0) << c.name << ": no text drawn";
    EXPECT_LT(first, 20) << c.name << ": starts at the top";
    EXPECT_GT(last - first, oneLine * 3 / 2) << c.name << ": more than one line high";
  }
  tall.DestroyWindow();
}

}  // namespace

}  // namespace file_list_label_test
