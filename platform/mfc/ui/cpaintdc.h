// CPaintDC (BeginPaint/EndPaint for a scope), CClientDC (GetDC/ReleaseDC for a scope).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cwnd.h"

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

CORVEXA_EXPORT_END
