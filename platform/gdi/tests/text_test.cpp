// Text by geometry with DejaVu Sans metrics (16-pixel em: digits advance 1303/2048 em, the
// period 651/2048 em, the space 651/2048 em; ascent 1901/2048 and descent 483/2048 give a
// 19-pixel line), never by glyph pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/tests/test_surface.h"

namespace {

constexpr double kEm = 16;
constexpr double kDigit = 1303.0 / 2048 * kEm;
constexpr double kDot = 651.0 / 2048 * kEm;
constexpr double kSpace = 651.0 / 2048 * kEm;
constexpr int kLine = 19;

int Px(double v) { return static_cast<int>(std::lround(v)); }

struct FontedSurface : TestSurface {
  HFONT font;
  HGDIOBJ oldFont;
  explicit FontedSurface(int w = 300, int h = 120) : TestSurface(w, h) {
    font = CreatePointFont(120, u"Segoe UI", dc);  // 12 pt at 96 dpi: a 16-pixel em
    oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
  }
  ~FontedSurface() {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
};

TEST(TextTest, MetricsFollowDejaVu) {
  FontedSurface s;
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32(s.dc, u"0000000000", 10, &size));
  EXPECT_EQ(size.cx, Px(10 * kDigit));
  EXPECT_EQ(size.cy, kLine);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(s.dc, &tm));
  EXPECT_EQ(tm.tmHeight, kLine);
  EXPECT_EQ(tm.tmAscent, 15);
  EXPECT_EQ(tm.tmDescent, 4);
  ABC abc;
  ASSERT_TRUE(GetCharABCWidths(s.dc, u'0', u'0', &abc));
  EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, Px(kDigit));
  EXPECT_GT(abc.abcA, 0);
  EXPECT_STREQ(GdiMappedFamily(u"Arial"), "DejaVu Sans");
  EXPECT_STREQ(GdiMappedFamily(u"MS Sans Serif"), "DejaVu Sans");
}

struct CalcCase {
  const char* name;
  std::u16string text;
  int width;
  UINT format;
  int expectWidth, expectHeight;
};

