// The push button driven by SendInput scripts and real window messages, and drawn with the
// shipped skin's faces.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/controls/tests/input_pump.h"

namespace effect_button_test {

namespace {

// Puts a CEffectButton on a plain parent window, feeds it mouse, key and focus input, and compares
// the state it shows with the messages that reached the parent. The fixture builds both windows
// for each test. Input is followed by a read of GetShownState and of the counters in Parent. Two
// further tests watch the "ButtonEx" window class come and go with the buttons that use it, and
// the last paints skin faces into PNG sheets. The parent class must be registered before a window
// names it, and a static flag limits that to once per process.
void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ButtonParent";
  RegisterClassExW(&wc);
}

// Records what reaches the parent, then passes each message on to CWnd. The totals run for the
// whole test, so a test that needs a fresh list clears it itself.
class Parent : public CWnd {
 public:
  int clicks = 0, presses = 0;
  std::vector<UINT> notices;
  std::vector<std::pair<UINT, WPARAM>> keys;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) ++clicks;
    if (message == WM_LBUTTONDOWN) ++presses;
    // The NMHDR belongs to the sender and is read only during the message, so just its code is
    // kept.
    if (message == WM_BUTTON_FOCUS_NOTICE) notices.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    if (message == WM_KEYDOWN || message == WM_KEYUP) keys.emplace_back(message, wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// COLORREF keeps red in the low byte while a 32-bit pixel keeps blue there, so the two are
// swapped: 0x000010 becomes 0x00100000. The top byte stays zero.
CBitmap* Solid(COLORREF colour) {
  auto* bitmap = new CBitmap;
  const DWORD pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  bitmap->CreateBitmap(1, 1, 1, 32, &pixel);
  return bitmap;
}

class EffectButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    // A borderless popup at the origin makes client and screen coordinates equal, so the button's
    // rectangle, 100..300 by 100..160, can be used directly as mouse positions.
    ASSERT_TRUE(parent_.CreateEx(0, u"ButtonParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
    button_ = std::make_unique<CEffectButton>();
    button_->SetDesignSize(100, 30);
    for (int i = 0; i < 4; ++i) button_->SetStateBitmap(i, Solid(0x000010 * (i + 1)));
    ASSERT_TRUE(button_->Create(u"OK", WS_CHILD | WS_VISIBLE, CRect(100, 100, 300, 160), &parent_, 41));
    Pump();
  }
  void TearDown() override {
    // The button's window goes while its parent still exists, and the object goes after its
    // window.
    if (button_->m_hWnd != nullptr) button_->DestroyWindow();
    button_.reset();
    parent_.DestroyWindow();
    Pump();
  }

  Parent parent_;
  std::unique_ptr<CEffectButton> button_;
};

TEST_F(EffectButtonTest, PressLeaveReenterRelease) {
  MoveTo(150, 120);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kPushed);
  EXPECT_EQ(parent_.presses, 1);
  EXPECT_EQ(CWnd::GetFocus(), button_.get());
  // Outside the button with the mouse still held: the pushed look drops, but the focus gained by
  // the press remains.
  MoveTo(50, 50);
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kFocused);
  MoveTo(290, 150);
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kPushed);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kFocused);
  EXPECT_EQ(parent_.clicks, 1);

  MoveTo(150, 120);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  // x = 350 is beyond the right edge at 300. The click total must stay at 1 from the first half,
  // and the mouse capture must be given up even though the release happened elsewhere.
  MoveTo(350, 120);
  Mouse(MOUSEEVENTF_LEFTUP);  // released outside: no click
  EXPECT_EQ(parent_.clicks, 1);
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kFocused);
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(EffectButtonTest, EnterAndSpaceClickOnceOtherKeysGoToTheParent) {
  button_->SetFocus();
  Pump();
  struct Case {
    WORD key;
    int clicks;
  };
  // The second number is the running total of clicks, not the clicks of that key: Enter makes it
  // 1, Space 2, and the arrows leave it at 2.
  static constexpr Case kCases[] = {{VK_RETURN, 1}, {VK_SPACE, 2}, {VK_LEFT, 2}, {VK_DOWN, 2}};
  for (const Case& c : kCases) {
    parent_.keys.clear();
    SendKeyStroke(c.key);
    Pump();
    EXPECT_EQ(parent_.clicks, c.clicks) << c.key;
    const bool forwarded = c.key != VK_RETURN && c.key != VK_SPACE;
    // A forwarded stroke counts twice, once for WM_KEYDOWN and once for WM_KEYUP.
    EXPECT_EQ(parent_.keys.size(), forwarded ? 2u : 0u) << c.key;
    EXPECT_EQ(button_->GetShownState(), CEffectButton::kFocused);
  }
}

