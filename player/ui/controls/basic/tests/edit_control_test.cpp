// The edit field driven by typed keys and clicks through SendInput: the key table, the click that
// focuses it, notices to the parent, keys that leave the field, password, cue text, maximum
// length, scrolling that keeps the caret in the box, the multi-line caret and the box's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/caret.h"
#include "platform/user/screen.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/tests/input_pump.h"

namespace edit_control_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EditParent";
  RegisterClassExW(&wc);
}

// Records the field's notices and the keys it hands on; answers colour requests as a page does.
class Parent : public CWnd {
 public:
  std::vector<WORD> notices;
  std::vector<std::pair<UINT, WPARAM>> keys;
  int Count(WORD code) const { return static_cast<int>(std::count(notices.begin(), notices.end(), code)); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLOREDIT) {
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 7) notices.push_back(HIWORD(wParam));
    if (message == WM_KEYDOWN || message == WM_KEYUP) keys.emplace_back(message, wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Keys of the scripts below: control characters stand for the keys that type nothing.
void Play(const char16_t* script) {
  for (const char16_t* c = script; *c != 0; ++c) {
    switch (*c) {
      case u'\x01': SendKeyStroke(VK_HOME); break;
      case u'\x02': SendKeyStroke(VK_END); break;
      case u'\x03': SendKeyStroke(VK_LEFT); break;
      case u'\x04': SendKeyStroke(VK_RIGHT); break;
      case u'\x05': SendKeyStroke(VK_INSERT); break;
      case u'\x06': SendKeyStroke(VK_DELETE); break;
      case u'\b': SendKeyStroke(VK_BACK); break;
      default: {
        const char16_t one[2] = {*c, 0};
        SendText(one);
        break;
      }
    }
    Pump();
  }
}

GUITHREADINFO CaretInfo() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(0, &info);
  return info;
}

class EditControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"EditParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 400), nullptr, 0));
    ASSERT_TRUE(font_.CreatePointFont(220, u"Segoe UI"));
  }
  void TearDown() override {
    if (edit_ != nullptr && edit_->m_hWnd != nullptr) edit_->DestroyWindow();
    edit_.reset();
    parent_.DestroyWindow();
    Pump();
  }

  // A field of 400 x 60 design units at `scale`, focused unless told otherwise.
  CEditControl& MakeField(DWORD style = 0, float scale = 1.0f, bool focus = true) {
    if (edit_ != nullptr && edit_->m_hWnd != nullptr) edit_->DestroyWindow();
    edit_ = std::make_unique<CEditControl>();
    edit_->SetDesignSize(400, 60);
    edit_->SetFont(&font_);
    const int w = static_cast<int>(400 * scale), h = static_cast<int>(60 * scale);
    EXPECT_TRUE(edit_->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, CRect(100, 100, 100 + w, 100 + h), &parent_, 7));
    if (focus) edit_->SetFocus();
    Pump();
    parent_.notices.clear();
    parent_.keys.clear();
    return *edit_;
  }

  CString Text() const {
    CString text;
    edit_->GetWindowText(text);
    return text;
  }

  // The field printed as it paints, on a page of one colour (black unless told).
  std::vector<COLORREF> Print(CEditControl& field, int w, int h, COLORREF page = 0) {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(w, h, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, w, h, page);
    field.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixels.push_back(mem.GetPixel(x, y));
    }
    mem.SelectObject(old);
    return pixels;
  }

  Parent parent_;
  CFont font_;
  std::unique_ptr<CEditControl> edit_;
};

