// ctlsheet's menus family: the owner-drawn popup menu with a sub-menu open, the tab bar, and the
// on-screen keyboard in the US and German layouts with Shift latched.
#include <vector>

#include "platform/user/keyboard_layout.h"
#include "platform/user/menu.h"
#include "player/ui/controls/menus/keyboard_ctrl.h"
#include "player/ui/controls/menus/tab_bar.h"
#include "player/ui/controls/menus/vyl_popup_menu.h"
#include "player/ui/controls/res_holder.h"
#include "tools/ctlsheet.h"

namespace {

void PumpSheet() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A check mark on white, which the menu draws transparent.
CBitmap* CheckMark() {
  std::vector<DWORD> pixels(20 * 20, 0xFFFFFFFFu);
  for (int i = 0; i < 5; ++i) {
    for (int t = 0; t < 2; ++t) pixels[static_cast<size_t>((10 + i + t) * 20 + 4 + i)] = 0xFF202020u;
  }
  for (int i = 0; i < 8; ++i) {
    for (int t = 0; t < 2; ++t) pixels[static_cast<size_t>((14 - i + t) * 20 + 9 + i)] = 0xFF202020u;
  }
  auto* bitmap = new CBitmap;
  bitmap->CreateBitmap(20, 20, 1, 32, pixels.data());
  return bitmap;
}

BOOL CollectMenuWindow(HWND hwnd, LPARAM lParam) {
  char16_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (std::u16string(name) == u"#32768" && IsWindowVisible(hwnd)) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  }
  return TRUE;
}

// The page's side of the menu: measure and draw through the menu objects; at each pause of the
// menu loop, the next step; with the sub-menu open, the screen under the menu windows goes onto the sheet.
class MenuOwner : public CWnd {
 public:
  Sheet* sheet = nullptr;
  int step = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (auto* menu = reinterpret_cast<CVylPopupMenu*>(m->itemData)) menu->MeasureMenuItem(m);
        return TRUE;
      }
      case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (auto* menu = dynamic_cast<CVylPopupMenu*>(CMenu::FromHandle(reinterpret_cast<HMENU>(d->hwndItem)))) {
          menu->DrawMenuItem(d);
        }
        return TRUE;
      }
      case WM_ENTERIDLE:
        Next();
        PostMessage(WM_NULL);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  void Next() {
    // Down to the checked item, then up to the sub-menu, open it and pick its second item.
    static const WORD kKeys[] = {VK_DOWN, VK_DOWN, VK_UP, VK_UP, VK_RIGHT, VK_DOWN};
    if (step < static_cast<int>(std::size(kKeys))) {
      SendKeyStroke(kKeys[step++]);
      return;
    }
    if (step++ == static_cast<int>(std::size(kKeys))) {
      // The menu windows as the screen shows them, in the sheet's first cell.
      std::vector<HWND> windows;
      EnumWindows(CollectMenuWindow, reinterpret_cast<LPARAM>(&windows));
      RECT area{};
      for (HWND window : windows) {
        RECT r;
        ::GetWindowRect(window, &r);
        if (IsRectEmpty(&area)) area = r;
        else UnionRect(&area, &area, &r);
      }
      sheet->PutScreen(area);
    }
    EndMenu();
  }
};

void DrawMenu(const SheetContext& c, Sheet& sheet) {
  CString texts[5];
  const int ids[5] = {114, 111, 110, 150, 163};
  for (int i = 0; i < 5; ++i) c.holder.LoadStrById(ids[i], texts[i]);
  CDC measure;
  measure.CreateCompatibleDC(nullptr);
  measure.SelectStockObject(DEFAULT_GUI_FONT);
  auto* sub = new CVylPopupMenu(CheckMark());
  sub->CreatePopupMenu();
  sub->AppendItem(MF_OWNERDRAW, 31, texts[2].GetString(), &measure);
  sub->AppendItem(MF_OWNERDRAW | MF_CHECKED, 32, texts[3].GetString(), &measure);
  CVylPopupMenu menu(CheckMark());
  menu.CreatePopupMenu();
  menu.AppendItem(MF_OWNERDRAW, 21, texts[0].GetString(), &measure);
  menu.AppendItem(MF_OWNERDRAW | MF_CHECKED, 22, texts[1].GetString(), &measure);
  menu.AppendSeparator();
  menu.AppendItem(MF_OWNERDRAW | MF_GRAYED, 23, texts[4].GetString(), &measure);
  menu.AppendSubMenu(MF_OWNERDRAW, sub->m_hMenu, texts[3].GetString(), &measure);

  MenuOwner owner;
  owner.sheet = &sheet;
  owner.CreateEx(0, u"SheetParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 0);
  owner.SetFocus();
  menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner);
  owner.DestroyWindow();
  PumpSheet();
}

