// ctlsheet's bars family: the title and function bars from the shipped style files, made as the
// main window makes them, at 1920 and 800 wide; the start-up frames, the busy indicator in a few of its ticks, the
// DVD panel as the live TV page fills it.
#include <algorithm>
#include <string>

#include "platform/win32/utf.h"
#include "player/ui/controls/bars/bar_style_setup.h"
#include "player/ui/controls/bars/loading_wnd.h"
#include "player/ui/controls/bars/panel_ctrl.h"
#include "player/ui/controls/bars/splash_wnd.h"
#include "player/ui/controls/bars/style_info.h"
#include "player/ui/controls/bars/style_wnd.h"
#include "player/ui/controls/bars/title_wnd.h"
#include "player/ui/controls/basic/button_ex.h"
#include "player/ui/controls/res_holder.h"
#include "tools/ctlsheet.h"

namespace {

CString Text(const SheetContext& c, int id) {
  CString text;
  c.holder.LoadStrById(id, text);
  return text;
}

// A bar's style made ready as the main window does.
CStyleInfo* BarStyle(const SheetContext& c, bool title) {
  return title ? LoadBarStyle(c.holder, u"Title.xml", kTitleBarIds, false)
               : LoadBarStyle(c.holder, u"Tool.xml", kFunctionBarIds, true);
}

// Both bars shown on the screen at each width, and put as the screen shows them.
void Bars(const SheetContext& c, Sheet& sheet) {
  for (int width : {1920, 800}) {
    for (bool title : {true, false}) {
      std::unique_ptr<CStyleWnd> bar;
      if (title) {
        bar = std::make_unique<CTitleWnd>(&c.parent, TRUE, 0);
      } else {
        bar = std::make_unique<CStyleWnd>(&c.parent, TRUE, 1);
      }
      if (!bar->SetStyleInfo(BarStyle(c, title), nullptr) || bar->GetMinHeight() <= 0) continue;
      const int height = bar->GetMinHeight();
      if (!bar->CreateEx(0, nullptr, title ? u"Title Bar" : u"Function Bar", WS_POPUP | WS_VISIBLE,
                         CRect(0, 0, width, height), &c.parent, title ? 3022 : 3023)) {
        continue;
      }
      sheet.PutScreen(RECT{0, 0, width, height});
      bar->DestroyWindow();
    }
    sheet.NewRow();
  }
}

void StartupFrames(const SheetContext& c, Sheet& sheet) {
  CString folder;
  c.holder.GetResFolder(folder);
  folder += u"/Startup";
  std::vector<std::unique_ptr<CBitmap>> frames = CSplashWnd::LoadFrames(folder);
  if (frames.empty()) return;
  for (size_t i : {size_t{0}, frames.size() / 3, frames.size() * 2 / 3, frames.size() - 1}) {
    BITMAP info{};
    frames[i]->GetBitmap(&info);
    sheet.PutBitmap(static_cast<HBITMAP>(frames[i]->GetSafeHandle()), c.px(info.bmWidth / 2),
                    c.px(std::abs(info.bmHeight) / 2));
  }
}

void LoadingFrames(const SheetContext& c, Sheet& sheet) {
  for (int ticks : {0, 4, 9, 14, 24}) {
    CLoadingWnd loading;
    constexpr int kImages[4] = {2358, 2359, 2360, 2361};
    // Blended with per-pixel alpha: the holder's premultiplied images.
    for (int i = 0; i < 4; ++i) loading.SetStateBitmap(i, SheetBitmap(c.holder.LoadAlphaBmpById(kImages[i])));
    BITMAP info{};
    if (CBitmap* steady = loading.GetStateBitmap(3)) steady->GetBitmap(&info);
    const int w = info.bmWidth, h = std::abs(info.bmHeight);
    loading.SetDesignSize(w, h);
    loading.CreateEx(0, u"SheetParent", u"Loading", WS_CHILD | WS_DISABLED, CRect(0, 0, c.px(w), c.px(h)), &c.parent,
                     3030);
    for (int i = 0; i < ticks; ++i) loading.SendMessage(WM_TIMER, CLoadingWnd::kTimerId);
    sheet.PutWindow(loading, c.px(w), c.px(h));
    loading.DestroyWindow();
  }
}

void DvdPanel(const SheetContext& c, Sheet& sheet, int selectedRow) {
  CPanelCtrl panel;
  constexpr int kImages[8] = {2443, 2444, 2446, 2445, 2447, 2448, 2450, 2449};
  for (int i = 0; i < 8; ++i) panel.SetStateBitmap(i, SheetBitmap(c.holder.LoadBmpById(kImages[i])));
  auto* font = new CFont;
  font->CreatePointFont(200, u"Segoe UI");
  panel.SetFont(font);
  panel.ownsFont = TRUE;
  panel.SetDesignSize(500, 300);
  panel.backgroundColor = kSheetPage;
  panel.CreateEx(0, nullptr, u"DVD Panel", WS_POPUP, CRect(0, 0, c.px(500), c.px(300)), &c.parent, 3723);
  panel.SetTitle(Text(c, 108));
  const int menus = panel.AddItem(Text(c, 415));
  for (int id : {443, 444, 436, 304, 435, 434}) panel.AddItemValue(menus, Text(c, id));
  const int audio = panel.AddItem(Text(c, 360));
  panel.AddItemValue(audio, u"English");
  panel.AddItemValue(audio, u"German");
  panel.SetCurrentValue(audio, 1);
  const int subtitles = panel.AddItem(Text(c, 436));
  panel.AddItemValue(subtitles, u"English");
  const int angle = panel.AddItem(Text(c, 435));
  for (int i = 0; i < 3; ++i) panel.AddItemValue(angle, Text(c, 435) + CString(std::to_string(i).c_str()));
  for (int i = 0; i <= selectedRow; ++i) panel.SendMessage(WM_KEYDOWN, VK_DOWN);
  for (int i = 0; i < 12; ++i) panel.SendMessage(WM_TIMER, CPanelCtrl::kSheenTimerId);  // the sheen on its way
  sheet.Put(panel, c.px(500), c.px(300));
  panel.DestroyWindow();
}

}  // namespace

std::unique_ptr<Sheet> DrawBarsSheet(const SheetContext& c) {
  // The bars are as wide as the screens they are made for, whatever the sheet's scale.
  auto sheet = std::make_unique<Sheet>(std::max(c.px(1960), 1960), c.px(1000) + 400);
  Bars(c, *sheet);
  StartupFrames(c, *sheet);
  sheet->NewRow();
  LoadingFrames(c, *sheet);
  sheet->NewRow();
  DvdPanel(c, *sheet, 0);
  DvdPanel(c, *sheet, 1);
  return sheet;
}
