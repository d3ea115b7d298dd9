// ctlsheet's lists: plain lists with a header (left to right and right to left), the check grid
// and check list, three frames of a fade-list sort, the program list in both modes with logos,
// an icon grid and picture thumbnails; row looks composed from the skin's faces and boxes.
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "player/ui/controls/lists/check_item_list.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/controls/lists/icon_list.h"
#include "player/ui/controls/lists/prog_list.h"
#include "player/ui/controls/res_holder.h"
#include "tools/ctlsheet.h"

namespace {

// Draws the list controls in chosen states, using images from the skin or composed from several of
// them. DrawListsSheet calls one function per family; each sets a control up, fills it, drives it
// by selection, keys, mouse or timer messages, puts it on the sheet and destroys it. The helpers
// Compose, Paste and EachPixel share this magenta as the transparent colour: Compose fills with
// it, Paste skips it when copying, and KeyedToAlpha turns it into zero alpha.
constexpr COLORREF kListsKey = 0x00FF00FF;

const char16_t* const kChannels[] = {u"News 24",   u"Sport Extra", u"Film Classics", u"Kids Club",
                                     u"Music Live", u"Weather",     u"Nature HD",     u"Travel"};
const char16_t* const kRightToLeft[] = {u"חדשות 24", u"ספורט", u"סרטים", u"ילדים", u"מוזיקה", u"מזג אוויר"};

// A w x h bitmap filled with the colour key, then drawn by `paint`; the caller owns it.
CBitmap* Compose(int w, int h, const std::function<void(CDC&)>& paint) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  auto* bitmap = new CBitmap;
  bitmap->CreateBitmap(w, h, 1, 32, nullptr);
  CBitmap* old = dc.SelectObject(bitmap);
  dc.FillSolidRect(0, 0, w, h, kListsKey);
  paint(dc);
  // The bitmap must leave the DC before it is handed out, because GDI lets a bitmap be selected
  // into only one DC at a time.
  dc.SelectObject(old);
  return bitmap;
}

// Draws skin image `id` into dc at (x, y, w, h), its key colour left out (w 0: natural size).
void Paste(CDC& dc, CResHolder& holder, int id, int x, int y, int w = 0, int h = 0) {
  // Owned here and freed on return. If the image cannot be loaded nothing is drawn, and the target
  // keeps what it had at that place.
  std::unique_ptr<CBitmap> image(SheetBitmap(holder.LoadBmpById(id)));
  if (!image) return;
  BITMAP info{};
  image->GetBitmap(&info);
  CDC source;
  source.CreateCompatibleDC(&dc);
  CBitmap* old = source.SelectObject(image.get());
  // This mode drops or repeats pixels without averaging them, so the key colour stays exact when
  // stretched. Averaging would blend it into the edges, where it would no longer match.
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.TransparentBlt(x, y, w ? w : info.bmWidth, h ? h : info.bmHeight, &source, 0, 0, info.bmWidth, info.bmHeight, kListsKey);
  source.SelectObject(old);
}

CBitmap* Skin(CResHolder& holder, int id) { return SheetBitmap(holder.LoadBmpById(id)); }
// Walks a bitmap's BGRA pixels (a DIB section; others are left alone).
void EachPixel(CBitmap* bitmap, const std::function<void(BYTE*)>& fn) {
  // GetObject fills in the bits pointer only for a DIB section; for a device-dependent bitmap it
  // stays null and the function returns without a call to fn.
  DIBSECTION dib{};
  if (bitmap == nullptr || GetObjectW(static_cast<HBITMAP>(bitmap->m_hObject), sizeof dib, &dib) == 0 ||
      dib.dsBm.bmBits == nullptr || dib.dsBm.bmBitsPixel != 32) {
    return;
  }
  auto* rows = static_cast<BYTE*>(dib.dsBm.bmBits);
  for (int y = 0; y < std::abs(dib.dsBm.bmHeight); ++y) {
    // Rows are bmWidthBytes apart. In a bitmap 203 pixels wide that is 812 bytes, so pixel (2, 1)
    // starts at 812 + 8 = 820.
    for (int x = 0; x < dib.dsBm.bmWidth; ++x) fn(rows + static_cast<ptrdiff_t>(y) * dib.dsBm.bmWidthBytes + 4 * x);
  }
}

