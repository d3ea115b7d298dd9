#include "player/ui/controls/basic/edit_control.h"

#include <algorithm>

#include "platform/user/caret.h"

IMPLEMENT_DYNAMIC(CEditControl, CCommonControl)

BEGIN_MESSAGE_MAP(CEditControl, CCommonControl)
  ON_WM_CREATE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_CHAR()
END_MESSAGE_MAP()

std::atomic<int> CEditControl::pageChars_{0};

namespace {

constexpr COLORREF kTextGrey = 0x8A8A8A;
constexpr COLORREF kShadeTop = 0x696969;   // RGB(105,105,105)
constexpr COLORREF kShadeLeft = 0x7F7F7F;  // RGB(127,127,127)
constexpr int kTextInset = 10;             // design units left and right of the text
constexpr COLORREF kFocusRing = 0xFF9B3D;  // RGB(61,155,255): the skin's focus ring
constexpr UINT kMultilineFormat = DT_EDITCONTROL | DT_WORDBREAK;

TRIVERTEX Vertex(LONG x, LONG y, COLORREF c) {
  // 16-bit channels: each byte times 257.
  return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) * 257), static_cast<COLOR16>(GetGValue(c) * 257),
                   static_cast<COLOR16>(GetBValue(c) * 257), 0};
}

int Width(CDC* dc, const CString& text, int first, int count) {
  if (count <= 0) return 0;
  return dc->GetTextExtent(text.GetString() + first, count).cx;
}

}  // namespace

CEditControl::CEditControl() : CCommonControl(WM_CTLCOLOREDIT) {
  textFormat |= DT_NOPREFIX;
  stateBitmaps_.resize(1, nullptr);
}

CEditControl::~CEditControl() = default;

BOOL CEditControl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, nullptr, style, rect, parent, id);
}

bool CEditControl::IsMultiline() const { return m_hWnd != nullptr && (GetStyle() & ES_MULTILINE) != 0; }
bool CEditControl::IsPassword() const { return m_hWnd != nullptr && (GetStyle() & ES_PASSWORD) != 0; }

void CEditControl::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  if (index == 0) bitmapBackground_ = bitmap != nullptr;
}

void CEditControl::NotifyParent(WORD code, bool post) {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), code);
  if (post) parent->PostMessage(WM_COMMAND, wParam, reinterpret_cast<LPARAM>(m_hWnd));
  else parent->SendMessage(WM_COMMAND, wParam, reinterpret_cast<LPARAM>(m_hWnd));
}

void CEditControl::SetText(const CString& text) {
  SetWindowText(text.GetString());
  NotifyParent(EN_CHANGE, false);
  caretIndex_ = std::min(caretIndex_, text.GetLength());
  UpdateCaret();
}

LRESULT CEditControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    const bool leaves = wParam == VK_UP || wParam == VK_DOWN || (wParam == VK_LEFT && caretIndex_ == 0) ||
                        (wParam == VK_RIGHT && caretIndex_ == GetWindowTextLength());
    if (leaves) {
      if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
      return 0;
    }
  }
  if (message == WM_LBUTTONDOWN && ::GetFocus() != m_hWnd && IsWindowEnabled()) {
    // A click is how a mouse user picks the field to type in; the caret stays at its index.
    SetFocus();
  }
  if (message == EM_SETPASSWORDCHAR) {
    // A mask character makes the field a password field; 0 shows the text again.
    passwordChar_ = static_cast<WCHAR>(wParam);
    ModifyStyle(passwordChar_ != 0 ? 0 : ES_PASSWORD, passwordChar_ != 0 ? ES_PASSWORD : 0);
    Invalidate(TRUE);
    return 0;
  }
  if (message == EM_GETPASSWORDCHAR) return passwordChar_;
  return CCommonControl::WindowProc(message, wParam, lParam);
}