TEST(TextTest, CalcRectTable) {
  const CalcCase cases[] = {
      {"single line", u"0000", 300, DT_SINGLELINE, Px(4 * kDigit), kLine},
      {"prefix hides the ampersand", u"&0000", 300, DT_SINGLELINE, Px(4 * kDigit), kLine},
      {"no prefix keeps it", u"&&", 300, DT_SINGLELINE | DT_NOPREFIX, 0, kLine},
      {"word break", u"0000 0000 0000", Px(8 * kDigit + kSpace) + 3, DT_WORDBREAK, Px(8 * kDigit + kSpace),
       2 * kLine},
      {"line breaks", u"00\r\n0000\n0", 300, 0, Px(4 * kDigit), 3 * kLine},
      {"long word stays whole", u"00000000", 30, DT_WORDBREAK, Px(8 * kDigit), kLine},
      {"edit control breaks a long word", u"00000000", Px(3 * kDigit) + 1, DT_WORDBREAK | DT_EDITCONTROL,
       Px(3 * kDigit), 3 * kLine},
      // Spaces first: "00" and "0000", not "00 00" and "00" (a date keeps its time whole).
      {"edit control breaks at a space before a word", u"00 0000", Px(5 * kDigit) + 1,
       DT_WORDBREAK | DT_EDITCONTROL, Px(4 * kDigit), 2 * kLine},
      {"edit control keeps a surrogate pair whole", u"\U0001F4F7\U0001F4F7", 1, DT_WORDBREAK | DT_EDITCONTROL, 0,
       2 * kLine},
  };
  FontedSurface s;
  for (const CalcCase& c : cases) {
    SCOPED_TRACE(c.name);
    RECT r{10, 20, 10 + c.width, 20};
    int h = DrawText(s.dc, c.text.c_str(), -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(h, c.expectHeight);
    EXPECT_EQ(r.bottom - r.top, c.expectHeight);
    if (c.expectWidth) {
      EXPECT_EQ(r.right - r.left, c.expectWidth);
    }
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
  }
  EXPECT_EQ(s.Ink(0), (RECT{0, 0, 0, 0})) << "CALCRECT draws nothing";
}

struct EllipsisCase {
  const char* name;
  std::u16string text;
  int width;
  UINT format;
  std::u16string shown;
};

TEST(TextTest, EllipsesWriteBackWithModifyString) {
  const EllipsisCase cases[] = {
      {"fits unchanged", u"0000", 100, DT_END_ELLIPSIS, u"0000"},
      {"end", u"0000000000", Px(4 * kDigit + 3 * kDot) + 1, DT_END_ELLIPSIS, u"0000..."},
      {"word", u"00 00 00 00", Px(4 * kDigit + kSpace + 3 * kDot) + 1, DT_WORD_ELLIPSIS, u"00 00..."},
      {"path keeps the file name", u"/0000/0000/0000/00.ts", Px(6 * kDigit + 3 * kDot + 4 * kDot) + 2,
       DT_PATH_ELLIPSIS, u"/0000...ts"},
  };
  FontedSurface s;
  for (const EllipsisCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Terminated, with room for the four extra characters the platform asks.
    std::u16string buffer = c.text + std::u16string(1, u'\0') + u"    ";
    RECT r{0, 0, c.width, 40};
    DrawTextW(s.dc, buffer.data(), static_cast<int>(c.text.size()), &r,
              c.format | DT_SINGLELINE | DT_MODIFYSTRING);
    std::u16string shown(buffer.c_str());
    if (c.format & DT_PATH_ELLIPSIS) {
      EXPECT_NE(shown.find(u"..."), std::u16string::npos);
      EXPECT_EQ(shown.substr(shown.size() - 6), u"/00.ts") << "the file name survives";
      SIZE size;
      GetTextExtentPoint32(s.dc, shown.c_str(), static_cast<int>(shown.size()), &size);
      EXPECT_LE(size.cx, c.width);
    } else {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

// Glyph edges blend the text colour into what lies under them by their coverage, channel by
// channel with rounding, and leave uncovered pixels (their alpha byte too) as they were. The
// coverage is read back from white text on black, then the same text in another colour goes over
// a noisy picture.
TEST(TextTest, GlyphEdgesBlendByTheirCoverage) {
  const char16_t* text = u"Wavy Quiet 0123 %&@";
  FontedSurface coverage(300, 40);
  RECT r{3, 5, 300, 40};
  DrawText(coverage.dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  FontedSurface s(300, 40);
  uint32_t seed = 7;
  for (int i = 0; i < 300 * 40; ++i) s.bits[i] = seed = seed * 1664525u + 1013904223u;
  const std::vector<uint32_t> under(s.bits, s.bits + 300 * 40);
  const COLORREF colour = RGB(0x30, 0xC8, 0x7F);
  SetTextColor(s.dc, colour);
  DrawText(s.dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  auto mul = [](unsigned x, unsigned a) {
    const unsigned t = x * a + 0x80;
    return (t + (t >> 8)) >> 8;
  };
  const uint32_t pixel = 0xFF000000u | GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
  int partial = 0, wrong = 0;
  for (int i = 0; i < 300 * 40; ++i) {
    const unsigned c = coverage.bits[i] & 0xFF;
    uint32_t want = under[static_cast<size_t>(i)];
    if (c != 0) {
      want = 0xFF000000u;
      for (int k = 0; k < 24; k += 8) want |= (mul(pixel >> k & 0xFF, c) + mul(under[static_cast<size_t>(i)] >> k & 0xFF, 255 - c)) << k;
    }
    partial += c != 0 && c != 255;
    if (s.bits[i] != want && wrong++ < 3) {
      ADD_FAILURE() << "(" << i % 300 << ", " << i / 300 << ") coverage " << c << ": " << std::hex << s.bits[i] << " want " << want;
    }
  }
  EXPECT_GT(partial, 100);  // antialiased edges, not only whole pixels
}

TEST(TextTest, AlignmentAndOpaqueCells) {
  FontedSurface s(200, 60);
  SetBkMode(s.dc, OPAQUE);
  SetBkColor(s.dc, RGB(255, 0, 0));
  RECT r{0, 0, 200, 59};
  int h = DrawText(s.dc, u"00", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  int w = Px(2 * kDigit);
  int top = (59 - kLine) / 2;
  EXPECT_EQ(h, top + kLine);
  // The opaque cell is exactly the text's box: right-aligned, vertically centred.
  EXPECT_EQ(s.Ink(0), (RECT{200 - w, top, 200, top + kLine}));
  EXPECT_EQ(s.At(200 - w, top), RGB(255, 0, 0));
}

TEST(TextTest, ClipsToTheRectangleUnlessNoClip) {
  for (UINT extra : {0u, static_cast<UINT>(DT_NOCLIP)}) {
    FontedSurface s(200, 40);
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(0, 0, 255));
    RECT r{0, 0, 20, 40};
    DrawText(s.dc, u"00000", -1, &r, DT_SINGLELINE | extra);
    RECT ink = s.Ink(0);
    if (extra) {
      EXPECT_EQ(ink.right, Px(5 * kDigit));
    } else {
      EXPECT_EQ(ink.right, 20);
    }
  }
}

// Under a moved origin, a scaling or a mirroring world transform, the text is clipped to exactly
// the device pixels its rectangle lands on: the same pixels as unclipped text inside a clip
// region of that device rectangle.
TEST(TextTest, ClipsToTheDevicePixelsOfItsRectangleUnderTransforms) {
  struct Case {
    const char* name;
    XFORM world;  // with GM_ADVANCED
    POINT viewportOrigin;
    RECT device;  // where {3, 2, 45, 12} lands
  } cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, {0, 0}, {3, 2, 45, 12}},
      {"moved viewport", {1, 0, 0, 1, 0, 0}, {10, 7}, {13, 9, 55, 19}},
      {"doubled and moved", {2, 0, 0, 2, 1, 1}, {0, 0}, {7, 5, 91, 25}},
      {"mirrored", {-1, 0, 0, 1, 150, 0}, {0, 0}, {105, 2, 147, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontedSurface clipped(160, 40), reference(160, 40);
    for (FontedSurface* s : {&clipped, &reference}) {
      SetBkMode(s->dc, OPAQUE);
      SetBkColor(s->dc, RGB(0, 0, 255));
      SetGraphicsMode(s->dc, GM_ADVANCED);
      ASSERT_TRUE(SetWorldTransform(s->dc, &c.world));
      SetViewportOrgEx(s->dc, c.viewportOrigin.x, c.viewportOrigin.y, nullptr);
    }
    RECT r{3, 2, 45, 12};
    DrawText(clipped.dc, u"0000000000", -1, &r, DT_SINGLELINE);
    HRGN area = CreateRectRgnIndirect(&c.device);
    SelectClipRgn(reference.dc, area);
    DeleteObject(area);
    DrawText(reference.dc, u"0000000000", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(clipped.Ink(0), c.device);
    int differing = 0;
    for (int i = 0; i < 160 * 40; ++i) differing += clipped.bits[i] != reference.bits[i];
    EXPECT_EQ(differing, 0);
  }
}

TEST(TextTest, RightToLeftLayoutMirrorsPlacementNotGlyphs) {
  FontedSurface plain(120, 30), mirrored(120, 30);
  SetLayout(mirrored.dc, LAYOUT_RTL);
  RECT r{0, 0, 120, 30};
  DrawText(plain.dc, u"0001", -1, &r, DT_SINGLELINE);
  DrawText(mirrored.dc, u"0001", -1, &r, DT_SINGLELINE);
  RECT a = plain.Ink(0), b = mirrored.Ink(0);
  EXPECT_LT(a.left, 5);
  EXPECT_GT(b.right, 115) << "left in a right-to-left DC is the right edge";
  EXPECT_EQ(a.right - a.left, b.right - b.left);
  // Glyphs read the same way: the "1" is still the last ink column block, not the first.
  int firstInkA = a.left, firstInkB = b.left;
  int columnA = 0, columnB = 0;
  for (int y = 0; y < 30; ++y) {
    columnA += plain.At(firstInkA, y) != 0;
    columnB += mirrored.At(firstInkB, y) != 0;
  }
  EXPECT_EQ(columnA, columnB);

  FontedSurface rtl(200, 30);
  RECT rr{0, 0, 200, 30};
  SIZE ltrSize, rtlSize;
  GetTextExtentPoint32(rtl.dc, u"0001", 4, &ltrSize);
  DrawText(rtl.dc, u"0001", -1, &rr, DT_SINGLELINE | DT_RTLREADING | DT_CALCRECT);
  rtlSize.cx = rr.right - rr.left;
  EXPECT_EQ(ltrSize.cx, rtlSize.cx);
}

// A line drawn again is drawn as it was the first time, though the same text was drawn in the
// other direction in between: a trailing "!" ends a left-to-right line and starts a right-to-left
// one.
TEST(TextTest, ALineDrawnAgainKeepsItsDirection) {
  auto draw = [](bool rtl) {
    auto surface = std::make_unique<FontedSurface>(120, 30);
    RECT r{0, 0, 120, 30};
    DrawText(surface->dc, u"abc!", -1, &r, DT_SINGLELINE | (rtl ? DT_RTLREADING : 0u));
    return std::vector<uint32_t>(surface->bits, surface->bits + 120 * 30);
  };
  const std::vector<uint32_t> ltr = draw(false), rtl = draw(true);
  EXPECT_NE(ltr, rtl);
  EXPECT_EQ(draw(false), ltr);
  EXPECT_EQ(draw(true), rtl);
  EXPECT_EQ(draw(false), ltr);
}

// Broadcasts name their services in many scripts; a name must never show as hex boxes. Each
// script's glyphs come from DejaVu or from the font the text falls back to, in every face the
// player asks for (DejaVu Serif has no Arabic or Hebrew: those fall back too).
struct ScriptCase {
  const char* script;
  std::u16string name;
  const char* package;  // where the glyphs come from
  const char* file;
};

TEST(TextTest, ServiceNamesInEveryScriptHaveGlyphs) {
  const ScriptCase cases[] = {
      {"Chinese", u"中央电视台", "fonts-wqy-microhei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
      {"Japanese", u"テレビ東京", "fonts-wqy-microhei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
      {"Korean", u"한국방송", "fonts-wqy-microhei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
      {"Arabic", u"قناة", "fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"Hebrew", u"ערוץ", "fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"Thai", u"ช่อง", "fonts-tlwg-loma-ttf", "/usr/share/fonts/truetype/tlwg/Loma.ttf"},
      {"Cyrillic", u"Канал", "fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"Greek", u"Κανάλι", "fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
  };
  for (const char16_t* face : {u"Segoe UI", u"Times New Roman", u"Courier New"}) {
    TestSurface s(200, 40);
    HFONT font = CreatePointFont(120, face, s.dc);
    HGDIOBJ old = SelectObject(s.dc, font);
    for (const ScriptCase& c : cases) {
      SCOPED_TRACE(std::string(c.script) + " in " + GdiMappedFamily(face));
      const int unknown = GdiUnknownGlyphs(s.dc, c.name.c_str(), -1);
      if (unknown != 0) {
        if (access(c.file, R_OK) != 0) {
          ADD_FAILURE() << c.package << " is not installed (no " << c.file << "): tools/install-deps installs it";
        } else {
          ADD_FAILURE() << unknown << " glyphs drawn as boxes though " << c.file << " is installed";
        }
      }
      RECT r{0, 0, 200, 40};
      EXPECT_GT(DrawText(s.dc, c.name.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX), 0);
    }
    SelectObject(s.dc, old);
    DeleteObject(font);
  }
}

}  // namespace
