/*
 * Draws and operates a list of rows whose values are changed with arrow images, by mouse or
 * keyboard. Rows live in parallel containers indexed by row number, and hover is one number: the
 * row for a left arrow, the row plus the row count for a right one, -1 for none. Drawing stores
 * the arrow rectangles that mouse moves are later tested against, so hit testing follows the last
 * paint. Clicks and keys change the current choice through one step routine that also notifies the
 * parent. A timer, started by the first drawing, shifts the background and repaints.
 */
#include "player/ui/controls/bars/panel_ctrl.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPanelCtrl, CCommonControl)

BEGIN_MESSAGE_MAP(CPanelCtrl, CCommonControl)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr const WCHAR* kClassName = u"Panel Window";

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

TRIVERTEX Vertex(LONG x, LONG y, COLORREF c) {
  // Vertex channels are 16 bits wide with the 8-bit colour in the high byte, so 255 becomes 65280.
  return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8), static_cast<COLOR16>(GetGValue(c) << 8),
                   static_cast<COLOR16>(GetBValue(c) << 8), 0};
}

void VerticalGradient(CDC* dc, const RECT& r, COLORREF top, COLORREF bottom) {
  TRIVERTEX v[2] = {Vertex(r.left, r.top, top), Vertex(r.right, r.bottom, bottom)};
  GRADIENT_RECT mesh{0, 1};
  dc->GradientFill(v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

// A grey level as the 16-bit vertex channel.
void HorizontalGrey(CDC* dc, LONG x0, LONG x1, LONG top, LONG bottom, int grey0, int grey1) {
  if (x1 <= x0) return;
  TRIVERTEX v[2];
  v[0] = TRIVERTEX{x0, top, static_cast<COLOR16>(grey0), static_cast<COLOR16>(grey0), static_cast<COLOR16>(grey0), 0};
  v[1] = TRIVERTEX{x1, bottom, static_cast<COLOR16>(grey1), static_cast<COLOR16>(grey1), static_cast<COLOR16>(grey1), 0};
  GRADIENT_RECT mesh{0, 1};
  dc->GradientFill(v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
}

// Replaces the context's clip region, so callers put it between SaveDC and RestoreDC to get the
// old one back.
void SelectRoundClip(CDC* dc, const RECT& r) {
  dc->BeginPath();
  dc->RoundRect(r.left, r.top, r.right, r.bottom, 30, 30);
  dc->EndPath();
  dc->SelectClipPath(RGN_COPY);
}

}  // namespace

CPanelCtrl::CPanelCtrl() : CCommonControl(WM_CTLCOLORDLG) {
  // Slots 0 to 3 hold the left arrow's images at rest, pressed, hovered and with no choice further
  // left; slots 4 to 7 hold the same for the right arrow.
  stateBitmaps_.resize(9, nullptr);
  useBackgroundSnapshot = false;
}

BOOL CPanelCtrl::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id, LPVOID param) {
  if (className == nullptr) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!::GetClassInfoExW(AfxGetResourceHandle(), kClassName, &wc)) {
      wc = WNDCLASSEXW{};
      wc.cbSize = sizeof wc;
      wc.style = CS_VREDRAW | CS_HREDRAW;
      wc.lpfnWndProc = ::DefWindowProcW;
      wc.hInstance = AfxGetResourceHandle();
      wc.lpszClassName = kClassName;
      if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
    }
    className = kClassName;
  }
  return CCommonControl::CreateEx(exStyle, className, windowName, style, rect, parent, id, param);
}

// Returns the new row's number, or -1 when the panel is full. The choice starts at 0 though the
// row has none yet; until AddItemValue supplies one, LastChoice is -1, so the row draws no box and
// cannot be stepped.
int CPanelCtrl::AddItem(const CString& name) {
  if (itemCount_ >= kMaxRows) return -1;
  itemNames_.push_back(name);
  currentValues_.push_back(0);
  itemValues_[static_cast<size_t>(itemCount_)].clear();
  return itemCount_++;
}

int CPanelCtrl::SetItemName(int row, const CString& text) {
  if (!RowValid(row)) return -1;
  itemNames_[static_cast<size_t>(row)] = text;
  return 1;
}

int CPanelCtrl::AddItemValue(int row, const CString& text) {
  if (!RowValid(row)) return -1;
  itemValues_[static_cast<size_t>(row)].push_back(text);
  return LastChoice(row);
}

