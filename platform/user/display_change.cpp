// A change of the virtual screen's size: the screen takes the new size and every top-level
// window hears WM_DISPLAYCHANGE (32 bits per pixel, width and height in lParam).
#include <cstdio>
#include <cstdlib>

#include "platform/user/display_change.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"

LONG ChangeDisplaySize(INT width, INT height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return DISP_CHANGE_BADMODE;
  // A size named by the environment wins over the display's; the new one takes its place.
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", width, height);
  setenv("CORVEXA_SCREEN", size, 1);
  SetDisplaySize(width, height);
  AnnounceDisplayChange();
  return DISP_CHANGE_SUCCESSFUL;
}

void AnnounceDisplayChange() {
  EnumWindows(
      [](HWND window, LPARAM lParam) -> BOOL {
        ::PostMessageW(window, WM_DISPLAYCHANGE, 32, lParam);
        return TRUE;
      },
      MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
}
