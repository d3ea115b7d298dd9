// make_skin: builds the ten-foot skin from data/skin (id tables, style table, SVG icons).
//   make_skin SOURCE APPDIR                 writes APPDIR/Res/tenfoot/ and the tray icon
//   make_skin SOURCE --sheet OUT.png        every image with id and size, on one sheet
//   make_skin SOURCE --layout PAGE --aspect A --lang L [--wizard] OUT.png   one page as its pages file lays it out
//     PAGE, A and L may be lists ("1,32,48") or "all"; with more than one layout OUT is a folder
//     that gets layout-PAGE-A-L.png for each
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/utf.h"
#include "tools/make_skin_lib/skin_model.h"

namespace fs = std::filesystem;
using skin::Model;

namespace {

// A 32-bit top-down surface of the drawing layer with its pixels in reach (BGRA, straight alpha
// where this tool composes by hand; GDI's own drawing is opaque).
class Surface {
 public:
  // The bitmap stays selected into the DC for the surface's whole life, and bits_ points into that
  // same bitmap. What GDI draws through dc() is therefore what at() reads, with no copy between
  // them.
  Surface(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top one. At 32 bits a pixel the rows have no padding, so
    // at() can find a pixel as y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  // The DC gets its first bitmap back before anything is deleted, since GDI does not delete a
  // bitmap that is still selected. The pixel memory belongs to the bitmap and goes with it.
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  // A copy would hold the same handles, and both destructors would delete them.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // Precondition: x and y lie inside the surface. Over and Place clip before they call it; other
  // callers loop within the sizes.
  uint32_t& at(int x, int y) { return bits_[static_cast<size_t>(y) * width_ + x]; }
  uint32_t at(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x]; }
  void Fill(uint32_t bgra) { std::fill(bits_, bits_ + static_cast<size_t>(width_) * height_, bgra); }

 private:
  int width_, height_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

constexpr uint32_t kClearKey = 0x00FF00FF;  // magenta at alpha 0: the colour key and "nothing here"

// The model's colours hold red in the high byte, a COLORREF in the low one: 0x112233 becomes
// 0x00332211.
COLORREF Ref(unsigned rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }
// A pixel's low 24 bits have the model's own byte order, so only the alpha is added. Use this for
// at() and Fill, and Ref for GDI calls.
uint32_t Opaque(unsigned rgb) { return 0xFF000000u | rgb; }

// GradientFill wants 16 bits a channel, so each 8-bit value moves up by eight: 0x80 becomes
// 0x8000.
void VerticalGradient(HDC dc, int left, int top, int right, int bottom, unsigned from, unsigned to) {
  TRIVERTEX v[2] = {{left, top, COLOR16((from >> 16 & 0xFF) << 8), COLOR16((from >> 8 & 0xFF) << 8),
                     COLOR16((from & 0xFF) << 8), 0xFF00},
                    {right, bottom, COLOR16((to >> 16 & 0xFF) << 8), COLOR16((to >> 8 & 0xFF) << 8),
                     COLOR16((to & 0xFF) << 8), 0xFF00}};
  // Names the two vertices by index: 0 is the upper left corner, 1 the lower right.
  GRADIENT_RECT r{0, 1};
  GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
}

// A penWidth of 0 leaves out the outline and filled = false leaves the inside untouched, so one
// function draws masks, rings and filled boxes. The fill colour is ignored when filled is false.
void RoundShape(HDC dc, int l, int t, int r, int b, int radius, unsigned fill, int penWidth, unsigned pen,
                bool filled = true) {
  HPEN p = penWidth > 0 ? CreatePen(PS_SOLID, penWidth, Ref(pen)) : nullptr;
  HBRUSH brush = filled ? CreateSolidBrush(Ref(fill)) : nullptr;
  HGDIOBJ oldPen = SelectObject(dc, p ? static_cast<HGDIOBJ>(p) : GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  // RoundRect takes the full width and height of the corner ellipse, hence the doubling: radius 24
  // passes 48.
  RoundRect(dc, l, t, r, b, radius * 2, radius * 2);
  // The old pen and brush go back first, because a selected object must not be deleted. The stock
  // objects used in their place are not deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (p) DeleteObject(p);
  if (brush) DeleteObject(brush);
}

void Text(HDC dc, const std::string& text, RECT rect, int height, int weight, unsigned rgb, UINT format) {
  LOGFONTW font{};
  // A negative height asks for the size of the characters themselves, without the internal leading
  // a positive one would include.
  font.lfHeight = -height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  const std::u16string face = u"Segoe UI";
  // The structure was zeroed, so the name is terminated although only its letters are copied.
  std::copy(face.begin(), face.end(), font.lfFaceName);
  HFONT f = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Ref(rgb));
  const std::u16string wide = Utf8ToUtf16(text);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format);
  SelectObject(dc, old);
  DeleteObject(f);
}

// Straight-alpha image: colour from `colour`, alpha from the red channel of `mask`.
void Combine(Surface& out, const Surface& colour, const Surface& mask) {
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      // Masks are drawn white on black, so red alone carries the coverage. The mask's own alpha
      // byte is not read, nor is that of the colour surface.
      const uint32_t a = mask.at(x, y) >> 16 & 0xFF;
      out.at(x, y) = a == 0 ? kClearKey : (a << 24 | (colour.at(x, y) & 0xFFFFFF));
    }
}

