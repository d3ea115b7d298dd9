// The message box inside the test host's modal loop, driven by SendInput scripts, with the
// shipped skin's texts and images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/user/screen.h"
#include "platform/user/input.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/boxes/message_box.h"
#include "player/ui/controls/boxes/message_button_info.h"
#include "player/ui/controls/boxes/tests/modal_box_host.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/tests/input_pump.h"

namespace message_box_test {

namespace {

// The bytes of a bitmap, to tell which image a table entry holds.
std::vector<DWORD> Pixels(HBITMAP bitmap) {
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  std::vector<DWORD> pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(std::abs(info.bmHeight)));
  ::GetBitmapBits(bitmap, static_cast<LONG>(pixels.size() * 4), pixels.data());
  return pixels;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CORVEXA_HEADLESS", "1", 1);
    holder_ = std::make_unique<CResHolder>(CString(Utf8ToUtf16(std::string(SKIN_APP_FOLDER) + "/Res/tenfoot")),
                                           CString(u"Resource.xml"), 1033, 0);
    ASSERT_TRUE(holder_->Init());
    host_ = std::make_unique<ModalBoxHost>(holder_.get());
    ASSERT_TRUE(host_->Open());
  }
  void TearDown() override {
    host_->Close();
    Pump();
  }
  CString Text(int id) {
    CString text;
    holder_->LoadStrById(id, text);
    return text;
  }
  // A key stroke to whatever has the focus, handled before the next step.
  static ModalBoxHost::Step Key(WORD key) {
    return [key] { SendKeyStroke(key); };
  }
  // The position of the focused button, -1 for the check box, -2 for anything else.
  int FocusedPosition() const {
    CMessageBox* box = host_->OpenBox();
    const HWND focus = ::GetFocus();
    if (box->CheckBox() != nullptr && box->CheckBox()->m_hWnd == focus) return -1;
    for (int p = 0; p < CMessageBox::kMaxButtons; ++p) {
      if (box->Button(p) != nullptr && box->Button(p)->control->m_hWnd == focus) return p;
    }
    return -2;
  }

  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<ModalBoxHost> host_;
};

struct TypeCase {
  UINT type;
  int buttons;
  int captions[3];
  int results[3];
  int iconId;  // 0: none
  int focused;
};
constexpr TypeCase kTypeCases[] = {
    {0x00, 1, {253}, {1}, 0, 0},
    {0x01, 2, {253, 7071}, {1, 2}, 0, 0},
    {0x02, 3, {256, 254, 257}, {3, 4, 5}, 0, 0},
    {0x03, 3, {160, 161, 7071}, {6, 7, 2}, 0, 0},
    {0x24, 2, {160, 161}, {6, 7}, 2260, 0},
    {0x05, 2, {254, 7071}, {4, 2}, 0, 0},
    {0x16, 3, {7071, 258, 255}, {2, 10, 11}, 2259, 0},
    {0x37, 2, {531, 532}, {12, 13}, 2258, 0},
    {0x48, 2, {531, 201}, {12, 14}, 2258, 0},
    {0x09, 1, {253}, {1}, 0, 0},
    {0x5F, 1, {253}, {1}, 0, 0},
    {0x101, 2, {253, 7071}, {1, 2}, 0, 1},
    {0x203, 3, {160, 161, 7071}, {6, 7, 2}, 0, 2},
    {0x302, 3, {256, 254, 257}, {3, 4, 5}, 0, 1},
    // A default bit naming a position without a button leaves the focus on the first.
    {0x200, 1, {253}, {1}, 0, 0},
};

