/*
 * Shows the stored lines, or the window text when there are none. AddLine just stores; the first
 * Draw with lines calls Layout, which measures them, fits them to the width and starts a timer if
 * the text is too tall and scrolling is allowed. Timer messages then lead to ScrollStep, which
 * shifts the line rectangles or, in wrapped mode, a single offset, and the control is repainted.
 * Layout is not repeated until Clear, so styles, wrap mode and lines must be set before the first
 * paint or after a Clear.
 */
#include "player/ui/controls/basic/file_list_label.h"

#include <algorithm>

#include "platform/win32/clock.h"
#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CFileListLabel, CLabel)

namespace {

SharedWindowClass& Class() {
  static SharedWindowClass c(u"FileListLabelEx", CS_VREDRAW | CS_HREDRAW | CS_PARENTDC);
  return c;
}

constexpr COLORREF kMarked = 0x0000FF;  // RGB(255,0,0)
constexpr int kSplitIndent = 20;

// DT_CALCRECT makes DrawTextW size the rectangle without painting. DT_MODIFYSTRING is removed
// because the text passed here is a constant buffer.
SIZE Measure(CDC* dc, const CString& text, UINT format) {
  RECT r{0, 0, 0, 0};
  ::DrawTextW(dc->GetSafeHdc(), text.GetString(), text.GetLength(), &r, (format | DT_CALCRECT) & ~DT_MODIFYSTRING);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

CFileListLabel::~CFileListLabel() { Class().UnregisterIfPending(); }

BOOL CFileListLabel::Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return Class().CreateCounted(this, &countedWindow_, caption, style, rect, parent, id);
}

void CFileListLabel::AddLine(const WCHAR* text, BOOL marked) {
  Line line;
  // The mark becomes part of the text, so it is measured and cut along with it.
  line.text = marked ? CString(u"! ") + CString(text) : CString(text);
  line.marked = marked;
  lines_.push_back(std::move(line));
}

BOOL CFileListLabel::Clear() {
  lines_.clear();
  if (scrollTimer_ != 0 && m_hWnd != nullptr) KillTimer(kScrollTimerId);
  scrollTimer_ = 0;
  laidOut_ = FALSE;
  scrollingBack_ = FALSE;
  restUntil_ = 0;
  restArmed_ = false;
  return TRUE;
}

int CFileListLabel::SetStyleFlags(int flags) { return std::exchange(styleFlags_, flags); }
int CFileListLabel::SetWrapMode(int mode) { return std::exchange(wrapMode_, mode); }
COLORREF CFileListLabel::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }

void CFileListLabel::StartScrolling(int totalHeight) {
  // The timer test keeps a second call from starting the timer again.
  if (totalHeight > designSize_.cy && (styleFlags_ & kScroll) != 0 && scrollTimer_ == 0) {
    scrollTimer_ = SetTimer(kScrollTimerId, kScrollPeriodMs);
  }
}