// Lays straight-alpha `top` over straight-alpha `out` at (dx, dy).
void Over(Surface& out, const Surface& top, int dx, int dy) {
  for (int y = 0; y < top.height(); ++y)
    for (int x = 0; x < top.width(); ++x) {
      const int ox = x + dx, oy = y + dy;
      // Parts of the image that hang over an edge are dropped, so dx and dy may be negative.
      if (ox < 0 || oy < 0 || ox >= out.width() || oy >= out.height()) continue;
      const uint32_t s = top.at(x, y), d = out.at(ox, oy);
      const uint32_t sa = s >> 24, da = d >> 24;
      // Besides saving work, this keeps the division below from meeting a zero: with both alphas
      // 0, oa would be 0.
      if (sa == 0) continue;
      // The lower layer counts only as far as the upper lets it through: alphas 128 over 128 give
      // 128 + 63 = 191, and anything over an opaque pixel stays 255.
      const uint32_t oa = sa + da * (255 - sa) / 255;
      uint32_t result = oa << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = s >> shift & 0xFF, dc = d >> shift & 0xFF;
        result |= ((sc * sa + dc * da * (255 - sa) / 255) / oa) << shift;
      }
      out.at(ox, oy) = result;
    }
}

// Builds style-table names from a state, so "focused" reads "face.focused.top" and
// "face.focused.bottom". A new state needs both colours in the table.
struct Palette {
  const Model& m;
  unsigned top(const std::string& state) const { return m.Colour("face." + state + ".top"); }
  unsigned bottom(const std::string& state) const { return m.Colour("face." + state + ".bottom"); }
};

// A rounded face in a state: light gradient, a flat grey when disabled, white with one bold ring
// when focused.
void DrawFace(Surface& out, const Model& m, const std::string& state, int radius) {
  Palette p{m};
  const int w = out.width(), h = out.height();
  // The colour surface is painted right into its corners and the mask holds the rounded shape;
  // Combine then cuts one with the other. The ring or edge must be drawn on the colour surface
  // before that step, so that it is cut too.
  Surface colour(w, h), mask(w, h);
  VerticalGradient(colour.dc(), 0, 0, w, h, p.top(state), p.bottom(state));
  mask.Fill(0xFF000000);
  RoundShape(mask.dc(), 0, 0, w, h, radius, 0xFFFFFF, 0, 0);
  if (state == "focused") {
    const int ring = m.Number("focus.ring.width");
    // The drawing layer keeps a wide pen inside the shape's rectangle.
    RoundShape(colour.dc(), 0, 0, w, h, radius, 0, ring, m.Colour("focus.ring"), false);
  } else if (state != "disabled") {
    // The edge line lies one pixel inside the face, and its radius shrinks by one to run parallel
    // to it; the floor of 1 serves very small radii.
    RoundShape(colour.dc(), 1, 1, w - 1, h - 1, std::max(1, radius - 1), 0, 2, m.Colour("face.edge"), false);
  }
  Combine(out, colour, mask);
}

// An SVG icon rendered by librsvg at the surface's size, straight alpha.
bool DrawSvg(Surface& out, const std::string& path, int inset = 0) {
  // GLib fills this in only on failure, and the caller must then free it. It starts as null so the
  // messages can tell whether there is a text.
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!handle) {
    std::fprintf(stderr, "make_skin: %s: %s\n", path.c_str(), error ? error->message : "unreadable");
    if (error) g_error_free(error);
    return false;
  }
  // The inset is taken off both sides: a 48-pixel square with an inset of 8 draws the icon at 32
  // by 32. It must stay below half the shorter side.
  const int w = out.width() - 2 * inset, h = out.height() - 2 * inset;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, double(w), double(h)};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  // Cairo may still hold drawing back; the flush is required before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo chooses the row length, which may be more than w * 4, so rows are found by the stride.
  const int stride = cairo_image_surface_get_stride(surface);
  Surface icon(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const uint32_t a = px >> 24;
      if (a == 0) {
        icon.at(x, y) = kClearKey;
        continue;
      }
      uint32_t straight = a << 24;  // cairo keeps premultiplied colour
      // Divides the alpha out again with rounding: alpha 128 and a stored 64 give (16320 + 64) /
      // 128 = 128. The cap keeps a value above its alpha from spilling into the next channel.
      for (int shift = 0; shift < 24; shift += 8) straight |= std::min(255u, ((px >> shift & 0xFF) * 255 + a / 2) / a) << shift;
      icon.at(x, y) = straight;
    }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  // The result is tested only after cairo's objects and the handle are released, so both ways out
  // free them. On failure nothing has been laid on out yet.
  if (!ok) {
    std::fprintf(stderr, "make_skin: %s: %s\n", path.c_str(), error ? error->message : "not drawn");
    if (error) g_error_free(error);
    return false;
  }
  Over(out, icon, inset, inset);
  return true;
}

// Copies pixels with their alpha and does no blending. The source must be at least as tall as out
// and reach left + out.width() columns.
void Crop(Surface& out, const Surface& from, int left) {
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.at(x, y) = from.at(left + x, y);
}

// The base is 2 * size wide and the height about size. For size 10 at cy 20 pointing up, the base
// lies at y 25 and the tip at y 15.
void Triangle(HDC dc, int cx, int cy, int size, bool up, unsigned rgb) {
  POINT p[3] = {{cx - size, up ? cy + size / 2 : cy - size / 2},
                {cx + size, up ? cy + size / 2 : cy - size / 2},
                {cx, up ? cy - size / 2 : cy + size / 2}};
  HBRUSH b = CreateSolidBrush(Ref(rgb));
  HGDIOBJ ob = SelectObject(dc, b);
  HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, p, 3);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
}