// A keyed skin image made fit for blending: the key colour clear, everything else opaque.
CBitmap* KeyedToAlpha(CResHolder& holder, int id) {
  CBitmap* bitmap = SheetBitmap(holder.LoadBmpById(id));
  EachPixel(bitmap, [](BYTE* p) {
    const bool key = p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFF;
    // The colour is cleared together with the alpha, because GDI blending expects premultiplied
    // pixels and would add leftover magenta to the background.
    if (key) p[0] = p[1] = p[2] = p[3] = 0;
    else p[3] = 0xFF;
  });
  return bitmap;
}

// Images the lists blend with their own alpha.
CBitmap* AlphaSkin(CResHolder& holder, int id) { return SheetBitmap(holder.LoadAlphaBmpById(id)); }

// Needs a list with two columns: the name goes in column 0 and a number counted from 1 in column
// 1. names must hold at least count entries.
void FillPlain(CEffectList& list, const char16_t* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    list.InsertItem(i, names[i]);
    CString number;
    number.Format(u"%d", i + 1);
    list.SetItemText(i, 1, number.GetString());
  }
}

void PlainLists(const SheetContext& c, Sheet& sheet) {
  for (BOOL rtl : {FALSE, TRUE}) {
    CFadeList list;
    list.rightToLeft = rtl;
    list.ShowHeader(true);
    list.SetColumnCount(2);
    list.SetColumn(0, rtl ? u"ערוץ" : u"Channel", 360);
    list.SetColumn(1, rtl ? u"מספר" : u"No.", 100);
    list.SetDesignSize(480, 380);
    list.SetFont(&c.font);
    list.Create(nullptr, u"", WS_CHILD, CRect(0, 0, c.px(480), c.px(380)), &c.parent, 10);
    list.SetBkColor(0x302010);
    // Six is the limit for both languages: the right-to-left array has exactly six names, while
    // the other has eight.
    FillPlain(list, rtl ? kRightToLeft : kChannels, 6);
    list.SetCurSel(2);
    sheet.Put(list, c.px(480), c.px(380));
    list.DestroyWindow();
  }
}

void CheckLists(const SheetContext& c, Sheet& sheet) {
  {
    CCheckItemList grid;
    const char16_t* groups[] = {u"Favourites", u"Sport", u"News", u"Kids", u"Films"};
    grid.SetColumnCount(7);
    grid.SetColumn(0, u"No.", 80);
    grid.SetColumn(1, u"Name", 260);
    // The five groups take columns 2 to 6, after the number and the name, which makes up the seven
    // columns set above.
    for (int g = 0; g < 5; ++g) grid.SetColumn(2 + g, groups[g], 200);
    grid.SetGridRect(0, 0, 900, 380);
    grid.SetGridHeader(1, 2);
    grid.ShowHeader(true);
    grid.SetGridSize(6, 7);
    grid.SetDesignSize(900, 380);
    grid.SetFont(&c.font);
    grid.Create(nullptr, u"", WS_CHILD, CRect(0, 0, c.px(900), c.px(380)), &c.parent, 11);
    grid.SetBkColor(0x302010);
    for (int i = 0; i < 6; ++i) {
      CString number;
      number.Format(u"%d", i + 1);
      grid.InsertItem(i, number.GetString());
      grid.SetItemText(i, 1, kChannels[i]);
      for (int g = 0; g < 5; ++g) {
        // Spreads the marks diagonally: row 0 gets groups 0 and 3, row 1 gets group 2, row 2 gets
        // groups 1 and 4.
        if ((i + g) % 3 == 0) grid.SetItemText(i, 2 + g, u"\u2713");
      }
    }
    grid.SetCurSel(1);
    grid.MoveCell(false, 1);
    sheet.Put(grid, c.px(900), c.px(380));
    grid.DestroyWindow();
  }
  {
    CCheckList checks;
    // Looks 0-7: checked normal, pressed, hot, (normal); unchecked the same; the last also
    // fills the rows past the end.
    constexpr int kFaces[8] = {2287, 2290, 2288, 2287, 2287, 2290, 2288, 2289};
    // A zero means no box is drawn, which leaves look 7 as a bare face.
    constexpr int kBoxes[8] = {2221, 2223, 2224, 2221, 2225, 2227, 2228, 0};
    checks.SetDesignSize(420, 380);
    for (int i = 0; i < 8; ++i) {
      // The face goes down first and the box on top of it. Compose runs the lambda before it
      // returns, so capturing the loop variable by reference works.
      checks.SetStateBitmap(i, Compose(384, 64, [&](CDC& dc) {
        Paste(dc, c.holder, kFaces[i], 0, 0);
        if (kBoxes[i] != 0) Paste(dc, c.holder, kBoxes[i], 0, 4);
      }));
    }
    checks.SetColumnCount(1);
    checks.SetFont(&c.font);
    checks.textColors[0] = 0x282828;
    checks.textColors[1] = 0xFFFFFF;
    checks.textColors[2] = 0x282828;
    checks.Create(nullptr, u"", WS_CHILD, CRect(0, 0, c.px(420), c.px(380)), &c.parent, 12);
    for (int i = 0; i < 4; ++i) {
      checks.InsertItem(i, kChannels[i]);
      checks.SetCheck(i, i % 2 == 0 ? 1 : 0);
    }
    checks.SetCurSel(1);
    // No button-up follows, so the row is still held down when the picture is taken.
    checks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, c.px(100)));  // row 1 pressed
    sheet.Put(checks, c.px(420), c.px(380));
    checks.DestroyWindow();
  }
}

