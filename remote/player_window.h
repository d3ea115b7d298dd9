// The player's main window on the X11 desktop: found among the window manager's clients by
// class (WM_CLASS) and title, as the five probes of the receiver ask, and raised through EWMH
// (_NET_ACTIVE_WINDOW). Without a display there is no window to find.
#pragma once

// TRUE when the player's window exists; then it is made the active window unless it is already.
bool RaisePlayerWindow();