// Draws one row of the images table; false for a recipe it does not know.
bool DrawRecipe(Surface& out, const Model& m, const skin::Image& image, const std::string& source) {
  std::vector<std::string> words;
  {
    std::string w;
    // The added space closes the last word, and runs of spaces make no empty words.
    for (char c : image.recipe + " ") {
      if (c == ' ') {
        if (!w.empty()) words.push_back(w);
        w.clear();
      } else {
        w += c;
      }
    }
  }
  if (words.empty()) return false;
  const std::string& kind = words[0];
  // Missing arguments become empty strings, so the branches can compare them without looking at
  // the word count.
  const std::string arg1 = words.size() > 1 ? words[1] : "", arg2 = words.size() > 2 ? words[2] : "",
                    arg3 = words.size() > 3 ? words[3] : "";
  const int w = out.width(), h = out.height();
  // Held to half the height, so a low image gets fully round ends.
  const int radius = std::min(m.Number("radius"), h / 2);
  // Starts from nothing, so whatever a recipe does not paint stays clear.
  out.Fill(kClearKey);
  if (kind == "face") {
    DrawFace(out, m, arg1, radius);
  } else if (kind == "piece" || kind == "combobar") {
    // The piece is cut from a face made wide enough that the middle holds no corner. With w 40 and
    // radius 20 the face is 136 wide: left takes columns 0 to 39, middle 48 to 87, right 96 to
    // 135, while the corners reach only to 20 and from 116.
    const int wide = w * 2 + 2 * radius + 16;
    Surface face(wide, h);
    DrawFace(face, m, arg2, radius);
    Crop(out, face, arg1 == "left" ? 0 : arg1 == "right" ? wide - w : (wide - w) / 2);
  } else if (kind == "box" || kind == "boxpiece") {
    // The state is the third word of "box" but the fourth of "boxpiece", where the part comes
    // before it. A plain box is drawn as the left part.
    const std::string state = kind == "box" ? arg2 : arg3;
    const std::string part = kind == "box" ? "left" : arg2;
    // The middle and right parts are plain strips of face; the check box itself is in the left
    // part.
    if (part != "left") {
      const int wide = w * 2 + 2 * radius + 16;
      Surface face(wide, h);
      DrawFace(face, m, state, radius);
      Crop(out, face, part == "right" ? wide - w : (wide - w) / 2);
    } else {
      // The box is a square on the shorter side, at the left and centred in height. For 200 by 48
      // it is 48 wide with radius 9 and a tick inset of 8; the rest stays clear.
      const int side = std::min(w, h);
      Surface box(side, side);
      DrawFace(box, m, state, side / 5);
      if (arg1 == "checked") {
        Surface tick(side, side);
        tick.Fill(kClearKey);
        DrawSvg(tick, source + "/icons/tick.svg", side / 6);
        Over(box, tick, 0, 0);
      }
      Over(out, box, 0, (h - side) / 2);
    }
  } else if (kind == "row") {
    // A list row: a face, and in the first 60 units the row's check box when it has one.
    DrawFace(out, m, arg2, radius);
    // Any other word here gives a plain row without a box.
    if (arg1 == "checked" || arg1 == "unchecked") {
      // At most 40, and at least 5 units from the row's top and bottom. A row 60 high gets a box
      // of 40 at (10, 10), one 44 high a box of 34 at (13, 5).
      const int side = std::min(40, h - 10);
      Surface box(side, side);
      DrawFace(box, m, "pushed", side / 5);
      if (arg1 == "checked") {
        Surface tick(side, side);
        tick.Fill(kClearKey);
        DrawSvg(tick, source + "/icons/tick.svg", side / 6);
        Over(box, tick, 0, 0);
      }
      Over(out, box, (60 - side) / 2, (h - side) / 2);
    }
  } else if (kind == "combo") {
    DrawFace(out, m, arg2, radius);
    // The arrow is drawn on a surface of its own as a white-on-black mask, and the loop below
    // turns it into ink on the face.
    Surface arrow(w, h);
    arrow.Fill(0xFF000000);
    // The arrow's centre is half the height in from the right end: for 300 by 60 it is (270, 30)
    // with size 10.
    Triangle(arrow.dc(), w - h / 2, h / 2, h / 6, arg1 == "menuUp", 0xFFFFFF);
    const unsigned ink = arg2 == "disabled" ? m.Colour("text.disabled") : m.Colour("text.face");
    // Takes a pixel where the arrow is more than half white and the face is not clear, so the ink
    // cannot spill into the cut corners.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((arrow.at(x, y) >> 16 & 0xFF) > 0x80 && (out.at(x, y) >> 24)) out.at(x, y) = Opaque(ink);
  } else if (kind == "popup") {
    const unsigned fill = arg2 == "focused" ? m.Colour("popup.focused") : m.Colour("popup.fill");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.at(x, y) = Opaque(fill);
  } else if (kind == "icon") {
    if (!DrawSvg(out, source + "/icons/" + arg1 + ".svg")) return false;
  } else if (kind == "iconface") {
    // Half the shorter side as radius makes a square image a disc and a longer one a pill. The
    // icon is inset by a fifth, 20 for a side of 100.
    DrawFace(out, m, arg2, std::min(w, h) / 2);
    Surface icon(w, h);
    icon.Fill(kClearKey);
    if (!DrawSvg(icon, source + "/icons/" + arg1 + ".svg", std::min(w, h) / 5)) return false;
    Over(out, icon, 0, 0);
    if (arg3 == "bar") {
      // A bar button is copied whole over its bar: around the face lies the bar's gradient (the
      // part a button between 1/8 and 7/8 of the bar's height covers), not the colour key.
      const unsigned top = m.Colour("bar.top"), bottom = m.Colour("bar.bottom");
      // Blends each channel separately and in signed numbers, since the bottom may be darker than
      // the top. From 64 to 128, one eighth gives 72 and seven eighths 120.
      auto mix = [&](int eighths) {
        unsigned c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const int a = static_cast<int>(top >> shift & 0xFF), b = static_cast<int>(bottom >> shift & 0xFF);
          c |= static_cast<unsigned>(a + (b - a) * eighths / 8) << shift;
        }
        return c;
      };
      Surface under(w, h);
      VerticalGradient(under.dc(), 0, 0, w, h, mix(1), mix(7));
      // Sets the alpha by hand so that Over meets an opaque ground and its result is opaque too.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) under.at(x, y) |= 0xFF000000u;
      Over(under, out, 0, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.at(x, y) = under.at(x, y);
    }
  } else if (kind == "panel") {
    Surface colour(w, h), mask(w, h);
    // Gradient and line are both laid down before the mask cuts the corners, as in DrawFace.
    VerticalGradient(colour.dc(), 0, 0, w, h, m.Colour("panel.top"), m.Colour("panel.bottom"));
    // The panel's line stands 3:1 from the page's blue round it, so the frame is seen.
    RoundShape(colour.dc(), 1, 1, w - 1, h - 1, radius, 0, 3, m.Colour("panel.line"), false);
    mask.Fill(0xFF000000);
    RoundShape(mask.dc(), 0, 0, w, h, radius, 0xFFFFFF, 0, 0);
    Combine(out, colour, mask);
  } else if (kind == "frame") {
    const unsigned ring = arg1 == "focus" ? m.Colour("focus.ring") : m.Colour("panel.edge");
    const int width = arg1 == "focus" ? m.Number("focus.ring.width") : 4;
    Surface colour(w, h), mask(w, h);
    colour.Fill(Opaque(ring));
    mask.Fill(0xFF000000);
    // Only the ring is white in the mask, so the inside becomes clear and the frame can lie over
    // other content. The colour surface needs no shape, just the flat ring colour.
    RoundShape(mask.dc(), width / 2, width / 2, w - width / 2, h - width / 2, radius / 2, 0, width, 0xFFFFFF, false);
    Combine(out, colour, mask);
  } else if (kind == "bar") {
    VerticalGradient(out.dc(), 0, 0, w, h, m.Colour("bar.top"), m.Colour("bar.bottom"));
    if (arg1 == "end") {
      Surface mask(w, h), colour(w, h);
      BitBlt(colour.dc(), 0, 0, w, h, out.dc(), 0, 0, SRCCOPY);
      mask.Fill(0xFF000000);
      // The shape starts a whole width to the left of the surface, so its left corners fall
      // outside and only the right end shows round.
      RoundShape(mask.dc(), -w, 0, w, h, h / 2, 0xFFFFFF, 0, 0);
      Combine(out, colour, mask);
    }
  } else if (kind == "glow") {
    const unsigned rgb = m.Colour("focus.ring");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Distances run from -1 to 1 across each axis, measured at pixel centres, so an image that
        // is not square gets an elliptical glow reaching its edges.
        const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        const double d = std::sqrt(dx * dx + dy * dy);
        // The alpha falls with the square of the distance left: 200 at the centre, 50 halfway out,
        // 0 at the rim. Values that truncate to 0 become the clear key.
        const uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(200 * (1 - d) * (1 - d));
        out.at(x, y) = a == 0 ? kClearKey : (a << 24 | rgb);
      }
  } else if (kind == "solid") {
    // The argument is a colour's name in the style table, not a number.
    out.Fill(Opaque(m.Colour(arg1)));
  } else {
    // Build then names the image and its recipe and stops.
    return false;
  }
  return true;
}

