// Handle table with generation checks, stock objects, pens, brushes, selection, deletion.
#include <cstring>
#include <mutex>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_region.h"
#include "platform/gdi/gdi_text.h"

namespace gdi_detail {
namespace {

// Marks DC handles. Table handles use bits 0 to 61 (slot number below, a 30-bit generation above),
// so bit 62 is free to tell a DC from any other object even when both tables give out the same
// slot and generation.
constexpr uintptr_t kDcTag = uintptr_t{1} << 62;

// Slots owning objects by handle. A handle holds the slot number plus one in its low 32 bits and
// the slot's generation above: the first insert gives 0x1_0000_0001, and the same slot after one
// erase gives 0x2_0000_0001, so the old handle no longer matches. The table takes no lock itself;
// callers hold TableLock.
template <class T>
struct Table {
  struct Slot {
    // Starts at 1 and stays between 1 and 0x3FFFFFFF, so a handle's upper half is not zero and
    // plain small integers cannot match a slot.
    uint32_t generation = 1;
    std::unique_ptr<T> object;
  };
  std::vector<Slot> slots;
  // Indexes of emptied slots, reused last in, first out before the vector grows.
  std::vector<uint32_t> free;

  // Takes ownership. Growing the vector moves the slots but not the heap objects they own, so
  // object pointers handed out earlier stay good.
  uintptr_t Insert(std::unique_ptr<T> object) {
    uint32_t index;
    if (!free.empty()) {
      index = free.back();
      free.pop_back();
    } else {
      index = static_cast<uint32_t>(slots.size());
      slots.emplace_back();
    }
    slots[index].object = std::move(object);
    return (static_cast<uintptr_t>(slots[index].generation) << 32) | (index + 1);
  }
  // Null for zero, for a slot number out of range, for an emptied slot and for a stale generation.
  // The slot pointer holds only until the next insert, which may move the vector.
  Slot* Find(uintptr_t value) {
    uint32_t index = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    uint32_t generation = static_cast<uint32_t>((value >> 32) & 0x3FFFFFFFu);
    if (index == 0 || index > slots.size()) return nullptr;
    Slot& s = slots[index - 1];
    if (!s.object || s.generation != generation) return nullptr;
    return &s;
  }
  bool Erase(uintptr_t value) {
    Slot* s = Find(value);
    if (!s) return false;
    s->object.reset();
    // Steps the generation within 30 bits and skips 0: 1 becomes 2, and 0x3FFFFFFF wraps to 1.
    // Without the wrap it would run into the DC tag.
    s->generation = (s->generation % 0x3FFFFFFFu) + 1;
    free.push_back(static_cast<uint32_t>(s - slots.data()));
    return true;
  }
};

// One lock for both tables. It is not recursive, so code holding it must not call Lookup, Insert
// or their DC counterparts. Like the tables below, it is made on first use, so handles can be
// created during static initialisation.
std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
Table<Object>& Objects() {
  static Table<Object> t;
  return t;
}
Table<DcObject>& Dcs() {
  static Table<DcObject> t;
  return t;
}

}  // namespace

// DC handles are turned away by their tag before the search. The lock covers the search alone: the
// pointer belongs to the table and lasts until the handle is erased.
Object* Lookup(HGDIOBJ handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (!v || (v & kDcTag)) return nullptr;
  std::lock_guard lock(TableLock());
  auto* s = Objects().Find(v);
  return s ? s->object.get() : nullptr;
}

HGDIOBJ Insert(std::unique_ptr<Object> object) {
  std::lock_guard lock(TableLock());
  return reinterpret_cast<HGDIOBJ>(Objects().Insert(std::move(object)));
}

bool Erase(HGDIOBJ handle) {
  std::lock_guard lock(TableLock());
  return Objects().Erase(reinterpret_cast<uintptr_t>(handle));
}

DcObject* LookupDc(HDC dc) {
  uintptr_t v = reinterpret_cast<uintptr_t>(dc);
  if (!(v & kDcTag)) return nullptr;
  std::lock_guard lock(TableLock());
  // The tag is taken off because the table compares generations without it; InsertDc puts it on
  // after the insert.
  auto* s = Dcs().Find(v & ~kDcTag);
  return s ? s->object.get() : nullptr;
}

HDC InsertDc(std::unique_ptr<DcObject> dc) {
  std::lock_guard lock(TableLock());
  return reinterpret_cast<HDC>(Dcs().Insert(std::move(dc)) | kDcTag);
}

bool EraseDc(HDC dc) {
  std::lock_guard lock(TableLock());
  return Dcs().Erase(reinterpret_cast<uintptr_t>(dc) & ~kDcTag);
}

namespace {

// The stock flag makes DeleteObject refuse the object and lets a stock bitmap be selected into
// several DCs at once.
HGDIOBJ MakeStock(std::unique_ptr<Object> o) {
  o->stock = true;
  return Insert(std::move(o));
}

std::unique_ptr<Object> StockPen(UINT style, COLORREF color) {
  auto p = std::make_unique<PenObject>();
  p->style = style;
  p->color = color;
  return p;
}
std::unique_ptr<Object> StockBrush(UINT style, COLORREF color) {
  auto b = std::make_unique<BrushObject>();
  b->style = style;
  b->color = color;
  return b;
}
// A negative height asks for the character height without internal leading, as GDI defines it.
std::unique_ptr<Object> StockFont(int height) {
  auto f = std::make_unique<FontObject>();
  f->log.lfHeight = height;
  f->log.lfWeight = FW_NORMAL;
  const char16_t face[] = u"Segoe UI";
  // The size counts the terminating zero, so the face name is complete without a further write.
  std::memcpy(f->log.lfFaceName, face, sizeof(face));
  return f;
}

// The stock handles, indexed by the platform's own constants. Index 9 names no object and keeps
// its null.
struct StockSet {
  std::array<HGDIOBJ, 20> objects{};
  StockSet() {
    objects[WHITE_BRUSH] = MakeStock(StockBrush(BS_SOLID, RGB(255, 255, 255)));
    objects[LTGRAY_BRUSH] = MakeStock(StockBrush(BS_SOLID, RGB(192, 192, 192)));
    objects[GRAY_BRUSH] = MakeStock(StockBrush(BS_SOLID, RGB(128, 128, 128)));
    objects[DKGRAY_BRUSH] = MakeStock(StockBrush(BS_SOLID, RGB(64, 64, 64)));
    objects[BLACK_BRUSH] = MakeStock(StockBrush(BS_SOLID, RGB(0, 0, 0)));
    objects[NULL_BRUSH] = MakeStock(StockBrush(BS_NULL, 0));
    objects[WHITE_PEN] = MakeStock(StockPen(PS_SOLID, RGB(255, 255, 255)));
    objects[BLACK_PEN] = MakeStock(StockPen(PS_SOLID, 0));
    objects[NULL_PEN] = MakeStock(StockPen(PS_NULL, 0));
    objects[OEM_FIXED_FONT] = MakeStock(StockFont(-13));
    objects[ANSI_FIXED_FONT] = MakeStock(StockFont(-13));
    objects[ANSI_VAR_FONT] = MakeStock(StockFont(-13));
    objects[SYSTEM_FONT] = MakeStock(StockFont(-16));
    objects[DEVICE_DEFAULT_FONT] = MakeStock(StockFont(-16));
    objects[DEFAULT_PALETTE] = MakeStock(std::make_unique<PaletteObject>());
    objects[SYSTEM_FIXED_FONT] = MakeStock(StockFont(-16));
    objects[DEFAULT_GUI_FONT] = MakeStock(StockFont(-12));
    // The colours given to DC_BRUSH and DC_PEN are not what gets drawn: BrushOf and PenOf
    // recognise these two handles and take the colour from the DC.
    objects[DC_BRUSH] = MakeStock(StockBrush(BS_SOLID, RGB(255, 255, 255)));
    objects[DC_PEN] = MakeStock(StockPen(PS_SOLID, 0));
  }
};

}  // namespace

// The first call builds the whole set, and each insert takes TableLock, so this must not be called
// with that lock held.
HGDIOBJ StockObject(int index) {
  static StockSet set;
  if (index < 0 || index >= static_cast<int>(set.objects.size()) || index == 9) return nullptr;
  return set.objects[static_cast<size_t>(index)];
}

// A shared bitmap of one zeroed pixel, made on first use.
HBITMAP StockBitmap() {
  static HBITMAP bitmap = [] {
    auto b = std::make_unique<BitmapObject>();
    b->surface.width = b->surface.height = 1;
    b->surface.rowBytes = 4;
    b->surface.topDown = true;
    b->surface.storage.assign(4, 0);
    // Set after the storage has its size, since resizing could move the bytes. Moving the owning
    // pointer into the table leaves them in place.
    b->surface.bits = b->surface.storage.data();
    b->stock = true;
    return Insert(std::move(b));
  }();
  return bitmap;
}

// False means nothing is to be stroked, for a missing pen as for a null one; colour and width are
// then left unset.
bool PenOf(DcObject* dc, COLORREF* color, int* width) {
  auto* pen = LookupAs<PenObject>(dc->state.pen, Kind::Pen);
  if (!pen || pen->style == PS_NULL) return false;
  *color = dc->state.pen == StockObject(DC_PEN) ? dc->state.dcPenColor : pen->color;
  *width = pen->width;
  return true;
}

bool BrushOf(DcObject* dc, HBRUSH handle, COLORREF* color) {
  // Small integers are system colour indexes plus one, as the platform allows for FillRect.
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  // Real handles have a generation of at least 1 above bit 31, so they cannot fall in this range.
  // For example, COLOR_WINDOW + 1 is 6, which gives index 5 and RGB(32, 32, 32).
  if (v > 0 && v <= 31) {
    *color = SystemColor(static_cast<int>(v - 1));
    return true;
  }
  auto* brush = LookupAs<BrushObject>(handle, Kind::Brush);
  // A null brush is reported like a missing one: nothing to fill with, and the colour stays unset.
  if (!brush || brush->style == BS_NULL) return false;
  *color = handle == StockObject(DC_BRUSH) ? dc->state.dcBrushColor : brush->color;
  return true;
}

COLORREF SystemColor(int index) {
  // A dark, high-contrast scheme: window and menu dark grey, text white.
  switch (index) {
    case 4:   // COLOR_MENU
    case 15:  // COLOR_BTNFACE
      return RGB(48, 48, 48);
    case 5:  // COLOR_WINDOW
      return RGB(32, 32, 32);
    case 7:   // COLOR_MENUTEXT
    case 8:   // COLOR_WINDOWTEXT
    case 18:  // COLOR_BTNTEXT
    case 14:  // COLOR_HIGHLIGHTTEXT
      return RGB(255, 255, 255);
    case 13:  // COLOR_HIGHLIGHT
      return RGB(0, 120, 215);
    case 17:  // COLOR_GRAYTEXT
      return RGB(128, 128, 128);
    default:
      return RGB(64, 64, 64);
  }
}

}  // namespace gdi_detail