int CEditControl::OnCreate(LPCREATESTRUCTW cs) {
  if (CCommonControl::OnCreate(cs) == -1) return -1;
  if (rightToLeft) {
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetExStyle() & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
  }
  if (static_cast<DWORD>(cs->style) & ES_PASSWORD) passwordChar_ = u'*';
  return 0;
}

void CEditControl::OnSetFocus(CWnd*) {
  Default();
  focused_ = true;
  UpdateCaret();
  boxColor_ = focusColor;
  savedFormat_ = textFormat;
  if (IsMultiline()) {
    textFormat = kMultilineFormat | (rightToLeft ? DT_RIGHT : 0u);
  } else {
    textFormat |= DT_VCENTER | DT_SINGLELINE | (rightToLeft ? DT_RIGHT : 0u);
  }
  Invalidate(TRUE);
}

void CEditControl::OnKillFocus(CWnd*) {
  Default();
  focused_ = false;
  boxColor_ = idleColor;
  ::HideCaret(m_hWnd);
  textFormat = savedFormat_;
  Invalidate(TRUE);
  NotifyParent(EN_KILLFOCUS, true);
}

void CEditControl::OnKeyUp(UINT key, UINT, UINT) {
  if (key == VK_RETURN) {
    textFormat = savedFormat_;
    Invalidate(TRUE);
    NotifyParent(EN_KILLFOCUS, true);
  }
  Default();
}

void CEditControl::OnKeyDown(UINT key, UINT, UINT) {
  const int length = GetWindowTextLength();
  switch (key) {
    case VK_TAB:
      if (CWnd* parent = GetParent()) parent->PostMessage(WM_KEYDOWN, VK_TAB, 0);
      break;
    case VK_ESCAPE:
    case VK_DELETE:
      if (caretIndex_ < length) {
        CString text;
        GetWindowText(text);
        text.Delete(caretIndex_);
        SetText(text);
      }
      break;
    case VK_END:
      caretIndex_ = length;
      UpdateCaret();
      break;
    case VK_HOME:
      caretIndex_ = 0;
      UpdateCaret();
      break;
    case VK_LEFT:
      if (caretIndex_ > 0) {
        --caretIndex_;
        UpdateCaret();
      }
      break;
    case VK_RIGHT:
      if (caretIndex_ < length) {
        ++caretIndex_;
        UpdateCaret();
      }
      break;
    case VK_INSERT:
      overwrite_ = !overwrite_;
      break;
    default:
      break;
  }
  Default();
}

void CEditControl::OnChar(UINT ch, UINT, UINT) {
  CString text;
  GetWindowText(text);
  const int previousIndex = caretIndex_;
  switch (ch) {
    case 8:  // Backspace
      if (caretIndex_ >= 1) {
        text.Delete(caretIndex_ - 1);
        --caretIndex_;
      }
      break;
    case 9:
    case 10:
    case 13:
    case 27:
      break;
    default:
      if (overwrite_ && caretIndex_ < text.GetLength()) text.Delete(caretIndex_);
      text.Insert(std::min(caretIndex_, text.GetLength()), static_cast<WCHAR>(ch));
      ++caretIndex_;
      break;
  }
  if (text.GetLength() > maxLength) {
    // Too long: nothing changes, the caret included.
    caretIndex_ = previousIndex;
    return;
  }
  SetWindowText(text.GetString());
  NotifyParent(EN_UPDATE, false);
  UpdateCaret();
  Invalidate(TRUE);
}

void CEditControl::UpdateCaret() {
  if (m_hWnd == nullptr) return;
  Invalidate(TRUE);
  UpdateWindow();
  // Only the field with the focus shows the caret: a text set on another field must not take
  // the thread's one caret into a field the user is not typing in.
  if (!focused_) return;
  const int width = static_cast<int>(static_cast<float>(caretCharSize_.cx) * scaleX_);
  const int height = static_cast<int>(static_cast<float>(caretCharSize_.cy / 7) * scaleY_);
  ::CreateCaret(m_hWnd, nullptr, width, height);
  int x = static_cast<int>(static_cast<float>(caretPos_.x) * scaleX_);
  const int y = static_cast<int>(static_cast<float>(caretPos_.y) * scaleY_);
  if (rightToLeft) {
    const int d = static_cast<int>(static_cast<float>(designSize_.cx - 14 * GetWindowTextLength() - 20) * scaleX_);
    if (d >= 0) x += d;
  }
  ::SetCaretPos(x, y);
  ::ShowCaret(m_hWnd);
}

