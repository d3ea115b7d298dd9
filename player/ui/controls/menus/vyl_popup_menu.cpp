// The owner-drawn popup menu: records of the appended items, their measure and their drawing.
#include "player/ui/controls/menus/vyl_popup_menu.h"

#include <set>

#include "platform/mfc/ui/cdc.h"
#include "platform/user/paint.h"

IMPLEMENT_DYNAMIC(CVylPopupMenu, CMenu)

namespace {

constexpr int kStrip = 20;
constexpr COLORREF kSelection = RGB(162, 162, 162);
constexpr COLORREF kSeparator = RGB(100, 100, 100);
constexpr COLORREF kDisabledText = RGB(100, 100, 100);

// GDI vertex colours are 16 bits a channel, so an 8-bit level moves to the high byte: 145 becomes
// 145 * 256 = 37120.
COLOR16 Channel(int value) { return static_cast<COLOR16>(value << 8); }

}  // namespace

// The menu takes ownership of the check image and deletes it in the destructor. Null is allowed:
// checked items are then drawn without a mark.
CVylPopupMenu::CVylPopupMenu(CBitmap* checkBitmap)
    : selectionBrush_(kSelection), separatorPen_(PS_SOLID, 1, kSeparator), checkBitmap_(checkBitmap) {}

CVylPopupMenu::~CVylPopupMenu() {
  for (CMenu* sub : subMenus_) delete sub;
  // Two records of one id share the images SetItemBitmaps gave them: each image goes once.
  std::set<CBitmap*> images;
  for (const Item& item : items_) images.insert(item.first), images.insert(item.second);
  images.erase(nullptr);
  for (CBitmap* image : images) delete image;
  // The set above does not cover the check image, so it must not also be an image of an item.
  delete checkBitmap_;
}

void CVylPopupMenu::Measure(LPCWSTR text, CDC* dc) {
  if (text == nullptr || dc == nullptr) return;
  // The width only grows: texts of 80, 120 and 60 pixels leave 120. It is taken in the font
  // selected into the caller's DC, which should be the one the menu is drawn with.
  widestText_ = std::max<int>(widestText_, dc->GetTextExtent(CString(text)).cx);
}

BOOL CVylPopupMenu::AppendAndMark(UINT flags, UINT_PTR id, LPCWSTR text) {
  if (!AppendMenu(flags, id, text)) return FALSE;
  // The item just appended carries this object as its item data. It is changed by position:
  // separators share one id, and a change by command would mark only the first of them.
  const UINT last = static_cast<UINT>(GetMenuItemCount() - 1);
  // With MF_OWNERDRAW Windows keeps the last argument as item data. The callers' flags must hold
  // it, or the pointer would be read as text.
  return ModifyMenu(last, MF_BYPOSITION | flags, id, reinterpret_cast<LPCWSTR>(this));
}

BOOL CVylPopupMenu::AppendItem(UINT flags, UINT id, LPCWSTR text, CDC* dc) {
  items_.push_back(Item{id, CString(text != nullptr ? text : u"")});
  Measure(text, dc);
  return AppendAndMark(flags, id, text);
}

// The menu owns the sub-menu from here on: its CMenu object is deleted in the destructor, so it
// must be on the heap and the caller must not delete it.
BOOL CVylPopupMenu::AppendSubMenu(UINT flags, HMENU subMenu, LPCWSTR text, CDC* dc) {
  CMenu* sub = CMenu::FromHandlePermanent(subMenu);
  if (sub == nullptr) {
    // No object stands for the handle yet: one is made to own it, never a temporary one.
    sub = new CMenu;
    sub->Attach(subMenu);
  }
  subMenus_.push_back(sub);
  // The record is keyed by the low 32 bits of the handle, the width of the itemID by which
  // DrawMenuItem looks up the text.
  const UINT id = static_cast<UINT>(reinterpret_cast<uintptr_t>(subMenu));
  items_.push_back(Item{id, CString(text != nullptr ? text : u"")});
  Measure(text, dc);
  return AppendAndMark(flags | MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu), text);
}

// Without text or DC the record stays empty and the menu's width is unchanged.
BOOL CVylPopupMenu::AppendSeparator() { return AppendItem(MF_OWNERDRAW, kSeparatorId, nullptr, nullptr); }

void CVylPopupMenu::GetItemText(UINT id, CString& text) const {
  for (const Item& item : items_) {
    if (item.id == id) {
      text = item.text;
      return;
    }
  }
  text = CString(u"");
}

// Every record of the id is changed, and the menu then owns both images. If no record has the id
// nothing is stored, and the images remain the caller's.
void CVylPopupMenu::SetItemBitmaps(UINT id, UINT, CBitmap* imageB, CBitmap* imageA) {
  std::set<CBitmap*> replaced;
  for (Item& item : items_) {
    if (item.id != id) continue;
    if (item.first != imageA) replaced.insert(item.first);
    if (item.second != imageB) replaced.insert(item.second);
    item.first = imageA;
    item.second = imageB;
  }
  // An image no record holds any more would leak.
  for (const Item& item : items_) replaced.erase(item.first), replaced.erase(item.second);
  replaced.erase(nullptr);
  for (CBitmap* image : replaced) delete image;
}