using namespace gdi_detail;

HGDIOBJ GetStockObject(int index) { return StockObject(index); }

// Refuses stock objects and objects still selected into a DC, whose state would otherwise hold a
// dead handle. DC handles fail here too, as Lookup does not take them.
BOOL DeleteObject(HGDIOBJ object) {
  Object* o = Lookup(object);
  if (!o || o->stock || o->selectedCount > 0) return FALSE;
  return Erase(object) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object) {
  // DCs live in their own table, so they are tried first; Lookup would report them as unknown.
  if (DcObject* dc = LookupDc(reinterpret_cast<HDC>(object))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  Object* o = Lookup(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
  }
  return 0;
}

// Returns the bytes copied, or 0 on failure. A null `out` asks for the size needed.
int GetObjectW(HGDIOBJ object, int size, void* out) {
  Object* o = Lookup(object);
  if (!o) return 0;
  // A null buffer is answered before the size is checked, so callers may pass size 0 with it; a
  // buffer that is too small gets nothing rather than part of the structure.
  auto copy = [&](const void* data, int bytes) {
    if (!out) return bytes;
    if (size < bytes) return 0;
    std::memcpy(out, data, static_cast<size_t>(bytes));
    return bytes;
  };
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<PenObject*>(o);
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return copy(&lp, sizeof(lp));
    }
    case Kind::Brush: {
      auto* b = static_cast<BrushObject*>(o);
      LOGBRUSH lb{b->style, b->color, 0};
      return copy(&lb, sizeof(lb));
    }
    case Kind::Font: return copy(&static_cast<FontObject*>(o)->log, sizeof(LOGFONTW));
    case Kind::Bitmap: {
      auto* b = static_cast<BitmapObject*>(o);
      const Surface& s = b->surface;
      DIBSECTION ds{};
      // The pixel address is given out for DIB sections alone; other bitmaps report null.
      ds.dsBm = BITMAP{0, s.width, s.height, s.rowBytes, 1, static_cast<WORD>(s.bitsPerPixel),
                       b->isDibSection ? s.bits : nullptr};
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = s.width;
      // A negative height marks top-down rows, as in any BITMAPINFOHEADER.
      ds.dsBmih.biHeight = s.topDown ? -s.height : s.height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = static_cast<WORD>(s.bitsPerPixel);
      ds.dsBmih.biCompression = BI_RGB;
      ds.dsBmih.biSizeImage = static_cast<DWORD>(s.rowBytes) * static_cast<DWORD>(s.height);
      // The caller's size picks the structure: a DIB section with room for DIBSECTION gets the
      // whole, and anything else gets the BITMAP at its head.
      if (b->isDibSection && size >= static_cast<int>(sizeof(DIBSECTION))) return copy(&ds, sizeof(ds));
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
    case Kind::Region:
    case Kind::Palette: return 0;
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_unique<PenObject>();
  // Keeps the low four bits, the pen's line style, and drops the end cap, join and type flags
  // above them.
  p->style = static_cast<UINT>(style) & 0xF;
  // Width 0 means one pixel on the platform, and negative widths are treated alike.
  p->width = width < 1 ? 1 : width;
  p->color = color & 0xFFFFFF;
  return Insert(std::move(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<BrushObject>();
  b->color = color & 0xFFFFFF;
  return Insert(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  auto b = std::make_unique<BrushObject>();
  // Every style but BS_NULL becomes solid, so a hatched brush fills with its plain colour.
  b->style = brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  b->color = brush->lbColor & 0xFFFFFF;
  return Insert(std::move(b));
}

namespace {

// Moves one selection count from the old object to the new. Selecting the same object again takes
// one off and puts it back, so its count is unchanged. The old handle is returned so that the
// caller can restore it.
HGDIOBJ Swap(HGDIOBJ* slot, HGDIOBJ object, Object* o) {
  HGDIOBJ old = *slot;
  if (Object* prev = Lookup(old)) prev->selectedCount--;
  o->selectedCount++;
  *slot = object;
  return old;
}

}  // namespace

// Returns the previous object for pens, brushes, fonts and bitmaps. A region gives its complexity
// code instead, and a palette is handed back without being stored.
HGDIOBJ SelectObject(HDC dcHandle, HGDIOBJ object) {
  DcObject* dc = LookupDc(dcHandle);
  Object* o = Lookup(object);
  if (!dc || !o) return nullptr;
  DcState& st = dc->state;
  switch (o->kind) {
    case Kind::Pen: return Swap(&st.pen, object, o);
    case Kind::Brush: return Swap(&st.brush, object, o);
    case Kind::Font: return Swap(&st.font, object, o);
    case Kind::Bitmap: {
      // A bitmap lives in at most one DC; a window DC keeps its surface.
      if (dc->fixedSurface || !dc->memory) return nullptr;
      // Reselecting the bitmap this DC already holds is allowed, and stock bitmaps may be shared.
      if (o->selectedCount > 0 && st.bitmap != object && !o->stock) return nullptr;
      return Swap(&st.bitmap, object, o);
    }
    case Kind::Region: {
      // The clip takes a copy of the region, so its selection count does not change and the caller
      // may delete it at once.
      int kind = SelectClipRgn(dcHandle, object);
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    case Kind::Palette: return object;
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dcHandle, UINT type) {
  DcObject* dc = LookupDc(dcHandle);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    case OBJ_PAL: return StockObject(DEFAULT_PALETTE);
  }
  return nullptr;
}

// Takes effect whenever DC_BRUSH is used, and is remembered even while another brush is selected.
COLORREF SetDCBrushColor(HDC dcHandle, COLORREF color) {
  DcObject* dc = LookupDc(dcHandle);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.dcBrushColor;
  dc->state.dcBrushColor = color & 0xFFFFFF;
  return old;
}

COLORREF SetDCPenColor(HDC dcHandle, COLORREF color) {
  DcObject* dc = LookupDc(dcHandle);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.dcPenColor;
  dc->state.dcPenColor = color & 0xFFFFFF;
  return old;
}