// At any size, the corners outside the box's rounded edge show what lies under the box: the window
// takes its image's outline scaled as the image is, and what it draws inside is never the black of
// an unpainted buffer nor the colour key.
TEST_F(MessageBoxTest, CornersOutsideTheRoundedEdgeShowWhatLiesUnder) {
  struct Size {
    int cx, cy;
  };
  // 640 x 512 is scale 1; 683 x 384 the box of a 1366 x 768 window, 960 x 540 of 1920 x 1080; the
  // largest that stays on the host.
  constexpr Size kSizes[] = {{640, 512}, {683, 384}, {960, 540}, {1260, 1004}};
  for (const Size& size : kSizes) {
    const std::string at = std::to_string(size.cx) + "x" + std::to_string(size.cy);
    // The host in a colour of its own where the box will stand.
    PaintPending();
    HDC hostDc = ::GetDC(host_->m_hWnd);
    HBRUSH paint = ::CreateSolidBrush(RGB(40, 120, 200));
    const RECT all{0, 0, 1280, 1024};
    ::FillRect(hostDc, &all, paint);
    ::DeleteObject(paint);
    ::ReleaseDC(host_->m_hWnd, hostDc);
    std::vector<uint32_t> screen;
    int screenWidth = 0;
    const auto grab = [&] {
      HBITMAP surface = ComposeScreen();
      DIBSECTION section{};
      ASSERT_EQ(::GetObjectW(surface, sizeof section, &section), static_cast<int>(sizeof section));
      screenWidth = section.dsBm.bmWidth;
      const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
      screen.assign(bits, bits + static_cast<size_t>(screenWidth) * static_cast<size_t>(std::abs(section.dsBm.bmHeight)));
    };
    const auto ScreenPixel = [&](int x, int y) -> COLORREF {
      const uint32_t v = screen[static_cast<size_t>(y) * static_cast<size_t>(screenWidth) + static_cast<size_t>(x)];
      return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    };
    ASSERT_NO_FATAL_FAILURE(grab());
    std::vector<COLORREF> under;
    constexpr int kCorner = 40;
    const auto cornerPoints = [&](auto visit) {
      for (int y = 0; y < kCorner; ++y)
        for (int x = 0; x < kCorner; ++x) {
          visit(x, y);
          visit(size.cx - 1 - x, y);
          visit(x, size.cy - 1 - y);
          visit(size.cx - 1 - x, size.cy - 1 - y);
        }
    };
    cornerPoints([&](int x, int y) { under.push_back(ScreenPixel(10 + x, 10 + y)); });
    CMessageBox box(holder_.get());
    box.SetDesignSize(640, 512);
    auto* font = new CFont;
    font->CreatePointFont(200, u"Segoe UI");
    box.SetFont(font);
    box.ownsFont = TRUE;
    ASSERT_TRUE(box.Create(u"Search for channels now?", u"Corvexa TV", WS_POPUP | WS_VISIBLE, MB_YESNO,
                           RECT{10, 10, 10 + size.cx, 10 + size.cy}, host_.get(), 3024, nullptr, FALSE))
        << at;
    PaintPending();
    ASSERT_NO_FATAL_FAILURE(grab());
    // The host under the corners is not black, so a black corner is the box's unpainted buffer.
    ASSERT_NE(under.front(), 0x000000u) << at;
    EXPECT_EQ(ScreenPixel(10, 10), under.front()) << at << ": the box's top-left pixel shows the host";
    EXPECT_EQ(ScreenPixel(10 + size.cx - 1, 10 + size.cy - 1), under.back()) << at;
    EXPECT_NE(ScreenPixel(10 + size.cx / 2, 10 + size.cy / 2), under.front()) << at << ": the box is shown";
    size_t i = 0;
    int outside = 0, wrong = 0;
    cornerPoints([&](int x, int y) {
      const COLORREF shown = ScreenPixel(10 + x, 10 + y);
      if (shown == under[i++]) ++outside;
      else if (shown == 0x000000 || shown == box.GetColorKey()) ++wrong;
    });
    EXPECT_GT(outside, 0) << at << ": the rounded corners lie outside the outline";
    EXPECT_EQ(wrong, 0) << at << ": corner pixels neither the host's nor the box's image";
    box.DestroyWindow();
    Pump();
  }
}