// Writes an icon of one image: a 6-byte directory, a 16-byte entry, a 40-byte bitmap header, the
// BGRA rows and a one-bit mask. The directory comes first and states the size of what follows, so
// the sizes are worked out before anything is written.
bool WriteIco(const Surface& s, const std::string& path) {
  const int w = s.width(), h = s.height();
  // Mask rows are padded to four bytes: 32 pixels take 4 bytes, 33 take 8.
  const int maskRow = ((w + 31) / 32) * 4;
  // For 32 by 32 this is 40 + 4096 + 128 = 4264.
  const uint32_t bytes = 40 + w * h * 4 + maskRow * h;
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(0), u16(1), u16(1);                                    // icon directory, one image
  // The size has one byte per side. 256 wraps to 0, which the format reads as 256; larger images
  // do not fit.
  out.push_back(uint8_t(w)), out.push_back(uint8_t(h)), out.push_back(0), out.push_back(0);
  u16(1), u16(32), u32(bytes), u32(6 + 16);                  // planes, depth, size, offset
  // The header gives twice the height because it counts the colour rows and the mask rows
  // together. Both are stored from the bottom row up.
  u32(40), u32(w), u32(h * 2), u16(1), u16(32), u32(0), u32(w * h * 4), u32(0), u32(0), u32(0), u32(0);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = s.at(x, y);
      // Clear pixels are written as 0, so the key's magenta does not get into the icon.
      u32((p >> 24) == 0 ? 0 : p);
    }
  for (int y = h - 1; y >= 0; --y)
    for (int i = 0; i < maskRow; ++i) {
      uint8_t bits = 0;
      for (int b = 0; b < 8; ++b) {
        const int x = i * 8 + b;
        // A set bit means transparent, and the leftmost pixel is the highest bit. Padding bits
        // past the width stay 0.
        if (x < w && (s.at(x, y) >> 24) == 0) bits |= uint8_t(0x80 >> b);
      }
      out.push_back(bits);
    }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