void DrawTabs(const SheetContext& c, Sheet& sheet) {
  CTabBar bar(&c.holder);
  bar.SetDesignRect(RECT{0, 0, 800, 48});
  bar.Create(WS_CHILD | TCS_FIXEDWIDTH, CRect(0, 0, c.px(800), c.px(48)), &c.parent, 10000);
  const int ids[4] = {101, 102, 103, 106};
  for (int i = 0; i < 4; ++i) {
    CString text;
    c.holder.LoadStrById(ids[i], text);
    bar.InsertItem(i, text.GetString());
  }
  // The page behind: its colour under the selected tab.
  CDC page;
  page.CreateCompatibleDC(nullptr);
  CBitmap pageBitmap;
  pageBitmap.CreateBitmap(800, 48, 1, 32, nullptr);
  CBitmap* old = page.SelectObject(&pageBitmap);
  page.FillSolidRect(0, 0, 800, 48, kSheetPage);
  const RECT whole{0, 0, 800, 48};
  bar.SetBackground(&page, &whole, nullptr);
  page.SelectObject(old);
  bar.SetCurSel(1);
  sheet.PutWindow(bar, c.px(800), c.px(48));
  bar.DestroyWindow();
}

void DrawKeyboard(const SheetContext& c, Sheet& sheet, const char16_t* layout) {
  ActivateKeyboardLayout(LoadKeyboardLayoutW(layout, 0), 0);
  CWnd target;
  target.CreateEx(0, u"SheetParent", u"", WS_CHILD, CRect(0, 0, 10, 10), &c.parent, 3425);
  CKeyboardCtrl keyboard(&target);
  constexpr int kImages[20] = {2275, 2277, 2278, 2276, 2279, 2281, 2282, 2280, 2283, 2285,
                               2286, 2284, 2287, 2289, 2290, 2288, 2291, 2293, 2294, 2292};
  for (int i = 0; i < 20; ++i) keyboard.SetStateBitmap(i, SheetBitmap(c.holder.LoadBmpById(kImages[i])));
  // Keys of 80 x 64 design units.
  const int w = 11 * 80 + 100, h = 9 * 64 + 40;
  keyboard.SetDesignSize(w, h);
  keyboard.SetFont(&c.font);
  keyboard.textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  keyboard.Create(u"Keyboard", WS_CHILD | WS_TABSTOP, CRect(0, 0, c.px(w), c.px(h)), &c.parent, 3426);
  keyboard.SetFocus();
  // Shift latched through a click on it, as a person does.
  const KeyboardKey* shift = keyboard.Key(VK_SHIFT);
  const LPARAM at = MAKELPARAM(c.px((shift->rect.left + shift->rect.right) / 2), c.px((shift->rect.top + shift->rect.bottom) / 2));
  keyboard.SendMessage(WM_MOUSEMOVE, 0, at);
  keyboard.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  keyboard.SendMessage(WM_LBUTTONUP, 0, at);
  PumpSheet();
  sheet.Put(keyboard, c.px(w), c.px(h));
  keyboard.DestroyWindow();
  target.DestroyWindow();
  ActivateKeyboardLayout(LoadKeyboardLayoutW(u"00000409", 0), 0);
}

}  // namespace

std::unique_ptr<Sheet> DrawMenusSheet(const SheetContext& c) {
  auto sheet = std::make_unique<Sheet>(std::max(c.px(2060), 900), 300 + c.px(48) + c.px(616) + 40);
  DrawMenu(c, *sheet);
  sheet->NewRow();
  DrawTabs(c, *sheet);
  sheet->NewRow();
  DrawKeyboard(c, *sheet, u"00000409");
  DrawKeyboard(c, *sheet, u"00000407");
  return sheet;
}