void CEditControl::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  const int designWidth = designSize_.cx;
  const int designHeight = designSize_.cy;
  if (bitmapBackground_ && stateBitmaps_[0] != nullptr) {
    BITMAP info{};
    stateBitmaps_[0]->GetBitmap(&info);
    CBitmap* old = bitmapDc->SelectObject(stateBitmaps_[0]);
    dc->TransparentBlt(0, 0, designWidth, designHeight, bitmapDc, 0, 0, info.bmWidth, std::abs(info.bmHeight),
                       colorKey_);
    bitmapDc->SelectObject(old);
  } else if (solidBackground) {
    dc->FillSolidRect(rect, idleColor);
  } else {
    DrawFrame(dc, rect, bitmapDc);
  }

  DrawFocusRing(dc);

  CString windowText;
  GetWindowText(windowText);
  // A text shortened from outside leaves the caret past its end: back to the end, told as a change.
  if (caretIndex_ > windowText.GetLength()) SetText(windowText);

  CString display = IsPassword() && passwordChar_ != 0 ? CString(passwordChar_, windowText.GetLength()) : windowText;
  RECT area{kTextInset, 0, designWidth - kTextInset, designHeight};
  if (rightToLeft) textFormat |= DT_RTLREADING;
  dc->SetTextColor(IsWindowEnabled() ? textColor : kTextGrey);
  if (display.IsEmpty() && !focused_) {
    dc->SetTextColor(kTextGrey);
    display = cueText_;
  }

  if (IsMultiline()) {
    const int before = std::min(caretIndex_, display.GetLength()) - 1;
    // At the start there is no character before the caret: the first one (or a space) sizes it.
    const CString sized = before >= 0 ? display.Mid(before, 1) : (display.IsEmpty() ? CString(u" ") : display.Left(1));
    caretCharSize_ = dc->GetTextExtent(sized);
    textFormat = kMultilineFormat;
    dc->DrawText(display, &area, textFormat);
    MeasureCaretMultiline(dc, display);
    return;
  }

  const int index = std::min(caretIndex_, display.GetLength());
  // Past the last character the caret sizes itself on a space, as wide as a narrow character.
  caretCharSize_ = dc->GetTextExtent(index < display.GetLength() ? display.Mid(index, 1) : CString(u" "));
  const int baseline = designHeight - (designHeight - caretCharSize_.cy) / 2;

  const int areaWidth = area.right - area.left;
  if (!focused_ || !Wider(dc, display, areaWidth)) {
    // Unscrolled (the caret only matters with the focus, and then the text is short).
    if (focused_) {
      firstVisible_ = lastVisible_ = 0;  // a text that fits again starts the next scroll from its beginning
      caretPos_ = POINT{Width(dc, display, 0, index) + kTextInset, baseline};
    }
    dc->DrawText(display, &area, textFormat);
    return;
  }
  ScrollToCaret(dc, area, display);
  caretPos_.y = baseline;
  if (::GetFocus() == m_hWnd) {
    const CString shown = display.Mid(firstVisible_, std::max(0, lastVisible_ - firstVisible_));
    dc->DrawText(shown, &area, textFormat);
  } else {
    dc->DrawText(display, &area, textFormat);
  }
}

bool CEditControl::Wider(CDC* dc, const CString& text, int width) {
  // Measured from the start in doubling steps: a long text shows it is wider after a few words.
  const int length = text.GetLength();
  for (int n = std::min(64, length);; n = std::min(2 * n, length)) {
    if (Width(dc, text, 0, n) >= width) return true;
    if (n == length) return false;
  }
}

