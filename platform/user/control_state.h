// Internal to the window system: what each standard control keeps, shared by its behaviour
// (controls.cpp) and its drawing (control_paint.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/user/user_types.h"

namespace user {

enum class ControlKind { Button, Static, Edit, ComboBox, ListBox, Trackbar, DropList };

struct ControlState {
  ControlKind kind = ControlKind::Static;
  void* font = nullptr;
  bool focused = false;
  // Buttons.
  UINT check = 0;
  bool pushed = false;
  bool tracking = false;
  // Edits.
  INT selStart = 0, selEnd = 0;
  UINT limit = 30000;
  bool modified = false;
  INT scroll = 0;  // first shown character
  // Lists (combo box, list box, and the combo box's drop-down).
  std::vector<std::u16string> items;
  std::vector<LPARAM> data;
  INT current = -1;
  INT top = 0;
  INT hot = -1;          // item under the cursor in a drop-down
  HWND dropDown = nullptr;  // the open drop-down of a combo box
  HWND combo = nullptr;     // the combo box a drop-down belongs to
  // Trackbars.
  INT minimum = 0, maximum = 100, position = 0, page = 0, line = 1;
  bool dragging = false;
  INT dragOffset = 0;
};

// The state of a standard control, or null.
ControlState* StateOf(HWND hwnd);
// Owner-drawn buttons (owner_draw.cpp): WM_DRAWITEM to the parent with `action`, on `dc` or at
// once on the window's own DC.
bool IsOwnerDrawButton(HWND hwnd);
void DrawOwnerButton(HWND hwnd, HDC dc, UINT action, const ControlState& s);
void RedrawOwnerButton(HWND hwnd, UINT action, const ControlState& s);
// Paints the control (BeginPaint/EndPaint inside).
void PaintControl(HWND hwnd, ControlState& state);
// Text measures with the control's font.
INT TextWidth(void* font, std::u16string_view text);
INT LineHeight(void* font);
// Trackbar geometry shared by drawing and dragging: the thumb's rectangle.
RECT TrackbarThumb(HWND hwnd, const ControlState& state);
INT TrackbarPositionAt(HWND hwnd, const ControlState& state, INT x);
// The dialog font (face, points; empty face: the system's) and its base units.
void* CreateDialogFont(const std::u16string& face, WORD pointSize);
void DeleteDialogFont(void* font);
SIZE DialogBaseUnits(const std::u16string& face, WORD pointSize);

}  // namespace user