void CFileListLabel::Layout(CDC* dc) {
  laidOut_ = TRUE;
  const LONG width = designSize_.cx;
  int y = 0;
  // The tests are in order of priority: kList beats kPathEllipsis, which beats kLongText. As kList
  // is the initial flag, another layout needs SetStyleFlags with a value that lacks it.
  if (styleFlags_ & kList) {
    for (Line& line : lines_) {
      const SIZE s = Measure(dc, line.text, textFormat);
      line.rect = RECT{0, y, width, y + s.cy};
      y += s.cy;
    }
    StartScrolling(y);
  } else if (styleFlags_ & kPathEllipsis) {
    const UINT format = textFormat | DT_MODIFYSTRING | DT_PATH_ELLIPSIS;
    for (Line& line : lines_) {
      std::u16string buffer(line.text.GetString());
      // DrawTextW may add up to four characters when it modifies the string, hence the spare room.
      buffer.resize(buffer.size() + 4, u'\0');
      const SIZE s = Measure(dc, line.text, textFormat);
      line.rect = RECT{0, y, width, y + s.cy};
      y += s.cy;
      RECT r = line.rect;
      ::DrawTextW(dc->GetSafeHdc(), buffer.data(), line.text.GetLength(), &r, format);
      // Going through c_str drops the padding after the terminator. The shortened text replaces
      // the full path for good.
      line.text = CString(std::u16string(buffer.c_str()));
    }
    StartScrolling(y);
  } else if ((styleFlags_ & kLongText) && wrapMode_ == kSplitPaths) {
    // One line can become several, so the result is built apart and replaces lines_ after the
    // loop.
    std::vector<Line> split;
    for (const Line& line : lines_) {
      const SIZE whole = Measure(dc, line.text, textFormat);
      if (whole.cx <= width) {
        Line kept = line;
        kept.rect = RECT{0, y, width, y + whole.cy};
        y += whole.cy;
        split.push_back(std::move(kept));
        continue;
      }
      // Cut at the last '/' that makes the part fit; the rest keeps its '/' and goes on the next
      // line, indented, cut again until every part fits, so the whole path shows. A part with no
      // '/' that fits is broken where the width ends.
      std::u16string text(line.text.GetString());
      LONG left = 0;
      while (!text.empty()) {
        // The first part has the full width and later ones lose the indent: 200, then 180.
        const LONG room = width - left;
        size_t cut = text.size();
        while (cut > 1 && Measure(dc, CString(text.substr(0, cut)), textFormat).cx > room) {
          // If "/media/films/holiday.mp4" is too wide, the cut falls at 12, giving "/media/films"
          // and then "/holiday.mp4" on the next line.
          const size_t slash = text.rfind(u'/', cut - 1);
          // A '/' at index 0 is no cut: it would give an empty part and the outer loop would never
          // end.
          if (slash != std::u16string::npos && slash > 0) {
            cut = slash;
            continue;
          }
          // No '/' left to cut at: the longest start that fits, at least one character.
          size_t fits = 1;
          while (fits < cut && Measure(dc, CString(text.substr(0, fits + 1)), textFormat).cx <= room) ++fits;
          // At least one character is taken, so the text shrinks on each pass even if the room is
          // narrower than a character.
          cut = fits;
          break;
        }
        Line part{CString(text.substr(0, cut)), {}, line.marked};
        const SIZE s = Measure(dc, part.text, textFormat);
        part.rect = RECT{left, y, width, y + s.cy};
        y += s.cy;
        split.push_back(std::move(part));
        text.erase(0, cut);
        left = kSplitIndent;
      }
    }
    StartScrolling(y);
    lines_ = std::move(split);
  } else if ((styleFlags_ & kLongText) && wrapMode_ == kWrapText) {
    textFormat = (textFormat | DT_WORDBREAK) & ~DT_SINGLELINE;
    RECT r{0, 0, width, designSize_.cy};
    ::DrawTextW(dc->GetSafeHdc(), lines_[0].text.GetString(), lines_[0].text.GetLength(), &r, textFormat | DT_CALCRECT);
    const int needed = r.bottom - r.top;
    if (needed > designSize_.cy && (styleFlags_ & kScroll)) {
      // Text 260 high in a control of 200 gives 60, so the offset runs from 0 to -60 and back.
      overflow_ = needed - designSize_.cy;
      scrollOffset_ = 0;
      if (scrollTimer_ == 0) scrollTimer_ = SetTimer(kScrollTimerId, kScrollPeriodMs);
    } else {
      if (scrollTimer_ != 0) KillTimer(kScrollTimerId);
      scrollTimer_ = 0;
      scrollOffset_ = 0;
    }
  }
}

void CFileListLabel::Rest() {
  restUntil_ = ::GetTickCount() + kRestMs;
  restArmed_ = true;
}

