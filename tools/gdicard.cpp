// gdicard OUT.png: a test card of the drawing layer, one labelled panel per feature.
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "tools/tool_args.h"

namespace {

// The panels below use fixed coordinates laid out for this size.
constexpr int kWidth = 1280, kHeight = 720;

// A memory DC with its own 32-bit bitmap, whose pixels can also be reached through bits. It owns
// both handles, so pass it by reference as Picture does; a copy would free them twice.
struct Dc {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  uint32_t* bits;
  Dc(int w, int h) {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits a pixel
    // the rows have no padding, which lets callers index with y * w + x.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Dc() {
    // A bitmap can't be deleted while a DC holds it, so the original goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

// FillRect leaves out the right and bottom edges, so rectangles that share an edge don't overlap.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Leaves the DC with light grey text on a transparent background; a panel that wants other
// settings has to make them after its label.
void Label(HDC dc, int x, int y, const char16_t* text) {
  RECT r{x, y, x + 760, y + 24};
  SetTextColor(dc, RGB(230, 230, 230));
  SetBkMode(dc, TRANSPARENT);
  DrawText(dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
}

// A picture with an arrow, so stretches and mirrors can be read at a glance.
void Picture(Dc& p, int w, int h) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Squares of 8 pixels: (8,0) gives 1 + 0, odd, and the strong blue; (8,8) gives 1 + 1, even,
      // and the weak one.
      bool check = ((x / 8) + (y / 8)) % 2;
      uint32_t r = static_cast<uint32_t>(x * 255 / w), g = static_cast<uint32_t>(y * 255 / h);
      // Packed as alpha, red, green, blue. In the 64 by 48 picture, pixel (8,0) has red 8 * 255 /
      // 64 = 31, green 0 and blue 0xC0, which makes 0xFF1F00C0.
      p.bits[y * w + x] = 0xFF000000u | (r << 16) | (g << 8) | (check ? 0xC0u : 0x40u);
    }
  }
  // Without a pen the polygon gets no outline. Stock objects are not deleted, unlike the brush
  // made next.
  HGDIOBJ pen = SelectObject(p.dc, GetStockObject(NULL_PEN));
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ brush = SelectObject(p.dc, white);
  // At 64 by 48 the shaft starts at x = 10, the head at x = 32 and the tip is at (53,24). It
  // points right, so a horizontal mirror shows at once.
  const POINT arrow[7] = {{w / 6, h / 2 - 4}, {w / 2, h / 2 - 4}, {w / 2, h / 5}, {w * 5 / 6, h / 2},
                          {w / 2, h * 4 / 5}, {w / 2, h / 2 + 4}, {w / 6, h / 2 + 4}};
  Polygon(p.dc, arrow, 7);
  SelectObject(p.dc, brush);
  SelectObject(p.dc, pen);
  DeleteObject(white);
}

// The vertex colour channels are 16 bits wide, so each 8-bit value moves to the high byte: 145, or
// 0x91, becomes 0x9100.
TRIVERTEX V(int x, int y, COLORREF c) {
  return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8), static_cast<COLOR16>(GetGValue(c) << 8),
                   static_cast<COLOR16>(GetBValue(c) << 8), 0xFF00};
}

// The two vertices are opposite corners, and mode picks the axis along which a turns into b.
void GradientRect(HDC dc, RECT r, COLORREF a, COLORREF b, ULONG mode) {
  TRIVERTEX v[2] = {V(r.left, r.top, a), V(r.right, r.bottom, b)};
  GRADIENT_RECT g{0, 1};
  GradientFill(dc, v, 2, &g, 1, mode);
}

}  // namespace

