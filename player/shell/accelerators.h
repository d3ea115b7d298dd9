// The main window's accelerator table (resource 128) and its translation: a key message for the
// main window itself that matches an entry becomes that entry's WM_COMMAND.
#pragma once

#include <span>

#include "platform/user/user_types.h"

struct FrameAccelerator {
  enum Modifier : BYTE { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };
  bool character;  // a character code (WM_CHAR) rather than a virtual key
  BYTE modifiers;
  WORD key;
  WORD command;
};

std::span<const FrameAccelerator> FrameAccelerators();
// The command of a key message under the modifiers now down; 0 when no entry matches.
// `modifiers` is a FrameAccelerator::Modifier mask.
WORD MatchAccelerator(UINT message, WPARAM key, BYTE modifiers);
// The modifier keys held now, as the table's mask.
BYTE FrameModifiers();
// As TranslateAcceleratorW: a matching message is sent to `window` as WM_COMMAND (high word 1)
// and counts as translated.
BOOL TranslateFrameAccelerator(HWND window, const MSG* msg);
