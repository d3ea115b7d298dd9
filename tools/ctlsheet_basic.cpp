// ctlsheet's first family: push buttons, check boxes, labels, file lines, the progress bar, edit
// fields and the bars' bitmap buttons.
#include "player/ui/controls/basic/button_ex.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/basic/month_label.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "platform/user/screen.h"
#include "platform/win32/clock.h"
#include <iterator>
#include "tools/ctlsheet.h"

namespace {

// Edit fields: a name, the cue, focused with the caret in the text, a password and a text
// scrolled to its end, focused (the caret shows as on screen).
void DrawEditFields(const SheetContext& c, Sheet& sheet) {
  CString cue, name;
  c.holder.LoadStrById(101, name);
  struct Look {
    DWORD style;
    const char16_t* text;
    bool useName;
    bool focus;
    int caretBack;
  };
  static constexpr Look kLooks[] = {
      {0, u"", true, false, 0},
      {0, u"", false, false, 0},
      {0, u"", true, true, 3},
      {ES_PASSWORD, u"secret", false, true, 0},
      {0, u"/media/recordings/Evening news/2026-12-12 Evening news.ts", false, true, 0},
  };
  // A field places its caret when it paints, and only shown windows paint.
  c.parent.ShowWindow(SW_SHOWNA);
  for (const Look& look : kLooks) {
    CEditControl edit;
    edit.SetDesignSize(420, 64);
    edit.SetFont(&c.font);
    edit.SetCueText(CString(u"Enter a name"));
    edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | look.style, CRect(0, 0, c.px(420), c.px(64)), &c.parent, 6);
    edit.SetText(look.useName ? name : CString(look.text));
    if (look.focus) {
      edit.SetFocus();
      edit.SendMessage(WM_KEYDOWN, VK_END);
      for (int i = 0; i < look.caretBack; ++i) edit.SendMessage(WM_KEYDOWN, VK_LEFT);
    }
    sheet.Put(edit, c.px(420), c.px(64));
    c.parent.SetFocus();
    edit.DestroyWindow();
  }
  c.parent.ShowWindow(SW_HIDE);
}

// The title bar's Home button in its looks: normal, lit (pointer over it), pushed, disabled.
void DrawBarButtons(const SheetContext& c, Sheet& sheet) {
  c.parent.ShowWindow(SW_SHOWNA);
  for (int look = 0; look < 4; ++look) {
    CButtonEx button;
    button.SetBitmaps(c.holder.LoadBmpById(2700), c.holder.LoadBmpById(2701), c.holder.LoadBmpById(2702),
                      c.holder.LoadBmpById(2703));
    button.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, c.px(56), c.px(56)), &c.parent, 7);
    button.UpdateWindow();
    if (look == 1) button.SetState(TRUE);
    if (look == 2) {
      button.SetFocus();
      button.SetState(TRUE);
    }
    if (look == 3) {
      button.EnableWindow(FALSE);
      button.UpdateWindow();
    }
    sheet.PutPixels(button, c.px(56), c.px(56));
    c.parent.SetFocus();
    button.DestroyWindow();
  }
  c.parent.ShowWindow(SW_HIDE);
}

void RunTimers() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Caught mid-way on a clock of our own: the month caption rolling to the next month, and the
// progress bar running and shimmering.
void DrawAnimated(const SheetContext& c, Sheet& sheet) {
  VirtualClock clock;
  {
    CMonthLabel month;
    month.SetDesignSize(300, 56);
    month.SetFont(&c.font);
    month.currentMonth = CTime(2026, 12, 12, 12, 0, 0);
    month.Create(u"", WS_CHILD, CRect(0, 0, c.px(300), c.px(56)), &c.parent, 8);
    month.ScrollMonth(+1);
    for (int tick = 0; tick < 6; ++tick) {
      clock.Advance(CMonthLabel::kRollPeriodMs);
      RunTimers();
    }
    sheet.Put(month, c.px(300), c.px(56));
    month.DestroyWindow();
  }
  {
    CEffectProgress progress;
    progress.SetDesignSize(720, 78);
    progress.SetStateBitmap(0, SheetBitmap(c.holder.LoadBmpById(2152)));
    progress.SetStateBitmap(1, SheetBitmap(c.holder.LoadBmpById(2262)));
    progress.CreateEx(0, u"SheetParent", u"", WS_CHILD, CRect(0, 0, c.px(720), c.px(78)), &c.parent, 5);
    progress.SetPos(70);
    progress.StartAnimation();
    for (int tick = 0; tick < 4; ++tick) {
      clock.Advance(100);
      RunTimers();
    }
    sheet.Put(progress, c.px(720), c.px(78));
    progress.StopAnimation();
    progress.DestroyWindow();
  }
}

