// Fonts and text: Pango on Cairo over a private fontconfig set of DejaVu fonts and their
// fallbacks, fixed hinting.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_text.h"
#include "platform/gdi/text_engine.h"
#include "platform/win32/utf.h"

using namespace gdi_detail;

namespace {

// Only the DejaVu fonts, so text measures the same on every machine; the system's font names
// map to them in GdiMappedFamily. The system's font cache serves them read-only. A character
// DejaVu has no glyph for (Chinese, Japanese, Korean, Thai service names) falls back to the two
// fonts tools/install-deps installs; DejaVu stays first for every character it has. Of the
// fallback folders only those fonts are taken, whatever else is installed beside them: the
// folders come from the font cache, where single files would be read at every start.
constexpr char kFontDir[] = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kFallbackDirs[] = {"/usr/share/fonts/truetype/wqy", "/usr/share/fonts/truetype/tlwg"};
constexpr char kFontConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><cachedir>/var/cache/fontconfig</cachedir>
<selectfont>
<rejectfont><glob>/usr/share/fonts/truetype/wqy/*</glob><glob>/usr/share/fonts/truetype/tlwg/*</glob></rejectfont>
<acceptfont><glob>/usr/share/fonts/truetype/wqy/wqy-microhei.ttc</glob><glob>/usr/share/fonts/truetype/tlwg/Loma*.ttf</glob></acceptfont>
</selectfont></fontconfig>
)";

struct MappedFace {
  const char16_t* face;
  const char* family;
};
constexpr MappedFace kFaces[] = {
    {u"Courier New", "DejaVu Sans Mono"}, {u"Courier", "DejaVu Sans Mono"}, {u"Consolas", "DejaVu Sans Mono"},
    {u"Lucida Console", "DejaVu Sans Mono"}, {u"Times New Roman", "DejaVu Serif"}, {u"Georgia", "DejaVu Serif"},
};

bool SameFace(const WCHAR* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    char16_t x = *a >= u'A' && *a <= u'Z' ? static_cast<char16_t>(*a + 32) : *a;
    char16_t y = *b >= u'A' && *b <= u'Z' ? static_cast<char16_t>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == 0 && *b == 0;
}

class TextEngine {
 public:
  static TextEngine& Get() {
    static TextEngine engine;
    return engine;
  }
  std::mutex& lock() { return lock_; }
  PangoContext* context() { return context_; }
  ~TextEngine() {
    // Fonts and their patterns go with the map. Cairo's own caches are left to the process's
    // end: resetting them here asserts whenever another thread still holds a font.
    g_object_unref(context_);
    g_object_unref(fontMap_);
  }

 private:
  TextEngine() {
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcTrue) ||
        !FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(kFontDir))) {
      FcConfigDestroy(config);
      config = FcInitLoadConfigAndFonts();
    } else {
      // A missing fallback leaves its characters as boxes, nothing more.
      for (const char* dir : kFallbackDirs) FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir));
    }
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    FcConfigDestroy(config);
    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
  }
  std::mutex lock_;
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* context_ = nullptr;
};

struct FontSpec {
  PangoFontDescription* desc = nullptr;
  bool underline = false;
  bool strikeOut = false;
  double ascent = 0, descent = 0;  // logical units
  int height = 0, ascentPx = 0, descentPx = 0, em = 0;
  std::string key;  // the description and decorations, for the caches below
  ~FontSpec() {
    if (desc) pango_font_description_free(desc);
  }
};

std::string DescriptionKey(const PangoFontDescription* desc) {
  char* name = pango_font_description_to_string(desc);
  std::string key(name);
  g_free(name);
  return key;
}

// Units per em over (ascent + descent) of the mapped family, so a positive (cell) height works.
// Every text call makes its font anew, and asking Pango for the metrics cost a tenth of drawing a
// short line: they are kept per description. Caller holds the engine lock.
void Metrics(PangoFontDescription* desc, const std::string& key, double* ascent, double* descent) {
  static std::map<std::string, std::pair<double, double>> known;
  auto it = known.find(key);
  if (it == known.end()) {
    PangoFontMetrics* m = pango_context_get_metrics(TextEngine::Get().context(), desc, nullptr);
    it = known.emplace(key, std::make_pair(static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE,
                                           static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE))
             .first;
    pango_font_metrics_unref(m);
  }
  *ascent = it->second.first;
  *descent = it->second.second;
}

// Caller holds the engine lock.
void MakeFont(const LOGFONTW& log, FontSpec* typeface) {
  typeface->desc = pango_font_description_new();
  pango_font_description_set_family(typeface->desc, GdiMappedFamily(log.lfFaceName));
  int weight = log.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(log.lfWeight, 100, 1000);
  pango_font_description_set_weight(typeface->desc, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(typeface->desc, log.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  double em;
  if (log.lfHeight < 0) {
    em = -static_cast<double>(log.lfHeight);
  } else {
    pango_font_description_set_absolute_size(typeface->desc, 1000.0 * PANGO_SCALE);
    double a, d;
    Metrics(typeface->desc, DescriptionKey(typeface->desc), &a, &d);
    em = log.lfHeight == 0 ? 16.0 : log.lfHeight * 1000.0 / (a + d);
  }
  pango_font_description_set_absolute_size(typeface->desc, em * PANGO_SCALE);
  typeface->key = DescriptionKey(typeface->desc);
  Metrics(typeface->desc, typeface->key, &typeface->ascent, &typeface->descent);
  typeface->ascentPx = static_cast<int>(std::ceil(typeface->ascent - 1e-6));
  typeface->descentPx = static_cast<int>(std::ceil(typeface->descent - 1e-6));
  typeface->height = typeface->ascentPx + typeface->descentPx;
  typeface->em = static_cast<int>(std::lround(em));
  typeface->underline = log.lfUnderline != 0;
  typeface->strikeOut = log.lfStrikeOut != 0;
  if (typeface->underline) typeface->key += " underline";
  if (typeface->strikeOut) typeface->key += " strike-out";
}

bool DcFont(DcObject* dc, FontSpec* typeface) {
  auto* font = LookupAs<FontObject>(dc->state.font, Kind::Font);
  if (!font) font = LookupAs<FontObject>(StockObject(SYSTEM_FONT), Kind::Font);
  MakeFont(font->log, typeface);
  return true;
}

PangoLayout* MakeLayout(const FontSpec& typeface, const std::string& utf8, int underlineAt, bool rtl) {
  PangoLayout* layout = pango_layout_new(TextEngine::Get().context());
  pango_layout_set_font_description(layout, typeface.desc);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_context_set_base_dir(TextEngine::Get().context(), rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  pango_layout_context_changed(layout);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (typeface.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (typeface.strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  if (underlineAt >= 0) {
    PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    a->start_index = static_cast<guint>(underlineAt);
    // One character: up to the next UTF-8 lead byte.
    size_t end = static_cast<size_t>(underlineAt) + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(attrs, a);
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

// A repaint draws the same lines again (a sliding list every tick): their layouts, shaped once,
// are kept per font, direction, underlined letter and text, up to a bound. The base direction
// is set on the shared context before each use, so a layout kept under the other one is laid out
// again. Caller holds the engine lock; the layout stays the cache's.
PangoLayout* KeptLayout(const FontSpec& typeface, const std::string& utf8, int underlineAt, bool rtl) {
  static std::unordered_map<std::string, PangoLayout*> kept;
  constexpr size_t kKeptLayouts = 512;
  std::string key = typeface.key + (rtl ? "\x01r" : "\x01l") + std::to_string(underlineAt) + '\x01' + utf8;
  if (auto it = kept.find(key); it != kept.end()) {
    pango_context_set_base_dir(TextEngine::Get().context(), rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    return it->second;
  }
  if (kept.size() >= kKeptLayouts) {
    for (auto& entry : kept) g_object_unref(entry.second);
    kept.clear();
  }
  PangoLayout* layout = MakeLayout(typeface, utf8, underlineAt, rtl);
  kept.emplace(std::move(key), layout);
  return layout;
}

// A repaint measures the same texts again, and an ellipsis measures several prefixes of each:
// widths are kept per font and text, up to a bound. Caller holds the engine lock.
double Width(const FontSpec& typeface, const std::u16string& text, bool rtl = false) {
  if (text.empty()) return 0;
  static std::unordered_map<std::string, double> known;
  constexpr size_t kKnownWidths = 16384;
  std::string utf8 = Utf16ToUtf8(text);
  std::string key = typeface.key + (rtl ? "\x01r" : "\x01l") + utf8;
  if (auto it = known.find(key); it != known.end()) return it->second;
  PangoLayout* layout = MakeLayout(typeface, utf8, -1, rtl);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  if (known.size() >= kKnownWidths) known.clear();
  known.emplace(std::move(key), width);
  return width;
}

int WidthPx(const FontSpec& typeface, const std::u16string& text, bool rtl = false) {
  return static_cast<int>(std::lround(Width(typeface, text, rtl)));
}

struct Line {
  std::u16string text;
  int underline = -1;  // UTF-16 index of the prefixed character in `text`
};

// "&x" underlines x, "&&" is one "&".
std::u16string StripPrefix(const std::u16string& in, int* underline) {
  std::u16string out;
  *underline = -1;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'&' && i + 1 < in.size()) {
      ++i;
      if (in[i] != u'&') *underline = static_cast<int>(out.size());
    } else if (in[i] == u'&') {
      continue;
    }
    out.push_back(in[i]);
  }
  return out;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Longest prefix (not splitting a surrogate pair) whose width plus the suffix fits.
size_t FitPrefix(const FontSpec& typeface, const std::u16string& text, const std::u16string& suffix, int width,
                 bool atWordEnd) {
  size_t best = 0;
  size_t lo = 0, hi = text.size();
  // Widths grow with length, so a binary search finds the longest fit.
  while (lo <= hi) {
    size_t mid = (lo + hi) / 2;
    size_t cut = mid;
    if (cut > 0 && cut < text.size() && IsHighSurrogate(text[cut - 1])) --cut;
    if (WidthPx(typeface, text.substr(0, cut) + suffix) <= width) {
      best = cut;
      lo = mid + 1;
    } else {
      if (mid == 0) break;
      hi = mid - 1;
    }
  }
  if (atWordEnd) {
    while (best > 0 && best < text.size() && text[best] != u' ' && text[best - 1] != u' ') --best;
    while (best > 0 && text[best - 1] == u' ') --best;
  }
  return best;
}

std::u16string Ellipsize(const FontSpec& typeface, const std::u16string& text, int width, UINT format) {
  const std::u16string dots = u"...";
  if (WidthPx(typeface, text) <= width) return text;
  if (format & DT_PATH_ELLIPSIS) {
    size_t slash = text.find_last_of(u"\\/");
    if (slash != std::u16string::npos && slash > 0) {
      // The file name stays; the folder part loses characters from its end.
      std::u16string head = text.substr(0, slash), tail = text.substr(slash);
      size_t keep = FitPrefix(typeface, head, dots + tail, width, false);
      if (keep > 0 || WidthPx(typeface, dots + tail) <= width) return head.substr(0, keep) + dots + tail;
      return Ellipsize(typeface, dots + tail, width, DT_END_ELLIPSIS);
    }
  }
  if (format & DT_WORD_ELLIPSIS) {
    size_t keep = FitPrefix(typeface, text, dots, width, true);
    if (keep > 0) return text.substr(0, keep) + dots;
  }
  return text.substr(0, FitPrefix(typeface, text, dots, width, false)) + dots;
}

// Breaks one paragraph into lines no wider than `width` at spaces; a word wider than the line
// stays whole unless `breakWords` (edit-control rule).
void WrapParagraph(const FontSpec& typeface, const std::u16string& para, int width, bool breakWords,
                   std::vector<std::u16string>* out) {
  size_t pos = 0;
  if (para.empty()) {
    out->push_back(u"");
    return;
  }
  while (pos < para.size()) {
    size_t lineEnd = pos, lastFit = std::u16string::npos;
    // Grow word by word.
    while (lineEnd < para.size()) {
      size_t next = para.find(u' ', lineEnd);
      size_t wordEnd = next == std::u16string::npos ? para.size() : next;
      std::u16string candidate = para.substr(pos, wordEnd - pos);
      if (WidthPx(typeface, candidate) > width) break;
      lastFit = wordEnd;
      lineEnd = next == std::u16string::npos ? para.size() : next + 1;
    }
    size_t end;
    if (lastFit == std::u16string::npos) {
      size_t next = para.find(u' ', pos);
      size_t wordEnd = next == std::u16string::npos ? para.size() : next;
      if (breakWords) {
        size_t fit = FitPrefix(typeface, para.substr(pos, wordEnd - pos), u"", width, false);
        // At least one character a line, and a surrogate pair is one character.
        if (fit == 0) fit = pos + 1 < wordEnd && IsHighSurrogate(para[pos]) ? 2 : 1;
        end = pos + fit;
        out->push_back(para.substr(pos, end - pos));
        pos = end;
        continue;
      }
      end = wordEnd;
    } else {
      end = lastFit;
    }
    out->push_back(para.substr(pos, end - pos));
    pos = end;
    while (pos < para.size() && para[pos] == u' ') ++pos;
  }
}

// Adds the glyph outlines of one line at logical (x, y) to the DC's open path, as flat figures in
// logical units: the transform in force when the path is used maps them, so a mirroring
// transform mirrors the glyphs, as the platform's paths do.
void AddLineToPath(DcObject* dc, const FontSpec& typeface, const Line& line, double x, double y, bool rtl) {
  if (line.text.empty()) return;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = MakeLayout(typeface, Utf16ToUtf8(line.text), -1, rtl);
  cairo_move_to(cr, x, y + typeface.ascentPx - typeface.ascent);
  pango_cairo_layout_path(cr, layout);
  g_object_unref(layout);
  cairo_path_t* path = cairo_copy_path_flat(cr);
  for (int i = 0; path != nullptr && i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& d = path->data[i];
    switch (d.header.type) {
      case CAIRO_PATH_MOVE_TO:
        dc->path.push_back(PathFigure{{{path->data[i + 1].point.x, path->data[i + 1].point.y}}, false});
        break;
      case CAIRO_PATH_LINE_TO:
        if (dc->path.empty()) dc->path.push_back(PathFigure{});
        dc->path.back().points.push_back({path->data[i + 1].point.x, path->data[i + 1].point.y});
        break;
      case CAIRO_PATH_CLOSE_PATH:
        if (!dc->path.empty()) dc->path.back().closed = true;
        break;
      default:
        break;
    }
  }
  if (path != nullptr) cairo_path_destroy(path);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

// Draws glyphs of one line in logical box (x, y) with the text colour; mirrored DCs keep the
// glyphs readable.
void RenderLine(DcObject* dc, Surface* s, const Region& area, const FontSpec& typeface, const Line& line, double x,
                double y, double w, bool rtl) {
  if (line.text.empty()) return;
  Matrix m = DcMatrix(dc);
  if (m.m11 * m.m22 - m.m12 * m.m21 < 0) {
    Matrix flip;
    flip.m11 = -1;
    flip.dx = 2 * x + w;
    m = Matrix::Multiply(flip, m);
  }
  std::u16string before = line.text.substr(0, line.underline < 0 ? 0 : static_cast<size_t>(line.underline));
  std::string utf8 = Utf16ToUtf8(line.text);
  int underlineAt = line.underline < 0 ? -1 : static_cast<int>(Utf16ToUtf8(before).size());
  CoverageMask mask(DeviceBox(m, x, y, x + w, y + typeface.height, typeface.em / 2.0 + 2), m, true);
  if (mask.Empty()) return;
  PangoLayout* layout = KeptLayout(typeface, utf8, underlineAt, rtl);
  cairo_move_to(mask.cr(), x, y + typeface.ascentPx - typeface.ascent);
  pango_cairo_show_layout(mask.cr(), layout);
  mask.Composite(*s, area, dc->state.textColor);
}

void FillCell(DcObject* dc, Surface* s, const Region& area, double l, double t, double r, double b) {
  Matrix m = DcMatrix(dc);
  // A cell on whole pixels is its rectangle: filled directly, as the mask would fill it.
  if (Region cell; WholePixelRegion(RectFigure(l, t, r, b), m, &cell)) {
    cell.Intersect(area);
    FillDevice(*s, cell, PixelOf(dc->state.bkColor));
    return;
  }
  CoverageMask mask(DeviceBox(m, l, t, r, b, 0), m, false);
  if (mask.Empty()) return;
  cairo_rectangle(mask.cr(), l, t, r - l, b - t);
  cairo_fill(mask.cr());
  mask.Composite(*s, area, dc->state.bkColor);
}

// Device region of a logical rectangle (its transformed outline), for DrawText's clipping.
Region LogicalRectRegion(DcObject* dc, const RECT& r) {
  return FillFiguresToRegion({RectFigure(r.left, r.top, r.right, r.bottom)}, DcMatrix(dc), ALTERNATE);
}

}  // namespace

namespace gdi_detail {
std::mutex& TextLock() { return TextEngine::Get().lock(); }
PangoContext* TextContext() { return TextEngine::Get().context(); }
}  // namespace gdi_detail

const char* GdiMappedFamily(const WCHAR* face) {
  if (face) {
    for (const MappedFace& f : kFaces) {
      if (SameFace(face, f.face)) return f.family;
    }
    if (SameFace(face, u"DejaVu Sans Mono")) return "DejaVu Sans Mono";
    if (SameFace(face, u"DejaVu Serif")) return "DejaVu Serif";
  }
  return "DejaVu Sans";
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<FontObject>();
  f->log = *font;
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  return Insert(std::move(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const WCHAR* face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

HFONT CreatePointFont(int pointTenths, const WCHAR* face, HDC) {
  LOGFONTW lf{};
  // Tenths of a point to pixels at 96 dpi, rounded; negative asks for the character height.
  lf.lfHeight = -static_cast<LONG>((static_cast<int64_t>(pointTenths) * 96 + 360) / 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

int DrawTextW(HDC handle, WCHAR* text, int count, RECT* rect, UINT format) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !text || !rect) return 0;
  size_t length = 0;
  if (count < 0) {
    while (text[length]) ++length;
  } else {
    length = static_cast<size_t>(count);
  }
  std::u16string source(text, length);
  std::lock_guard lock(TextEngine::Get().lock());
  FontSpec typeface;
  DcFont(dc, &typeface);
  const bool rtl = (format & DT_RTLREADING) != 0;
  const int width = rect->right - rect->left;
  const bool singleLine = (format & DT_SINGLELINE) != 0;

  std::vector<std::u16string> paragraphs;
  if (singleLine) {
    std::u16string flat = source;
    for (auto& c : flat) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
    paragraphs.push_back(flat);
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= source.size(); ++i) {
      if (i == source.size() || source[i] == u'\n' || source[i] == u'\r') {
        paragraphs.push_back(source.substr(start, i - start));
        if (i + 1 < source.size() && source[i] == u'\r' && source[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
  }
  if (format & DT_EXPANDTABS) {
    for (auto& p : paragraphs) {
      std::u16string expanded;
      for (char16_t c : p) expanded += c == u'\t' ? std::u16string(8, u' ') : std::u16string(1, c);
      p = expanded;
    }
  }

  std::vector<Line> lines;
  bool modified = false;
  for (const auto& para : paragraphs) {
    int underline = -1;
    std::u16string shown = (format & DT_NOPREFIX) ? para : StripPrefix(para, &underline);
    if (format & DT_HIDEPREFIX) underline = -1;
    std::vector<std::u16string> wrapped;
    if ((format & DT_WORDBREAK) && !singleLine) {
      WrapParagraph(typeface, shown, width, (format & DT_EDITCONTROL) != 0, &wrapped);
    } else {
      wrapped.push_back(shown);
    }
    size_t offset = 0;
    for (auto& w : wrapped) {
      Line line;
      size_t at = shown.find(w, offset);
      if (underline >= 0 && at != std::u16string::npos && static_cast<size_t>(underline) >= at &&
          static_cast<size_t>(underline) < at + w.size()) {
        line.underline = underline - static_cast<int>(at);
      }
      if (at != std::u16string::npos) offset = at + w.size();
      if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        std::u16string cut = Ellipsize(typeface, w, width, format);
        if (cut != w) {
          modified = true;
          if (line.underline >= static_cast<int>(cut.size()) - 3) line.underline = -1;
          w = cut;
        }
      }
      line.text = w;
      lines.push_back(line);
    }
  }

  const int lineHeight = typeface.height;
  int maxWidth = 0;
  std::vector<int> widths;
  for (const Line& l : lines) {
    widths.push_back(WidthPx(typeface, l.text, rtl));
    maxWidth = std::max(maxWidth, widths.back());
  }
  const int textHeight = lineHeight * static_cast<int>(lines.size());

  if ((format & DT_MODIFYSTRING) && modified && lines.size() == 1) {
    // The platform needs room for four more characters than the text had.
    const std::u16string& shown = lines[0].text;
    if (shown.size() <= length + 3) {
      std::copy(shown.begin(), shown.end(), text);
      text[shown.size()] = 0;
    }
  }

  if (format & DT_CALCRECT) {
    if (format & DT_CENTER) {
      // The platform keeps the left edge; the width becomes the text's.
    }
    rect->right = rect->left + maxWidth;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }

  int top = rect->top;
  if (singleLine && (format & DT_VCENTER)) {
    top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  } else if (singleLine && (format & DT_BOTTOM)) {
    top = rect->bottom - lineHeight;
  }

  Surface* s = DcSurface(dc);
  if (dc->pathOpen) {
    // Between BeginPath and EndPath text adds its outlines and draws nothing.
    for (size_t i = 0; i < lines.size(); ++i) {
      int x = rect->left;
      if (format & DT_CENTER) {
        x = rect->left + (width - widths[i]) / 2;
      } else if (format & DT_RIGHT) {
        x = rect->right - widths[i];
      }
      AddLineToPath(dc, typeface, lines[i], x, top + static_cast<int>(i) * lineHeight, rtl);
    }
  } else if (s) {
    Region area = DcDrawableRegion(dc);
    if (!(format & DT_NOCLIP)) area.Intersect(LogicalRectRegion(dc, *rect));
    for (size_t i = 0; i < lines.size(); ++i) {
      int w = widths[i];
      int x = rect->left;
      if (format & DT_CENTER) {
        x = rect->left + (width - w) / 2;
      } else if (format & DT_RIGHT) {
        x = rect->right - w;
      }
      int y = top + static_cast<int>(i) * lineHeight;
      if (dc->state.bkMode == OPAQUE && w > 0) FillCell(dc, s, area, x, y, x + w, y + lineHeight);
      RenderLine(dc, s, area, typeface, lines[i], x, y, w, rtl);
    }
  }
  if (singleLine && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + lineHeight;
  return textHeight;
}

BOOL TextOutW(HDC handle, int x, int y, const WCHAR* text, int count) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !text || count < 0) return FALSE;
  std::u16string str(text, static_cast<size_t>(count));
  std::lock_guard lock(TextEngine::Get().lock());
  FontSpec typeface;
  DcFont(dc, &typeface);
  if (dc->pathOpen) {
    AddLineToPath(dc, typeface, Line{str, -1}, x, y, false);
    return TRUE;
  }
  Surface* s = DcSurface(dc);
  if (!s) return FALSE;
  Region area = DcDrawableRegion(dc);
  int w = WidthPx(typeface, str);
  if (dc->state.bkMode == OPAQUE && w > 0) FillCell(dc, s, area, x, y, x + w, y + typeface.height);
  RenderLine(dc, s, area, typeface, Line{str, -1}, x, y, w, false);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, const WCHAR* text, int count, SIZE* size) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  std::lock_guard lock(TextEngine::Get().lock());
  FontSpec typeface;
  DcFont(dc, &typeface);
  size->cx = WidthPx(typeface, std::u16string(text ? text : u"", static_cast<size_t>(count)));
  size->cy = typeface.height;
  return TRUE;
}

int GdiUnknownGlyphs(HDC handle, const WCHAR* text, int count) {
  DcObject* dc = LookupDc(handle);
  if (!dc || (!text && count != 0)) return -1;
  if (count < 0) count = static_cast<int>(std::char_traits<char16_t>::length(text));
  std::lock_guard lock(TextEngine::Get().lock());
  FontSpec typeface;
  DcFont(dc, &typeface);
  PangoLayout* layout =
      MakeLayout(typeface, Utf16ToUtf8(std::u16string(text ? text : u"", static_cast<size_t>(count))), -1, false);
  const int unknown = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  return unknown;
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* tm) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !tm) return FALSE;
  std::lock_guard lock(TextEngine::Get().lock());
  FontSpec typeface;
  DcFont(dc, &typeface);
  *tm = TEXTMETRICW{};
  tm->tmHeight = typeface.height;
  tm->tmAscent = typeface.ascentPx;
  tm->tmDescent = typeface.descentPx;
  tm->tmInternalLeading = std::max(0, typeface.height - typeface.em);
  tm->tmAveCharWidth = WidthPx(typeface, u"x");
  tm->tmMaxCharWidth = WidthPx(typeface, u"W");
  tm->tmWeight = pango_font_description_get_weight(typeface.desc);
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  tm->tmItalic = pango_font_description_get_style(typeface.desc) != PANGO_STYLE_NORMAL;
  tm->tmUnderlined = typeface.underline;
  tm->tmStruckOut = typeface.strikeOut;
  tm->tmCharSet = DEFAULT_CHARSET;
  return TRUE;
}

BOOL GetCharABCWidthsW(HDC handle, UINT first, UINT last, ABC* widths) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !widths || last < first || last > 0x10FFFF) return FALSE;
  std::lock_guard lock(TextEngine::Get().lock());
  FontSpec typeface;
  DcFont(dc, &typeface);
  for (UINT c = first; c <= last; ++c) {
    std::u16string one;
    if (c >= 0x10000) {
      one.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      one.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      one.push_back(static_cast<char16_t>(c));
    }
    PangoLayout* layout = MakeLayout(typeface, Utf16ToUtf8(one), -1, false);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    g_object_unref(layout);
    // A: left bearing, B: ink width, C: what remains of the advance.
    int advance = static_cast<int>(std::lround(static_cast<double>(logical.width) / PANGO_SCALE));
    int a = static_cast<int>(std::floor(static_cast<double>(ink.x) / PANGO_SCALE));
    int b = ink.width > 0 ? static_cast<int>(std::ceil(static_cast<double>(ink.x + ink.width) / PANGO_SCALE)) - a : 0;
    ABC& out = widths[c - first];
    out.abcA = ink.width > 0 ? a : 0;
    out.abcB = static_cast<UINT>(b);
    out.abcC = advance - out.abcA - b;
  }
  return TRUE;
}