TEST_F(EditControlTest, KeyTable) {
  struct Case {
    const char16_t* script;
    const char16_t* text;
    int caret;
  };
  static constexpr Case kCases[] = {
      {u"ab\x01x", u"xab", 1},            // Home then typing inserts at the start
      {u"\x05" u"ab\x01x", u"xb", 1},     // overwrite replaces the character at the caret
      {u"abc\x03\b", u"ac", 1},           // Backspace removes the character before the caret
      {u"abc\x01\x06", u"bc", 0},         // Delete removes the character at the caret
      {u"abc\x02\x06", u"abc", 3},        // Delete at the end does nothing
      {u"ab\x01\x04z", u"azb", 2},        // Right moves one on
      {u"\x05" u"ab\x02x", u"abx", 3},    // overwrite at the end appends
      {u"\x05\x05" u"ab\x01x", u"xab", 1},  // Insert twice is insert again
  };
  for (const Case& c : kCases) {
    MakeField();
    Play(c.script);
    EXPECT_EQ(Text(), CString(c.text)) << Text().ToUtf8();
    EXPECT_EQ(edit_->GetCaretIndex(), c.caret) << CString(c.text).ToUtf8();
  }
}

TEST_F(EditControlTest, BackspaceAtTheStartStillSendsUpdate) {
  MakeField();
  Play(u"\b");
  EXPECT_EQ(Text(), CString(u""));
  EXPECT_EQ(parent_.Count(EN_UPDATE), 1);
  Play(u"ab");
  EXPECT_EQ(parent_.Count(EN_UPDATE), 3);
  parent_.notices.clear();
  Play(u"\x06");  // Delete at the end: nothing, not even a change notice
  EXPECT_TRUE(parent_.notices.empty());
  Play(u"\x01\x06");
  EXPECT_EQ(parent_.Count(EN_CHANGE), 1);
}

TEST_F(EditControlTest, KeysThatLeaveTheFieldReachTheParent) {
  MakeField();
  Play(u"ab");
  struct Case {
    WORD key;
    bool toParent;
  };
  // Caret at the end: Right leaves, Left moves; then at index 1 neither leaves; Home then Left leaves.
  static constexpr Case kCases[] = {{VK_RIGHT, true}, {VK_UP, true},  {VK_DOWN, true},
                                    {VK_LEFT, false}, {VK_HOME, false}, {VK_LEFT, true}};
  for (const Case& c : kCases) {
    parent_.keys.clear();
    SendKeyStroke(c.key);
    Pump();
    EXPECT_EQ(parent_.keys.size(), c.toParent ? 2u : 0u) << c.key;
    if (c.toParent && parent_.keys.size() == 2) {
      EXPECT_EQ(parent_.keys[0], std::make_pair(static_cast<UINT>(WM_KEYDOWN), static_cast<WPARAM>(c.key)));
      EXPECT_EQ(parent_.keys[1], std::make_pair(static_cast<UINT>(WM_KEYUP), static_cast<WPARAM>(c.key)));
    }
  }
  EXPECT_EQ(edit_->GetCaretIndex(), 0);
  EXPECT_EQ(CWnd::GetFocus(), edit_.get());
  parent_.keys.clear();
  SendKeyStroke(VK_TAB);
  Pump();
  ASSERT_FALSE(parent_.keys.empty());
  EXPECT_EQ(parent_.keys[0], std::make_pair(static_cast<UINT>(WM_KEYDOWN), static_cast<WPARAM>(VK_TAB)));
}

TEST_F(EditControlTest, EnterReleasedSendsKillFocusAndKeepsTheFocus) {
  MakeField();
  Play(u"ab");
  parent_.notices.clear();
  SendKeyStroke(VK_RETURN);
  Pump();
  EXPECT_EQ(parent_.Count(EN_KILLFOCUS), 1);
  EXPECT_EQ(CWnd::GetFocus(), edit_.get());
  EXPECT_EQ(Text(), CString(u"ab"));  // the carriage return typed nothing
}

TEST_F(EditControlTest, LosingTheFocusHidesTheCaretAndTellsTheParent) {
  MakeField();
  GUITHREADINFO info = CaretInfo();
  EXPECT_EQ(info.hwndCaret, edit_->m_hWnd);
  EXPECT_TRUE(info.flags & GUI_CARETBLINKING);
  parent_.SetFocus();
  Pump();
  info = CaretInfo();
  EXPECT_FALSE(info.flags & GUI_CARETBLINKING);
  EXPECT_EQ(parent_.Count(EN_KILLFOCUS), 1);
}