int CEditControl::Advance(CDC* dc, WCHAR ch) {
  const HGDIOBJ font = dc->GetCurrentFont() != nullptr ? dc->GetCurrentFont()->m_hObject : nullptr;
  if (font != advanceFont_) {
    advances_.clear();
    advanceFont_ = font;
  }
  auto [it, added] = advances_.try_emplace(ch, 0);
  if (added) it->second = dc->GetTextExtent(&ch, 1).cx;
  return it->second;
}

int CEditControl::FirstThatFits(CDC* dc, const CString& text, int last, int width) {
  // Character advances find the place; whole-range extents (kerning included) settle it.
  int first = last;
  int sum = 0;
  while (first > 0 && sum + Advance(dc, text[first - 1]) < width) sum += Advance(dc, text[--first]);
  while (first > 0 && Width(dc, text, first - 1, last - first + 1) < width) --first;
  while (first < last && Width(dc, text, first, last - first) >= width) ++first;
  return first;
}

// Widths are taken from the first shown character rather than from the text's start, so a
// paint costs what it shows, not the length of the whole text.
void CEditControl::ScrollToCaret(CDC* dc, const RECT& area, const CString& text) {
  const int length = text.GetLength();
  const int w = area.right - area.left;
  const int b = caretCharSize_.cx;
  const int caret = std::min(caretIndex_, length);
  firstVisible_ = std::clamp(firstVisible_, 0, length);
  lastVisible_ = std::clamp(lastVisible_, firstVisible_, length);
  auto between = [&](int from, int to) { return Width(dc, text, from, to - from); };
  // From the start: as many characters as fit, which is also the page for scrolling back.
  auto fillFromStart = [&] {
    int n = 0;
    int sum = 0;
    while (n < length && sum + Advance(dc, text[n]) < w) sum += Advance(dc, text[n++]);
    while (n < length && between(0, n + 1) < w) ++n;
    while (n > 0 && between(0, n) >= w) --n;
    lastVisible_ = n;
    pageChars_ = n;
  };
  // The caret on the first page of a text scrolled to its start.
  if (firstVisible_ == 0) {
    bool onFirstPage = true;
    for (int n = std::min(64, caret);; n = std::min(2 * n, caret)) {
      if (between(0, n) + kTextInset + b >= w) {
        onFirstPage = false;
        break;
      }
      if (n == caret) break;
    }
    if (onFirstPage) fillFromStart();
  }
  if (caret >= firstVisible_ && between(firstVisible_, lastVisible_) < between(firstVisible_, caret) + kTextInset + b) {
    // The caret is right of the shown range: show up to its character (and what fits in the
    // inset after it), as far back as fits.
    lastVisible_ = caret;
    while (lastVisible_ < length && between(caret, lastVisible_ + 1) < kTextInset + b) ++lastVisible_;
    firstVisible_ = FirstThatFits(dc, text, lastVisible_, w);
  } else {
    // The caret is left of the shown range: back a page at a time until it shows (a page is one
    // character before any field measured one), so Home brings the start back in one paint, a
    // full box of it, and the caret never sits outside the box.
    const int page = std::max(1, pageChars_.load());
    auto leftOfRange = [&] {
      return caret < firstVisible_ - 1 || (caret == firstVisible_ - 1 && between(caret, firstVisible_) > kTextInset);
    };
    if (firstVisible_ > 0 && leftOfRange()) {
      while (firstVisible_ > 0 && leftOfRange()) {
        firstVisible_ = std::max(0, firstVisible_ - page);
        lastVisible_ = std::min(length, firstVisible_ + page);
      }
      if (firstVisible_ == 0) fillFromStart();
    }
  }
  caretPos_.x = kTextInset + (caret >= firstVisible_ ? between(firstVisible_, caret) : -between(caret, firstVisible_));
}