// The start-up frames: the name and a focus ring growing in over the page gradient.
bool WriteStartup(const Model& m, const std::string& folder) {
  fs::create_directories(folder);
  const int frames = m.startupFrames, w = 640, h = 360;
  // Counts from 1, so the last frame has t = 1 with the full ring and text colour, and the first
  // already shows some growth. Halfway the ring is 240 by 75.
  for (int i = 1; i <= frames; ++i) {
    Surface s(w, h);
    VerticalGradient(s.dc(), 0, 0, w, h, m.Colour("page.top"), m.Colour("page.bottom"));
    const double t = double(i) / frames;
    const int rw = static_cast<int>(480 * t), rh = static_cast<int>(150 * t);
    // A ring no wider than its own 8-unit pen is left out.
    if (rw > 8) RoundShape(s.dc(), (w - rw) / 2, (h - rh) / 2, (w + rw) / 2, (h + rh) / 2, 24, 0, 8, m.Colour("focus.ring"), false);
    const unsigned fg = m.Colour("text.label"), bg = m.Colour("page.top");
    // The text fades from the page's top colour to the label colour. The difference is taken as a
    // double because it may be negative: halfway from 200 to 100 gives 150.
    unsigned mixed = 0;
    for (int shift = 0; shift < 24; shift += 8)
      mixed |= static_cast<unsigned>((bg >> shift & 0xFF) + ((fg >> shift & 0xFF) - double(bg >> shift & 0xFF)) * t) << shift;
    Text(s.dc(), "Corvexa TV", {0, 0, w, h}, 64, FW_BOLD, mixed, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.png", i);
    if (!GdiSavePng(s.bitmap(), folder + name, false)) return false;
  }
  return true;
}

// The positioner's turning dish: frames 0.png, 1.png, ... and the still "ReceiverStop.png", all
// of one size, opaque over the page colour.
bool WriteDishFrames(const Model& m, const std::string& folder) {
  fs::create_directories(folder);
  const int frames = m.Number("dish.frames"), w = 200, h = 160;
  auto draw = [&](double turn, const std::string& path) {
    Surface s(w, h);
    // The same colour at both ends makes a flat fill.
    VerticalGradient(s.dc(), 0, 0, w, h, m.Colour("page.top"), m.Colour("page.top"));
    RoundShape(s.dc(), 92, 90, 108, 150, 4, m.Colour("panel.edge"), 0, 0);  // the mast
    RoundShape(s.dc(), 60, 140, 140, 152, 4, m.Colour("panel.edge"), 0, 0);
    // The cosine gives the dish's width as it turns: half is 64 when seen face on, and the floor
    // of 6 keeps it visible when seen edge on.
    const int half = std::max(6, static_cast<int>(64 * std::fabs(std::cos(turn))));
    HBRUSH brush = CreateSolidBrush(Ref(m.Colour("face.enabled.top")));
    HPEN pen = CreatePen(PS_SOLID, 4, Ref(m.Colour("focus.ring")));
    HGDIOBJ ob = SelectObject(s.dc(), brush), op = SelectObject(s.dc(), pen);
    Ellipse(s.dc(), 100 - half, 14, 100 + half, 134);
    SelectObject(s.dc(), ob);
    SelectObject(s.dc(), op);
    DeleteObject(brush);
    DeleteObject(pen);
    // The feed swings sideways by the sine, between x 60 and 140, and stands in the middle when
    // the dish is face on.
    const int feed = 100 + static_cast<int>(40 * std::sin(turn));
    RoundShape(s.dc(), feed - 6, 68, feed + 6, 80, 6, m.Colour("focus.ring"), 0, 0);
    return GdiSavePng(s.bitmap(), path, false);
  };
  // The frames share out one full turn, and the last stops a step short of it so that frame 0
  // follows without a repeat. With 8 frames the step is 45 degrees and the last stands at 315.
  for (int i = 0; i < frames; ++i)
    if (!draw(i * 2 * 3.14159265358979 / frames, folder + "/" + std::to_string(i) + ".png")) return false;
  return draw(0, folder + "/ReceiverStop.png");
}

// Writes everything a skin needs under appDir and stops at the first failure; what was written
// until then stays there.
bool Build(const Model& m, const std::string& source, const std::string& appDir) {
  const std::string res = appDir + "/Res/tenfoot";
  fs::create_directories(res + "/images");
  std::string error;
  if (!skin::WriteXmlFiles(m, res, error)) {
    std::fprintf(stderr, "make_skin: %s\n", error.c_str());
    return false;
  }
  for (const skin::Image& image : m.images) {
    Surface s(image.width, image.height);
    if (!DrawRecipe(s, m, image, source)) {
      std::fprintf(stderr, "make_skin: image %d: cannot draw \"%s\"\n", image.id, image.recipe.c_str());
      return false;
    }
    const std::string path = res + "/" + image.FileName();
    // Any mode other than "png" is saved as BMP.
    const bool ok = image.mode == "png" ? GdiSavePng(s.bitmap(), path, true) : GdiSaveBmp(s.bitmap(), path, true);
    if (!ok) {
      std::fprintf(stderr, "make_skin: %s: cannot be written\n", path.c_str());
      return false;
    }
  }
  if (!WriteStartup(m, res + "/Startup") || !WriteDishFrames(m, res + "/images/Satellite Motor")) return false;
  // The tray icon goes beside the skin, not into it. Where file names are case-sensitive, this
  // "res" is another folder than the "Res" above.
  fs::create_directories(appDir + "/res/std/images");
  Surface tray(32, 32);
  tray.Fill(kClearKey);
  if (!DrawSvg(tray, source + "/icons/tray.svg") || !WriteIco(tray, appDir + "/res/std/images/RecordTrayIcon.ico"))
    return false;
  return true;
}

// Lays a straight-alpha image over an opaque surface, scaled to the rectangle (nearest pixel).
void Place(Surface& to, const Surface& image, int x, int y, int w, int h) {
  // A width or height of zero or less draws nothing, which also keeps the divisions below from a
  // zero.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int tx = x + i, ty = y + j;
      if (tx < 0 || ty < 0 || tx >= to.width() || ty >= to.height()) continue;
      // Scales by picking one source pixel: for an image 100 wide drawn 50 wide, column 10 reads
      // column 20. The index stays below the image's size because i is below w.
      const uint32_t s = image.at(i * image.width() / w, j * image.height() / h), d = to.at(tx, ty);
      const uint32_t a = s >> 24;
      uint32_t r = 0xFF000000;
      // Rounds to the nearest value: 200 over 100 at alpha 64 is (12800 + 19100 + 127) / 255 =
      // 125. The target stays opaque.
      for (int shift = 0; shift < 24; shift += 8)
        r |= (((s >> shift & 0xFF) * a + (d >> shift & 0xFF) * (255 - a) + 127) / 255) << shift;
      to.at(tx, ty) = r;
    }
}