TEST_F(EditControlTest, CaretUnderTheCharacterAtTheInsertionPoint) {
  for (float scale : {1.0f, 1.5f}) {
    MakeField(0, scale);
    Play(u"WW\x01");
    GUITHREADINFO info = CaretInfo();
    ASSERT_EQ(info.hwndCaret, edit_->m_hWnd);
    // Under the first W: from the text inset, as wide as the W, a seventh of its height, below the text's middle.
    CClientDC dc(edit_.get());
    CFont* old = dc.SelectObject(&font_);
    const CSize w = dc.GetTextExtent(CString(u"W"));
    dc.SelectObject(old);
    EXPECT_EQ(info.rcCaret.left, static_cast<int>(10 * scale)) << scale;
    EXPECT_EQ(info.rcCaret.right - info.rcCaret.left, static_cast<int>(static_cast<float>(w.cx) * scale)) << scale;
    EXPECT_EQ(info.rcCaret.bottom - info.rcCaret.top, static_cast<int>(static_cast<float>(w.cy / 7) * scale)) << scale;
    EXPECT_GT(info.rcCaret.top, static_cast<int>(30 * scale)) << scale;
    Play(u"\x04");
    EXPECT_EQ(CaretInfo().rcCaret.left, static_cast<int>(static_cast<float>(10 + w.cx) * scale)) << scale;
  }
}

// A mouse user clicks into the field to type there: the click gives it the focus, the caret
// shows in it and the typed keys land in it.
TEST_F(EditControlTest, ClickIntoTheFieldFocusesItForTyping) {
  CEditControl& field = MakeField(0, 1.0f, false);
  parent_.SetFocus();
  Pump();
  ASSERT_NE(CWnd::GetFocus(), &field);
  RECT box{};
  field.GetWindowRect(&box);
  MoveTo(box.left + 40, (box.top + box.bottom) / 2);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(CWnd::GetFocus(), &field);
  const GUITHREADINFO info = CaretInfo();
  EXPECT_EQ(info.hwndCaret, field.m_hWnd);
  EXPECT_TRUE(info.flags & GUI_CARETBLINKING);
  Play(u"ok");
  EXPECT_EQ(Text(), CString(u"ok"));
}

TEST_F(EditControlTest, PasswordShowsOneStarPerCharacter) {
  CEditControl& field = MakeField(ES_PASSWORD);
  EXPECT_EQ(field.GetPasswordChar(), u'*');
  Play(u"abc");
  EXPECT_EQ(Text(), CString(u"abc"));
  parent_.SetFocus();
  Pump();
  const std::vector<COLORREF> masked = Print(field, 400, 60);
  field.SetText(CString(u"***"));
  const std::vector<COLORREF> stars = Print(field, 400, 60);
  EXPECT_EQ(masked, stars);
  // A plain field with the same text draws letters, not stars.
  CEditControl& plain = MakeField(0, 1.0f, false);
  plain.SetText(CString(u"abc"));
  EXPECT_NE(Print(plain, 400, 60), stars);
}

TEST_F(EditControlTest, PasswordCharacterMessageMasksAPlainFieldAndZeroUnmasksIt) {
  CEditControl& field = MakeField(0, 1.0f, false);
  field.SetText(CString(u"abc"));
  const std::vector<COLORREF> letters = Print(field, 400, 60);
  field.SendMessage(EM_SETPASSWORDCHAR, u'*');
  EXPECT_NE(field.GetStyle() & ES_PASSWORD, 0u);
  EXPECT_EQ(field.SendMessage(EM_GETPASSWORDCHAR), u'*');
  const std::vector<COLORREF> masked = Print(field, 400, 60);
  EXPECT_NE(masked, letters);
  field.SetText(CString(u"***"));
  field.SendMessage(EM_SETPASSWORDCHAR, 0);
  EXPECT_EQ(field.GetStyle() & ES_PASSWORD, 0u);
  EXPECT_EQ(Print(field, 400, 60), masked);
  EXPECT_EQ(Text(), CString(u"***"));
}