void CEditControl::MeasureCaretMultiline(CDC* dc, const CString& text) {
  const int areaWidth = designSize_.cx - 2 * kTextInset;
  const int lineHeight = dc->GetTextExtent(CString(u"?")).cy;
  int x = kTextInset;
  int y = 0;
  bool first = false;
  const int count = std::min(caretIndex_, text.GetLength());
  for (int i = 0; i < count; ++i) {
    ABC abc{};
    const UINT ch = text[i];
    if (!dc->GetCharABCWidths(ch, ch, &abc)) return;  // the caret stays where it was
    x += abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    if (i == 0) first = true;
    if (x >= areaWidth) {
      x = kTextInset;
      y += lineHeight;
      first = true;
    }
    if (first) {
      x -= abc.abcA;
      first = false;
    }
    if (i == text.GetLength() - 1) x -= abc.abcC;
  }
  caretPos_ = POINT{x, y};
}

// The field with the focus wears the skin's focus ring, as buttons do: a darker grey alone is not
// seen from a sofa.
void CEditControl::DrawFocusRing(CDC* dc) {
  if (!focused_) return;
  const int width = std::max(3, designSize_.cy / 8);
  const int e = designSize_.cy / 7;
  CPen pen(PS_SOLID, width, kFocusRing);
  CPen* oldPen = dc->SelectObject(&pen);
  CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
  // A wide pen stays inside the rectangle: the ring's outer edge is the box's own.
  dc->RoundRect(0, 0, designSize_.cx, designSize_.cy, 2 * e, 2 * e);
  if (oldBrush != nullptr) dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

void CEditControl::DrawFrame(CDC* dc, const RECT*, CDC*) {
  const RECT r{0, 0, designSize_.cx - 1, designSize_.cy - 1};
  const int e = designSize_.cy / 7;
  dc->BeginPath();
  dc->RoundRect(r.left, r.top, r.right, r.bottom, 2 * e, 2 * e);
  dc->EndPath();
  dc->SelectClipPath(RGN_COPY);

  TRIVERTEX corner[4] = {Vertex(0, 0, 0x000000), Vertex(e, 0, kShadeTop), Vertex(0, e, kShadeLeft),
                         Vertex(e, e, boxColor_)};
  GRADIENT_TRIANGLE triangles[2] = {{0, 1, 3}, {0, 2, 3}};
  dc->GradientFill(corner, 4, triangles, 2, GRADIENT_FILL_TRIANGLE);
  TRIVERTEX top[2] = {Vertex(e, 0, kShadeTop), Vertex(r.right, e, boxColor_)};
  GRADIENT_RECT band{0, 1};
  dc->GradientFill(top, 2, &band, 1, GRADIENT_FILL_RECT_V);
  TRIVERTEX left[2] = {Vertex(0, e, kShadeLeft), Vertex(e, r.bottom, boxColor_)};
  dc->GradientFill(left, 2, &band, 1, GRADIENT_FILL_RECT_H);
  dc->FillSolidRect(e, e, r.right, r.bottom, boxColor_);

  CRgn pixels;
  if (rightToLeft) {
    pixels.CreateRectRgn(0, 0, designSize_.cx + static_cast<int>(static_cast<float>(designSize_.cx / 10) * scaleX_),
                         designSize_.cy);
  } else {
    pixels.CreateRectRgn(0, 0, static_cast<int>(static_cast<float>(designSize_.cx) * scaleX_) + 1,
                         static_cast<int>(static_cast<float>(designSize_.cy) * scaleY_) + 1);
  }
  dc->SelectClipRgn(&pixels);
  // With the focus the ring is the edge: the thin outline would peek out black at its corners.
  if (focused_) return;
  dc->BeginPath();
  dc->RoundRect(r.left, r.top, r.right, r.bottom, 2 * e, 2 * e);
  dc->EndPath();
  dc->StrokePath();
}
