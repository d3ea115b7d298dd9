// Glimmerpane: the maker's program the receiver starts when a full-screen app is in front; this
// stand-in brings the desktop forward through the desktop-mode utility beside it.
#include <cstdio>

#include "platform/win32/module.h"

int main() {
  HMODULE utility = LoadLibraryW(u"ZelkWin8Util");
  if (!utility) {
    std::fprintf(stderr, "Glimmerpane: ZelkWin8Util not found\n");
    return 1;
  }
  auto switchToDesktop = reinterpret_cast<BOOL (*)()>(GetProcAddress(utility, "SwitchToDesktop"));
  BOOL done = switchToDesktop ? switchToDesktop() : FALSE;
  FreeLibrary(utility);
  return done ? 0 : 1;
}
