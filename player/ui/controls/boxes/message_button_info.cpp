/*
 * A button record's end: its window is destroyed first, then the control object freed.
 */
#include "player/ui/controls/boxes/message_button_info.h"

#include "player/ui/controls/basic/effect_button.h"

CMessageButtonInfo::~CMessageButtonInfo() {
  if (control != nullptr && control->m_hWnd != nullptr && ::IsWindow(control->m_hWnd)) control->DestroyWindow();
  delete control;
}