// The focused button wears the skin's focus ring round its face, the one mark a viewer looks for
// (it was told only by its text colour); the other button does not, and the focused button's
// corners outside the ring show the box, as the other's do, never black.
TEST_F(MessageBoxTest, TheFocusedButtonWearsTheRingWithItsCornersOpen) {
  CMessageBox box(holder_.get());
  box.SetDesignSize(640, 512);
  auto* font = new CFont;
  font->CreatePointFont(200, u"Segoe UI");
  box.SetFont(font);
  box.ownsFont = TRUE;
  ASSERT_TRUE(box.Create(u"Search for channels now?", u"Corvexa TV", WS_POPUP | WS_VISIBLE, MB_OKCANCEL,
                         RECT{10, 10, 650, 522}, host_.get(), 3024, nullptr, FALSE));
  ASSERT_NE(box.Button(0), nullptr);
  ASSERT_NE(box.Button(1), nullptr);
  box.Button(0)->control->SetFocus();
  PaintPending();
  HBITMAP surface = ComposeScreen();
  DIBSECTION section{};
  ASSERT_EQ(::GetObjectW(surface, sizeof section, &section), static_cast<int>(sizeof section));
  const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
  const int width = section.dsBm.bmWidth;
  const auto pixel = [&](int x, int y) { return bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFFu; };
  constexpr uint32_t kRing = 0x3D9BFF;  // the skin's focus ring, as the screen holds it (0xRRGGBB)
  struct Button {
    const char* name;
    RECT rect;
    int ring;
  } buttons[2];
  for (int p = 0; p < 2; ++p) {
    buttons[p].name = p == 0 ? "focused OK" : "Cancel";
    box.Button(p)->control->GetWindowRect(&buttons[p].rect);
    buttons[p].ring = 0;
    const RECT& r = buttons[p].rect;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) buttons[p].ring += pixel(x, y) == kRing;
  }
  const RECT& ok = buttons[0].rect;
  EXPECT_GT(buttons[0].ring, (ok.right - ok.left) * 2) << "the focused button wears no ring";
  EXPECT_EQ(buttons[1].ring, 0) << "the unfocused button wears a ring";
  for (const Button& b : buttons) {
    const RECT& r = b.rect;
    // Beside each corner, in the same row, lies the box itself.
    const struct {
      int x, y, besideX;
    } corners[] = {{r.left, r.top, r.left - 2}, {r.right - 1, r.top, r.right + 1},
                   {r.left, r.bottom - 1, r.left - 2}, {r.right - 1, r.bottom - 1, r.right + 1}};
    for (const auto& c : corners) {
      EXPECT_NE(pixel(c.x, c.y), 0u) << b.name << " corner at " << c.x << "," << c.y;
      EXPECT_EQ(pixel(c.x, c.y), pixel(c.besideX, c.y)) << b.name << " corner at " << c.x << "," << c.y;
    }
  }
  box.DestroyWindow();
  Pump();
}

TEST_F(MessageBoxTest, TypeCodeGivesButtonsResultsIconAndDefault) {
  for (const TypeCase& c : kTypeCases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    int seenButtons = -1, seenFocus = -3;
    bool iconRight = false;
    std::vector<CString> captions;
    std::vector<UINT> results;
    host_->Script({[&] {
                     CMessageBox* box = host_->OpenBox();
                     seenButtons = 0;
                     for (int p = 0; p < CMessageBox::kMaxButtons; ++p) {
                       if (CMessageButtonInfo* b = box->Button(p)) {
                         ++seenButtons;
                         CString caption;
                         b->control->GetWindowText(caption);
                         captions.push_back(caption);
                         results.push_back(b->resultId);
                       }
                     }
                     seenFocus = FocusedPosition();
                     CBitmap* icon = box->GetStateBitmap(CMessageBox::kIcon);
                     if (c.iconId == 0) {
                       iconRight = icon == nullptr;
                     } else if (icon != nullptr) {
                       HBITMAP expected = holder_->LoadAlphaBmpById(c.iconId);
                       iconRight = Pixels(expected) == Pixels(static_cast<HBITMAP>(icon->GetSafeHandle()));
                       ::DeleteObject(expected);
                     }
                   },
                   Key(VK_RETURN)});
    const INT result = host_->ShowMessageBox(u"Is this the message?", u"Caption", c.type, nullptr, FALSE);
    ASSERT_EQ(seenButtons, c.buttons);
    for (int i = 0; i < c.buttons; ++i) {
      EXPECT_EQ(captions[static_cast<size_t>(i)], Text(c.captions[i])) << "button " << i;
      EXPECT_EQ(results[static_cast<size_t>(i)], static_cast<UINT>(c.results[i])) << "button " << i;
    }
    EXPECT_TRUE(iconRight);
    EXPECT_EQ(seenFocus, c.focused);
    // Return on the default button ends the loop with its result.
    EXPECT_EQ(result, c.results[c.focused]);
  }
}

