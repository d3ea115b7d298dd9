// boxshow [--app DIR] [OUT.png]: the skinned message box as the main window shows it, over the
// middle half of a window that fills the screen. With OUT.png (or headless) the composed screen
// is written there; otherwise the box is shown on screen until one of its buttons is pressed.
#include <cstdio>
#include <string>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/res_holder.h"
#include "tools/tool_args.h"
#ifdef CORVEXA_HAVE_PRESENTER
#include "platform/present/present.h"
#endif

namespace {

// Puts one message box on a plain frame window and reports how it was answered. main loads the
// skin, decides between a picture and an interactive run, then creates the frame and the box on
// top of it. The box's answer comes back to the frame as a control notification, which stores it
// and ends the message loop. A picture run has no message loop: waiting paints are carried out and
// the screen is saved.
const char kHelp[] =
    "boxshow [--app DIR] [OUT.png]: a skinned message box (question icon, Yes/No/Cancel, a check\n"
    "box) over the middle half of a window filling the screen, as the main window shows it. With\n"
    "OUT.png, or headless (CORVEXA_HEADLESS=1), the composed screen is written to the PNG;\n"
    "otherwise the box is shown until a button is pressed, and the button's result is printed.\n"
    "  --app DIR   the application folder (default $CORVEXA_APP_DIR, else beside the program)\n";

// Stands for the main window: ends the loop on the box's answer.
class Frame : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The low word is the control id; 3024 must match the id given to box.Create in main, or the
    // loop would not end on an answer.
    if (message == WM_CONTROL_NOTIFY && LOWORD(wParam) == 3024) {
      result = static_cast<int>(lParam);
      PostQuitMessage(0);
      return 0;
    }
    // Claims the background as erased, because WM_PAINT fills the whole client area anyway.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      RECT client;
      GetClientRect(&client);
      // COLORREF is 0x00BBGGRR, so this is red 0x10, green 0x20, blue 0x40: a dark blue.
      HBRUSH page = CreateSolidBrush(0x00402010);
      FillRect(dc, &client, page);
      DeleteObject(page);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int result = 0;
};

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  std::string out, app;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A trailing --app without a folder fails this test and the next, so it is refused, as is a
    // second output name.
    if (arg == "--app" && i + 1 < argc) {
      app = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
      out = arg;
    } else {
      RefuseArguments("unknown argument \"" + arg + "\"");
    }
  }
  if (app.empty()) app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
  CResHolder holder(CString(Utf8ToUtf16(app + "/Res/tenfoot").c_str()), CString(u"Resource.xml"), 1033, 0);
  if (!holder.Init()) {
    std::fprintf(stderr, "boxshow: the skin in %s/Res/tenfoot does not load\n", app.c_str());
    return 1;
  }
  // A named output means a picture even where a screen is available.
  const bool picture = !out.empty() || IsHeadless();
  if (picture && out.empty()) out = "boxshow.png";
#ifdef CORVEXA_HAVE_PRESENTER
  if (!picture && !StartPresenter()) {
    std::fprintf(stderr, "boxshow: no screen to show on; give OUT.png or set CORVEXA_HEADLESS=1\n");
    return 2;
  }
#else
  if (!picture) {
    std::fprintf(stderr, "boxshow: built without a presenter; give OUT.png\n");
    return 2;
  }
#endif
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"BoxShowFrame";
  RegisterClassExW(&wc);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  Frame frame;
  frame.CreateEx(0, u"BoxShowFrame", u"Corvexa TV", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);

  // The main window's message box settings.
  CMessageBox box(&holder);
  box.SetDesignSize(640, 512);
  auto* font = new CFont;
  font->CreatePointFont(200, u"Segoe UI");
  box.SetFont(font);
  box.ownsFont = TRUE;
  box.captionRect = RECT{40, 9, 630, 64};
  box.buttonTop = 435;
  box.captionColor = 0xFFFFFF;
  box.textColor = 0xFFFFFF;
  box.buttonTextColors = {0x000000, 0x282828, 0xF36200, 0x8A8A8A};
  INT check = 0;
  // Subtracting the quarter keeps both margins equal at odd sizes: a width of 1366 gives 341 to
  // 1025.
  const RECT middle{width / 4, height / 4, width - width / 4, height - height / 4};
  // 0x23 is the Yes/No/Cancel buttons (3) with the question icon (0x20).
  if (!box.Create(u"The recording on this channel ends in five minutes. Do you want to keep watching?",
                  u"Corvexa TV", WS_POPUP | WS_VISIBLE, 0x23, middle, &frame, 3024, &check, FALSE)) {
    std::fprintf(stderr, "boxshow: the box could not be made\n");
    return 3;
  }
  int status = 0;
  if (picture) {
    // No loop has dispatched the paint messages yet, so they must run before the screen is saved.
    PaintPending();
    if (!SaveScreenPng(out)) {
      std::fprintf(stderr, "boxshow: cannot write %s\n", out.c_str());
      status = 1;
    }
  } else {
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::printf("boxshow: answered %d\n", frame.result);
  }
  // The box goes first, since destroying its owner would take the box's window along.
  box.DestroyWindow();
  frame.DestroyWindow();
#ifdef CORVEXA_HAVE_PRESENTER
  StopPresenter();
#endif
  return status;
}

// Fontconfig keeps its caches for the life of the process; that is not our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
