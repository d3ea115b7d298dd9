#include "player/ui/controls/bars/style_wnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/gdi_region.h"
#include "platform/gdi/gdiplus.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/user/tooltip.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/bars/style_info.h"
#include "player/ui/controls/basic/button_ex.h"

BEGIN_MESSAGE_MAP(CStyleWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

constexpr const WCHAR* kClassName = u"StyleWnd";
constexpr UINT kCtlColorStatic = 6;  // the kind of WM_CTLCOLORSTATIC counted from WM_CTLCOLORMSGBOX

POINT CornerOf(int corner, int cx, int cy) {
  switch (corner) {
    case kUpperRight:
      return POINT{cx, 0};
    case kDownLeft:
      return POINT{0, cy};
    case kDownRight:
      return POINT{cx, cy};
    default:
      return POINT{0, 0};
  }
}

int Scaled(float f, int v) { return static_cast<int>(f * static_cast<float>(v) + 0.5f); }

template <class List>
void PlaceList(CWnd* window, const List& list, int cx, int cy) {
  for (const auto& info : list) {
    if (info->controlId == -1) continue;
    if (info->relateCorner < kUpperLeft || info->relateCorner > kDownRight) continue;  // keeps its place
    const POINT base = CornerOf(info->relateCorner, cx, cy);
    const int x = base.x + info->xPos, y = base.y + info->yPos;
    int w = info->width, h = info->height;
    if (info->sizeCorner >= kUpperLeft && info->sizeCorner <= kDownRight) {
      const POINT far = CornerOf(info->sizeCorner, cx, cy);
      w = far.x + info->width - x;
      h = far.y + info->height - y;
    }
    if (HWND child = ::GetDlgItem(window->m_hWnd, info->controlId)) {
      ::SetWindowPos(child, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

}  // namespace

CStyleWnd::CStyleWnd(CWnd* owner, BOOL ownerSuppliesControls, int scaled)
    : ownerSuppliesControls_(ownerSuppliesControls), owner_(owner), scaled_(scaled) {}

CStyleWnd::~CStyleWnd() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CStyleWnd::SetStyleInfo(CStyleInfo* style, CStyleInfo** previous) {
  if (m_hWnd != nullptr) return FALSE;
  CStyleInfo* old = style_.release();
  style_.reset(style);
  if (previous != nullptr) {
    *previous = old;
  } else {
    delete old;
  }
  return TRUE;
}

int CStyleWnd::GetMinWidth() const { return style_ ? style_->minWidth : 0; }
int CStyleWnd::GetMinHeight() const { return style_ ? style_->minHeight : 0; }

float CStyleWnd::ScaleFactor(int clientWidth) const {
  const int minWidth = GetMinWidth();
  if (minWidth <= 0 || clientWidth >= minWidth) return 1.0f;
  const float f = static_cast<float>(clientWidth) / static_cast<float>(minWidth);
  return f == 0.0f ? 1.0f : f;
}

BOOL CStyleWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id, LPVOID param) {
  if (className == nullptr) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!::GetClassInfoExW(AfxGetResourceHandle(), kClassName, &wc)) {
      wc = WNDCLASSEXW{};
      wc.cbSize = sizeof wc;
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = ::DefWindowProcW;
      wc.hInstance = AfxGetResourceHandle();
      wc.lpszClassName = kClassName;
      if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
    }
    className = kClassName;
  }
  return CWnd::CreateEx(exStyle, className, windowName, style, rect, parent, id, param);
}

int CStyleWnd::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  if (!style_) {
    style_.reset(ReadXML((folder + fileName_).GetString()));
    if (!style_) return -1;
  }
  hollowBrush_ = ::GetStockObject(NULL_BRUSH);
  CreateControls();
  RECT client;
  GetClientRect(&client);
  PlaceChildren(client.right, client.bottom, true);
  return 0;
}

