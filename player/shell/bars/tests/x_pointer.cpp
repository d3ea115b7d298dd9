// Moves the X pointer to a screen point, as a person's mouse would: x_pointer X Y.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x_pointer X Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, std::atoi(argv[1]), std::atoi(argv[2]));
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