TEST_F(EditControlTest, CueTextInGreyWhileEmptyAndUnfocused) {
  // The darkest red channel inside the box, clear of its shaded edges: the text's own colour.
  auto darkest = [](const std::vector<COLORREF>& pixels) {
    int least = 255;
    for (int y = 15; y < 45; ++y) {
      for (int x = 15; x < 385; ++x) least = std::min<int>(least, GetRValue(pixels[static_cast<size_t>(y * 400 + x)]));
    }
    return least;
  };
  CEditControl& field = MakeField(0, 1.0f, false);
  field.SetCueText(CString(u"Name"));
  EXPECT_EQ(darkest(Print(field, 400, 60)), 0x8A);  // grey cue text
  field.SetFocus();
  Pump();
  EXPECT_EQ(darkest(Print(field, 400, 60)), 0x96);  // focused and empty: the bare box (the caret is not painted)
  EXPECT_EQ(CaretInfo().hwndCaret, field.m_hWnd);
  Play(u"Name");
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(darkest(Print(field, 400, 60)), 0x28);  // typed text is dark
}

TEST_F(EditControlTest, BoxIsLightIdleAndDarkerFocused) {
  CEditControl& field = MakeField(0, 1.0f, false);
  const std::vector<COLORREF> idle = Print(field, 400, 60);
  EXPECT_EQ(idle[static_cast<size_t>(30 * 400 + 300)], 0xC8C8C8u);
  EXPECT_EQ(idle[0], 0u);  // outside the rounded corner the page shows
  EXPECT_LT(GetRValue(idle[static_cast<size_t>(59 * 400 + 200)]), 0x40);  // the outline is dark
  field.SetFocus();
  Pump();
  const std::vector<COLORREF> focused = Print(field, 400, 60);
  EXPECT_EQ(focused[static_cast<size_t>(30 * 400 + 300)], 0x969696u);
  // The top band shades from grey into the box.
  EXPECT_LT(GetRValue(idle[static_cast<size_t>(2 * 400 + 200)]), GetRValue(idle[static_cast<size_t>(8 * 400 + 200)]));
}

// The focused field wears the skin's focus ring on every side, seen from a sofa where a darker grey
// was not; the unfocused one does not. Round the corners the page shows through, or the ring
// blended into it: no dark outline peeks out past the ring.
TEST_F(EditControlTest, TheFocusedFieldWearsARingAndItsCornersShowThePage) {
  constexpr COLORREF kPage = RGB(40, 120, 200);
  CEditControl& field = MakeField(0, 1.0f, false);
  // The page under the field, as a page gives it.
  CDC page;
  ASSERT_TRUE(page.CreateCompatibleDC(nullptr));
  CBitmap pageBitmap;
  ASSERT_TRUE(pageBitmap.CreateBitmap(400, 60, 1, 32, nullptr));
  CBitmap* oldPage = page.SelectObject(&pageBitmap);
  page.FillSolidRect(0, 0, 400, 60, kPage);
  const POINT origin{0, 0};
  field.CaptureBackground(&page, &origin);
  page.SelectObject(oldPage);
  const std::vector<COLORREF> idle = Print(field, 400, 60, kPage);
  field.SetFocus();
  Pump();
  const std::vector<COLORREF> focused = Print(field, 400, 60, kPage);
  const auto at = [](const std::vector<COLORREF>& pixels, int x, int y) { return pixels[static_cast<size_t>(y * 400 + x)]; };
  struct Point {
    int x, y;
    const char* where;
  };
  const COLORREF ring = RGB(61, 155, 255);
  for (const Point& p : {Point{200, 3, "top"}, Point{200, 56, "bottom"}, Point{3, 30, "left"}, Point{396, 30, "right"}}) {
    EXPECT_EQ(at(focused, p.x, p.y), ring) << p.where;
    EXPECT_NE(at(idle, p.x, p.y), ring) << p.where;
  }
  constexpr int kCorner = 10;
  for (const Point& p : {Point{0, 0, "top left"}, Point{399 - kCorner, 0, "top right"},
                         Point{0, 59 - kCorner, "bottom left"}, Point{399 - kCorner, 59 - kCorner, "bottom right"}}) {
    EXPECT_EQ(at(focused, p.x == 0 ? 0 : 399, p.y == 0 ? 0 : 59), kPage) << p.where;
    for (int y = p.y; y <= p.y + kCorner; ++y)
      for (int x = p.x; x <= p.x + kCorner; ++x) {
        EXPECT_GE(GetGValue(at(focused, x, y)), GetGValue(kPage) - 8) << p.where << " corner, dark at " << x << "," << y;
      }
  }
}