TEST_F(MessageBoxTest, ButtonsSitInTheRowByTheirCount) {
  HBITMAP face = holder_->LoadAlphaBmpById(2254);
  BITMAP info{};
  ::GetObjectW(face, sizeof info, &info);
  ::DeleteObject(face);
  const int w = info.bmWidth, h = std::abs(info.bmHeight);
  struct Row {
    UINT type;
    int lefts[3];
  };
  const Row rows[] = {{0, {(640 - w) / 2}},
                      {1, {(320 - w) / 2, (320 - w) / 2 + 320}},
                      {3, {(213 - w) / 2, (213 - w) / 2 + 213, (213 - w) / 2 + 426}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    std::vector<RECT> rects;
    host_->Script({[&] {
                     for (int p = 0; p < 3; ++p) {
                       if (CMessageButtonInfo* b = host_->OpenBox()->Button(p)) rects.push_back(b->rect);
                     }
                   },
                   Key(VK_RETURN)});
    host_->ShowMessageBox(u"Row", u"Caption", row.type, nullptr, FALSE);
    ASSERT_FALSE(rects.empty());
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i].left, row.lefts[i]);
      EXPECT_EQ(rects[i].top, 435);
      EXPECT_EQ(rects[i].bottom, 435 + h);
    }
  }
  // Without a row top the row sits 20 above the bottom.
  CMessageBox box(holder_.get());
  box.SetDesignSize(640, 512);
  ASSERT_TRUE(box.Create(u"Bottom", u"", WS_POPUP, 0, CRect(0, 0, 640, 512), host_.get(), 1, nullptr, FALSE));
  EXPECT_EQ(box.Button(0)->rect.bottom, 492);
  EXPECT_EQ(box.buttonTop, 492 - h);
  box.DestroyWindow();
}

TEST_F(MessageBoxTest, WrapKeepsAboutFiftyCharactersFewerWithCapitals) {
  struct WrapCase {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  // 10 words of 4 letters: the blank after the 10th lies at 49, within 50.
  const std::u16string ten = u"abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd";
  const WrapCase cases[] = {
      {u"", {u" "}},
      {u"short text", {u"short text "}},
      // The 11th word's blank lies at 54: a new line.
      {ten + u" efgh", {ten, u"efgh "}},
      // Ten capitals take 3 from the budget: the blank at 49 now passes 47.
      {u"ABCD ABCD abcd abcd abcd abcd abcd abcd abcd abcd",
       {u"ABCD ABCD abcd abcd abcd abcd abcd abcd abcd", u"abcd "}},
      // A word longer than the budget stands alone.
      {u"go " + std::u16string(60, u'x') + u" on", {u"go", std::u16string(60, u'x'), u"on "}},
      {std::u16string(60, u'y') + u" end", {std::u16string(60, u'y'), u"end "}},
      // Runs of blanks stay inside a line; a line break is an ordinary character.
      {u"a  b\nc", {u"a  b\nc "}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    EXPECT_EQ(CMessageBox::WrapText(c.text), c.lines);
  }
}

// n lines of 9 words each, each line ending at a blank past 50 for the next.
std::u16string LinesOf(int n) {
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    if (i) text += u' ';
    text += u"line" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  }
  return text;
}

TEST_F(MessageBoxTest, ScrollModeAfterSixLinesWithIconTenWithout) {
  struct ScrollCase {
    UINT type;
    int lines;
    bool scroll;
  };
  constexpr ScrollCase cases[] = {{0x00, 10, false}, {0x00, 11, true}, {0x40, 6, false}, {0x40, 7, true}};
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.lines);
    ASSERT_EQ(CMessageBox::WrapText(LinesOf(c.lines)).size(), static_cast<size_t>(c.lines));
    CMessageBox box(holder_.get());
    box.SetDesignSize(640, 512);
    box.buttonTop = 435;
    ASSERT_TRUE(box.Create(LinesOf(c.lines).c_str(), u"Caption", WS_POPUP, c.type, CRect(0, 0, 640, 512), host_.get(), 1,
                           nullptr, FALSE));
    EXPECT_EQ(box.ScrollMode(), c.scroll);
    EXPECT_EQ(box.VisibleLines(), c.type == 0x40 ? 6 : 10);
    EXPECT_FALSE(box.CanScrollUp());
    EXPECT_EQ(box.CanScrollDown(), c.scroll);
    if (c.scroll) {
      EXPECT_EQ(box.UpArrowRect().top, 65);
      EXPECT_EQ(box.UpArrowRect().right, 630);
      EXPECT_EQ(box.DownArrowRect().bottom, 430);
    }
    box.DestroyWindow();
  }
}

