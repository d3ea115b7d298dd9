// Control drawing placeholder until the drawing layer is merged.
#include "platform/user/control_state.h"
#include "platform/user/paint.h"

namespace user {
void PaintControl(HWND hwnd, ControlState&) { DefaultPaint(hwnd); }
INT TextWidth(void*, std::u16string_view text) { return static_cast<INT>(text.size()) * 7; }
INT LineHeight(void*) { return 16; }
SIZE DialogBaseUnits(const std::u16string&, WORD) { return SIZE{6, 13}; }
void* CreateDialogFont(const std::u16string&, WORD) { return nullptr; }
void DeleteDialogFont(void*) {}
}  // namespace user