// Three frames of a sort: the first tick, half way and the last frame before it settles.
void FadeFrames(const SheetContext& c, Sheet& sheet) {
  CFadeList list;
  list.SetColumnCount(2);
  list.SetColumn(0, u"Channel", 360);
  list.SetColumn(1, u"No.", 100);
  list.SetDesignSize(480, 270);
  list.SetFont(&c.font);
  // The other lists here are drawn without being shown; this one is created visible under a shown
  // parent, which is hidden again at the end.
  c.parent.ShowWindow(SW_SHOWNA);
  list.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, c.px(480), c.px(270)), &c.parent, 13);
  list.SetBkColor(0x302010);
  FillPlain(list, kChannels, 5);
  list.SetCurSel(0);
  // Paints the unsorted rows before the sort begins.
  list.UpdateWindow();
  list.SortByColumn(0, -1);
  for (int tick = 0; tick < 3; ++tick) {
    // The ticks are sent by hand, so the three frames are successive animation steps whatever the
    // real time between them.
    list.SendMessage(WM_TIMER, CFadeList::kAnimationTimer, 0);
    sheet.Put(list, c.px(480), c.px(270));
  }
  list.DestroyWindow();
  c.parent.ShowWindow(SW_HIDE);
}

void ProgLists(const SheetContext& c, Sheet& sheet, std::vector<CBitmap*>& logos) {
  for (int mode : {0, 1}) {
    CProgList list(mode);
    list.SetDesignSize(720, 380);
    list.SetFont(&c.font);
    // Buttons A (close), B (back), C (home): normal, pressed, hot, past the end.
    constexpr int kButtons[3][4] = {{2474, 2477, 2476, 2475}, {2515, 2518, 2517, 2516}, {2700, 2701, 2702, 2703}};
    constexpr int kButtonSlots[3] = {15, 11, 19};
    for (int b = 0; b < 3; ++b) {
      // Each button uses four slots in a row from its base: B takes 11 to 14, A 15 to 18 and C 19
      // to 22, so the bases must stay four apart.
      for (int s = 0; s < 4; ++s) list.SetStateBitmap(kButtonSlots[b] + s, Skin(c.holder, kButtons[b][s]));
    }
    if (mode == 1) {
      list.SetStateBitmap(6, Skin(c.holder, 2264));
      list.SetStateBitmap(7, Skin(c.holder, 2265));
      list.SetStateBitmap(1, Skin(c.holder, 2288));
      list.SetStateBitmap(3, Skin(c.holder, 2289));
      list.SetStateBitmap(4, Skin(c.holder, 2288));
      list.SetStateBitmap(0, Skin(c.holder, 2287));
    } else {
      list.SetStateBitmap(10, AlphaSkin(c.holder, 2254));
      list.SetStateBitmap(9, Skin(c.holder, 2283));
    }
    list.Create(nullptr, u"", WS_CHILD, CRect(0, 0, c.px(720), c.px(380)), &c.parent, 14);
    for (int i = 0; i < 4; ++i) list.InsertItemEx(i, kChannels[i], i % 2);
    if (mode == 1) {
      // The list gets the address of the caller's vector, and the logos stay the caller's to
      // delete.
      list.SetLogoList(&logos);
      list.SetItemLogo(0, logos[0]);
      list.SetItemLogo(2, logos[1]);
    }
    // Row 1 chosen, row 2 marked with its first button hot.
    list.SetCurSel(1);
    list.SendMessage(WM_SETFOCUS, 0, 0);
    // The marked row moves apart from the chosen one: the selection stays on row 1 while the keys
    // move the mark. Mode 1 takes one more Right to reach its first button.
    list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    list.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    if (mode == 1) list.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    sheet.Put(list, c.px(720), c.px(380));
    list.DestroyWindow();
  }
}