int CPanelCtrl::SetItemValue(int row, int choice, const CString& text) {
  if (!RowValid(row) || choice < 0 || choice > LastChoice(row)) return 0;
  itemValues_[static_cast<size_t>(row)][static_cast<size_t>(choice)] = text;
  return 1;
}

// Sets the choice without posting to the parent or asking for a repaint. Returns 0 and changes
// nothing when the row or choice is out of range.
int CPanelCtrl::SetCurrentValue(int row, int choice) {
  if (!RowValid(row) || choice < 0 || choice > LastChoice(row)) return 0;
  currentValues_[static_cast<size_t>(row)] = choice;
  return 1;
}

int CPanelCtrl::GetCurrentValue(int row) const {
  return RowValid(row) ? currentValues_[static_cast<size_t>(row)] : -1;
}

// Measures the resting images and refreshes the hover images. A null bitmap leaves a zero size,
// and DrawArrow draws nothing while the left size is zero.
void CPanelCtrl::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap != nullptr) bitmap->GetBitmap(&info);
  const SIZE size{info.bmWidth, std::abs(info.bmHeight)};
  if (index == 0) leftArrowSize_ = size;
  if (index == 4) rightArrowSize_ = size;
  if (index == 2) leftActiveBitmap_ = bitmap;
  if (index == 6) rightActiveBitmap_ = bitmap;
}

void CPanelCtrl::DrawBackground(CDC* dc, const RECT& r) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w < 1 || h < 1) return;
  const int s = sheenOffset_;
  const int band = w / 8;
  // The ramp, the half-width piece and the white band add up to exactly w, so the three close a
  // ring that can start anywhere. For w = 800 they are 300, 400 and 100.
  const int ramp = w - band - w / 2;
  const int saved = dc->SaveDC();
  SelectRoundClip(dc, r);
  // A gradient from x0 over `length` units, continued from the left edge where it passes the
  // right one; the split point takes the colour the gradient has there.
  auto segment = [&](int x0, int length, int grey0, int grey1) {
    if (length <= 0) return;
    x0 %= w;
    const int x1 = x0 + length;
    if (x1 <= w) {
      HorizontalGrey(dc, r.left + x0, r.left + x1, r.top, r.bottom, grey0, grey1);
      return;
    }
    // With w = 800, x0 = 700 and length 300, the first 100 units run from 65535 to 61766 and the
    // other 200 go on from there at the left edge.
    const int split = grey0 + (grey1 - grey0) * (w - x0) / length;
    HorizontalGrey(dc, r.left + x0, r.left + w, r.top, r.bottom, grey0, split);
    HorizontalGrey(dc, r.left, r.left + x1 - w, r.top, r.bottom, split, grey1);
  };
  segment(s, ramp, 0xFFFF, 0xD3D3);
  segment(s + ramp, w / 2, 0xD3D3, 0xD3D3 + 0x2C2C);
  dc->FillSolidRect(r.left + s - band, r.top, band, h, RGB(255, 255, 255));
  // With s = 30 and a band of 100 in a width of 800, the band spans -70 to 30; the part cut off on
  // the left is drawn again at 730 to 800.
  if (s - band < 0) dc->FillSolidRect(r.left + s - band + w, r.top, w - (s - band + w), h, RGB(255, 255, 255));
  for (int x = 6; x < w; x += 20) {
    // The backdrop varies only from left to right, so one sample gives the colour for the whole
    // column of dots. It must be read before the column is drawn; outside the clip it fails and
    // the column is skipped.
    const COLORREF under = dc->GetPixel(r.left + x, r.top + 11);
    if (under == CLR_INVALID) continue;
    // A channel of 255 becomes 230 and one of 211 becomes 199, so the dots stay slightly darker
    // than the ramp.
    auto dim = [](BYTE c) { return static_cast<BYTE>(c * 0.7 + 52); };
    const COLORREF dot = RGB(dim(GetRValue(under)), dim(GetGValue(under)), dim(GetBValue(under)));
    for (int y = 11; y < h; y += 20) dc->FillSolidRect(r.left + x, r.top + y, 4, 4, dot);
  }
  dc->RestoreDC(saved);
}

void CPanelCtrl::DrawArrow(CDC* dc, CDC* imageDc, CBitmap* bitmap, int x, int y, int side) {
  if (bitmap == nullptr || leftArrowSize_.cx <= 0 || leftArrowSize_.cy <= 0) return;
  CBitmap* old = imageDc->SelectObject(bitmap);
  dc->TransparentBlt(x, y, side, side, imageDc, 0, 0, leftArrowSize_.cx, leftArrowSize_.cy, colorKey_);
  imageDc->SelectObject(old);
}

