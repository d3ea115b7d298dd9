// ctlsheet's tree family: the channel-group tree expanded at the top, then scrolled to its end
// with a hot and a chosen channel. The scroll arrows are the skin's; the group signs and the row
// face are drawn here, as the page that shows the tree gives its own.
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/tree/vyl_tree_ctrl.h"
#include "tools/ctlsheet.h"

namespace {

constexpr COLORREF kKey = 0x00FF00FF;

// A magenta-keyed image of `w` x `h` with `paint` drawn over it.
template <typename Paint>
CBitmap* Made(int w, int h, Paint paint) {
  auto* bitmap = new CBitmap;
  bitmap->CreateBitmap(w, h, 1, 32, nullptr);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(bitmap);
  dc.FillSolidRect(0, 0, w, h, kKey);
  paint(dc);
  dc.SelectObject(old);
  return bitmap;
}

CBitmap* Sign(bool expanded) {
  return Made(24, 24, [expanded](CDC& dc) {
    dc.FillSolidRect(2, 10, 20, 4, 0xFFFFFF);
    if (!expanded) dc.FillSolidRect(10, 2, 4, 20, 0xFFFFFF);
  });
}

CBitmap* RowFace() {
  return Made(285, 40, [](CDC& dc) {
    CBrush brush(0xE8E0D8);  // light, under the dark group text
    CPen pen(PS_SOLID, 1, 0xE8E0D8);
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.RoundRect(0, 2, 285, 38, 16, 16);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
  });
}

}  // namespace

std::unique_ptr<Sheet> DrawTreeSheet(const SheetContext& c) {
  constexpr int kWidth = 520, kHeight = 400;
  auto sheet = std::make_unique<Sheet>(c.px(kWidth) * 2 + 30, c.px(kHeight) + 20);
  const char16_t* groups[] = {u"Favourites", u"News", u"Films", u"Music"};
  const char16_t* channels[][3] = {{u"Das Erste", u"ZDF", u"arte"},
                                   {u"tagesschau24", u"Phoenix", nullptr},
                                   {u"ONE", u"3sat", u"KiKA"},
                                   {u"Radio Bremen", nullptr, nullptr}};
  for (int look = 0; look < 2; ++look) {
    CVylTreeCtrl tree;
    tree.SetDesignSize(kWidth, kHeight);
    tree.SetFont(&c.font);
    tree.SetStateBitmap(CVylTreeCtrl::kCollapsedSign, Sign(false));
    tree.SetStateBitmap(CVylTreeCtrl::kExpandedSign, Sign(true));
    tree.SetStateBitmap(CVylTreeCtrl::kRowBack, RowFace());
    tree.SetStateBitmap(CVylTreeCtrl::kUpArrow, SheetBitmap(c.holder.LoadBmpById(2121)));
    tree.SetStateBitmap(CVylTreeCtrl::kDownArrow, SheetBitmap(c.holder.LoadBmpById(2125)));
    tree.SetStateBitmap(CVylTreeCtrl::kUpArrowOff, SheetBitmap(c.holder.LoadBmpById(2123)));
    tree.SetStateBitmap(CVylTreeCtrl::kDownArrowOff, SheetBitmap(c.holder.LoadBmpById(2127)));
    tree.Create(0, CRect(0, 0, c.px(kWidth), c.px(kHeight)), &c.parent, 11);
    DWORD_PTR id = 1;
    for (int g = 0; g < 4; ++g) {
      CVylTreeCtrlNode* group = tree.InsertItem(groups[g], -1, TVI_ROOT);
      tree.SetItemData(group, id++);
      for (const char16_t* name : channels[g]) {
        if (name != nullptr) tree.SetItemData(tree.InsertItem(name, -1, group), id++);
      }
    }
    tree.SendMessage(CVylTreeCtrl::kRecalcLayout);
    if (look == 1) {
      tree.SendMessage(CVylTreeCtrl::kSelectById, 0, 10);  // "3sat", chosen and in view
      tree.SendMessage(WM_KEYDOWN, VK_DOWN, 0);              // "KiKA" hot
    }
    sheet->Put(tree, c.px(kWidth), c.px(kHeight));
    tree.DestroyWindow();
  }
  return sheet;
}