// Sanitised builds: fontconfig keeps a block from parsing its configuration for the whole run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "gdicard: draws a test card of the drawing layer, one labelled panel per feature (blits,\n"
             "alpha, colour keys, gradients, clips, rotation, text, GDI+), and writes it as a PNG.\n"
             "\n"
             "usage: gdicard OUT.png\n");
  // A leading dash is refused, so a mistyped option doesn't become the name of the output file.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: gdicard OUT.png (gdicard --help says more)\n");
    return 2;
  }
  RequireOutputFile(argv[1]);
  Dc card(kWidth, kHeight);
  Fill(card.dc, RECT{0, 0, kWidth, kHeight}, RGB(24, 26, 32));
  // The size is in tenths of a point, so this is 11 points.
  HFONT font = CreatePointFont(110, u"Segoe UI", card.dc);
  // Stays selected for all panels and is put back just before the font is deleted.
  HGDIOBJ oldFont = SelectObject(card.dc, font);

  // 1. Stretched and mirrored images.
  Dc pic(64, 48);
  Picture(pic, 64, 48);
  Label(card.dc, 20, 10, u"BitBlt, StretchBlt x2, HALFTONE /2, mirrored");
  BitBlt(card.dc, 20, 40, 64, 48, pic.dc, 0, 0, SRCCOPY);
  SetStretchBltMode(card.dc, COLORONCOLOR);
  StretchBlt(card.dc, 100, 40, 128, 96, pic.dc, 0, 0, 64, 48, SRCCOPY);
  SetStretchBltMode(card.dc, HALFTONE);
  StretchBlt(card.dc, 244, 40, 32, 24, pic.dc, 0, 0, 64, 48, SRCCOPY);
  SetStretchBltMode(card.dc, COLORONCOLOR);
  // A negative width mirrors: drawing starts at x = 356 and runs left to 292. The next call does
  // the same vertically, from y = 136 up to 88.
  StretchBlt(card.dc, 292 + 64, 40, -64, 48, pic.dc, 0, 0, 64, 48, SRCCOPY);
  StretchBlt(card.dc, 292, 88 + 48, 64, -48, pic.dc, 0, 0, 64, 48, SRCCOPY);

  // 2. A control dimmed by black at constant alpha 100.
  Label(card.dc, 440, 10, u"Dimmed control (black, alpha 100)");
  Dc button(160, 60), black(160, 60);
  Fill(button.dc, RECT{0, 0, 160, 60}, RGB(255, 0, 255));
  Fill(button.dc, RECT{10, 10, 150, 50}, RGB(255, 255, 255));
  Fill(black.dc, RECT{0, 0, 160, 60}, 0);
  // The untouched control is copied first, because the blend below changes button itself.
  BitBlt(card.dc, 440, 40, 160, 60, button.dc, 0, 0, SRCCOPY);
  // The source counts 100/255 and the target the remaining 155/255. Over black, white 255 turns
  // into 155 and magenta into (155, 0, 155).
  BLENDFUNCTION dim{AC_SRC_OVER, 0, 100, 0};
  AlphaBlend(button.dc, 0, 0, 160, 60, black.dc, 0, 0, 160, 60, dim);
  BitBlt(card.dc, 620, 40, 160, 60, button.dc, 0, 0, SRCCOPY);

  // 3. Colour key over a gradient.
  Label(card.dc, 820, 10, u"TransparentBlt, magenta key, stretched");
  GradientRect(card.dc, RECT{820, 40, 1260, 140}, RGB(0, 90, 160), RGB(200, 220, 60), GRADIENT_FILL_RECT_H);
  Dc icon(32, 32);
  // Magenta is the key colour: whatever the circle doesn't cover is left out by TransparentBlt,
  // and the gradient shows there.
  Fill(icon.dc, RECT{0, 0, 32, 32}, RGB(255, 0, 255));
  HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 0));
  HGDIOBJ oldIconBrush = SelectObject(icon.dc, yellow);
  HGDIOBJ oldIconPen = SelectObject(icon.dc, GetStockObject(BLACK_PEN));
  Ellipse(icon.dc, 2, 2, 30, 30);
  // The yellow brush has to leave the DC before it can be deleted.
  SelectObject(icon.dc, oldIconBrush);
  SelectObject(icon.dc, oldIconPen);
  DeleteObject(yellow);
  TransparentBlt(card.dc, 840, 60, 32, 32, icon.dc, 0, 0, 32, 32, RGB(255, 0, 255));
  TransparentBlt(card.dc, 900, 50, 80, 80, icon.dc, 0, 0, 32, 32, RGB(255, 0, 255));

  // 4. Gradients: horizontal, vertical, triangles.
  Label(card.dc, 20, 170, u"GradientFill: H, V, triangles");
  GradientRect(card.dc, RECT{20, 200, 220, 240}, RGB(145, 145, 145), RGB(224, 224, 224), GRADIENT_FILL_RECT_H);
  GradientRect(card.dc, RECT{20, 250, 220, 300}, RGB(255, 255, 0), RGB(248, 185, 15), GRADIENT_FILL_RECT_V);
  TRIVERTEX tri[4] = {V(240, 200, RGB(255, 0, 0)), V(400, 200, RGB(0, 255, 0)), V(240, 300, RGB(0, 0, 255)),
                      V(400, 300, RGB(255, 255, 255))};
  // Both triangles share the edge between vertices 1 and 2, from top right to bottom left, so the
  // colours meet there without a seam.
  GRADIENT_TRIANGLE mesh[2] = {{0, 1, 2}, {1, 3, 2}};
  GradientFill(card.dc, tri, 4, mesh, 2, GRADIENT_FILL_TRIANGLE);

  // 5. A rounded clip with an XOR hole.
  Label(card.dc, 440, 170, u"Rounded clip path with XOR hole");
  // Saves the clip along with the other state; without the matching RestoreDC, later panels would
  // be confined to this shape.
  SaveDC(card.dc);
  BeginPath(card.dc);
  RoundRect(card.dc, 440, 200, 740, 320, 30, 30);
  EndPath(card.dc);
  SelectClipPath(card.dc, RGN_COPY);
  // Selecting a clip path uses the path up, so the hole needs a new one.
  BeginPath(card.dc);
  Ellipse(card.dc, 560, 225, 620, 295);
  EndPath(card.dc);
  // XOR keeps what lies in exactly one of the shapes. The ellipse is wholly inside the rounded
  // rectangle, so its area drops out and becomes the hole.
  SelectClipPath(card.dc, RGN_XOR);
  GradientRect(card.dc, RECT{440, 200, 740, 320}, RGB(255, 255, 255), RGB(211, 211, 211), GRADIENT_FILL_RECT_H);
  RestoreDC(card.dc, -1);

  // 6. A spinner: one bar turned by the world transform, blended per pixel.
  Label(card.dc, 820, 170, u"Rotated spinner (world transform)");
  Dc bar(40, 10);
  // Per-pixel blending expects premultiplied colour; opaque white is the same in both forms.
  for (int i = 0; i < 40 * 10; ++i) bar.bits[i] = 0xFFFFFFFFu;
  // World transforms are accepted only in the advanced mode.
  SetGraphicsMode(card.dc, GM_ADVANCED);
  for (int k = 0; k < 12; ++k) {
    double a = k * M_PI / 6;
    // Turns by 30 degrees a step and moves the origin to (900,260). At k = 3 the local point
    // (20,0) lands on (900,280), so the bars advance clockwise on the screen.
    XFORM x{static_cast<FLOAT>(std::cos(a)), static_cast<FLOAT>(std::sin(a)), static_cast<FLOAT>(-std::sin(a)),
            static_cast<FLOAT>(std::cos(a)), 900, 260};
    SetWorldTransform(card.dc, &x);
    // Runs from 40 at k = 0 to 238 at k = 11, which still fits a BYTE.
    BLENDFUNCTION fade{AC_SRC_OVER, 0, static_cast<BYTE>(40 + k * 18), AC_SRC_ALPHA};
    // The bar is centred on the local x axis and starts 20 units out, which leaves the hub free.
    AlphaBlend(card.dc, 20, -5, 40, 10, bar.dc, 0, 0, 40, 10, fade);
  }
  // The transform has to be the identity again before the DC can go back to the compatible mode.
  ModifyWorldTransform(card.dc, nullptr, MWT_IDENTITY);
  SetGraphicsMode(card.dc, GM_COMPATIBLE);

  // 7. Text: word breaks, ellipses, right to left.
  Label(card.dc, 20, 350, u"DrawText: WORDBREAK, END/PATH_ELLIPSIS, RTLREADING, opaque cells");
  SetTextColor(card.dc, RGB(255, 255, 255));
  Fill(card.dc, RECT{20, 380, 320, 470}, RGB(50, 54, 64));
  RECT wrap{20, 380, 320, 470};
  DrawText(card.dc, u"The quick brown fox jumps over the lazy dog, and then it wraps inside the box.", -1, &wrap,
           DT_WORDBREAK | DT_CENTER);
  RECT end{340, 380, 540, 404};
  Fill(card.dc, end, RGB(50, 54, 64));
  DrawText(card.dc, u"An overly long programme title that cannot fit", -1, &end, DT_SINGLELINE | DT_END_ELLIPSIS);
  RECT path{340, 414, 540, 438};
  Fill(card.dc, path, RGB(50, 54, 64));
  DrawText(card.dc, u"/home/viewer/Videos/Recordings/2026/news-at-ten.ts", -1, &path,
           DT_SINGLELINE | DT_PATH_ELLIPSIS);
  RECT rtl{340, 448, 540, 472};
  Fill(card.dc, rtl, RGB(50, 54, 64));
  // RTLREADING sets the reading order and DT_RIGHT the alignment; neither implies the other.
  DrawText(card.dc, u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", -1, &rtl,
           DT_SINGLELINE | DT_RIGHT | DT_RTLREADING);
  // Opaque mode paints the background behind the characters only, not the whole rectangle.
  SetBkMode(card.dc, OPAQUE);
  SetBkColor(card.dc, RGB(110, 30, 40));
  RECT cell{560, 380, 760, 404};
  DrawText(card.dc, u"Opaque cells", -1, &cell, DT_SINGLELINE);
  SetBkMode(card.dc, TRANSPARENT);

  // 8. A GDI+ volume bar with its number, on the layered road's black background.
  Label(card.dc, 820, 350, u"GDI+ volume bar");
  {
    using namespace Gdiplus;
    // Inside this block, black and bar are brushes that hide the Dc objects of the same names
    // above.
    Graphics g(card.dc);
    SolidBrush black(Color(255, 0, 0, 0));
    g.FillRectangle(&black, RectF(820, 380, 300, 150));
    Font number(u"Segoe UI", 28);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    SolidBrush white(Color(255, 255, 255, 255));
    g.DrawString(u"40", -1, &number, RectF(820, 390, 300, 100), &centred, &white);
    // Gives 530 - 50 = 480, so the bar is 530 - 10 - 480 = 40 high. At volume 40 the filled part
    // is 280 * 40 / 100 = 112 wide.
    float y = 380 + 150 - 150 / 3.0f;
    // The brush spans exactly the rectangle it fills, so the gradient runs once from top to
    // bottom.
    LinearGradientBrush bar(RectF(830, y, 280 * 40 / 100.0f, 530 - 10 - y), Color(255, 255, 240, 0),
                            Color(255, 248, 163, 20), LinearGradientModeVertical);
    g.FillRectangle(&bar, RectF(830, y, 280 * 40 / 100.0f, 530 - 10 - y));
    Pen outline(Color(255, 255, 255, 255), 2);
    // Set after the fill, so it affects the outline alone.
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.DrawRectangle(&outline, RectF(830, y, 280, 530 - 10 - y));
  }

  // 9. Shapes with pens.
  Label(card.dc, 20, 500, u"Rectangle, RoundRect, Ellipse, Polygon (alternate, winding), LineTo");
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 160, 0));
  HBRUSH brush = CreateSolidBrush(RGB(40, 120, 200));
  HGDIOBJ oldPen = SelectObject(card.dc, pen);
  HGDIOBJ oldBrush = SelectObject(card.dc, brush);
  Rectangle(card.dc, 20, 530, 120, 610);
  RoundRect(card.dc, 140, 530, 240, 610, 30, 30);
  Ellipse(card.dc, 260, 530, 360, 610);
  // Each edge skips a corner, so the outline crosses itself and winds twice around the centre.
  // ALTERNATE leaves that centre empty; WINDING, used for the shifted copy, fills it.
  const POINT star[5] = {{430, 525}, {460, 615}, {385, 560}, {475, 560}, {400, 615}};
  SetPolyFillMode(card.dc, ALTERNATE);
  Polygon(card.dc, star, 5);
  POINT star2[5];
  for (int i = 0; i < 5; ++i) star2[i] = POINT{star[i].x + 110, star[i].y};
  SetPolyFillMode(card.dc, WINDING);
  Polygon(card.dc, star2, 5);
  MoveToEx(card.dc, 620, 530, nullptr);
  // Each line starts where the last one ended, giving a zigzag: (640,610), (660,530) and so on to
  // (740,530).
  for (int i = 1; i <= 6; ++i) LineTo(card.dc, 620 + i * 20, i % 2 ? 610 : 530);
  // Pen and brush are taken out of the DC before they are deleted.
  SelectObject(card.dc, oldPen);
  SelectObject(card.dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);

  SelectObject(card.dc, oldFont);
  DeleteObject(font);
  if (!GdiSavePng(card.bitmap, argv[1], false)) {
    std::fprintf(stderr, "gdicard: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