void IconLists(const SheetContext& c, Sheet& sheet) {
  {
    CFadeIconList icons;
    icons.SetDesignSize(880, 460);
    constexpr int kIcons[4] = {2010, 2011, 2012, 2015};
    for (int i = 0; i < 4; ++i) icons.SetStateBitmap(i, AlphaSkin(c.holder, kIcons[i]));
    icons.SetFont(&c.font);
    icons.SetColumnCount(1);
    icons.Create(nullptr, u"", WS_CHILD, CRect(0, 0, c.px(880), c.px(460)), &c.parent, 15);
    const char16_t* captions[] = {u"Television", u"Radio", u"Videos", u"Settings and more options", u"Radio",
                                  u"Videos"};
    for (int i = 0; i < 6; ++i) {
      icons.InsertItem(i, captions[i]);
      // Six items share four images, so items 4 and 5 wrap round to images 0 and 1.
      icons.SetItemState(i, i % 4, i % 4);
    }
    icons.SetCurSel(1);
    sheet.Put(icons, c.px(880), c.px(460));
    icons.DestroyWindow();
  }
  {
    CPicIconList pictures;
    pictures.SetDesignSize(880, 460);
    pictures.SetStateBitmap(0, KeyedToAlpha(c.holder, 2119));
    pictures.SetStateBitmap(1, KeyedToAlpha(c.holder, 2328));
    constexpr int kPictures[4] = {2527, 2016, 2017, 2018};
    for (int i = 0; i < 4; ++i) {
      // The dark fill replaces the key colour completely and shows as an 8-pixel border: 203 - 16
      // = 187 and 153 - 16 = 137 remain for the picture.
      CBitmap* picture = Compose(203, 153, [&](CDC& dc) {
        dc.FillSolidRect(0, 0, 203, 153, 0x201810);
        Paste(dc, c.holder, kPictures[i], 8, 8, 187, 137);
      });
      // GDI fills leave the alpha byte at zero, which would make the picture invisible once
      // blended.
      EachPixel(picture, [](BYTE* p) { p[3] = 0xFF; });
      pictures.SetStateBitmap(2 + i, picture);
    }
    pictures.SetFont(&c.font);
    pictures.SetColumnCount(1);
    pictures.Create(nullptr, u"", WS_CHILD, CRect(0, 0, c.px(880), c.px(460)), &c.parent, 16);
    const char16_t* names[] = {u"Capture 0001.png", u"Living room.jpg", u"Garden.jpg", u"Holiday.jpg",
                               u"Capture 0002.png"};
    for (int i = 0; i < 5; ++i) {
      pictures.InsertItem(i, names[i]);
      // Slots 0 and 1 hold the two keyed faces, so pictures start at 2. Item 3 uses slot 5 and
      // item 4 returns to slot 2.
      pictures.SetItemState(i, 2 + i % 4, 2 + i % 4);
    }
    pictures.SetCurSel(2);
    sheet.Put(pictures, c.px(880), c.px(460));
    pictures.DestroyWindow();
  }
}

}  // namespace

std::unique_ptr<Sheet> DrawListsSheet(const SheetContext& c) {
  auto sheet = std::make_unique<Sheet>(c.px(2400), c.px(1800));
  PlainLists(c, *sheet);
  CheckLists(c, *sheet);
  sheet->NewRow();
  FadeFrames(c, *sheet);
  sheet->NewRow();
  std::vector<CBitmap*> logos{AlphaSkin(c.holder, 2471), AlphaSkin(c.holder, 2519)};
  ProgLists(c, *sheet, logos);
  // Safe to delete only after ProgLists returns, when both lists that used the logos have been
  // destroyed.
  for (CBitmap* logo : logos) delete logo;
  sheet->NewRow();
  IconLists(c, *sheet);
  return sheet;
}