void CFileListLabel::ScrollStep() {
  if (restArmed_) {
    // The signed difference survives the wrap of the 32-bit tick count: a rest armed at 0xFFFFFF00
    // ends at 0xF4, and at 0xFFFFFFF0 the difference is -260, so it goes on.
    if (static_cast<int32_t>(::GetTickCount() - restUntil_) < 0) return;
    restArmed_ = false;
  }
  if (WrappedMode()) {
    if (!scrollingBack_) {
      if (--scrollOffset_ <= -overflow_) {
        scrollingBack_ = TRUE;
        Rest();
      }
    } else if (++scrollOffset_ >= 0) {
      scrollingBack_ = FALSE;
      Rest();
    }
    return;
  }
  if (lines_.empty()) return;
  auto moveAll = [this](int dy) {
    for (Line& line : lines_) {
      line.rect.top += dy;
      line.rect.bottom += dy;
    }
  };
  if (!scrollingBack_) {
    // The last line decides when the end is reached. Steps of 2 may overshoot by one unit, but the
    // way back undoes the same steps and ends at 0.
    if (lines_.back().rect.bottom > designSize_.cy) {
      moveAll(-2);
    } else {
      scrollingBack_ = TRUE;
      Rest();
    }
  } else if (lines_.front().rect.top < 0) {
    moveAll(2);
  } else {
    scrollingBack_ = FALSE;
    Rest();
  }
}

void CFileListLabel::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  if (lines_.empty()) {
    // Filled as a plain label (its window text): the text wraps over the lines the layout gives
    // it and keeps its own line breaks, instead of one line cut at the control's edge.
    const UINT single = textFormat;
    // CLabel::Draw reads this member, so it is changed for the call and put back for a later
    // Layout. DT_VCENTER works with single-line text alone, so it goes too.
    textFormat = (textFormat | DT_WORDBREAK) & ~static_cast<UINT>(DT_SINGLELINE | DT_VCENTER);
    CLabel::Draw(dc, rect, bitmapDc);
    textFormat = single;
    return;
  }
  // Measuring needs the device context the text is painted with, so layout waits for the first
  // paint.
  if (!laidOut_) Layout(dc);
  const COLORREF previous = dc->GetTextColor();
  const LONG height = designSize_.cy;
  if (WrappedMode()) {
    const Line& first = lines_[0];
    dc->SetTextColor(first.marked ? kMarked : textColor_);
    // A negative offset moves the top above the control, which scrolls the text up.
    RECT r{0, scrollOffset_, designSize_.cx, height};
    ::DrawTextW(dc->GetSafeHdc(), first.text.GetString(), first.text.GetLength(), &r, textFormat);
  } else {
    for (const Line& line : lines_) {
      RECT r = line.rect;
      UINT format;
      if (r.top > 0 && r.bottom <= height) {
        format = 0;
      } else if (r.top > 0 && r.bottom > height && r.top < height) {
        r.bottom = height;
        format = DT_SINGLELINE;
      } else if (r.top <= 0 && r.bottom > 0) {
        // A line at -12 to 8 is drawn into 0 to 8 and bottom-aligned, so its upper part is cut off
        // as it leaves. A line resting at 0 comes here as well.
        r.top = 0;
        format = DT_SINGLELINE | DT_BOTTOM;
      } else {
        continue;
      }
      dc->SetTextColor(line.marked ? kMarked : textColor_);
      ::DrawTextW(dc->GetSafeHdc(), line.text.GetString(), line.text.GetLength(), &r, format);
    }
  }
  dc->SetTextColor(previous);
}

LRESULT CFileListLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kScrollTimerId) {
        ScrollStep();
        Invalidate(TRUE);
        return 0;
      }
      break;
    case WM_DESTROY: {
      const LRESULT result = CLabel::WindowProc(message, wParam, lParam);
      if (scrollTimer_ != 0) KillTimer(kScrollTimerId);
      scrollTimer_ = 0;
      // This class has its own window class and flag; the base call above dealt with the base's
      // flag, which Create here leaves alone.
      Class().Destroyed(&countedWindow_);
      return result;
    }
    default:
      break;
  }
  return CLabel::WindowProc(message, wParam, lParam);
}
