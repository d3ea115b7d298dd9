// ctlsheet: PNG sheets of the skinned controls in their states, at three scales and in both
// languages, drawn headless with the staged skin, for a person to look at.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "tools/tool_args.h"

namespace {

const char kHelp[] =
    "ctlsheet OUT_DIR: PNG sheets of the skinned controls in their states (pushed, focused,\n"
    "disabled, checked, marked lines, progress mid-way, dimmed under a modal loop) at scales\n"
    "0.75, 1.0 and 1.5 in both languages, drawn with the staged skin.\n"
    "Options:\n"
    "  --app DIR   the application folder (default $CORVEXA_APP_DIR, else beside the program)\n";

constexpr COLORREF kPage = 0x00402010;

class SheetParent : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

CBitmap* Wrap(HBITMAP bitmap) {
  if (bitmap == nullptr) return nullptr;
  auto* b = new CBitmap;
  b->Attach(bitmap);
  return b;
}

struct Sheet {
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
  int x = 10, y = 10, rowHeight = 0, width;
  Sheet(int w, int h) : width(w) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, kPage);
  }
  ~Sheet() { dc.SelectObject(old); }
  // Prints a created control into the next cell, over the page as a page captures it.
  void Put(CCommonControl& control, int w, int h) {
    if (x + w > width - 10) NewRow();
    {
      CDC page;
      CBitmap pageBitmap;
      page.CreateCompatibleDC(nullptr);
      const SIZE design = control.GetDesignSize();
      pageBitmap.CreateBitmap(design.cx, design.cy, 1, 32, nullptr);
      CBitmap* oldPage = page.SelectObject(&pageBitmap);
      page.FillSolidRect(0, 0, design.cx, design.cy, kPage);
      const POINT at{0, 0};
      control.CaptureBackground(&page, &at);
      page.SelectObject(oldPage);
    }
    CDC cell;
    CBitmap cellBitmap;
    cell.CreateCompatibleDC(nullptr);
    cellBitmap.CreateBitmap(w, h, 1, 32, nullptr);
    CBitmap* oldCell = cell.SelectObject(&cellBitmap);
    cell.FillSolidRect(0, 0, w, h, kPage);
    control.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(cell.GetSafeHdc()), 0);
    dc.BitBlt(x, y, w, h, &cell, 0, 0, SRCCOPY);
    cell.SelectObject(oldCell);
    x += w + 8;
    rowHeight = std::max(rowHeight, h);
  }
  void NewRow() {
    x = 10;
    y += rowHeight + 10;
    rowHeight = 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  std::string out, app;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--app" && i + 1 < argc) {
      app = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      RefuseArguments("unknown argument \"" + arg + "\"");
    }
  }
  if (out.empty()) RefuseArguments("say the folder to write the sheets to");
  if (app.empty()) app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
  const std::u16string folder = Utf8ToUtf16(app + "/Res/tenfoot");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SheetParent";
  RegisterClassExW(&wc);
  SheetParent parent;
  parent.CreateEx(0, u"SheetParent", u"", WS_POPUP, CRect(0, 0, 1920, 1080), nullptr, 0);

  int written = 0;
  for (int language : {1033, 1031}) {
    CResHolder holder(CString(folder), CString(u"Resource.xml"), language, 0);
    if (!holder.Init()) {
      std::fprintf(stderr, "ctlsheet: the skin in %s/Res/tenfoot does not load\n", app.c_str());
      return 1;
    }
    CUiCtrlList list;
    holder.LoadPageLayout(33, &list, false);
    UiCtrlInfo button{};
    list.GetButtonInfo(0, button);
    LOGFONT logFont;
    list.GetCtrlFont(logFont);
    for (float scale : {0.75f, 1.0f, 1.5f}) {
      auto px = [scale](int design) { return static_cast<int>(static_cast<float>(design) * scale); };
      Sheet sheet(px(2200), px(700));
      LOGFONT scaled = logFont;
      CFont font;
      font.CreateFontIndirect(&scaled);

      constexpr int kEntryOf[4] = {0, 3, 1, 2};  // skin order enabled, disabled, pushed, focused
      for (int look = 0; look < 5; ++look) {
        CEffectButton b;
        b.SetDesignSize(button.width, button.height);
        b.colorTextByState = TRUE;
        b.textFormat |= DT_CENTER;
        b.SetFont(&font);
        for (int i = 0; i < 4; ++i) b.SetStateBitmap(kEntryOf[i], Wrap(holder.LoadBmpById(button.stateImage[i])));
        b.Create(button.caption.GetString(), WS_CHILD, CRect(0, 0, px(button.width), px(button.height)), &parent, 1);
        if (look == 4) {
          parent.m_nFlags |= WF_CONTINUEMODAL;  // dimmed under a modal loop
          b.SetState(0);
        } else {
          b.SetState(look);
        }
        sheet.Put(b, px(button.width), px(button.height));
        parent.m_nFlags &= ~WF_CONTINUEMODAL;
        b.DestroyWindow();
      }
      sheet.NewRow();
      // Check boxes: checked and unchecked in normal, pushed, focused and disabled looks.
      constexpr int kBoxImages[8] = {2221, 2224, 2223, 2222, 2227, 2226, 2225, 2228};
      CString caption;
      holder.LoadStrById(101, caption);
      for (int checked = 1; checked >= 0; --checked) {
        for (int look = 0; look < 4; ++look) {
          CCheckBox box(FALSE, TRUE);
          box.SetDesignSize(300, 56);
          box.SetFont(&font);
          for (int i = 0; i < 8; ++i) box.SetStateBitmap(4 + i, Wrap(holder.LoadBmpById(kBoxImages[i])));
          box.Create(caption.GetString(), WS_CHILD, CRect(0, 0, px(300), px(56)), &parent, 2);
          box.SendMessage(BM_SETCHECK, static_cast<WPARAM>(checked));
          box.SetState(look == 0 ? 0 : (look == 1 ? 1 : (look == 2 ? 2 : 3)));
          sheet.Put(box, px(300), px(56));
          box.DestroyWindow();
        }
      }
      sheet.NewRow();
      for (BOOL enabled : {TRUE, FALSE}) {
        CLabel label;
        label.SetDesignSize(300, 50);
        label.SetFont(&font);
        label.Create(caption.GetString(), WS_CHILD, CRect(0, 0, px(300), px(50)), &parent, 3);
        label.EnableWindow(enabled);
        sheet.Put(label, px(300), px(50));
        label.DestroyWindow();
      }
      {
        CFileListLabel files;
        files.SetDesignSize(500, 120);
        files.SetFont(&font);
        files.SetStyleFlags(CFileListLabel::kLongText);
        files.SetWrapMode(CFileListLabel::kSplitPaths);
        files.Create(u"", WS_CHILD, CRect(0, 0, px(500), px(120)), &parent, 4);
        files.AddLine(u"/media/recordings/Evening news/2026-12-12 Evening news.ts", FALSE);
        files.AddLine(u"damaged.ts", TRUE);
        sheet.Put(files, px(500), px(120));
        files.DestroyWindow();
      }
      {
        CEffectProgress progress;
        progress.SetDesignSize(720, 78);
        progress.SetStateBitmap(0, Wrap(holder.LoadBmpById(2152)));
        progress.SetStateBitmap(1, Wrap(holder.LoadBmpById(2262)));
        progress.CreateEx(0, u"SheetParent", u"", WS_CHILD, CRect(0, 0, px(720), px(78)), &parent, 5);
        progress.SetPos(50);
        sheet.Put(progress, px(720), px(78));
        progress.DestroyWindow();
      }
      char name[64];
      std::snprintf(name, sizeof name, "/controls_%04x_%d.png", language, static_cast<int>(scale * 100));
      if (!GdiSavePng(static_cast<HBITMAP>(sheet.bitmap.m_hObject), out + name, false)) {
        std::fprintf(stderr, "ctlsheet: cannot write %s%s\n", out.c_str(), name);
        return 1;
      }
      ++written;
    }
  }
  parent.DestroyWindow();
  std::printf("ctlsheet: %d sheets in %s\n", written, out.c_str());
  return 0;
}