// Typing past the maximum changes nothing: not the text, not the caret, and no notice.
TEST_F(EditControlTest, TypingPastTheMaximumChangesNothing) {
  CEditControl& field = MakeField();
  field.maxLength = 3;
  Play(u"abcd");
  EXPECT_EQ(Text(), CString(u"abc"));
  EXPECT_EQ(field.GetCaretIndex(), 3);
  Play(u"\x01");
  parent_.notices.clear();
  Play(u"x");
  EXPECT_EQ(Text(), CString(u"abc"));
  EXPECT_EQ(field.GetCaretIndex(), 0);
  field.Invalidate(TRUE);
  field.UpdateWindow();
  EXPECT_TRUE(parent_.notices.empty());
  EXPECT_EQ(CaretInfo().rcCaret.left, 10);
}

TEST_F(EditControlTest, TextShortenedFromOutsideBringsTheCaretBack) {
  CEditControl& field = MakeField();
  Play(u"abcdef");
  parent_.notices.clear();
  field.SetWindowText(u"ab");
  field.Invalidate(TRUE);
  field.UpdateWindow();
  EXPECT_EQ(field.GetCaretIndex(), 2);
  EXPECT_EQ(parent_.Count(EN_CHANGE), 1);
}

// A text wider than the box scrolls so that the caret stays in the box, wherever it goes.
TEST_F(EditControlTest, LongTextScrollsAndTheCaretStaysInTheBox) {
  CEditControl& field = MakeField();
  const char16_t* text = u"The quick brown fox jumps over the lazy dog again and again";
  Play(text);
  const int length = static_cast<int>(std::u16string(text).size());
  RECT client;
  field.GetClientRect(&client);
  auto caretInBox = [&] {
    const RECT r = CaretInfo().rcCaret;
    return r.left >= 0 && r.right <= client.right;
  };
  EXPECT_TRUE(caretInBox());
  EXPECT_GT(field.GetFirstVisible(), 0);
  EXPECT_EQ(field.GetLastVisible(), length);
  Play(u"\x01");
  EXPECT_GT(CEditControl::PageChars(), 5);
  EXPECT_TRUE(caretInBox());
  EXPECT_EQ(CaretInfo().rcCaret.left, 10);
  EXPECT_EQ(field.GetFirstVisible(), 0);
  EXPECT_GE(field.GetLastVisible(), CEditControl::PageChars());  // a full box from the start
  for (int i = 0; i < length; ++i) {
    Play(u"\x04");
    ASSERT_TRUE(caretInBox()) << i;
  }
  for (int i = 0; i < length; ++i) {
    Play(u"\x03");
    ASSERT_TRUE(caretInBox()) << i;
  }
  Play(u"\x02");
  EXPECT_TRUE(caretInBox());
}

TEST_F(EditControlTest, MultilineCaretWrapsWithTheText) {
  CEditControl& field = MakeField(ES_MULTILINE);
  Play(u"one two three four five six seven");
  GUITHREADINFO info = CaretInfo();
  EXPECT_GT(field.GetCaretPoint().y, 0);  // the text wrapped under the first line
  EXPECT_EQ(info.hwndCaret, field.m_hWnd);
  Play(u"\x01");
  EXPECT_EQ(field.GetCaretPoint().y, 0);
  EXPECT_EQ(field.GetCaretPoint().x, 10);
}

