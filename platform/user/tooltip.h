// The tooltip control: a small topmost popup that shows a tool's text after the pointer has
// rested over the tool, fed with the tool window's mouse messages (TTM_RELAYEVENT).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

#define TOOLTIPS_CLASSW u"tooltips_class32"
#define TOOLTIPS_CLASS TOOLTIPS_CLASSW

// Registers the class (once; later calls do nothing).
void RegisterTooltipClass();

struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
using TTTOOLINFOW = TOOLINFOW;

CORVEXA_EXPORT_END