TEST_F(EffectButtonTest, FocusNoticesSelectedAndSticky) {
  button_->SetFocus();
  Pump();
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kFocused);
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kNormal);
  ASSERT_EQ(parent_.notices.size(), 2u);
  EXPECT_EQ(parent_.notices[0], NM_SETFOCUS);
  EXPECT_EQ(parent_.notices[1], NM_KILLFOCUS);

  button_->SetSelected(true);
  button_->SetFocus();
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kFocused);  // selected keeps the focused look

  // The button is still selected here, so this also shows that the sticky pushed state wins over
  // the selected look once focus has left.
  const int pushed = 1;
  button_->SetStateIndex(&pushed);
  button_->SetSticky(true);
  button_->SetFocus();
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kPushed);
}

TEST_F(EffectButtonTest, DisabledShowsEntryThree) {
  button_->EnableWindow(FALSE);
  // Read without a Pump, so the state has to change within EnableWindow itself.
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kDisabled);
  button_->EnableWindow(TRUE);
  EXPECT_EQ(button_->GetShownState(), CEffectButton::kNormal);
}

TEST(EffectButtonClass, LastButtonGoneUnregistersAndTheNextRegistersAgain) {
  RegisterParentClass();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, u"ButtonParent", u"", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  // The second round creates a button after the class was unregistered, which works only if
  // registration is repeated. The check needs every other button in the process to be gone.
  for (int round = 0; round < 2; ++round) {
    auto button = std::make_unique<CEffectButton>();
    ASSERT_TRUE(button->Create(u"", WS_CHILD, CRect(0, 0, 10, 10), &parent, 1));
    WNDCLASSEXW info{};
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"ButtonEx", &info));
    button->DestroyWindow();
    button.reset();
    EXPECT_FALSE(GetClassInfoExW(nullptr, u"ButtonEx", &info));
  }
  parent.DestroyWindow();
}

// Buttons made and destroyed on other threads while one lives here: the class stays.
TEST(EffectButtonClass, ClassOutlivesButtonsOfOtherThreads) {
  RegisterParentClass();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, u"ButtonParent", u"", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  CEffectButton kept;
  ASSERT_TRUE(kept.Create(u"", WS_CHILD, CRect(0, 0, 10, 10), &parent, 1));
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        CEffectButton button;
        // Each worker destroys its window itself, because Windows lets only the creating thread do
        // so. Four workers make up to 200 short-lived buttons.
        if (button.Create(u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) button.DestroyWindow();
      }
    });
  }
  for (std::thread& w : workers) w.join();
  // Counted after the joins, when only the kept button can remain.
  EXPECT_EQ(CEffectButton::LiveWindowCount(), 1);
  WNDCLASSEXW info{};
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"ButtonEx", &info));
  kept.DestroyWindow();
  parent.DestroyWindow();
}