// A right-to-left field keeps a left-to-right window and moves its caret right by the room its
// text leaves (14 units a character, 20 of margin).
TEST_F(EditControlTest, RightToLeftFieldShiftsTheCaretByTheRoomLeft) {
  edit_ = std::make_unique<CEditControl>();
  edit_->SetDesignSize(400, 60);
  edit_->SetFont(&font_);
  edit_->rightToLeft = TRUE;
  ASSERT_TRUE(edit_->Create(WS_CHILD | WS_VISIBLE, CRect(100, 100, 500, 160), &parent_, 7));
  EXPECT_EQ(edit_->GetExStyle() & WS_EX_LAYOUTRTL, 0);
  edit_->SetFocus();
  Pump();
  Play(u"ab");
  const GUITHREADINFO info = CaretInfo();
  EXPECT_EQ(info.rcCaret.left, edit_->GetCaretPoint().x + (400 - 14 * 2 - 20));
}

// The field's pixels as they show on the composed screen (the parent sits at the screen's corner).
struct Shown {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  // The box's top and left bands shade from black and its corners are round: the text's place
  // lies inside that margin.
  int Inset() const { return height / 7 + 2; }
  // Pixels of the text's place within `tolerance` of `color` in every channel.
  int Near(COLORREF color, int tolerance) const {
    int count = 0;
    for (int y = Inset(); y < height - Inset(); ++y) {
      for (int x = Inset(); x < width - Inset(); ++x) {
        const COLORREF c = At(x, y);
        count += std::abs(GetRValue(c) - GetRValue(color)) <= tolerance &&
                 std::abs(GetGValue(c) - GetGValue(color)) <= tolerance &&
                 std::abs(GetBValue(c) - GetBValue(color)) <= tolerance;
      }
    }
    return count;
  }
  // The colour most pixels have: the box's face.
  COLORREF Face() const {
    std::map<COLORREF, int> counts;
    for (COLORREF c : pixels) ++counts[c];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  }
  // The rows and columns of the text's place that hold a dark (text-coloured) pixel.
  RECT Ink() const {
    RECT ink{width, height, -1, -1};
    for (int y = Inset(); y < height - Inset(); ++y) {
      for (int x = Inset(); x < width - Inset(); ++x) {
        const COLORREF c = At(x, y);
        if (GetRValue(c) < 0x50 && GetGValue(c) < 0x50 && GetBValue(c) < 0x50) {
          ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x), std::max<LONG>(ink.bottom, y)};
        }
      }
    }
    return ink;
  }
};

Shown ShownField(const CWnd& field) {
  PaintPending();
  CRect rect;
  field.GetWindowRect(&rect);
  BITMAP bm{};
  GetObjectW(ComposeScreen(), sizeof bm, &bm);
  Shown shown{static_cast<int>(rect.Width()), static_cast<int>(rect.Height()), {}};
  for (int y = rect.top; y < rect.bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bm.bmBits) + y * bm.bmWidthBytes);
    for (int x = rect.left; x < rect.right; ++x) {
      const uint32_t v = row[x];
      shown.pixels.push_back(RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)));
    }
  }
  return shown;
}

