// The screen check: the pages a person meets first (main menu, live TV, the guide, settings) and a message box, rendered headless on the screens people have, from 1024 x 576 to
// 4K and from 4:3 to 21:9. The main window takes the rectangle and design aspect the program gives
// it on that screen; the pages scale themselves to it as they do in the program. A visible control
// outside the main window, or a main window outside the screen, fails the check.
// With CORVEXA_SCREEN_CHECK_OUT set, each render is written there as a PNG a person can look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/screen.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/media_pages.h"
#include "player/pages/scan/register_scan_pages.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/pages/tv/guide/register_tv_guide_pages.h"
#include "player/pages/tv/watch/register_tv_watch_pages.h"
#include "player/shell/frame_geometry.h"
#include "player/ui/controls/bars/style_info.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

namespace screen_check_test {

namespace {

const PageFactory& Pages() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterMediaPages(f);
    RegisterSettingsGeneralPages(f);
    RegisterSettingsAvPages(f);
    RegisterScanPages(f);
    RegisterTvWatchPages(f);
    RegisterTvGuidePages(f);
    return f;
  }();
  return factory;
}

struct Screen {
  int cx, cy;
};
constexpr Screen kScreens[] = {{1280, 720}, {1920, 1080}, {3840, 2160}, {1024, 576},
                               {1024, 768}, {1280, 1024}, {1680, 1050}, {2560, 1080}};
// Main menu, TV menu, live TV, the guide, the settings menu, general settings, video settings.
// (Teletext needs a device that decodes it: the player's own screenshots look at it.)
constexpr int kPages[] = {1, 2, 3, 10, 32, 33, 56};

std::string Name(const Screen& s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); }

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// Every visible child of `parent` that is not whole inside `bounds` (screen coordinates), as
// "id (rect)".
std::vector<std::string> ControlsOutside(HWND parent, const RECT& bounds) {
  std::vector<std::string> outside;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (!Inside(r, bounds)) outside.push_back(std::to_string(::GetDlgCtrlID(child)) + " " + Text(r));
  }
  return outside;
}

void Settle() {
  MSG msg;
  for (int round = 0; round < 4; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    PaintPending();
  }
}

void SaveForAPerson(const std::string& name) {
  const char* out = std::getenv("CORVEXA_SCREEN_CHECK_OUT");
  if (out == nullptr || *out == 0) return;
  SaveScreenPng(std::string(out) + "/" + name + ".png");
}

class ScreenCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CORVEXA_APP_DIR", SKIN_APP_FOLDER, 1);
    HKEY machine = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &machine, nullptr) == 0) {
      RegCloseKey(machine);
    }
  }
  void TearDown() override { unsetenv("CORVEXA_SCREEN"); }

  // The main window as the program opens it on this screen: its first rectangle, the design
  // aspect of the screen's shape and the skin of that aspect.
  void Open(const Screen& s, int language) {
    setenv("CORVEXA_SCREEN", Name(s).c_str(), 1);
    window_ = InitialFrameRect(s.cx, s.cy, nullptr);
    // The function bar's style asks for a width of its own, as at the program's start.
    std::unique_ptr<CStyleInfo> tool(ReadXML(u"" SKIN_APP_FOLDER "/Res/tenfoot/Tool.xml"));
    ASSERT_NE(tool, nullptr);
    RECT moved{};
    if (ToolBarMinimumRect(tool->minWidth, window_.right - window_.left, s.cx, s.cy, &moved)) window_ = moved;
    const int aspect = DesignSizeByAspect(ScreenAspect(s.cx, s.cy)).aspectIndex;
    holder_ = std::make_unique<CResHolder>(CString(SKIN_APP_FOLDER "/Res/tenfoot"), CString(u"Resource.xml"),
                                           language, aspect);
    ASSERT_TRUE(holder_->Init());
    frame_ = std::make_unique<CTestFrame>(holder_.get(), window_.right - window_.left, window_.bottom - window_.top);
    frame_->language = language;
    frame_->aspectIndex = aspect;
    frame_->Host().MoveWindow(window_.left, window_.top, window_.right - window_.left, window_.bottom - window_.top,
                              TRUE);
    linker_ = std::make_unique<CPageLinker>(frame_.get(), &Pages());
    frame_->SetLinker(linker_.get());
  }
  void Close() {
    if (frame_ != nullptr) frame_->SetLinker(nullptr);
    linker_.reset();
    frame_.reset();
    holder_.reset();
    Settle();
  }
  RECT Client() {
    RECT client{};
    frame_->Host().GetClientRect(&client);
    POINT origin{0, 0};
    frame_->Host().ClientToScreen(&origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
  }

  RECT window_{};
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<CTestFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

TEST_F(ScreenCheck, EveryControlOfThePagesLiesInsideTheWindowOnEveryScreen) {
  for (int language : {1033, 1031}) {
    for (const Screen& s : kScreens) {
      Open(s, language);
      const RECT screen{0, 0, s.cx, s.cy};
      EXPECT_TRUE(Inside(window_, screen)) << Name(s) << ": the main window " << Text(window_);
      ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
      for (int page : kPages) {
        const std::string name = Name(s) + " page " + std::to_string(page) + " language " + std::to_string(language);
        if (page != 1 && !linker_->ActivatePage(page, nullptr)) {
          ADD_FAILURE() << name << ": not activated";
          continue;
        }
        frame_->Host().Invalidate(TRUE);
        Settle();
        const CVylPage* active = linker_->GetActivePage();
        ASSERT_NE(active, nullptr) << name;
        // The page fills the client area: its scale maps the design width onto the client's.
        const RECT client = Client();
        EXPECT_EQ(static_cast<int>(1280.0f * active->GetScaleX() + 0.5f), client.right - client.left) << name;
        for (const std::string& control : ControlsOutside(frame_->Host().m_hWnd, client))
          ADD_FAILURE() << name << ": control " << control << " outside the window " << Text(client);
        if (page == 1) {
          // The main menu's dark lower band reaches the window's last row, not a line of the
          // lighter gradient above it.
          const COLORREF last = ScreenPixel(client.left + 5, client.bottom - 1);
          EXPECT_TRUE(GetRValue(last) <= 15 && GetGValue(last) <= 36 && GetBValue(last) <= 63)
              << name << ": the last row is RGB(" << int{GetRValue(last)} << ", " << int{GetGValue(last)} << ", "
              << int{GetBValue(last)} << ")";
        }
        if (language == 1033) SaveForAPerson(Name(s) + "-page" + std::to_string(page));
        if (page != 1) linker_->ActivatePreviousPage();
      }
      Close();
    }
  }
}

// The first-run question (Yes and No) as the main window shows it: a quarter of the window in
// from each side, its design space of 640 x 512 scaled to that.
TEST_F(ScreenCheck, TheMessageBoxAndItsButtonsLieInsideTheWindowOnEveryScreen) {
  for (const Screen& s : kScreens) {
    Open(s, 1033);
    ASSERT_TRUE(linker_->ActivatePage(1, nullptr)) << Name(s);
    RECT frame{};
    frame_->Host().GetWindowRect(&frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const RECT rect{frame.left + width / 4, frame.top + height / 4, frame.right - width / 4, frame.bottom - height / 4};
    CMessageBox box(holder_.get());
    box.SetDesignSize(640, 512);
    auto* font = new CFont;
    font->CreatePointFont(200, u"Segoe UI");
    box.SetFont(font);
    box.ownsFont = TRUE;
    box.captionRect = RECT{40, 9, 630, 64};
    box.buttonTop = 435;
    box.captionColor = 0xFFFFFF;
    box.textColor = 0xFFFFFF;
    ASSERT_TRUE(box.Create(u"Search for channels now?", u"Corvexa TV", WS_POPUP | WS_VISIBLE, MB_YESNO, rect,
                           &frame_->Host(), 3024, nullptr, FALSE))
        << Name(s);
    Settle();
    RECT shown{};
    box.GetWindowRect(&shown);
    const RECT client = Client();
    EXPECT_TRUE(Inside(shown, client)) << Name(s) << ": the box " << Text(shown);
    // Yes and No are windows of their own on the box, scaled with it.
    for (UINT button : {IDYES, IDNO}) {
      HWND control = ::GetDlgItem(box.m_hWnd, static_cast<int>(button));
      ASSERT_NE(control, nullptr) << Name(s) << " button " << button;
      EXPECT_TRUE(::IsWindowVisible(control)) << Name(s) << " button " << button;
      RECT r{};
      ::GetWindowRect(control, &r);
      EXPECT_GT(r.right - r.left, 0) << Name(s) << " button " << button;
      EXPECT_TRUE(Inside(r, shown)) << Name(s) << " button " << button << " " << Text(r) << " outside the box "
                                    << Text(shown);
    }
    for (const std::string& control : ControlsOutside(box.m_hWnd, shown))
      ADD_FAILURE() << Name(s) << ": box control " << control << " outside the box " << Text(shown);
    SaveForAPerson(Name(s) + "-messagebox");
    box.DestroyWindow();
    Close();
  }
}

}  // namespace

}  // namespace screen_check_test
