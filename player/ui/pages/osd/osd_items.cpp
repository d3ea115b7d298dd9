#include "player/ui/pages/osd/osd_items.h"

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/gdi_object.h"

#include <string_view>

COsdInfo::COsdInfo(CWnd* ownerWindow) : owner(ownerWindow) {}

COsdInfo::~COsdInfo() = default;

void COsdInfo::Prepare(int what) {
  if (what == 1) ++prepared;
}

void COsdInfo::SetFont(int pointTenths) {
  font = std::make_unique<CFont>();
  font->CreatePointFont(pointTenths, u"Segoe UI");
  fontTenths = pointTenths;
}

void COsdInfo::SetSecondFont(int pointTenths) {
  secondFont = std::make_unique<CFont>();
  secondFont->CreatePointFont(pointTenths, u"Segoe UI");
  secondFontTenths = pointTenths;
}

bool COsdInfo::AnimateStep() {
  if (!animated) return false;
  ++animationSteps;
  // The second line of a channel display fades in over a few steps, then stands.
  if (animationSteps >= 10) animated = 0;
  return animated != 0;
}

void COsdInfo::Draw(CDC* dc, const RECT& box) const {
  if (dc == nullptr || box.right <= box.left || box.bottom <= box.top) return;
  dc->FillSolidRect(&box, RGB(16, 16, 24));
  CBrush frame;
  frame.CreateSolidBrush(color);
  dc->FrameRect(&box, &frame);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(color);
  CString lines[3] = {text, secondText, thirdText};
  CString number1;
  if (std::string_view(ClassName()) == "CVolumeOsd") {
    if (secondNumber != 0) lines[0] = u"Mute";
    else lines[0].Format(u"Volume %d", number);
  } else if (std::string_view(ClassName()) != "CChOsd" && std::string_view(ClassName()) != "CTextInfoOsd" &&
             std::string_view(ClassName()) != "CVideoInfoOsd" && std::string_view(ClassName()) != "CAudioModeOsd") {
    number1.Format(u"%d", number);
    // The number stands on a line of its own under its caption.
    if (lines[1].IsEmpty()) {
      lines[1] = number1;
      number1.Empty();
    }
  }
  RECT inner{box.left + 6, box.top + 2, box.right - 6, box.bottom - 2};
  CFont* first = font != nullptr ? font.get() : nullptr;
  CFont* second = secondFont != nullptr ? secondFont.get() : first;
  CFont* old = first != nullptr ? dc->SelectObject(first) : nullptr;
  const int height = inner.bottom - inner.top;
  const int rows = 1 + (lines[1].IsEmpty() ? 0 : 1) + (lines[2].IsEmpty() ? 0 : 1);
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    CString line = lines[i];
    if (i == 0 && !number1.IsEmpty()) line += CString(u" ") + number1;
    if (line.IsEmpty() && i > 0) continue;
    if (i == 1 && second != nullptr) dc->SelectObject(second);
    RECT band{inner.left, inner.top + height * row / rows, inner.right, inner.top + height * (row + 1) / rows};
    dc->DrawText(line, &band, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    ++row;
  }
  if (old != nullptr) dc->SelectObject(old);
}

void COsdWnd::Redraw() {
  ++redraws;
  if (m_hWnd != nullptr) {
    Invalidate(TRUE);
    UpdateWindow();
  }
}

LRESULT COsdWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(&client, colorKey_);
    if (item_ != nullptr) item_->Draw(&dc, client);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return CWnd::WindowProc(message, wParam, lParam);
}

const char16_t* COsdWnd::ClassName() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZelkOsdWindow";
    RegisterClassExW(&wc);
    return true;
  }();
  (void)registered;
  return u"ZelkOsdWindow";
}