void CPanelCtrl::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  if (timer_ == 0) timer_ = SetTimer(kSheenTimerId, kSheenPeriodMs);
  const RECT r = *rect;
  dc->FillSolidRect(&r, backgroundColor);
  DrawBackground(dc, r);

  int nameWidth = 0, arrow = 0;
  for (const CString& name : itemNames_) {
    const CSize extent = dc->GetTextExtent(name);
    nameWidth = std::max<int>(nameWidth, extent.cx);
    arrow = static_cast<int>(1.2 * extent.cy);
  }
  nameWidth += 10;
  const CSize titleSize = dc->GetTextExtent(title_);

  const int saved = dc->SaveDC();
  SelectRoundClip(dc, r);
  VerticalGradient(dc, RECT{0, 0, r.right, titleSize.cy + 20}, RGB(255, 255, 0), RGB(248, 185, 15));
  RECT titleRect{50, 10, 50 + titleSize.cx, titleSize.cy + 20};
  dc->DrawText(title_, &titleRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  leftArrowRects_.assign(static_cast<size_t>(itemCount_), RECT{});
  rightArrowRects_.assign(static_cast<size_t>(itemCount_), RECT{});
  int y = titleSize.cy + 35;
  for (int row = 0; row < itemCount_; ++row) {
    const size_t i = static_cast<size_t>(row);
    const int current = currentValues_[i];
    const int last = LastChoice(row);
    dc->SetTextColor(textColor);
    RECT nameRect{0, y, nameWidth, y + arrow + 10};
    dc->DrawText(itemNames_[i], &nameRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    const int leftX = nameWidth + 10;
    // At an end of the range the exhausted image wins over hover and press.
    CBitmap* left = current <= 0 ? stateBitmaps_[3] : (hoverArrow_ == row ? leftActiveBitmap_ : stateBitmaps_[0]);
    DrawArrow(dc, bitmapDc, left, leftX, y, arrow);
    leftArrowRects_[i] = RECT{leftX, y, leftX + arrow, y + arrow};

    const int rightX = r.right - arrow - 20;
    CBitmap* right =
        current >= last ? stateBitmaps_[7] : (hoverArrow_ == row + itemCount_ ? rightActiveBitmap_ : stateBitmaps_[4]);
    DrawArrow(dc, bitmapDc, right, rightX, y, arrow);
    rightArrowRects_[i] = RECT{rightX, y, rightX + arrow, y + arrow};

    // False for a row without choices, where current is 0 and last is -1; indexing itemValues_
    // below depends on this test.
    const bool hasBox = current >= 0 && current <= last;
    if (hasBox) {
      RECT box{nameWidth + arrow + 20, y, r.right - arrow - 30, y + arrow};
      dc->RoundRect(box.left, box.top, box.right, box.bottom, 20, 20);
      if (row == selectedRow_) {
        VerticalGradient(dc, RECT{box.left + 3, y + 3, box.right - 2, box.bottom}, RGB(255, 255, 255),
                         RGB(211, 211, 211));
        dc->SetTextColor(selectedTextColor);
      } else {
        dc->SetTextColor(textColor);
      }
      dc->DrawText(itemValues_[i][static_cast<size_t>(current)], &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    y += (hasBox ? arrow : arrow + 10) + 15;
  }
  dc->RestoreDC(saved);
}

void CPanelCtrl::OnTimer(UINT_PTR id) {
  if (id != kSheenTimerId || timer_ == 0) {
    Default();
    return;
  }
  RECT client;
  GetClientRect(&client);
  const int left = static_cast<int>(static_cast<float>(client.left) / scaleX_ + 0.999f);
  const int right = static_cast<int>(static_cast<float>(client.right) / scaleX_ + 0.999f);
  sheenOffset_ += 10;
  // Keeps the offset from passing the design width: at 800 units it goes 790, 800, 10. The value
  // 800 itself is folded to 0 by the modulo in DrawBackground.
  if (right - left < sheenOffset_) sheenOffset_ -= right - left;
  Invalidate(TRUE);
}

void CPanelCtrl::OnDestroy() {
  CCommonControl::OnDestroy();
  if (timer_ != 0) KillTimer(kSheenTimerId);
  timer_ = 0;
}

void CPanelCtrl::OnMouseMove(UINT, CPoint point) {
  // While a press holds the capture, hover stays frozen, so the release acts on the arrow that was
  // pressed.
  if (GetCapture() != this) {
    const POINT p{static_cast<LONG>(static_cast<float>(point.x) / scaleX_),
                  static_cast<LONG>(static_cast<float>(point.y) / scaleY_)};
    for (int row = 0; row < static_cast<int>(leftArrowRects_.size()) && row < itemCount_; ++row) {
      const RECT& left = leftArrowRects_[static_cast<size_t>(row)];
      const RECT& right = rightArrowRects_[static_cast<size_t>(row)];
      if (Inside(right, p)) {
        hoverArrow_ = row + itemCount_;
        selectedRow_ = row;
        break;
      }
      if (Inside(left, p)) {
        hoverArrow_ = row;
        selectedRow_ = row;
        break;
      }
      // Cleared on a miss and set on a later hit, so leaving the rows ends with neither hover nor
      // selection.
      hoverArrow_ = -1;
      selectedRow_ = -1;
      if (Inside(RECT{left.right + 10, left.top, right.left - 10, left.bottom}, p)) {
        selectedRow_ = row;
        break;
      }
    }
    Invalidate(TRUE);
  }
  Default();
}

void CPanelCtrl::OnLButtonDown(UINT, CPoint) {
  if (hoverArrow_ < 0) return;
  SetCapture();
  if (hoverArrow_ < itemCount_) {
    leftActiveBitmap_ = stateBitmaps_[1];
  } else {
    rightActiveBitmap_ = stateBitmaps_[5];
  }
  Invalidate(TRUE);
}

// Callers check the range first, since nothing here does. The value is stored before the message
// is posted, so GetCurrentValue already agrees when the parent handles it. Row 2 at choice 3 is
// sent as 0x00030002.
void CPanelCtrl::Step(int row, int delta) {
  int& current = currentValues_[static_cast<size_t>(row)];
  current += delta;
  if (CWnd* parent = GetParent()) {
    parent->PostMessage(kChoiceMessage, static_cast<WPARAM>((row & 0xFFFF) | (current & 0xFFFF) << 16), 0);
  }
}

void CPanelCtrl::OnLButtonUp(UINT, CPoint) {
  if (hoverArrow_ < 0) return;
  ::ReleaseCapture();
  if (hoverArrow_ < itemCount_) {
    const int row = hoverArrow_;
    if (currentValues_[static_cast<size_t>(row)] > 0) Step(row, -1);
    leftActiveBitmap_ = stateBitmaps_[2];
  } else if (RowValid(hoverArrow_ - itemCount_)) {
    const int row = hoverArrow_ - itemCount_;
    if (currentValues_[static_cast<size_t>(row)] < LastChoice(row)) Step(row, +1);
    rightActiveBitmap_ = stateBitmaps_[6];
  }
  Invalidate(TRUE);
}

// Keys and system commands that HandleKey refuses are posted to the parent and do not reach the
// base class.
LRESULT CPanelCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
      message == WM_SYSCOMMAND) {
    if (HandleKey(message, static_cast<UINT>(wParam))) return 0;
    if (CWnd* parent = GetParent()) return parent->PostMessage(message, wParam, lParam);
    return 0;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}

bool CPanelCtrl::HandleKey(UINT message, UINT key) {
  if (message == WM_KEYUP) {
    if (key != VK_LEFT && key != VK_RIGHT) return false;
    hoverArrow_ = -1;
    return true;
  }
  if (message != WM_KEYDOWN) return false;
  switch (key) {
    case VK_UP:
      // Up from no selection or from row 0 goes to the last row; with no rows the result is -1,
      // still no selection.
      selectedRow_ = selectedRow_ <= 0 ? itemCount_ - 1 : selectedRow_ - 1;
      Invalidate(TRUE);
      return true;
    case VK_DOWN:
      selectedRow_ = itemCount_ == 0 ? -1 : selectedRow_ >= itemCount_ - 1 ? 0 : selectedRow_ + 1;
      Invalidate(TRUE);
      return true;
    case VK_LEFT:
      if (RowValid(selectedRow_) && currentValues_[static_cast<size_t>(selectedRow_)] > 0) {
        hoverArrow_ = selectedRow_;
        Invalidate(TRUE);
        Step(selectedRow_, -1);
      }
      // The key counts as handled even at the end of the range, so the parent does not get it.
      return true;
    case VK_RIGHT:
      if (RowValid(selectedRow_) && currentValues_[static_cast<size_t>(selectedRow_)] < LastChoice(selectedRow_)) {
        hoverArrow_ = selectedRow_ + itemCount_;
        Invalidate(TRUE);
        Step(selectedRow_, +1);
      }
      return true;
    default:
      return false;
  }
}
