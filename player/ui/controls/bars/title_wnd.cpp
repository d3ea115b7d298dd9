/*
 * Paints the title bar's artwork and turns mouse input on the bar into moving, maximising or
 * restoring the owner window. Creation and later size changes set wide_ from the client width, and
 * DrawImages reads it to choose which images appear and where. A double click takes two steps: its
 * message only sets a flag, and the button release that follows changes the owner's state.
 */
#include "player/ui/controls/bars/title_wnd.h"

#include "platform/mfc/ui/cpaintdc.h"
#include "player/ui/controls/bars/style_info.h"

BEGIN_MESSAGE_MAP(CTitleWnd, CStyleWnd)
  ON_WM_LBUTTONDOWN()
  ON_WM_SIZE()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CREATE()
END_MESSAGE_MAP()

CTitleWnd::CTitleWnd(CWnd* owner, BOOL ownerSuppliesControls, int rightToLeft)
    : CStyleWnd(owner, ownerSuppliesControls, 0), rightToLeft_(rightToLeft) {
  fileName_ = u"Title.xml";
}

int CTitleWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CStyleWnd::OnCreate(cs) == -1) return -1;
  // The layout bit is cleared as well as set, so a style brought in at creation cannot contradict
  // rightToLeft_.
  const LONG_PTR exStyle = GetExStyle();
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                      rightToLeft_ ? exStyle | WS_EX_LAYOUTRTL : exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
  RECT client;
  GetClientRect(&client);
  wide_ = client.right - client.left >= GetMinWidth();
  return 0;
}

void CTitleWnd::OnSize(UINT type, int cx, int cy) {
  CStyleWnd::OnSize(type, cx, cy);
  // Which artwork fits is known from the width alone, at every size.
  wide_ = cx >= GetMinWidth();
}

void CTitleWnd::DrawImages(CDC* memory, CDC* images, const RECT& client, const RECT& paint) {
  (void)client;
  for (const auto& image : style_->images) {
    if (image->bitmap.GetSafeHandle() == nullptr) continue;
    RECT r = image->rect;
    if (r.right < paint.left || paint.right < r.left || r.bottom < paint.top || paint.bottom < r.top) continue;
    if (!wide_) {
      if (image->name == u"1001") continue;  // the full artwork waits for a wide bar
      // Keeps the width while moving the image to the left edge, so right must change before left
      // is zeroed: 300..420 becomes 0..120.
      r.right -= r.left;
      r.left = 0;
    }
    RECT visible;
    // Rectangles that merely touch pass the test above; their empty intersection drops them here.
    if (!::IntersectRect(&visible, &r, &paint)) continue;
    // Both rectangles move together after clipping, so the source offset passed to BitBlt is
    // unchanged: lefts of 40 and 60 become 162 and 182, still 20 apart.
    if (rightToLeft_) {
      ::OffsetRect(&r, kRightToLeftShift, 0);
      ::OffsetRect(&visible, kRightToLeftShift, 0);
    }
    CBitmap* old = images->SelectObject(&image->bitmap);
    BITMAP info{};
    image->bitmap.GetBitmap(&info);
    // A place of another size than the artwork (a bar grown with a large screen) stretches it.
    const bool stretched = info.bmWidth != r.right - r.left || std::abs(info.bmHeight) != r.bottom - r.top;
    if (image->sizeCorner != kCornerNone || stretched) {
      memory->StretchBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, images, 0, 0, info.bmWidth,
                         std::abs(info.bmHeight), SRCCOPY);
    } else {
      memory->BitBlt(visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top, images,
                     visible.left - r.left, visible.top - r.top, SRCCOPY);
    }
    images->SelectObject(old);
  }
}

bool CTitleWnd::OwnerMaximised() const { return owner_ != nullptr && ::IsZoomed(owner_->m_hWnd); }

void CTitleWnd::OnLButtonDown(UINT, CPoint point) {
  if (owner_ != nullptr && !OwnerMaximised()) {
    owner_->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  }
  Default();
}

void CTitleWnd::OnLButtonDblClk(UINT, CPoint) {
  // This message replaces the second press, so no drag starts; acting waits for the release.
  dblClickPending_ = true;
  Default();
}

void CTitleWnd::OnLButtonUp(UINT, CPoint) {
  if (dblClickPending_ && owner_ != nullptr) {
    const LONG_PTR style = owner_->GetStyle();
    // The sizing border belongs to the restored state: it is put back before restoring and removed
    // before maximising.
    if (OwnerMaximised()) {
      if (!(style & WS_THICKFRAME)) owner_->ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED);
      owner_->ShowWindow(SW_RESTORE);
    } else {
      if (style & WS_THICKFRAME) owner_->ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
      owner_->ShowWindow(SW_MAXIMIZE);
    }
    dblClickPending_ = false;
  }
  Default();
}
