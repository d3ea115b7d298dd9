// How the standard controls look: a plain, light look drawn with the drawing layer.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/user/control_state.h"
#include "platform/user/controls.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace user {
namespace {

// Side of the square that holds a check mark or radio dot; the text beside it starts 4 pixels
// further right, at x = 17.
constexpr INT kBoxSize = 13;

// A memory DC with the font selected, for measuring.
class MeasureDc {
 public:
  // The DC belongs to this object while the font stays the caller's, so the font must outlive the
  // object. A null font falls back to the stock GUI font, the same choice FontOf makes for
  // drawing, which keeps measured and painted widths in step.
  explicit MeasureDc(void* font) : dc_(CreateCompatibleDC(nullptr)) {
    SelectObject(dc_, font ? static_cast<HFONT>(font) : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~MeasureDc() { DeleteDC(dc_); }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A control that was not given a font by WM_SETFONT has a null one here and is drawn with the
// stock GUI font.
HFONT FontOf(const ControlState& s) { return s.font ? static_cast<HFONT>(s.font) : GetStockObject(DEFAULT_GUI_FONT); }

// The brush lives for one call: FillRect takes it as an argument, so it is not selected into the
// DC and can be deleted at once.
void Fill(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// FrameRect draws a border one logical unit thick inside the rectangle, so a thicker frame takes
// several calls on shrinking rectangles, as FocusRing does.
void Frame(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// The focused control's mark, bold enough to be seen across a room and brighter than the default
// button's frame, so the two are never confused.
constexpr COLORREF kFocusRing = RGB(0x3D, 0x9B, 0xFF);
constexpr int kFocusRingWidth = 3;

void FocusRing(HDC dc, RECT r) {
  // Three nested frames make the ring grow inwards: for a 100 x 30 control they are (0,0,100,30),
  // (1,1,99,29) and (2,2,98,28).
  for (int i = 0; i < kFocusRingWidth; ++i) Frame(dc, RECT{r.left + i, r.top + i, r.right - i, r.bottom - i}, kFocusRing);
}

// The default colour is looked up at each call, so it follows the current system colours. A
// disabled control gets the grey text colour whatever colour was passed in. The font and text
// colour stay set on the DC afterwards.
void Text(HDC dc, const ControlState& s, const std::u16string& text, RECT r, UINT format, bool enabled,
          COLORREF color = GetSysColor(COLOR_WINDOWTEXT)) {
  SelectObject(dc, FontOf(s));
  // Without this the text would paint its own background box over the fill, highlight or button
  // face beneath it.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? color : GetSysColor(COLOR_GRAYTEXT));
  std::u16string copy = text;
  DrawTextW(dc, copy.c_str(), static_cast<int>(copy.size()), &r, format);
}

void PaintButton(HWND hwnd, HDC dc, RECT rc, const ControlState& s, bool enabled) {
  std::u16string text = WindowText(hwnd);
  UINT type = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
  // The owner draws the whole button, so none of the standard face, border or focus mark is
  // painted.
  if (type == BS_OWNERDRAW) return DrawOwnerButton(hwnd, dc, ODA_DRAWENTIRE, s);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  switch (type) {
    case BS_GROUPBOX: {
      Fill(dc, rc, face);
      SelectObject(dc, FontOf(s));
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      // The frame's top edge runs through the middle of the caption: with text 14 high it starts 7
      // pixels down.
      RECT frame{rc.left, rc.top + extent.cy / 2, rc.right, rc.bottom};
      Frame(dc, frame, GetSysColor(COLOR_BTNSHADOW));
      if (!text.empty()) {
        // This patch of face colour interrupts the frame line behind the caption. It is the text
        // width plus 4, and the text starts 2 pixels in, leaving a 2-pixel gap on both sides.
        RECT label{rc.left + 6, rc.top, rc.left + 10 + extent.cx, rc.top + extent.cy};
        Fill(dc, label, face);
        label.left += 2;
        Text(dc, s, text, label, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP, enabled);
      }
      return;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      Fill(dc, rc, face);
      bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
      // Centres the box vertically: in a control 21 high, top is (21 - 13) / 2 = 4 and the box
      // covers rows 4 to 16.
      INT top = (rc.bottom - kBoxSize) / 2;
      RECT box{0, top, kBoxSize, top + kBoxSize};
      COLORREF inside = s.pushed ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_WINDOW);
      COLORREF border = enabled ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNSHADOW);
      COLORREF mark = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
      if (radio) {
        HBRUSH brush = CreateSolidBrush(inside);
        HPEN pen = CreatePen(PS_SOLID, 1, border);
        HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (s.check == BST_CHECKED) {
          HBRUSH dot = CreateSolidBrush(mark);
          SelectObject(dc, dot);
          SelectObject(dc, GetStockObject(NULL_PEN));
          Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
          // The dot brush must be out of the DC before it is deleted, because GDI does not delete
          // an object that is still selected. The old brush and pen are put back further down for
          // the same reason.
          SelectObject(dc, brush);
          DeleteObject(dot);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
      } else {
        Fill(dc, box, inside);
        Frame(dc, box, border);
        if (s.check == BST_CHECKED) {
          HPEN pen = CreatePen(PS_SOLID, 2, mark);
          HGDIOBJ old = SelectObject(dc, pen);
          // The check mark is two strokes inside the 13-pixel box: down from (3,6) to (5,9), then
          // up to (10,3).
          MoveToEx(dc, box.left + 3, box.top + 6, nullptr);
          LineTo(dc, box.left + 5, box.top + 9);
          LineTo(dc, box.left + 10, box.top + 3);
          SelectObject(dc, old);
          DeleteObject(pen);
        } else if (s.check == BST_INDETERMINATE) {
          Fill(dc, RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, GetSysColor(COLOR_BTNSHADOW));
        }
      }
      RECT label{kBoxSize + 4, 0, rc.right, rc.bottom};
      Text(dc, s, text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
      if (s.focused && !text.empty()) {
        SelectObject(dc, FontOf(s));
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        // The dotted rectangle hugs the measured text with one pixel of margin, following the same
        // vertical centring as the label, rather than surrounding the whole control.
        RECT focus{label.left - 1, (rc.bottom - extent.cy) / 2 - 1, label.left + extent.cx + 1,
                   (rc.bottom + extent.cy) / 2 + 1};
        DrawFocusRect(dc, &focus);
      }
      return;
    }
    default: {
      bool isDefault = type == BS_DEFPUSHBUTTON;
      Fill(dc, rc, s.pushed ? RGB(0xCC, 0xE4, 0xF7) : RGB(0xE1, 0xE1, 0xE1));
      // The order of the tests matters: a disabled button gets the grey border even when it is the
      // default one.
      COLORREF border = !enabled ? GetSysColor(COLOR_BTNSHADOW)
                        : (isDefault || s.focused) ? RGB(0x00, 0x78, 0xD7)
                                                   : RGB(0xAD, 0xAD, 0xAD);
      Frame(dc, rc, border);
      // A second frame one pixel further in makes the default button's border two pixels thick.
      if (isDefault && enabled) Frame(dc, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, border);
      RECT label = rc;
      // Shifting the label by one pixel right and down makes the button look pressed.
      if (s.pushed) OffsetRect(&label, 1, 1);
      Text(dc, s, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
      if (s.focused) {
        // Drawn after the border, so the ring covers the outer three pixels, including both frames
        // of a default button. The dotted rectangle sits at 4 pixels, just inside it.
        FocusRing(dc, rc);
        RECT focus{rc.left + 4, rc.top + 4, rc.right - 4, rc.bottom - 4};
        DrawFocusRect(dc, &focus);
      }
      return;
    }
  }
}

void PaintStatic(HWND hwnd, HDC dc, RECT rc, const ControlState& s, bool enabled) {
  Fill(dc, rc, GetSysColor(COLOR_BTNFACE));
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  // The low two bits of the style hold the alignment here; any value other than centre or right is
  // drawn left-aligned.
  UINT align = (style & 0x3) == SS_CENTER ? DT_CENTER : (style & 0x3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  Text(dc, s, WindowText(hwnd), rc, align | DT_WORDBREAK, enabled);
}

void PaintEdit(HWND hwnd, HDC dc, RECT rc, const ControlState& s, bool enabled) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  bool readOnly = style & ES_READONLY;
  Fill(dc, rc, enabled && !readOnly ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
  if (s.focused) FocusRing(dc, rc);
  else Frame(dc, rc, RGB(0x7A, 0x7A, 0x7A));
  std::u16string text = WindowText(hwnd);
  // The stars replace the text before anything is measured, so scrolling, selection and caret
  // positions below match the stars on screen and not the hidden characters.
  if (style & ES_PASSWORD) text.assign(text.size(), u'*');
  SelectObject(dc, FontOf(s));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  INT top = (rc.bottom - tm.tmHeight) / 2;
  // Scroll so the caret stays in view.
  INT inner = rc.right - 6;
  // Pixel width of the characters from `from` up to but not including `to`; equal ends give an
  // empty run.
  auto width = [&](INT from, INT to) {
    SIZE e{};
    GetTextExtentPoint32W(dc, text.c_str() + from, to - from, &e);
    return static_cast<INT>(e.cx);
  };
  INT caret = std::clamp<INT>(s.selEnd, 0, static_cast<INT>(text.size()));
  // If the caret moved left of the first shown character, the view jumps back to the caret. If it
  // is too far right, the loop drops characters from the left until the run up to the caret fits.
  // With scroll 10 and caret 4, first becomes 4.
  INT first = std::min<INT>(s.scroll, caret);
  while (first < caret && width(first, caret) > inner) ++first;
  // Painting settles the scroll position and writes it back, because CharIndexAt in controls.cpp
  // uses it to turn a click into a character index.
  const_cast<ControlState&>(s).scroll = first;
  // The whole text is drawn starting left of the control: with 40 pixels scrolled off, x0 is -37,
  // which puts the first shown character at x = 3.
  INT x0 = 3 - width(0, first);
  RECT line{x0, top, rc.right - 3, top + tm.tmHeight};
  // The text is drawn with DT_NOCLIP and may start at a negative x, so this region is what keeps
  // it off the outermost pixel. The DC keeps its own copy of the region, hence the immediate
  // delete.
  HRGN clip = CreateRectRgn(1, 1, rc.right - 1, rc.bottom - 1);
  ExtSelectClipRgn(dc, clip, RGN_AND);
  DeleteObject(clip);
  Text(dc, s, text, line, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, enabled);
  // The selection may run backwards, so its ends are sorted, and they are clamped because substr
  // below throws when its start lies past the end of the text.
  INT a = std::clamp<INT>(std::min(s.selStart, s.selEnd), 0, static_cast<INT>(text.size()));
  INT b = std::clamp<INT>(std::max(s.selStart, s.selEnd), 0, static_cast<INT>(text.size()));
  if (s.focused && a != b) {
    // The selected part is painted a second time, over the plain text, in the highlight colours.
    RECT sel{x0 + width(0, a), top, x0 + width(0, b), top + tm.tmHeight};
    Fill(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
    RECT selText{sel.left, sel.top, sel.right + 2, sel.bottom};
    Text(dc, s, text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)), selText,
         DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, true, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (s.focused && !readOnly) {
    // With no selection the caret is a line one pixel wide, painted here as part of the control; a
    // read-only edit shows none.
    INT x = x0 + width(0, caret);
    Fill(dc, RECT{x, top, x + 1, top + tm.tmHeight}, GetSysColor(COLOR_WINDOWTEXT));
  }
}

// The items are passed apart from `s` because a drop-down paints its combo box's items with its
// own font and scroll position. A highlight of -1 matches no row.
void PaintRows(HDC dc, const ControlState& s, const std::vector<std::u16string>& items, RECT area, INT top,
               INT highlight, bool enabled) {
  INT rowHeight = std::max<INT>(1, LineHeight(s.font));
  // Starts at the first shown item and stops at the bottom edge, so the last row may be partly
  // visible and reach past the area.
  for (INT i = top, y = area.top; i < static_cast<INT>(items.size()) && y < area.bottom; ++i, y += rowHeight) {
    RECT row{area.left, y, area.right, y + rowHeight};
    bool lit = i == highlight;
    if (lit) Fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
    row.left += 3;
    Text(dc, s, items[static_cast<size_t>(i)], row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, enabled,
         lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
  }
}

void PaintCombo(HDC dc, RECT rc, const ControlState& s, bool enabled) {
  Fill(dc, rc, enabled ? RGB(0xE1, 0xE1, 0xE1) : GetSysColor(COLOR_BTNFACE));
  Frame(dc, rc, s.focused || s.dropDown ? RGB(0x00, 0x78, 0xD7) : RGB(0xAD, 0xAD, 0xAD));
  // The arrow's column is 17 wide, or as wide as the control is high when that is less.
  INT arrow = std::min<INT>(17, rc.bottom);
  RECT textRect{rc.left + 3, rc.top, rc.right - arrow, rc.bottom};
  // The selection is lit while the box has focus and is closed; once the list is open, the
  // highlight appears on its rows instead. The text colour below uses the same test, so the two
  // must change together.
  if (s.focused && !s.dropDown) {
    RECT lit{rc.left + 2, rc.top + 2, rc.right - arrow, rc.bottom - 2};
    Fill(dc, lit, GetSysColor(COLOR_HIGHLIGHT));
  }
  // No selection is -1, which leaves the text area empty.
  if (s.current >= 0 && s.current < static_cast<INT>(s.items.size())) {
    Text(dc, s, s.items[static_cast<size_t>(s.current)], textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
         enabled, s.focused && !s.dropDown ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
  }
  INT cx = rc.right - arrow / 2 - 1, cy = rc.bottom / 2;
  POINT triangle[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  HBRUSH brush = CreateSolidBrush(enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, triangle, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
}

void PaintTrackbar(HWND hwnd, HDC dc, RECT rc, const ControlState& s, bool enabled) {
  Fill(dc, rc, GetSysColor(COLOR_BTNFACE));
  // The same function serves hit testing and dragging, so the thumb on screen is the one the mouse
  // can grab.
  RECT thumb = TrackbarThumb(hwnd, s);
  INT mid = (thumb.top + thumb.bottom) / 2;
  RECT channel{rc.left + 5, mid - 2, rc.right - 5, mid + 2};
  Fill(dc, channel, RGB(0xE7, 0xEA, 0xEA));
  Frame(dc, channel, RGB(0xD6, 0xD6, 0xD6));
  Fill(dc, thumb, !enabled ? RGB(0xCC, 0xCC, 0xCC) : s.dragging ? RGB(0xCC, 0xCC, 0xCC) : RGB(0x00, 0x7A, 0xD9));
  if (s.focused) {
    RECT focus = rc;
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace

// Runs for WM_PAINT from CommonMessage. As WM_ERASEBKGND is answered there without erasing, a
// painter has to fill the whole client area itself or old pixels stay behind.
void PaintControl(HWND hwnd, ControlState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd);
  switch (s.kind) {
    case ControlKind::Button: PaintButton(hwnd, dc, rc, s, enabled); break;
    case ControlKind::Static: PaintStatic(hwnd, dc, rc, s, enabled); break;
    case ControlKind::Edit: PaintEdit(hwnd, dc, rc, s, enabled); break;
    case ControlKind::ComboBox: PaintCombo(dc, rc, s, enabled); break;
    case ControlKind::ListBox:
      Fill(dc, rc, GetSysColor(COLOR_WINDOW));
      PaintRows(dc, s, s.items, RECT{1, 1, rc.right - 1, rc.bottom - 1}, s.top, s.current, enabled);
      // The frame comes after the rows because a partly visible, highlighted last row can spill
      // onto the border line.
      Frame(dc, rc, RGB(0x82, 0x87, 0x90));
      break;
    case ControlKind::DropList: {
      Fill(dc, rc, GetSysColor(COLOR_WINDOW));
      // The list holds no items of its own but reads them from its combo box at paint time;
      // without an owner, an empty framed box is drawn.
      ControlState* owner = s.combo ? StateOf(s.combo) : nullptr;
      if (owner) PaintRows(dc, s, owner->items, RECT{1, 1, rc.right - 1, rc.bottom - 1}, s.top, s.hot, true);
      Frame(dc, rc, RGB(0x64, 0x64, 0x64));
      break;
    }
    case ControlKind::Trackbar: PaintTrackbar(hwnd, dc, rc, s, enabled); break;
  }
  EndPaint(hwnd, &ps);
}

// Takes a view, so callers can measure a prefix without copying it; the length is passed
// explicitly and no terminator is needed.
INT TextWidth(void* font, std::u16string_view text) {
  MeasureDc dc(font);
  SIZE e{};
  GetTextExtentPoint32W(dc.get(), text.data(), static_cast<int>(text.size()), &e);
  return e.cx;
}

INT LineHeight(void* font) {
  MeasureDc dc(font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.get(), &tm);
  // The 2 extra pixels are spacing between rows; a caller that wants the bare text height
  // subtracts them, as FitLabel does.
  return tm.tmHeight + 2;
}

SIZE DialogBaseUnits(const std::u16string& face, WORD pointSize) {
  void* font = CreateDialogFont(face, pointSize);
  // Used when measuring fails.
  SIZE units{6, 13};
  {
    // The inner block destroys the DC, which has the font selected, before the font is deleted
    // below.
    MeasureDc dc(font);
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE e{};
    TEXTMETRICW tm{};
    // The average letter width, rounded as the dialog manager rounds it.
    if (GetTextExtentPoint32W(dc.get(), letters, 52, &e) && GetTextMetricsW(dc.get(), &tm)) {
      // The 52 letters are divided by 26 to get twice the average, then halved with rounding: a
      // width of 338 gives 13, and (13 + 1) / 2 = 7, where the exact average is 6.5.
      units = SIZE{(e.cx / 26 + 1) / 2, tm.tmHeight};
    }
  }
  DeleteDialogFont(font);
  return units;
}

// The caller owns the font and releases it with DeleteDialogFont.
void* CreateDialogFont(const std::u16string& face, WORD pointSize) {
  LOGFONTW lf{};
  // Points at 96 dpi, as a character height.
  lf.lfHeight = -static_cast<LONG>((pointSize * 96 + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  std::u16string name = face.empty() ? u"MS Sans Serif" : face;
  // A name that is too long is cut at LF_FACESIZE - 1 characters; the structure was zeroed, so a
  // terminator remains.
  std::copy_n(name.c_str(), std::min<size_t>(name.size(), LF_FACESIZE - 1), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// Accepts null, so a failed CreateDialogFont needs no check by the caller.
void DeleteDialogFont(void* font) {
  if (font) DeleteObject(static_cast<HFONT>(font));
}

}  // namespace user