void CStyleWnd::CreateControls() {
  RegisterTooltipClass();
  toolTip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON,
                               0, 0, 0, 0, m_hWnd, nullptr, AfxGetResourceHandle(), nullptr);
  for (auto& info : style_->buttons) {
    if (info->controlId == -1) continue;
    if (!ownerSuppliesControls_) {
      auto* button = new CButtonEx;
      if (!button->LoadBitmaps((folder + info->upBmpFile).GetString(), (folder + info->downBmpFile).GetString(),
                               (folder + info->focusBmpFile).GetString(), (folder + info->disableBmpFile).GetString())) {
        delete button;
        continue;
      }
      info->button = button;
    }
    if (info->button == nullptr) continue;
    if (info->button->Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 10, 10), this,
                             static_cast<UINT>(info->controlId))) {
      if (toolTip_ != nullptr) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = m_hWnd;
        tool.uId = reinterpret_cast<UINT_PTR>(info->button->m_hWnd);
        tool.lpszText = const_cast<LPWSTR>(info->toolTip.GetString());
        ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      }
    } else {
      delete info->button;
      info->button = nullptr;
    }
  }
  if (toolTip_ != nullptr) ::SendMessageW(toolTip_, TTM_ACTIVATE, TRUE, 0);
  if (!ownerSuppliesControls_) {
    for (auto& image : style_->images) {
      const HANDLE loaded = ::LoadImageW(nullptr, (folder + image->name).GetString(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
      if (loaded != nullptr) image->bitmap.Attach(static_cast<HGDIOBJ>(loaded));
    }
  }
}

void CStyleWnd::PlaceChildren(int cx, int cy, bool buttonsToo) {
  if (!style_) return;
  if (buttonsToo) PlaceList(this, style_->buttons, cx, cy);
  PlaceList(this, style_->comboBoxes, cx, cy);
  PlaceList(this, style_->labels, cx, cy);
  PlaceList(this, style_->listCtrls, cx, cy);
}

void CStyleWnd::LayoutImages(int cx, int cy) {
  for (auto& image : style_->images) {
    if (image->bitmap.GetSafeHandle() == nullptr) break;
    RECT r{};
    switch (image->relateCorner) {
      case kUpperLeft:
        r.left = image->xPos, r.top = image->yPos;
        break;
      case kUpperRight:
        r.left = cx - 1 + image->xPos, r.top = image->yPos;
        break;
      case kDownLeft:
        r.left = image->xPos, r.top = cy - 1 + image->yPos;
        break;
      case kDownRight:
        r.left = cx - 1 + image->xPos, r.top = cy - 1 + image->yPos;
        break;
      default:
        continue;
    }
    switch (image->sizeCorner) {
      case kUpperRight:
        r.right = cx - 1 + image->width, r.bottom = image->height;
        break;
      case kDownLeft:
        r.right = image->width, r.bottom = cy - 1 + image->height;
        break;
      case kDownRight:
        r.right = cx - 1 + image->width, r.bottom = cy - 1 + image->height;
        break;
      default:
        r.right = image->width, r.bottom = image->height;
        break;
    }
    image->rect = r;
  }
}

RECT CStyleWnd::ExclusionRect(const CPositionInfo& info, const RECT& client, bool scaledVariant) const {
  int xPos = info.xPos, yPos = info.yPos, width = info.width, height = info.height;
  if (scaledVariant && scaled_ != 0 && client.right - client.left < GetMinWidth()) {
    const float f = static_cast<float>(client.right - client.left) / static_cast<float>(GetMinWidth());
    xPos = Scaled(f, xPos), yPos = Scaled(f, yPos), width = Scaled(f, width), height = Scaled(f, height);
  }
  const bool right = info.relateCorner == kUpperRight || info.relateCorner == kDownRight;
  const bool bottom = info.relateCorner == kDownLeft || info.relateCorner == kDownRight;
  RECT r;
  r.left = xPos + (right ? client.right : client.left);
  r.top = yPos + (bottom ? client.bottom : client.top);
  if (info.sizeCorner >= kUpperLeft && info.sizeCorner <= kDownRight) {
    const bool farRight = info.sizeCorner == kUpperRight || info.sizeCorner == kDownRight;
    const bool farBottom = info.sizeCorner == kDownLeft || info.sizeCorner == kDownRight;
    r.right = (farRight ? client.right : client.left) + width;
    r.bottom = (farBottom ? client.bottom : client.top) + height;
  } else {
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  return r;
}

void CStyleWnd::SetOutline(const POINT* points, int count) {
  HRGN region = ::CreatePolygonRgn(points, count, WINDING);
  if (region == nullptr) return;  // the outline it had stays
  ::DeleteObject(region);
  outline_.assign(points, points + count);
  ApplyOutline();
}

void CStyleWnd::SetClearRects(std::vector<RECT> rects) {
  const auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  if (std::equal(rects.begin(), rects.end(), clear_.begin(), clear_.end(), same)) return;
  const bool had = !clear_.empty();
  clear_ = std::move(rects);
  if (m_hWnd == nullptr) return;
  // Without an outline of its own the window had no region: none again once nothing is cut.
  if (outline_.size() < 3 && clear_.empty()) {
    if (had) ::SetWindowRgn(m_hWnd, nullptr, TRUE);
    return;
  }
  ApplyOutline();
}

void CStyleWnd::ApplyOutline() {
  if (m_hWnd == nullptr) return;
  HRGN region = nullptr;
  if (outline_.size() > 2) {
    region = ::CreatePolygonRgn(outline_.data(), static_cast<int>(outline_.size()), WINDING);
  } else {
    RECT client{};
    GetClientRect(&client);
    region = ::CreateRectRgnIndirect(&client);
  }
  if (region == nullptr) return;
  for (const RECT& r : clear_) {
    HRGN cut = ::CreateRectRgnIndirect(&r);
    if (cut == nullptr) continue;
    ::CombineRgn(region, region, cut, RGN_DIFF);
    ::DeleteObject(cut);
  }
  RECT box{};
  if (::GetRgnBox(region, &box) == NULLREGION) {
    // Cut away whole: an empty region list would stand for the whole window instead.
    ::DeleteObject(region);
    const RECT none{0, 0, 0, 0};
    ::SetWindowRegionRects(m_hWnd, &none, 1, TRUE);
    return;
  }
  // The window owns the region from here on.
  ::SetWindowRgn(m_hWnd, region, TRUE);
}

void CStyleWnd::OnSize(UINT type, int cx, int cy) {
  Default();
  if (type != SIZE_RESTORED || !style_) return;
  const int pointCount = static_cast<int>(style_->regionPoints.size());
  // Without an outline the cut region is the client's: it follows the new size.
  if (pointCount <= 2 && !clear_.empty()) ApplyOutline();
  if (scaled_ == 0) {
    if (pointCount > 2) {
      std::vector<POINT> points;
      for (const auto& p : style_->regionPoints) {
        // A point of no corner counts as one of the upper left.
        const int corner = p->corner >= kUpperLeft && p->corner <= kDownRight ? static_cast<int>(p->corner) : 1;
        const POINT base = CornerOf(corner, cx, cy);
        points.push_back(POINT{base.x + p->xPos, base.y + p->yPos});
      }
      SetOutline(points.data(), pointCount);
    }
    PlaceChildren(cx, cy, true);
    LayoutImages(cx, cy);
    return;
  }
  const float f = ScaleFactor(cx);
  if (pointCount > 2) {
    std::vector<POINT> points;
    for (const auto& p : style_->regionPoints) points.push_back(POINT{Scaled(f, p->xPos), Scaled(f, p->yPos)});
    SetOutline(points.data(), pointCount);
  }
  RECT client;
  GetClientRect(&client);
  for (const auto& info : style_->buttons) {
    if (info->controlId == -1) continue;
    if (HWND child = ::GetDlgItem(m_hWnd, info->controlId)) {
      ::SetWindowPos(child, nullptr, Scaled(f, info->xPos) + client.left, Scaled(f, info->yPos) + client.top,
                     Scaled(f, info->width), Scaled(f, info->height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  Invalidate(TRUE);
  UpdateWindow();
  PlaceChildren(cx, cy, false);
}

void CStyleWnd::DrawImages(CDC* memory, CDC* images, const RECT& client, const RECT& paint) {
  for (const auto& image : style_->images) {
    if (image->bitmap.GetSafeHandle() == nullptr) continue;
    // An image without a size corner is stretched over the whole client, so that is its place:
    // a scaled window never lays its images out, and their empty rectangle left every repaint
    // away from the top-left corner (a button hidden on the shown function bar) white.
    const RECT& r = image->sizeCorner != kCornerNone ? image->rect : client;
    if (r.right < paint.left || paint.right < r.left || r.bottom < paint.top || paint.bottom < r.top) continue;
    if (image->sizeCorner != kCornerNone) {
      BITMAP info{};
      image->bitmap.GetBitmap(&info);
      CBitmap* old = images->SelectObject(&image->bitmap);
      memory->StretchBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, images, 0, 0, info.bmWidth,
                         std::abs(info.bmHeight), SRCCOPY);
      images->SelectObject(old);
    } else {
      Gdiplus::Bitmap picture(static_cast<HBITMAP>(image->bitmap.GetSafeHandle()), nullptr);
      Gdiplus::Graphics graphics(memory->GetSafeHdc());
      graphics.DrawImage(&picture, 0.0f, 0.0f, static_cast<Gdiplus::REAL>(client.right - client.left),
                         static_cast<Gdiplus::REAL>(client.bottom - client.top));
    }
  }
}

void CStyleWnd::ExcludeButtons(CDC* dc, const RECT& client, bool scaledVariant) {
  for (const auto& info : style_->buttons) {
    if (info->controlId == -1) continue;
    // A hidden button leaves its place to the artwork under it.
    if (HWND button = ::GetDlgItem(m_hWnd, info->controlId);
        button != nullptr && (::GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE) == 0)
      continue;
    const RECT r = ExclusionRect(*info, client, scaledVariant);
    dc->ExcludeClipRect(&r);
  }
}

void CStyleWnd::OnPaint() {
  CPaintDC paint(this);
  RECT client;
  GetClientRect(&client);
  const RECT area = paint.m_ps.rcPaint;
  const int w = client.right - client.left, h = client.bottom - client.top;
  CDC memory, images;
  CBitmap buffer;
  if (!style_ || !memory.CreateCompatibleDC(&paint) || !images.CreateCompatibleDC(&paint) ||
      !buffer.CreateCompatibleBitmap(&paint, w + 1, h + 1)) {
    return;
  }
  CBitmap* initial = memory.SelectObject(&buffer);
  memory.FillSolidRect(0, 0, w + 1, h + 1, RGB(255, 255, 255));
  memory.SetStretchBltMode(COLORONCOLOR);
  DrawImages(&memory, &images, client, area);
  ExcludeButtons(&paint, client, ScaledButtonExclusion());
  paint.BitBlt(area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1, &memory, area.left,
               area.top, SRCCOPY);
  memory.SelectObject(initial);
}

void CStyleWnd::OnDestroy() {
  Default();
  style_.reset();  // destroys and deletes the buttons its entries own
  if (toolTip_ != nullptr && ::IsWindow(toolTip_)) ::DestroyWindow(toolTip_);
  toolTip_ = nullptr;
  hollowBrush_ = nullptr;
}

LRESULT CStyleWnd::OnCtlColor(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT standard = DefWindowProc(message, wParam, lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  if (style_) {
    for (const auto& label : style_->labels) {
      if (label->controlId != id) continue;
      ::SetTextColor(dc, label->textColor);
      ::SetBkMode(dc, TRANSPARENT);
      if (label->backgroundColor != static_cast<COLORREF>(-1) && label->backgroundBrush.GetSafeHandle() != nullptr)
        return reinterpret_cast<LRESULT>(label->backgroundBrush.GetSafeHandle());
      return reinterpret_cast<LRESULT>(hollowBrush_);
    }
    for (const auto& combo : style_->comboBoxes) {
      if (combo->controlId != id) continue;
      ::SetTextColor(dc, combo->textColor);
      ::SetBkColor(dc, combo->backgroundColor);
      break;
    }
  }
  if (message - WM_CTLCOLORMSGBOX == kCtlColorStatic) {
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(hollowBrush_);
  }
  return standard;
}

BOOL CStyleWnd::PreTranslateMessage(MSG* msg) {
  if (toolTip_ != nullptr && msg->message >= WM_MOUSEMOVE && msg->message <= WM_MBUTTONUP &&
      msg->message != WM_LBUTTONDBLCLK && msg->message != WM_RBUTTONDBLCLK) {
    ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  }
  return CWnd::PreTranslateMessage(msg);
}

LRESULT CStyleWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool ownerThere = owner_ != nullptr && ::IsWindow(owner_->m_hWnd);
  switch (message) {
    case WM_COMMAND:
    case WM_APPCOMMAND:
      if (ownerThere) return owner_->SendMessage(message, wParam, lParam);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCOMMAND:
      if (ownerThere) owner_->PostMessage(message, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (ownerThere) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(&p);
        owner_->ScreenToClient(&p);
        owner_->PostMessage(WM_MOUSEMOVE, wParam, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      }
      break;
    default:
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return OnCtlColor(message, wParam, lParam);
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