TEST_F(MessageBoxTest, HoldingTheDownArrowScrollsEveryTenthOfASecondWhileOnIt) {
  VirtualClock clock;
  CMessageBox box(holder_.get());
  box.SetDesignSize(640, 512);
  box.buttonTop = 435;
  ASSERT_TRUE(box.Create(LinesOf(14).c_str(), u"Caption", WS_POPUP | WS_VISIBLE, 0, CRect(320, 256, 960, 768),
                         host_.get(), 1, nullptr, FALSE));
  Pump();
  const RECT down = box.DownArrowRect();
  const int x = 320 + (down.left + down.right) / 2, y = 256 + (down.top + down.bottom) / 2;
  MoveTo(x, y);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(box.FirstLine(), 1);
  clock.Advance(100);
  Pump();
  EXPECT_EQ(box.FirstLine(), 2);
  // Off the arrow the timer runs on but nothing scrolls.
  MoveTo(x - 200, y);
  clock.Advance(300);
  Pump();
  EXPECT_EQ(box.FirstLine(), 2);
  MoveTo(x, y);
  for (int i = 0; i < 5; ++i) {
    clock.Advance(100);
    Pump();
  }
  // 14 lines, 10 shown: the last first line is 4.
  EXPECT_EQ(box.FirstLine(), 4);
  EXPECT_FALSE(box.CanScrollDown());
  EXPECT_TRUE(box.CanScrollUp());
  Mouse(MOUSEEVENTF_LEFTUP);
  box.DestroyWindow();
}

TEST_F(MessageBoxTest, DraggingTheThumbPastTheTrackShowsTheEnds) {
  CMessageBox box(holder_.get());
  box.SetDesignSize(640, 512);
  box.buttonTop = 435;
  ASSERT_TRUE(box.Create(LinesOf(25).c_str(), u"Caption", WS_POPUP | WS_VISIBLE, 0, CRect(320, 256, 960, 768),
                         host_.get(), 1, nullptr, FALSE));
  Pump();
  const RECT thumb = box.ThumbRect();
  const int x = 320 + (thumb.left + thumb.right) / 2;
  MoveTo(x, 256 + thumb.top + 2);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MoveTo(x, 256 + 500);
  EXPECT_EQ(box.FirstLine(), 15);
  EXPECT_FALSE(box.CanScrollDown());
  MoveTo(x, 256 + 10);
  EXPECT_EQ(box.FirstLine(), 0);
  EXPECT_FALSE(box.CanScrollUp());
  // Mid-track: the line under the pointer's share of the track.
  const int trackTop = box.UpArrowRect().bottom, trackBottom = box.DownArrowRect().top;
  const int offset = (trackBottom - trackTop) * 2 / 5;
  MoveTo(x, 256 + trackTop + offset);
  const int expected = offset * 25 / (trackBottom - trackTop);
  EXPECT_GT(expected, 5);
  EXPECT_EQ(box.FirstLine(), expected);
  Mouse(MOUSEEVENTF_LEFTUP);
  MoveTo(x, 256 + 500);
  EXPECT_EQ(box.FirstLine(), expected);  // no longer dragging
  box.DestroyWindow();
}

TEST_F(MessageBoxTest, CheckResultIsZeroWhenTickedOneWhenNot) {
  for (bool tick : {true, false}) {
    SCOPED_TRACE(tick);
    INT check = 7;
    std::deque<ModalBoxHost::Step> steps{Key(VK_UP)};
    if (tick) steps.push_back(Key(VK_SPACE));
    steps.push_back([&] { EXPECT_EQ(FocusedPosition(), -1); });
    steps.push_back(Key(VK_DOWN));
    steps.push_back([&] { EXPECT_EQ(FocusedPosition(), 0); });
    steps.push_back(Key(VK_RETURN));
    host_->Script(std::move(steps));
    EXPECT_EQ(host_->ShowMessageBox(u"Tick?", u"Caption", 1, &check, FALSE), 1);
    EXPECT_EQ(check, tick ? 0 : 1);
  }
}

TEST_F(MessageBoxTest, ArrowKeysWalkTheButtonsAndStopAtTheEnds) {
  INT check = 0;
  std::vector<int> seen;
  const auto look = [&] { seen.push_back(FocusedPosition()); };
  host_->Script({look, Key(VK_LEFT), look, Key(VK_RIGHT), look, Key(VK_RIGHT), look, Key(VK_RIGHT), look,
                 Key(VK_DOWN), look, Key(VK_UP), look, Key(VK_LEFT), look, Key(VK_RIGHT), look, Key(VK_DOWN), look,
                 Key(VK_RIGHT), look, Key(VK_RETURN)});
  EXPECT_EQ(host_->ShowMessageBox(u"Walk", u"Caption", 3, &check, FALSE), 7);
  // Left at the first does nothing; Down from a button does nothing; Up takes the check box,
  // where Left and Right do nothing; Down goes back to the first button.
  const std::vector<int> expected{0, 0, 1, 2, 2, 2, -1, -1, -1, 0, 1};
  EXPECT_EQ(seen, expected);
}

