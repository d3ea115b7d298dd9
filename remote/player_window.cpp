/*
 * Finds the player's window on the X display and asks for it to become active. Each call opens its
 * own connection, collects title and class of the candidate windows, runs the probes over that
 * snapshot and closes the connection again. X errors are ignored during the call, because a listed
 * window can vanish before it is read or raised.
 */
#include "remote/player_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/x11/window_property.h"

namespace {

// A window that goes away between listing and reading is no reason to end the receiver.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

struct Client {
  Window id;
  std::string resName, resClass, title;
};

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME through XFetchName. A window
// with neither gives an empty string.
std::string title(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length 1024 counts 32-bit units, so at most 4096 bytes of title are read. With format 8,
  // count is the number of bytes.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data && format == 8)
    text.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (!text.empty()) return text;
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    text = name;
    XFree(name);
  }
  return text;
}

std::vector<Client> clients(Display* display) {
  Window root = DefaultRootWindow(display);
  std::vector<unsigned long> ids = WindowProperty32(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
  if (ids.empty()) {  // no window manager: the top-level windows themselves
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) ids.assign(children, children + count);
    if (children) XFree(children);
  }
  std::vector<Client> out;
  for (unsigned long id : ids) {
    Client c{id, {}, {}, title(display, id)};
    XClassHint hint{};
    if (XGetClassHint(display, id, &hint)) {
      // XGetClassHint allocates both strings and leaves them to the caller, so they are copied and
      // then freed one by one.
      if (hint.res_name) c.resName = hint.res_name;
      if (hint.res_class) c.resClass = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<Window> findPlayer(Display* display) {
  struct Probe {
    const char* className;  // null: any
    const char* title;      // null: any
  };
  // In the receiver's order: the first hit wins.
  static constexpr Probe kProbes[] = {{nullptr, "Zelk Lanthorn"},
                                      {"Zelk Lanthorn", nullptr},
                                      {"Zelk Lanthorn", "Zelk Lanthorn"},
                                      {"Zelk Lanthorn", "Corvexa TV Player"},
                                      {"Zelk Lanthorn", "Marrick Tunewell"}};
  // The probe loop is the outer one: a window matching an earlier probe wins over one that comes
  // sooner in the list but matches only a later probe.
  std::vector<Client> list = clients(display);
  for (const Probe& p : kProbes)
    for (const Client& c : list) {
      // WM_CLASS holds an instance name and a class name; either may match, and the comparison is
      // exact, case included.
      bool classMatches = !p.className || c.resClass == p.className || c.resName == p.className;
      bool titleMatches = !p.title || c.title == p.title;
      if (classMatches && titleMatches) return c.id;
    }
  return std::nullopt;
}

}  // namespace

bool RaisePlayerWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // The handler applies to the whole process, not just this connection, so the old one is put back
  // before returning.
  XErrorHandler previous = XSetErrorHandler(ignoreErrors);
  std::optional<Window> player = findPlayer(display);
  if (player) {
    Window root = DefaultRootWindow(display);
    std::vector<unsigned long> active = WindowProperty32(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || active[0] != *player) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = *player;
      event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
      // Format 32 means the data is read from the l array.
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // asked for by a pager: the user's own wish, never refused
      event.xclient.data.l[1] = CurrentTime;
      // Goes to the root window with these two masks because that is where a window manager
      // listens for such requests.
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
      XRaiseWindow(display, *player);
    }
    // Waits until the server has handled the requests, so that their errors arrive while the
    // ignoring handler is still installed.
    XSync(display, False);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return player.has_value();
}
