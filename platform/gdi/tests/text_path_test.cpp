// Text between BeginPath and EndPath: its glyph outlines become the path, nothing is drawn, and
// the path clips or fills as any other; under a mirroring transform the glyphs come out mirrored.
#include <gtest/gtest.h>

#include "platform/gdi/tests/test_surface.h"

namespace text_path_test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

struct BigTextSurface : TestSurface {
  HFONT font;
  HGDIOBJ oldFont;
  BigTextSurface() : TestSurface(200, 200) {
    font = CreateFontW(-80, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Segoe UI");
    oldFont = SelectObject(dc, font);
    SetTextColor(dc, kWhite);
    SetBkMode(dc, OPAQUE);  // the path ignores the background cell too
    SetBkColor(dc, RGB(0, 0, 255));
  }
  ~BigTextSurface() {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  void FillAll(COLORREF colour) {
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
};

TEST(TextPathTest, TextInAPathDrawsNothingAndClipsToItsGlyphs) {
  BigTextSurface s;
  // The same text drawn plainly marks where its glyphs are.
  SetBkMode(s.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(s.dc, 10, 10, u"L", 1));
  const RECT drawn = s.Ink(0);
  ASSERT_LT(drawn.left, drawn.right);
  s.FillAll(0);
  SetBkMode(s.dc, OPAQUE);

  ASSERT_TRUE(BeginPath(s.dc));
  RECT box{10, 10, 190, 190};
  DrawTextW(s.dc, const_cast<WCHAR*>(u"L"), 1, &box, DT_SINGLELINE);
  ASSERT_TRUE(EndPath(s.dc));
  EXPECT_EQ(s.Ink(0).right, 0) << "nothing is drawn while the path records";
  ASSERT_TRUE(SelectClipPath(s.dc, RGN_COPY));
  s.FillAll(kRed);
  const RECT filled = s.Ink(0);
  // The fill covers the glyph, within a pixel of where it was drawn.
  EXPECT_NEAR(filled.left, drawn.left, 1);
  EXPECT_NEAR(filled.top, drawn.top, 1);
  EXPECT_NEAR(filled.right, drawn.right, 1);
  EXPECT_NEAR(filled.bottom, drawn.bottom, 1);
  // The L's stem is filled, the space right of its stem above the foot is not.
  const int stemX = drawn.left + 3;
  const int middleY = (drawn.top + drawn.bottom) / 2;
  EXPECT_EQ(s.At(stemX, middleY), kRed);
  EXPECT_EQ(s.At(drawn.right - 3, drawn.top + 3), 0u);
}

TEST(TextPathTest, MirroredPathClipsTheGlyphsUpsideDown) {
  BigTextSurface s;
  SetBkMode(s.dc, TRANSPARENT);
  TextOutW(s.dc, 10, 10, u"L", 1);
  const RECT upright = s.Ink(0);
  s.FillAll(0);

  // Mirror about y = 100: the L's foot, at its bottom upright, is at the top mirrored.
  SetGraphicsMode(s.dc, GM_ADVANCED);
  const XFORM mirror{1, 0, 0, -1, 0, 200};
  SetWorldTransform(s.dc, &mirror);
  BeginPath(s.dc);
  TextOutW(s.dc, 10, 10, u"L", 1);
  EndPath(s.dc);
  ASSERT_TRUE(SelectClipPath(s.dc, RGN_COPY));
  ModifyWorldTransform(s.dc, nullptr, MWT_IDENTITY);
  s.FillAll(kRed);
  const RECT mirrored = s.Ink(0);
  EXPECT_NEAR(mirrored.top, 200 - upright.bottom, 1);
  EXPECT_NEAR(mirrored.bottom, 200 - upright.top, 1);
  // The foot's far end: bottom-right upright, top-right mirrored.
  EXPECT_EQ(s.At(upright.right - 2, 200 - (upright.bottom - 2)), kRed);
  EXPECT_EQ(s.At(upright.right - 2, 200 - (upright.top + 3)), 0u);
}

}  // namespace
}  // namespace text_path_test