// Colour bars, the test picture the layered button is shown over.
LRESULT BarsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wParam, lParam);
  static constexpr COLORREF kBars[] = {0xC0C0C0, 0x00C0C0, 0xC0C000, 0x00C000, 0xC000C0, 0x0000C0, 0xC00000, 0x101010};
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  const int n = static_cast<int>(std::size(kBars));
  for (int i = 0; i < n; ++i) {
    RECT bar{client.right * i / n, 0, client.right * (i + 1) / n, client.bottom};
    HBRUSH brush = CreateSolidBrush(kBars[i]);
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

// A button shown as a colour-keyed layered popup over a test picture, as the screen composes it.
void DrawLayered(const SheetContext& c, Sheet& sheet, const UiCtrlInfo& info) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BarsProc;
  wc.lpszClassName = u"SheetTestPicture";
  RegisterClassExW(&wc);
  const RECT area{0, 0, c.px(info.width) + 80, c.px(info.height) + 40};
  HWND picture = CreateWindowExW(0, u"SheetTestPicture", u"", WS_POPUP | WS_VISIBLE, area.left, area.top,
                                 area.right, area.bottom, nullptr, nullptr, nullptr, nullptr);
  CEffectButton button;
  button.SetDesignSize(info.width, info.height);
  button.colorTextByState = TRUE;
  button.textFormat |= DT_CENTER;
  button.SetFont(&c.font);
  constexpr int kEntryOf[4] = {0, 3, 1, 2};
  for (int i = 0; i < 4; ++i) button.SetStateBitmap(kEntryOf[i], SheetBitmap(c.holder.LoadBmpById(info.stateImage[i])));
  // Owned by the sheet's window, which answers the colour request as a page does.
  button.Create(info.caption.GetString(), WS_POPUP | WS_VISIBLE, CRect(40, 20, 40 + c.px(info.width), 20 + c.px(info.height)),
                &c.parent, 0);
  ::SetWindowLongPtrW(button.m_hWnd, GWL_EXSTYLE, button.GetExStyle() | WS_EX_LAYERED);
  // Shown, the popup took the focus; the normal look, rendered after every paint is done.
  button.SetState(CEffectButton::kNormal);
  PaintPending();
  button.RenderLayered();
  sheet.PutScreen(area);
  button.DestroyWindow();
  DestroyWindow(picture);
}

}  // namespace

std::unique_ptr<Sheet> DrawBasicSheet(const SheetContext& c) {
  CUiCtrlList list;
  c.holder.LoadPageLayout(33, &list, false);
  UiCtrlInfo button{};
  list.GetButtonInfo(0, button);
  auto sheet = std::make_unique<Sheet>(c.px(2200), c.px(780));

  constexpr int kEntryOf[4] = {0, 3, 1, 2};  // skin order enabled, disabled, pushed, focused
  for (int look = 0; look < 5; ++look) {
    CEffectButton b;
    b.SetDesignSize(button.width, button.height);
    b.colorTextByState = TRUE;
    b.textFormat |= DT_CENTER;
    b.SetFont(&c.font);
    for (int i = 0; i < 4; ++i) b.SetStateBitmap(kEntryOf[i], SheetBitmap(c.holder.LoadBmpById(button.stateImage[i])));
    b.Create(button.caption.GetString(), WS_CHILD, CRect(0, 0, c.px(button.width), c.px(button.height)), &c.parent, 1);
    if (look == 4) {
      c.parent.m_nFlags |= WF_CONTINUEMODAL;  // dimmed under a modal loop
      b.SetState(0);
    } else {
      b.SetState(look);
    }
    sheet->Put(b, c.px(button.width), c.px(button.height));
    c.parent.m_nFlags &= ~WF_CONTINUEMODAL;
    b.DestroyWindow();
  }
  sheet->NewRow();
  // Check boxes: checked and unchecked in normal, pushed, focused and disabled looks.
  constexpr int kBoxImages[8] = {2221, 2225, 2223, 2227, 2224, 2228, 2222, 2226};
  CString caption;
  c.holder.LoadStrById(101, caption);
  for (int checked = 1; checked >= 0; --checked) {
    for (int look = 0; look < 4; ++look) {
      CCheckBox box(FALSE, TRUE);
      box.SetDesignSize(300, 56);
      box.SetFont(&c.font);
      for (int i = 0; i < 8; ++i) box.SetStateBitmap(4 + i, SheetBitmap(c.holder.LoadBmpById(kBoxImages[i])));
      box.Create(caption.GetString(), WS_CHILD, CRect(0, 0, c.px(300), c.px(56)), &c.parent, 2);
      box.SendMessage(BM_SETCHECK, static_cast<WPARAM>(checked));
      box.SetState(look);
      sheet->Put(box, c.px(300), c.px(56));
      box.DestroyWindow();
    }
  }
  sheet->NewRow();
  for (BOOL enabled : {TRUE, FALSE}) {
    CLabel label;
    label.SetDesignSize(300, 50);
    label.SetFont(&c.font);
    label.Create(caption.GetString(), WS_CHILD, CRect(0, 0, c.px(300), c.px(50)), &c.parent, 3);
    label.EnableWindow(enabled);
    sheet->Put(label, c.px(300), c.px(50));
    label.DestroyWindow();
  }
  {
    CFileListLabel files;
    files.SetDesignSize(500, 120);
    files.SetFont(&c.font);
    files.SetStyleFlags(CFileListLabel::kLongText);
    files.SetWrapMode(CFileListLabel::kSplitPaths);
    files.Create(u"", WS_CHILD, CRect(0, 0, c.px(500), c.px(120)), &c.parent, 4);
    files.AddLine(u"/media/recordings/Evening news/2026-12-12 Evening news.ts", FALSE);
    files.AddLine(u"damaged.ts", TRUE);
    sheet->Put(files, c.px(500), c.px(120));
    files.DestroyWindow();
  }
  {
    CEffectProgress progress;
    progress.SetDesignSize(720, 78);
    progress.SetStateBitmap(0, SheetBitmap(c.holder.LoadBmpById(2152)));
    progress.SetStateBitmap(1, SheetBitmap(c.holder.LoadBmpById(2262)));
    progress.CreateEx(0, u"SheetParent", u"", WS_CHILD, CRect(0, 0, c.px(720), c.px(78)), &c.parent, 5);
    progress.SetPos(50);
    sheet->Put(progress, c.px(720), c.px(78));
    progress.DestroyWindow();
  }
  sheet->NewRow();
  DrawEditFields(c, *sheet);
  sheet->NewRow();
  DrawBarButtons(c, *sheet);
  DrawAnimated(c, *sheet);
  DrawLayered(c, *sheet, button);
  return sheet;
}