TEST_F(MessageBoxTest, ClickingAButtonAnswersItsResult) {
  RECT second{};
  host_->Script({[&] {
    second = host_->OpenBox()->Button(1)->rect;
    SendMouseClick(320 + (second.left + second.right) / 2, 256 + (second.top + second.bottom) / 2);
  }});
  EXPECT_EQ(host_->ShowMessageBox(u"Click", u"Caption", 4, nullptr, FALSE), 7);
}

TEST_F(MessageBoxTest, ASecondBoxWhileOneIsOpenAnswersZeroAtOnce) {
  INT nested = -5;
  host_->Script({[&] { nested = host_->ShowMessageBox(u"Again", u"", 0, nullptr, FALSE); }, Key(VK_RETURN)});
  EXPECT_EQ(host_->ShowMessageBox(u"First", u"Caption", 0, nullptr, FALSE), 1);
  EXPECT_EQ(nested, 0);
}

TEST_F(MessageBoxTest, PointerOverAChildGivesItTheFocus) {
  INT check = 0;
  std::vector<int> seen;
  host_->Script({[&] {
                   CMessageBox* box = host_->OpenBox();
                   box->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(box->Button(1)->control->m_hWnd), 0);
                   seen.push_back(FocusedPosition());
                   seen.push_back(box->CurrentButton());
                   box->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(box->CheckBox()->m_hWnd), 0);
                   seen.push_back(FocusedPosition());
                   seen.push_back(box->CurrentButton());
                 },
                 Key(VK_DOWN), Key(VK_RETURN)});
  EXPECT_EQ(host_->ShowMessageBox(u"Point", u"Caption", 1, &check, FALSE), 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, -1, -1}));
}

TEST_F(MessageBoxTest, NoCaptionStartsTheMessageAtTheTop) {
  CMessageBox box(holder_.get());
  box.SetDesignSize(640, 512);
  box.captionRect = RECT{40, 9, 630, 64};
  ASSERT_TRUE(box.Create(u"Message", nullptr, WS_POPUP, 0, CRect(0, 0, 640, 512), host_.get(), 1, nullptr, TRUE));
  EXPECT_EQ(box.captionRect.top, 0);
  EXPECT_EQ(box.captionRect.bottom, 0);
  EXPECT_EQ(box.EditRect().top, 90);
  EXPECT_EQ(box.EditRect().bottom, 150);
  box.DestroyWindow();
}

}  // namespace

namespace {

// Return in the field is OK with the text; on a focused button that button answers, so a remote
// user can leave with Cancel and no text goes out.
TEST_F(MessageBoxTest, PasswordReturnAnswersForTheFocusedPlace) {
  struct PasswordCase {
    const char* name;
    bool focusCancel;
    INT result;
    const char16_t* typed;
  };
  constexpr PasswordCase cases[] = {{"Return in the field", false, IDOK, u"4711"},
                                    {"Return on Cancel", true, IDCANCEL, u""}};
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool masked = false;
    host_->Script({[&] {
                     CEditControl* field = host_->OpenBox()->PasswordField();
                     ASSERT_NE(field, nullptr);
                     masked = field->GetPasswordChar() == u'*' && ::GetFocus() == field->m_hWnd;
                     SendText(u"4711");
                   },
                   [&] {
                     if (c.focusCancel) host_->OpenBox()->Button(1)->control->SetFocus();
                   },
                   Key(VK_RETURN)});
    EXPECT_EQ(host_->ShowMessageBox(u"Enter the PIN", u"Parental lock", 0x101, nullptr, TRUE), c.result);
    EXPECT_TRUE(masked);
    EXPECT_EQ(std::u16string(host_->TypedPassword().GetString()), c.typed);
  }
}

TEST_F(MessageBoxTest, PasswordIsCopiedForOkNotForCancel) {
  for (int position : {0, 1}) {
    SCOPED_TRACE(position);
    host_->Script({[&] { SendText(u"secret"); },
                   [&] {
                     const RECT r = host_->OpenBox()->Button(position)->rect;
                     SendMouseClick(320 + (r.left + r.right) / 2, 256 + (r.top + r.bottom) / 2);
                   }});
    EXPECT_EQ(host_->ShowMessageBox(u"PIN", u"Caption", 1, nullptr, TRUE), position == 0 ? 1 : 2);
    EXPECT_EQ(std::u16string(host_->TypedPassword().GetString()), position == 0 ? u"secret" : u"");
  }
}

}  // namespace

}  // namespace message_box_test