CBitmap* CVylPopupMenu::GetItemBitmap(UINT id, BOOL first) const {
  for (const Item& item : items_) {
    if (item.id == id) return first ? item.first : item.second;
  }
  return nullptr;
}

// The replaced image is not deleted here: it passes to the caller, since the destructor knows only
// the current one.
CBitmap* CVylPopupMenu::SetCheckBitmap(CBitmap* image) {
  CBitmap* previous = checkBitmap_;
  checkBitmap_ = image;
  return previous;
}

void CVylPopupMenu::MeasureMenuItem(LPMEASUREITEMSTRUCT measure) const {
  measure->itemWidth = static_cast<UINT>(widestText_ + kStrip);
  // Height follows from the id alone, so no ordinary item may use kSeparatorId.
  measure->itemHeight = measure->itemID == kSeparatorId ? 10 : 20;
}

void CVylPopupMenu::DrawMenuItem(LPDRAWITEMSTRUCT draw) const {
  CDC* dc = CDC::FromHandle(draw->hDC);
  const RECT r = draw->rcItem;
  const bool separator = draw->itemID == kSeparatorId;
  const bool unavailable = draw->itemState & (ODS_DISABLED | ODS_GRAYED);
  const bool selected = (draw->itemState & ODS_SELECTED) && !unavailable && !separator;

  const RECT body{r.left + kStrip, r.top, r.right, r.bottom};
  if (selected) {
    dc->FillRect(&body, const_cast<CBrush*>(&selectionBrush_));
  } else {
    dc->FillRect(&body, CBrush::FromHandle(GetSysColorBrush(COLOR_MENU)));
  }
  TRIVERTEX strip[2] = {{r.left, r.top, Channel(145), Channel(145), Channel(145), 0},
                        {r.left + kStrip, r.bottom, Channel(224), Channel(224), Channel(224), 0}};
  // The mesh names the two vertices by index: upper left and lower right corner of the strip.
  GRADIENT_RECT mesh{0, 1};
  dc->GradientFill(strip, 2, &mesh, 1, GRADIENT_FILL_RECT_H);

  // One memory DC serves all the images in turn. Each is deselected after use, because GDI cannot
  // delete a bitmap that is still selected.
  CDC imageDc;
  imageDc.CreateCompatibleDC(dc);
  if ((draw->itemState & ODS_CHECKED) && checkBitmap_ != nullptr) {
    BITMAP info{};
    checkBitmap_->GetBitmap(&info);
    CBitmap* initial = imageDc.SelectObject(checkBitmap_);
    dc->TransparentBlt(r.left, r.top, info.bmWidth, info.bmHeight, &imageDc, 0, 0, info.bmWidth, info.bmHeight,
                       RGB(255, 255, 255));
    imageDc.SelectObject(initial);
  }
  if (selected) {
    CBitmap black;
    black.CreateCompatibleBitmap(dc, kStrip, kStrip);
    CBitmap* initial = imageDc.SelectObject(&black);
    imageDc.FillSolidRect(0, 0, kStrip, kStrip, RGB(0, 0, 0));
    // A constant alpha of 100 out of 255 darkens the strip, and a check mark on it, by about 39
    // percent: grey 224 becomes about 136.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
    dc->AlphaBlend(r.left, r.top, kStrip, kStrip, &imageDc, 0, 0, kStrip, kStrip, blend);
    imageDc.SelectObject(initial);
  }
  if (separator) {
    const int middle = (r.top + r.bottom) / 2;
    CPen* previous = dc->SelectObject(const_cast<CPen*>(&separatorPen_));
    dc->MoveTo(r.left + kStrip, middle);
    dc->LineTo(r.right + kStrip, middle);
    dc->SelectObject(previous);
    // Separators have no text or image, and leaving here comes before the background mode is
    // changed.
    return;
  }
  CString text;
  GetItemText(draw->itemID, text);
  // Text begins 10 pixels to the right of the 20 pixel strip.
  RECT textRect{r.left + 30, r.top, r.right, r.bottom};
  const int mode = dc->SetBkMode(TRANSPARENT);
  if (unavailable) {
    dc->SetTextColor(kDisabledText);
    dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc->SetTextColor(RGB(0, 0, 0));
  } else {
    dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (CBitmap* second = GetItemBitmap(draw->itemID, FALSE)) {
    BITMAP info{};
    second->GetBitmap(&info);
    CBitmap* initial = imageDc.SelectObject(second);
    dc->StretchBlt(r.left + 10, r.top + 10, 30, 30, &imageDc, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    imageDc.SelectObject(initial);
  }
  dc->SetBkMode(mode);
}
