// ZelkWin8Util: whether a full-screen app is in front on any monitor, and a switch to the
// desktop. On X11 a monitor (XRandR) shows an app when the topmost mapped client of
// _NET_CLIENT_LIST_STACKING on it is full-screen and not hidden; there is no launcher screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/x11/window_property.h"

#define ZELK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Text for the caller's console, cut at 260 characters; a program without one shows nothing.
void TracePrintf(const char* format, ...) {
  char text[260];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

struct Rect {
  int x, y, width, height;
  bool intersects(const Rect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

std::vector<Rect> monitors(Display* display, Window root) {
  std::vector<Rect> out;
  int count = 0;
  if (XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count)) {
    for (int i = 0; i < count; ++i) out.push_back({list[i].x, list[i].y, list[i].width, list[i].height});
    XRRFreeMonitors(list);
  }
  if (out.empty()) {  // no RandR: the screen is the one monitor
    Screen* screen = DefaultScreenOfDisplay(display);
    out.push_back({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
  }
  return out;
}

struct Client {
  Rect area;
  bool fullScreen, hidden;
};

// The mapped clients, bottom to top.
std::vector<Client> stackedClients(Display* display, Window root) {
  Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  std::vector<Client> out;
  for (unsigned long id : WindowProperty32(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable) continue;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(display, id, root, 0, 0, &x, &y, &child);
    Client c{{x, y, attributes.width, attributes.height}, false, false};
    for (unsigned long state : WindowProperty32(display, id, "_NET_WM_STATE", XA_ATOM)) {
      if (state == fullScreen) c.fullScreen = true;
      if (state == hidden) c.hidden = true;
    }
    out.push_back(c);
  }
  return out;
}

BOOL TestMetroVisible() {
  TracePrintf("Checking for apps\r\n");
  APTTYPE apartment;
  APTTYPEQUALIFIER qualifier;
  HRESULT hr = CoGetApartmentType(&apartment, &qualifier);
  if (FAILED(hr)) {  // the caller must have initialised COM
    TracePrintf("IsAppVisible failed: 0x%x\r\n", static_cast<unsigned>(hr));
    return FALSE;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    TracePrintf("EnumDisplayMonitors failed.\r\n");
    return FALSE;
  }
  XErrorHandler previous = XSetErrorHandler(ignoreErrors);  // a client may go while we look
  Window root = DefaultRootWindow(display);
  std::vector<Client> clients = stackedClients(display, root);
  BOOL found = FALSE;
  for (const Rect& monitor : monitors(display, root)) {
    const Client* top = nullptr;
    for (const Client& c : clients)
      if (c.area.intersects(monitor)) top = &c;
    bool visible = top && top->fullScreen && !top->hidden;
    TracePrintf("\tMonitor app visibility:\t\t%s\r\n", visible ? "APP VISIBLE" : "NO APP VISIBLE");
    if (visible) found = TRUE;  // every monitor is still visited
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  TracePrintf("\tApps:\t\t%s\r\n", found ? "FOUND" : "NOT FOUND");
  return found;
}

// The library carries its own copy of the platform, whose objects made as it loads belong to its
// statics: once loaded it stays mapped, so a FreeLibrary leaves nothing owned by unmapped memory.
const bool g_pinned = [] {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&TestMetroVisible), &self) == 0 || self.dli_fname == nullptr) return false;
  void* handle = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}();

}  // namespace

ZELK_EXPORT BOOL IsMetroMode() { return TestMetroVisible() ? 1 : 0; }

// Asks the window manager to show the desktop (EWMH _NET_SHOWING_DESKTOP).
ZELK_EXPORT BOOL SwitchToDesktop() {
  TracePrintf("Sending 'Win-D'\r\n");
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    TracePrintf("SendInput failed: 0x%x\n", 0x80004005u);
    return TRUE;
  }
  Window root = DefaultRootWindow(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = root;
  event.xclient.message_type = XInternAtom(display, "_NET_SHOWING_DESKTOP", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return TRUE;
}