// The field's looks as they show on screen, caret included, for a person to look at, each held to
// what it must show: the focus mark is the box's darker face; typed text is dark ink, a cue text
// grey ink only; a password shows no typed character; a long text scrolls to its end; a
// multi-line text wraps onto a second line.
TEST_F(EditControlTest, SheetOfLooks) {
  struct Look {
    DWORD style;
    const char16_t* typed;
    const char16_t* cue;
    bool focus;
    const char* name;
  };
  static constexpr Look kLooks[] = {
      {0, u"", u"Enter a name", false, "cue"},
      {0, u"Evening news", u"", false, "idle"},
      {0, u"Evening news\x03\x03\x03", u"", true, "focused"},
      {ES_PASSWORD, u"secret", u"", true, "password"},
      {0, u"The quick brown fox jumps over the lazy dog", u"", true, "scrolled"},
      {ES_MULTILINE, u"one two three four five six seven eight", u"", true, "multiline"},
  };
  const std::filesystem::path dir = ::testing::TempDir();
  for (float scale : {0.75f, 1.0f, 1.5f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    std::map<std::string, Shown> shown;
    for (const Look& look : kLooks) {
      CEditControl& field = MakeField(look.style, scale, true);
      field.SetCueText(CString(look.cue));
      Play(look.typed);
      if (!look.focus) parent_.SetFocus();
      PaintPending();
      const std::string name = std::string("edit_") + look.name + "_" + std::to_string(static_cast<int>(scale * 100)) + ".png";
      EXPECT_TRUE(SaveWindowPng(field.m_hWnd, (dir / name).string()));
      shown[look.name] = ShownField(field);
    }
    // The same word typed in plain text, for the password field to differ from.
    MakeField(0, scale, true);
    Play(u"secret");
    const Shown plain = ShownField(*edit_);

    const CEditControl defaults;
    const int lineHeight = shown["idle"].Ink().bottom - shown["idle"].Ink().top + 1;
    for (const char* name : {"cue", "idle"}) EXPECT_EQ(shown[name].Face(), defaults.idleColor) << name;
    for (const char* name : {"focused", "password", "scrolled", "multiline"}) EXPECT_EQ(shown[name].Face(), defaults.focusColor) << name;
    // Dark ink of the typed text, a line's height of it, where a caret alone is one column.
    for (const char* name : {"idle", "focused", "password", "scrolled", "multiline"}) {
      const RECT ink = shown[name].Ink();
      EXPECT_GT(ink.right - ink.left, 8 * scale) << name;
      EXPECT_GT(shown[name].Near(defaults.textColor, 0x18), 40 * scale * scale) << name;
    }
    EXPECT_GT(lineHeight, 10 * scale);
    // The cue is grey only: no pixel of the text colour.
    EXPECT_EQ(shown["cue"].Near(defaults.textColor, 0x18), 0);
    EXPECT_GT(shown["cue"].Near(0x8A8A8A, 0x10), 20 * scale * scale);
    // The password's marks are not the word's letters.
    EXPECT_NE(shown["password"].pixels, plain.pixels);
    // The long text reaches the box's right part, where its end and the caret are.
    EXPECT_GT(shown["scrolled"].Ink().right, shown["scrolled"].width * 3 / 4);
    // The wrapped text's ink runs well past one line's height (the box shows the second line's top).
    const RECT wrapped = shown["multiline"].Ink();
    EXPECT_GT(wrapped.bottom - wrapped.top + 1, lineHeight * 5 / 4);
  }
}

// The one caret of the thread stays in the field being typed in when another field's text is set.
TEST_F(EditControlTest, SettingTheTextOfAnotherFieldLeavesTheCaretWhereTheUserTypes) {
  CEditControl& typed = MakeField();
  Play(u"ab");
  CEditControl other;
  other.SetDesignSize(400, 60);
  ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(100, 200, 500, 260), &parent_, 8));
  other.SetText(CString(u"set by the page"));
  Pump();
  const GUITHREADINFO info = CaretInfo();
  EXPECT_EQ(info.hwndCaret, typed.m_hWnd);
  EXPECT_TRUE(info.flags & GUI_CARETBLINKING);
  other.DestroyWindow();
}

TEST_F(EditControlTest, SetTextTellsTheChangeAndKeepsTheCaretInside) {
  CEditControl& field = MakeField();
  Play(u"abcdef");
  field.SetText(CString(u"xy"));
  EXPECT_EQ(parent_.Count(EN_CHANGE), 1);
  EXPECT_EQ(field.GetCaretIndex(), 2);
}

}  // namespace

}  // namespace edit_control_test