// The skin's images as a build wrote them, each decoded once however many layouts a run draws.
class SkinImages {
 public:
  explicit SkinImages(std::string res) : res_(std::move(res)) {}
  // Null when the image does not decode.
  const Surface* Get(const skin::Image& image) {
    // The entry is made before the decode and holds null until it succeeds, so a failed image is
    // remembered and not tried again. The pointer handed out stays valid as long as this object,
    // since entries are not removed.
    auto [at, added] = decoded_.try_emplace(image.id);
    if (!added) return at->second.get();
    HBITMAP bitmap = GdiLoadImageFile(res_ + "/" + image.FileName());
    if (!bitmap) return nullptr;
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    // The picture is copied into a Surface because callers read its pixels through at(); the
    // loaded bitmap is then freed.
    at->second = std::make_unique<Surface>(info.bmWidth, info.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(at->second->dc(), 0, 0, info.bmWidth, info.bmHeight, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return at->second.get();
  }

 private:
  std::string res_;
  std::map<int, std::unique_ptr<Surface>> decoded_;
};

bool Sheet(const Model& m, SkinImages& images, const std::string& path) {
  const int cell = 220, label = 40, columns = 8;
  // Rounds up, so 17 images in 8 columns make 3 rows.
  const int rows = static_cast<int>((m.images.size() + columns - 1) / columns);
  Surface s(columns * cell, rows * (cell + label));
  VerticalGradient(s.dc(), 0, 0, s.width(), s.height(), m.Colour("page.top"), m.Colour("page.bottom"));
  int index = 0;
  for (const skin::Image& image : m.images) {
    const int x0 = (index % columns) * cell, y0 = (index / columns) * (cell + label);
    ++index;
    for (int y = 8; y < cell / 2; ++y)  // a checkerboard behind the upper half, the gradient below
      for (int x = 8; x < cell - 8; ++x)
        s.at(x0 + x, y0 + y) = ((x / 10 + y / 10) % 2) ? 0xFFBBBBBB : 0xFF777777;
    const Surface* picture = images.Get(image);
    if (!picture) {
      std::fprintf(stderr, "make_skin: image %d does not decode\n", image.id);
      return false;
    }
    // Shrinks to fit 204 by 204 but does not enlarge: 408 by 102 becomes 204 by 51. The floor of 1
    // below keeps a very thin image from vanishing.
    const double scale = std::min(1.0, std::min(double(cell - 16) / picture->width(), double(cell - 16) / picture->height()));
    const int w = std::max(1, int(picture->width() * scale)), h = std::max(1, int(picture->height() * scale));
    Place(s, *picture, x0 + (cell - w) / 2, y0 + (cell - h) / 2, w, h);
    char text[64];
    // The label shows the size the model states, not the decoded picture's.
    std::snprintf(text, sizeof text, "%d  %dx%d", image.id, image.width, image.height);
    Text(s.dc(), text, {x0, y0 + cell, x0 + cell, y0 + cell + label}, 18, FW_BOLD, m.Colour("text.label"),
         DT_CENTER | DT_SINGLELINE);
  }
  return GdiSavePng(s.bitmap(), path, false);
}

bool Layout(const Model& m, SkinImages& images, int pageId, const std::string& aspectName, const std::string& lang,
            bool wizard, const std::string& path) {
  const skin::Aspect* aspect = nullptr;
  for (const skin::Aspect& a : skin::kAspects)
    if (aspectName == a.name) aspect = &a;
  // The table's size stands for "not found". A language may be given by its hexId or by its number
  // in decimal.
  size_t language = skin::kLanguages.size();
  for (size_t i = 0; i < skin::kLanguages.size(); ++i)
    if (lang == skin::kLanguages[i].hexId || lang == std::to_string(skin::kLanguages[i].languageId)) language = i;
  const skin::Page* page = m.FindPage(pageId);
  if (!aspect || language == skin::kLanguages.size() || !page) {
    std::fprintf(stderr, "make_skin: no page %d in aspect %s, language %s\n", pageId, aspectName.c_str(), lang.c_str());
    return false;
  }
  // An unknown id gives an empty string, not a failure. The lambda indexes by language, so it may
  // be used only after the check above.
  auto text = [&](int id) {
    const skin::Text* t = m.FindText(id);
    return t ? t->texts[language] : std::string();
  };
  Surface s(1280, aspect->designHeight);
  VerticalGradient(s.dc(), 0, 0, 1280, s.height(), m.Colour("page.top"), m.Colour("page.bottom"));
  VerticalGradient(s.dc(), 0, 0, 1280, aspect->topBar, m.Colour("bar.top"), m.Colour("bar.bottom"));
  // The title font is meant for a top bar 215 high and scales with it: size 50 on a bar of 172
  // gives 40.
  Text(s.dc(), text(page->titleString), {60, 0, 1200, aspect->topBar}, m.Number("font.title") * aspect->topBar / 215,
       FW_BOLD, m.Colour("text.label"), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  const std::array<int, 4> v = skin::PageVideo(*page, *aspect);
  RoundShape(s.dc(), v[0], v[1], v[2], v[3], 8, 0x000000, 3, m.Colour("panel.edge"));
  // A tabbed page: its tab bar where the tabbed page puts it, the first tab chosen.
  if (!page->tabs.empty()) {
    // One entry for each aspect, in the order of kAspects, since the index is the aspect's
    // position there. An aspect added there needs its value here.
    const int barTop[4] = {250, 234, 176, 195};
    const int top = barTop[aspect - skin::kAspects.data()];
    // The tabs share 800 units: three get 266 each, and 4 of those are left as a gap.
    const int width = 800 / static_cast<int>(page->tabs.size());
    for (size_t i = 0; i < page->tabs.size(); ++i) {
      const int left = 400 + static_cast<int>(i) * width;
      RoundShape(s.dc(), left, top, left + width - 4, top + 50, 8, m.Colour(i ? "panel.top" : "panel.edge"), 2,
                 m.Colour("panel.edge"));
      Text(s.dc(), text(page->tabs[i].caption), {left, top, left + width - 4, top + 50}, m.Number("font.control"),
           FW_BOLD, m.Colour("text.label"), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  // Only one control can look focused: the first drawn that is enabled, a tab stop and not of type
  // 6.
  bool focusGiven = false;
  for (const skin::Control& c : page->controls) {
    // As the holder reads the layout: wizard rows only in wizard mode, "0" rows only outside it.
    if (!c.visible || (!c.wizard.empty() && (c.wizard == "1") != wizard)) continue;
    // A tab of 0 means the control belongs to no single tab; the others show only when they belong
    // to the first.
    if (c.tab && c.tab != page->tabs.front().id) continue;
    skin::Rect r = skin::FitControl(m, c, *aspect);
    const int type = skin::TypeCode(c.type);
    std::string state = "enabled";
    if (!c.enable) {
      state = "disabled";
    } else if (c.tabstop && !focusGiven && type != 6) {
      state = "focused";
      focusGiven = true;
    }
    // These state sets name their states with a prefix and a capital: "focused" becomes
    // "uncheckFocused" here and "buttonFocused" for type 4.
    if (type == 2 || type == 3) state = std::string("uncheck") + char(std::toupper(state[0])) + state.substr(1);
    if (type == 4) state = std::string("button") + char(std::toupper(state[0])) + state.substr(1);
    auto set = m.stateSets.find(c.stateSet);
    if (type == 4 && set != m.stateSets.end()) {
      // The text bar in three pieces, the arrow button square at its right end.
      const char* names[3] = {"barLeft", "barMiddle", "barRight"};
      // The bar has no focused look of its own; focus shows on the arrow button alone.
      const std::string barState = c.enable ? "Enabled" : "Disabled";
      const Surface* piece[3] = {};
      bool loaded = true;
      for (int p = 0; p < 3; ++p) {
        const skin::Image* image = nullptr;
        for (const skin::StateImage& si : set->second)
          if (si.state == names[p] + barState) image = m.FindImage(si.imageId);
        loaded = loaded && image && (piece[p] = images.Get(*image));
      }
      // With a control 300 by 60 the bar is 240 wide, and ends of 20 leave 200 for the middle. In
      // a narrower control the bar is left out and the arrow picture takes the whole rectangle.
      if (loaded && r.width > 2 * r.height) {
        const int bar = r.width - r.height, left = piece[0]->width(), right = piece[2]->width();
        Place(s, *piece[0], r.x, r.y, left, r.height);
        Place(s, *piece[1], r.x + left, r.y, bar - left - right, r.height);
        Place(s, *piece[2], r.x + bar - right, r.y, right, r.height);
        // The rectangle shrinks to the square at the right end, so the picture chosen further down
        // lands there.
        r.x += bar;
        r.width = r.height;
      }
    }
    if (type == 1 && set != m.stateSets.end()) {
      // Three pieces: the ends at their own width, the middle stretched between them.
      const std::string suffix = char(std::toupper(state[0])) + state.substr(1);
      // The state entries are kept, not just their images, because the caption takes its colour
      // from the middle one.
      const skin::StateImage* pieces[3] = {};
      const char* names[3] = {"buttonLeft", "buttonMiddle", "buttonRight"};
      for (const skin::StateImage& si : set->second)
        for (int p = 0; p < 3; ++p)
          if (si.state == names[p] + suffix) pieces[p] = &si;
      const Surface* picture[3] = {};
      bool loaded = true;
      // The order of the tests matters: a missing piece or image ends the chain before anything is
      // dereferenced, and after one failure no more pictures are loaded.
      for (int p = 0; p < 3; ++p) {
        const skin::Image* image = pieces[p] ? m.FindImage(pieces[p]->imageId) : nullptr;
        loaded = loaded && image && (picture[p] = images.Get(*image));
      }
      if (loaded) {
        const int left = picture[0]->width(), right = picture[2]->width();
        Place(s, *picture[0], r.x, r.y, left, r.height);
        Place(s, *picture[1], r.x + left, r.y, r.width - left - right, r.height);
        Place(s, *picture[2], r.x + r.width - right, r.y, right, r.height);
        if (c.caption) {
          std::string caption = text(c.caption);
          if (c.colon) caption += text(405);
          Text(s.dc(), caption, {r.x, r.y, r.x + r.width, r.y + r.height}, m.Number("font.control"), 600,
               skin::RgbOfColorref(pieces[1]->textColor), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
        // The control is complete. If a piece was missing, control falls through to the
        // single-picture drawing below.
        continue;
      }
    }
    // Stays null when the control has no state set or the set lacks this state; if a state is
    // listed twice, the last one counts.
    const skin::StateImage* chosen = nullptr;
    if (set != m.stateSets.end())
      for (const skin::StateImage& si : set->second)
        if (si.state == state) chosen = &si;
    unsigned ink = m.Colour("text.label");
    int textLeft = r.x;
    if (chosen) {
      const skin::Image* image = m.FindImage(chosen->imageId);
      const Surface* picture = image ? images.Get(*image) : nullptr;
      if (picture) {
        // Types 2 and 3 get a square picture at the left, with the caption 16 units after it: in a
        // row 50 high the text starts 66 units in.
        const int w = (type == 2 || type == 3) ? r.height : r.width;
        Place(s, *picture, r.x, r.y, w, r.height);
        if (type == 2 || type == 3) textLeft = r.x + r.height + 16;
      }
      ink = skin::RgbOfColorref(chosen->textColor);
    }
    if (!c.caption && !chosen) {
      // A label the page fills at run time: its place, so the layout can be judged.
      RoundShape(s.dc(), r.x, r.y, r.x + r.width, r.y + r.height, 6, 0, 2, m.Colour("panel.edge"), false);
    }
    if (c.caption) {
      std::string caption = text(c.caption);
      if (c.colon) caption += text(405);
      // Types 0, 1 and 4 are centred and the rest start at the left. Only type 6 may set its own
      // alignment: 2 is centre, 4 is right, anything else left.
      UINT align = type == 0 || type == 1 || type == 4 ? DT_CENTER : DT_LEFT;
      if (type == 6 && c.align) align = *c.align == 2 ? DT_CENTER : *c.align == 4 ? DT_RIGHT : DT_LEFT;
      Text(s.dc(), caption, {textLeft, r.y, r.x + r.width, r.y + r.height},
           m.Number("font.control"), 600, ink, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
  }
  return GdiSavePng(s.bitmap(), path, false);
}

// A list argument: "all" is every name `all` gives, else the comma-separated names.
std::vector<std::string> Names(const std::string& list, const std::vector<std::string>& all) {
  if (list == "all") return all;
  std::vector<std::string> names;
  size_t at = 0;
  for (size_t comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
    names.push_back(list.substr(at, comma - at));
  // The piece after the last comma, or the whole list when it has none. Empty pieces are kept, so
  // "1,,3" gives three names.
  names.push_back(list.substr(at));
  return names;
}

// Every layout the lists name, in one run: one layout to `out` itself, several into the folder
// `out`, each as layout-PAGE-ASPECT-LANG.png.
bool Layouts(const Model& m, SkinImages& images, const std::string& pages, const std::string& aspects,
             const std::string& langs, bool wizard, const std::string& out) {
  std::vector<std::string> allPages, allAspects, allLangs;
  for (const skin::Page& p : m.pages) allPages.push_back(std::to_string(p.id));
  for (const skin::Aspect& a : skin::kAspects) allAspects.push_back(a.name);
  for (const skin::Language& l : skin::kLanguages) allLangs.push_back(l.hexId);
  const std::vector<std::string> pageNames = Names(pages, allPages), aspectNames = Names(aspects, allAspects),
                                 langNames = Names(langs, allLangs);
  // The product is 1 only when each list has one name; out is then the picture's own path. Three
  // pages in two languages and one aspect make six files in a folder.
  if (pageNames.size() * aspectNames.size() * langNames.size() == 1)
    return Layout(m, images, std::atoi(pageNames[0].c_str()), aspectNames[0], langNames[0], wizard, out);
  std::error_code error;
  fs::create_directories(out, error);
  // The first layout that fails ends the run, and the pictures already written stay.
  for (const std::string& page : pageNames)
    for (const std::string& aspect : aspectNames)
      for (const std::string& lang : langNames)
        if (!Layout(m, images, std::atoi(page.c_str()), aspect, lang, wizard,
                    out + "/layout-" + page + "-" + aspect + "-" + lang + ".png"))
          return false;
  return true;
}

// Help that was asked for goes to stdout and gives 0; a wrong call gives 2.
int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: make_skin SOURCE APPDIR\n"
               "       make_skin SOURCE --sheet OUT.png [--app APPDIR]\n"
               "       make_skin SOURCE --layout PAGE --aspect A --lang L [--wizard] OUT.png [--app APPDIR]\n"
               "         PAGE, A and L take lists (1,32,48) or all; more than one layout makes OUT a folder\n"
               "         of layout-PAGE-A-L.png files\n");
  return to == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout);
  if (args.empty()) return Usage();
  const std::string source = args[0];
  Model model;
  std::string error;
  if (!skin::LoadModel(source, model, error)) {
    std::fprintf(stderr, "make_skin: %s\n", error.c_str());
    return 1;
  }
  // The defaults for --layout. An empty mode means a build, and an empty app means the images have
  // to be made first.
  std::string app, page, aspect = "5_4", lang = "0x0409", out, mode;
  bool wizard = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps i onto the option's value so the loop does not read it again as a bare word. An option
    // at the very end gives an empty string.
    auto next = [&]() { return i + 1 < args.size() ? args[++i] : std::string(); };
    // A bare word is the application folder only while neither a mode nor --app has been seen;
    // later it is the output. This is why --sheet or --layout has to stand before OUT.png.
    if (a == "--sheet") mode = "sheet";
    else if (a == "--layout") mode = "layout", page = next();
    else if (a == "--aspect") aspect = next();
    else if (a == "--lang") lang = next();
    else if (a == "--app") app = next();
    else if (a == "--wizard") wizard = true;
    else if (mode.empty() && app.empty()) app = a;
    else out = a;
  }
  if (mode.empty()) {
    if (app.empty()) return Usage();
    return Build(model, source, app) ? 0 : 1;
  }
  if (out.empty()) return Usage();
  // The sheet and the layout read the images a build made; without --app they make their own.
  std::string built = app;
  if (built.empty()) {
    // The process number in the name keeps runs at the same time from sharing a folder.
    built = (fs::temp_directory_path() / ("make_skin-" + std::to_string(getpid()))).string();
    if (!Build(model, source, built)) return 1;
  }
  bool ok;
  {
    // The block ends the image store's life before the folder it reads from is removed.
    SkinImages images(built + "/Res/tenfoot");
    ok = mode == "sheet" ? Sheet(model, images, out) : Layouts(model, images, page, aspect, lang, wizard, out);
  }
  // Removes just the folder made here; one given with --app is left alone.
  if (app.empty()) fs::remove_all(built);
  return ok ? 0 : 1;
}