// Answers the colour request as a page does: text over the face, not over a box.
class PageLikeParent : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLORBTN) {
      // For this message wParam carries the button's device context, so the mode set here applies
      // to the caption drawn next.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The four looks of a skin button with its caption, at three scales, for a person to look at.
TEST(EffectButtonSheet, SkinButtonInEveryState) {
  RegisterParentClass();
  CResHolder holder(CString(Utf8ToUtf16(std::string(SKIN_APP_FOLDER) + "/Res/tenfoot")), CString(u"Resource.xml"), 1033, 0);
  ASSERT_TRUE(holder.Init());
  UiCtrlInfo info;
  LOGFONT logFont{};
  int found = -1;
  // Takes the first button with a caption and a first state image. Setting found ends the page
  // loop as well, and the font is fetched at once because the list lives for one pass only.
  for (int page = 1; page <= 177 && found < 0; ++page) {
    CUiCtrlList candidate;
    holder.LoadPageLayout(page, &candidate, false);
    for (int i = 0; i < candidate.GetCount(); ++i) {
      UiCtrlInfo record;
      if (candidate.GetType(static_cast<unsigned>(i)) == kUiButton && candidate.GetButtonInfo(static_cast<unsigned>(i), record) &&
          record.caption.GetLength() > 0 && record.stateImage[0] != 0) {
        info = record;
        found = page;
        candidate.GetCtrlFont(logFont);
        break;
      }
    }
  }
  ASSERT_GT(found, 0);
  // Declared outside the loops so that it outlives the buttons that are given it.
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&logFont));

  PageLikeParent parent;
  ASSERT_TRUE(parent.CreateEx(0, u"ButtonParent", u"", WS_POPUP, CRect(0, 0, 1280, 400), nullptr, 0));
  const auto dir = std::filesystem::path(::testing::TempDir());
  for (float scale : {0.75f, 1.0f, 1.5f}) {
    const int w = static_cast<int>(static_cast<float>(info.width) * scale);
    const int h = static_cast<int>(static_cast<float>(info.height) * scale);
    CDC sheet;
    ASSERT_TRUE(sheet.CreateCompatibleDC(nullptr));
    CBitmap sheetBitmap;
    // The last cell ends at 10 + 3 * (w + 5) + w = 4w + 25, which leaves 5 pixels at the right.
    ASSERT_TRUE(sheetBitmap.CreateBitmap(w * 4 + 30, h + 20, 1, 32, nullptr));
    CBitmap* old = sheet.SelectObject(&sheetBitmap);
    sheet.FillSolidRect(0, 0, w * 4 + 30, h + 20, 0x00402010);
    // Skin order: enabled, disabled, pushed, focused to entries 0, 3, 1, 2.
    constexpr int kEntryOf[4] = {0, 3, 1, 2};
    for (int s = 0; s < 4; ++s) {
      CEffectButton button;
      button.SetDesignSize(info.width, info.height);
      button.colorTextByState = TRUE;
      button.textFormat |= DT_CENTER;
      button.SetFont(&font);
      for (int i = 0; i < 4; ++i) {
        HBITMAP face = holder.LoadBmpById(info.stateImage[i]);
        ASSERT_NE(face, nullptr);
        auto* bitmap = new CBitmap;
        bitmap->Attach(face);
        button.SetStateBitmap(kEntryOf[i], bitmap);
      }
      ASSERT_TRUE(button.Create(info.caption.GetString(), WS_CHILD, CRect(0, 0, w, h), &parent, 5));
      button.SetState(s);
      CDC cell;
      ASSERT_TRUE(cell.CreateCompatibleDC(nullptr));
      CBitmap cellBitmap;
      ASSERT_TRUE(cellBitmap.CreateBitmap(w, h, 1, 32, nullptr));
      CBitmap* oldCell = cell.SelectObject(&cellBitmap);
      // The same colour as the sheet, so transparent parts of a face blend into it.
      cell.FillSolidRect(0, 0, w, h, 0x00402010);
      // The windows are never shown, so the button is asked to paint into the cell's context
      // instead.
      button.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(cell.GetSafeHdc()), 0);
      EXPECT_NE(cell.GetPixel(w / 2, h / 2), 0x00FF00FFu) << "the key colour is transparent";
      sheet.BitBlt(10 + s * (w + 5), 10, w, h, &cell, 0, 0, SRCCOPY);
      // A bitmap cannot be deleted while selected into a context, and cellBitmap is destroyed
      // before cell.
      cell.SelectObject(oldCell);
      button.DestroyWindow();
    }
    sheet.SelectObject(old);
    const std::string name = "button_sheet_" + std::to_string(static_cast<int>(scale * 100)) + ".png";
    EXPECT_TRUE(GdiSavePng(static_cast<HBITMAP>(sheetBitmap.m_hObject), (dir / name).string(), false));
  }
  parent.DestroyWindow();
}

}  // namespace

}  // namespace effect_button_test
