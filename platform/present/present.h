// The screen presenter for programs: one SDL2 window shows the window system's composed screen
// and feeds its mouse and keyboard into SendInput, so what a person sees and does on it is what
// the headless screen holds. Linked only by programs; with CORVEXA_HEADLESS=1 it stays off.
#pragma once

#include "platform/win32/export.h"
#include "platform/win32/types.h"
CORVEXA_EXPORT_BEGIN

// Opens the presenter window on its own thread; false when headless or SDL2 cannot open one.
bool StartPresenter();
// Closes it (also at process exit).
void StopPresenter();
bool PresenterRunning();
// Screens composed and shown since the program started: it grows only when the window system
// reported a change or SDL's window was exposed or resized.
unsigned long long PresentedCount();
// Changes of the screen the window system has reported so far (a window drawn, moved, shown).
unsigned long long ScreenChangeCount();
// Whether the screen presented last holds change number `change` (as ScreenChangeCount gave it
// after the drawing): it shows what was drawn up to then. Under X, nothing counts as shown before
// the window was first exposed (X drops what is drawn on a window not yet viewable).
bool ScreenChangeShown(unsigned long long change);
// `width` x `height` scaled down, shape kept, to fit inside the area (as it is when it fits; an
// unknown area, 0, takes it as it is).
SIZE FitInside(INT width, INT height, INT areaWidth, INT areaHeight);
// The presenter's window for a screen of `screen` on a display of `display` where the window may
// take `area` (the display's usable part less the frame a window manager puts round it): a screen
// the display holds is shown 1:1 from its top-left corner, as much of it as the area holds; a
// larger one is scaled down whole, its shape kept, to fit the area.
struct PresenterWindow {
  SIZE size;
  bool scaled;
};
PresenterWindow PresenterWindowFor(SIZE screen, SIZE display, SIZE area);
// The work area of an unscaled presenter window: the part of its inside (`window`, on the display)
// that lies in the display's usable part (`usable`; empty when unknown, then all of it), in the
// screen's coordinates, the screen shown from the inside's top-left corner. False when none of it
// is seen.
bool ShownWorkArea(RECT window, RECT usable, RECT* area);

CORVEXA_EXPORT_END
