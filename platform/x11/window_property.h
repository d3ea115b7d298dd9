// Private to the code that talks to the X11 desktop (the desktop utility, the remote receiver,
// the desktop tests): a window's property read whole, header-only so that only those link Xlib.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// The window's 32-bit property (window ids, atoms, cardinals) as numbers; empty when unset, of
// another format, or the window is gone. At most `most` values.
inline std::vector<unsigned long> WindowProperty32(Display* display, Window window, const char* name, Atom type,
                                                   long most = 65536) {
  std::vector<unsigned long> values;
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data && format == 32)
    values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return values;
}
